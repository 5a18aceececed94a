// A whole game, played from the title to the ending story: the hero "test" walks the
// shortest way from the village through the forest to the Castle, runs from every
// battle the forest starts, and beats the final boss three times. A small driver
// reads the screen at every pause to choose the next key; the milestones of the
// game (test mode, the boss's exp, the level-up, the ending told once) are checked
// on the screen model and in the game variables once the run is over.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "battle/battle_screen.h"
#include "console/console.h"
#include "console/console_testing.h"
#include "console/terminal.h"
#include "front/front.h"
#include "state/game_state.h"
#include "support/fresh_game.h"
#include "support/game_test.h"
#include "support/hero_stats.h"
#include "support/keys.h"
#include "support/scripted_terminal.h"
#include "world/forest.h"
#include "world/village.h"

namespace {

// Far more than the few hundred pauses the game takes; a fault cannot hang the run.
constexpr long kPauseBudget = 20000;

// Where the hero presses Up in the Castle, in order: one column short of the boss's
// range, both of its ends, one column past it, and its middle.
constexpr int kCastleStops[] = {20, 21, 27, 28, 24};

const char kGreeting[] = "test, you defeat Loser Grape.";

// The ending story's three rows as they stand while it waits for Enter.
const std::vector<std::string> kStoryLines = {
    kGreeting,
    "While you kill him, you will not know how to get back.",
    "But, you get his castle. Go and enjoy at Village of Loser! (Enter to continue)",
};

// A boss fight won with three Tackles: 515 - 20 = 495 a hit against 1000 hit points,
// the boss's 30 against a defense of 503 one point a blow.
const std::vector<std::string> kBossRounds = {
    "You cause 495 damage to the enemy.  > z <",  "Enemy attack you ! cause 1 damage to you. > z <",
    "You cause 495 damage to the enemy.  > z <",  "Enemy attack you ! cause 1 damage to you. > z <",
    "Enemy dead, you get 5000exp from it. > z <",
};

enum class Place { kUnknown, kVillage, kForest, kSlimeHome, kCemetery, kCastle, kBattle };

// The scripted terminal, and hooks for the waits no pause shows: a wait for a line
// (the ending story's Enter), which shows the line's cursor, and any other wait for a
// key (a message, a screen at rest).
class PlayTerminal : public testsupport::ScriptedTerminal {
 public:
  bool WaitInput(std::uint32_t ms) override {
    if (console::testing::Screen().cursorVisible) {
      if (onWaitInput) onWaitInput();
    } else if (onKeyWait) {
      onKeyWait();
    }
    return ScriptedTerminal::WaitInput(ms);
  }
  std::function<void()> onWaitInput;
  std::function<void()> onKeyWait;
};

// One fight against the boss: where it was called out, what it said, and the hero
// and the Castle screen as they were when it was over.
struct BossFight {
  int column = 0;
  std::string name;
  int enemyIndex = -1;
  std::vector<std::string> messages;      // row 11 at every wait for a key
  std::vector<std::string> levelUpStats;  // rows 12 and 13 behind each level-up message
  int storiesBefore = 0;                  // ending stories told before the fight began
  bool over = false;                      // the Castle came back
  state::HeroStats stats;
  std::uint16_t maxHp = 0;
  std::uint8_t endingShown = 0;
  std::string statsRows[2];  // rows 12 and 13 of the Castle frame after it
  int heroX = 0;
  char heroOnScreen = ' ';  // the character at (heroX, 10)
};

struct PlayFailure {};

class PlaythroughTest : public testsupport::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    testsupport::StartFreshGame(&player_);
    player_.onSleep = [this](std::uint32_t ms) { OnPause(ms); };
    player_.onWaitInput = [this] { OnLineWait(); };
    // A map or a battle at rest waits as one frame's pause; otherwise a wait for a
    // key is a message's.
    player_.onKeyWait = [this] { OnPause(console::testing::Resting() ? 30 : 10); };
  }

  std::string Line(int row) const {
    std::string text = Row(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  bool Matches(const state::ArtTable& art, std::initializer_list<int> rows) const {
    for (int row : rows) {
      const std::string text = art.rows[row - 1];
      if (Row(row).compare(4, text.size(), text) != 0) return false;
    }
    return true;
  }

  // What the screen shows, from its picture; forest screens by their depth marks.
  Place Identify() {
    if (Matches(battle::battleArt, {1, 10})) return Place::kBattle;
    const std::initializer_list<int> mapRows = {1, 2, 4, 5, 6, 7, 8};
    if (Matches(world::villageArt, mapRows)) return Place::kVillage;
    if (Matches(world::slimeHomeArt, mapRows)) return Place::kSlimeHome;
    if (Matches(world::cemeteryArt, mapRows)) return Place::kCemetery;
    if (Matches(world::castleArt, mapRows)) return Place::kCastle;
    if (Matches(world::forestArt, mapRows)) {
      depth_ = 0;
      while (depth_ < 8 && Char(26 + depth_, 3) == '@') ++depth_;
      return Place::kForest;
    }
    return Place::kUnknown;
  }

  [[noreturn]] void Fail(const std::string& what) {
    failure_ = "pause " + std::to_string(pauses_) + ": " + what + " (heroX " +
               std::to_string(state::movement.heroX) + ", hp " +
               std::to_string(state::hero.heroHp) + ")";
    throw PlayFailure{};
  }

  void OnPause(std::uint32_t ms) {
    WatchGreeting();
    if (++pauses_ > kPauseBudget) Fail("no end of the plan after " + std::to_string(pauses_));
    if (player_.ChunksLeft() > 0) return;  // the title, the name and the intro
    std::string key;
    if (ms == 30) {
      key = FrameKey();
    } else if (ms == 10) {
      key = MessageKey();
    } else if (ms == 1000 || ms == 100) {
      WatchStory(ms);
    } else if (ms != 5) {  // the battle's second pause: its key came with the first
      Fail("a pause of " + std::to_string(ms) + " ms");
    }
    if (!done_) player_.Append({key});
  }

  // The key for the frame about to be read, from the picture of the last one.
  std::string FrameKey() {
    const Place shown = Identify();
    if (afterUp_) {
      // Up drew nothing: a door shows the screen left behind, a boss battle has
      // cleared the picture, and Up before any other Castle column shows the Castle.
      afterUp_ = false;
      if (shown == Place::kCastle) quietStops_.push_back(upColumn_);
      return "";
    }
    if (shown == Place::kBattle) return BattleKey();
    if (shown == Place::kUnknown) return "";  // a battle's first frame, or after a story
    lastMap_ = shown;
    inForestBattle_ = false;
    const int x = state::movement.heroX;
    int goal = 0;
    switch (shown) {
      case Place::kVillage:
        if (!sawVillage_) {
          sawVillage_ = true;
          villageStats_[0] = Line(12);
          villageStats_[1] = Line(13);
          villageHp_ = state::hero.heroHp;
          villageMaxHp_ = state::hero.heroMaxHp;
        }
        goal = 48;
        break;
      case Place::kForest:
        if (depth_ != 1 && depth_ != 3 && depth_ != 6 && depth_ != 7) {
          Fail("lost in the forest, on screen " + std::to_string(depth_));
        }
        goal = 49;
        break;
      case Place::kCastle:
        if (arrivalColumn_ < 0) {
          arrivalColumn_ = x;
          arrivalSprite_ = Char(x, 10);
        }
        if (!fights_.empty() && !fights_.back().over) EndFight(fights_.back());
        if (nextStop_ == std::size(kCastleStops)) {
          done_ = true;
          return "";
        }
        goal = kCastleStops[nextStop_];
        break;
      default:
        Fail("a place off the way to the Castle");
    }
    if (x < goal) return keys::kRight;
    if (x > goal) return keys::kLeft;
    if (shown == Place::kCastle) ++nextStop_;
    afterUp_ = true;
    upColumn_ = x;
    return keys::kUp;
  }

  // Tackle the boss; run from anything else. Tackle and HydroPump are the upper row
  // of the menu, Purify and Run Away the lower.
  std::string BattleKey() {
    const bool boss = lastMap_ == Place::kCastle;
    if (boss && (fights_.empty() || fights_.back().over)) {
      BossFight& fight = fights_.emplace_back();
      fight.column = upColumn_;
      fight.name = Row(2).substr(11, 8);
      fight.enemyIndex = state::encounters.enemyIndex;
      fight.storiesBefore = stories_;
    }
    if (!boss && !inForestBattle_) ++forestBattles_;
    inForestBattle_ = !boss;
    const std::uint8_t want = boss ? 0 : 3;
    const std::uint8_t at = state::battle.battleCursor;
    if (at == want) return keys::kZ;
    if ((at & 1) != (want & 1)) return (want & 1) ? keys::kRight : keys::kLeft;
    return (want & 2) ? keys::kDown : keys::kUp;
  }

  std::string MessageKey() {
    if (!fights_.empty() && !fights_.back().over) {
      BossFight& fight = fights_.back();
      fight.messages.push_back(Line(11));
      if (Line(11).rfind("Level up", 0) == 0) {
        fight.levelUpStats.push_back(Line(12));
        fight.levelUpStats.push_back(Line(13));
      }
    }
    return keys::kZ;
  }

  void EndFight(BossFight& fight) {
    fight.over = true;
    fight.stats = state::hero.heroStats;
    fight.maxHp = state::hero.heroMaxHp;
    fight.endingShown = state::battle.endingShown;
    fight.statsRows[0] = Line(12);
    fight.statsRows[1] = Line(13);
    fight.heroX = state::movement.heroX;
    fight.heroOnScreen = Char(fight.heroX, 10);
  }

  // Each time the greeting comes on screen, on any row, at any pause: once, if the
  // story is told once and nothing else shows it.
  void WatchGreeting() {
    bool shown = false;
    for (int row = 0; row < 30 && !shown; ++row)
      shown = Row(row).find(kGreeting) != std::string::npos;
    if (shown && !greetingShown_) ++greetings_;
    greetingShown_ = shown;
  }

  // The story's pauses: the first shows the greeting alone on a cleared screen.
  void WatchStory(std::uint32_t ms) {
    if (ms != 1000 || Line(1) != kGreeting || !Line(2).empty()) return;
    ++stories_;
    storyFight_ = static_cast<int>(fights_.size());
    storyCleared_ = true;
    for (int row = 0; row < 30; ++row) {
      if (row != 1 && !Line(row).empty()) storyCleared_ = false;
    }
  }

  void OnLineWait() {
    WatchGreeting();
    ++pauses_;
    if (player_.ChunksLeft() > 0) return;
    if (Line(1) != kGreeting) Fail("a line read outside the ending story");
    storyRows_ = {Line(1), Line(2), Line(3)};
    if (!done_) player_.Append({keys::kEnter});
  }

  PlayTerminal player_;
  std::string failure_;
  long pauses_ = 0;
  bool done_ = false;
  Place lastMap_ = Place::kUnknown;
  int depth_ = 0;
  bool afterUp_ = false;
  int upColumn_ = 0;
  std::size_t nextStop_ = 0;
  bool inForestBattle_ = false;
  int forestBattles_ = 0;

  bool sawVillage_ = false;
  std::string villageStats_[2];
  std::uint16_t villageHp_ = 0;
  std::uint16_t villageMaxHp_ = 0;
  int arrivalColumn_ = -1;
  char arrivalSprite_ = ' ';
  std::vector<int> quietStops_;
  std::vector<BossFight> fights_;
  int stories_ = 0;
  int storyFight_ = 0;
  bool storyCleared_ = false;
  std::vector<std::string> storyRows_;
  int greetings_ = 0;           // times the greeting came on screen
  bool greetingShown_ = false;  // on screen at the last pause
};

TEST_F(PlaythroughTest, FromTheTitleToTheEndingStory) {
  player_.Script({keys::kZ, "test\r", "", "", "", keys::kEnter});
  try {
    ASSERT_TRUE(RunUntilExhausted(front::GameMain)) << "the game returned";
  } catch (const PlayFailure&) {
    FAIL() << failure_;
  }
  ASSERT_TRUE(done_) << "the plan did not run to its end";
  std::printf("playthrough: %ld pauses, %d forest battles run from\n", pauses_, forestBattles_);

  // Test mode from the first village frame on.
  EXPECT_EQ(villageStats_[0], "      Lv: 1     Atk: 515     Def: 503");
  EXPECT_EQ(villageStats_[1], "     Exp: 0     To Level up: 5010");
  EXPECT_EQ(villageHp_, 10);
  EXPECT_EQ(villageMaxHp_, 10);

  // Into the Castle by its door column; Up calls out the boss only on 21 to 27.
  EXPECT_EQ(arrivalColumn_, 7);
  EXPECT_EQ(arrivalSprite_, 'A');
  EXPECT_EQ(quietStops_, (std::vector<int>{20, 28}));
  ASSERT_EQ(fights_.size(), 3u);
  const int fightColumns[] = {21, 27, 24};
  for (std::size_t i = 0; i < fights_.size(); ++i) {
    const BossFight& fight = fights_[i];
    SCOPED_TRACE("boss fight " + std::to_string(i + 1));
    EXPECT_EQ(fight.column, fightColumns[i]);
    EXPECT_EQ(fight.name, "L. Grape");
    EXPECT_EQ(fight.enemyIndex, state::kFinalBossIndex);
    EXPECT_TRUE(fight.over);
    EXPECT_EQ(fight.heroX, fight.column) << "the hero moved during the fight";
    EXPECT_EQ(fight.heroOnScreen, 'A');
  }

  // The first victory: 5000 exp, short of the 5010 the level needs; no story.
  const BossFight& first = fights_[0];
  EXPECT_EQ(first.messages, kBossRounds);
  EXPECT_EQ(first.stats.level, 1u);
  EXPECT_EQ(first.stats.exp, 5000u);
  EXPECT_EQ(first.endingShown, 0);
  EXPECT_EQ(first.statsRows[1], "     Exp: 5000     To Level up: 5010");

  // The second: the level-up, then the ending story, then the Castle again.
  std::vector<std::string> withLevelUp = kBossRounds;
  withLevelUp.push_back("Level up ! now your state is :");
  const BossFight& second = fights_[1];
  EXPECT_EQ(second.messages, withLevelUp);
  EXPECT_EQ(second.levelUpStats,
            (std::vector<std::string>{"      Lv: 2     Atk: 520     Def: 504",
                                      "     Exp: 4990     To Level up: 5020"}));
  EXPECT_EQ(second.storiesBefore, 0);
  EXPECT_EQ(stories_, 1) << "the ending story was told " << stories_ << " times";
  EXPECT_EQ(storyFight_, 2) << "the story came with the wrong fight";
  EXPECT_TRUE(storyCleared_) << "the story did not start on a cleared screen";
  EXPECT_EQ(storyRows_, kStoryLines);
  EXPECT_TRUE(testsupport::StatsAre(
      second.stats, {.level = 2, .attack = 520, .defense = 504, .exp = 4990, .expToLevel = 5020}));
  EXPECT_EQ(second.maxHp, 40);
  EXPECT_EQ(second.endingShown, 1);
  EXPECT_EQ(second.statsRows[0], "      Lv: 2     Atk: 520     Def: 504");
  EXPECT_EQ(second.statsRows[1], "     Exp: 4990     To Level up: 5020");

  // The third, at attack 520, needs a Tackle less; it levels up again, and the story
  // is not told twice.
  const BossFight& third = fights_[2];
  EXPECT_EQ(third.messages,
            (std::vector<std::string>{"You cause 500 damage to the enemy.  > z <", kBossRounds[1],
                                      kBossRounds[4], "Level up ! now your state is :"}));
  EXPECT_EQ(third.stats.level, 3u);
  EXPECT_EQ(third.endingShown, 1);
  EXPECT_EQ(third.storiesBefore, 1);
  ASSERT_NE(greetings_, 0) << "the greeting never came on screen";
  EXPECT_EQ(greetings_, 1) << "the greeting came on screen " << greetings_ << " times";

  // The key guide, told as each screen begins and only when it changes: the title, the
  // name, the story and the village first; each message's own in its wait, and after
  // it the screen's again; both stories.
  using console::KeyGuide;
  std::vector<KeyGuide> guides;
  for (const std::uint8_t guide : player_.keyGuides) guides.push_back(static_cast<KeyGuide>(guide));
  ASSERT_GE(guides.size(), 6u);
  EXPECT_EQ(
      std::vector<KeyGuide>(guides.begin(), guides.begin() + 4),
      (std::vector<KeyGuide>{KeyGuide::kTitle, KeyGuide::kName, KeyGuide::kStory, KeyGuide::kMap}));
  int messages = 0;
  int battles = 0;
  for (std::size_t i = 1; i < guides.size(); ++i) {
    EXPECT_NE(guides[i], guides[i - 1]) << "guide " << i << " told twice";
    if (guides[i] == KeyGuide::kBattle) ++battles;
    if (guides[i] != KeyGuide::kMessage) continue;
    ++messages;
    ASSERT_LT(i + 1, guides.size());
    EXPECT_EQ(guides[i + 1], guides[i - 1]) << "after the message of guide " << i;
  }
  EXPECT_GT(battles, 3);
  EXPECT_GT(messages, 10);
  EXPECT_EQ(std::count(guides.begin(), guides.end(), KeyGuide::kStory), 2);
}

}  // namespace
