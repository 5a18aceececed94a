// Every way the game can end, in a real pseudo-terminal: each one leaves the modes
// exactly as the user had them (where the terminal still exists), the exit status a
// shell expects, the colours reset and the cursor below the picture, and none takes
// more than a second after the event.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <functional>
#include <string>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

constexpr const char* kTitleTop = "--------------------------------";

// Modes a user might have set with stty, none of them the pty's defaults, so only a
// verbatim restore passes.
void UnusualModes(struct termios& modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | IEXTEN);
  modes.c_iflag |= IXANY;
  modes.c_cc[VERASE] = 0x08;
}

e2e::SessionOptions GameOptions() {
  e2e::SessionOptions options;
  options.adjustModes = UnusualModes;
  return options;
}

bool IsRaw(const struct termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_lflag & ISIG) != 0;
}

struct WayOut {
  const char* name;
  std::function<void(PtySession&)> act;
  int exitCode;          // when it ends normally
  int signal;            // when it dies of a signal (then exitCode is ignored)
  bool terminalRemains;  // the pty still exists afterwards, so the modes can be read
  bool restoreWritten;   // colours and cursor are put back on screen
  bool nohup = false;    // started with SIGHUP ignored
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, LeaveTheTerminalAsItWas) {
  const WayOut& way = GetParam();
  e2e::SessionOptions options = GameOptions();
  if (way.nohup) options.ignoredSignals = {SIGHUP};
  PtySession game(MORVEL_BINARY, options);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();
  ASSERT_TRUE(IsRaw(game.Modes()));

  way.act(game);
  e2e::ExitResult end = game.WaitExit(1s);

  ASSERT_TRUE(end.exited) << "still running a second after the event";
  if (way.signal != 0) {
    EXPECT_TRUE(end.KilledBy(way.signal)) << end.Describe();
  } else {
    EXPECT_TRUE(end.Exited(way.exitCode)) << end.Describe();
  }
  if (way.terminalRemains) {
    ASSERT_TRUE(end.modesRead);
    EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()))
        << "before: " << e2e::DescribeModes(game.ModesAtStart())
        << "\nafter:  " << e2e::DescribeModes(end.modes);
  } else {
    // A terminal that went away must not leave the game spinning on it.
    EXPECT_LT(end.CpuTime(), 300ms);
  }
  if (way.restoreWritten) {
    EXPECT_TRUE(game.PenIsDefault());
    EXPECT_EQ(game.Cursor().column, 0);
    EXPECT_GE(game.Cursor().row, 15) << "the prompt would land inside the title";
    EXPECT_EQ(game.Text(4, 1, 32), kTitleTop) << "the picture stays on screen";
  }
}

const WayOut kWaysOut[] = {
    {"ExitOnTitle",
     [](PtySession& game) {
       game.Send("\x1b[B");
       ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 2s));
       game.Send("z");
     },
     0, 0, true, true},
    {"CtrlCTyped", [](PtySession& game) { game.Send("\x03"); }, 0, SIGINT, true, true},
    {"CtrlBackslashTyped", [](PtySession& game) { game.Send("\x1c"); }, 0, SIGQUIT, true, true},
    {"SigInt", [](PtySession& game) { game.Signal(SIGINT); }, 0, SIGINT, true, true},
    {"SigTerm", [](PtySession& game) { game.Signal(SIGTERM); }, 0, SIGTERM, true, true},
    {"SigQuit", [](PtySession& game) { game.Signal(SIGQUIT); }, 0, SIGQUIT, true, true},
    // A hang-up means nobody is looking: modes are put back, nothing is drawn.
    {"SigHup", [](PtySession& game) { game.Signal(SIGHUP); }, 0, SIGHUP, true, false},
    // A crash signal restores from inside its handler and dies of the same signal.
    {"SigAbrt", [](PtySession& game) { game.Signal(SIGABRT); }, 0, SIGABRT, true, true},
    {"MasterClosed", [](PtySession& game) { game.CloseMaster(); }, 0, SIGHUP, false, false},
    // Under nohup the hang-up signal stays ignored: the game sees the terminal go away
    // in its own reads and ends with status 1, without spinning on a dead terminal.
    {"MasterClosedUnderNohup", [](PtySession& game) { game.CloseMaster(); }, 1, 0, false, false,
     true},
    {"SigHupUnderNohupIsIgnored",
     [](PtySession& game) {
       game.Signal(SIGHUP);
       game.Send("\x1b[B");
       ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 2s));
       game.Send("z");
     },
     0, 0, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Title, WaysOut, ::testing::ValuesIn(kWaysOut),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                           return std::string(info.param.name);
                         });

