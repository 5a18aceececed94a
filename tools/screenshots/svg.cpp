// Writes a screen as SVG. Backgrounds first, so that text is drawn over them; each text run
// is stretched to exactly its cells' width (textLength), so the grid stays true whatever
// monospace font the viewer picks.
#include "svg.h"

#include <cstdio>

namespace screenshots {

namespace {

// Both spellings of a blank count, since a cell without a character may hold an empty string or a
// single space.
bool IsBlank(const Cell& cell) {
  return cell.text.empty() || cell.text == " ";
}

// Writes its own leading space, so calls can follow the tag name or one another directly.
void AppendNumberAttribute(std::string& out, const char* name, int value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += std::to_string(value);
  out += '"';
}

// Widens end while the colour repeats, then resumes from there. Since end starts one past column,
// each pass takes at least one cell and the loop ends.
void AppendBackgroundRuns(std::string& out, const Screen& screen, int row) {
  int column = 0;
  while (column < screen.columns) {
    const std::uint32_t colour = screen.At(column, row).background;
    int end = column + 1;
    while (end < screen.columns && screen.At(end, row).background == colour) ++end;
    // RenderSvg has already filled the picture with this colour, so such a run needs no rect.
    if (colour != screen.background) {
      out += "<rect";
      AppendNumberAttribute(out, "x", column * kCellWidth);
      AppendNumberAttribute(out, "y", row * kCellHeight);
      AppendNumberAttribute(out, "width", (end - column) * kCellWidth);
      AppendNumberAttribute(out, "height", kCellHeight);
      out += " fill=\"" + ColourName(colour) + "\"/>\n";
    }
    column = end;
  }
}

// Both first and last are inclusive, and the cell at first sets the colour for the whole run.
void AppendText(std::string& out, const Screen& screen, int row, int first, int last) {
  out += "<text";
  AppendNumberAttribute(out, "x", first * kCellWidth);
  // SVG places text by its baseline, here 4 pixels above the cell's bottom edge: y is 14 for row 0
  // and 32 for row 1.
  AppendNumberAttribute(out, "y", row * kCellHeight + kCellHeight - 4);
  AppendNumberAttribute(out, "textLength", (last - first + 1) * kCellWidth);
  out += " fill=\"" + ColourName(screen.At(first, row).foreground) + "\">";
  for (int column = first; column <= last; ++column) {
    const Cell& cell = screen.At(column, row);
    // An empty cell must still give a space, or the characters after it would move one column
    // left.
    out += IsBlank(cell) ? std::string(" ") : EscapeXml(cell.text);
  }
  out += "</text>\n";
}

// A run holds the printed cells of one foreground colour; blanks inside it join it (their
// colour cannot be seen), blanks at its ends are left out.
void AppendTextRuns(std::string& out, const Screen& screen, int row) {
  // A negative first means no run is open. With red "ab", a blank, red "c" and green "d", columns
  // 0 to 3 form one run and column 4 the next.
  int first = -1;
  int last = -1;
  for (int column = 0; column < screen.columns; ++column) {
    const Cell& cell = screen.At(column, row);
    if (IsBlank(cell)) continue;
    if (first >= 0 && cell.foreground != screen.At(first, row).foreground) {
      AppendText(out, screen, row, first, last);
      first = -1;
    }
    if (first < 0) first = column;
    last = column;
  }
  // No colour change follows the row's last run, so it is written here.
  if (first >= 0) AppendText(out, screen, row, first, last);
}

}  // namespace

// Going byte by byte is sound for UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ColourName(std::uint32_t colour) {
  // Room for '#', six digits and the terminating null; the mask below keeps the number to six
  // digits.
  char name[8];
  std::snprintf(name, sizeof name, "#%06x", static_cast<unsigned>(colour & 0xFFFFFF));
  return name;
}

std::string RenderSvg(const Screen& screen) {
  const int width = screen.columns * kCellWidth;
  const int height = screen.rows * kCellHeight;
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  AppendNumberAttribute(out, "width", width);
  AppendNumberAttribute(out, "height", height);
  out += " viewBox=\"0 0 " + std::to_string(width) + ' ' + std::to_string(height) + '"';
  out += " font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\"";
  AppendNumberAttribute(out, "font-size", kFontSize);
  // Without this, a viewer may collapse consecutive spaces inside a run.
  out += " xml:space=\"preserve\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"" + ColourName(screen.background) + "\"/>\n";
  for (int row = 0; row < screen.rows; ++row) AppendBackgroundRuns(out, screen, row);
  for (int row = 0; row < screen.rows; ++row) AppendTextRuns(out, screen, row);
  out += "</svg>\n";
  return out;
}

}  // namespace screenshots
