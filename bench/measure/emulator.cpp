/*
 * Flattens the emulator's screen row by row into a ShownScreen and finds where two such screens
 * first differ; both functions index cells as row * columns + column, so they must agree on the
 * width.
 */
#include "emulator.h"

#include <utility>

#include "fewest_bytes.h"

namespace bench {

namespace {

// The bench's colour: an indexed one, or -1 for the terminal's own (and for a direct
// colour, which the game never sends).
int Index(const e2e::Colour& colour) {
  // The same -1 is the default in StreamState, and the search returns to it only by a colour
  // reset.
  return colour.isDefault ? -1 : colour.index;
}

}  // namespace

ShownScreen Shown(const e2e::Emulator& emulator) {
  const int columns = emulator.Columns();
  const int rows = emulator.Rows();
  ShownScreen shown;
  shown.cells.resize(static_cast<std::size_t>(columns * rows));
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      e2e::CellView cell = emulator.Cell(column, row);
      ShownCell& out = shown.cells[static_cast<std::size_t>(row * columns + column)];
      out.text = std::move(cell.text);
      out.foreground = Index(cell.foreground);
      out.background = Index(cell.background);
    }
  }
  const e2e::Position cursor = emulator.Cursor();
  shown.cursorColumn = cursor.column;
  shown.cursorRow = cursor.row;
  shown.cursorVisible = emulator.CursorVisible();
  return shown;
}

// Both screens must hold at least columns * rows cells. With 80 columns, a first difference at
// index 85 gives "5,1".
std::string FirstDifference(const ShownScreen& a, const ShownScreen& b, int columns, int rows) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row * columns + column);
      // Blanks compare by background alone, so an empty cell matches a space whatever their
      // foregrounds.
      if (!LooksSame(a.cells[i], b.cells[i])) {
        return std::to_string(column) + "," + std::to_string(row);
      }
    }
  }
  if (a.cursorVisible != b.cursorVisible) return "cursor";
  // A hidden cursor's place is ignored, as a stream may leave it wherever its last cell put it.
  if (a.cursorVisible && (a.cursorColumn != b.cursorColumn || a.cursorRow != b.cursorRow)) {
    return "cursor";
  }
  return "";
}

}  // namespace bench
