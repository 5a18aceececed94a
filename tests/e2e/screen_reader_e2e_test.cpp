// morvel --screen-reader through the real binary in a pseudo-terminal: the cursor
// stays shown and, once each key has been answered, stands after the game's last
// sentence on the speech line below the picture (on the name prompt and the story,
// where the text goes); each key's words are on that line; a screen at rest writes
// nothing; where terminfo says how, the cursor is drawn in the console's light grey
// and given its own colour back on every way out.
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

int EndOf(const char* text) {
  return static_cast<int>(std::strlen(text));
}

// The speech line, below the game's 18 rows: the sentence alone on it and the cursor
// after it.
constexpr int kSpeechRow = 18;

Step Said(const char* what, std::string_view key, const char* sentence) {
  return {what, key, {0, kSpeechRow}, Padded(sentence), {EndOf(sentence), kSpeechRow}};
}

// Presses Right until the hero stands on `column`.
void WalkRightTo(PtySession& game, int column) {
  for (int press = 0; press < 40 && game.Text(column, kBodyRow, 1) != "A"; ++press) {
    ASSERT_TRUE(Press(game, kRight));
  }
  ASSERT_TRUE(game.WaitForText(column, kBodyRow, "A", 2s)) << game.Screen();
}

TEST(ScreenReaderEndToEnd, TheWordsComeOnTheSpeechLineTheCursorAfterThemAndAtRestNothingIsWritten) {
  PtySession game(MORVEL_BINARY, ScreenReader());
  constexpr const char* kArrival = "Village of Losers. Door: Forest 1, 23 steps right.";
  constexpr const char* kStruckFirst =
      "Enemy attack you ! cause 7 damage to you. HP 193 of 200. Mana 5 of 5. Slime HP 195 of 200.";
  constexpr const char* kStruckAgain =
      "Enemy attack you ! cause 7 damage to you. HP 193 of 200. Mana 3 of 5. Slime HP 195 of 200.";

  // The title: the arrow lit from the first frame, and it never blinks (a whole blink
  // cycle is about 0.6 s); the cursor rests on the speech line, and each Up or Down
  // names the item.
  const Step title[] = {
      {"title", "", {4, 10}, "      ->  --START--", {0, kSpeechRow}},
      Said("title, Down", kDown, "Exit"),
      Said("title, Up", kUp, "Start"),
      Said("title, Up again", kUp, "Start"),
  };
  for (const Step& step : title) ASSERT_NO_FATAL_FAILURE(Play(game, step, 800ms));

  // The name prompt and the story are their own words: the cursor follows the text,
  // and the name's cursor is where the typing goes.
  const Step naming[] = {
      {"title, Z", kZ, {0, 2}, "(within 8 letters) :", {20, 2}},
      {"name, letters", "Kin", {20, 2}, "Kin", {23, 2}},
      {"name, Backspace", "\x7f", {20, 2}, "Ki ", {22, 2}},
      {"name, a letter", "m", {20, 2}, "Kim", {23, 2}},
      {"name, Enter", "\r", {0, 4}, "Try getting back to your village !!! (Enter", {38, 4}},
      Said("story, Enter", "\r", kArrival),
  };
  for (const Step& step : naming) ASSERT_NO_FATAL_FAILURE(Play(game, step));

  // A step says nothing, unless onto a door; the cursor stays after the last sentence.
  const Step village[] = {
      {"village, Left", kLeft, {kVillageStart - 1, kHeadRow}, "<", {EndOf(kArrival), kSpeechRow}},
      {"village, Right", kRight, {kVillageStart, kHeadRow}, ">", {EndOf(kArrival), kSpeechRow}},
  };
  for (const Step& step : village) ASSERT_NO_FATAL_FAILURE(Play(game, step));
  ASSERT_NO_FATAL_FAILURE(WalkRightTo(game, kForestDoor));
  ASSERT_NO_FATAL_FAILURE(Play(game, Said("village door", "", "Door to Forest 1.")));
  ASSERT_NO_FATAL_FAILURE(
      Play(game, Said("village door, Up", kUp,
                      "Forest 1. Doors: Forest 2, 25 steps left; the village, here; Forest 3, 20 "
                      "steps right.")));
  ASSERT_NO_FATAL_FAILURE(WalkRightTo(game, kFirstBattleColumn - 1));

  // The fifth move in the forest meets a new game's first enemy.
  const Step battle[] = {
      Said("forest, Right into the battle", kRight, "A battle begins: Slime."),
      Said("battle, Right", kRight, "HydroPump"),
      Said("battle, Down", kDown, "Run Away"),
      Said("battle, Left", kLeft, "Purify"),
      Said("battle, Up", kUp, "Tackle"),
      Said("battle, Tackle", kZ, "You cause 5 damage to the enemy."),
      Said("report, any key", kZ, kStruckFirst),
      {"blow, any key", kZ, {0, 11}, "          ", {EndOf(kStruckFirst), kSpeechRow}},
      Said("battle, the status key", "s",
           "Forest 1. Level 1. HP 193 of 200. Mana 5 of 5. 5 exp to level 2."),
      Said("battle, Down to Purify", kDown, "Purify"),
      Said("battle, Purify", kZ, "You restore 25% of your health."),
      Said("report, any key", kZ, kStruckAgain),
      {"blow, any key", kZ, {0, 11}, "          ", {EndOf(kStruckAgain), kSpeechRow}},
      Said("battle, Right to Run Away", kRight, "Run Away"),
      Said("battle, Run Away", kZ,
           "Forest 1. Doors: Forest 2, 30 steps left; the village, 5 steps left; Forest 3, 15 "
           "steps right."),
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
  EXPECT_TRUE(CursorOn(shell, {0, kSpeechRow}));

  from = shell.Output().size();
  shell.Send(kDown);
  ASSERT_TRUE(CursorOn(shell, {4, kSpeechRow}));
  shell.Send(kZ);
  ASSERT_TRUE(shell.WaitFor(
      [&] { return shell.Output().find(kOwnCursorColour, from) != std::string::npos; }, 2s));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

}  // namespace
