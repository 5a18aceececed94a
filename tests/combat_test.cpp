// The action menu and the combat rounds: arrow moves, what each action takes and
// costs, the kill rules on both sides, the mana refusals, Purify's healing, and
// which messages a round shows in which order.
#include "battle/combat.h"

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_screen.h"
#include "console/console.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"

namespace {

using testsupport::GameTest;

constexpr std::uint8_t kTackle = 0;
constexpr std::uint8_t kHydroPump = 1;
constexpr std::uint8_t kPurify = 2;
constexpr std::uint8_t kRunAway = 3;

const std::string kNoMana = "You dont have enough Mana. > z <";
const std::string kRestored = "You restore 25% of your health.  > z <";
const std::string kDead = "You are dead. press any key to respawn . > z <";

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Caused(int points) {
  return "You cause " + std::to_string(points) + " damage to the enemy.  > z <";
}
std::string Struck(int points) {
  return "Enemy attack you ! cause " + std::to_string(points) + " damage to you. > z <";
}

class CombatTest : public GameTest {
 protected:
  // The state a battle against `index` has right after it began.
  void Meet(std::uint8_t index) {
    state::encounters.enemyIndex = index;
    state::battle.currentEnemy = state::enemyTable[index];
    state::battle.battleCursor = 0;
  }

