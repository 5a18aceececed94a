// The changes that can be drawn two ways, where either may be shorter: the shorter is
// kept.
#include <algorithm>
#include <cstring>
#include <utility>

#include "console/code_page.h"
#include "console/render_flush.h"

namespace console::render {

namespace {

struct Place {
  int column;
  int row;
};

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

// The colours a cell is sent in.
std::uint16_t AttributeFor(const Pen& pen, const Cell& cell) {
  return IsBlank(cell.character) ? BlankAttribute(pen, cell.attribute) : cell.attribute;
}

// One cell sent on its own: the move there, its colours, its glyph. With `send` false
// nothing is sent and only the cost is counted; `pen` learns where the cursor is and
// what colours are set either way.
std::size_t SendCell(Flush& f, Pen& pen, bool send, Place at) {
  const Cell& cell = f.screen.cells[at.row][at.column];
  char buffer[kEscapeRoom];
  std::size_t cost = 0;
  if (pen.column != at.column || pen.row != at.row) {
    const std::size_t len = ShortestMove(pen.column, pen.row, at.column, at.row, buffer);
    if (send) Append(f, buffer, len);
    cost += len;
  }
  const std::uint16_t attribute = AttributeFor(pen, cell);
  if (pen.attribute != attribute) {
    const std::size_t len = Sgr(pen.attribute, attribute, buffer);
    if (send) Append(f, buffer, len);
    cost += len;
  }
  pen.attribute = attribute;
  const std::size_t glyph = EncodeGlyph(cell.character, buffer);
  if (send) Append(f, buffer, glyph);
  cost += glyph;
  pen.column = at.column;
  pen.row = at.row;
  if (at.column + 1 == f.window.columns) {
    pen.column = -1;
    pen.row = -1;
  } else if (glyph > 1) {
    pen.column = -1;
  } else {
    pen.column = at.column + 1;
  }
  return cost;
}

// Orders the few changed cells greedily, each time the one cheapest to send next
// from where the last left the cursor and its colours; returns what they cost.
std::size_t OrderCells(Flush& f, Place* cells, int count) {
  Pen trial = f.known.pen;
  std::size_t total = 0;
  for (int next = 0; next < count; ++next) {
    int best = next;
    std::size_t bestCost = 0;
    for (int i = next; i < count; ++i) {
      Pen probe = trial;
      const std::size_t cost = SendCell(f, probe, false, cells[i]);
      if (i == next || cost < bestCost) {
        best = i;
        bestCost = cost;
      }
    }
    std::swap(cells[next], cells[best]);
    total += SendCell(f, trial, false, cells[next]);
  }
  return total;
}

// Two ways of one change were drawn one behind the other from `start`, the first
// `first` bytes long and leaving the pen as `afterFirst`: the shorter is kept. Both
// leave the renderer's copy of the terminal showing the model.
void KeepShorter(Flush& f, const Pen& afterFirst, std::size_t start, std::size_t first) {
  const std::size_t second = f.draft.used - start - first;
  if (second < first) {
    std::memmove(f.draft.out + start, f.draft.out + start + first, second);
    f.draft.used = start + second;
  } else {
    f.known.pen = afterFirst;
    f.draft.used = start + first;
  }
}

// A changed row that costs this much or more is also tried erased first.
constexpr std::size_t kErasedRowTrial = 16;

// Clears the window in `background` (an erase that fills with it) and draws the
// picture over it.
void ClearAndDraw(Flush& f, int background) {
  SetAttribute(f, BlankAttribute(f.known.pen, BlankIn(background)));
  Append(f, kEraseWindow);
  const Cell blank{' ', true, static_cast<std::uint16_t>(f.known.pen.attribute)};
  for (int row = 0; row < f.rows; ++row) {
    std::fill(f.known.sent[row], f.known.sent[row] + f.columns, blank);
  }
  if (background != 0) f.known.pen.lowestRow = std::max(f.known.pen.lowestRow, f.rows - 1);
  DrawChanges(f, true);
}

}  // namespace

// Where an erase fills with the background, a changed row may also be erased from its
// first change to the window's edge and then given only what is not blank: a map's
// row of trees with gaps between them, where the old picture had other glyphs. Both
// ways are drawn into the output, the second behind the first, and the shorter kept
// (both leave the renderer's copy of the row showing the model).
bool DrawRowShortest(Flush& f, int row) {
  const Cell* model = f.screen.cells[row];
  int first = 0;
  while (first < f.columns &&
         (!model[first].written || LooksSame(model[first], f.known.sent[row][first]))) {
    ++first;
  }
  const std::size_t start = f.draft.used;
  const Pen before = f.known.pen;
  if (!DrawRow(f, row)) return false;
  const std::size_t plain = f.draft.used - start;
  if (!f.draft.capabilities.backColourErase || f.columns != f.window.columns ||
      first >= f.columns || plain < kErasedRowTrial || f.draft.pieceSent ||
      f.draft.used + plain + 64 > kOutputCapacity) {
    return true;
  }
  const Pen afterPlain = f.known.pen;
  f.known.pen = before;
  const int tailRow = f.draft.tailRow;
  f.draft.tailRow = -1;  // this way erases this row only
  if (!FillGap(f, row, first)) MoveTo(f, first, row);
  const int background = CommonBackground(f, row, row + 1, first);
  SetAttribute(f, BlankAttribute(f.known.pen, BlankIn(background)));
  Append(f, kEraseLine);
  const Cell blank{' ', true, static_cast<std::uint16_t>(f.known.pen.attribute)};
  std::fill(f.known.sent[row] + first, f.known.sent[row] + f.columns, blank);
  if (background != 0) f.known.pen.lowestRow = std::max(f.known.pen.lowestRow, row);
  DrawRow(f, row);
  f.draft.tailRow = tailRow;
  // Once a piece went out, the terminal shows the model the erasing way.
  if (!f.draft.pieceSent) KeepShorter(f, afterPlain, start, plain);
  return true;
}

// The changes row by row, or, where only a few cells changed and that is shorter,
// those cells one by one (`mayBeFew` false: more rows changed than that could be).
void DrawChanges(Flush& f, bool mayBeFew) {
  Place few[kFewCells];
  const int fewCount = mayBeFew ? FewChangedCells(f, few) : -1;
  const std::size_t fewCost = fewCount > 0 ? OrderCells(f, few, fewCount) : 0;
  const std::size_t start = f.draft.used;
  const Pen before = f.known.pen;
  DrawRows(f);
  if (fewCount > 0 && !f.draft.pieceSent && fewCost < f.draft.used - start) {
    // The cells one by one are shorter: what was drawn row by row is taken back (the
    // renderer's copy of the screen already shows the model either way).
    f.draft.used = start;
    f.known.pen = before;
    for (int i = 0; i < fewCount; ++i) {
      SendCell(f, f.known.pen, true, few[i]);
      MarkDrawn(f, f.screen.cells[few[i].row][few[i].column], few[i].row);
    }
  }
}

// A new picture drawn both ways, mending and clearing first, and the shorter kept.
// Both leave the renderer's copy showing the model, so the second is drawn behind
// the first in the output and only the bytes of the longer are dropped.
void DrawNewPicture(Flush& f, int changedRows) {
  const std::size_t start = f.draft.used;
  const Pen before = f.known.pen;
  DrawChanges(f, changedRows <= kFewCells);
  const std::size_t mended = f.draft.used - start;
  // The clearing way is tried only while the output holds both ways with room to
  // spare: what already went out cannot be taken back.
  if (f.draft.pieceSent || f.draft.used + mended + kOutputCapacity / 4 > kOutputCapacity) return;
  const Pen afterMending = f.known.pen;
  f.known.pen = before;
  ClearAndDraw(f, CommonBackground(f, 0, f.rows, 0));
  // Once a piece went out, the terminal shows the model the clearing way.
  if (!f.draft.pieceSent) KeepShorter(f, afterMending, start, mended);
}

}  // namespace console::render
