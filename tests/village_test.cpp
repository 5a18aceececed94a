// The village and the map loop, scripted: the hero's movement with its start-up
// rule and the walls, the village's door, help line and statistics, and the
// colours of its first frame and of every later one.
#include <string>
#include <vector>

#include "console/console.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "world/world.h"

namespace {

using testsupport::GameTest;
using testsupport::kStartColours;

const std::string kHelpText =
    "left & right to move, UP to enter another map, Z to select and make action. ";

std::vector<std::string> Presses(const char* key, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), key);
}

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class VillageTest : public GameTest {
 protected:
  // Runs the village on `chunks`, one per frame, until they are used up.
  void Walk(const std::vector<std::string>& chunks) {
    Script(chunks);
    ASSERT_TRUE(RunUntilExhausted(world::RunVillage));
  }
};

struct MoveCase {
  const char* what;
  std::vector<std::string> chunks;
  int column;
  bool facingLeft;
};

// Every case is a fresh game, so the start-up counter begins at 0 facing right.
TEST_F(VillageTest, MovementFollowsTheStartUpRuleAndTheWalls) {
  const MoveCase cases[] = {
      {"five Right presses wait", Presses(keys::kRight, 5), 25, false},
      {"the sixth moves", Presses(keys::kRight, 6), 26, false},
      {"every later press moves", Presses(keys::kRight, 8), 28, false},
      {"a first Left turns and moves", Presses(keys::kLeft, 1), 24, true},
      {"Left facing right on 30", Then(Presses(keys::kRight, 10), Presses(keys::kLeft, 1)), 29,
       true},
      {"turning back right moves at once", Then(Presses(keys::kLeft, 1), Presses(keys::kRight, 1)),
       25, false},
      {"Right on 50 stays", Presses(keys::kRight, 5 + 25 + 3), 50, false},
      {"Left on 4 stays", Presses(keys::kLeft, 21 + 3), 4, true},
      {"Down, Z, Enter, a letter and no key move nothing",
       {keys::kDown, keys::kZ, keys::kEnter, "q", ""},
       25,
       false},
      {"Up away from the door moves nothing", {keys::kUp}, 25, false},
  };
  for (const MoveCase& move : cases) {
    SCOPED_TRACE(move.what);
    StartFresh();
    Walk(Then(move.chunks, {""}));  // a last frame draws the hero where he ended

    const int column = state::movement.heroX;
    EXPECT_EQ(column, move.column);
    EXPECT_EQ(state::movement.heroFacing, move.facingLeft ? 1 : 0);
    EXPECT_EQ(Char(column, 9), move.facingLeft ? '<' : '>');
    EXPECT_EQ(Char(column, 10), 'A');
    EXPECT_EQ(Attr(column, 9), 13);
    EXPECT_EQ(Attr(column, 10), 13);
    // The village never draws from the generator, however far the hero walks.
    EXPECT_EQ(console::consoleState.randomSeed, 1u);
  }
}

// Nothing before the village sets a colour, and the village sets none itself: its
// first picture and statistics come out in the terminal's own colours. The hero
// sprite leaves white set, so the help text after it and every later frame are white.
TEST_F(VillageTest, FirstFrameIsInTheTerminalsColoursAndLaterOnesInWhite) {
  Walk({""});
  EXPECT_EQ(Row(4).substr(0, 53), "                                      To forest |    ");
  EXPECT_EQ(Row(7).substr(0, 53), "         /_____\\          /----------\\          v    ");
  EXPECT_EQ(Row(12).substr(0, 36), "      Lv: 1     Atk: 15     Def: 3  ");
  EXPECT_EQ(Row(13).substr(0, 32), "     Exp: 0     To Level up: 5  ");
  EXPECT_EQ(Row(14).substr(0, 77), kHelpText + " ");
  EXPECT_EQ(CursorColumn(), 76);
  EXPECT_EQ(CursorRow(), 14);
  EXPECT_EQ(Attr(48, 9), kStartColours);
  EXPECT_EQ(Attr(10, 12), kStartColours);
  EXPECT_EQ(Attr(20, 13), kStartColours);
  EXPECT_EQ(Attr(25, 9), 13);
  EXPECT_EQ(Attr(0, 14), 15);
  EXPECT_EQ(Attr(75, 14), 15);

  Walk({""});
  for (const auto& [column, row] : {std::pair{48, 9}, {10, 12}, {20, 13}, {0, 14}, {75, 14}}) {
    EXPECT_EQ(Attr(column, row), 15) << column << ", " << row;
  }
}

TEST_F(VillageTest, StatisticsShowTheValuesOfTheMoment) {
  state::hero.heroStats = {12, 345, 67, 8, 90};
  Walk({""});
  EXPECT_EQ(Row(12).substr(0, 40), "      Lv: 12     Atk: 345     Def: 67   ");
  EXPECT_EQ(Row(13).substr(0, 34), "     Exp: 8     To Level up: 90   ");
}

// The help text reaches past the blank rows the frame prints, so the way into the
// forest erases it; back in the village it is written again.
TEST_F(VillageTest, HelpLineIsErasedForTheForestAndBackOnReturn) {
  const std::vector<std::string> to48 = Presses(keys::kRight, 5 + 23);
  Walk(Then(to48, {keys::kUp, ""}));
  EXPECT_EQ(Char(26, 3), '@');
  EXPECT_EQ(Row(14), std::string(120, ' '));

  StartFresh();
  Walk(Then(to48, {keys::kUp, "", keys::kUp, ""}));
  EXPECT_EQ(state::movement.heroX, 29);
  EXPECT_EQ(Char(29, 9), '>');
  EXPECT_EQ(Row(14).substr(0, 76), kHelpText);
  EXPECT_EQ(Row(4).substr(38, 9), "To forest");
}

}  // namespace
