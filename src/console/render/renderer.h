// Brings the real terminal in line with the screen model: compares the model with
// what was last sent and writes only the changed cells, in one Terminal::Write per
// flush. console.cpp flushes when the player can look at the screen.
//
// The renderer's files call one way, each only the ones below it:
//   renderer.cpp        the entry: each flush's start and end, the clear, the notice
//   render_trials.cpp   the changes drawn two ways, the shorter kept
//   render_rows.cpp     the row by row drawing of what changed
//   render_output.cpp   the output buffer, the cursor's moves and the colours
//   escape_codes.cpp, code_page.cpp   the bytes of each sequence and glyph
// Each part's header (render_trials.h, render_rows.h, render_flush.h) includes only
// the one below it, and the state they all work on is in render_state.h.
#pragma once

#include "console/render/render_state.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"

namespace console {

// The renderer's state over its storage. A fresh one knows nothing of the terminal:
// its first flush clears it and paints the whole window.
struct Renderer {
  explicit constexpr Renderer(RendererStorage& storage) : known(storage.sent), draft(storage.out) {}

  bool fullRepaint = false;  // re-send every written cell at every flush
  // A blank under the shown cursor is written as a space (see DrawPicture); off with a
  // screen reader, whose cursor's every write is heard.
  bool spaceUnderCursor = true;
  KnownTerminal known;
  Draft draft;
};

// The terminal's contents became unknown (resume, resize): the next flush clears
// it and paints the whole window again.
void ForgetTerminal(Renderer& renderer);
// Sends what changed since the last flush; writes nothing when nothing changed.
void FlushScreen(Renderer& renderer, const ScreenBuffer& screen, Terminal& terminal,
                 WindowSize window);

}  // namespace console
