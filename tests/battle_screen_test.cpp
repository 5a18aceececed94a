// The battle screen, scripted: the picture and what is drawn over it each frame,
// the enemy pictures cell by cell, the hit-point bars and mana cells, and what a
// battle leaves behind for the map screen that started it.
#include "battle/battle_screen.h"

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "console/console.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"

namespace {

using testsupport::GameTest;

constexpr std::uint16_t kWhite = 0x0F;
constexpr std::uint16_t kBar = 0x40;
constexpr std::uint16_t kMana = 0x90;

// One battle frame lets time pass twice (the frame pause and the menu's pause), so
// it takes two chunks; a key in either is the frame's key.
std::vector<std::string> Frames(int count) {
  return std::vector<std::string>(2 * count, "");
}

class BattleScreenTest : public GameTest {
 protected:
  // Every map screen hands over in white on black.
  void StartFresh() override {
    GameTest::StartFresh();
    console::SetColor(0x0F);
  }

  // Starts a battle against `index` and stops after its first frame.
  void FirstFrame(std::uint8_t index) {
    state::encounters.enemyIndex = index;
    Script(Frames(1));
    ASSERT_TRUE(RunUntilExhausted(battle::RunBattle));
  }

  // How many cells from (column, row) on are painted as bar cells, counting the
  // contiguous run from the first.
  int BarCells(int column, int row) {
    int cells = 0;
    while (cells < 12 && Attr(column + cells, row) == kBar && Char(column + cells, row) == ' ') {
      ++cells;
    }
    return cells;
  }
};

TEST_F(BattleScreenTest, FirstFrameShowsPictureNamesBarsAndArrow) {
  console::CopyText("Ada", state::hero.nameInput);
  // Left over from a map screen: the battle starts by blanking rows 1 to 14.
  console::MoveCursor(60, 14);
  console::WriteText("help line tail");
  console::MoveCursor(60, 1);
  console::WriteText("far right");
  FirstFrame(0);

  // Rows nothing else draws on show the picture as it is, from column 4.
  for (int frameRow : {0, 5, 9, 10}) {
    SCOPED_TRACE(frameRow);
    const std::string text = battle::battleArt.rows[frameRow];
    EXPECT_EQ(Row(frameRow + 1).substr(0, 4 + text.size()), "    " + text);
  }
  EXPECT_EQ(Row(14), std::string(120, ' '));
  EXPECT_EQ(Row(1).substr(55), std::string(65, ' '));

  EXPECT_EQ(Row(2).substr(11, 8), "Slime   ");
  EXPECT_EQ(Row(7).substr(6, 3), "Ada");
  EXPECT_EQ(Row(7).substr(30, 9), "->Tackle ");
  EXPECT_EQ(Row(9).substr(30, 2), "  ");
  EXPECT_EQ(BarCells(35, 4), 10);
  EXPECT_EQ(BarCells(18, 7), 10);
  for (int column = 23; column <= 27; ++column) EXPECT_EQ(Attr(column, 8), kMana) << column;

  // Everything written as text is white on black.
  EXPECT_EQ(Attr(11, 2), kWhite);
  EXPECT_EQ(Attr(30, 7), kWhite);
  EXPECT_EQ(Attr(4, 1), kWhite);

  const state::FighterRecord& enemy = state::battle.currentEnemy;
  EXPECT_EQ(std::string(enemy.name), "Slime   ");
  EXPECT_EQ(enemy.hp, 200);
  EXPECT_EQ(enemy.maxHp, 200);
  EXPECT_EQ(state::battle.battleCursor, 0);
}

// Each picture as 7 columns (10 to 16) of rows 3 to 5: '#' a cell in the enemy's
// colour, a letter that glyph in the enemy's colour, '!' the boss's red bar glyph,
// '.' the battle picture's own white blank.
struct SpriteCase {
  std::uint8_t index;
  std::uint16_t attribute;
  const char* rows[3];
};

TEST_F(BattleScreenTest, EachEnemyPictureCellByCell) {
  const SpriteCase cases[] = {
      {0, 0xAF, {"..###..", ".#o#o#.", "#######"}}, {1, 0x9F, {".#####.", ".#o#o#.", "#######"}},
      {2, 0x8F, {"..#+#..", "..###..", ".#####."}}, {3, 0x6F, {"..###..", ".#.@.#.", "...#..."}},
      {4, 0x2F, {".##.##.", ".#.!.#.", ".##.##."}}, {5, kWhite, {".......", ".......", "......."}},
  };
  for (const SpriteCase& sprite : cases) {
    SCOPED_TRACE("enemy " + std::to_string(sprite.index));
    StartFresh();
    FirstFrame(sprite.index);
    for (int line = 0; line < 3; ++line) {
      for (int offset = 0; offset < 7; ++offset) {
        const int column = 10 + offset;
        const int row = 3 + line;
        const char want = sprite.rows[line][offset];
        SCOPED_TRACE("column " + std::to_string(column) + " row " + std::to_string(row));
        if (want == '.') {
          EXPECT_EQ(Char(column, row), ' ');
          EXPECT_EQ(Attr(column, row), kWhite);
        } else if (want == '!') {
          EXPECT_EQ(Char(column, row), '|');
          EXPECT_EQ(Attr(column, row), 0x4F);
        } else {
          EXPECT_EQ(Char(column, row), want == '#' ? ' ' : want);
          EXPECT_EQ(Attr(column, row), sprite.attribute);
        }
      }
    }
    // The name and bars show for every enemy, "rrrr" too.
    const std::string name = state::enemyTable[sprite.index].name;
    EXPECT_EQ(Row(2).substr(11, name.size()), name);
    EXPECT_EQ(BarCells(35, 4), 10);
  }
}

struct BarCase {
  std::uint16_t hp;
  std::uint16_t maxHp;
  int cells;
};

// One cell per full tenth, but a living fighter always keeps one.
const BarCase kBarCases[] = {
    {200, 200, 10}, {199, 200, 9}, {20, 200, 1}, {19, 200, 1}, {1, 200, 1}, {1130, 1130, 10},
};

TEST_F(BattleScreenTest, EnemyBarRedrawnFromItsHitPoints) {
  for (const BarCase& bar : kBarCases) {
    SCOPED_TRACE(std::to_string(bar.hp) + " of " + std::to_string(bar.maxHp));
    state::battle.currentEnemy.maxHp = bar.maxHp;
    state::battle.currentEnemy.hp = bar.maxHp;
    battle::DrawEnemyBar();
    state::battle.currentEnemy.hp = bar.hp;
    battle::DrawEnemyBar();
    // The full bar drawn first is erased before the new one.
    EXPECT_EQ(BarCells(35, 4), bar.cells);
    for (int column = 35 + bar.cells; column <= 44; ++column) {
      EXPECT_EQ(Attr(column, 4), kWhite) << column;
    }
    EXPECT_EQ(CursorColumn(), 0);
    EXPECT_EQ(CursorRow(), 0);
  }
}

TEST_F(BattleScreenTest, HeroBarFollowsTheSameRule) {
  for (const BarCase& bar : kBarCases) {
    SCOPED_TRACE(std::to_string(bar.hp) + " of " + std::to_string(bar.maxHp));
    StartFresh();
    state::hero.heroHp = bar.hp;
    state::hero.heroMaxHp = bar.maxHp;
    battle::DrawHeroPanel();
    EXPECT_EQ(BarCells(18, 7), bar.cells);
    // The panel does not erase: cells past the bar are as they were.
    EXPECT_NE(Attr(18 + bar.cells, 7), kBar);
  }
}

TEST_F(BattleScreenTest, ManaCellsFillFromTheRight) {
  struct ManaCase {
    std::uint32_t mana;
    const char* cells;  // columns 23 to 27: 'o' empty (white on black), '#' filled
  };
  const ManaCase cases[] = {{0, "ooooo"}, {3, "oo###"}, {5, "#####"}, {1, "oooo#"}};
  for (const ManaCase& mana : cases) {
    SCOPED_TRACE(mana.mana);
    // Drawn full first: the empty cells must cover what was filled.
    state::hero.heroMana = 5;
    battle::DrawHeroPanel();
    state::hero.heroMana = mana.mana;
    battle::DrawHeroPanel();
    for (int offset = 0; offset < 5; ++offset) {
      EXPECT_EQ(Char(23 + offset, 8), ' ');
      EXPECT_EQ(Attr(23 + offset, 8), mana.cells[offset] == '#' ? kMana : kWhite) << offset;
    }
    EXPECT_EQ(Attr(28, 8), testsupport::kStartColours);
    EXPECT_EQ(CursorColumn(), 0);
    EXPECT_EQ(CursorRow(), 0);
  }
}

// The map screen finds its own variables as it left them, and the enemy table is
// untouched: the next battle against the same row starts at full health.
TEST_F(BattleScreenTest, BattleLeavesMapStateAndTableAlone) {
  state::movement.heroX = 37;
  state::movement.heroFacing = 1;
  state::movement.stepCounter = 4;
  state::encounters.encountersOn = 1;
  state::encounters.zone = state::Zone::kCemetery;
  state::encounters.enemyIndex = 0;

  // Tackle (two messages), then Down, Right and Z on Run Away.
  std::vector<std::string> script = {"",          keys::kZ, keys::kZ,     keys::kZ, "",
                                     keys::kDown, "",       keys::kRight, "",       keys::kZ};
  Script(script);
  ASSERT_FALSE(RunUntilExhausted(battle::RunBattle));
  EXPECT_EQ(state::battle.currentEnemy.hp, 195);
  EXPECT_EQ(state::battle.battleOver, 0);
  EXPECT_EQ(state::battle.battleCursor, 3);
  EXPECT_EQ(state::movement.heroX, 37);
  EXPECT_EQ(state::movement.heroFacing, 1);
  EXPECT_EQ(state::movement.stepCounter, 4);
  EXPECT_EQ(state::encounters.encountersOn, 1);
  EXPECT_EQ(state::encounters.zone, state::Zone::kCemetery);
  EXPECT_EQ(state::encounters.enemyIndex, 0);
  EXPECT_EQ(state::enemyTable[0].hp, 200);

  Script(Frames(1));
  ASSERT_TRUE(RunUntilExhausted(battle::RunBattle));
  EXPECT_EQ(state::battle.currentEnemy.hp, 200);
  EXPECT_EQ(BarCells(35, 4), 10);
  EXPECT_EQ(state::battle.battleCursor, 0);
}

// Every frame reprints the whole picture and draws the arrow again; a frame in
// which nothing happened must reach the terminal as nothing at all, so the arrow
// never flickers.
TEST_F(BattleScreenTest, QuietFrameSendsNoBytes) {
  state::encounters.enemyIndex = 1;
  Script(Frames(2));
  ASSERT_TRUE(RunUntilExhausted(battle::RunBattle));
  const std::string twoFrames = terminal().output;

  StartFresh();
  terminal().output.clear();
  state::encounters.enemyIndex = 1;
  Script(Frames(3));
  ASSERT_TRUE(RunUntilExhausted(battle::RunBattle));
  EXPECT_EQ(terminal().output.size(), twoFrames.size());
}

}  // namespace
