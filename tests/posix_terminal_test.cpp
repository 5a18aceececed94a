// The entry point's safety net on the real terminal: a game that throws, calls
// std::terminate or crashes still gives the terminal back before the process ends.
// Each case runs in a child process on a pseudo-terminal of its own.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/run_game.h"

namespace {

// The game must be running on a raw terminal when it fails, or the test shows nothing.
void RequireRaw() {
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0 || (modes.c_lflag & ICANON) != 0) _exit(99);
}

struct Failure {
  const char* name;
  void (*game)();
  int exitCode;  // -1: killed by `signal`
  int signal;
  const char* errorLine;
};

void PrintTo(const Failure& failure, std::ostream* out) {
  *out << failure.name;
}

const Failure kFailures[] = {
    {"Returns", [] { RequireRaw(); }, 0, 0, ""},
    {"ThrowsStdException",
     [] {
       RequireRaw();
       throw std::runtime_error("the map ran out");
     },
     console::kExitFailure, 0, "morvel: stopped by an internal error: the map ran out\n"},
    {"ThrowsAnythingElse",
     [] {
       RequireRaw();
       throw 42;
     },
     console::kExitFailure, 0, "morvel: stopped by an internal error\n"},
    {"CallsTerminate",
     [] {
       RequireRaw();
       std::terminate();
     },
     -1, SIGABRT, "morvel: stopped by an internal error\n"},
};

class SafetyNet : public ::testing::TestWithParam<Failure> {};

TEST_P(SafetyNet, RestoresTheTerminalBeforeTheProcessEnds) {
  const Failure& failure = GetParam();
  int master = -1, slave = -1;
  struct winsize size {};
  size.ws_col = 120;
  size.ws_row = 30;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  struct termios before;
  tcgetattr(slave, &before);
  before.c_cc[VERASE] = 0x08;  // not the pty's default: only a verbatim restore passes
  tcsetattr(slave, TCSANOW, &before);
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const int keptSlave = dup(slave);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    close(keptSlave);
    close(errors[0]);
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    if (login_tty(slave) != 0) _exit(98);
    dup2(errors[1], STDERR_FILENO);
    setenv("TERM", "xterm-256color", 1);
    console::ConsoleInit();
    console::RunGame(failure.game);
  }
  close(slave);
  close(errors[1]);

  // Keep the terminal's output flowing while the child runs, then collect its end.
  int status = 0;
  for (int tries = 0; tries < 500; ++tries) {
    char buffer[4096];
    struct pollfd fd {
      master, POLLIN, 0
    };
    if (poll(&fd, 1, 10) > 0 && read(master, buffer, sizeof buffer) < 0 && errno != EAGAIN) {
      // Nothing more will come from the terminal; just wait below.
    }
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  std::string errorText;
  char buffer[256];
  for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;) {
    errorText.append(buffer, static_cast<std::size_t>(got));
  }
  struct termios after;
  ASSERT_EQ(tcgetattr(keptSlave, &after), 0);
  close(keptSlave);
  close(master);
  close(errors[0]);

  if (failure.exitCode >= 0) {
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), failure.exitCode);
  } else {
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), failure.signal);
  }
  EXPECT_EQ(errorText, failure.errorLine);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(0, memcmp(after.c_cc, before.c_cc, sizeof(before.c_cc)));
}

INSTANTIATE_TEST_SUITE_P(Game, SafetyNet, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<Failure>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
