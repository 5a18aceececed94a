#include "console/renderer.h"

#include <algorithm>
#include <cstring>

#include "console/code_page.h"
#include "console/digits.h"
#include "console/notice.h"

namespace console {

namespace {

constexpr char kSyncBegin[] = "\x1b[?2026h";
constexpr char kSyncEnd[] = "\x1b[?2026l";
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr std::size_t kSyncBeginSize = sizeof(kSyncBegin) - 1;
constexpr std::size_t kCursorSize = sizeof(kHideCursor) - 1;
static_assert(kOutputHead == kSyncBeginSize + kCursorSize);

// A large flush is a new picture: it goes out inside the synchronized-output marks,
// and a cursor that is shown (a line being read) is out of sight while it is drawn.
bool StartsLarge(const Renderer& r) {
  return !r.pieceSent && r.used - kOutputHead > kSyncThreshold;
}

void Send(Renderer& r, Terminal& terminal) {
  if (r.used == kOutputHead) return;
  std::size_t start = kOutputHead;
  if (StartsLarge(r)) {
    // A first piece is large by definition.
    if (r.cursorShown == 1) {
      start -= kCursorSize;
      std::memcpy(r.out + start, kHideCursor, kCursorSize);
      r.cursorShown = 0;
    }
    start -= kSyncBeginSize;
    std::memcpy(r.out + start, kSyncBegin, kSyncBeginSize);
  }
  terminal.Write(r.out + start, r.used - start);
  r.used = kOutputHead;
  r.pieceSent = true;
}

void Append(Renderer& r, Terminal& terminal, const char* data, std::size_t size) {
  if (r.used + size > kOutputCapacity - (sizeof(kSyncEnd) - 1)) Send(r, terminal);
  std::memcpy(r.out + r.used, data, size);
  r.used += size;
}

// Decimal digits of a number into `out`; returns the length.
std::size_t Digits(int value, char* out) {
  return static_cast<std::size_t>(AppendDecimal(out, static_cast<std::uint32_t>(value)) - out);
}

// "ESC [ n X", with n left out when it is 1.
std::size_t Sequence(int n, char final, char* out) {
  std::size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  if (n != 1) len += Digits(n, out + len);
  out[len++] = final;
  return len;
}

// Console colour bits (blue 1, green 2, red 4) to ANSI colour bits (red 1, green 2,
// blue 4).
int AnsiColour(int nibble) {
  return ((nibble & 1) << 2) | (nibble & 2) | ((nibble & 4) >> 2);
}

// The SGR code of one colour: foreground 30-37 or 90-97, background 40-47 or 100-107.
int ColourCode(int nibble, bool background) {
  return ((nibble & 8) ? 90 : 30) + (background ? 10 : 0) + AnsiColour(nibble & 7);
}

// The SGR that takes the terminal from attribute `from` (-1: unknown) to `to`, which
// differ. Only the colours that change are sent, except where the change has to start
// from a reset: the Linux console draws a bright foreground as bold and a bright
// background as blink, and a later 30-37 or 40-47 clears neither, so dropping from
// bright to normal, or back to the terminal's own colours, resets everything first.
std::size_t Sgr(int from, std::uint16_t to, char* out) {
  if (to == kTerminalColours) {
    std::memcpy(out, "\x1b[0m", 4);
    return 4;
  }
  const int fg = to & 0x0F;
  const int bg = (to >> 4) & 0x0F;
  // After a reset the terminal has its own colours and nothing else, so both colours
  // follow without another 0.
  bool sendFg = true;
  bool sendBg = true;
  bool reset = from < 0;
  if (from >= 0 && from != kTerminalColours) {
    const int oldFg = from & 0x0F;
    const int oldBg = (from >> 4) & 0x0F;
    reset = ((oldFg & 8) && !(fg & 8)) || ((oldBg & 8) && !(bg & 8));
    sendFg = reset || fg != oldFg;
    sendBg = reset || bg != oldBg;
  }
  std::size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  if (reset) {
    out[len++] = '0';
    out[len++] = ';';
  }
  if (sendFg) len += Digits(ColourCode(fg, false), out + len);
  if (sendFg && sendBg) out[len++] = ';';
  if (sendBg) len += Digits(ColourCode(bg, true), out + len);
  out[len++] = 'm';
  return len;
}

// "ESC [ row ; column H", the parts that are 1 left out: right whatever is known.
std::size_t AbsoluteMove(int column, int row, char* out) {
  std::size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  if (row != 0 || column != 0) {
    len += Digits(row + 1, out + len);
    if (column != 0) {
      out[len++] = ';';
      len += Digits(column + 1, out + len);
    }
  }
  out[len++] = 'H';
  return len;
}

// From row `from` to `row`: line feeds for a few rows down, else CSI n B or CSI n A.
// Raw mode has output processing off, so LF only moves down.
std::size_t VerticalMove(int from, int row, char* out) {
  const int down = row - from;
  if (down > 0 && down <= 4) {
    std::memset(out, '\n', static_cast<std::size_t>(down));
    return static_cast<std::size_t>(down);
  }
  if (down > 0) return Sequence(down, 'B', out);
  if (down < 0) return Sequence(-down, 'A', out);
  return 0;
}

// From column `from` (-1: unknown) to `column` on the same row, the shortest of: a
// CR (and CSI n C), the column-absolute CSI n G, and from a known column CSI n C, a
// few backspaces (BS only moves left) or CSI n D.
std::size_t HorizontalMove(int from, int column, char* out) {
  if (from == column) return 0;
  out[0] = '\r';
  if (column == 0) return 1;
  char best[16];
  std::size_t len = 1 + Sequence(column, 'C', best + 1);
  best[0] = '\r';
  char other[16];
  std::size_t otherLen = 2 + Digits(column + 1, other + 2);
  other[0] = '\x1b';
  other[1] = '[';
  other[otherLen++] = 'G';
  const auto keep = [&] {
    if (otherLen >= len) return;
    len = otherLen;
    std::memcpy(best, other, len);
  };
  keep();
  if (from >= 0 && column > from) {
    otherLen = Sequence(column - from, 'C', other);
  } else if (from >= 0 && from - column <= 3) {
    otherLen = static_cast<std::size_t>(from - column);
    std::memset(other, '\b', otherLen);
  } else if (from >= 0) {
    otherLen = Sequence(from - column, 'D', other);
  }
  if (from >= 0) keep();
  std::memcpy(out, best, len);
  return len;
}

// The shortest way from where the terminal's cursor is to (column, row): the
// absolute move, or the vertical and horizontal moves from a known row.
std::size_t CursorMove(const Renderer& r, int column, int row, char* out) {
  const std::size_t absolute = AbsoluteMove(column, row, out);
  if (r.cursorRow < 0) return absolute;
  char relative[32];
  const std::size_t vertical = VerticalMove(r.cursorRow, row, relative);
  const std::size_t len = vertical + HorizontalMove(r.cursorColumn, column, relative + vertical);
  if (len >= absolute) return absolute;
  std::memcpy(out, relative, len);
  return len;
}

void MoveTo(Renderer& r, Terminal& terminal, int column, int row) {
  if (r.cursorColumn == column && r.cursorRow == row) return;
  char move[32];
  Append(r, terminal, move, CursorMove(r, column, row, move));
  r.cursorColumn = column;
  r.cursorRow = row;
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

// The cell the terminal shows, sent again as one byte in the colours set now.
bool Resendable(const Cell& shown, int attribute) {
  if (!shown.written || attribute < 0) return false;
  if (IsBlank(shown.character)) return (shown.attribute >> 4) == (attribute >> 4);
  return shown.attribute == attribute && shown.character > 0x20 && shown.character < 0x7F;
}

// A short hop right along the row costs fewer bytes by sending the unchanged cells
// in between again, when the colours already set show them as they are.
bool FillGap(Renderer& r, Terminal& terminal, const Cell* sent, int column, int row) {
  if (r.cursorRow != row || r.cursorColumn < 0 || column <= r.cursorColumn) return false;
  char text[32];
  const int gap = column - r.cursorColumn;
  if (static_cast<std::size_t>(gap) >= CursorMove(r, column, row, text)) return false;
  for (int i = 0; i < gap; ++i) {
    const Cell& between = sent[r.cursorColumn + i];
    if (!Resendable(between, r.attribute)) return false;
    text[i] = IsBlank(between.character) ? ' ' : static_cast<char>(between.character);
  }
  Append(r, terminal, text, static_cast<std::size_t>(gap));
  r.cursorColumn = column;
  return true;
}

void SetAttribute(Renderer& r, Terminal& terminal, std::uint16_t attribute) {
  if (r.attribute == attribute) return;
  char sgr[16];
  Append(r, terminal, sgr, Sgr(r.attribute, attribute, sgr));
  r.attribute = attribute;
}

// The colours to send a blank in: only its background shows, so the foreground
// already set is kept when that makes the change shorter.
std::uint16_t BlankAttribute(const Renderer& r, std::uint16_t wanted) {
  if (r.attribute < 0 || r.attribute == kTerminalColours) return wanted;
  const auto kept = static_cast<std::uint16_t>((r.attribute & 0x0F) | (wanted & 0xF0));
  if (kept == r.attribute) return kept;
  char sgr[16];
  return Sgr(r.attribute, kept, sgr) < Sgr(r.attribute, wanted, sgr) ? kept : wanted;
}

void ForgetAll(Renderer& r, int rows, int columns) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) r.sent[row][column].written = false;
  }
}

