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

// "The terminal's own colours": the attribute before the first SetColor, distinct
// from all 256 values SetColor can give.
inline constexpr std::uint16_t kDefaultAttribute = 0x100;

struct Cell {
  std::uint8_t character = ' ';
  bool written = false;  // the program has put something here since start
  std::uint16_t attribute = kDefaultAttribute;
};

// The renderer compares whole rows of cells as bytes.
static_assert(sizeof(Cell) == 4 && std::is_trivially_copyable_v<Cell> &&
              std::has_unique_object_representations_v<Cell>);

inline bool operator==(const Cell& a, const Cell& b) {
  return a.character == b.character && a.written == b.written && a.attribute == b.attribute;
}

struct ScreenBuffer {
  Cell cells[kMaxRows][kMaxColumns];
  int columns = kMinColumns;
  int rows = kMinRows;
  int cursorColumn = 0;
  int cursorRow = 0;
  std::uint16_t attribute = kDefaultAttribute;
};

// Back to the state at process start: nothing written, cursor home, own colours.
void ResetScreen(ScreenBuffer& screen);
// Follows the window's size (never below the minimum, never above capacity); the
// cells keep their contents and the cursor is kept inside.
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
