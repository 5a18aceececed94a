// Brings the real terminal in line with the screen model: compares the model with
// what was last sent and writes only the changed cells, in one Terminal::Write per
// flush. console.cpp flushes when the player can look at the screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/screen_buffer.h"
#include "console/terminal.h"

namespace console {

// Below this the game cannot be shown: its widest text (the ending's last line) is
// 78 columns and its pictures need 18 rows.
inline constexpr int kNoticeColumns = 78;
inline constexpr int kNoticeRows = 18;
// A flush longer than this is a new picture and could tear: it is sent inside the
// synchronized-output marks.
inline constexpr std::size_t kSyncThreshold = 256;
inline constexpr std::size_t kOutputCapacity = 64 * 1024;

// What an attribute on the terminal is after a reset (SGR 0): the terminal's own
// colours, distinct from all 256 console attributes. The model never holds it.
inline constexpr std::uint16_t kTerminalColours = 0x100;

// All zero bits at process start (so it costs no initialised data and no pages until
// used); the first flush sets up the rest.
struct Renderer {
  // What the terminal shows; `written` false means unknown. Only the window's part is
  // kept: every change of the window clears the terminal.
  Cell sent[kMaxRows][kMaxColumns];
  bool started = false;         // the fields below that start at -1 are set
  bool fullRepaint = false;     // re-send every written cell at every flush
  bool clearFirst = false;      // the next flush starts by clearing the terminal
  bool noticeShown = false;     // the "too small" notice is up instead of the picture
  WindowSize noticeSize{0, 0};  // the window size the notice names
  int exitRow = 0;              // last row given to Terminal::SetExitRow (-1 none)
  int lowestRow = 0;            // lowest row ever sent (-1 none)
  // The terminal's cursor and attribute as far as they are known (-1 unknown).
  int cursorColumn = 0;
  int cursorRow = 0;
  int attribute = 0;
  int cursorShown = 0;  // 1 shown, 0 hidden
  // The output of one flush. The head is kept free for the synchronized-output mark.
  char out[kOutputCapacity] = {};
  std::size_t used = 0;
  bool pieceSent = false;  // part of this flush already went out
};

// Back to the state at process start: nothing known of the terminal.
void ResetRenderer(Renderer& renderer);
// The terminal's contents became unknown (resume, resize): the next flush clears
// it and paints the whole window again.
void ForgetTerminal(Renderer& renderer);
// Sends what changed since the last flush; writes nothing when nothing changed.
void FlushScreen(Renderer& renderer, const ScreenBuffer& screen, Terminal& terminal,
                 WindowSize window);

}  // namespace console