// Starts from a known terminal. Where an erase fills with the current background, it
// is cleared in the start attribute, so the window is the console's black at once;
// elsewhere it is cleared in its own colours (which may be a light theme's white)
// and the game's black blanks are then painted as cells like any other.
void ClearTerminal(Renderer& r, Terminal& terminal, WindowSize window) {
  Cell blank{' ', true, kTerminalColours};
  if (r.capabilities.backColourErase) {
    Append(r, terminal, "\x1b[0;37;40m\x1b[H\x1b[2J", 17);
    blank = kBlankCell;
  } else {
    Append(r, terminal, "\x1b[0m\x1b[H\x1b[2J", 11);
  }
  r.attribute = blank.attribute;
  r.cursorColumn = 0;
  r.cursorRow = 0;
  // Only the window's cells: a larger window comes with another clear.
  const int rows = std::min<int>(window.rows, kMaxRows);
  const int columns = std::min<int>(window.columns, kMaxColumns);
  for (int row = 0; row < rows; ++row) std::fill(r.sent[row], r.sent[row] + columns, blank);
}

// The picture cannot be shown: the notice instead, wrapped to the window, on the
// console's black over the whole window.
void ShowNotice(Renderer& r, Terminal& terminal, WindowSize window) {
  if (r.noticeShown && r.noticeSize.columns == window.columns && r.noticeSize.rows == window.rows) {
    return;
  }
  ClearTerminal(r, terminal, window);
  SetAttribute(r, terminal, kStartAttribute);
  char text[96];
  const std::size_t len = NoticeText(window, text);
  const std::size_t width = window.columns;
  std::size_t at = 0;
  const int rows = std::min<int>(window.rows, kMaxRows);
  // Where the clear was in the console's black, only the notice's words are left to
  // write; elsewhere every blank of the window is painted black too.
  const bool clearedBlack = r.capabilities.backColourErase;
  for (int row = 0; row < rows; ++row) {
    while (at < len && text[at] == ' ') ++at;
    const std::size_t line = at < len ? NoticeLine(text, len, at, width) : 0;
    if (line > 0) r.lowestRow = std::max(r.lowestRow, row);
    const std::size_t written = clearedBlack ? line : width;
    if (written > 0) MoveTo(r, terminal, 0, row);
    for (std::size_t column = 0; column < written; ++column) {
      const char c = column < line && text[at + column] != kKeepTogether ? text[at + column] : ' ';
      Append(r, terminal, &c, 1);
    }
    at += line;
    if (written == width) {
      // Pending wrap after the last column: where the cursor is depends on the terminal.
      r.cursorColumn = -1;
      r.cursorRow = -1;
    } else if (written > 0) {
      r.cursorColumn = static_cast<int>(written);
    }
  }
  r.noticeShown = true;
  r.noticeSize = window;
  r.clearFirst = true;  // the picture comes back on a clean terminal
}

