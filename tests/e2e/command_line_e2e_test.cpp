// The command line: --help and --version print on standard output and end with
// status 0, with or without a terminal (status 2 and one line on standard error when
// that output cannot be written); any other argument is named in one line on
// standard error, with status 2. None of them touches the terminal: not a byte on it,
// its modes as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

// Stands for the usage text, which is checked by its content.
constexpr const char* kUsage = nullptr;

struct Invocation {
  const char* name;
  std::vector<std::string> args;
  bool stdinFromPipe;  // no terminal at all
  int status;
  const char* out;  // kUsage, or exactly this text
  const char* err;
};

void PrintTo(const Invocation& row, std::ostream* out) {
  *out << row.name;
}

class CommandLine : public ::testing::TestWithParam<Invocation> {};

TEST_P(CommandLine, PrintsOnTheRightStreamAndLeavesTheTerminalAlone) {
  const Invocation& row = GetParam();
  e2e::SessionOptions options;
  options.args = row.args;
  options.stdinFromPipe = row.stdinFromPipe;
  options.stdoutToPipe = true;
  options.stderrToPipe = true;
  PtySession game(MORVEL_BINARY, options);
  e2e::ExitResult end = game.WaitExit(5s);

  ASSERT_TRUE(end.Exited(row.status)) << end.Describe();
  if (row.out == kUsage) {
    // What the game is, the keys of every screen, and where to read more.
    for (const char* piece : {"role-playing game", "Usage: morvel", "Up, Down", "Z confirms",
                              "Backspace", "Enter", "Left, Right", "arrow keys", "S in places",
                              "Ctrl+C", "Ctrl+Z", "man morvel", "--screen-reader"}) {
      EXPECT_NE(game.PipedOut().find(piece), std::string::npos) << piece << " in\n"
                                                                << game.PipedOut();
    }
    EXPECT_EQ(game.PipedOut().find('\x1b'), std::string::npos);
  } else {
    EXPECT_EQ(game.PipedOut(), row.out);
  }
  EXPECT_EQ(game.PipedErr(), row.err);
  EXPECT_EQ(game.Output(), "");
  ASSERT_TRUE(end.modesRead);
  EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()));
}

const Invocation kInvocations[] = {
    {"Help", {"--help"}, false, 0, kUsage, ""},
    {"HelpWithoutTerminal", {"--help"}, true, 0, kUsage, ""},
    {"Version", {"--version"}, false, 0, "morvel " MORVEL_VERSION "\n", ""},
    {"VersionWithoutTerminal", {"--version"}, true, 0, "morvel " MORVEL_VERSION "\n", ""},
    // The option that plays does not hold up one that prints, before it or after.
    {"ScreenReaderThenHelp", {"--screen-reader", "--help"}, true, 0, kUsage, ""},
    {"VersionThenScreenReader",
     {"--version", "--screen-reader"},
     true,
     0,
     "morvel " MORVEL_VERSION "\n",
     ""},
    {"ScreenReaderAndUnknown",
     {"--screen-reader", "-x"},
     false,
     2,
     "",
     "morvel: unknown argument '-x' (see morvel --help)\n"},
    {"UnknownOption", {"-x"}, false, 2, "", "morvel: unknown argument '-x' (see morvel --help)\n"},
    {"UnknownWord", {"foo"}, false, 2, "", "morvel: unknown argument 'foo' (see morvel --help)\n"},
    // Windows' way of asking for the help is the Windows game's alone.
    {"WindowsHelpIsNoOptionHere",
     {"/?"},
     false,
     2,
     "",
     "morvel: unknown argument '/?' (see morvel --help)\n"},
    // A wrong argument anywhere wins over --help: nothing is printed but the error.
    {"HelpAndUnknown",
     {"--help", "foo"},
     false,
     2,
     "",
     "morvel: unknown argument 'foo' (see morvel --help)\n"},
    // A control byte in the argument is shown, not sent to the terminal as a command.
    {"UnknownWithEscape",
     {"\x1b[2J"},
     false,
     2,
     "",
     "morvel: unknown argument '?[2J' (see morvel --help)\n"},
};

INSTANTIATE_TEST_SUITE_P(Start, CommandLine, ::testing::ValuesIn(kInvocations),
                         [](const ::testing::TestParamInfo<Invocation>& row) {
                           return std::string(row.param.name);
                         });

struct Unwritten {
  int status;
  std::string err;
};

// Runs the game with `argument` and its standard output on /dev/full (or closed),
// standard error into a pipe.
Unwritten RunWithoutOutput(const char* argument, bool closed) {
  int err[2];
  if (pipe(err) != 0) return {-1, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (closed) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string program = MORVEL_BINARY;
  std::string option = argument;
  char* const argv[] = {program.data(), option.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  Unwritten result{-1, ""};
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
    result.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

// A help or version text that cannot be written (a full disk, a closed output) is no
// success: one line on standard error says why, and the status is the one of a game
// that could not start.
TEST(CommandLineOutput, AFailedWriteIsOneLineOnStandardErrorAndStatusTwo) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    Unwritten full = RunWithoutOutput(argument, false);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "morvel: write error: No space left on device\n");
    Unwritten closed = RunWithoutOutput(argument, true);
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "morvel: write error: Bad file descriptor\n");
  }
}

}  // namespace
