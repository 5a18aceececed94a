// The console layer's own state and what its pieces share: the operations the game
// calls (console.cpp), the line editor (line_editor.cpp) and the game's words
// (spoken_words.cpp). One Layer holds everything of the layer apart from consoleState,
// so a fresh layer is one assignment; the game's include path does not reach it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"
#include "console/notice.h"
#include "console/render/renderer.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"
#include "console/windows/cell_console.h"

namespace console {

// The large grids of the screen model, the renderer and a cell console: zeroed
// storage for the process (console.cpp), outside the Layer so that a fresh layer
// never copies them.
extern ScreenCells screenCells;
extern RendererStorage rendererStorage;
extern CellConsoleStorage cellConsoleStorage;

// The words gathered for a screen reader hold at most this many bytes of UTF-8; the
// longest the game says (a level-up with its statistics) is about a hundred.
inline constexpr std::size_t kWordsCapacity = 256;

// Input is read in small pieces, and no more than this per call, so a flood of
// bytes cannot hold up a frame.
inline constexpr std::size_t kReadChunk = 256;
inline constexpr std::size_t kReadLimit = 4096;

// The layer's own state apart from consoleState, with its values at process start:
// a fresh layer is one assignment of a fresh Layer.
struct Layer {
  Terminal* installed = nullptr;          // from UseTerminal
  CellConsole* installedCells = nullptr;  // from UseCellConsole
  // Once ConsoleInit has run: the host in use, and the route the picture takes to
  // the player, exactly one of the two set.
  Host* host = nullptr;
  Terminal* terminal = nullptr;
  CellConsole* cells = nullptr;
  WindowSize window{kMinColumns, kMinRows};
  char numberText[13] = {};  // WriteUnsigned builds its digits here, from the right
  ScreenBuffer screen{screenCells};
  Renderer renderer{rendererStorage};
  CellPresenter presenter{cellConsoleStorage};
  // A byte terminal's bytes become keys here; an escape sequence or a character
  // only partly read waits in it for the rest.
  KeyDecoder decoder;
  // The complete keys not yet taken: the decoder's, or a cell console's records as
  // they come, so both routes' keys are taken alike.
  KeyQueue keys;
  // The game's words since BeginWords, in UTF-8, blanks run together.
  bool gatheringWords = false;
  char words[kWordsCapacity] = {};
  std::size_t wordsLength = 0;
  // The window size whose small-window notice was last said.
  NoticeUp noticeSaid;
  // The focus the game last set, kept with the screen reader off too, so that turning
  // it on during a game finds the cursor's place at once, not at the game's next
  // SetFocus, which on a screen at rest comes only after a key. -1: none since the
  // last ClearScreen.
  int gameFocusColumn = -1;
  int gameFocusRow = -1;
  // A line is being read: its cursor is shown whatever the screen reader's state.
  bool readingLine = false;
  // The first picture looked for the terminal's answers already waiting (Present).
  bool lookedForAnswers = false;
};
extern constinit Layer layer;

// --- console.cpp ---

// Takes the host (ConsoleInit) unless the layer is ready.
void EnsureReady();

// Brings the terminal or the cell console in line with the model; the small-window
// notice is said once for each size.
void Present();

// Reads what is waiting, at most `limit` bytes (a cell console's keys: at most one
// chunk's worth of records), into the layer's key queue; returns the count.
std::size_t ReadWaiting(std::size_t limit = kReadLimit);

// --- spoken_words.cpp ---

// A cursor move while words are gathered: one blank between words, none at the start
// and never two in a row.
void GatherBlank();

// Text the game writes while words are gathered: each byte as the glyph the screen
// shows for it, line breaks as blanks.
void GatherWords(const char* text);

// The small-window notice in words, once for each size it names.
void SayNotice();

}  // namespace console
