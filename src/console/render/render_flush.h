// The renderer's parts, shared by its files: the flush context every step of a flush
// takes, the output it builds (render_output.cpp), the row by row diff that draws what
// changed (render_rows.cpp) and the changes drawn two ways, the shorter kept
// (render_trials.cpp). renderer.cpp starts and ends each flush. Only the renderer's
// files include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/render/escape_codes.h"
#include "console/render/renderer.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"

namespace console::render {

// One flush: what the terminal is known to show and the output being built, and the
// model and the terminal it is built for.
struct Flush {
  KnownTerminal& known;  // brought up to date as the output is built
  Draft& draft;
  const ScreenBuffer& screen;
  Terminal& terminal;
  WindowSize window;
  int rows;  // the part of the model the window shows
  int columns;
};

// A flush that changes only a few cells (a hero's step, an arrow's move) can cost
// fewer bytes sent cell by cell: DrawChanges tries that for up to this many.
inline constexpr int kFewCells = 12;

// --- The output (render_output.cpp) ---

// Adds bytes to the flush's output; a full output goes out first as a piece of the
// flush.
void Append(Flush& f, const char* data, std::size_t size);

template <std::size_t N>
void Append(Flush& f, const char (&text)[N]) {
  Append(f, text, TextSize(text));
}

// The end of the output: the synchronized-output mark closed where the flush is
// large, and what is left sent.
void SendRest(Flush& f);

// The cursor brought to (column, row) the shortest way.
void MoveTo(Flush& f, int column, int row);
// The colours set to `attribute`.
void SetAttribute(Flush& f, std::uint16_t attribute);
// The colours to send a blank of attribute `wanted` in: only its background shows,
// so the foreground already set is kept when that makes the change shorter.
std::uint16_t BlankAttribute(const Pen& pen, std::uint16_t wanted);
// The colours set to those `cell` is sent in (a blank needs only its background).
void SetColoursFor(Flush& f, const Cell& cell);

// --- The cells and rows (render_rows.cpp) ---

// A cell that shows nothing but its background (0x00 is drawn as a blank too).
inline bool IsBlank(std::uint8_t character) {
  return character == ' ' || character == 0;
}

// Two cells the player cannot tell apart: a blank shows only its background.
inline bool LooksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  return a.written && b.written && IsBlank(a.character) && IsBlank(b.character) &&
         (a.attribute >> 4) == (b.attribute >> 4);
}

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

// Row by row, every written cell of the model that the terminal does not show yet.
void DrawRows(Flush& f);
// One changed row: every written cell the terminal does not show as the model has
// it. Returns false when an erase below cleared the rest of the window.
bool DrawRow(Flush& f, int row);

// --- The changes drawn two ways, the shorter kept (render_trials.cpp) ---

// The changes row by row, or, where only a few cells changed and that is shorter,
// those cells one by one (`mayBeFew` false: more rows changed than that could be).
void DrawChanges(Flush& f, bool mayBeFew);
// A new picture, `changedRows` rows of it changed: mended, or cleared first.
void DrawNewPicture(Flush& f, int changedRows);
// One changed row (DrawRow), or, where that is shorter, the row erased from its first
// change first. Returns false when an erase below cleared the rest of the window.
bool DrawRowShortest(Flush& f, int row);

}  // namespace console::render
