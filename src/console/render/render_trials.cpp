// The changes that can be drawn two ways, where either may be shorter: a few cells one
// by one or row by row, a new picture mended or over a clear, a row as it is or
// erased first. One trial draws both ways into the output, the second behind the
// first, and keeps the shorter. Below the entry (renderer.cpp), which picks the trial
// for a flush; above the rows (render_rows.cpp) and the output (render_output.cpp),
// which it calls and which never call it.
#include "console/render/render_trials.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/render/code_page.h"
#include "console/render/render_flush.h"
#include "console/render/render_rows.h"

namespace console::render {

namespace {

// --- The trial: a change drawn two ways, the shorter kept ---

// A change drawn two ways into the output, the second behind the first, and the
// shorter kept: the ways are compared by what they cost, not by an estimate. Both
// ways leave the renderer's copy of the terminal showing the model, so apart from
// their bytes they differ only in the pen they leave. Nothing of the second way goes
// out before it is chosen: one that outgrows the output is still drawn to its end,
// its bytes dropped (Append), and so leaves the copy as the first way did.
struct Trial {
  std::size_t start;  // where the first way begins in the output
  Pen before;         // the pen both ways start from
  std::size_t first;  // the first way's length, once it is drawn
  Pen afterFirst;     // and the pen it left
};

// The first way starts here.
Trial StartTrial(const Flush& f) {
  return Trial{f.draft.used, f.known.pen, 0, Pen{}};
}

// The first way is drawn: the second starts from where the first started, when the
// output looks like holding `room` bytes more and none of it went out yet (what went
// out cannot be taken back), nor was the second way this trial is part of dropped.
// False, and the first way stays, otherwise.
bool StartSecondWay(Flush& f, Trial& trial, std::size_t room) {
  Draft& d = f.draft;
  trial.first = d.used - trial.start;
  if (d.pieceSent || d.secondWayFull || d.used + room > kOutputCapacity) return false;
  trial.afterFirst = f.known.pen;
  f.known.pen = trial.before;
  ++d.secondWays;
  return true;
}

// The second way is drawn: the shorter of the two stays, the first where the second
// did not fit.
void KeepShorter(Flush& f, const Trial& trial) {
  Draft& d = f.draft;
  --d.secondWays;
  const std::size_t second = d.used - trial.start - trial.first;
  if (!d.secondWayFull && second < trial.first) {
    std::memmove(d.out + trial.start, d.out + trial.start + trial.first, second);
    d.used = trial.start + second;
  } else {
    f.known.pen = trial.afterFirst;
    d.used = trial.start + trial.first;
  }
  d.secondWayFull = false;
}

// What was drawn since the trial started is taken back: one way drawn only to see
// what it costs.
std::size_t TakeBack(Flush& f, const Trial& trial) {
  const std::size_t cost = f.draft.used - trial.start;
  f.draft.used = trial.start;
  f.known.pen = trial.before;
  return cost;
}

// --- A few cells one by one ---

struct Place {
  int column;
  int row;
};

// The bytes the few cells one by one may take behind the rows: each a move (at most
// 14 bytes), its colours (11) and its glyph (3), and one more tried behind them.
constexpr std::size_t kFewCellsRoom = (kFewCells + 1) * 32;

// The cells of the window the terminal does not show as the model has them, when
// there are at most kFewCells of them; -1 when there are more.
int FewChangedCells(const Flush& f, Place* out) {
  int count = 0;
  for (int row = 0; row < f.rows; ++row) {
    if (!RowChanged(f, row)) continue;
    const Cell* model = f.screen.cells[row];
    for (int column = 0; column < f.columns; ++column) {
      if (!model[column].written || LooksSame(model[column], f.known.sent[row][column])) continue;
      if (count == kFewCells) return -1;
      out[count++] = Place{column, row};
    }
  }
  return count;
}

// One cell drawn on its own: the cursor brought there, its colours (a blank needs only
// its background), its glyph.
void DrawCell(Flush& f, Place at) {
  const Cell& cell = f.screen.cells[at.row][at.column];
  MoveTo(f, at.column, at.row);
  SetColoursFor(f, cell);
  char glyph[4];
  const std::size_t len = EncodeGlyph(cell.character, glyph);
  Append(f, glyph, len);
  AdvanceCursor(f, len, at.column + 1);
  MarkDrawn(f, cell, at.row);
}

// The cells one by one, each time the one that costs the fewest bytes from where the
// last left the cursor and its colours: in the order that keeps one colour while it
// can, where a sprite's colours otherwise alternate along each of its rows. What a
// cell costs is seen by drawing it and taking it back.
void DrawCells(Flush& f, Place* cells, int count) {
  for (int next = 0; next < count; ++next) {
    int best = next;
    std::size_t bestCost = 0;
    for (int i = next; i < count; ++i) {
      const Trial probe = StartTrial(f);
      DrawCell(f, cells[i]);
      const std::size_t cost = TakeBack(f, probe);
      if (i == next || cost < bestCost) {
        best = i;
        bestCost = cost;
      }
    }
    std::swap(cells[next], cells[best]);
    DrawCell(f, cells[next]);
  }
}

// --- A row erased first ---

// The colours set for an erase that fills with `background` (the foreground already
// set kept where that is shorter); returns the blank the erase leaves.
Cell SetEraseColours(Flush& f, int background) {
  SetAttribute(f, BlankAttribute(f.known.pen, static_cast<std::uint16_t>(background << 4 | 0x07)));
  return Cell{' ', true, static_cast<std::uint16_t>(f.known.pen.attribute)};
}

// A changed row that costs this much or more is also tried erased first.
constexpr std::size_t kErasedRowTrial = 16;
// The erased way may take this much more than the plain one behind it.
constexpr std::size_t kErasedRowRoom = 64;

// The first column of the row the terminal does not show as the model has it
// (f.columns: none).
int FirstChange(const Flush& f, int row) {
  const Cell* model = f.screen.cells[row];
  int first = 0;
  while (first < f.columns &&
         (!model[first].written || LooksSame(model[first], f.known.sent[row][first]))) {
    ++first;
  }
  return first;
}

// The row erased from its first change `first` to the window's edge in the background
// most of its blanks there have, then given what is not that blank.
void DrawRowErased(Flush& f, int row, int first) {
  const int tailRow = f.draft.tailRow;
  f.draft.tailRow = -1;  // this way erases this row only
  if (!FillGap(f, row, first)) MoveTo(f, first, row);
  const int background = CommonBackground(f, row, row + 1, first);
  const Cell blank = SetEraseColours(f, background);
  Append(f, kEraseLine);
  std::fill(f.known.sent[row] + first, f.known.sent[row] + f.columns, blank);
  if (background != 0) f.known.pen.lowestRow = std::max(f.known.pen.lowestRow, row);
  DrawRow(f, row);
  f.draft.tailRow = tailRow;
}

// One changed row as it is (DrawRow) or, where an erase fills with the background and
// that is shorter, erased from its first change to the window's edge and then given
// only what is not blank: a map's row of trees with gaps between them, where the old
// picture had other glyphs. Returns false when an erase below cleared the rest of the
// window.
bool DrawRowShortest(Flush& f, int row) {
  const int first = FirstChange(f, row);
  Trial trial = StartTrial(f);
  if (!DrawRow(f, row)) return false;
  const std::size_t plain = f.draft.used - trial.start;
  const bool mayErase = f.draft.capabilities.backColourErase && f.columns == f.window.columns &&
                        first < f.columns && plain >= kErasedRowTrial;
  if (mayErase && StartSecondWay(f, trial, plain + kErasedRowRoom)) {
    DrawRowErased(f, row, first);
    KeepShorter(f, trial);
  }
  return true;
}

// Row by row, every written cell of the model that the terminal does not show yet.
void DrawRows(Flush& f) {
  for (int row = 0; row < f.rows; ++row) {
    if (RowChanged(f, row) && !DrawRowShortest(f, row)) break;
  }
}

// --- A new picture over a clear ---

// Clears the window in `background` (an erase that fills with it) and draws the
// picture over it.
void ClearAndDraw(Flush& f, int background) {
  const Cell blank = SetEraseColours(f, background);
  Append(f, kEraseWindow);
  for (int row = 0; row < f.rows; ++row) {
    std::fill(f.known.sent[row], f.known.sent[row] + f.columns, blank);
  }
  if (background != 0) f.known.pen.lowestRow = std::max(f.known.pen.lowestRow, f.rows - 1);
  DrawChanges(f, true);
}

}  // namespace

// A flush that changes only a few cells (a hero's step, an arrow's move) can cost
// fewer bytes sent cell by cell than row by row.
void DrawChanges(Flush& f, bool mayBeFew) {
  Place few[kFewCells];
  const int fewCount = mayBeFew ? FewChangedCells(f, few) : -1;
  Trial trial = StartTrial(f);
  DrawRows(f);
  if (fewCount > 0 && StartSecondWay(f, trial, kFewCellsRoom)) {
    DrawCells(f, few, fewCount);
    KeepShorter(f, trial);
  }
}

// A new picture (a battle's, the forest's again) can be shorter drawn over a clear,
// only what is not blank, than mended from the old one row by row. The clearing way
// is tried only while the output holds both ways with room to spare.
void DrawNewPicture(Flush& f, int changedRows) {
  Trial trial = StartTrial(f);
  DrawChanges(f, changedRows <= kFewCells);
  const std::size_t mended = f.draft.used - trial.start;
  if (StartSecondWay(f, trial, mended + kOutputCapacity / 4)) {
    ClearAndDraw(f, CommonBackground(f, 0, f.rows, 0));
    KeepShorter(f, trial);
  }
}

}  // namespace console::render
