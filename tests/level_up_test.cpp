// Victory and level-up: the award message, the steps of a level, several levels
// from one victory, the statistics under the message line, the ending story once
// per run after the first level-up won against the boss, and the top of maxHp.
#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle_screen.h"
#include "battle/victory.h"
#include "console/console.h"
#include "front/front.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/hero_stats.h"
#include "support/keys.h"

namespace {

using testsupport::GameTest;
using testsupport::StatsAre;

const char kEndingGreeting[] = "Hero, you defeat Loser Grape.";

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The ending story's two one-second pauses, its tenth of a second, and Enter.
const std::vector<std::string> kStoryChunks = {"", "", "", keys::kEnter};

class LevelUpTest : public GameTest {
 protected:
  void StartFresh() override {
    GameTest::StartFresh();
    console::SetColor(0x0F);
    console::CopyText("Hero", state::hero.heroName);
    stories_ = 0;
    // A story is counted where it is seen: its first pause shows the greeting on the
    // cleared screen's second row, before the next line comes below it.
    terminal().onSleep = [this](std::uint32_t ms) {
      if (ms == 1000 && Trimmed(Row(0)).empty() && Trimmed(Row(1)) == kEndingGreeting &&
          Trimmed(Row(2)).empty()) {
        ++stories_;
      }
    };
  }

  // The state right after the hero's hit has killed enemy `index`.
  void Defeat(std::uint8_t index) {
    state::encounters.enemyIndex = index;
    state::battle.currentEnemy = state::enemyTable[index];
    state::battle.battleOver = 1;
  }

  // Ending stories shown on the screen since the last StartFresh.
  int StoriesShown() const { return stories_; }

