// The forest maze and the special places, scripted: one walk through every door
// from the village and back, checking where the hero stands and which screen
// shows after each; the screens' colours and depth marks; Slime's Home's refusal.
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "world/forest.h"
#include "world/world.h"

namespace {

using testsupport::GameTest;

// Which rule a step on the current screen rolls by.
enum class Rolls { kNone, kForest, kSlimeHome };

// The key chunks of a walk, one per map frame. Every step where encounters are on
// draws from the game's generator and may start a battle; the walk reads the same
// draws off its own copy of the generator state and answers each battle with Run
// Away (the arrow starts on Tackle: Down, Right, Z; two chunks per battle frame).
class MazeWalk {
 public:
  explicit MazeWalk(int column) : column_(column) {}

  void Press(const char* key, int count) { chunks.insert(chunks.end(), count, key); }
  void Up() { chunks.push_back(keys::kUp); }
  // The screen entered or returned to has put the hero here.
  void Arrive(int column) { column_ = column; }

  void WalkTo(int target, Rolls rolls) {
    while (column_ != target) {
      const bool right = target > column_;
      chunks.push_back(right ? keys::kRight : keys::kLeft);
      column_ += right ? 1 : -1;
      if (StepFights(rolls)) {
        chunks.insert(chunks.end(), {keys::kDown, "", keys::kRight, "", keys::kZ, ""});
      }
    }
  }

  std::vector<std::string> chunks;

 private:
  bool StepFights(Rolls rolls) {
    if (rolls == Rolls::kNone) return false;
    const std::uint32_t gameSeed = console::consoleState.randomSeed;
    console::consoleState.randomSeed = seed_;
    const bool fights = console::RandomBelow(rolls == Rolls::kForest ? 175 : 150) <= 10;
    if (fights) console::RandomBelow(rolls == Rolls::kForest ? 6 : 2);  // the enemy row
    seed_ = console::consoleState.randomSeed;
    console::consoleState.randomSeed = gameSeed;
    return fights;
  }

  int column_;
  std::uint32_t seed_ = console::ConsoleState{}.randomSeed;
};

class MazeTest : public GameTest {
 protected:
  // The screen on show, told by its picture; a forest screen by its depth marks,
  // which must stand alone on row 3 to the right edge of the layout.
  std::string ShownScreen() {
    if (Row(4).substr(38, 9) == "To forest") return "village";
    if (Row(2).substr(34, 12) == "Slime's Home") return "Slime's Home";
    if (Row(2).substr(38, 8) == "Cemetery") return "Cemetery";
    if (Row(1).substr(21, 11) == "/_________/") return "Castle";
    if (Row(3).substr(12, 4) != "mmmm") return "?";
    const std::string marks = Row(3).substr(26);
    const std::size_t depth = marks.find_first_not_of('@');
    if (marks.find_first_not_of(' ', depth) != std::string::npos) return "forest, marks astray";
    return "forest " + std::to_string(depth);
  }

