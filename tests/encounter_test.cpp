// Random encounters, scripted: the moves on which battles come in a new game, the
// rolls of Slime's Home and the Cemetery, the places that never draw, a battle
// fought against the wall, and the Castle's door to the final boss.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "world/encounters.h"
#include "world/forest.h"

namespace {

using testsupport::GameTest;

// Run Away from the arrow's start on Tackle: Down, Right, Z, one battle frame each
// (a battle frame lets time pass twice, so each key has an empty chunk behind it).
const std::vector<std::string> kRunAway = {keys::kDown, "", keys::kRight, "", keys::kZ, ""};

void Add(std::vector<std::string>& chunks, const std::vector<std::string>& more) {
  chunks.insert(chunks.end(), more.begin(), more.end());
}

void Add(std::vector<std::string>& chunks, const char* key, int count) {
  chunks.insert(chunks.end(), static_cast<std::size_t>(count), key);
}

class EncounterTest : public GameTest {
 protected:
  // True when the last step entered a battle and the script ran out at the battle's
  // first pause: the battle has set its arrow on Tackle and blanked its area, and
  // not one battle frame has been drawn yet.
  bool BattleJustBegan() {
    return state::battle.battleCursor == 0 && Row(1) == std::string(120, ' ') &&
           Row(10) == std::string(120, ' ');
  }
};

struct Battle {
  int move;  // counted from the first move with encounters on
  int enemyRow;
};

// Walking back and forth in Forest 1 from a new game. Each stretch ends on the move
// that should start the next battle; the script runs out at that battle's first
// pause, and the next stretch enters Forest 1 afresh with the generator running on.
TEST_F(EncounterTest, ForestBattlesComeOnTheMovesOfANewGame) {
  const Battle battles[] = {{5, 0}, {11, 0}, {17, 3}, {32, 4}, {64, 5}, {75, 5}};
  int moves = 0;
  for (const Battle& battle : battles) {
    SCOPED_TRACE("move " + std::to_string(battle.move));
    std::vector<std::string> chunks;
    for (int step = 0; moves < battle.move; ++step, ++moves) {
      chunks.push_back(step % 2 == 0 ? keys::kLeft : keys::kRight);  // every press moves
    }
    state::battle.battleCursor = 3;
    Script(chunks);
    ASSERT_TRUE(RunUntilExhausted(world::RunForest1));
    EXPECT_TRUE(BattleJustBegan());
    EXPECT_EQ(state::encounters.enemyIndex, battle.enemyRow);
    EXPECT_EQ(state::movement.heroX, chunks.size() % 2 == 1 ? 28 : 29);
  }
}

struct PlaceRolls {
  state::Zone zone;
  std::vector<std::pair<int, int>> battles;  // roll number, enemy row
};

TEST_F(EncounterTest, SlimesHomeAndCemeteryRollsStartBattlesOnTheirOwnRule) {
  const PlaceRolls places[] = {
      {state::Zone::kSlimeHome, {{42, 0}, {47, 0}, {57, 0}, {61, 1}}},
      {state::Zone::kCemetery, {{42, 2}, {48, 2}, {59, 2}, {64, 2}}},
  };
  for (const PlaceRolls& place : places) {
    SCOPED_TRACE("zone " + std::to_string(static_cast<int>(place.zone)));
    StartFresh();
    state::encounters.zone = place.zone;
    std::vector<std::pair<int, int>> seen;
    for (int roll = 1; roll <= 65; ++roll) {
      state::encounters.encountersOn = 1;
      state::battle.battleCursor = 3;
      Script({});
      if (RunUntilExhausted(world::RollEncounter)) {
        EXPECT_TRUE(BattleJustBegan()) << "roll " << roll;
        seen.emplace_back(roll, state::encounters.enemyIndex);
      }
    }
    EXPECT_EQ(seen, place.battles);
  }
}

// With encounters off, no roll draws, whoever calls it.
TEST_F(EncounterTest, RollsDrawNothingWithEncountersOff) {
  for (state::Zone zone : {state::Zone::kForest, state::Zone::kSlimeHome, state::Zone::kCemetery,
                           state::Zone::kCastle}) {
    state::encounters.zone = zone;
    world::RollEncounter();
    world::RollSlimeEncounter();
    world::RollCemeteryEncounter();
  }
  EXPECT_EQ(console::consoleState.randomSeed, 1u);
}

// A new game's first five Right presses in the forest are no moves, so they do not
// roll; walking anywhere in the Castle never rolls either.
TEST_F(EncounterTest, SwallowedPressesAndTheCastleDrawNothing) {
  std::vector<std::string> chunks;
  Add(chunks, keys::kRight, 5);
  chunks.push_back("");
  Script(chunks);
  ASSERT_TRUE(RunUntilExhausted(world::RunForest1));
  EXPECT_EQ(state::movement.heroX, 29);
  EXPECT_EQ(console::consoleState.randomSeed, 1u);

  chunks.clear();
  Add(chunks, keys::kRight, 50);  // against the right wall
  Add(chunks, keys::kLeft, 50);   // and the left one
  chunks.push_back("");
  Script(chunks);
  ASSERT_TRUE(RunUntilExhausted(world::RunCastle));
  EXPECT_EQ(state::movement.heroX, 4);
  EXPECT_EQ(console::consoleState.randomSeed, 1u);
  EXPECT_EQ(state::battle.battleCursor, 3);  // no battle has begun
}

// From a new game: turn left and back, walk right to the wall, running from the
// battles of moves 5, 11 and 17, then press on against it; move 32 starts the
// final boss's battle while the hero stands one column beyond the wall.
TEST_F(EncounterTest, BattleAgainstTheWallSeesColumn51AndLeavesTheWalkAsItWas) {
  std::vector<std::string> chunks;
  for (int move = 1; move <= 32; ++move) {
    chunks.push_back(move == 1 ? keys::kLeft : keys::kRight);
    if (move == 5 || move == 11 || move == 17) Add(chunks, kRunAway);
  }
  state::battle.battleCursor = 3;
  Script(chunks);
  ASSERT_TRUE(RunUntilExhausted(world::RunForest1));
  EXPECT_TRUE(BattleJustBegan());
  EXPECT_EQ(state::encounters.enemyIndex, 4);
  EXPECT_EQ(state::movement.heroX, 51);

  StartFresh();
  Add(chunks, kRunAway);
  chunks.push_back("");
  Script(chunks);
  ASSERT_TRUE(RunUntilExhausted(world::RunForest1));
  EXPECT_EQ(state::movement.heroX, 50);
  EXPECT_EQ(state::movement.heroFacing, 0);
  EXPECT_EQ(state::movement.stepCounter, 5);
  EXPECT_EQ(state::encounters.encountersOn, 1);
  EXPECT_EQ(state::encounters.zone, state::Zone::kForest);
  EXPECT_EQ(Char(50, 10), 'A');
  EXPECT_EQ(Char(26, 3), '@');  // Forest 1 drew itself again after the battle
}

struct BossDoor {
  int column;
  bool fights;
};

// Up on 21 to 27 calls out the final boss, as often as the player likes; the battle
// leaves the hero where he stood and the Castle as it was.
TEST_F(EncounterTest, CastleDoorFightsTheFinalBossOnColumns21To27) {
  const BossDoor doors[] = {{20, false}, {21, true}, {27, true}, {28, false}};
  for (const BossDoor& door : doors) {
    SCOPED_TRACE("column " + std::to_string(door.column));
    StartFresh();
    std::vector<std::string> chunks;
    Add(chunks, keys::kRight, 5 + door.column - 7);  // a new game counts five first
    chunks.push_back(keys::kUp);
    if (!door.fights) chunks.push_back("");
    Script(chunks);
    ASSERT_TRUE(RunUntilExhausted(world::RunCastle));
    EXPECT_EQ(BattleJustBegan(), door.fights);
    EXPECT_EQ(state::movement.heroX, door.column);
    if (!door.fights) continue;
    EXPECT_EQ(state::encounters.enemyIndex, 4);

    // Run from him, see the Castle again, and call him out once more.
    StartFresh();
    Add(chunks, kRunAway);
    Add(chunks, {"", keys::kUp});
    Script(chunks);
    ASSERT_TRUE(RunUntilExhausted(world::RunCastle));
    EXPECT_TRUE(BattleJustBegan());
    EXPECT_EQ(state::movement.heroX, door.column);
    EXPECT_EQ(state::encounters.enemyIndex, 4);
    EXPECT_EQ(state::encounters.zone, state::Zone::kCastle);
    EXPECT_EQ(state::encounters.encountersOn, 0);
    EXPECT_EQ(console::consoleState.randomSeed, 1u);
  }
}

}  // namespace
