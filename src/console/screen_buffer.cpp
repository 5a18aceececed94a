#include "console/screen_buffer.h"

#include <algorithm>

namespace console {

// Makes the cells up to the given size, where they were never set up, blanks in the
// start attribute: only what a window has covered is ever touched.
static void Prepare(ScreenBuffer& screen, int columns, int rows) {
  if (columns > screen.preparedColumns) {
    for (int row = 0; row < screen.preparedRows; ++row) {
      std::fill(screen.cells[row] + screen.preparedColumns, screen.cells[row] + columns,
                kBlankCell);
    }
    screen.preparedColumns = columns;
  }
  for (int row = screen.preparedRows; row < rows; ++row) {
    std::fill(screen.cells[row], screen.cells[row] + screen.preparedColumns, kBlankCell);
  }
  screen.preparedRows = std::max(screen.preparedRows, rows);
}

void ResizeScreen(ScreenBuffer& screen, int windowColumns, int windowRows) {
  screen.columns = std::clamp(windowColumns, kMinColumns, kMaxColumns);
  screen.rows = std::clamp(windowRows, kMinRows, kMaxRows);
  Prepare(screen, screen.columns, screen.rows);
  screen.cursorColumn = std::min(screen.cursorColumn, screen.columns - 1);
  screen.cursorRow = std::min(screen.cursorRow, screen.rows - 1);
}

void ClearScreenBuffer(ScreenBuffer& screen) {
  const int width = std::min(screen.columns, kClearWidth);
  const Cell blank{' ', true, screen.attribute};
  for (int row = 0; row < screen.rows; ++row) {
    std::fill(screen.cells[row], screen.cells[row] + width, blank);
  }
  screen.cursorColumn = 0;
  screen.cursorRow = 0;
}

void SetCursor(ScreenBuffer& screen, int column, int row) {
  if (column < 0 || row < 0 || column >= screen.columns || row >= screen.rows) return;
  screen.cursorColumn = column;
  screen.cursorRow = row;
}

// Output below the last row moves everything up one row; the new bottom row is
// blank in the current attribute, as the console fills it.
static void ScrollUp(ScreenBuffer& screen) {
  for (int row = 1; row < screen.rows; ++row) {
    std::copy(screen.cells[row], screen.cells[row] + screen.columns, screen.cells[row - 1]);
  }
  const Cell blank{' ', true, screen.attribute};
  std::fill(screen.cells[screen.rows - 1], screen.cells[screen.rows - 1] + screen.columns, blank);
}

static void NextRow(ScreenBuffer& screen) {
  if (screen.cursorRow + 1 < screen.rows) {
    ++screen.cursorRow;
  } else {
    ScrollUp(screen);
  }
}

void PutBytes(ScreenBuffer& screen, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte == '\r') {
      screen.cursorColumn = 0;
    } else if (byte == '\n') {
      NextRow(screen);
    } else {
      screen.cells[screen.cursorRow][screen.cursorColumn] = Cell{byte, true, screen.attribute};
      if (++screen.cursorColumn >= screen.columns) {
        // The console wraps at once, not at the next character.
        screen.cursorColumn = 0;
        NextRow(screen);
      }
    }
  }
}

}  // namespace console
