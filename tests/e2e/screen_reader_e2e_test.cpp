// morvel --screen-reader through the real binary in a pseudo-terminal: the cursor
// stays shown and, once each key has been answered, stands on what has the focus on
// every kind of screen; a screen at rest writes nothing; where terminfo says how, the
// cursor is drawn in the console's light grey and given its own colour back on every
// way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <string_view>

#include "harness/pty_session.h"
#include "harness/route.h"

namespace {

using namespace std::chrono_literals;
using e2e::Position;
using e2e::PtySession;

using namespace e2e::route;

// The cursor colour set to the console's light grey, and the terminal's own back, as
// xterm-256color's Cs and Cr give them.
constexpr std::string_view kLightGreyCursor = "\x1b]12;rgb:c0/c0/c0\a";
constexpr std::string_view kOwnCursorColour = "\x1b]112\a";

// Sends one key and waits until the game has read it.
::testing::AssertionResult Press(PtySession& game, std::string_view key) {
  if (game.SendAndAwaitRead(key)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the game did not read the key\n" << game.Screen();
}

e2e::SessionOptions ScreenReader(const char* term = "xterm-256color") {
  e2e::SessionOptions options;
  options.args = {"--screen-reader"};
  options.env = {std::string("TERM=") + term};
  return options;
}

// The cursor shown at `focus`, once the game has drawn what the key changed.
::testing::AssertionResult CursorOn(PtySession& game, Position focus) {
  if (game.WaitFor([&] { return game.CursorVisible() && game.Cursor() == focus; }, 2s)) {
    return ::testing::AssertionSuccess();
  }
  const Position at = game.Cursor();
  return ::testing::AssertionFailure()
         << "cursor " << (game.CursorVisible() ? "shown" : "hidden") << " at " << at.column << ","
         << at.row << ", not at " << focus.column << "," << focus.row << "\n"
         << game.Screen();
}

// Nothing is written while the screen stays as it is: once the answer to a key has
// come in whole (no byte for a tenth of a second; the village's first frame is
// followed by one in its own colours), nothing more for `looked`.
::testing::AssertionResult AtRest(PtySession& game, std::chrono::milliseconds looked) {
  std::size_t quietFrom = game.Output().size();
  game.WaitFor(
      [&] {
        const std::size_t now = game.Output().size();
        if (now != quietFrom) {
          quietFrom = now;
          return false;
        }
        game.Pump(100ms);
        return game.Output().size() == quietFrom;
      },
      2s);
  const std::size_t before = game.Output().size();
  game.WaitFor([] { return false; }, looked);
  if (game.Output().size() == before) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << game.Output().size() - before
         << " bytes at rest: " << ::testing::PrintToString(game.Output().substr(before));
}

// One key on one screen: what the screen shows once the key is answered (`text` at
// `at`), and where the cursor then stands.
struct Step {
  const char* what;
  std::string_view key;
  Position at;
  std::string text;
  Position focus;
};

void Play(PtySession& game, const Step& step, std::chrono::milliseconds rest = 150ms) {
  SCOPED_TRACE(step.what);
  if (!step.key.empty()) {
    ASSERT_TRUE(Press(game, step.key));
  }
  ASSERT_TRUE(game.WaitForText(step.at.column, step.at.row, step.text, 5s)) << game.Screen();
  ASSERT_TRUE(CursorOn(game, step.focus));
  EXPECT_TRUE(AtRest(game, rest));
  EXPECT_TRUE(game.CursorVisible());
}

// Presses Right until the hero stands on `column`, the focus on his head all along.
void WalkRightTo(PtySession& game, int column) {
  for (int press = 0; press < 40 && game.Text(column, kBodyRow, 1) != "A"; ++press) {
    ASSERT_TRUE(Press(game, kRight));
  }
  ASSERT_TRUE(game.WaitForText(column, kBodyRow, "A", 2s)) << game.Screen();
  ASSERT_TRUE(CursorOn(game, {column, kHeadRow}));
}

std::string Message(const char* text) {
  return text;
}

int EndOf(const char* message) {
  return static_cast<int>(std::strlen(message));
}

TEST(ScreenReaderEndToEnd, TheCursorStandsOnTheFocusAfterEveryKindOfKeyAndAtRestNothingIsWritten) {
  PtySession game(MORVEL_BINARY, ScreenReader());
  constexpr const char* kPurified = "You restore 25% of your health.  > z <";
  constexpr const char* kStruckAgain = "Enemy attack you ! cause 7 damage to you. > z <";

  // The title: the arrow lit from the first frame, and it never blinks (a whole blink
  // cycle is about 0.6 s).
  const Step title[] = {
      {"title", "", {4, 10}, "      ->  --START--", {16, 10}},
      {"title, Down", kDown, {4, 13}, "      ->  --EX IT--", {16, 13}},
      {"title, Up", kUp, {4, 10}, "      ->  --START--", {16, 10}},
  };
  for (const Step& step : title) ASSERT_NO_FATAL_FAILURE(Play(game, step, 800ms));

  const Step naming[] = {
      {"title, Z", kZ, {0, 2}, "(within 8 letters) :", {20, 2}},
      {"name, letters", "Kin", {20, 2}, "Kin", {23, 2}},
      {"name, Backspace", "\x7f", {20, 2}, "Ki ", {22, 2}},
      {"name, a letter", "m", {20, 2}, "Kim", {23, 2}},
      {"name, Enter", "\r", {0, 4}, "Try getting back to your village !!! (Enter", {38, 4}},
      {"story, Enter", "\r", {0, kHelpRow}, kHelp, {kVillageStart, kHeadRow}},
  };
  for (const Step& step : naming) ASSERT_NO_FATAL_FAILURE(Play(game, step));

  // On a map the focus is the hero's head, which shows the way he faces; a turn is a
  // step too.
  const Step village[] = {
      {"village, Left", kLeft, {kVillageStart - 1, kHeadRow}, "<", {kVillageStart - 1, kHeadRow}},
      {"village, Right", kRight, {kVillageStart, kHeadRow}, ">", {kVillageStart, kHeadRow}},
  };
  for (const Step& step : village) ASSERT_NO_FATAL_FAILURE(Play(game, step));
  ASSERT_NO_FATAL_FAILURE(WalkRightTo(game, kForestDoor));
  ASSERT_NO_FATAL_FAILURE(
      Play(game, {"village door, Up", kUp, {12, 3}, "mmmm", {kForestMiddleDoor, kHeadRow}}));
  ASSERT_NO_FATAL_FAILURE(WalkRightTo(game, kFirstBattleColumn - 1));

  // The fifth move in the forest meets a new game's first enemy; the focus follows
  // the arrow to each action's name, and a message's end while it waits.
  const Step battle[] = {
      {"forest, Right into the battle", kRight, {11, 2}, "Slime", {32, 7}},
      {"battle, Right", kRight, {40, 7}, "->", {42, 7}},
      {"battle, Down", kDown, {40, 9}, "->", {42, 9}},
      {"battle, Left", kLeft, {30, 9}, "->", {32, 9}},
      {"battle, Up", kUp, {30, 7}, "->", {32, 7}},
      {"battle, Tackle", kZ, {0, 11}, Message(kTackled), {EndOf(kTackled), 11}},
      {"report, any key", kZ, {0, 11}, Message(kStruck), {EndOf(kStruck), 11}},
      {"blow, any key", kZ, {0, 11}, "          ", {32, 7}},
      {"battle, Down to Purify", kDown, {30, 9}, "->", {32, 9}},
      {"battle, Purify", kZ, {0, 11}, Message(kPurified), {EndOf(kPurified), 11}},
      {"report, any key", kZ, {0, 11}, Message(kStruckAgain), {EndOf(kStruckAgain), 11}},
      {"blow, any key", kZ, {0, 11}, "          ", {32, 9}},
      {"battle, Right to Run Away", kRight, {40, 9}, "->", {42, 9}},
      {"battle, Run Away", kZ, {12, 3}, "mmmm", {kFirstBattleColumn, kHeadRow}},
  };
  for (const Step& step : battle) ASSERT_NO_FATAL_FAILURE(Play(game, step));

  // EXIT is the title's; Ctrl+C ends the game here, the cursor given back shown.
  game.Send("\x03");
  const e2e::ExitResult end = game.WaitExit(2s);
  ASSERT_TRUE(end.KilledBy(SIGINT)) << end.Describe();
  EXPECT_TRUE(game.CursorVisible());
}

// Without the option the cursor stays hidden on the title, which blinks as ever.
TEST(ScreenReaderEndToEnd, WithoutTheOptionTheTitleBlinksUnderAHiddenCursor) {
  PtySession game(MORVEL_BINARY);
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 5s)) << game.Screen();
  EXPECT_TRUE(game.WaitForText(4, 10, "      ->  --START--", 2s)) << game.Screen();
  EXPECT_TRUE(game.WaitForText(4, 10, "          --START--", 2s)) << game.Screen();
  EXPECT_FALSE(game.CursorVisible());
}