// The length of "ESC [ n X" with n left out when it is 1.
std::size_t SequenceSize(int n) {
  char out[16];
  return Sequence(n, 'X', out);
}

// How many of `count` glyphs from `column` a repeat sends after the first. A repeat
// never ends on the last column or the one before it (libvterm, the emulator the tests
// read the bytes back with, then wraps the next glyph a column early): the glyphs
// there go as text.
int Repeats(int column, int count, WindowSize window) {
  return std::min(count, window.columns - 2 - column) - 1;
}

// The ways to send a run of cells that look alike.
enum class Way { kText, kRepeat, kEraseCharacters, kEraseLine, kEraseBelow };

// A stretch of `count` changed cells that look alike, in the colours already set:
// as text, as one glyph and a repeat, or (blanks, where an erase fills with the
// background) erased to the end of the line or for `count` cells. Text ending on the
// last column leaves the cursor where terminals differ, and an erase leaves it at
// the stretch's start: both cost a cursor move later, about four bytes.
Way Cheapest(const Renderer& r, std::size_t glyph, int column, int count, bool blank, bool lineEnd,
             bool screenEnd, WindowSize window) {
  const bool toEdge = column + count == window.columns;
  constexpr std::size_t kLaterMove = 4;
  const std::size_t after = toEdge ? kLaterMove : 0;
  Way way = Way::kText;
  std::size_t best = glyph * static_cast<std::size_t>(count) + after;
  const auto consider = [&](Way candidate, std::size_t cost) {
    if (cost < best) {
      best = cost;
      way = candidate;
    }
  };
  const int repeats = Repeats(column, count, window);
  if (glyph == 1 && repeats > 0 && r.capabilities.repeat) {
    consider(Way::kRepeat,
             static_cast<std::size_t>(count - repeats) + SequenceSize(repeats) + after);
  }
  if (blank && r.capabilities.backColourErase) {
    consider(Way::kEraseCharacters, SequenceSize(count) + (toEdge ? 0 : kLaterMove));
    if (lineEnd) consider(Way::kEraseLine, 3);
    // As short as erasing the line, and it clears the rows below as well.
    if (screenEnd && way == Way::kEraseLine) way = Way::kEraseBelow;
  }
  return way;
}

