// A screen at rest, scripted on the virtual clock: where nothing can change without a
// key the game sleeps in one wait with no deadline, the timed story lines and the
// battle's pauses keep their time, and a held key walks at the pace it always had.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/combat.h"
#include "console/console.h"
#include "console/terminal.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "support/screens.h"
#include "world/forest.h"
#include "world/world.h"

namespace {

using testsupport::GameTest;

struct RestingScreen {
  const char* what;
  void (*prepare)();
  void (*body)();
  // The timed sleeps before the screen rests: a loop's two frames with no key, each of
  // its pauses, and a story's timed lines.
  std::vector<std::uint32_t> sleeps;
};

using namespace testsupport::screens;
void AskName() {
  front::AskHeroName();
}
void Intro() {
  story::ShowIntroStory("Kim");
}

const RestingScreen kScreens[] = {
    {"the name prompt", Nothing, AskName, {}},
    {"the intro story", Nothing, Intro, {1000, 1000, 1000}},
    {"the village", Nothing, world::RunVillage, {30, 30}},
    {"Forest 1", Nothing, world::RunForest1, {30, 30}},
    {"Forest 4", Nothing, world::RunForest4, {30, 30}},
    {"Slime's Home", Nothing, world::RunSlimeHome, {30, 30}},
    {"the Cemetery", Nothing, world::RunCemetery, {30, 30}},
    {"the Castle", Nothing, world::RunCastle, {30, 30}},
    {"the battle's menu", Slime, battle::RunBattle, {30, 5, 30, 5}},
    {"a battle's message", TackleMessage, battle::ApplyAction, {}},
};

class RestTest : public GameTest {
 protected:
  // Plays `screen` on `quiet` chunks with nothing typed.
  void PlayQuiet(const RestingScreen& screen, int quiet) {
    StartFresh();
    terminal().sleeps.clear();
    terminal().waits.clear();
    screen.prepare();
    Script(std::vector<std::string>(static_cast<std::size_t>(quiet), ""));
    ASSERT_TRUE(RunUntilExhausted(screen.body));
  }
};

TEST_F(RestTest, AScreenAtRestMakesNoTimedWait) {
  constexpr int kQuiet = 12;
  for (const RestingScreen& screen : kScreens) {
    SCOPED_TRACE(screen.what);
    PlayQuiet(screen, kQuiet);
    EXPECT_EQ(terminal().sleeps, screen.sleeps);
    // Every chunk after those sleeps came to one wait with no deadline, and the wait
    // that found the script over too.
    EXPECT_EQ(terminal().waits,
              std::vector<std::uint32_t>(kQuiet + 1 - screen.sleeps.size(), console::kNoDeadline));
  }
}

// Small windows too: the small-window notice waits like the screen behind it.
TEST_F(RestTest, TheSmallWindowNoticeRestsAsTheScreenBehindIt) {
  StartFresh();
  terminal().Resize(60, 15);
  Script(std::vector<std::string>(6, ""));
  ASSERT_TRUE(RunUntilExhausted(world::RunVillage));
  EXPECT_NE(terminal().output.find("morvel needs a "), std::string::npos);
  EXPECT_EQ(terminal().sleeps, (std::vector<std::uint32_t>{30, 30}));
  EXPECT_EQ(terminal().waits, std::vector<std::uint32_t>(5, console::kNoDeadline));
}

// A resize while a map rests shows at once, and the rest goes on without a key.
TEST_F(RestTest, AResizeAtRestShowsAtOnce) {
  StartFresh();
  int waits = 0;
  bool noticeBeforeTheKey = false;
  terminal().onWait = [&](std::uint32_t) {
    if (++waits == 1) terminal().Resize(60, 15);
    if (waits == 2) {
      noticeBeforeTheKey = terminal().output.find("morvel needs a ") != std::string::npos;
    }
  };
  Script({"", "", "", ""});
  ASSERT_TRUE(RunUntilExhausted(world::RunVillage));
  EXPECT_TRUE(noticeBeforeTheKey);
  EXPECT_EQ(terminal().sleeps, (std::vector<std::uint32_t>{30, 30}));
}

// Held, a key takes one frame's pause each, as ever: the start-up rule's presses and
// then a step a frame. A key that ends a rest acts at once, with no pause before it.
TEST_F(RestTest, AHeldKeyWalksAtOneStepAFrameAndAKeyAtRestActsAtOnce) {
  StartFresh();
  Script(std::vector<std::string>(12, keys::kRight));
  ASSERT_TRUE(RunUntilExhausted(world::RunVillage));
  EXPECT_EQ(terminal().sleeps, std::vector<std::uint32_t>(12, 30));
  EXPECT_TRUE(terminal().waits.empty());
  // The first five presses count up to the threshold of six, the sixth and every one
  // after it steps.
  EXPECT_EQ(state::movement.heroX, 25 + 7);
  EXPECT_EQ(terminal().clock, 12u * 30);

  terminal().sleeps.clear();
  Script({"", "", "", "", keys::kLeft});
  ASSERT_TRUE(RunUntilExhausted(world::RunVillage));
  // Two frames with no key, then one wait at rest for each chunk: Left comes in the
  // third and turns the hero with no frame's pause between the key and the picture.
  EXPECT_EQ(terminal().sleeps, (std::vector<std::uint32_t>{30, 30}));
  EXPECT_EQ(terminal().waits, std::vector<std::uint32_t>(3, console::kNoDeadline));
  EXPECT_EQ(state::movement.heroFacing, 1);
}

}  // namespace
