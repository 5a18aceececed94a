// Screen pictures as SVG: the cells of a terminal screen (text and colours, as read back
// from the emulator) become one rect per run of background colour and one text element per
// run of foreground colour, on a monospace grid. Used by the screenshot program and its test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screenshots {

// Colours are 0xRRGGBB, already resolved from the terminal's palette.
struct Cell {
  std::string text;  // the cell's character in UTF-8; empty or " " for a blank cell
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
};

struct Screen {
  int columns = 0;
  int rows = 0;
  std::uint32_t background = 0;  // the terminal's own background, painted behind every cell
  std::vector<Cell> cells;       // row by row, columns * rows of them

  const Cell& At(int column, int row) const { return cells[row * columns + column]; }
};

// Pixel size of one cell and the font size used to draw text in it.
inline constexpr int kCellWidth = 9;
inline constexpr int kCellHeight = 18;
inline constexpr int kFontSize = 15;

// The text with &, <, >, " and ' replaced by their XML entities.
std::string EscapeXml(std::string_view text);

// "#rrggbb" for a colour.
std::string ColourName(std::uint32_t colour);

// The whole screen as a standalone SVG document.
std::string RenderSvg(const Screen& screen);

}  // namespace screenshots
