// The real terminal's waits, through a probe program on a pseudo-terminal: a resize
// or a continue cuts a Sleep or a WaitInput short at once, with a repaint due, so the
// picture can be drawn again without waiting out the story's second; a wait nothing
// disturbs lasts its time, and a key ends WaitInput as input.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

struct WaitCase {
  const char* name;
  const char* call;  // "sleep" or "wait"
  const char* ms;
  std::function<void(PtySession&)> act;
  const char* result;
};

void PrintTo(const WaitCase& row, std::ostream* out) {
  *out << row.name;
}

class Waits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Waits, EndAsTheTerminalChanges) {
  const WaitCase& row = GetParam();
  e2e::SessionOptions options;
  options.args = {row.call, row.ms};
  PtySession probe(MORVEL_PROBE, options);
  ASSERT_TRUE(
      probe.WaitFor([&] { return probe.Output().find("probe ready") != std::string::npos; }, 5s));

  row.act(probe);
  e2e::ExitResult end = probe.WaitExit(1s);
  ASSERT_TRUE(end.Exited(0)) << end.Describe();
  EXPECT_NE(probe.Output().find(row.result), std::string::npos) << probe.Output();
}

void Nothing(PtySession&) {}

const WaitCase kWaits[] = {
    {"SleepCutShortByResize", "sleep", "10000", [](PtySession& p) { p.Resize(100, 40); },
     "probe false repaint=1"},
    {"SleepCutShortByContinue", "sleep", "10000", [](PtySession& p) { p.Signal(SIGCONT); },
     "probe false repaint=1"},
    {"SleepLastsItsTime", "sleep", "200", Nothing, "probe true repaint=0"},
    {"WaitInputCutShortByResize", "wait", "10000", [](PtySession& p) { p.Resize(100, 40); },
     "probe false repaint=1"},
    {"WaitInputEndsOnAKey", "wait", "10000", [](PtySession& p) { p.Send("x"); },
     "probe true repaint=0"},
    {"WaitInputTimesOut", "wait", "200", Nothing, "probe false repaint=0"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, Waits, ::testing::ValuesIn(kWaits),
                         [](const ::testing::TestParamInfo<WaitCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