// Stopped from outside (kill -STOP) while another program draws over the screen and
// resets the modes: SIGCONT alone brings raw mode and the whole picture back.
TEST(Resume, ContinueAloneRetakesTheTerminalAndRepaints) {
  PtySession game(MORVEL_BINARY, GameOptions());
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();

  game.Signal(SIGSTOP);
  game.WriteToTerminal("\x1b[H\x1b[2Jsomething else was here");
  game.SetModes(game.ModesAtStart());
  ASSERT_TRUE(game.WaitForText(0, 0, "something else", 1s));
  game.Signal(SIGCONT);

  EXPECT_TRUE(game.WaitFor([&] { return IsRaw(game.Modes()); }, 1s));
  EXPECT_TRUE(game.WaitFor(
      [&] { return game.Text(4, 1, 32) == kTitleTop && !game.ScreenContains("something"); }, 1s))
      << game.Screen();

  game.Signal(SIGTERM);
  e2e::ExitResult end = game.WaitExit(1s);
  EXPECT_TRUE(end.KilledBy(SIGTERM)) << end.Describe();
  EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()));
}

// An interactive shell without start-up files: it gives the game a job of its own,
// so stopping and resuming work as at a user's prompt.
e2e::SessionOptions JobControlShell() {
  e2e::SessionOptions options;
  options.args = {"--norc", "--noediting", "-i"};
  options.env = {"PS1=$ ", "HISTFILE=/dev/null", "PROMPT_COMMAND"};
  return options;
}

// Ctrl+Z needs job control, so the game runs under an interactive shell here: the
// shell gets a usable terminal while the game is stopped, `fg` brings the game back
// in raw mode with a fresh picture, and EXIT then leaves the modes as they were.
TEST(Resume, CtrlZThenFgThenExit) {
  PtySession shell("/bin/bash", JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();

  shell.Send(std::string("'") + MORVEL_BINARY + "'\r");
  ASSERT_TRUE(shell.WaitForText(4, 1, kTitleTop, 5s)) << shell.Screen();
  ASSERT_TRUE(shell.WaitFor([&] { return IsRaw(shell.Modes()); }, 1s));

  const std::size_t beforeStop = shell.Output().size();
  shell.Send("\x1a");
  ASSERT_TRUE(shell.WaitForTextAnywhere("Stopped", 1s)) << shell.Screen();
  // The game put colours and modes back before it stopped.
  EXPECT_NE(shell.Output().find("\x1b[0m", beforeStop), std::string::npos);
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt));

  shell.Send("fg\r");
  EXPECT_TRUE(shell.WaitFor([&] { return IsRaw(shell.Modes()); }, 1s));
  EXPECT_TRUE(shell.WaitFor(
      [&] { return shell.Text(4, 1, 32) == kTitleTop && !shell.ScreenContains("Stopped"); }, 1s))
      << "no repaint after fg:\n"
      << shell.Screen();

  shell.Send("\x1b[B");
  ASSERT_TRUE(shell.WaitForText(4, 13, "      ->  --EX IT--", 2s)) << shell.Screen();
  shell.Send("z");
  // The prompt comes back below the picture, then `fg` reports the game's status.
  ASSERT_TRUE(shell.WaitFor(
      [&] {
        e2e::Position cursor = shell.Cursor();
        return cursor.row >= 15 && cursor.column == 2 && shell.Text(0, cursor.row, 2) == "$ ";
      },
      1s))
      << shell.Screen();
  EXPECT_EQ(shell.Text(4, 1, 32), kTitleTop);
  shell.Send("echo status=$?\r");
  EXPECT_TRUE(shell.WaitForTextAnywhere("status=0", 1s)) << shell.Screen();
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt))
      << "at the prompt: " << e2e::DescribeModes(atPrompt)
      << "\nafter EXIT:    " << e2e::DescribeModes(shell.Modes());

  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

}  // namespace