  // Z on `action`, with `acks` key presses for the messages that follow; the
  // message line as it stands when the script runs out (or the action is done).
  std::string Act(std::uint8_t action, int acks) {
    state::battle.battleCursor = action;
    state::battle.battleKey = console::kScanZ;
    Script(std::vector<std::string>(acks, keys::kZ));
    RunUntilExhausted(battle::ApplyAction);
    return Trimmed(Row(11));
  }
};

// The starting hero (attack 15, defense 3, 200 hp) against each row of the table:
// what each action takes, then the enemy's answer and where it leaves the hero.
TEST_F(CombatTest, WorkedNumbersForEveryEnemy) {
  struct Case {
    std::uint8_t index;
    int tackle;
    int hydroPump;
    std::string answer;       // the message line after the enemy's blow
    int heroHp;               // the hero's hit points after it
    int lastDamage;           // the figure of the last message that showed one
    std::uint8_t battleOver;  // 1: the blow killed the hero
  };
  const Case cases[] = {
      {0, 5, 20, Struck(7), 193, 7, 0},
      {1, 1, 15, Struck(4), 196, 4, 0},
      {2, 1, 10, Struck(17), 183, 17, 0},
      {3, 5, 20, Struck(7), 193, 7, 0},
      {4, 1, 10, Struck(27), 173, 27, 0},
      // rrrr's 4997 kills: no blow is reported, the hit's 1 stays the last figure.
      {5, 1, 1, kDead, 10, 1, 1},
  };
  for (const Case& row : cases) {
    for (const std::uint8_t action : {kTackle, kHydroPump}) {
      SCOPED_TRACE("enemy " + std::to_string(row.index) + " action " + std::to_string(action));
      const int taken = action == kTackle ? row.tackle : row.hydroPump;
      StartFresh();
      Meet(row.index);
      EXPECT_EQ(Act(action, 0), Caused(taken));
      EXPECT_EQ(state::battle.currentEnemy.hp, state::enemyTable[row.index].maxHp - taken);

      StartFresh();
      Meet(row.index);
      EXPECT_EQ(Act(action, 1), row.answer);
      EXPECT_EQ(state::hero.heroHp, row.heroHp);
      EXPECT_EQ(state::battle.lastDamage, row.lastDamage);
      EXPECT_EQ(state::battle.battleOver, row.battleOver);
    }
  }
}

// A hit that reaches the enemy's hit points kills with no report and no answer;
// one point short leaves it at 1 hp and it strikes back. The 1-point minimum kills
// a 1-hp enemy that the hero cannot otherwise hurt.
TEST_F(CombatTest, KillRulesForTheHerosHit) {
  struct Case {
    std::uint8_t index;
    std::uint16_t enemyHp;
    int acks;             // key presses for the messages after the hit
    std::string message;  // the message line then
    int heroHp;           // from 5000, which survives even rrrr's blow
    int enemyHpAfter;     // a kill leaves the figure as it was
    std::uint8_t battleOver;
  };
  // A kill's award of exp is acknowledged into the level-up it pays for.
  const std::string levelUp = "Level up ! now your state is :";
  const Case cases[] = {
      {0, 5, 0, "Enemy dead, you get 5exp from it. > z <", 5000, 5, 1},
      {0, 5, 1, levelUp, 5000, 5, 1},
      {0, 6, 0, Caused(5), 5000, 1, 0},
      {0, 6, 1, Struck(7), 4993, 1, 0},
      {5, 1, 0, "Enemy dead, you get 50000exp from it. > z <", 5000, 1, 1},
      {5, 1, 1, levelUp, 5000, 1, 1},
      {5, 2, 0, Caused(1), 5000, 1, 0},
      {5, 2, 1, Struck(4997), 3, 1, 0},
  };
  for (const Case& hit : cases) {
    SCOPED_TRACE("enemy " + std::to_string(hit.index) + " hp " + std::to_string(hit.enemyHp) +
                 " acks " + std::to_string(hit.acks));
    StartFresh();
    state::hero.heroHp = 5000;
    state::hero.heroMaxHp = 5000;
    Meet(hit.index);
    state::battle.currentEnemy.hp = hit.enemyHp;
    battle::DrawEnemyBar();
    EXPECT_EQ(Act(kTackle, hit.acks), hit.message);
    EXPECT_EQ(state::hero.heroHp, hit.heroHp);
    EXPECT_EQ(state::battle.currentEnemy.hp, hit.enemyHpAfter);
    EXPECT_EQ(state::battle.battleOver, hit.battleOver);
    // The dead enemy's bar is gone at once.
    for (int column = 35; column <= 44 && hit.battleOver == 1; ++column) {
      EXPECT_EQ(Attr(column, 4), 0x0F);
    }
  }
}

// The enemy's blow: one that reaches the hero's hit points kills him, even the
// 1-point blow of an enemy weaker than his defense; he gets up with 10 hp and
// nothing else lost, and his bar is gone until the next frame.
TEST_F(CombatTest, EnemyBlowKillsAndHeroRespawns) {
  struct Case {
    std::uint16_t heroHp;
    std::uint32_t defense;
    std::string message;  // the message line after the blow
    int heroHpAfter;
    std::uint8_t battleOver;  // 1: the hero died
  };
  // Mumini strikes with 10: 7 against defense 3, 1 against defense 50.
  const Case cases[] = {{7, 3, kDead, 10, 1},
                        {8, 3, Struck(7), 1, 0},
                        {1, 50, kDead, 10, 1},
                        {2, 50, Struck(1), 1, 0}};
  for (const Case& blow : cases) {
    SCOPED_TRACE("hp " + std::to_string(blow.heroHp) + " defense " + std::to_string(blow.defense));
    StartFresh();
    Meet(3);
    state::hero.heroHp = blow.heroHp;
    state::hero.heroStats.defense = blow.defense;
    state::hero.heroMana = 4;
    EXPECT_EQ(Act(kTackle, 1), blow.message);
    EXPECT_EQ(state::hero.heroHp, blow.heroHpAfter);
    EXPECT_EQ(state::battle.battleOver, blow.battleOver);
    for (int column = 18; column <= 27 && blow.battleOver == 1; ++column) {
      EXPECT_EQ(Attr(column, 7), 0x0F);
    }
    EXPECT_EQ(state::hero.heroMana, 5u);
    EXPECT_EQ(state::hero.heroStats.defense, blow.defense);
  }
}

TEST_F(CombatTest, DeathMessageIsClearedOnceAcknowledged) {
  Meet(5);
  Act(kTackle, 2);
  EXPECT_EQ(Trimmed(Row(11)), "");
  EXPECT_EQ(state::hero.heroHp, 10);
  EXPECT_EQ(state::hero.heroStats.exp, 0u);
}

// Tackle at full mana keeps it at 5 and does not redraw the panel for it, so the
// mana cells are still unpainted while the hit is reported.
TEST_F(CombatTest, TackleGainsManaUpToFive) {
  struct Case {
    std::uint32_t before;
    std::uint32_t after;
    bool panelDrawn;
  };
  const Case cases[] = {{5, 5, false}, {4, 5, true}, {0, 1, true}};
  for (const Case& mana : cases) {
    SCOPED_TRACE(mana.before);
    StartFresh();
    Meet(0);
    state::hero.heroMana = mana.before;
    EXPECT_EQ(Act(kTackle, 0), Caused(5));
    EXPECT_EQ(state::hero.heroMana, mana.after);
    EXPECT_EQ(Attr(27, 8) != testsupport::kStartColours, mana.panelDrawn);
  }
}

// An action the hero cannot pay for shows only the refusal: no cost, no hit and no
// enemy turn; the arrow stays where it was.
TEST_F(CombatTest, NotEnoughManaRefusesTheAction) {
  struct Case {
    std::uint8_t action;
    std::uint32_t mana;
  };
  const Case cases[] = {{kHydroPump, 0}, {kPurify, 1}, {kPurify, 0}};
  for (const Case& refusal : cases) {
    SCOPED_TRACE("action " + std::to_string(refusal.action) + " mana " +
                 std::to_string(refusal.mana));
    StartFresh();
    Meet(0);
    state::hero.heroMana = refusal.mana;
    state::hero.heroHp = 100;
    state::battle.battleCursor = refusal.action;
    state::battle.battleKey = console::kScanZ;
    Script({keys::kZ});
    ASSERT_FALSE(RunUntilExhausted(battle::ApplyAction));
    EXPECT_EQ(Trimmed(Row(11)), kNoMana);
    EXPECT_EQ(state::hero.heroMana, refusal.mana);
    EXPECT_EQ(state::hero.heroHp, 100);
    EXPECT_EQ(state::battle.currentEnemy.hp, 200);
    EXPECT_EQ(state::battle.battleCursor, refusal.action);
    EXPECT_EQ(state::battle.battleKey, 0);
    EXPECT_EQ(state::battle.battleOver, 0);
  }
}

TEST_F(CombatTest, HydroPumpCostsOneMana) {
  Meet(0);
  EXPECT_EQ(Act(kHydroPump, 0), Caused(20));
  EXPECT_EQ(state::hero.heroMana, 4u);
  // The panel shows the spent cell before the hit is reported.
  EXPECT_EQ(Attr(23, 8), 0x0F);
  EXPECT_EQ(Attr(24, 8), 0x90);
}

// A quarter of the maximum, rounded down and capped at the maximum, summed wide
// enough that a big maximum cannot wrap under the cap.
TEST_F(CombatTest, PurifyHealsAQuarterUpToTheMaximum) {
  struct Case {
    std::uint16_t hp;
    std::uint16_t maxHp;
    std::uint16_t healed;
  };
  const Case cases[] = {
      {100, 200, 150}, {100, 230, 157}, {200, 230, 230}, {229, 230, 230}, {65000, 65535, 65535},
  };
  for (const Case& heal : cases) {
    SCOPED_TRACE(std::to_string(heal.hp) + " of " + std::to_string(heal.maxHp));
    StartFresh();
    Meet(0);
    state::hero.heroHp = heal.hp;
    state::hero.heroMaxHp = heal.maxHp;
    EXPECT_EQ(Act(kPurify, 0), kRestored);
    EXPECT_EQ(state::hero.heroHp, heal.healed);
    EXPECT_EQ(state::hero.heroMana, 3u);
    // No hit on the enemy, but its bar is redrawn with the round.
    EXPECT_EQ(state::battle.currentEnemy.hp, 200);
    EXPECT_EQ(Attr(44, 4), 0x40);
  }
}

TEST_F(CombatTest, PurifyThenTheEnemyKillsTheHero) {
  Meet(4);  // strikes for 27
  state::hero.heroHp = 1;
  state::hero.heroMaxHp = 40;  // heals 10: still short of 27
  EXPECT_EQ(Act(kPurify, 0), kRestored);
  EXPECT_EQ(state::hero.heroHp, 11);

  StartFresh();
  Meet(4);
  state::hero.heroHp = 1;
  state::hero.heroMaxHp = 40;
  EXPECT_EQ(Act(kPurify, 1), kDead);
  EXPECT_EQ(state::hero.heroHp, 10);
  EXPECT_EQ(state::battle.battleOver, 1);
}

// Every arrow key from every action: at most one move per key, no wrapping.
TEST_F(CombatTest, ArrowMovesOnTheTwoByTwoGrid) {
  struct Case {
    std::uint8_t from;
    const char* key;
    std::uint8_t to;
  };
  const Case cases[] = {
      {kTackle, keys::kRight, kHydroPump},
      {kTackle, keys::kDown, kPurify},
      {kTackle, keys::kLeft, kTackle},
      {kTackle, keys::kUp, kTackle},
      {kHydroPump, keys::kLeft, kTackle},
      {kHydroPump, keys::kDown, kRunAway},
      {kHydroPump, keys::kRight, kHydroPump},
      {kHydroPump, keys::kUp, kHydroPump},
      {kPurify, keys::kRight, kRunAway},
      {kPurify, keys::kUp, kTackle},
      {kPurify, keys::kLeft, kPurify},
      {kPurify, keys::kDown, kPurify},
      {kRunAway, keys::kLeft, kPurify},
      {kRunAway, keys::kUp, kHydroPump},
      {kRunAway, keys::kRight, kRunAway},
      {kRunAway, keys::kDown, kRunAway},
      {kTackle, "x", kTackle},
      {kTackle, "", kTackle},
  };
  const int arrowColumn[] = {30, 40, 30, 40};
  const int arrowRow[] = {7, 7, 9, 9};
  for (const Case& move : cases) {
    SCOPED_TRACE("from " + std::to_string(move.from) + " to " + std::to_string(move.to));
    StartFresh();
    state::battle.battleCursor = move.from;
    Script({move.key});
    ASSERT_FALSE(RunUntilExhausted(battle::BattleMenuStep));
    EXPECT_EQ(state::battle.battleCursor, move.to);
    // The old arrow stays until the next frame's reprint; nothing else is drawn.
    for (std::uint8_t action = 0; action < 4; ++action) {
      const bool drawn = action == move.from || action == move.to;
      EXPECT_EQ(Row(arrowRow[action]).substr(arrowColumn[action], 2), drawn ? "->" : "  ")
          << int{action};
    }
    EXPECT_EQ(CursorColumn(), 0);
    EXPECT_EQ(CursorRow(), 0);
  }
}

// One Z is one action: the presses that acknowledge its messages start nothing,
// and neither does a second Z within the same frame.
TEST_F(CombatTest, KeysTakenByMessagesStartNoAction) {
  state::encounters.enemyIndex = 0;
  Script({keys::kZ, keys::kZ, keys::kZ, keys::kZ, "", "", "", ""});
  ASSERT_TRUE(RunUntilExhausted(battle::RunBattle));
  EXPECT_EQ(state::battle.currentEnemy.hp, 195);
  EXPECT_EQ(state::hero.heroHp, 193);
  EXPECT_EQ(state::battle.battleKey, 0);
  // The next frame clears the last message.
  EXPECT_EQ(Trimmed(Row(11)), "");
}

TEST_F(CombatTest, RunAwayEndsTheBattleWithoutAWord) {
  state::encounters.enemyIndex = 2;
  Script({"", keys::kDown, "", keys::kRight, "", keys::kZ});
  ASSERT_FALSE(RunUntilExhausted(battle::RunBattle));
  EXPECT_EQ(state::battle.battleOver, 0);
  EXPECT_EQ(state::battle.battleKey, 0);
  EXPECT_EQ(Trimmed(Row(11)), "");
  EXPECT_EQ(state::hero.heroHp, 200);
  EXPECT_EQ(state::battle.currentEnemy.hp, 500);
}

}  // namespace
