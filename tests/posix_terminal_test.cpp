// The POSIX terminal on a pseudo-terminal: what it reads, what it writes, how it
// waits for a terminal that takes no more and acts on signals meanwhile, all in this
// process on one pty; and the entry point's safety net, whose cases (a game that
// throws, calls std::terminate or crashes still gives the terminal back before the
// process ends) each run in a child process on a pseudo-terminal of its own.
#include "console/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/posix/posix_signals.h"
#include "console/run_game.h"

namespace {

using console::PosixTerminal;
using namespace std::chrono_literals;

// What the terminal gets on xterm-256color (the tests' TERM) when the game takes it:
// the game's screen, paste marks, the questions (a glyph and its repeat on row 2, the
// cursor's place, its colour, synchronized output's mode, the device attributes), and
// the cursor in the console's light grey (its Cs). The restore text when the game
// gave no exit row and the terminal answered nothing: colours, cursor and its own
// colour (Cr), paste marks back, then the shell's screen.
constexpr char kQuestions[] = "\x1b[2Hx\x1b[1b\x1b[6n\x1b]12;?\a\x1b[?2026$p\x1b[c";
constexpr char kGreyCursor[] = "\x1b]12;rgb:c0/c0/c0\a";
const std::string kEnterText = std::string("\x1b[?1049h\x1b[?2004h") + kQuestions + kGreyCursor;
constexpr char kRestoreText[] = "\x1b[0m\x1b[?25h\x1b]112\a\x1b[?2004l\x1b[?1049l";

// Everything the pty's master side can read within `ms` of quiet.
std::string Drain(int master, int ms = 50) {
  std::string text;
  char buffer[65536];
  for (;;) {
    struct pollfd fd {
      master, POLLIN, 0
    };
    if (poll(&fd, 1, ms) <= 0) return text;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// `size` bytes from the pty's master side, or what came before it fell silent for
// seconds (a write that no longer comes).
std::string ReadBytes(int master, std::size_t size) {
  std::string text;
  char buffer[65536];
  while (text.size() < size) {
    struct pollfd fd {
      master, POLLIN, 0
    };
    if (poll(&fd, 1, 5000) <= 0) break;
    const std::size_t want = std::min(sizeof buffer, size - text.size());
    const ssize_t got = read(master, buffer, want);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// More than any pty holds unread: a write of it waits for room.
std::string Flood() {
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// One pty for the whole suite, made the controlling terminal of a session of this
// process's own, so that the terminal has a foreground (this process) as a game's
// has, and a resize signals this process. Each test takes it over with a
// PosixTerminal on its slave and gives it back.
class PtyTerminal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (master >= 0) return;  // set up by the other suite of this fixture
    // Fails for a process group's leader (a test started from a shell); a session's
    // leader without a terminal can still take the pty.
    setsid();
    // The pty's end would otherwise hang this process up when the suite is over.
    signal(SIGHUP, SIG_IGN);
    struct winsize size {};
    size.ws_col = 100;
    size.ws_row = 40;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    ownSession = ioctl(slave, TIOCSCTTY, 0) == 0 && tcgetpgrp(slave) == getpgrp();
    setenv("TERM", "xterm-256color", 1);
  }

  void SetUp() override {
    if (!ownSession) GTEST_SKIP() << "needs a session of its own: run it under ctest";
    ASSERT_EQ(tcgetattr(slave, &shellModes), 0);
    shellModes.c_cc[VERASE] = 0x08;  // not the pty's default: only a verbatim restore passes
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &shellModes), 0);
  }

  void TearDown() override {
    if (!ownSession) return;
    Drain(master, 200);
    struct termios modes;
    ASSERT_EQ(tcgetattr(slave, &modes), 0);
    EXPECT_EQ(modes.c_lflag, shellModes.c_lflag);
    EXPECT_EQ(modes.c_iflag, shellModes.c_iflag);
    EXPECT_EQ(modes.c_oflag, shellModes.c_oflag);
    EXPECT_EQ(0, memcmp(modes.c_cc, shellModes.c_cc, sizeof modes.c_cc));
  }

  static bool ownSession;
  static int master;
  static int slave;
  struct termios shellModes {};
};

bool PtyTerminal::ownSession = false;
int PtyTerminal::master = -1;
int PtyTerminal::slave = -1;

TEST_F(PtyTerminal, TakesTheTerminalInRawModeAndGivesItBackWhole) {
  {
    PosixTerminal terminal(slave, slave);
    EXPECT_EQ(ReadBytes(master, kEnterText.size()), kEnterText);
    struct termios raw;
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl+C and Ctrl+Z still signal
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(terminal.Size().columns, 100);
    EXPECT_EQ(terminal.Size().rows, 40);
    struct sigaction action;
    sigaction(SIGINT, nullptr, &action);
    EXPECT_NE(action.sa_handler, SIG_DFL);
  }
  // The modes are checked in TearDown; the signals are the process's own again.
  EXPECT_EQ(ReadBytes(master, sizeof kRestoreText - 1), kRestoreText);
  EXPECT_EQ(Drain(master), "");
  struct sigaction action;
  sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

TEST_F(PtyTerminal, ReadsTheBytesWaitingWithoutEverBlocking) {
  PosixTerminal terminal(slave, slave);
  ReadBytes(master, kEnterText.size());
  unsigned char buffer[16];
  EXPECT_EQ(terminal.Read(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(terminal.WaitInput(20));
  const char typed[] = "z\x1b[A\r";
  ASSERT_EQ(write(master, typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
  ASSERT_TRUE(terminal.WaitInput(2000));
  // At most what fits, the rest at the next read, in order.
  ASSERT_EQ(terminal.Read(buffer, 2), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "z\x1b");
  ASSERT_EQ(terminal.Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "[A\r");
  EXPECT_EQ(terminal.Read(buffer, sizeof buffer), 0u);
}

TEST_F(PtyTerminal, WritesTheBytesAsGiven) {
  PosixTerminal terminal(slave, slave);
  ReadBytes(master, kEnterText.size());
  // No output processing: a line feed stays a line feed.
  const std::string picture = "\x1b[2;5H\x1b[0;97mHero\n\xe2\x96\x88";
  terminal.Write(picture.data(), picture.size());
  EXPECT_EQ(ReadBytes(master, picture.size()), picture);
  EXPECT_EQ(Drain(master), "");
}

TEST_F(PtyTerminal, AWriteTheTerminalCannotTakeWaitsForRoomAndLosesNothing) {
  PosixTerminal terminal(slave, slave);
  ReadBytes(master, kEnterText.size());
  const std::string flood = Flood();
  std::atomic<bool> draining{false};
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);
    draining = true;
    received = ReadBytes(master, flood.size());
  });
  terminal.Write(flood.data(), flood.size());
  // It cannot have finished before the terminal was read.
  EXPECT_TRUE(draining.load());
  reader.join();
  EXPECT_EQ(received.size(), flood.size());
  EXPECT_TRUE(received == flood);
}

TEST_F(PtyTerminal, AResizeWhileAWriteWaitsForRoomIsActedOnInTheWait) {
  PosixTerminal terminal(slave, slave);
  ReadBytes(master, kEnterText.size());
  ASSERT_FALSE(terminal.TakeRepaint());
  const std::string flood = Flood();
  std::thread reader([&] {
    std::this_thread::sleep_for(100ms);
    // The kernel signals the resize to the terminal's foreground: this process.
    struct winsize size {};
    size.ws_col = 132;
    size.ws_row = 50;
    ioctl(master, TIOCSWINSZ, &size);
    std::this_thread::sleep_for(100ms);
    ReadBytes(master, flood.size());
  });
  terminal.Write(flood.data(), flood.size());
  reader.join();
  // Nothing after the write looked at the signals: the wait for room did.
  EXPECT_TRUE(terminal.TakeRepaint());
  EXPECT_EQ(terminal.Size().columns, 132);
  EXPECT_EQ(terminal.Size().rows, 50);
  struct winsize size {};
  size.ws_col = 100;
  size.ws_row = 40;
  ioctl(master, TIOCSWINSZ, &size);
}

// Resumed (kill -STOP, then -CONT) while a write waits on a terminal that reads
// nothing: the retake waits a moment at most for room for its enter text, then throws
// away what the terminal had not read and sends the text whole; the rest of the
// waiting write, a picture drawn again anyway, is dropped instead of landing on the
// new one.
TEST_F(PtyTerminal, AResumeWhileAWriteWaitsForRoomRetakesWithoutWaitingForTheTerminal) {
  // Nothing answered the questions yet: they are asked again.
  const std::string kReenterText =
      std::string("\x1b[?1049l\x1b[?1049h\x1b[?2004h") + kQuestions + kGreyCursor;
  PosixTerminal terminal(slave, slave);
  ReadBytes(master, kEnterText.size());
  const std::string flood = Flood();
  std::atomic<bool> returned{false};
  std::atomic<bool> draining{false};
  std::thread resumer([&] {
    std::this_thread::sleep_for(100ms);
    kill(getpid(), SIGCONT);
    for (int i = 0; i < 100 && !returned.load(); ++i) std::this_thread::sleep_for(10ms);
    if (returned.load()) return;
    draining = true;  // the write still waits: let it end
    ReadBytes(master, flood.size());
  });
  terminal.Write(flood.data(), flood.size());
  returned = true;
  resumer.join();
  ASSERT_FALSE(draining.load()) << "the write waited for the terminal to read";
  EXPECT_TRUE(terminal.TakeRepaint());
  const std::string read = Drain(master, 200);
  EXPECT_LT(read.size(), flood.size() / 4);
  EXPECT_TRUE(read.ends_with(kReenterText))
      << testing::PrintToString(read.substr(read.size() - std::min<std::size_t>(read.size(), 60)));
}

// Answers as the key decoder finds them: the cursor's place from the row asked, the
// cursor's colour with the end it came with, synchronized output's mode, the device
// attributes.
console::TerminalAnswers Answers(int column, const char* colour, bool bel, int syncMode) {
  console::TerminalAnswers answers;
  answers.hasPosition = column > 0;
  answers.positionRow = 2;
  answers.positionColumn = column;
  answers.hasCursorColour = colour != nullptr;
  if (colour != nullptr) std::strcpy(answers.cursorColour, colour);
  answers.cursorColourByBel = bel;
  answers.hasSyncMode = syncMode >= 0;
  answers.syncMode = syncMode;
  answers.hasAttributes = true;
  return answers;
}

// What the answers change: the capabilities the renderer gets, the grey set where the
// description has no way to set it but the colour can be given back, and the restore
// text, with the colour answered back exactly (in the answer's own end) and
// synchronized output's end only where the mode was reported known. Each text goes out
// on every way out: the end, and a crash, whose handler sends the text prebuilt.
TEST_F(PtyTerminal, TheAnswersDecideTheCapabilitiesAndTheRestoreText) {
  struct Case {
    const char* name;
    const char* term;
    console::TerminalAnswers answers;
    bool repeat;
    bool sync;
    const char* written;  // on taking the answers
    const char* restore;
  };
  const Case cases[] = {
      {"xterm draws the repeat, knows the marks, answers with BEL", "xterm-256color",
       Answers(3, "rgb:ffff/0000/ffff", true, 2), true, true, "",
       "\x1b[0m\x1b[?25h\x1b]12;rgb:ffff/0000/ffff\a\x1b[?2026l\x1b[?2004l\x1b[?1049l"},
      {"no repeat drawn, the mode not known, answered with ST", "xterm-256color",
       Answers(2, "rgb:0000/0000/0000", false, 0), false, false, "",
       "\x1b[0m\x1b[?25h\x1b]12;rgb:0000/0000/0000\x1b\\\x1b[?2004l\x1b[?1049l"},
      {"only the attributes: terminfo's reset, nothing more", "xterm-256color",
       Answers(0, nullptr, false, -1), false, false, "", kRestoreText},
      {"no Cs or rep, a colour answered: the grey is set", "screen-256color",
       Answers(3, "rgb:aaaa/aaaa/aaaa", false, 4), false, false, "\x1b]12;rgb:c0/c0/c0\x1b\\",
       "\x1b[0m\x1b[?25h\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\\x1b[?2004l\x1b[?1049l"},
      {"no Cs and no colour: the terminal's own stays", "screen-256color",
       Answers(3, nullptr, false, 1), false, true, "",
       "\x1b[0m\x1b[?25h\x1b[?2026l\x1b[?2004l\x1b[?1049l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("TERM", c.term, 1);
    for (const bool crash : {false, true}) {
      SCOPED_TRACE(crash ? "crash" : "end");
      if (crash) {
        EXPECT_EXIT(
            {
              PosixTerminal terminal(slave, slave);
              terminal.Answered(c.answers);
              raise(SIGABRT);  // a sent SIGSEGV would meet the sanitizers' own handler
            },
            ::testing::KilledBySignal(SIGABRT), "");
      } else {
        PosixTerminal terminal(slave, slave);
        EXPECT_TRUE(terminal.AwaitsAnswers());
        EXPECT_FALSE(terminal.Capabilities().repeat);
        EXPECT_FALSE(terminal.Capabilities().synchronizedOutput);
        Drain(master);
        terminal.Answered(c.answers);
        EXPECT_FALSE(terminal.AwaitsAnswers());
        EXPECT_EQ(terminal.Capabilities().repeat, c.repeat);
        EXPECT_EQ(terminal.Capabilities().synchronizedOutput, c.sync);
        EXPECT_EQ(Drain(master), c.written);
        // Nothing after the attributes is taken: another colour changes nothing.
        terminal.Answered(Answers(2, "rgb:1111/1111/1111", true, 1));
        EXPECT_EQ(terminal.Capabilities().repeat, c.repeat);
      }
      EXPECT_TRUE(Drain(master, 200).ends_with(c.restore));
    }
  }
  setenv("TERM", "xterm-256color", 1);
}

// A resume after the answers came asks nothing again: the same terminal answers the
// same. The grey is set again, as the suspend gave the player's colour back.
TEST_F(PtyTerminal, AResumeAfterTheAnswersAsksNothingAgain) {
  PosixTerminal terminal(slave, slave);
  ReadBytes(master, kEnterText.size());
  terminal.Answered(Answers(3, "rgb:ffff/0000/ffff", true, 2));
  kill(getpid(), SIGCONT);
  EXPECT_FALSE(terminal.WaitInput(100));
  EXPECT_TRUE(terminal.TakeRepaint());
  EXPECT_EQ(Drain(master), std::string("\x1b[?1049l\x1b[?1049h\x1b[?2004h") + kGreyCursor);
}

// Signals sent while nobody reads the terminal, and the one the game must die of.
struct StallCase {
  const char* name;
  int signals[2];  // sent in this order, 0 for none
  int deadly;
};

const StallCase kStallCases[] = {
    {"Term", {SIGTERM, 0}, SIGTERM},
    {"Hangup", {SIGHUP, 0}, SIGHUP},
    // A resume retakes the terminal in the middle of the stall; the kill already
    // waiting behind it still counts.
    {"ContinueThenTerm", {SIGCONT, SIGTERM}, SIGTERM},
    // A suspend with no shell to stop the game (its process group has none) gives the
    // terminal back and takes it again; the kill behind it still counts.
    {"SuspendThenTerm", {SIGTSTP, SIGTERM}, SIGTERM},
};

void PrintTo(const StallCase& stall, std::ostream* out) {
  *out << stall.name;
}

class PtyTerminalDeathTest : public PtyTerminal, public ::testing::WithParamInterface<StallCase> {};

// A kill while nobody reads the terminal: the game does not stay in its write, it
// gives the terminal's modes back and dies of the signal, and what the terminal reads
// once it reads again ends in the restore text, whole.
TEST_P(PtyTerminalDeathTest, AKillWhileAWriteWaitsForRoomEndsTheGame) {
  const StallCase& stall = GetParam();
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_DFL);  // the game's own hang-up, not the suite's
        PosixTerminal terminal(slave, slave);
        // All of them wait in the pipe before the game wakes: they stay pending until
        // the killer lets them in, one after the other, and its own thread runs their
        // handlers.
        sigset_t sent;
        sigemptyset(&sent);
        for (int signo : stall.signals) {
          if (signo != 0) sigaddset(&sent, signo);
        }
        pthread_sigmask(SIG_BLOCK, &sent, nullptr);
        std::thread killer([&stall, sent] {
          std::this_thread::sleep_for(100ms);
          for (int signo : stall.signals) {
            if (signo != 0) kill(getpid(), signo);
          }
          // In the order sent: let in together, the lowest number would come first.
          for (int signo : stall.signals) {
            sigset_t one;
            sigemptyset(&one);
            if (signo != 0) sigaddset(&one, signo);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
          }
          std::this_thread::sleep_for(2s);
          _exit(3);  // still in the write: the kill was not acted on
        });
        killer.detach();
        const std::string flood = Flood();
        terminal.Write(flood.data(), flood.size());
        _exit(0);  // the write came back: the kill was not acted on
      },
      ::testing::KilledBySignal(stall.deadly), "");
  const std::string read = Drain(master, 200);
  EXPECT_TRUE(read.ends_with(kRestoreText))
      << testing::PrintToString(read.substr(read.size() - std::min<std::size_t>(read.size(), 60)));
}

// An ending signal is the next one the terminal acts on, whatever waits before it:
// a storm of resizes that even fills the pipe does not hold up a kill.
TEST(Signals, AnEndingSignalWinsOverThoseWaitingBeforeIt) {
  ASSERT_TRUE(console::OpenSignalPipe());
  console::TakeSignals(true);
  raise(SIGWINCH);
  raise(SIGCONT);
  EXPECT_EQ(console::TakeSignal(), SIGWINCH);
  for (int i = 0; i < 100000; ++i) raise(SIGWINCH);  // more than any pipe holds
  raise(SIGTERM);
  EXPECT_EQ(console::EndingSignal(), SIGTERM);
  EXPECT_EQ(console::TakeSignal(), SIGTERM);
  console::GiveBackSignals();
  EXPECT_EQ(console::EndingSignal(), 0);
  EXPECT_TRUE(console::IsDefault(SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Stall, PtyTerminalDeathTest, ::testing::ValuesIn(kStallCases),
                         [](const ::testing::TestParamInfo<StallCase>& test) {
                           return std::string(test.param.name);
                         });

// A terminal that cannot be taken says so in the words of what it was given: the
// process's own descriptors are its standard input and output (what a player sees,
// checked through the program in robustness_e2e_test.cpp); any other pair is the
// game's input and output.
TEST(PosixTerminalDeathTest, ARefusalNamesTheDescriptorsItWasGiven) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  int firstMaster = -1, firstSlave = -1, secondMaster = -1, secondSlave = -1;
  ASSERT_EQ(openpty(&firstMaster, &firstSlave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&secondMaster, &secondSlave, nullptr, nullptr, nullptr), 0);
  struct Case {
    const char* what;
    int in;
    int out;
    bool asStandardStreams;  // moved onto descriptors 0 and 1 first
    const char* line;
  };
  const Case cases[] = {
      {"pipe as the process's own", ends[0], ends[1], true,
       "morvel: standard input and output must be a terminal\n"},
      {"pipe", ends[0], ends[1], false, "morvel: the game's input and output must be a terminal\n"},
      {"two terminals", firstSlave, secondSlave, false,
       "morvel: the game's input and output must be the same terminal\n"},
  };
  for (const Case& refusal : cases) {
    SCOPED_TRACE(refusal.what);
    EXPECT_EXIT(
        {
          int in = refusal.in;
          int out = refusal.out;
          if (refusal.asStandardStreams) {
            in = dup2(in, STDIN_FILENO);
            out = dup2(out, STDOUT_FILENO);
          }
          PosixTerminal terminal(in, out);
        },
        ::testing::ExitedWithCode(console::kExitNoTerminal), std::string("^") + refusal.line + "$");
  }
  for (int fd : {ends[0], ends[1], firstMaster, firstSlave, secondMaster, secondSlave}) close(fd);
}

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
                         [](const ::testing::TestParamInfo<Failure>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