// In the village the picture is coloured: a kill must still hand the shell its own
// colours, and its prompt a blank row below everything the game drew.
TEST(VillageExit, SigTermResetsColoursAndLeavesThePromptBelowThePicture) {
  PtySession game(MORVEL_BINARY, GameOptions());
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();
  game.Send("z");
  ASSERT_TRUE(game.WaitForText(0, 2, "(within 8 letters) :", 2s)) << game.Screen();
  game.Send("hero\r");
  ASSERT_TRUE(game.WaitForTextAnywhere("(Enter to continue)", 5s)) << game.Screen();
  game.Send("\r");
  ASSERT_TRUE(game.WaitForText(0, 14, "left & right to move", 2s)) << game.Screen();
  bool coloured = false;
  for (int row = 1; row < 15; ++row) {
    for (int column = 0; column < 60; ++column)
      coloured |= !game.Cell(column, row).foreground.isDefault;
  }
  ASSERT_TRUE(coloured) << "the village shows no colour: nothing to reset";

  game.Signal(SIGTERM);
  e2e::ExitResult end = game.WaitExit(1s);
  EXPECT_TRUE(end.KilledBy(SIGTERM)) << end.Describe();
  EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()));
  EXPECT_TRUE(game.PenIsDefault());
  // The picture may have scrolled up when the game had written the last row (its
  // cleared screens do); the help line is its lowest text either way.
  const e2e::Position cursor = game.Cursor();
  int helpRow = -1;
  for (int row = 0; row < game.Rows(); ++row) {
    if (game.Text(0, row, 20) == "left & right to move") helpRow = row;
  }
  ASSERT_GE(helpRow, 0) << game.Screen();
  EXPECT_EQ(cursor.column, 0);
  EXPECT_GT(cursor.row, helpRow);
  EXPECT_EQ(game.Text(0, cursor.row, 100), std::string(100, ' ')) << "prompt row is not blank";
}

// Started as a background job the game does not touch the terminal: it stops until
// `fg` makes it the foreground job, and only then takes raw mode and draws.
TEST(Resume, StartedInTheBackgroundWaitsForFg) {
  PtySession shell("/bin/bash", JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();

  // set -b: the shell reports the stop at once, not at its next prompt.
  shell.Send(std::string("set -b; '") + MORVEL_BINARY + "' &\r");
  ASSERT_TRUE(shell.WaitForTextAnywhere("Stopped", 2s)) << shell.Screen();
  EXPECT_FALSE(shell.ScreenContains(kTitleTop));
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt));

  shell.Send("fg\r");
  ASSERT_TRUE(shell.WaitForText(4, 1, kTitleTop, 2s)) << shell.Screen();
  EXPECT_TRUE(shell.WaitFor([&] { return IsRaw(shell.Modes()); }, 1s));
  shell.Send("\x03");
  EXPECT_TRUE(shell.WaitFor([&] { return e2e::SameModes(shell.Modes(), atPrompt); }, 1s));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

// A background job that cannot be stopped (SIGTTOU ignored) would take the terminal
// from the shell in the foreground: it refuses instead and leaves the modes alone.
TEST(Resume, BackgroundJobThatCannotStopRefuses) {
  PtySession shell("/bin/bash", JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();

  shell.Send(std::string("set -b; (trap '' TTOU; exec '") + MORVEL_BINARY + "') &\r");
  ASSERT_TRUE(shell.WaitForTextAnywhere("Exit 2", 2s)) << shell.Screen();
  EXPECT_TRUE(shell.ScreenContains("morvel: the game must run in the foreground of its terminal"))
      << shell.Screen();
  EXPECT_FALSE(shell.ScreenContains(kTitleTop));
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}
