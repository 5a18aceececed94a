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

// All-zero bits is a cell nothing is known of. The screen model's storage starts so
// (zeroed memory, which costs nothing until it is touched) and makes each cell an
// unwritten blank in the terminal's own colours when the window first covers it; to
// the renderer a zero cell is one whose contents on the terminal are unknown.
struct Cell {
  std::uint8_t character = 0;
  bool written = false;  // the program has put something here since start
  std::uint16_t attribute = 0;
};

// A cell of the screen the program has not written.
inline constexpr Cell kUnwrittenCell{' ', false, kDefaultAttribute};

// The renderer compares whole rows of cells as bytes.
static_assert(sizeof(Cell) == 4 && std::is_trivially_copyable_v<Cell> &&
              std::has_unique_object_representations_v<Cell>);

inline bool operator==(const Cell& a, const Cell& b) {
  return a.character == b.character && a.written == b.written && a.attribute == b.attribute;
}

// All zero until the first ResetScreen or ResizeScreen: then the state at process
// start, over the cells the window covers.
struct ScreenBuffer {
  Cell cells[kMaxRows][kMaxColumns];
  int columns = 0;
  int rows = 0;
  int cursorColumn = 0;
  int cursorRow = 0;
  std::uint16_t attribute = 0;
  // The cells of the first preparedRows rows' first preparedColumns columns are the
  // screen's; the others have not been set up yet. The screen never reaches past them.
  int preparedColumns = 0;
  int preparedRows = 0;
};

// Back to the state at process start: nothing written, cursor home, own colours.
void ResetScreen(ScreenBuffer& screen);
// Follows the window's size (never below the minimum, never above capacity); the
// cells keep their contents and the cursor is kept inside. A screen still all zero is
// reset first, so the first call sets it up.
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
