// The README's screenshots: the SVG writer keeps every cell's text and colours where they
// were, and the screenshot program, run against the real game, writes one picture per
// screen holding that screen's text.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness/route.h"
#include "svg.h"

namespace {

using e2e::route::kBodyRow;
using e2e::route::kForestMiddleDoor;
using e2e::route::kHeadRow;
using e2e::route::kVillageStart;
using screenshots::Cell;
using screenshots::kCellHeight;
using screenshots::kCellWidth;
using screenshots::Screen;

// What a viewer would see in an SVG written by RenderSvg, cell by cell.
struct ParsedScreen {
  int columns = 0;
  int rows = 0;
  std::vector<std::string> text;          // one code point per cell, " " where nothing is drawn
  std::vector<std::uint32_t> foreground;  // of drawn text only
  std::vector<std::uint32_t> background;
  std::string error;  // empty when the document parsed cleanly
};

std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const auto start = tag.find(key);
  if (start == std::string::npos) return "";
  const auto end = tag.find('"', start + key.size());
  return tag.substr(start + key.size(), end - start - key.size());
}

std::uint32_t Colour(const std::string& name) {
  return static_cast<std::uint32_t>(std::stoul(name.substr(1), nullptr, 16));
}

// Undoes the five XML entities; anything else that a raw '<', '>' or '&' would mean is an
// error, since a viewer would reject the document or show other text.
bool Unescape(const std::string& in, std::string& out) {
  static const std::map<std::string, char> entities = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '<' || in[i] == '>') return false;
    if (in[i] != '&') {
      out += in[i];
      continue;
    }
    const auto end = in.find(';', i);
    if (end == std::string::npos) return false;
    const auto entity = entities.find(in.substr(i, end - i + 1));
    if (entity == entities.end()) return false;
    out += entity->second;
    i = end;
  }
  return true;
}

std::vector<std::string> CodePoints(const std::string& text) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    points.push_back(text.substr(i, length));
    i += length;
  }
  return points;
}

ParsedScreen ParseSvg(const std::string& svg) {
  ParsedScreen parsed;
  const auto rootEnd = svg.find('>');
  const std::string root = svg.substr(0, rootEnd);
  parsed.columns = std::stoi(Attribute(root, "width")) / kCellWidth;
  parsed.rows = std::stoi(Attribute(root, "height")) / kCellHeight;
  const std::size_t count = static_cast<std::size_t>(parsed.columns * parsed.rows);
  parsed.text.assign(count, " ");
  parsed.foreground.assign(count, 0);
  parsed.background.assign(count, 0);
  for (std::size_t at = svg.find('<', rootEnd); at != std::string::npos;
       at = svg.find('<', at + 1)) {
    const auto tagEnd = svg.find('>', at);
    const std::string tag = svg.substr(at, tagEnd - at + 1);
    if (tag.rfind("<rect", 0) == 0) {
      const std::uint32_t fill = Colour(Attribute(tag, "fill"));
      if (Attribute(tag, "width") == "100%") {
        parsed.background.assign(count, fill);
        continue;
      }
      const int x = std::stoi(Attribute(tag, "x")) / kCellWidth;
      const int y = std::stoi(Attribute(tag, "y")) / kCellHeight;
      const int cells = std::stoi(Attribute(tag, "width")) / kCellWidth;
      for (int c = x; c < x + cells; ++c) parsed.background[y * parsed.columns + c] = fill;
    } else if (tag.rfind("<text", 0) == 0) {
      const auto close = svg.find("</text>", tagEnd);
      std::string content;
      if (!Unescape(svg.substr(tagEnd + 1, close - tagEnd - 1), content)) {
        parsed.error = "badly escaped text: " + svg.substr(tagEnd + 1, close - tagEnd - 1);
        return parsed;
      }
      const int x = std::stoi(Attribute(tag, "x")) / kCellWidth;
      const int y = std::stoi(Attribute(tag, "y")) / kCellHeight;  // the baseline lies in its row
      const auto points = CodePoints(content);
      if (std::stoi(Attribute(tag, "textLength")) != static_cast<int>(points.size()) * kCellWidth)
        parsed.error = "text length does not match its cells: " + tag;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const std::size_t cell = y * parsed.columns + x + i;
        parsed.text[cell] = points[i];
        if (points[i] != " ") parsed.foreground[cell] = Colour(Attribute(tag, "fill"));
      }
      at = close;
    }
  }
  return parsed;
}

// The text of `length` cells from (column, row).
std::string TextAt(const ParsedScreen& parsed, int column, int row, int length) {
  std::string text;
  for (int c = column; c < column + length && c < parsed.columns; ++c)
    text += parsed.text[row * parsed.columns + c];
  return text;
}

