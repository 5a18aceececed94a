// The route through a new game that the end-to-end tests, the screenshot tool and
// the benchmark play by keys: the keys as a terminal sends them, where the hero and
// the doors stand, what the screens on the way show, and how to tell the hero and
// Forest 1 on the screen. The browser tests walk the same route in tests/web/route.mjs.
//
// From the title, Z and a name lead through the story to the village, the hero on
// kVillageStart facing right. A new game's first kStartUpPresses presses the way he
// faces only get him going (a turn moves him at once); then every press is a step.
// Up on kForestDoor leads into Forest 1, the hero on its kForestMiddleDoor, and the
// step there onto kFirstBattleColumn meets the Slime: the game's random sequence is
// the same in every new game.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "harness/pty_session.h"

namespace e2e::route {

inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kDown = "\x1b[B";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kZ = "z";

inline constexpr const char* kNamePrompt = "(within 8 letters) :";  // row 2, column 0
inline constexpr const char* kName = "Kim";
inline constexpr const char* kStatsFirst = "      Lv: 1     Atk: 15     Def: 3";
inline constexpr const char* kStatsSecond = "     Exp: 0     To Level up: 5";
inline constexpr const char* kHelp =
    "left & right to move, UP to enter another map, Z to select and make action. ";
inline constexpr int kHelpRow = 14;

// The hero's head shows the way he faces; his body is the "A" on the ground row.
inline constexpr int kHeadRow = 9;
inline constexpr int kBodyRow = 10;

inline constexpr int kVillageStart = 25;
inline constexpr int kForestDoor = 48;
inline constexpr int kForestMiddleDoor = 29;
inline constexpr int kStartUpPresses = 5;
// Walking in the village draws nothing, so the forest's fifth step meets the Slime; the
// hero is back on this column after running away.
inline constexpr int kFirstBattleColumn = kForestMiddleDoor + 5;

// Palette indexes as the terminal numbers them: light green for the forest, light
// magenta for the hero; dark red behind HP cells, light blue behind filled mana cells.
inline constexpr int kForestColour = 10;
inline constexpr int kHeroColour = 13;
inline constexpr int kHpCell = 1;
inline constexpr int kManaCell = 12;

inline constexpr const char* kTackled = "You cause 5 damage to the enemy.  > z <";
inline constexpr const char* kStruck = "Enemy attack you ! cause 7 damage to you. > z <";

// `text` padded with blanks to `columns` (the session's width unless told), as the
// screen's rows are.
inline std::string Padded(std::string_view text, int columns = 120) {
  std::string row(text);
  row.resize(static_cast<std::size_t>(columns), ' ');
  return row;
}

// The hero stands on `column` facing `facing`, and nowhere else on the ground row.
inline bool HeroAt(const Emulator& screen, int column, char facing = '>') {
  const std::string body = screen.Row(kBodyRow);
  return screen.Text(column, kHeadRow, 1) == std::string(1, facing) &&
         body.find('A') == static_cast<std::size_t>(column) &&
         body.find('A', static_cast<std::size_t>(column) + 1) == std::string::npos;
}
inline bool HeroAt(const PtySession& game, int column, char facing = '>') {
  return HeroAt(game.Shown(), column, facing);
}

// Forest screen 1: the trees, one depth mark, nothing after it on row 3.
inline bool InForest1(const Emulator& screen) {
  const int rest = screen.Columns() - 26;
  return screen.Text(12, 3, 4) == "mmmm" && screen.Text(26, 3, rest) == Padded("@", rest);
}
inline bool InForest1(const PtySession& game) {
  return InForest1(game.Shown());
}

// The rows a terminal breaks first where it claims the repeat but does not draw it:
// long runs of one glyph. The title box's edges from column 4 and the line under it
// from column 14; the village's ground row with the hero's body on kVillageStart.
inline constexpr const char* kTitleEdge = "--------------------------------";
inline constexpr int kTitleTopRow = 1;
inline constexpr int kTitleBottomRow = 8;
inline constexpr const char* kTitleUnderline = "---------";
inline constexpr int kTitleUnderlineRow = 9;
inline constexpr const char* kVillageGround = "    _____|_____|_________A|_____|_|__|__________O__";

// The battle's HP bars, full at the start: the enemy's on row 4, the hero's on row 7,
// kHpCell behind each of their ten cells.
struct Bar {
  int row;
  int first;
  int last;
};
inline constexpr Bar kEnemyHp{4, 35, 44};
inline constexpr Bar kHeroHp{7, 18, 27};

// The bar as the screen shows it, '#' for a cell with `colour` behind it and '.' for
// any other: "##########" is a full bar.
inline std::string BarCells(const Emulator& screen, Bar bar, int colour = kHpCell) {
  std::string cells;
  for (int column = bar.first; column <= bar.last; ++column) {
    const CellView cell = screen.Cell(column, bar.row);
    cells += !cell.background.isDefault && cell.background.index == colour ? '#' : '.';
  }
  return cells;
}

}  // namespace e2e::route