// What is known of the cursor after text or a repeat that ended at `end`.
void AdvanceCursor(Renderer& r, std::size_t glyph, int end, WindowSize window) {
  if (end == window.columns) {
    // Pending wrap: terminals differ on where the cursor is now.
    r.cursorColumn = -1;
    r.cursorRow = -1;
  } else if (glyph > 1) {
    // A glyph some terminals draw two columns wide: the row is still right.
    r.cursorColumn = -1;
  } else {
    r.cursorColumn = end;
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

// Sends `count` cells from `column` that look alike the way Cheapest picks, with
// the colours already set; returns how many cells it covered.
int SendRun(Renderer& r, Terminal& terminal, const Cell& cell, int column, int count, int text,
            int run, bool lineEnd, bool screenEnd, WindowSize window) {
  char glyph[4];
  const std::size_t len = EncodeGlyph(cell.character, glyph);
  const bool blank = IsBlank(cell.character);
  Way way = Cheapest(r, len, column, count, blank, lineEnd, screenEnd, window);
  if (way == Way::kText && text < count) {
    // Sent cell by cell, the stretch ends before the cells inside it that are already
    // right: moving over them is shorter.
    count = text;
    way = Cheapest(r, len, column, count, blank, false, false, window);
  }
  char sequence[16];
  if (way == Way::kEraseBelow) {
    Append(r, terminal, "\x1b[J", 3);
    return -1;
  }
  if (way == Way::kEraseLine) {
    Append(r, terminal, "\x1b[K", 3);
    return run;
  }
  if (way == Way::kEraseCharacters) {
    Append(r, terminal, sequence, Sequence(count, 'X', sequence));
    return count;
  }
  Append(r, terminal, glyph, len);
  int sent = 1;
  if (way == Way::kRepeat) {
    const int repeats = Repeats(column, count, window);
    Append(r, terminal, sequence, Sequence(repeats, 'b', sequence));
    sent += repeats;
  }
  for (; sent < count; ++sent) Append(r, terminal, glyph, len);
  AdvanceCursor(r, len, column + count, window);
  return count;
}

// Where the blanks that fill the rest of the window begin (Renderer::tailRow), found
// from the end. Only a model as large as the window can be erased below that way.
void FindTail(Renderer& r, const ScreenBuffer& screen, int rows, int columns, WindowSize window) {
  r.tailKnown = true;
  r.tailRow = -1;
  if (!r.capabilities.backColourErase || rows != window.rows || columns != window.columns) return;
  const Cell& last = screen.cells[rows - 1][columns - 1];
  if (!last.written || !IsBlank(last.character)) return;
  const int background = last.attribute >> 4;
  for (int row = rows - 1; row >= 0; --row) {
    for (int column = columns - 1; column >= 0; --column) {
      const Cell& cell = screen.cells[row][column];
      if (cell.written && IsBlank(cell.character) && (cell.attribute >> 4) == background) continue;
      r.tailRow = column + 1 == columns ? row + 1 : row;
      r.tailColumn = column + 1 == columns ? 0 : column + 1;
      r.tailBackground = background;
      return;
    }
  }
  r.tailRow = 0;
  r.tailColumn = 0;
  r.tailBackground = background;
}

// Whether a blank stretch from (column, row) in `attribute` starts the window's blank
// tail.
bool AtTail(const Renderer& r, int column, int row, std::uint16_t attribute) {
  return r.tailRow >= 0 && (row > r.tailRow || (row == r.tailRow && column >= r.tailColumn)) &&
         (attribute >> 4) == r.tailBackground;
}

// Whether a row of the window below `row` differs from what the terminal shows.
bool ChangedBelow(const Renderer& r, const ScreenBuffer& screen, int row, int rows, int columns) {
  for (int at = row + 1; at < rows; ++at) {
    if (std::memcmp(screen.cells[at], r.sent[at],
                    sizeof(Cell) * static_cast<std::size_t>(columns)) != 0) {
      return true;
    }
  }
  return false;
}

// After an erase below (column, row): the terminal shows the model's blanks from there.
void TakeTail(Renderer& r, const ScreenBuffer& screen, int column, int row, int rows, int columns) {
  for (int at = row; at < rows; ++at) {
    const int from = at == row ? column : 0;
    std::copy(screen.cells[at] + from, screen.cells[at] + columns, r.sent[at] + from);
  }
  if (r.tailBackground != 0) r.lowestRow = std::max(r.lowestRow, rows - 1);
}

// The changed cells from `column` on that look like the first one: the cursor
// brought there, the colours set (a blank needs only its background) and the
// stretch sent. Returns the column after what was sent, or -1 when an erase cleared
// everything below.
int DrawStretch(Renderer& r, Terminal& terminal, const ScreenBuffer& screen, int column,
                int columns, int row, WindowSize window) {
  Cell* sent = r.sent[row];
  const Cell* model = screen.cells[row];
  const Cell& cell = model[column];
  int run = 1;
  while (column + run < columns && model[column + run].written &&
         LooksSame(model[column + run], cell)) {
    ++run;
  }
  const bool lineEnd = column + run == columns && columns == window.columns;
  int count = run;
  while (count > 1 && LooksSame(model[column + count - 1], sent[column + count - 1])) --count;
  const int text = TextPart(model, sent, column, count);
  // Glyphs some terminals draw two wide go one at a time, each with its own move.
  if (cell.character >= 0x80 || (cell.character < 0x20 && !IsBlank(cell.character))) count = 1;
  if (!FillGap(r, terminal, sent, column, row)) MoveTo(r, terminal, column, row);
  const bool blank = IsBlank(cell.character);
  SetAttribute(r, terminal, blank ? BlankAttribute(r, cell.attribute) : cell.attribute);
  const bool screenEnd = blank && lineEnd && AtTail(r, column, row, cell.attribute);
  if (screenEnd && ChangedBelow(r, screen, row, window.rows, columns)) {
    // One erase instead of this row's blanks and every changed row below.
    Append(r, terminal, "\x1b[J", 3);
    return -1;
  }
  const int covered =
      SendRun(r, terminal, cell, column, count, text, run, lineEnd, screenEnd, window);
  if (covered < 0) return -1;
  std::copy(model + column, model + column + covered, sent + column);
  // Blanks on black look like the empty console, so they do not push the shell
  // prompt's row down.
  if (!blank || (cell.attribute & 0xF0) != 0) r.lowestRow = std::max(r.lowestRow, row);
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
int FewChangedCells(const Renderer& r, const ScreenBuffer& screen, int rows, int columns,
                    Place* out) {
  int count = 0;
  for (int row = 0; row < rows; ++row) {
    const Cell* model = screen.cells[row];
    if (std::memcmp(model, r.sent[row], sizeof(Cell) * static_cast<std::size_t>(columns)) == 0) {
      continue;
    }
    for (int column = 0; column < columns; ++column) {
      if (!model[column].written || LooksSame(model[column], r.sent[row][column])) continue;
      if (count == kFewCells) return -1;
      out[count++] = Place{column, row};
    }
  }
  return count;
}

// The colours a cell is sent in.
std::uint16_t AttributeFor(const Renderer& r, const Cell& cell) {
  return IsBlank(cell.character) ? BlankAttribute(r, cell.attribute) : cell.attribute;
}

// One cell sent on its own: the move there, its colours, its glyph. With `terminal`
// null nothing is sent and only the cost is counted; `r` learns where the cursor is
// and what colours are set either way.
std::size_t SendCell(Renderer& r, Terminal* terminal, const Cell& cell, Place at,
                     WindowSize window) {
  char buffer[32];
  std::size_t cost = 0;
  if (r.cursorColumn != at.column || r.cursorRow != at.row) {
    const std::size_t len = CursorMove(r, at.column, at.row, buffer);
    if (terminal != nullptr) Append(r, *terminal, buffer, len);
    cost += len;
  }
  const std::uint16_t attribute = AttributeFor(r, cell);
  if (r.attribute != attribute) {
    const std::size_t len = Sgr(r.attribute, attribute, buffer);
    if (terminal != nullptr) Append(r, *terminal, buffer, len);
    cost += len;
  }
  r.attribute = attribute;
  const std::size_t glyph = EncodeGlyph(cell.character, buffer);
  if (terminal != nullptr) Append(r, *terminal, buffer, glyph);
  cost += glyph;
  r.cursorColumn = at.column;
  r.cursorRow = at.row;
  AdvanceCursor(r, glyph, at.column + 1, window);
  return cost;
}

// Orders the few changed cells greedily, each time the one cheapest to send next
// from where the last left the cursor and its colours; returns what they cost.
std::size_t OrderCells(const Renderer& r, const ScreenBuffer& screen, Place* cells, int count,
                       WindowSize window) {
  Renderer trial = r;
  std::size_t total = 0;
  for (int next = 0; next < count; ++next) {
    int best = next;
    std::size_t bestCost = 0;
    for (int i = next; i < count; ++i) {
      Renderer probe = trial;
      const std::size_t cost =
          SendCell(probe, nullptr, screen.cells[cells[i].row][cells[i].column], cells[i], window);
      if (i == next || cost < bestCost) {
        best = i;
        bestCost = cost;
      }
    }
    std::swap(cells[next], cells[best]);
    total += SendCell(trial, nullptr, screen.cells[cells[next].row][cells[next].column],
                      cells[next], window);
  }
  return total;
}

// Back to what the terminal was at `before` (cursor, colours, the lowest row drawn),
// to draw the same change a second way; what the output holds stays.
void StartOver(Renderer& r, const Renderer& before) {
  r.cursorColumn = before.cursorColumn;
  r.cursorRow = before.cursorRow;
  r.attribute = before.attribute;
  r.lowestRow = before.lowestRow;
}

// Two ways of one change were drawn one behind the other from `start`, the first
// `first` bytes long and leaving the renderer as `afterFirst`: the shorter is kept.
// Both leave the renderer's copy of the terminal showing the model.
void KeepShorter(Renderer& r, const Renderer& afterFirst, std::size_t start, std::size_t first) {
  const std::size_t second = r.used - start - first;
  if (second < first) {
    std::memmove(r.out + start, r.out + start + first, second);
    r.used = start + second;
  } else {
    r = afterFirst;
  }
}

// One changed row: every written cell the terminal does not show as the model has
// it. Returns false when an erase below cleared the rest of the window.
bool DrawRow(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, int row, int rows,
             int columns, WindowSize window) {
  const Cell* model = screen.cells[row];
  int column = 0;
  while (column >= 0 && column < columns) {
    const Cell& cell = model[column];
    if (!cell.written || LooksSame(cell, r.sent[row][column])) {
      ++column;
    } else {
      const int from = column;
      column = DrawStretch(r, terminal, screen, column, columns, row, window);
      if (column < 0) TakeTail(r, screen, from, row, rows, columns);
    }
  }
  // The terminal now shows the row as the model has it; blanks that only differ in
  // their unseen foreground take the model's, so the row compares equal next time.
  std::copy(model, model + columns, r.sent[row]);
  return column >= 0;
}

// The background most blanks of the row have from `column` on.
int RowBackground(const Cell* model, int column, int columns) {
  int count[16] = {};
  for (; column < columns; ++column) {
    if (IsBlank(model[column].character)) ++count[(model[column].attribute >> 4) & 0x0F];
  }
  return static_cast<int>(std::max_element(count, count + 16) - count);
}

// A changed row that costs this much or more is also tried erased first.
constexpr std::size_t kErasedRowTrial = 16;

// Where an erase fills with the background, a changed row may also be erased from its
// first change to the window's edge and then given only what is not blank: a map's
// row of trees with gaps between them, where the old picture had other glyphs. Both
// ways are drawn into the output, the second behind the first, and the shorter kept
// (both leave the renderer's copy of the row showing the model).
bool DrawRowShortest(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, int row, int rows,
                     int columns, WindowSize window) {
  const Cell* model = screen.cells[row];
  int first = 0;
  while (first < columns &&
         (!model[first].written || LooksSame(model[first], r.sent[row][first]))) {
    ++first;
  }
  const std::size_t start = r.used;
  const Renderer before = r;
  if (!DrawRow(r, screen, terminal, row, rows, columns, window)) return false;
  const std::size_t plain = r.used - start;
  if (!r.capabilities.backColourErase || columns != window.columns || first >= columns ||
      plain < kErasedRowTrial || r.pieceSent || r.used + plain + 64 > kOutputCapacity) {
    return true;
  }
  const Renderer afterPlain = r;
  StartOver(r, before);
  r.tailRow = -1;  // this way erases this row only
  if (!FillGap(r, terminal, r.sent[row], first, row)) MoveTo(r, terminal, first, row);
  const int background = RowBackground(model, first, columns);
  SetAttribute(r, terminal, BlankAttribute(r, static_cast<std::uint16_t>(background << 4 | 0x07)));
  Append(r, terminal, "\x1b[K", 3);
  const Cell blank{' ', true, static_cast<std::uint16_t>(r.attribute)};
  std::fill(r.sent[row] + first, r.sent[row] + columns, blank);
  if (background != 0) r.lowestRow = std::max(r.lowestRow, row);
  DrawRow(r, screen, terminal, row, rows, columns, window);
  r.tailRow = afterPlain.tailRow;
  // Once a piece went out, the terminal shows the model the erasing way.
  if (!r.pieceSent) KeepShorter(r, afterPlain, start, plain);
  return true;
}

// Row by row, every written cell of the model that the terminal does not show yet.
void DrawRows(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, int rows, int columns,
              WindowSize window) {
  for (int row = 0; row < rows; ++row) {
    // Most rows of most frames are as they were: one comparison of the whole row
    // (no padding in a Cell, so equal bytes are equal cells) skips them.
    if (std::memcmp(screen.cells[row], r.sent[row],
                    sizeof(Cell) * static_cast<std::size_t>(columns)) == 0) {
      continue;
    }
    if (!r.tailKnown) FindTail(r, screen, rows, columns, window);
    if (!DrawRowShortest(r, screen, terminal, row, rows, columns, window)) break;
  }
}

// The changes row by row, or, where only a few cells changed and that is shorter,
// those cells one by one (`mayBeFew` false: more rows changed than that could be).
void DrawChanges(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, int rows, int columns,
                 bool mayBeFew, WindowSize window) {
  Place few[kFewCells];
  const int fewCount = mayBeFew ? FewChangedCells(r, screen, rows, columns, few) : -1;
  const std::size_t fewCost = fewCount > 0 ? OrderCells(r, screen, few, fewCount, window) : 0;
  const Renderer before = r;
  DrawRows(r, screen, terminal, rows, columns, window);
  if (fewCount > 0 && !r.pieceSent && fewCost < r.used - before.used) {
    // The cells one by one are shorter: what was drawn row by row is taken back (the
    // renderer's copy of the screen already shows the model either way).
    r.used = before.used;
    StartOver(r, before);
    for (int i = 0; i < fewCount; ++i) {
      const Cell& cell = screen.cells[few[i].row][few[i].column];
      SendCell(r, &terminal, cell, few[i], window);
      if (!IsBlank(cell.character) || (cell.attribute & 0xF0) != 0) {
        r.lowestRow = std::max(r.lowestRow, few[i].row);
      }
    }
  }
}

// A flush that changes this many rows or more may be a new picture (a battle's, the
// forest's again), and then clearing the window first and drawing only what is not
// blank can be shorter than mending the old picture row by row.
constexpr int kNewPictureRows = 4;

// How many rows of the window the terminal does not show as the model has them: the
// one look at every row an unchanged frame costs.
int ChangedRows(const Renderer& r, const ScreenBuffer& screen, int rows, int columns) {
  int changed = 0;
  for (int row = 0; row < rows; ++row) {
    if (std::memcmp(screen.cells[row], r.sent[row],
                    sizeof(Cell) * static_cast<std::size_t>(columns)) != 0) {
      ++changed;
    }
  }
  return changed;
}

// The background most blanks of the model have: the one to clear the window in.
int CommonBackground(const ScreenBuffer& screen, int rows, int columns) {
  int count[16] = {};
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = screen.cells[row][column];
      if (IsBlank(cell.character)) ++count[(cell.attribute >> 4) & 0x0F];
    }
  }
  return static_cast<int>(std::max_element(count, count + 16) - count);
}

// Clears the window in `background` (an erase that fills with it) and draws the
// picture over it.
void ClearAndDraw(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, int rows,
                  int columns, int background, WindowSize window) {
  SetAttribute(r, terminal, BlankAttribute(r, static_cast<std::uint16_t>(background << 4 | 0x07)));
  Append(r, terminal, "\x1b[2J", 4);
  const Cell blank{' ', true, static_cast<std::uint16_t>(r.attribute)};
  for (int row = 0; row < rows; ++row) std::fill(r.sent[row], r.sent[row] + columns, blank);
  if (background != 0) r.lowestRow = std::max(r.lowestRow, rows - 1);
  DrawChanges(r, screen, terminal, rows, columns, true, window);
}

// A new picture drawn both ways, mending and clearing first, and the shorter kept.
// Both leave the renderer's copy showing the model, so the second is drawn behind
// the first in the output and only the bytes of the longer are dropped.
void DrawNewPicture(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, int rows,
                    int columns, int changedRows, WindowSize window) {
  const std::size_t start = r.used;
  const Renderer before = r;
  DrawChanges(r, screen, terminal, rows, columns, changedRows <= kFewCells, window);
  const std::size_t mended = r.used - start;
  // The clearing way is tried only while the output holds both ways with room to
  // spare: what already went out cannot be taken back.
  if (r.pieceSent || r.used + mended + kOutputCapacity / 4 > kOutputCapacity) return;
  const Renderer afterMending = r;
  StartOver(r, before);
  r.tailKnown = false;
  ClearAndDraw(r, screen, terminal, rows, columns, CommonBackground(screen, rows, columns), window);
  // Once a piece went out, the terminal shows the model the clearing way.
  if (!r.pieceSent) KeepShorter(r, afterMending, start, mended);
}

// The picture: every written cell of the model that the terminal does not show yet,
// then, where the cursor is shown, the cursor where the model has it (a hidden cursor
// stays where the drawing left it: the next flush starts from there).
void DrawPicture(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, WindowSize window,
                 bool cursorWanted) {
  r.noticeShown = false;
  const bool cleared = r.clearFirst;
  if (r.clearFirst) {
    ClearTerminal(r, terminal, window);
    r.clearFirst = false;
  }
  const int rows = std::min<int>(screen.rows, window.rows);
  const int columns = std::min<int>(screen.columns, window.columns);
  if (r.fullRepaint) ForgetAll(r, rows, columns);
  // Most frames change nothing: one look at each row, and nothing is drawn.
  const int changed = ChangedRows(r, screen, rows, columns);
  const bool newPicture = r.capabilities.backColourErase && !r.fullRepaint && !cleared &&
                          rows == window.rows && columns == window.columns &&
                          changed >= kNewPictureRows;
  if (newPicture) {
    DrawNewPicture(r, screen, terminal, rows, columns, changed, window);
  } else if (changed > 0) {
    DrawChanges(r, screen, terminal, rows, columns, changed <= kFewCells, window);
  }
  if (cursorWanted) {
    MoveTo(r, terminal, std::min(ShownCursorColumn(screen), columns - 1),
           std::min(ShownCursorRow(screen), rows - 1));
  }
}

// The end of a flush: the cursor shown where a line is read, the synchronized-output
// mark closed, everything sent, and the terminal told the row below the picture.
void EndFlush(Renderer& r, Terminal& terminal, bool cursorWanted) {
  // The cursor marks where the line being read goes on. A large flush hides it at its
  // head (Send), so it is shown again at the end.
  if (cursorWanted &&
      (r.cursorShown != 1 || r.pieceSent || r.used - kOutputHead + kCursorSize > kSyncThreshold)) {
    Append(r, terminal, kShowCursor, kCursorSize);
  }
  if (r.pieceSent || r.used - kOutputHead > kSyncThreshold) {
    // Append keeps room for the closing mark, so it goes out in the same write.
    std::memcpy(r.out + r.used, kSyncEnd, sizeof(kSyncEnd) - 1);
    r.used += sizeof(kSyncEnd) - 1;
  }
  Send(r, terminal);
  if (cursorWanted) r.cursorShown = 1;
  if (r.lowestRow + 1 != r.exitRow && r.lowestRow >= 0) {
    r.exitRow = r.lowestRow + 1;
    terminal.SetExitRow(static_cast<std::uint16_t>(r.exitRow));
  }
}

}  // namespace

void ForgetTerminal(Renderer& renderer) {
  renderer.clearFirst = true;
  renderer.noticeShown = false;
  renderer.cursorColumn = -1;
  renderer.cursorRow = -1;
  renderer.attribute = -1;
  renderer.cursorShown = -1;
}

void FlushScreen(Renderer& r, const ScreenBuffer& screen, Terminal& terminal, WindowSize window) {
  r.capabilities = terminal.Capabilities();
  r.used = kOutputHead;
  r.pieceSent = false;
  r.tailKnown = false;
  const bool tooSmall = window.columns < kNoticeColumns || window.rows < kNoticeRows;
  const bool cursorWanted = screen.cursorVisible && !tooSmall;
  if (!cursorWanted && r.cursorShown != 0) {
    // Out of sight before anything is drawn.
    Append(r, terminal, kHideCursor, kCursorSize);
    r.cursorShown = 0;
  }
  if (tooSmall) {
    ShowNotice(r, terminal, window);
  } else {
    DrawPicture(r, screen, terminal, window, cursorWanted);
  }
  EndFlush(r, terminal, cursorWanted);
}

}  // namespace console