  // The colour of a picture cell the hero never stands on: the village's sign, the
  // forest's tree top, the special places' names and the Castle's roof.
  int PictureColour(const std::string& screen) {
    if (screen == "village") return Attr(38, 4);
    if (screen == "Slime's Home") return Attr(34, 2);
    if (screen == "Cemetery") return Attr(38, 2);
    if (screen == "Castle") return Attr(21, 1);
    return Attr(12, 3);
  }
};

struct Door {
  const char* screen;  // where the hero presses Up
  int column;
  const char* leadsTo;
  int heroX;  // where he stands when that screen's loop goes on
};

// The whole maze in one walk: every door, Forest 4 entered from both Forest 2 and
// Forest 3, Forest 7 from both Forest 5 and Forest 6, and every way back.
const Door kDoors[] = {
    {"village", 47, "village", 47},      {"village", 49, "village", 49},
    {"village", 48, "forest 1", 29},     {"forest 1", 30, "forest 1", 30},
    {"forest 1", 4, "forest 2", 29},     {"forest 2", 4, "Slime's Home", 49},
    {"Slime's Home", 49, "forest 2", 4}, {"forest 2", 49, "forest 4", 29},
    {"forest 4", 29, "forest 2", 49},    {"forest 2", 29, "forest 1", 4},
    {"forest 1", 49, "forest 3", 29},    {"forest 3", 4, "forest 4", 29},
    {"forest 4", 49, "Cemetery", 49},    {"Cemetery", 49, "forest 4", 49},
    {"forest 4", 4, "forest 5", 29},     {"forest 5", 4, "forest 7", 29},
    {"forest 7", 4, "Castle", 7},        {"Castle", 8, "Castle", 8},
    {"Castle", 6, "forest 7", 4},        {"forest 7", 49, "Castle", 7},
    {"Castle", 6, "forest 7", 49},       {"forest 7", 29, "forest 5", 4},
    {"forest 5", 49, "forest 7", 29},    {"forest 7", 29, "forest 5", 49},
    {"forest 5", 29, "forest 4", 4},     {"forest 4", 29, "forest 3", 4},
    {"forest 3", 49, "forest 6", 29},    {"forest 6", 4, "forest 7", 29},
    {"forest 7", 29, "forest 6", 4},     {"forest 6", 49, "forest 7", 29},
    {"forest 7", 29, "forest 6", 49},    {"forest 6", 29, "forest 3", 49},
    {"forest 3", 29, "forest 1", 49},    {"forest 1", 29, "village", 29},
};

TEST_F(MazeTest, EveryDoorLeadsWhereTheMazeSaysAndBack) {
  MazeWalk walk(25);
  walk.Press(keys::kRight, 5);  // a new game's first presses only count up
  std::vector<std::size_t> doorEnds;
  for (const Door& door : kDoors) {
    const std::string from = door.screen;
    walk.WalkTo(door.column, from.rfind("forest", 0) == 0 ? Rolls::kForest : Rolls::kNone);
    walk.Up();
    walk.Arrive(door.heroX);
    doorEnds.push_back(walk.chunks.size());
  }

  // Each door is replayed from a new game, with one frame after the Up to draw.
  for (std::size_t i = 0; i < doorEnds.size(); ++i) {
    const Door& door = kDoors[i];
    SCOPED_TRACE(std::string("Up on ") + std::to_string(door.column) + " in " + door.screen);
    StartFresh();
    std::vector<std::string> chunks(walk.chunks.begin(), walk.chunks.begin() + doorEnds[i]);
    chunks.push_back("");
    Script(chunks);
    ASSERT_TRUE(RunUntilExhausted(world::RunVillage));

    const std::string shown = ShownScreen();
    EXPECT_EQ(shown, door.leadsTo);
    EXPECT_EQ(state::movement.heroX, door.heroX);
    const int x = door.heroX;
    EXPECT_TRUE(Char(x, 9) == '>' || Char(x, 9) == '<');
    EXPECT_EQ(Attr(x, 9), 13);
    EXPECT_EQ(Attr(x, 10), 13);
    EXPECT_EQ(Attr(6, 12), 15);  // the statistics
    EXPECT_EQ(Row(12).substr(0, 11), "      Lv: 1");

    const int colour = shown == "village"              ? 15
                       : shown == "Slime's Home"       ? 6
                       : shown.rfind("forest", 0) == 0 ? 10
                                                       : 8;
    EXPECT_EQ(PictureColour(shown), colour);
    if (shown.rfind("forest", 0) == 0) {
      EXPECT_EQ(Attr(26, 3), 15);   // the marks
      EXPECT_EQ(Attr(119, 3), 15);  // their row blanked to the layout's right edge
    }
    EXPECT_EQ(state::encounters.zone, shown == "Slime's Home" ? state::Zone::kSlimeHome
                                      : shown == "Cemetery"   ? state::Zone::kCemetery
                                      : shown == "Castle"     ? state::Zone::kCastle
                                                              : state::Zone::kForest);
  }
}

// The refusal waits on its own key and leaves the hero where he asked.
TEST_F(MazeTest, SlimesHomeRefusesTheHeroAtItsInnerDoor) {
  MazeWalk walk(49);
  walk.WalkTo(23, Rolls::kSlimeHome);
  walk.Up();

  Script(walk.chunks);
  ASSERT_TRUE(RunUntilExhausted(world::RunSlimeHome));  // the script ends in the wait
  EXPECT_EQ(Row(11).substr(0, 19), "You are not slime! ");
  EXPECT_EQ(Attr(0, 11), 4);
  EXPECT_EQ(Attr(17, 11), 4);
  EXPECT_EQ(CursorColumn(), 18);
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(state::encounters.zone, state::Zone::kSlimeHome);

  StartFresh();
  std::vector<std::string> chunks = walk.chunks;
  chunks.insert(chunks.end(), {"", "q", ""});  // a try with no key, any key, a frame
  Script(chunks);
  ASSERT_TRUE(RunUntilExhausted(world::RunSlimeHome));
  EXPECT_EQ(ShownScreen(), "Slime's Home");
  EXPECT_EQ(Row(11).substr(0, 54), std::string(54, ' '));
  EXPECT_EQ(state::movement.heroX, 23);
  EXPECT_EQ(Char(23, 10), 'A');
}

struct Pacing {
  const char* screen;
  void (*run)();
  bool likeTheVillage;
};

// Forest 1 keeps the village's pace; the deeper screens and the special places
// have a delay of their own (both are 30 ms in the game; here they differ).
TEST_F(MazeTest, EachScreenPausesForItsOwnFrameDelay) {
  const Pacing screens[] = {
      {"village", world::RunVillage, true},         {"forest 1", world::RunForest1, true},
      {"forest 2", world::RunForest2, false},       {"forest 7", world::RunForest7, false},
      {"Slime's Home", world::RunSlimeHome, false}, {"Cemetery", world::RunCemetery, false},
      {"Castle", world::RunCastle, false},
  };
  for (const Pacing& screen : screens) {
    SCOPED_TRACE(screen.screen);
    StartFresh();
    state::timing.frameDelay = 31;
    state::timing.mapFrameDelay = 37;
    terminal().sleeps.clear();
    Script({""});
    ASSERT_TRUE(RunUntilExhausted(screen.run));
    EXPECT_EQ(terminal().sleeps, std::vector<std::uint32_t>{screen.likeTheVillage ? 31u : 37u});
  }
}

TEST_F(MazeTest, SetZoneToTheCastleAlsoChoosesTheFinalBoss) {
  world::SetZone(state::Zone::kSlimeHome);
  EXPECT_EQ(state::encounters.zone, state::Zone::kSlimeHome);
  EXPECT_EQ(state::encounters.enemyIndex, 2);
  world::SetZone(state::Zone::kCastle);
  EXPECT_EQ(state::encounters.zone, state::Zone::kCastle);
  EXPECT_EQ(state::encounters.enemyIndex, 4);
  world::SetZone(state::Zone::kForest);
  EXPECT_EQ(state::encounters.enemyIndex, 4);  // kept until a roll picks another row
}

}  // namespace
