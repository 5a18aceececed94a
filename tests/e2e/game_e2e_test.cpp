// Whole games through the real binary in a pseudo-terminal: naming, the intro, the
// village, the way into the forest and back, and the first random battle of a new
// game with one round of combat and a flight.
//
// The game reads one key per 30 ms frame and throws the rest of that frame's input
// away, so every key here is sent alone and the next waits until the game has read
// it (the kernel's count of bytes the game process has read) and, where the key
// changes the screen, until the screen shows the change.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "harness/pty_session.h"
#include "harness/route.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

using namespace e2e::route;

// Sends one key and waits until the game has read it.
::testing::AssertionResult Press(PtySession& game, std::string_view key) {
  if (game.SendAndAwaitRead(key)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the game did not read the key\n" << game.Screen();
}

::testing::AssertionResult WaitForHero(PtySession& game, int column, char facing = '>') {
  if (game.WaitFor([&] { return HeroAt(game, column, facing); }, 3s)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the hero is not on column " << column << "\n"
                                       << game.Screen();
}

// Cells of `row` from `first` to `last` whose background is `colour`.
int CellsWithBackground(const PtySession& game, int row, int first, int last, int colour) {
  int count = 0;
  for (int column = first; column <= last; ++column) {
    const e2e::CellView cell = game.Cell(column, row);
    if (!cell.background.isDefault && cell.background.index == colour) ++count;
  }
  return count;
}

// A new game from the title to the first village frame, the hero named kName.
void StartInVillage(PtySession& game) {
  ASSERT_TRUE(game.WaitForText(4, 1, "--------------------------------", 5s)) << game.Screen();
  ASSERT_TRUE(Press(game, kZ));
  ASSERT_TRUE(game.WaitForText(0, 2, "(within 8 letters) :", 3s)) << game.Screen();
  game.Send(std::string(kName) + "\r");

  // The story's lines come a second apart; the last one asks for Enter.
  ASSERT_TRUE(
      game.WaitForText(0, 4, "Try getting back to your village !!! (Enter to continue)", 5s))
      << game.Screen();
  EXPECT_EQ(game.Text(0, 1, 35), std::string(kName) + ", you are just a villager       ");
  EXPECT_EQ(game.Text(0, 2, 42), "One day, you were kidnapped by Loser Grape");
  EXPECT_EQ(game.Text(0, 3, 28), "You are in Village of Losers");
  game.Send("\r");

  ASSERT_TRUE(game.WaitFor([&] { return game.Row(kHelpRow) == Padded(kHelp); }, 3s))
      << game.Screen();
  EXPECT_EQ(game.Row(12), Padded(kStatsFirst));
  EXPECT_EQ(game.Row(13), Padded(kStatsSecond));
  EXPECT_EQ(game.Text(38, 4, 11), "To forest |");
  EXPECT_TRUE(HeroAt(game, kVillageStart)) << game.Screen();
}

// From `column` of the village, the hero already going, to the forest door and Up
// into Forest 1.
void WalkToTheForest(PtySession& game, int column) {
  for (++column; column <= kForestDoor; ++column) {
    ASSERT_TRUE(Press(game, kRight));
    ASSERT_TRUE(WaitForHero(game, column)) << "after the press towards " << column;
  }
  ASSERT_TRUE(Press(game, kUp));
  ASSERT_TRUE(game.WaitFor([&] { return InForest1(game) && HeroAt(game, kForestMiddleDoor); }, 3s))
      << game.Screen();
}

// From the village's start column to the forest door, then Up into Forest 1.
void WalkIntoForest(PtySession& game) {
  for (int press = 0; press < kStartUpPresses; ++press) ASSERT_TRUE(Press(game, kRight));
  ASSERT_NO_FATAL_FAILURE(WalkToTheForest(game, kVillageStart));
}

// From Forest 1's middle door to the first battle of a new game: walking in the
// village drew nothing, so the forest's fifth move meets the Slime.
void WalkIntoFirstBattle(PtySession& game) {
  for (int column = kForestMiddleDoor + 1; column < kFirstBattleColumn; ++column) {
    ASSERT_TRUE(Press(game, kRight));
    ASSERT_TRUE(WaitForHero(game, column));
    ASSERT_TRUE(InForest1(game)) << game.Screen();
  }
  ASSERT_TRUE(Press(game, kRight));
  ASSERT_TRUE(game.WaitFor(
      [&] {
        return game.Text(11, 2, 8) == "Slime   " && game.Text(30, 7, 2) == "->" &&
               CellsWithBackground(game, 4, 35, 44, kHpCell) == 10;
      },
      3s))
      << game.Screen();
}

// A message waits for any key; meanwhile a resize, a stop from outside and a Ctrl+Z
// that cannot stop (the game leads its own session here) each bring the right picture
// back without a key, and a key under the small-window notice answers nothing. The key
// then still answers the message (the caller checks).
void RepaintWhileTheMessageWaits(PtySession& game, const char* message) {
  game.Resize(60, 15);
  EXPECT_TRUE(game.WaitForTextAnywhere("needs a terminal", 100ms)) << game.Screen();
  EXPECT_TRUE(game.SendAndAwaitRead("z"));
  game.Resize(120, 30);
  EXPECT_TRUE(game.WaitFor(
      [&] { return game.Text(0, 11, 39) == message && game.Text(11, 2, 5) == "Slime"; }, 100ms))
      << game.Screen();

  game.Signal(SIGSTOP);
  game.WriteToTerminal("\x1b[H\x1b[2Jsomething else was here");
  ASSERT_TRUE(game.WaitForText(0, 0, "something else", 1s));
  game.Signal(SIGCONT);
  EXPECT_TRUE(game.WaitFor(
      [&] { return game.Text(0, 11, 39) == message && !game.ScreenContains("something"); }, 1s))
      << game.Screen();

  const std::size_t clears = game.Output().size();
  game.Signal(SIGTSTP);
  EXPECT_TRUE(game.WaitFor(
      [&] {
        return game.Output().find("\x1b[2J", clears) != std::string::npos &&
               game.Text(0, 11, 39) == message;
      },
      1s))
      << game.Screen();
}

// One game from the village into the forest and back, then out again to the first
// random battle: one round of combat, a message that waits through a resize and two
// stops, and a flight. One start for all of it, so the intro's pauses are paid once.
TEST(GameEndToEnd, VillageToForestAndBackThenTheFirstBattle) {
  PtySession game(MORVEL_BINARY);
  ASSERT_NO_FATAL_FAILURE(StartInVillage(game));
  ASSERT_NO_FATAL_FAILURE(WalkIntoForest(game));

  EXPECT_EQ(game.Row(kHelpRow), Padded("")) << "the help line stays beside the forest";
  EXPECT_EQ(game.Row(12), Padded(kStatsFirst));
  EXPECT_EQ(game.Row(13), Padded(kStatsSecond));
  for (int column : {12, 13, 14, 15}) {
    const e2e::CellView tree = game.Cell(column, 3);
    EXPECT_FALSE(tree.foreground.isDefault) << "tree top at column " << column;
    EXPECT_EQ(tree.foreground.index, kForestColour) << "tree top at column " << column;
  }
  for (int row : {kHeadRow, kBodyRow}) {
    const e2e::CellView hero = game.Cell(kForestMiddleDoor, row);
    EXPECT_FALSE(hero.foreground.isDefault) << "hero on row " << row;
    EXPECT_EQ(hero.foreground.index, kHeroColour) << "hero on row " << row;
  }

  // The middle door leads back; the village keeps the hero on that door's column.
  ASSERT_TRUE(Press(game, kUp));
  ASSERT_TRUE(game.WaitFor(
      [&] { return game.Row(kHelpRow) == Padded(kHelp) && HeroAt(game, kForestMiddleDoor); }, 3s))
      << game.Screen();
  EXPECT_EQ(game.Text(38, 4, 11), "To forest |");
  EXPECT_EQ(game.Text(26, 3, 94), Padded("", 94)) << "a depth mark left in the village";
  EXPECT_EQ(game.Row(12), Padded(kStatsFirst));
  EXPECT_EQ(game.Row(13), Padded(kStatsSecond));

  // Out again: neither the village nor standing on the forest's door drew anything,
  // so this is still a new game's first battle.
  ASSERT_NO_FATAL_FAILURE(WalkToTheForest(game, kForestMiddleDoor));
  ASSERT_NO_FATAL_FAILURE(WalkIntoFirstBattle(game));
  EXPECT_EQ(game.Text(6, 7, 3), kName);
  EXPECT_EQ(CellsWithBackground(game, 7, 18, 27, kHpCell), 10) << "the hero's bar, 200 of 200";
  EXPECT_EQ(CellsWithBackground(game, 8, 23, 27, kManaCell), 5) << "five mana cells";

  // Tackle: 15 attack against the Slime's 10 defense, then its 10 against our 3.
  ASSERT_TRUE(Press(game, kZ));
  ASSERT_TRUE(game.WaitForText(0, 11, kTackled, 3s)) << game.Screen();
  EXPECT_EQ(CellsWithBackground(game, 4, 35, 44, kHpCell), 9) << "the Slime at 195 of 200";
  ASSERT_NO_FATAL_FAILURE(RepaintWhileTheMessageWaits(game, kTackled));
  ASSERT_TRUE(Press(game, kZ));
  ASSERT_TRUE(game.WaitForText(0, 11, kStruck, 3s)) << game.Screen();
  EXPECT_EQ(CellsWithBackground(game, 7, 18, 27, kHpCell), 9) << "the hero at 193 of 200";
  ASSERT_TRUE(Press(game, kZ));

  // Down to Purify, Right to Run Away, each shown before the next key.
  ASSERT_TRUE(game.WaitFor(
      [&] { return game.Text(30, 7, 2) == "->" && game.Text(0, 11, 10) == Padded("", 10); }, 3s))
      << game.Screen();
  ASSERT_TRUE(Press(game, kDown));
  ASSERT_TRUE(
      game.WaitFor([&] { return game.Text(30, 9, 2) == "->" && game.Text(30, 7, 2) == "  "; }, 3s))
      << game.Screen();
  ASSERT_TRUE(Press(game, kRight));
  ASSERT_TRUE(
      game.WaitFor([&] { return game.Text(40, 9, 2) == "->" && game.Text(30, 9, 2) == "  "; }, 3s))
      << game.Screen();
  ASSERT_TRUE(Press(game, kZ));

  // Back in Forest 1 where the battle began, the statistics untouched by a flight.
  ASSERT_TRUE(game.WaitFor([&] { return InForest1(game) && HeroAt(game, kFirstBattleColumn); }, 3s))
      << game.Screen();
  EXPECT_FALSE(game.ScreenContains("Slime")) << game.Screen();
  EXPECT_EQ(game.Row(12), Padded(kStatsFirst));
  EXPECT_EQ(game.Row(13), Padded(kStatsSecond));
}

// Every cell of the window holds a console colour, none the terminal's own; on the
// map screens the background is palette black throughout. Battle bars have their
// own backgrounds.
::testing::AssertionResult BlackCells(const PtySession& game, bool barsAllowed) {
  for (int row = 0; row < game.Rows(); ++row) {
    for (int column = 0; column < game.Columns(); ++column) {
      const e2e::CellView cell = game.Cell(column, row);
      if (cell.foreground.isDefault || cell.background.isDefault) {
        return ::testing::AssertionFailure()
               << "cell " << column << "," << row << " is in the terminal's own colours\n"
               << game.Screen();
      }
      if (!barsAllowed && cell.background.index != 0) {
        return ::testing::AssertionFailure()
               << "cell " << column << "," << row << " has background " << cell.background.index;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// BlackCells once the screen's picture has come in whole: the text a test waits for
// may arrive in an earlier read than the picture's last rows.
::testing::AssertionResult BlackWindow(PtySession& game, bool barsAllowed = false) {
  game.WaitFor([&] { return static_cast<bool>(BlackCells(game, barsAllowed)); }, 1s);
  return BlackCells(game, barsAllowed);
}

// A terminal with a light theme shows the same black window as a dark one, on every
// screen; the cursor shows only where a line is typed.
TEST(GameEndToEnd, ALightThemedTerminalShowsTheBlackWindowAndTheCursorOnlyForLines) {
  e2e::SessionOptions options;
  options.lightTheme = true;
  PtySession game(MORVEL_BINARY, options);
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 5s)) << game.Screen();
  EXPECT_TRUE(BlackWindow(game)) << "title";
  EXPECT_FALSE(game.CursorVisible()) << "title";

  ASSERT_TRUE(Press(game, kZ));
  ASSERT_TRUE(game.WaitForText(0, 2, "(within 8 letters) :", 3s)) << game.Screen();
  EXPECT_TRUE(game.WaitFor([&] { return game.CursorVisible(); }, 1s)) << "name prompt";
  EXPECT_EQ(game.Cursor().row, 2);
  EXPECT_EQ(game.Cursor().column, 20);
  EXPECT_TRUE(BlackWindow(game)) << "name prompt";
  game.Send(std::string(kName) + "\r");
  ASSERT_TRUE(game.WaitForTextAnywhere("(Enter to continue)", 5s)) << game.Screen();
  EXPECT_TRUE(game.WaitFor([&] { return game.CursorVisible(); }, 1s)) << "story";
  game.Send("\r");
  ASSERT_TRUE(game.WaitFor([&] { return game.Row(kHelpRow) == Padded(kHelp); }, 3s))
      << game.Screen();
  EXPECT_TRUE(game.WaitFor([&] { return !game.CursorVisible(); }, 1s)) << "village";
  EXPECT_TRUE(BlackWindow(game)) << "village";

  ASSERT_NO_FATAL_FAILURE(WalkIntoForest(game));
  EXPECT_TRUE(BlackWindow(game)) << "forest";
  EXPECT_FALSE(game.CursorVisible()) << "forest";
  ASSERT_NO_FATAL_FAILURE(WalkIntoFirstBattle(game));
  EXPECT_TRUE(BlackWindow(game, true)) << "battle";
  EXPECT_FALSE(game.CursorVisible()) << "battle";
}

}  // namespace
