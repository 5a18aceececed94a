#include "console/renderer.h"

#include <algorithm>
#include <cstring>

#include "console/code_page.h"
#include "console/escape_codes.h"
#include "console/notice.h"

namespace console {

namespace {

static_assert(kOutputHead == TextSize(kSyncBegin) + TextSize(kHideCursor));

// One flush: what the terminal is known to show and the output being built, with what
// it is brought in line with.
struct Flush {
  KnownTerminal& known;  // brought up to date as the output is built
  Draft& draft;
  const ScreenBuffer& screen;
  Terminal& terminal;
  WindowSize window;
  int rows;  // the part of the model the window shows
  int columns;
};

// A large flush is a new picture: it goes out inside the synchronized-output marks,
// and a cursor that is shown (a line being read) is out of sight while it is drawn.
bool StartsLarge(const Draft& draft) {
  return !draft.pieceSent && draft.used - kOutputHead > kSyncThreshold;
}

void Send(Flush& f) {
  Draft& d = f.draft;
  if (d.used == kOutputHead) return;
  std::size_t start = kOutputHead;
  if (StartsLarge(d)) {
    // A first piece is large by definition.
    if (f.known.cursorShown == 1) {
      start -= TextSize(kHideCursor);
      PutText(d.out + start, kHideCursor);
      f.known.cursorShown = 0;
    }
    start -= TextSize(kSyncBegin);
    PutText(d.out + start, kSyncBegin);
  }
  f.terminal.Write(d.out + start, d.used - start);
  d.used = kOutputHead;
  d.pieceSent = true;
}

void Append(Flush& f, const char* data, std::size_t size) {
  if (f.draft.used + size > kOutputCapacity - TextSize(kSyncEnd)) Send(f);
  std::memcpy(f.draft.out + f.draft.used, data, size);
  f.draft.used += size;
}

template <std::size_t N>
void Append(Flush& f, const char (&text)[N]) {
  Append(f, text, TextSize(text));
}

void MoveTo(Flush& f, int column, int row) {
  Pen& pen = f.known.pen;
  if (pen.column == column && pen.row == row) return;
  char move[kEscapeRoom];
  Append(f, move, ShortestMove(pen.column, pen.row, column, row, move));
  pen.column = column;
  pen.row = row;
}

void SetAttribute(Flush& f, std::uint16_t attribute) {
  Pen& pen = f.known.pen;
  if (pen.attribute == attribute) return;
  char sgr[kEscapeRoom];
  Append(f, sgr, Sgr(pen.attribute, attribute, sgr));
  pen.attribute = attribute;
}

// The colours to send a blank in: only its background shows, so the foreground
// already set is kept when that makes the change shorter.
std::uint16_t BlankAttribute(const Pen& pen, std::uint16_t wanted) {
  if (pen.attribute < 0 || pen.attribute == kTerminalColours) return wanted;
  const auto kept = static_cast<std::uint16_t>((pen.attribute & 0x0F) | (wanted & 0xF0));
  if (kept == pen.attribute) return kept;
  char sgr[kEscapeRoom];
  return Sgr(pen.attribute, kept, sgr) < Sgr(pen.attribute, wanted, sgr) ? kept : wanted;
}

// A blank of background `background` as an attribute: the foreground does not show.
std::uint16_t BlankIn(int background) {
  return static_cast<std::uint16_t>(background << 4 | 0x07);
}

// A cell that shows nothing but its background (0x00 is drawn as a blank too).
bool IsBlank(std::uint8_t character) {
  return character == ' ' || character == 0;
}

// Two cells the player cannot tell apart: a blank shows only its background.
bool LooksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  return a.written && b.written && IsBlank(a.character) && IsBlank(b.character) &&
         (a.attribute >> 4) == (b.attribute >> 4);
}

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

// The cell the terminal shows, sent again as one byte in the colours set now.
bool Resendable(const Cell& shown, int attribute) {
  if (!shown.written || attribute < 0) return false;
  if (IsBlank(shown.character)) return (shown.attribute >> 4) == (attribute >> 4);
  return shown.attribute == attribute && shown.character > 0x20 && shown.character < 0x7F;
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

void ForgetAll(Flush& f) {
  for (int row = 0; row < f.rows; ++row) {
    for (int column = 0; column < f.columns; ++column) f.known.sent[row][column].written = false;
  }
}

// Starts from a known terminal. Where an erase fills with the current background, it
// is cleared in the start attribute, so the window is the console's black at once;
// elsewhere it is cleared in its own colours (which may be a light theme's white)
// and the game's black blanks are then painted as cells like any other.
void ClearTerminal(Flush& f) {
  Cell blank{' ', true, kTerminalColours};
  if (f.draft.capabilities.backColourErase) {
    Append(f, kClearInBlack);
    blank = kBlankCell;
  } else {
    Append(f, kClearInOwnColours);
  }
  f.known.pen.attribute = blank.attribute;
  f.known.pen.column = 0;
  f.known.pen.row = 0;
  // Only the window's cells: a larger window comes with another clear.
  const int rows = std::min<int>(f.window.rows, kMaxRows);
  const int columns = std::min<int>(f.window.columns, kMaxColumns);
  for (int row = 0; row < rows; ++row) {
    std::fill(f.known.sent[row], f.known.sent[row] + columns, blank);
  }
}

// The picture cannot be shown: the notice instead, wrapped to the window, on the
// console's black over the whole window.
void ShowNotice(Flush& f) {
  KnownTerminal& known = f.known;
  const WindowSize window = f.window;
  if (known.noticeShown && known.noticeSize.columns == window.columns &&
      known.noticeSize.rows == window.rows) {
    return;
  }
  ClearTerminal(f);
  SetAttribute(f, kStartAttribute);
  char text[96];
  const std::size_t len = NoticeText(window, text);
  const std::size_t width = window.columns;
  std::size_t at = 0;
  const int rows = std::min<int>(window.rows, kMaxRows);
  // Where the clear was in the console's black, only the notice's words are left to
  // write; elsewhere every blank of the window is painted black too.
  const bool clearedBlack = f.draft.capabilities.backColourErase;
  Pen& pen = known.pen;
  for (int row = 0; row < rows; ++row) {
    while (at < len && text[at] == ' ') ++at;
    const std::size_t line = at < len ? NoticeLine(text, len, at, width) : 0;
    if (line > 0) pen.lowestRow = std::max(pen.lowestRow, row);
    const std::size_t written = clearedBlack ? line : width;
    if (written > 0) MoveTo(f, 0, row);
    for (std::size_t column = 0; column < written; ++column) {
      const char c = column < line && text[at + column] != kKeepTogether ? text[at + column] : ' ';
      Append(f, &c, 1);
    }
    at += line;
    if (written == width) {
      // Pending wrap after the last column: where the cursor is depends on the terminal.
      pen.column = -1;
      pen.row = -1;
    } else if (written > 0) {
      pen.column = static_cast<int>(written);
    }
  }
  known.noticeShown = true;
  known.noticeSize = window;
  known.clearFirst = true;  // the picture comes back on a clean terminal
}

// How many of `count` glyphs from `column` a repeat sends after the first. A repeat
// never ends on the last column or the one before it (libvterm, the emulator the tests
// read the bytes back with, then wraps the next glyph a column early): the glyphs
// there go as text.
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
  SetAttribute(f, s.blank ? BlankAttribute(f.known.pen, cell.attribute) : cell.attribute);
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

// A flush that changes only a few cells (a hero's step, an arrow's move) can cost
// fewer bytes sent cell by cell in an order that keeps one colour while it can: a
// sprite's colours otherwise alternate along each of its rows.
constexpr int kFewCells = 12;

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

// One changed row: every written cell the terminal does not show as the model has
// it. Returns false when an erase below cleared the rest of the window.
bool DrawRow(Flush& f, int row) {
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

// A changed row that costs this much or more is also tried erased first.
constexpr std::size_t kErasedRowTrial = 16;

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

// Row by row, every written cell of the model that the terminal does not show yet.
void DrawRows(Flush& f) {
  for (int row = 0; row < f.rows; ++row) {
    if (!RowChanged(f, row)) continue;
    if (!f.draft.tailKnown) FindTail(f);
    if (!DrawRowShortest(f, row)) break;
  }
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

// A flush that changes this many rows or more may be a new picture (a battle's, the
// forest's again), and then clearing the window first and drawing only what is not
// blank can be shorter than mending the old picture row by row.
constexpr int kNewPictureRows = 4;

// How many rows of the window the terminal does not show as the model has them: the
// one look at every row an unchanged frame costs.
int ChangedRows(const Flush& f) {
  int changed = 0;
  for (int row = 0; row < f.rows; ++row) {
    if (RowChanged(f, row)) ++changed;
  }
  return changed;
}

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

// The picture: every written cell of the model that the terminal does not show yet,
// then, where a line is read, the cursor where the model has it (a hidden cursor
// stays where the drawing left it: the next flush starts from there).
void DrawPicture(Flush& f, bool cursorWanted, bool fullRepaint) {
  KnownTerminal& known = f.known;
  known.noticeShown = false;
  const bool cleared = known.clearFirst;
  if (known.clearFirst) {
    ClearTerminal(f);
    known.clearFirst = false;
  }
  if (fullRepaint) ForgetAll(f);
  // Most frames change nothing: one look at each row, and nothing is drawn.
  const int changed = ChangedRows(f);
  const bool newPicture = f.draft.capabilities.backColourErase && !fullRepaint && !cleared &&
                          f.rows == f.window.rows && f.columns == f.window.columns &&
                          changed >= kNewPictureRows;
  if (newPicture) {
    DrawNewPicture(f, changed);
  } else if (changed > 0) {
    DrawChanges(f, changed <= kFewCells);
  }
  if (cursorWanted) {
    MoveTo(f, std::min(f.screen.cursorColumn, f.columns - 1),
           std::min(f.screen.cursorRow, f.rows - 1));
  }
}

// The end of a flush: the cursor shown where a line is read, the synchronized-output
// mark closed, everything sent, and the terminal told the row below the picture.
void EndFlush(Flush& f, bool cursorWanted) {
  KnownTerminal& known = f.known;
  Draft& d = f.draft;
  // The cursor marks where the line being read goes on. A large flush hides it at its
  // head (Send), so it is shown again at the end.
  if (cursorWanted && (known.cursorShown != 1 || d.pieceSent ||
                       d.used - kOutputHead + TextSize(kShowCursor) > kSyncThreshold)) {
    Append(f, kShowCursor);
  }
  if (d.pieceSent || d.used - kOutputHead > kSyncThreshold) {
    // Append keeps room for the closing mark, so it goes out in the same write.
    d.used += PutText(d.out + d.used, kSyncEnd);
  }
  Send(f);
  if (cursorWanted) known.cursorShown = 1;
  const int lowestRow = known.pen.lowestRow;
  if (lowestRow + 1 != known.exitRow && lowestRow >= 0) {
    known.exitRow = lowestRow + 1;
    f.terminal.SetExitRow(static_cast<std::uint16_t>(known.exitRow));
  }
}

}  // namespace

void ForgetTerminal(Renderer& renderer) {
  KnownTerminal& known = renderer.known;
  known.clearFirst = true;
  known.noticeShown = false;
  known.pen.column = -1;
  known.pen.row = -1;
  known.pen.attribute = -1;
  known.cursorShown = -1;
}

void FlushScreen(Renderer& renderer, const ScreenBuffer& screen, Terminal& terminal,
                 WindowSize window) {
  Draft& draft = renderer.draft;
  draft.capabilities = terminal.Capabilities();
  draft.used = kOutputHead;
  draft.pieceSent = false;
  draft.tailKnown = false;
  Flush f{renderer.known,
          draft,
          screen,
          terminal,
          window,
          std::min<int>(screen.rows, window.rows),
          std::min<int>(screen.columns, window.columns)};
  const bool tooSmall = window.columns < kNoticeColumns || window.rows < kNoticeRows;
  const bool cursorWanted = screen.cursorVisible && !tooSmall;
  if (!cursorWanted && f.known.cursorShown != 0) {
    // Out of sight before anything is drawn.
    Append(f, kHideCursor);
    f.known.cursorShown = 0;
  }
  if (tooSmall) {
    ShowNotice(f);
  } else {
    DrawPicture(f, cursorWanted, renderer.fullRepaint);
  }
  EndFlush(f, cursorWanted);
}

}  // namespace console