// Every way out of a game that set the cursor's colour gives the terminal's own back,
// and a game continued after a suspend sets it again.
TEST(ScreenReaderEndToEnd, TheCursorColourIsSetWhereTerminfoHasItAndResetOnEveryWayOut) {
  struct Case {
    const char* what;
    const char* term;
    bool screenReader;
    int signo;  // 0: EXIT on the title
    bool coloured;
  };
  const Case cases[] = {
      {"xterm-256color, EXIT", "xterm-256color", true, 0, true},
      {"xterm-256color, SIGTERM", "xterm-256color", true, SIGTERM, true},
      {"tmux-256color, SIGHUP", "tmux-256color", true, SIGHUP, true},
      {"screen-256color has no Cs", "screen-256color", true, 0, false},
      // The name prompt shows the cursor without the option too.
      {"xterm-256color without the option", "xterm-256color", false, 0, true},
      {"screen-256color without the option", "screen-256color", false, SIGTERM, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    e2e::SessionOptions options = ScreenReader(row.term);
    if (!row.screenReader) options.args.clear();
    PtySession game(MORVEL_BINARY, options);
    ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 5s)) << game.Screen();
    if (row.signo != 0) {
      game.Signal(row.signo);
    } else {
      ASSERT_TRUE(Press(game, kDown));
      ASSERT_TRUE(game.WaitForText(4, 13, "      ->", 2s)) << game.Screen();
      game.Send(kZ);
    }
    const e2e::ExitResult end = game.WaitExit(2s);
    ASSERT_TRUE(row.signo != 0 ? end.KilledBy(row.signo) : end.Exited(0)) << end.Describe();
    const std::string& out = game.Output();
    const std::size_t set = out.find(kLightGreyCursor);
    const std::size_t reset = out.find(kOwnCursorColour);
    if (!row.coloured) {
      EXPECT_EQ(out.find("\x1b]12;rgb"), std::string::npos);
      EXPECT_EQ(reset, std::string::npos);
      continue;
    }
    ASSERT_NE(set, std::string::npos);
    EXPECT_EQ(out.find("\x1b]12;rgb", set + 1), std::string::npos) << "set once";
    ASSERT_NE(reset, std::string::npos);
    EXPECT_LT(set, reset);
    EXPECT_EQ(out.find("\x1b[?1049l", reset) == std::string::npos, false)
        << "the reset comes with the rest of the restore";
  }
}

