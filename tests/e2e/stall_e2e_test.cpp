// A terminal whose reader has stopped (a frozen window, a stalled connection) while
// the game draws, its writes blocked: a kill or a suspend still ends or stops the game
// within a second, whatever other signals wait before it, and once the terminal reads
// again it gets the game's restore text whole, never cut inside an escape sequence:
// the shell's screen back, the cursor shown, paste marks and synchronized output off,
// and the first byte of what follows (the shell's "Terminated") left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>
#include <thread>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

constexpr const char* kTitleTop = "--------------------------------";

// Whether the last time the game's bytes turned `mode` on, they turned it off after.
bool LeftOff(const std::string& output, const std::string& mode) {
  const std::size_t on = output.rfind("\x1b[" + mode + "h");
  const std::size_t off = output.rfind("\x1b[" + mode + "l");
  return off != std::string::npos && (on == std::string::npos || off > on);
}

// Whether `mode` is off at the end: never turned on, or turned off after the last time.
bool NotLeftOn(const std::string& output, const std::string& mode) {
  return output.find("\x1b[" + mode + "h") == std::string::npos || LeftOff(output, mode);
}

// What a terminal shows of `output` followed by `after`: the game's bytes, then what
// the shell writes once the game is gone.
std::string ShownAfter(const std::string& output, const std::string& after, int columns, int rows) {
  e2e::Emulator emulator(columns, rows);
  emulator.Feed(output);
  emulator.Feed(after);
  return emulator.Screen();
}

// Everything the terminal is left with once it reads again after the game ended or
// stopped in a stall.
void ExpectGivenBackWhole(const PtySession& session) {
  const std::string& output = session.Output();
  EXPECT_FALSE(session.OnAlternateScreen());
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_TRUE(session.PenIsDefault());
  EXPECT_TRUE(LeftOff(output, "?2004")) << "paste marks left on";
  EXPECT_TRUE(NotLeftOn(output, "?2026")) << "a synchronized update left open";
  EXPECT_TRUE(LeftOff(output, "?1049")) << "the game's screen not left";
}

struct StallCase {
  const char* name;
  int deadly;  // sent once the game's writes block; it must die of it
  int before;  // sent `times` times just before it (0: none)
  int times = 0;
};

void PrintTo(const StallCase& stall, std::ostream* out) {
  *out << stall.name;
}

const StallCase kStallCases[] = {
    {"Term", SIGTERM, 0},
    {"Int", SIGINT, 0},
    {"Hup", SIGHUP, 0},
    // Each resume retakes the terminal, and its own write meets the full buffer: the
    // kill behind them must still end the game.
    {"ContinuedThenTerm", SIGTERM, SIGCONT, 20},
    // Suspends that no shell acts on (the game's process group has none): each gives
    // the terminal back and takes it again, and the kill behind them still counts.
    {"SuspendedWithNobodyToStopThenTerm", SIGTERM, SIGTSTP, 100},
};

class StalledReader : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledReader, AKillEndsTheGameWithinASecondAndTheTerminalGetsItsRestoreWhole) {
  const StallCase& stall = GetParam();
  PtySession game(MORVEL_BINARY);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();
  ASSERT_TRUE(game.Stall(game.Pid())) << "the terminal still takes everything the game writes";
  game.WaitFor([] { return false; }, 300ms);  // stalled for a while

  for (int i = 0; i < stall.times; ++i) {
    game.Signal(stall.before);
    std::this_thread::sleep_for(1ms);  // one at a time: none merges with the one before
  }
  game.Signal(stall.deadly);
  e2e::ExitResult end = game.WaitExit(1s);  // reads the terminal again once it is over

  ASSERT_TRUE(end.exited) << "still running a second after the signal";
  EXPECT_TRUE(end.KilledBy(stall.deadly)) << end.Describe();
  ASSERT_TRUE(end.modesRead);
  EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()));
  EXPECT_LT(end.CpuTime(), 300ms) << "the game spun while the terminal took nothing";
  ExpectGivenBackWhole(game);
  // The restore text is the last the game wrote, and nothing of it is left unfinished
  // to swallow the shell's next byte.
  const std::string& output = game.Output();
  EXPECT_TRUE(output.ends_with("\x1b[?1049l"))
      << "the stream ends in: " << testing::PrintToString(output.substr(output.size() - 40));
  EXPECT_NE(ShownAfter(output, "Terminated", game.Columns(), game.Rows()).find("Terminated"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Title, StalledReader, ::testing::ValuesIn(kStallCases),
                         [](const ::testing::TestParamInfo<StallCase>& row) {
                           return std::string(row.param.name);
                         });

// Under a shell with job control a suspend does stop the game: it gives the terminal
// back whole before it stops, so the shell's report lands on its own screen intact.
TEST(StalledReaderUnderAShell, ASuspendStopsTheGameWithinASecondAndGivesTheTerminalBackWhole) {
  PtySession shell("/bin/bash", e2e::JobControlShell());
  ASSERT_TRUE(shell.WaitForText(0, 0, "$ ", 5s)) << shell.Screen();
  shell.Send(std::string("'") + MORVEL_BINARY + "'\r");
  ASSERT_TRUE(shell.WaitForText(4, 1, kTitleTop, 5s)) << shell.Screen();
  const pid_t game = shell.GrandChild();
  ASSERT_GT(game, 0);
  ASSERT_TRUE(shell.Stall(game)) << "the terminal still takes everything the game writes";
  shell.WaitFor([] { return false; }, 300ms);

  kill(game, SIGTSTP);
  const bool stopped = shell.WaitFor([&] { return e2e::ProcessState(game) == 'T'; }, 1s);
  shell.SetReading(true);
  const bool reported = shell.WaitForTextAnywhere("Stopped", 2s);
  kill(game, SIGKILL);
  ASSERT_TRUE(stopped) << "not stopped a second after the suspend";
  ASSERT_TRUE(reported) << shell.Screen();
  ExpectGivenBackWhole(shell);
  // The job's line starts with its number in brackets: a sequence left open by the
  // game would have taken the '[' as its own.
  bool whole = false;
  for (int row = 0; row < shell.Rows(); ++row) {
    const std::string line = shell.Row(row);
    if (line.find("Stopped") != std::string::npos) whole = line.starts_with("[1]+");
  }
  EXPECT_TRUE(whole) << shell.Screen();
  shell.Send("exit\r");
  shell.WaitExit(2s);
}

}  // namespace