std::uint32_t ForegroundAt(const ParsedScreen& parsed, int column, int row) {
  return parsed.foreground[row * parsed.columns + column];
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Random screens with the characters that need escaping, blanks, never-written cells and a
// multi-byte glyph, in a few colours: the picture must give back every cell.
TEST(ScreenshotSvg, KeepsEveryCellsTextAndColours) {
  const std::vector<std::string> characters = {"a", "Z", "-",  " ", "",  "<",
                                               ">", "&", "\"", "'", "☺", "█"};
  const std::vector<std::uint32_t> colours = {0x000000, 0xc0c0c0, 0x800000, 0x00ff00, 0xffffff};
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    Screen screen;
    screen.columns = 1 + static_cast<int>(random() % 30);
    screen.rows = 1 + static_cast<int>(random() % 6);
    screen.background = colours[random() % colours.size()];
    for (int i = 0; i < screen.columns * screen.rows; ++i) {
      screen.cells.push_back(Cell{characters[random() % characters.size()],
                                  colours[random() % colours.size()],
                                  colours[random() % colours.size()]});
    }
    const ParsedScreen parsed = ParseSvg(screenshots::RenderSvg(screen));
    ASSERT_EQ(parsed.error, "");
    ASSERT_EQ(parsed.columns, screen.columns);
    ASSERT_EQ(parsed.rows, screen.rows);
    for (int i = 0; i < screen.columns * screen.rows; ++i) {
      const Cell& cell = screen.cells[i];
      const bool blank = cell.text.empty() || cell.text == " ";
      SCOPED_TRACE("round " + std::to_string(round) + ", cell " + std::to_string(i));
      EXPECT_EQ(parsed.text[i], blank ? " " : cell.text);
      if (!blank) {
        EXPECT_EQ(parsed.foreground[i], cell.foreground);
      }
      EXPECT_EQ(parsed.background[i], cell.background);
    }
  }
}

// Runs the screenshot program against the real game into a scratch folder, which goes
// away with it.
class ScreenshotRun {
 public:
  ScreenshotRun() {
    std::string pattern =
        (std::filesystem::path(testing::TempDir()) / "morvel-shots-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::string command =
        std::string("'") + MORVEL_SCREENSHOTS + "' '" + MORVEL_BINARY + "' '" + folder_ + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) log_.append(buffer, got);
    const int status = pclose(pipe);
    succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~ScreenshotRun() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  bool Succeeded() const { return succeeded_; }
  const std::string& Log() const { return log_; }
  std::string Svg(const std::string& name) const { return ReadFile(folder_ + "/" + name + ".svg"); }

 private:
  std::string folder_;
  std::string log_;
  bool succeeded_ = false;
};

constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kLightGreen = 0x00ff00;
constexpr std::uint32_t kLightMagenta = 0xff00ff;
constexpr std::uint32_t kDarkRed = 0x800000;
constexpr std::uint32_t kLightBlue = 0x0000ff;

// Each picture holds its screen's text where the game puts it, in the palette's colours,
// and the pictures the README shows from docs/ are the ones the game gives now.
TEST(ScreenshotProgram, WritesEachScreenWithItsTextAndColoursAsTheDocsShowIt) {
  const ScreenshotRun run;
  ASSERT_TRUE(run.Succeeded()) << run.Log();
  std::map<std::string, ParsedScreen> shots;
  for (const char* name : {"title", "village", "forest", "battle"}) {
    shots[name] = ParseSvg(run.Svg(name));
    ASSERT_EQ(shots[name].error, "") << name;
    ASSERT_EQ(shots[name].columns, 120) << name;
    ASSERT_EQ(shots[name].rows, 18) << name;
  }

  struct Expected {
    const char* shot;
    int column;
    int row;
    std::string text;
  };
  const Expected texts[] = {
      {"title", 4, 1, "--------------------------------"},
      {"title", 4, 6, "|        Morvel                |"},
      {"title", 4, 10, "      ->  --START--"},
      {"title", 4, 13, "          --EX IT--"},
      {"village", 27, 6, "|Worker's|"},
      {"village", 0, 12, "      Lv: 1     Atk: 15     Def: 3"},
      {"village", 0, 14,
       "left & right to move, UP to enter another map, Z to select and make action."},
      {"village", kVillageStart, kHeadRow, ">"},
      {"forest", 12, 3, "mmmm"},
      {"forest", kForestMiddleDoor, kHeadRow, ">"},
      {"forest", kForestMiddleDoor, kBodyRow, "A"},
      {"battle", 4, 2, "|      Slime"},
      {"battle", 4, 7, "| Hero       |          | ->Tackle    HydroPump|"},
      {"battle", 4, 9, "|    \\    | |__| |      |   Purify    Run Away |"},
  };
  for (const Expected& expected : texts) {
    EXPECT_EQ(TextAt(shots[expected.shot], expected.column, expected.row,
                     static_cast<int>(expected.text.size())),
              expected.text)
        << expected.shot << " at (" << expected.column << ", " << expected.row << ")";
  }

  // The hero light magenta, the forest light green, the village white once the game has set
  // its colour, the battle's hit-point bar and mana cells.
  EXPECT_EQ(ForegroundAt(shots["village"], kVillageStart, kHeadRow), kLightMagenta);
  EXPECT_EQ(ForegroundAt(shots["village"], 27, 6), kWhite);
  EXPECT_EQ(ForegroundAt(shots["forest"], 12, 3), kLightGreen);
  EXPECT_EQ(shots["battle"].background[4 * 120 + 35], kDarkRed) << "enemy hit-point bar";
  EXPECT_EQ(shots["battle"].background[8 * 120 + 23], kLightBlue) << "mana cell";

  for (const char* name : {"title", "village", "forest", "battle"}) {
    EXPECT_EQ(ReadFile(std::string(MORVEL_SOURCE_DIR) + "/docs/" + name + ".svg"), run.Svg(name))
        << "docs/" << name << ".svg is not what the game shows now: run make screenshots";
  }
}

}  // namespace
