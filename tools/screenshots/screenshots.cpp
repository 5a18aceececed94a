// The README's screenshots, taken from the real game: starts the binary in a pseudo-terminal
// of 120 x 18 cells, plays it by keys to the title, the village, forest screen 1 and a battle
// with the Slime, and writes each screen as read back from the terminal emulator as SVG.
//   morvel_screenshots <game binary> <output folder>
// Run by the `screenshots` build target (make screenshots) and by the screenshot test.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "harness/pty_session.h"
#include "harness/route.h"
#include "svg.h"

namespace {

using std::chrono::milliseconds;

constexpr int kColumns = 120;
constexpr int kRows = 18;
constexpr milliseconds kTimeout{8000};

using namespace e2e::route;

// The classic PC console palette, in the terminal's colour numbering (1 red, 4 blue), so
// the pictures show the colours the game's attributes were chosen for.
constexpr std::uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xc0c0c0, 0x808080, 0xff0000, 0x00ff00, 0xffff00,
                                        0x0000ff, 0xff00ff, 0x00ffff, 0xffffff};
// The terminal's own colours, for everything drawn before the game sets one.
constexpr std::uint32_t kDefaultForeground = 0xc0c0c0;
constexpr std::uint32_t kDefaultBackground = 0x000000;

// The 6 x 6 x 6 cube and grey ramp of the 256-colour palette, for completeness.
std::uint32_t ExtendedColour(int index) {
  if (index >= 232) {
    const std::uint32_t level = 8 + 10 * static_cast<std::uint32_t>(index - 232);
    return level << 16 | level << 8 | level;
  }
  const int cube = index - 16;
  const auto level = [](int step) -> std::uint32_t { return step == 0 ? 0 : 55 + 40 * step; };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

std::uint32_t Resolve(const e2e::Colour& colour, std::uint32_t fallback) {
  if (colour.isDefault) return fallback;
  if (colour.index >= 0 && colour.index < 16) return kPalette[colour.index];
  if (colour.index >= 16) return ExtendedColour(colour.index);
  return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

screenshots::Screen Capture(const e2e::PtySession& game) {
  screenshots::Screen screen;
  screen.columns = game.Columns();
  screen.rows = game.Rows();
  screen.background = kDefaultBackground;
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const e2e::CellView cell = game.Cell(column, row);
      screen.cells.push_back({cell.text, Resolve(cell.foreground, kDefaultForeground),
                              Resolve(cell.background, kDefaultBackground)});
    }
  }
  return screen;
}

// Text expected at a position: how the program knows it has reached a screen.
struct Landmark {
  int column;
  int row;
  const char* text;
};

class Photographer {
 public:
  Photographer(const std::string& binary, std::string folder)
      : game_(binary, Options()), folder_(std::move(folder)) {}

  // Waits for `text` at (column, row); on a time-out says which step failed and what the
  // terminal showed instead.
  bool Expect(const Landmark& mark, const char* step) {
    if (game_.WaitForText(mark.column, mark.row, mark.text, kTimeout)) return true;
    std::fprintf(stderr, "screenshots: %s: \"%s\" did not appear at (%d, %d); the screen:\n%s\n",
                 step, mark.text, mark.column, mark.row, game_.Screen().c_str());
    return false;
  }

  // Saves the screen once every landmark shows and the game has stopped changing it: a
  // frame may reach the terminal in several reads, the village's first frame comes out in
  // the terminal's colours and the next in the game's, and the title's arrow blinks.
  bool Shoot(const char* name, std::initializer_list<Landmark> marks) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      for (const Landmark& mark : marks)
        if (!Expect(mark, name)) return false;
      Settle();
      bool still = true;
      for (const Landmark& mark : marks)
        still = still && game_.Text(mark.column, mark.row, TextLength(mark.text)) == mark.text;
      if (still) return Save(name);
    }
    std::fprintf(stderr, "screenshots: %s: the screen never held still\n", name);
    return false;
  }

  void Send(std::string_view keys) { game_.Send(keys); }

  // One key per frame: the next key goes only after the hero's head shows on its column,
  // since a frame takes one key and drops the rest.
  bool Walk(std::string_view key, int from, int to, const char* step) {
    const int direction = to > from ? 1 : -1;
    for (int column = from + direction; column != to + direction; column += direction) {
      game_.Send(key);
      if (!Expect({column, kHeadRow, direction > 0 ? ">" : "<"}, step)) return false;
    }
    return true;
  }

 private:
  static e2e::SessionOptions Options() {
    e2e::SessionOptions options;
    options.columns = kColumns;
    options.rows = kRows;
    return options;
  }

  static int TextLength(const char* text) { return static_cast<int>(std::string(text).size()); }

  // Reads until nothing has arrived for a while (at most two seconds).
  void Settle() {
    for (int rounds = 0; rounds < 10; ++rounds) {
      const std::size_t before = game_.Output().size();
      game_.Pump(milliseconds(200));
      if (game_.Output().size() == before) return;
    }
  }

  bool Save(const char* name) {
    const std::string path = folder_ + "/" + name + ".svg";
    std::ofstream out(path, std::ios::binary);
    out << screenshots::RenderSvg(Capture(game_));
    if (!out.flush()) {
      std::fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
      return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
  }

  e2e::PtySession game_;
  std::string folder_;
};

bool TakeScreenshots(const std::string& binary, const std::string& folder) {
  Photographer shots(binary, folder);

  // The title with the arrow before START (it blinks; the shot waits for the half with it).
  if (!shots.Shoot("title", {{10, 10, "->  --START--"}})) return false;

  shots.Send("z");
  if (!shots.Expect({0, 2, "(within 8 letters) :"}, "naming")) return false;
  shots.Send("Hero\r");
  if (!shots.Expect({0, 4, "Try getting back to your village"}, "intro")) return false;
  shots.Send("\r");
  if (!shots.Shoot("village",
                   {{0, kHelpRow, "left & right to move"}, {kVillageStart, kHeadRow, ">"}}))
    return false;

  // A first press to the left turns the hero and moves him at once, so from then on every
  // press is a step that shows; then right along the village to its door.
  shots.Send(kLeft);
  if (!shots.Expect({kVillageStart - 1, kHeadRow, "<"}, "turning in the village")) return false;
  if (!shots.Walk(kRight, kVillageStart - 1, kForestDoor, "walking to the forest door"))
    return false;
  shots.Send(kUp);
  if (!shots.Shoot("forest", {{kForestMiddleDoor, kHeadRow, ">"}, {12, 3, "mmmm"}})) return false;

  // In a new game the fifth step in the forest meets the Slime.
  if (!shots.Walk(kRight, kForestMiddleDoor, kFirstBattleColumn - 1, "walking in the forest"))
    return false;
  shots.Send(kRight);
  return shots.Shoot("battle", {{11, 2, "Slime"}, {30, 7, "->Tackle"}, {30, 9, "  Purify"}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game binary> <output folder>\n", argv[0]);
    return 2;
  }
  return TakeScreenshots(argv[1], argv[2]) ? 0 : 1;
}
