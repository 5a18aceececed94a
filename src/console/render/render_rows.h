// The middle of the renderer's parts: the row by row drawing (render_rows.cpp) of
// what the terminal does not show yet, and the small steps of it the trials reuse.
// It builds on the output (render_flush.h); the trials (render_trials.h) and the
// entry (renderer.cpp) call it, and it calls neither.
#pragma once

#include <cstddef>

#include "console/render/render_flush.h"
#include "console/screen_buffer.h"

namespace console::render {

// Whether the terminal does not show the model's row as the model has it.
bool RowChanged(const Flush& f, int row);
// The background most blanks of the model have in rows [top, bottom), from column
// `column` on.
int CommonBackground(const Flush& f, int top, int bottom, int column);
// After a cell was drawn on `row`: the lowest row drawn, where the shell prompt goes
// below.
void MarkDrawn(Flush& f, const Cell& cell, int row);
// What is known of the cursor after glyphs of `glyph` bytes each that ended at `end`.
void AdvanceCursor(Flush& f, std::size_t glyph, int end);
// A short hop right along `row` to `column` made by sending the unchanged cells in
// between again, where that is shorter than a move; false where it is not.
bool FillGap(Flush& f, int row, int column);

// One changed row: every written cell the terminal does not show as the model has
// it. Returns false when an erase below cleared the rest of the window.
bool DrawRow(Flush& f, int row);

}  // namespace console::render
