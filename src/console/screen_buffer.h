// The emulated console screen: a grid of 8-bit characters with colour attributes,
// the cursor and the current attribute, with the console's processed output rules.
// console.cpp writes into it; the renderer brings the real terminal in line with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace console {

// Fixed capacity: the model never allocates. A larger window shows this much.
inline constexpr int kMaxColumns = 1024;
inline constexpr int kMaxRows = 256;
// The game's layout needs 120 x 18 cells, so the model is never smaller.
inline constexpr int kMinColumns = 120;
inline constexpr int kMinRows = 18;
// ClearScreen blanks at most this many columns of each row.
inline constexpr int kClearWidth = 512;

// The console's start attribute, light grey on black: every cell of the window holds
// it until the program writes there, and it is the current attribute before the first
// SetColor. The game brings its black console window with it, so a light-themed
// terminal shows the same picture as a dark one.
inline constexpr std::uint16_t kStartAttribute = 0x07;

// All-zero bits is a cell nothing is known of. The screen's cells start so (zeroed
// storage, which costs nothing until it is touched) and each becomes a blank in the
// start attribute when the window first covers it; to the renderer a zero cell is one
// whose contents on the terminal are unknown.
struct Cell {
  std::uint8_t character = 0;
  bool written = false;  // the cell's contents are known
  std::uint16_t attribute = 0;
};

// A cell of the window the program has not written.
inline constexpr Cell kBlankCell{' ', true, kStartAttribute};

// The renderer compares whole rows of cells as bytes.
static_assert(sizeof(Cell) == 4 && std::is_trivially_copyable_v<Cell> &&
              std::has_unique_object_representations_v<Cell>);

inline bool operator==(const Cell& a, const Cell& b) {
  return a.character == b.character && a.written == b.written && a.attribute == b.attribute;
}

// The screen's cells, 1 MB: apart from the screen's small state so that they stay
// zeroed storage (no initialised data in the program, no pages until touched) and
// are never copied.
struct ScreenCells {
  Cell rows[kMaxRows][kMaxColumns];
};

// The screen model's state over its cells. A fresh one is the screen at process
// start, but with no cell set up yet: ResizeScreen sets up what the window covers.
struct ScreenBuffer {
  explicit constexpr ScreenBuffer(ScreenCells& storage) : cells(storage.rows) {}

  Cell (*cells)[kMaxColumns];  // the storage's rows
  int columns = kMinColumns;
  int rows = kMinRows;
  int cursorColumn = 0;
  int cursorRow = 0;
  std::uint16_t attribute = kStartAttribute;
  // The terminal's cursor is shown (a line is being read, or always for a screen
  // reader) rather than hidden.
  bool cursorVisible = false;
  // Where a shown cursor stands: the cell that has the player's attention (the
  // selected item, the hero, a message's end), which a screen reader follows. -1:
  // where the next character goes, as while a name is typed.
  int focusColumn = -1;
  int focusRow = -1;
  // The cells of the first preparedRows rows' first preparedColumns columns are the
  // screen's; the others have not been set up yet. Once ResizeScreen has run, the
  // screen never reaches past them.
  int preparedColumns = 0;
  int preparedRows = 0;
};

// Where a shown cursor stands: the focus when one is set, else the cursor.
inline int ShownCursorColumn(const ScreenBuffer& screen) {
  return screen.focusColumn >= 0 ? screen.focusColumn : screen.cursorColumn;
}
inline int ShownCursorRow(const ScreenBuffer& screen) {
  return screen.focusRow >= 0 ? screen.focusRow : screen.cursorRow;
}

// Follows the window's size (never below the minimum, never above capacity): the
// cells the window covers for the first time become blanks in the start attribute,
// the others keep their contents, and the cursor is kept inside.
void ResizeScreen(ScreenBuffer& screen, int windowColumns, int windowRows);
// Blanks every row (its first kClearWidth columns) in the current attribute and
// homes the cursor.
void ClearScreenBuffer(ScreenBuffer& screen);
// Places the cursor; a position outside the screen is refused, as the console does.
void SetCursor(ScreenBuffer& screen, int column, int row);
// Writes bytes at the cursor in the current attribute: CR to column 0, LF to the next
// row, wrap at the right edge, scroll at the bottom. Every other byte is a character.
void PutBytes(ScreenBuffer& screen, const char* bytes, std::size_t count);

}  // namespace console
