// The top of the renderer's parts, below only the entry (renderer.cpp): the changes
// that can be drawn two ways, the shorter kept (render_trials.cpp). It builds on the
// rows (render_rows.h) and the output (render_flush.h), and they never call it.
#pragma once

#include "console/render/render_flush.h"

namespace console::render {

// A flush that changes only a few cells (a hero's step, an arrow's move) can cost
// fewer bytes sent cell by cell: DrawChanges tries that for up to this many.
inline constexpr int kFewCells = 12;

// The changes row by row (each row as it is or erased first, the shorter kept), or,
// where only a few cells changed and that is shorter, those cells one by one
// (`mayBeFew` false: more rows changed than that could be).
void DrawChanges(Flush& f, bool mayBeFew);
// A new picture, `changedRows` rows of it changed: mended, or cleared first.
void DrawNewPicture(Flush& f, int changedRows);

}  // namespace console::render