// Ctrl+Z under a shell with job control (as at a user's prompt): the terminal's own
// cursor colour comes back while the game is stopped, and fg sets the grey again.
TEST(ScreenReaderEndToEnd, ASuspendGivesTheCursorItsColourBackAndTheResumeSetsItAgain) {
  PtySession shell("/bin/bash", e2e::JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  shell.Send(std::string("'") + MORVEL_BINARY + "' --screen-reader\r");
  ASSERT_TRUE(shell.WaitForText(14, 13, "--EX IT--", 5s)) << shell.Screen();
  ASSERT_NE(shell.Output().find(kLightGreyCursor), std::string::npos);

  std::size_t from = shell.Output().size();
  shell.Send("\x1a");
  ASSERT_TRUE(shell.WaitForTextAnywhere("Stopped", 2s)) << shell.Screen();
  EXPECT_NE(shell.Output().find(kOwnCursorColour, from), std::string::npos);

  from = shell.Output().size();
  shell.Send("fg\r");
  ASSERT_TRUE(shell.WaitForText(14, 13, "--EX IT--", 2s)) << shell.Screen();
  EXPECT_NE(shell.Output().find(kLightGreyCursor, from), std::string::npos);
  EXPECT_TRUE(CursorOn(shell, {16, 10}));

  from = shell.Output().size();
  shell.Send(kDown);
  ASSERT_TRUE(CursorOn(shell, {16, 13}));
  shell.Send(kZ);
  ASSERT_TRUE(shell.WaitFor(
      [&] { return shell.Output().find(kOwnCursorColour, from) != std::string::npos; }, 2s));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

}  // namespace
