// The game as a job of an interactive shell, tried as a shell user would: a stopped
// game ends on `kill %1` as any stopped job does, and keys typed in one go with the
// command that starts or resumes it reach the game, as type-ahead does in any program.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <fstream>
#include <string>

#include "harness/pty_session.h"
#include "harness/route.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

using e2e::route::kNamePrompt;
using e2e::route::kTitleEdge;
constexpr const char* kExitChosen = "      ->  --EX IT--";

bool IsRaw(const struct termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_lflag & ISIG) != 0;
}

int Count(const std::string& text, const std::string& word) {
  int count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

std::string Command() {
  return std::string("'") + MORVEL_BINARY + "'";
}

// The game on the title under a job-control shell, then Ctrl+Z: the shell's prompt
// back, in the modes it had.
void StartAndSuspend(PtySession& shell, const struct termios& atPrompt) {
  shell.Send("set -b; " + Command() + "\r");
  ASSERT_TRUE(shell.WaitForText(4, 1, kTitleEdge, 5s)) << shell.Screen();
  ASSERT_TRUE(shell.WaitFor([&] { return IsRaw(shell.Modes()); }, 1s));
  shell.Send("\x1a");
  ASSERT_TRUE(shell.WaitForTextAnywhere("Stopped", 2s)) << shell.Screen();
  ASSERT_TRUE(shell.WaitFor([&] { return e2e::SameModes(shell.Modes(), atPrompt); }, 1s));
}

// The process's state letter in /proc (R, S, T for stopped, Z), or 0 when it is gone.
char State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

// Whether the process runs or is stopped: not yet ended (nor a zombie left to reap).
bool Lives(pid_t pid) {
  const char state = State(pid);
  return state != 0 && state != 'Z';
}

struct Ending {
  const char* name;
  int signo;
  const char* told;     // what the shell says of a job this signal ended
  bool shellContinues;  // `kill` continues the job after it (TERM and HUP only)
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class KillSuspended : public ::testing::TestWithParam<Ending> {};

// `kill %1` sends the signal and, for TERM and HUP, a continue after it; the other
// signals wait for a continue, as they would for any stopped job. Continued, the game
// dies of the signal there, in the background, without taking the terminal from the
// shell once more (which would stop it again), and the shell reports it as any job a
// signal ended.
TEST_P(KillSuspended, EndsTheGameAndLeavesTheModes) {
  PtySession shell("/bin/bash", e2e::JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();
  StartAndSuspend(shell, atPrompt);
  const pid_t game = shell.GrandChild();
  ASSERT_GT(game, 0);

  const std::string kill = "kill -" + std::to_string(GetParam().signo) + " %1";
  shell.Send(GetParam().shellContinues ? kill + "\r" : kill + "; kill -CONT %1\r");
  EXPECT_TRUE(shell.WaitFor([&] { return !Lives(game); }, 3s)) << shell.Screen();
  EXPECT_TRUE(shell.WaitForTextAnywhere(GetParam().told, 2s)) << shell.Screen();
  EXPECT_FALSE(shell.OnAlternateScreen());
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt))
      << "at the prompt: " << e2e::DescribeModes(atPrompt)
      << "\nafter the kill: " << e2e::DescribeModes(shell.Modes());
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

constexpr Ending kEndings[] = {
    {"Term", SIGTERM, "Terminated", true},
    {"HangUp", SIGHUP, "Hangup", true},
    {"Interrupt", SIGINT, "Interrupt", false},
    {"Quit", SIGQUIT, "Quit", false},
    {"User1", SIGUSR1, "User defined signal 1", false},
};

INSTANTIATE_TEST_SUITE_P(Resume, KillSuspended, ::testing::ValuesIn(kEndings),
                         [](const auto& param) { return std::string(param.param.name); });

// A job sent on in the background (`bg`) is not the terminal's to draw on: the game
// waits, stopped, without raw mode or its screen, until `fg` brings it forward.
TEST(Resume, BgLeavesTheTerminalToTheShellUntilFg) {
  PtySession shell("/bin/bash", e2e::JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();
  StartAndSuspend(shell, atPrompt);

  // The shell tells of the stop at once (set -b): the second "Stopped" on screen.
  shell.Send("bg\r");
  ASSERT_TRUE(shell.WaitFor([&] { return Count(shell.Screen(), "Stopped") >= 2; }, 2s))
      << shell.Screen();
  EXPECT_FALSE(shell.OnAlternateScreen());
  EXPECT_TRUE(e2e::SameModes(shell.Modes(), atPrompt));

  shell.Send("fg\r");
  EXPECT_TRUE(shell.WaitFor([&] { return IsRaw(shell.Modes()); }, 2s));
  EXPECT_TRUE(shell.WaitFor(
      [&] { return shell.Text(4, 1, 32) == kTitleEdge && !shell.ScreenContains("Stopped"); }, 2s))
      << shell.Screen();
  shell.Send("\x03");
  EXPECT_TRUE(shell.WaitFor([&] { return e2e::SameModes(shell.Modes(), atPrompt); }, 1s));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

// An arrow typed in the same burst as `fg` and its Enter waits in the terminal while
// the shell resumes the game; the game reads it as a key.
TEST(Resume, ArrowTypedWithFgMovesTheTitlesArrow) {
  PtySession shell("/bin/bash", e2e::JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();
  StartAndSuspend(shell, atPrompt);

  shell.Send("fg\r\x1b[B");
  EXPECT_TRUE(shell.WaitForText(4, 13, kExitChosen, 3s)) << shell.Screen();
  shell.Send("z");
  EXPECT_TRUE(shell.WaitFor([&] { return e2e::SameModes(shell.Modes(), atPrompt); }, 2s));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

// Held by a stop from outside (kill -STOP, no shell taking the terminal), the game
// finds the arrow typed meanwhile waiting when it is continued, and reads it as a key.
TEST(Resume, ArrowTypedWhileHeldByAStopIsRead) {
  PtySession game(MORVEL_BINARY);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleEdge, 5s)) << game.Screen();
  ASSERT_TRUE(game.WaitFor([&] { return IsRaw(game.Modes()); }, 1s));

  game.Signal(SIGSTOP);
  ASSERT_TRUE(game.WaitFor([&] { return State(game.Pid()) == 'T'; }, 1s));
  game.Send("\x1b[B");
  game.Signal(SIGCONT);
  EXPECT_TRUE(game.WaitForText(4, 13, kExitChosen, 3s)) << game.Screen();
  game.Send("z");
  EXPECT_TRUE(game.WaitExit(2s).exited);
}

// Answers to the start-up questions that reach the terminal while a stop holds the
// game wait there unread, and the questions are asked again on the continue: both sets
// are read as answers, none of their bytes as keys of the name typed after them.
TEST(Resume, AnswersWaitingThroughAStopAreNoKeys) {
  e2e::SessionOptions options;
  options.answers = true;
  options.answerDelay = 300ms;
  PtySession game(MORVEL_BINARY, options);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleEdge, 5s)) << game.Screen();

  game.Signal(SIGSTOP);
  ASSERT_TRUE(game.WaitFor([&] { return State(game.Pid()) == 'T'; }, 1s));
  ASSERT_TRUE(game.WaitFor([&] { return !game.AnswersHeld(); }, 2s));
  game.Signal(SIGCONT);
  ASSERT_TRUE(game.WaitFor([&] { return game.Text(4, 1, 32) == kTitleEdge; }, 2s));

  game.Send("z");
  ASSERT_TRUE(game.WaitForText(0, 2, kNamePrompt, 3s)) << game.Screen();
  game.Send("ab");
  EXPECT_TRUE(
      game.WaitFor([&] { return game.ScreenContains(std::string(kNamePrompt) + "ab"); }, 2s))
      << game.Screen();
  // The second asking's answers come 300 ms after the continue: the name stays as typed.
  EXPECT_TRUE(game.WaitFor([&] { return !game.AnswersHeld(); }, 2s));
  game.Send("c");
  EXPECT_TRUE(game.WaitFor(
      [&] {
        return game.Text(0, 2, 24) == std::string(kNamePrompt) + "abc " && game.CursorVisible();
      },
      2s))
      << game.Screen();
  game.Send("\x03");
  EXPECT_TRUE(game.WaitExit(2s).KilledBy(SIGINT));
}

// The command, its Enter and the title's Z typed in one go: the Z waits in the
// terminal while the game starts, and starts a new game.
TEST(Start, TypeAheadReachesTheGame) {
  PtySession shell("/bin/bash", e2e::JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  const struct termios atPrompt = shell.Modes();

  shell.Send(Command() + "\rz");
  EXPECT_TRUE(shell.WaitForText(0, 2, kNamePrompt, 5s)) << shell.Screen();
  shell.Send("\x03");
  EXPECT_TRUE(shell.WaitFor([&] { return e2e::SameModes(shell.Modes(), atPrompt); }, 1s));
  shell.Send("exit\r");
  EXPECT_TRUE(shell.WaitExit(2s).exited);
}

}  // namespace
