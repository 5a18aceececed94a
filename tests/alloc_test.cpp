// The game allocates nothing once it runs: this program replaces the global
// operator new with one that counts, plays a session of several hundred frames
// (title, naming and intro, village, forest steps, battles with every action,
// messages and running away) and expects no allocation after the first frame.
// The player that picks the keys is the test's own and does not count; the
// terminal under it (FixedTerminal) allocates nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/console.h"
#include "console/console_testing.h"
#include "front/front.h"
#include "state/game_state.h"
#include "support/counting_new.h"
#include "support/fixed_terminal.h"
#include "support/game_test.h"

namespace {

using testsupport::allocationCounter;
using testsupport::NotCounted;

struct SessionOver {};

constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kUp = "\x1b[A";

// Plays the game by looking at the screen model whenever the game lets time pass:
// one key per frame, as a player would.
class PlayingTerminal final : public testsupport::FixedTerminal {
 public:
  explicit PlayingTerminal(int framesWanted) : framesWanted_(framesWanted) {}

  bool WaitInput(std::uint32_t ms) override {
    // A screen loop at rest waits for its key here as in one frame's pause: the title's
    // up to its blink, a map's or a battle's with no deadline.
    if (console::testing::Resting()) {
      Sleep(ms == console::kNoDeadline ? 30 : 17);
      return HasInput();
    }
    NotCounted paused;
    Pass(ms == console::kNoDeadline ? 0 : ms);
    // A message waits for any key, the naming screen and the intro read lines (their
    // cursor shown).
    if (!console::testing::Screen().cursorVisible) {
      Replace("z");
      ++messages;
      return true;
    }
    if (!named_ && ScreenHas(2, "(within 8 letters)")) {
      named_ = true;
      Replace("hero\r");
    } else if (named_ && !introDone_ && ScreenHas(4, "(Enter to continue)")) {
      introDone_ = true;
      Replace("\r");
    }
    return HasInput();
  }
  bool Sleep(std::uint32_t ms) override {
    NotCounted paused;
    Pass(ms);
    if (ms < 16) return true;                         // the battle's unflushed 5 ms pause
    if (frames++ == 0) testsupport::StartCounting();  // from the second frame on
    if (frames > framesWanted_) throw SessionOver{};
    Replace("");
    if (ms == 17) {
      if (++titleFrames == 40) Replace("z");
    } else if (ms == 30) {
      Replace(InBattle() ? BattleKey() : MapKey());
    }
    return true;
  }
  [[noreturn]] void Exit(int) override { throw SessionOver{}; }

  int frames = 0;
  int titleFrames = 0;
  int villageFrames = 0;
  int forestSteps = 0;
  int battles = 0;
  int actions = 0;
  int messages = 0;

 private:
  void Pass(std::uint32_t ms) {
    clock += ms;
    allocationCounter.now = clock;
  }

  static bool ScreenHas(int row, const char* text) {
    const console::ScreenBuffer& screen = console::testing::Screen();
    const int length = static_cast<int>(std::strlen(text));
    for (int column = 0; column + length <= screen.columns; ++column) {
      int i = 0;
      while (i < length && screen.cells[row][column + i].character == text[i]) ++i;
      if (i == length) return true;
    }
    return false;
  }

  static bool InBattle() { return ScreenHas(9, "Run Away") && ScreenHas(7, "Tackle"); }

  const char* MapKey() {
    const state::MovementState& movement = state::movement;
    if (ScreenHas(14, "left & right to move")) {
      // The village: stand a while, then walk to the forest door and go in.
      if (++villageFrames < 30) return "";
      return movement.heroX == 48 ? kUp : kRight;
    }
    ++forestSteps;
    if (movement.heroX <= 10) walkLeft_ = false;
    if (movement.heroX >= 46) walkLeft_ = true;
    return walkLeft_ ? kLeft : kRight;
  }

  // The first battle uses every action; the later ones are run from.
  const char* BattleKey() {
    const state::BattleState& battle = state::battle;
    if (!fighting_) {
      fighting_ = true;
      ++battles;
      plan_ = battles == 1 ? kFullPlan : kRunPlan;
      step_ = 0;
    }
    const int target = plan_[step_];
    const int cursor = battle.battleCursor;
    if (cursor == target) {
      ++actions;
      if (plan_[++step_] < 0) fighting_ = false;  // the last action ends the battle
      return "z";
    }
    if ((cursor < 2) != (target < 2)) return target < 2 ? kUp : kDown;
    return target % 2 == 1 ? kRight : kLeft;
  }

  static constexpr int kFullPlan[] = {0, 1, 2, 0, 1, 3, -1};  // Tackle .. Run Away
  static constexpr int kRunPlan[] = {3, -1};

  int framesWanted_;
  bool named_ = false;
  bool introDone_ = false;
  bool walkLeft_ = true;
  bool fighting_ = false;
  const int* plan_ = kRunPlan;
  int step_ = 0;
};

class AllocationTest : public testsupport::GameTest {};

TEST_F(AllocationTest, SteadyPlayAllocatesNothing) {
  // The counter itself must see an allocation, or a zero below proves nothing.
  ASSERT_TRUE(testsupport::CountsAnAllocation());

  allocationCounter = testsupport::AllocationCounter{};
  PlayingTerminal terminal(600);
  console::UseTerminal(&terminal);
  try {
    front::GameMain();
  } catch (const SessionOver&) {
  }
  EXPECT_EQ(testsupport::StopCounting(), 0u)
      << "first allocation: " << allocationCounter.firstSize << " bytes at virtual ms "
      << allocationCounter.firstTime;
  // The session reached every kind of frame it is meant to cover.
  EXPECT_GE(terminal.titleFrames, 40);
  EXPECT_GE(terminal.villageFrames, 30);
  EXPECT_GE(terminal.forestSteps, 100);
  EXPECT_GE(terminal.battles, 3);
  EXPECT_GE(terminal.actions, 8);
  EXPECT_GE(terminal.messages, 8);
  EXPECT_GT(terminal.written, 0u);
}

}  // namespace
