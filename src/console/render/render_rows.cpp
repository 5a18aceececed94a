// The plain way to bring a changed row in line with the model: cell by cell, the
// cells the terminal does not show yet, each stretch of cells that look alike sent in
// the fewest bytes (text, a repeat, an erase). Below the trials (render_trials.cpp),
// which call it for each row and draw some rows another way too, and above the output
// (render_output.cpp), which it calls: it never calls up.
#include "console/render/render_rows.h"

#include <algorithm>
#include <cstring>

#include "console/render/code_page.h"
#include "console/render/render_flush.h"

namespace console::render {

namespace {

// The cell the terminal shows, sent again as one byte in the colours set now.
bool Resendable(const Cell& shown, int attribute) {
  if (!shown.written || attribute < 0) return false;
  if (IsBlank(shown.character)) return (shown.attribute >> 4) == (attribute >> 4);
  return shown.attribute == attribute && shown.character > 0x20 && shown.character < 0x7F;
}

// How many of `count` glyphs from `column` a repeat sends after the first.
//
// In xterm a repeat (`CSI n b`) prints the last graphic character it printed n times
// more, through its ordinary printing: in the colours set when the repeat comes, from
// where the cursor is then, wrapping at the line's end as text does. xterm remembers
// that character across moves and colour changes, but the control-sequence standard
// leaves a repeat after any other control undefined, and some terminals forget the
// character there. So a repeat is sent only straight after the glyph it repeats
// (SendRun), with nothing between them, and only of a one-byte glyph (Cheapest): an
// ASCII glyph one column wide, where a multibyte one may be drawn two wide and step
// the cursor by two each time. The stretch it covers lies inside the row, so it never
// wraps.
//
// Ending on the last column would be safe: the cursor then waits to wrap as after text
// there, and AdvanceCursor takes it as unknown either way. But libvterm, the emulator
// the tests read the bytes back with, wraps the glyph after a repeat that ends on the
// column before the last a column early, where xterm draws it on the last column. So
// no repeat reaches into the last two columns: the glyphs there (two bytes at most) go
// as text, and the terminals and the tests' emulator show the same.
int Repeats(const Flush& f, int column, int count) {
  return std::min(count, f.window.columns - 2 - column) - 1;
}

// The changed cells of a row from `column` on that look like the first one.
struct Stretch {
  int column;
  int row;
  int run;     // cells from `column` that look like the first
  int count;   // of those, the ones up to the last the terminal does not show
  int text;    // of those, the ones before cells inside the terminal shows right
  bool blank;  // the cells show only their background
  // The run reaches the window's last column.
  bool lineEnd;
  // A blank run that starts the window's blank tail: an erase below clears it all.
  bool screenEnd;
};

// The ways to send a run of cells that look alike.
enum class Way { kText, kRepeat, kEraseCharacters, kEraseLine, kEraseBelow };

// A stretch's `count` cells in the colours already set, each `glyph` bytes: as text,
// as one glyph and a repeat, or (blanks, where an erase fills with the background)
// erased to the end of the line or for `count` cells. Text ending on the last column
// leaves the cursor where terminals differ, and an erase leaves it at the stretch's
// start: both cost a cursor move later, about four bytes.
Way Cheapest(const Flush& f, const Stretch& s, std::size_t glyph) {
  const bool toEdge = s.column + s.count == f.window.columns;
  constexpr std::size_t kLaterMove = 4;
  const std::size_t after = toEdge ? kLaterMove : 0;
  Way way = Way::kText;
  std::size_t best = glyph * static_cast<std::size_t>(s.count) + after;
  const auto consider = [&](Way candidate, std::size_t cost) {
    if (cost < best) {
      best = cost;
      way = candidate;
    }
  };
  // Only a one-byte glyph, sent right before its repeat (Repeats says why).
  const int repeats = Repeats(f, s.column, s.count);
  if (glyph == 1 && repeats > 0 && f.draft.capabilities.repeat) {
    consider(Way::kRepeat,
             static_cast<std::size_t>(s.count - repeats) + SequenceSize(repeats) + after);
  }
  if (s.blank && f.draft.capabilities.backColourErase) {
    consider(Way::kEraseCharacters, SequenceSize(s.count) + (toEdge ? 0 : kLaterMove));
    if (s.lineEnd) consider(Way::kEraseLine, TextSize(kEraseLine));
    // As short as erasing the line, and it clears the rows below as well.
    if (s.screenEnd && way == Way::kEraseLine) way = Way::kEraseBelow;
  }
  return way;
}

// How many of the `count` cells from `column` to send as glyphs: all of them, or
// those before the first cells inside that the terminal already shows right, when
// there are enough of them that moving over is shorter than sending them again.
int TextPart(const Cell* model, const Cell* sent, int column, int count) {
  constexpr int kSkipped = 5;  // more than "ESC [ n C" costs
  int right = 0;
  for (int i = 1; i < count; ++i) {
    right = LooksSame(model[column + i], sent[column + i]) ? right + 1 : 0;
    if (right == kSkipped) return i - kSkipped + 1;
  }
  return count;
}

// Sends the stretch of cells like `cell` the way Cheapest picks, with the colours
// already set; returns how many cells it covered, or -1 when it erased everything
// below.
int SendRun(Flush& f, Stretch s, const Cell& cell) {
  char glyph[4];
  const std::size_t len = EncodeGlyph(cell.character, glyph);
  Way way = Cheapest(f, s, len);
  if (way == Way::kText && s.text < s.count) {
    // Sent cell by cell, the stretch ends before the cells inside it that are already
    // right: moving over them is shorter.
    s.count = s.text;
    s.lineEnd = false;
    s.screenEnd = false;
    way = Cheapest(f, s, len);
  }
  char sequence[kEscapeRoom];
  if (way == Way::kEraseBelow) {
    Append(f, kEraseBelow);
    return -1;
  }
  if (way == Way::kEraseLine) {
    Append(f, kEraseLine);
    return s.run;
  }
  if (way == Way::kEraseCharacters) {
    Append(f, sequence, Sequence(s.count, 'X', sequence));
    return s.count;
  }
  Append(f, glyph, len);
  int sent = 1;
  if (way == Way::kRepeat) {
    const int repeats = Repeats(f, s.column, s.count);
    Append(f, sequence, Sequence(repeats, 'b', sequence));
    sent += repeats;
  }
  for (; sent < s.count; ++sent) Append(f, glyph, len);
  AdvanceCursor(f, len, s.column + s.count);
  return s.count;
}

// Where the blanks that fill the rest of the window begin (Draft::tailRow), found
// from the end. Only a model as large as the window can be erased below that way.
void FindTail(Flush& f) {
  Draft& d = f.draft;
  d.tailKnown = true;
  d.tailRow = -1;
  if (!d.capabilities.backColourErase || f.rows != f.window.rows || f.columns != f.window.columns) {
    return;
  }
  const Cell& last = f.screen.cells[f.rows - 1][f.columns - 1];
  if (!last.written || !IsBlank(last.character)) return;
  const int background = last.attribute >> 4;
  for (int row = f.rows - 1; row >= 0; --row) {
    for (int column = f.columns - 1; column >= 0; --column) {
      const Cell& cell = f.screen.cells[row][column];
      if (cell.written && IsBlank(cell.character) && (cell.attribute >> 4) == background) continue;
      d.tailRow = column + 1 == f.columns ? row + 1 : row;
      d.tailColumn = column + 1 == f.columns ? 0 : column + 1;
      d.tailBackground = background;
      return;
    }
  }
  d.tailRow = 0;
  d.tailColumn = 0;
  d.tailBackground = background;
}

// Whether a blank stretch from (column, row) in `attribute` starts the window's blank
// tail.
bool AtTail(const Draft& d, int column, int row, std::uint16_t attribute) {
  return d.tailRow >= 0 && (row > d.tailRow || (row == d.tailRow && column >= d.tailColumn)) &&
         (attribute >> 4) == d.tailBackground;
}

// Whether a row of the window below `row` differs from what the terminal shows.
bool ChangedBelow(const Flush& f, int row) {
  for (int below = row + 1; below < f.rows; ++below) {
    if (RowChanged(f, below)) return true;
  }
  return false;
}

// After an erase below (column, row): the terminal shows the model's blanks from there.
void TakeTail(Flush& f, int row, int column) {
  for (int at = row; at < f.rows; ++at) {
    const int from = at == row ? column : 0;
    std::copy(f.screen.cells[at] + from, f.screen.cells[at] + f.columns, f.known.sent[at] + from);
  }
  if (f.draft.tailBackground != 0) {
    f.known.pen.lowestRow = std::max(f.known.pen.lowestRow, f.rows - 1);
  }
}

// The stretch that starts at (column, row), a cell the terminal does not show.
Stretch StretchAt(const Flush& f, int row, int column) {
  const Cell* sent = f.known.sent[row];
  const Cell* model = f.screen.cells[row];
  const Cell& cell = model[column];
  Stretch s{column, row, 1, 1, 1, IsBlank(cell.character), false, false};
  while (column + s.run < f.columns && model[column + s.run].written &&
         LooksSame(model[column + s.run], cell)) {
    ++s.run;
  }
  s.lineEnd = column + s.run == f.columns && f.columns == f.window.columns;
  s.count = s.run;
  while (s.count > 1 && LooksSame(model[column + s.count - 1], sent[column + s.count - 1])) {
    --s.count;
  }
  s.text = TextPart(model, sent, column, s.count);
  // Glyphs some terminals draw two wide go one at a time, each with its own move.
  if (cell.character >= 0x80 || (cell.character < 0x20 && !s.blank)) s.count = 1;
  return s;
}

// The changed cells from `column` on that look like the first one: the cursor
// brought there, the colours set (a blank needs only its background) and the
// stretch sent. Returns the column after what was sent, or -1 when an erase cleared
// everything below.
int DrawStretch(Flush& f, int row, int column) {
  const Cell* model = f.screen.cells[row];
  const Cell& cell = model[column];
  Stretch s = StretchAt(f, row, column);
  if (!FillGap(f, row, column)) MoveTo(f, column, row);
  SetColoursFor(f, cell);
  s.screenEnd = s.blank && s.lineEnd && AtTail(f.draft, column, row, cell.attribute);
  if (s.screenEnd && ChangedBelow(f, row)) {
    // One erase instead of this row's blanks and every changed row below.
    Append(f, kEraseBelow);
    return -1;
  }
  const int covered = SendRun(f, s, cell);
  if (covered < 0) return -1;
  std::copy(model + column, model + column + covered, f.known.sent[row] + column);
  MarkDrawn(f, cell, row);
  return column + covered;
}

}  // namespace

// Whether the terminal does not show the model's row as the model has it. Most rows
// of most frames are as they were: one comparison of the whole row (no padding in a
// Cell, so equal bytes are equal cells) tells.
bool RowChanged(const Flush& f, int row) {
  return std::memcmp(f.screen.cells[row], f.known.sent[row],
                     sizeof(Cell) * static_cast<std::size_t>(f.columns)) != 0;
}

// Drawing a cell that is not a blank on black pushes the shell prompt's row down to
// below it (blanks on black look like the empty console).
void MarkDrawn(Flush& f, const Cell& cell, int row) {
  if (!IsBlank(cell.character) || (cell.attribute & 0xF0) != 0) {
    f.known.pen.lowestRow = std::max(f.known.pen.lowestRow, row);
  }
}

// The background most blanks of the model have in rows [top, bottom), from column
// `column` on.
int CommonBackground(const Flush& f, int top, int bottom, int column) {
  int count[16] = {};
  for (int row = top; row < bottom; ++row) {
    const Cell* model = f.screen.cells[row];
    for (int at = column; at < f.columns; ++at) {
      if (IsBlank(model[at].character)) ++count[(model[at].attribute >> 4) & 0x0F];
    }
  }
  return static_cast<int>(std::max_element(count, count + 16) - count);
}

// A short hop right along the row to `column` costs fewer bytes by sending the
// unchanged cells in between again, when the colours already set show them as they
// are.
bool FillGap(Flush& f, int row, int column) {
  Pen& pen = f.known.pen;
  if (pen.row != row || pen.column < 0 || column <= pen.column) return false;
  char text[kEscapeRoom];
  const int gap = column - pen.column;
  if (static_cast<std::size_t>(gap) >= ShortestMove(pen.column, pen.row, column, row, text)) {
    return false;
  }
  const Cell* shown = f.known.sent[row];
  for (int i = 0; i < gap; ++i) {
    const Cell& between = shown[pen.column + i];
    if (!Resendable(between, pen.attribute)) return false;
    text[i] = IsBlank(between.character) ? ' ' : static_cast<char>(between.character);
  }
  Append(f, text, static_cast<std::size_t>(gap));
  pen.column = column;
  return true;
}

// What is known of the cursor after text or a repeat of `glyph` bytes each that ended
// at `end`.
void AdvanceCursor(Flush& f, std::size_t glyph, int end) {
  Pen& pen = f.known.pen;
  if (end == f.window.columns) {
    // Pending wrap: terminals differ on where the cursor is now.
    pen.column = -1;
    pen.row = -1;
  } else if (glyph > 1) {
    // A glyph some terminals draw two columns wide: the row is still right.
    pen.column = -1;
  } else {
    pen.column = end;
  }
}

// One changed row: every written cell the terminal does not show as the model has
// it. Returns false when an erase below cleared the rest of the window. The first row
// a flush draws looks for the model's blank tail, which only the model decides.
bool DrawRow(Flush& f, int row) {
  if (!f.draft.tailKnown) FindTail(f);
  const Cell* model = f.screen.cells[row];
  int column = 0;
  while (column >= 0 && column < f.columns) {
    const Cell& cell = model[column];
    if (!cell.written || LooksSame(cell, f.known.sent[row][column])) {
      ++column;
    } else {
      const int from = column;
      column = DrawStretch(f, row, column);
      if (column < 0) TakeTail(f, row, from);
    }
  }
  // The terminal now shows the row as the model has it; blanks that only differ in
  // their unseen foreground take the model's, so the row compares equal next time.
  std::copy(model, model + f.columns, f.known.sent[row]);
  return column >= 0;
}

}  // namespace console::render
