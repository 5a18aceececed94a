// Every way the game can end, in a real pseudo-terminal: each one leaves the modes
// exactly as the user had them (where the terminal still exists), the exit status a
// shell expects, and the user's own screen back as it was, cell for cell, with the
// game's screen left, the cursor shown and paste marks off; none takes more than a
// second after the event.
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

// What the user's terminal showed before the game: a few commands and their output,
// in colours and attributes, the cursor at the start of the next row.
constexpr const char* kUserScreen =
    "$ ls\r\n\x1b[1;34mmaps\x1b[0m  \x1b[32mnotes.txt\x1b[0m\r\n"
    "$ cat notes.txt\r\n\x1b[4mthe forest\x1b[0m has seven screens\r\n"
    "\x1b[7m reversed \x1b[0m\x1b[41m on red \x1b[0m\r\n";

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
  options.screenBefore = kUserScreen;
  return options;
}

bool IsRaw(const struct termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_lflag & ISIG) != 0;
}

// Whether the game's bytes left bracketed paste off: it was turned on, and turned off
// after the last time it was turned on.
bool PasteMarksLeftOff(const std::string& output) {
  const std::size_t on = output.rfind("\x1b[?2004h");
  const std::size_t off = output.rfind("\x1b[?2004l");
  return on != std::string::npos && off != std::string::npos && off > on;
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
  const e2e::Snapshot before = game.Take();
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();
  ASSERT_TRUE(IsRaw(game.Modes()));
  ASSERT_TRUE(game.OnAlternateScreen());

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
    EXPECT_FALSE(game.OnAlternateScreen());
    EXPECT_EQ(e2e::Difference(before, game.Take()), "") << game.Screen();
    EXPECT_TRUE(game.PenIsDefault());
    EXPECT_TRUE(PasteMarksLeftOff(game.Output()));
  }
}

// A signal sent by kill: the game gives the terminal back and dies of it.
WayOut Killed(const char* name, int signo) {
  return {name, [signo](PtySession& game) { game.Signal(signo); }, 0, signo, true, true};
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
    Killed("SigInt", SIGINT),
    Killed("SigTerm", SIGTERM),
    Killed("SigQuit", SIGQUIT),
    // kill -HUP leaves the terminal in place: it is given back as for SIGTERM.
    Killed("SigHup", SIGHUP),
    // Every other signal whose default is to end the process, the real-time ones too.
    Killed("SigUsr1", SIGUSR1),
    Killed("SigUsr2", SIGUSR2),
    Killed("SigAlrm", SIGALRM),
    Killed("SigVtalrm", SIGVTALRM),
    Killed("SigProf", SIGPROF),
    Killed("SigXcpu", SIGXCPU),
    Killed("SigXfsz", SIGXFSZ),
    Killed("SigPipe", SIGPIPE),
    Killed("SigIo", SIGIO),
    Killed("SigPwr", SIGPWR),
    Killed("SigStkflt", SIGSTKFLT),
    Killed("SigRtmin", SIGRTMIN),
    Killed("SigRtmax", SIGRTMAX),
    // A crash signal restores from inside its handler and dies of the same signal.
    // (A sent SIGSEGV would meet the sanitizers' own handler in the test build.)
    Killed("SigAbrt", SIGABRT),
    Killed("SigTrap", SIGTRAP),
    Killed("SigSys", SIGSYS),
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
                         [](const ::testing::TestParamInfo<WayOut>& row) {
                           return std::string(row.param.name);
                         });

// Stopped from outside (kill -STOP) while another program draws over the screen and
// resets the modes: SIGCONT alone brings raw mode and the whole picture back, and the
// user's own screen still comes back at the end.
TEST(Resume, ContinueAloneRetakesTheTerminalAndRepaints) {
  PtySession game(MORVEL_BINARY, GameOptions());
  const e2e::Snapshot before = game.Take();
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
  EXPECT_EQ(e2e::Difference(before, game.Take()), "") << game.Screen();
}

// Ctrl+Z needs job control, so the game runs under an interactive shell here: the
// shell gets its own screen and a usable terminal while the game is stopped, `fg`
// brings the game back in raw mode with a fresh picture, and EXIT then leaves the
// modes as they were and the shell's screen as it was before the game.
TEST(Resume, CtrlZThenFgThenExit) {
  e2e::SessionOptions options = e2e::JobControlShell();
  options.screenBefore = kUserScreen;
  PtySession shell("/bin/bash", options);
  constexpr int kPromptRow = 5;  // below the user's screen
  ASSERT_TRUE(shell.WaitForText(0, kPromptRow, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();
  const e2e::Snapshot before = shell.Take();
  const std::string command = std::string("'") + MORVEL_BINARY + "'";

  shell.Send(command + "\r");
  ASSERT_TRUE(shell.WaitForText(4, 1, kTitleTop, 5s)) << shell.Screen();
  ASSERT_TRUE(shell.WaitFor([&] { return IsRaw(shell.Modes()); }, 1s));

  shell.Send("\x1a");
  ASSERT_TRUE(shell.WaitForTextAnywhere("Stopped", 1s)) << shell.Screen();
  // The game gave the shell its screen and modes back before it stopped.
  EXPECT_FALSE(shell.OnAlternateScreen());
  EXPECT_EQ(e2e::Difference(before, shell.Take(), kPromptRow), "") << shell.Screen();
  EXPECT_EQ(shell.Text(0, kPromptRow, 2 + static_cast<int>(command.size())), "$ " + command);
  EXPECT_FALSE(shell.ScreenContains(kTitleTop));
  EXPECT_TRUE(shell.CursorVisible());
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
  // The shell's screen comes back with its prompt after what `fg` printed.
  ASSERT_TRUE(shell.WaitFor(
      [&] {
        e2e::Position cursor = shell.Cursor();
        return cursor.row > kPromptRow && cursor.column == 2 &&
               shell.Text(0, cursor.row, 2) == "$ ";
      },
      1s))
      << shell.Screen();
  EXPECT_FALSE(shell.OnAlternateScreen());
  EXPECT_EQ(e2e::Difference(before, shell.Take(), kPromptRow), "") << shell.Screen();
  EXPECT_TRUE(shell.ScreenContains("Stopped"));
  EXPECT_FALSE(shell.ScreenContains(kTitleTop));
  shell.Send("echo status=$?\r");
  EXPECT_TRUE(shell.WaitForTextAnywhere("status=0", 1s)) << shell.Screen();
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt))
      << "at the prompt: " << e2e::DescribeModes(atPrompt)
      << "\nafter EXIT:    " << e2e::DescribeModes(shell.Modes());

  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

}  // namespace

// A terminal that knows no alternate screen (the Linux console) keeps the game's
// picture after the end. In the village the picture is coloured: a kill must still
// hand the shell its own colours, and its prompt a blank row below everything the
// game drew.
TEST(VillageExit, WithoutAlternateScreenSigTermLeavesThePromptBelowThePicture) {
  e2e::SessionOptions options = GameOptions();
  options.screenBefore = "";
  options.alternateScreen = false;
  PtySession game(MORVEL_BINARY, options);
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
  PtySession shell("/bin/bash", e2e::JobControlShell());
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
  PtySession shell("/bin/bash", e2e::JobControlShell());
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