 private:
  int stories_ = 0;
};

TEST_F(LevelUpTest, FirstSlimeVictory) {
  Defeat(0);
  state::hero.heroHp = 123;
  Script({});
  ASSERT_TRUE(RunUntilExhausted(battle::AwardVictory));
  EXPECT_EQ(Trimmed(Row(11)), "Enemy dead, you get 5exp from it. > z <");

  Script({keys::kZ});
  ASSERT_TRUE(RunUntilExhausted(battle::AwardVictory));
  EXPECT_EQ(Trimmed(Row(11)), "Level up ! now your state is :");
  EXPECT_EQ(Trimmed(Row(12)), "      Lv: 2     Atk: 20     Def: 4");
  EXPECT_EQ(Trimmed(Row(13)), "     Exp: 0     To Level up: 15");
  // While the level-up waits, the cursor stands behind the new figures.
  EXPECT_EQ(CursorRow(), 13);
  EXPECT_EQ(CursorColumn(), 31);

  StartFresh();
  Defeat(0);
  state::hero.heroHp = 123;
  Script({keys::kZ, keys::kZ});
  ASSERT_FALSE(RunUntilExhausted(battle::AwardVictory));
  EXPECT_TRUE(StatsAre(state::hero.heroStats,
                       {.level = 2, .attack = 20, .defense = 4, .exp = 0, .expToLevel = 15}));
  EXPECT_EQ(state::hero.heroMaxHp, 230);
  EXPECT_EQ(state::hero.heroHp, 123);
  // The message line is cleared; the statistics stay below it.
  EXPECT_EQ(Trimmed(Row(11)), "");
  EXPECT_EQ(Trimmed(Row(12)), "      Lv: 2     Atk: 20     Def: 4");
  EXPECT_EQ(StoriesShown(), 0);
  EXPECT_EQ(state::battle.endingShown, 0);
}

// The whole 5000 of the boss at level 1: thresholds 5, 15, ..., 305 are paid, 195
// is carried towards 315. The story follows the first level-up's statistics and
// the thirty level-ups after it come one key each.
TEST_F(LevelUpTest, BossAtTheStartGivesThirtyOneLevelsAndTheStoryOnce) {
  Defeat(state::kFinalBossIndex);
  Script({keys::kZ, keys::kZ, "", ""});
  ASSERT_TRUE(RunUntilExhausted(battle::AwardVictory));
  EXPECT_EQ(Trimmed(Row(1)), kEndingGreeting);
  EXPECT_EQ(state::hero.heroStats.level, 2u);

  StartFresh();
  Defeat(state::kFinalBossIndex);
  std::vector<std::string> script = {keys::kZ, keys::kZ};
  script.insert(script.end(), kStoryChunks.begin(), kStoryChunks.end());
  script.insert(script.end(), 30, keys::kZ);
  Script(script);
  ASSERT_FALSE(RunUntilExhausted(battle::AwardVictory));
  EXPECT_EQ(terminal().ChunksLeft(), 0u);
  EXPECT_TRUE(StatsAre(state::hero.heroStats,
                       {.level = 32, .attack = 170, .defense = 34, .exp = 195, .expToLevel = 315}));
  EXPECT_EQ(state::hero.heroMaxHp, 1130);
  EXPECT_EQ(state::hero.heroHp, 200);
  EXPECT_EQ(state::battle.endingShown, 1);
  EXPECT_EQ(StoriesShown(), 1);
  // The lines are written over the last level-up's without erasing, so a longer
  // line before leaves its tail: only the new text is compared.
  const std::string row12 = "      Lv: 32     Atk: 170     Def: 34";
  const std::string row13 = "     Exp: 195     To Level up: 315";
  EXPECT_EQ(Row(12).substr(0, row12.size()), row12);
  EXPECT_EQ(Row(13).substr(0, row13.size()), row13);

  // A later boss victory levels up as usual, with no story.
  Defeat(state::kFinalBossIndex);
  // 195 + 5000 pays the thresholds 315 to 435: the award and 13 level-ups.
  Script(std::vector<std::string>(14, keys::kZ));
  ASSERT_FALSE(RunUntilExhausted(battle::AwardVictory));
  EXPECT_EQ(terminal().ChunksLeft(), 0u);
  EXPECT_EQ(state::hero.heroStats.level, 45u);
  EXPECT_EQ(StoriesShown(), 1);
}

// Test mode needs 5010 for its first level: the boss's 5000 on top of less than
// 10 brings no level and so no story; exactly 10 brings one level, exp 0, and
// the story.
TEST_F(LevelUpTest, TestModeBossVictoryAtTheThreshold) {
  struct Case {
    std::uint32_t expBefore;
    std::uint32_t level;
    std::uint32_t expAfter;
    bool story;
  };
  const Case cases[] = {{0, 1, 5000, false}, {9, 1, 5009, false}, {10, 2, 0, true}};
  for (const Case& victory : cases) {
    SCOPED_TRACE(victory.expBefore);
    StartFresh();
    front::EnableTestMode();
    state::hero.heroStats.exp = victory.expBefore;
    Defeat(state::kFinalBossIndex);
    std::vector<std::string> script = {keys::kZ};
    if (victory.level > 1) script.push_back(keys::kZ);
    if (victory.story) script.insert(script.end(), kStoryChunks.begin(), kStoryChunks.end());
    Script(script);
    ASSERT_FALSE(RunUntilExhausted(battle::AwardVictory));
    EXPECT_EQ(terminal().ChunksLeft(), 0u);
    EXPECT_EQ(state::hero.heroStats.level, victory.level);
    EXPECT_EQ(state::hero.heroStats.exp, victory.expAfter);
    EXPECT_EQ(state::battle.endingShown, victory.story ? 1 : 0);
    EXPECT_EQ(StoriesShown(), victory.story ? 1 : 0);
  }
}

// maxHp is a 16-bit count that grows by 30 a level: at the top it stays at 65535
// instead of wrapping to 0, and the hit-point bar still draws.
TEST_F(LevelUpTest, MaxHpStopsAtTheTop) {
  struct Case {
    std::uint16_t before;
    std::uint16_t after;
  };
  const Case cases[] = {{65475, 65505}, {65505, 65535}, {65506, 65535}, {65535, 65535}};
  for (const Case& step : cases) {
    SCOPED_TRACE(step.before);
    StartFresh();
    state::encounters.enemyIndex = 0;
    state::hero.heroMaxHp = step.before;
    state::hero.heroHp = 6000;
    Script({keys::kZ});
    ASSERT_FALSE(RunUntilExhausted(battle::LevelUp));
    EXPECT_EQ(state::hero.heroMaxHp, step.after);
    battle::DrawHeroPanel();
    EXPECT_EQ(Attr(18, 7), 0x40);
    EXPECT_NE(Attr(19, 7), 0x40);
  }
}

}  // namespace
