// The measurement program: plays the same fixed sessions on the game binary and on
// its full-repaint build, each in a 120 x 30 pseudo-terminal, replays the screens the
// game showed through ncurses, and prints its tables: per session, per single moment
// (the naming screen, the first village frames, the way into the forest, a battle's
// start), per terminal type (the game and ncurses each use what the type's terminal
// description allows; the game as far as the terminal's answers to its questions,
// given as that terminal gives them, confirm it, and again on a terminal that answers
// nothing), the whole play on a 9600-baud line, and the same screens
// against the fewest bytes that show them in each terminal class (fewest_bytes.h),
// with where the bytes go in ours and in the fewest. It measures and
// asserts nothing; a session that cannot be played (the game did not show what was
// expected) ends the program with status 1 and says where.
//
//   morvel_measure [--dump <session>]... [--over BYTES] [--worst <n>] [game] [full-repaint game]
//
// --dump prints the first and the largest flush of a session or moment (by the start
// of its name): ours, what ncurses wrote for the same screen on xterm-256color, and the
// fewest-bytes stream for it; with --over, every flush of it longer than BYTES (ours
// only). --worst prints, for each terminal class, the n flushes where ours sends the
// most bytes beyond the fewest, with both streams.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "emulator.h"
#include "fewest_bytes.h"
#include "harness/pty_session.h"
#include "harness/route.h"
#include "ncurses_replay.h"
#include "recorder.h"

namespace bench {
namespace {

constexpr int kColumns = 120;
constexpr int kRows = 30;
constexpr int kIdleMs = 3000;
constexpr int kForestSteps = 100;
constexpr int kTitlePauseMs = 17;

using e2e::route::kDown;
using e2e::route::kForestDoor;
using e2e::route::kForestMiddleDoor;
using e2e::route::kLeft;
using e2e::route::kRight;
using e2e::route::kStartUpPresses;
using e2e::route::kUp;
using e2e::route::kVillageStart;

struct Span {
  Probe begin;
  Probe end;
};

// One kind of play, measured over one or more stretches.
struct Session {
  std::string name;
  int pausesPerFrame;  // a battle frame pauses twice (30 and 5 ms)
  std::vector<Span> spans;
};

struct Run {
  std::string term;       // the TERM the game ran with
  bool answered = false;  // the terminal answered the game's questions
  std::vector<Session> sessions;
  std::vector<Session> moments;     // one-off changes of the whole picture
  std::vector<double> latenciesMs;  // key press to first byte, forest steps
  double startMs = 0;               // start to the first byte (the switch to the game's screen)
  double titleMs = 0;               // start to the first byte of the title's first frame
  long peakRssKiB = 0;              // VmHWM just before the end
  double cpuMs = 0;                 // the whole run, from wait4
};

// The session being played, shown when the play goes wrong.
const e2e::PtySession* playing = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "morvel_measure: %s\n", what);
  if (playing != nullptr) std::fprintf(stderr, "%s\n", playing->Screen().c_str());
  std::exit(1);
}

void Expect(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// A fixed sequence of waits before key presses, so presses land at every phase of
// the frame and both builds get the same ones.
struct Jitter {
  std::uint32_t seed = 12345;
  int NextMs(int below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(below));
  }
};

class Player {
 public:
  Player(Recorder& recorder, Run& run) : r_(recorder), s_(recorder.session()), run_(run) {}

  // `started`: just before the child was spawned.
  void Play(std::int64_t started) {
    Expect(r_.WaitFor([&] { return s_.Row(10).find("--START--") != std::string::npos; }, 3000),
           "the title did not appear");
    run_.startMs = static_cast<double>(r_.firstByteNs() - started) / 1e6;
    run_.titleMs = static_cast<double>(r_.flushes().back().startNs - started) / 1e6;
    r_.Quiet(100);
    Measure("title, idle 3 s", 1, [&] { r_.PumpFor(kIdleMs); });

    Moment("naming screen (Z on START)", [&] {
      r_.Send("z");
      Expect(WaitText("What's your name"), "no name prompt after START");
    });
    r_.Send("bench\r");
    Expect(WaitText("(Enter to continue)", 6000), "the intro story did not finish");
    r_.Quiet(100);
    Moment("first village frames (the intro's Enter)", [&] {
      r_.Send("\r");
      Expect(WaitText("left & right to move"), "the village did not appear");
    });
    Measure("village, idle 3 s", 1, [&] { r_.PumpFor(kIdleMs); });

    // The first five presses only wind up the start-up counter; none moves.
    for (int i = 0; i < kStartUpPresses; ++i) {
      r_.Send(kRight);
      r_.PumpFor(45);
    }
    Expect(HeroColumn() == kVillageStart, "the hero moved during the start-up presses");
    Measure("village, 23 steps", 1, [&] {
      while (HeroColumn() < kForestDoor) Step(kRight, false);
    });

    Moment("village to forest (Up on the door)", [&] {
      r_.Send(kUp);
      Expect(
          r_.WaitFor([&] { return s_.Text(26, 3, 1) == "@" && HeroColumn() == kForestMiddleDoor; },
                     2000),
          "forest 1 did not appear");
    });
    Measure("forest, idle 3 s", 1, [&] { r_.PumpFor(kIdleMs); });

    // Walk until the first battle; with the game's fixed random sequence it is the
    // fifth step, against a slime.
    for (int i = 0; i < 20 && !InBattle(); ++i) {
      Session start{"battle start (the step, both its pictures)", 0, {Span{r_.Take(), {}}}};
      Step(kLeft, false);
      if (!InBattle()) continue;
      r_.Quiet(200);
      start.spans.back().end = r_.Take();
      run_.moments.push_back(start);
    }
    Expect(InBattle(), "no battle within 20 forest steps");
    Measure("battle, idle 3 s", 2, [&] { r_.PumpFor(kIdleMs); });
    Measure("battle, 10 actions", 2, [&] { FightTenActions(); });

    // The steps and the battles they start are told apart: the battle stretches,
    // from the battle's picture to the forest's again, are a session of their own.
    Session walk{"forest, 100 steps", 1, {}};
    Session runs{"", 2, {}};
    walk.spans.push_back(Span{r_.Take(), {}});
    bool left = true;
    for (int step = 0; step < kForestSteps; ++step) {
      const int column = HeroColumn();
      if (column <= 10) left = false;
      if (column >= 46) left = true;
      Step(left ? kLeft : kRight, true);
      if (InBattle()) {
        walk.spans.back().end = r_.Take();
        runs.spans.push_back(Span{walk.spans.back().end, {}});
        RunAway();
        runs.spans.back().end = r_.Take();
        walk.spans.push_back(Span{runs.spans.back().end, {}});
        if (runs.spans.size() == 1) {
          run_.moments.push_back(
              Session{"running from a battle (two arrow moves, Z, the forest again)",
                      0,
                      {runs.spans.back()}});
        }
      }
    }
    r_.Quiet(20);
    walk.spans.back().end = r_.Take();
    runs.name = "forest, running from " + std::to_string(runs.spans.size()) + " battles";
    run_.sessions.push_back(walk);
    run_.sessions.push_back(runs);
  }

 private:
  // One change of the whole picture, from the key to a quiet terminal.
  template <typename Body>
  void Moment(const char* name, Body body) {
    Session moment{name, 0, {Span{r_.Take(), {}}}};
    body();
    r_.Quiet(200);
    moment.spans.back().end = r_.Take();
    run_.moments.push_back(moment);
  }

  template <typename Body>
  void Measure(const char* name, int pausesPerFrame, Body body) {
    Session session{name, pausesPerFrame, {Span{r_.Take(), {}}}};
    body();
    r_.Quiet(20);
    session.spans.back().end = r_.Take();
    run_.sessions.push_back(session);
  }

  bool WaitText(const char* text, int timeoutMs = 3000) {
    return r_.WaitFor([&] { return s_.ScreenContains(text); }, timeoutMs);
  }

  int HeroColumn() const {
    const std::string row = s_.Row(9);
    for (int column = 0; column < 60; ++column) {
      if (row[static_cast<std::size_t>(column)] == '>' ||
          row[static_cast<std::size_t>(column)] == '<') {
        return column;
      }
    }
    return -1;
  }

  bool InBattle() const {
    return s_.Row(9).find("Run Away") != std::string::npos &&
           s_.Row(7).find("Tackle") != std::string::npos;
  }

  // One press that moves the hero (or starts a battle); when `timed`, from a varied
  // moment of the frame, and its latency is kept.
  void Step(std::string_view key, bool timed) {
    const int before = HeroColumn();
    r_.PumpFor(timed ? jitter_.NextMs(40) : 5);
    const std::int64_t sent = r_.Send(key);
    const std::int64_t latency = r_.FirstByteAfter(sent, 1000);
    Expect(latency >= 0, "a step drew nothing");
    if (timed) run_.latenciesMs.push_back(static_cast<double>(latency) / 1e6);
    // A battle first blanks the screen for a frame: wait for its picture.
    Expect(r_.WaitFor(
               [&] {
                 const int now = HeroColumn();
                 return InBattle() || (now >= 0 && now != before);
               },
               1000),
           "a step did not move the hero");
    r_.Quiet(5);
  }

  // The action arrow's four places, by battle cursor.
  static int ArrowColumn(int action) { return action % 2 == 0 ? 30 : 40; }
  static int ArrowRow(int action) { return action < 2 ? 7 : 9; }
  bool ArrowAt(int action) const {
    return s_.Text(ArrowColumn(action), ArrowRow(action), 2) == "->";
  }

  // Moves the arrow from `cursor_` to `action`, one key per frame.
  void Select(int action) {
    while (cursor_ != action) {
      int next = cursor_;
      std::string_view key;
      if (ArrowRow(cursor_) != ArrowRow(action)) {
        key = ArrowRow(action) > ArrowRow(cursor_) ? kDown : kUp;
        next = (cursor_ + 2) % 4;
      } else {
        key = ArrowColumn(action) > ArrowColumn(cursor_) ? kRight : kLeft;
        next = cursor_ ^ 1;
      }
      const int from = cursor_;
      r_.Send(key);
      Expect(r_.WaitFor([&] { return ArrowAt(next) && !ArrowAt(from); }, 1000),
             "the action arrow did not move");
      cursor_ = next;
      r_.Quiet(5);
    }
  }

  // Z on the selected action, then any key for each message until the battle
  // screen is back (or the battle is over).
  void Act() {
    r_.Send("z");
    for (;;) {
      Expect(r_.WaitFor([&] { return !InBattle() || MessageWaiting(); }, 2000),
             "an action showed nothing");
      if (!InBattle()) return;
      const std::string message = s_.Row(11);
      r_.PumpFor(20);
      r_.Send("z");
      Expect(r_.WaitFor([&] { return s_.Row(11) != message; }, 2000), "a message did not go away");
      if (!MessageWaiting()) {
        r_.Quiet(5);
        return;
      }
    }
  }

  bool MessageWaiting() const { return s_.Row(11).find("> z <") != std::string::npos; }

  void FightTenActions() {
    cursor_ = 0;
    // Tackle 0, HydroPump 1, Purify 2, Run Away 3: nine blows and the way out, paid
    // for by the mana the tackles give back.
    const int actions[] = {0, 0, 1, 0, 2, 0, 1, 0, 0, 3};
    for (int action : actions) {
      Select(action);
      Act();
    }
    Expect(r_.WaitFor([&] { return !InBattle() && HeroColumn() > 0; }, 2000),
           "the battle did not end");
  }

  void RunAway() {
    r_.Quiet(5);
    cursor_ = 0;
    Select(3);
    r_.Send("z");
    Expect(r_.WaitFor([&] { return !InBattle() && HeroColumn() > 0; }, 2000),
           "running away did not end the battle");
    r_.Quiet(5);
  }

  Recorder& r_;
  e2e::PtySession& s_;
  Run& run_;
  Jitter jitter_;
  int cursor_ = 0;
};

// What the terminal a TERM names answers the game's questions, as measured (Debian 12,
// docs/TERMINAL.md): the cursor's place two columns on where the repeat was drawn, the
// cursor's colour, synchronized output's mode, the device attributes, in the order
// asked. The bench's terminal draws the repeat, as each of these does.
std::string AnswersOf(const std::string& term) {
  if (term == "xterm-256color") {
    return "\x1b[2;3R\x1b]12;rgb:0000/0000/0000\a\x1b[?2026;0$y"
           "\x1b[?64;1;2;6;9;15;16;17;18;21;22c";
  }
  if (term == "tmux-256color") return "\x1b[2;3R\x1b[?1;2c";
  if (term == "kitty" || term == "xterm-kitty") {
    return "\x1b[2;3R\x1b]12;rgb:cccc/cccc/cccc\x1b\\\x1b[?2026;2$y\x1b[?62;c";
  }
  // The Linux console draws no repeat and knows neither the colour nor the mode.
  if (term == "linux") return "\x1b[2;2R\x1b[?6c";
  return "";
}

// The game played on `term`, which answers its questions as that terminal does, or
// (`answered` false) answers nothing.
Run PlayOn(const std::string& program, const std::string& term, std::vector<ShownScreen>* screens,
           std::vector<Flush>* flushes, std::string* output, bool answered = true) {
  Run run;
  run.term = term;
  run.answered = answered;
  e2e::SessionOptions options;
  options.columns = kColumns;
  options.rows = kRows;
  options.env = {"TERM=" + term};
  const std::int64_t started = NowNs();
  e2e::PtySession session(program, options);
  Recorder recorder(session, screens != nullptr, answered ? AnswersOf(term) : std::string());
  playing = &session;
  Player(recorder, run).Play(started);
  run.peakRssKiB = PeakRssKiB(session.Pid());
  session.Signal(SIGTERM);
  const e2e::ExitResult end = session.WaitExit(std::chrono::milliseconds(2000));
  playing = nullptr;
  run.cpuMs = static_cast<double>(end.CpuTime().count());
  if (screens != nullptr) *screens = recorder.screens();
  *flushes = recorder.flushes();
  *output = session.Output();
  return run;
}

// The floor under every idle frame: CPU time (user and system) of a loop that does
// nothing but wait on two descriptors for `periodMs`, as the game's pause does, in
// microseconds per pass.
double IdleFloorUs(int periodMs, int passes) {
  int fds[2][2];
  if (pipe(fds[0]) != 0 || pipe(fds[1]) != 0) Fail("pipe");
  timespec begin{};
  timespec end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
  for (int i = 0; i < passes; ++i) {
    pollfd waits[2] = {{fds[0][0], POLLIN, 0}, {fds[1][0], POLLIN, 0}};
    poll(waits, 2, periodMs);
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  for (auto& pair : fds) {
    close(pair[0]);
    close(pair[1]);
  }
  const double ns = static_cast<double>(end.tv_sec - begin.tv_sec) * 1e9 +
                    static_cast<double>(end.tv_nsec - begin.tv_nsec);
  return ns / 1e3 / passes;
}

// The bytes of the flushes that started within a session, ours or (given what
// ncurses wrote for each of our flushes) ncurses'.
std::vector<std::size_t> FlushBytes(const Session& session, const std::vector<Flush>& flushes,
                                    const std::vector<std::string>* replayed) {
  std::vector<std::size_t> bytes;
  for (const Span& span : session.spans) {
    for (std::size_t i = span.begin.flushes; i < span.end.flushes; ++i) {
      if (replayed != nullptr && i >= replayed->size()) break;
      bytes.push_back(replayed != nullptr ? (*replayed)[i].size() : flushes[i].bytes);
    }
  }
  return bytes;
}

struct Spread {
  double median = 0;
  std::size_t max = 0;
  std::size_t total = 0;
};

// Bytes per frame: the flushes, and a zero for every frame that sent nothing.
Spread PerFrame(std::vector<std::size_t> bytes, std::size_t frames) {
  Spread spread;
  for (std::size_t b : bytes) {
    spread.total += b;
    spread.max = std::max(spread.max, b);
  }
  while (bytes.size() < frames) bytes.push_back(0);
  if (bytes.empty()) return spread;
  std::sort(bytes.begin(), bytes.end());
  const std::size_t n = bytes.size();
  spread.median =
      n % 2 == 1
          ? static_cast<double>(bytes[n / 2])
          : (static_cast<double>(bytes[n / 2 - 1]) + static_cast<double>(bytes[n / 2])) / 2.0;
  return spread;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t rank = static_cast<std::size_t>(
      std::max(0.0, std::ceil(p * static_cast<double>(values.size())) - 1.0));
  return values[std::min(rank, values.size() - 1)];
}

std::size_t Frames(const Session& s) {
  std::uint64_t pauses = 0;
  for (const Span& span : s.spans) pauses += span.end.pauses - span.begin.pauses;
  return static_cast<std::size_t>(pauses / static_cast<std::uint64_t>(s.pausesPerFrame));
}

double Seconds(const Session& s) {
  std::int64_t ns = 0;
  for (const Span& span : s.spans) ns += span.end.ns - span.begin.ns;
  return static_cast<double>(ns) / 1e9;
}

double CpuNs(const Session& s) {
  std::uint64_t ns = 0;
  for (const Span& span : s.spans) ns += span.end.cpuNs - span.begin.cpuNs;
  return static_cast<double>(ns);
}

std::string Ratio(std::size_t a, std::size_t b) {
  if (b == 0) return a == 0 ? "-" : "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%",
                100.0 * static_cast<double>(a) / static_cast<double>(b));
  return text;
}

std::string MedianMax(const Spread& s) {
  char text[48];
  std::snprintf(text, sizeof text, "%g / %zu", s.median, s.max);
  return text;
}

void Report(const Run& ours, const Run& full, const std::vector<Flush>& ourFlushes,
            const std::vector<Flush>& fullFlushes, const std::vector<std::string>& curses,
            double floorUs) {
  std::printf(
      "| session | frames | fps | bytes/frame median / max | full repaint | ncurses | "
      "ours / full | ours / ncurses | CPU us/frame (full) | CPU %% |\n");
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for (std::size_t i = 0; i < ours.sessions.size() && i < full.sessions.size(); ++i) {
    const Session& s = ours.sessions[i];
    const Session& f = full.sessions[i];
    const std::size_t frames = Frames(s);
    const Spread mine = PerFrame(FlushBytes(s, ourFlushes, nullptr), frames);
    const Spread theirs = PerFrame(FlushBytes(f, fullFlushes, nullptr), Frames(f));
    const Spread lib = PerFrame(FlushBytes(s, ourFlushes, &curses), frames);
    std::printf("| %s | %zu | %.1f | %s | %s | %s | %s | %s | %.1f (%.1f) | %.3f |\n",
                s.name.c_str(), frames, static_cast<double>(frames) / Seconds(s),
                MedianMax(mine).c_str(), MedianMax(theirs).c_str(), MedianMax(lib).c_str(),
                Ratio(mine.total, theirs.total).c_str(), Ratio(mine.total, lib.total).c_str(),
                frames > 0 ? CpuNs(s) / 1e3 / static_cast<double>(frames) : 0.0,
                Frames(f) > 0 ? CpuNs(f) / 1e3 / static_cast<double>(Frames(f)) : 0.0,
                100.0 * CpuNs(s) / (Seconds(s) * 1e9));
  }
  std::printf("\n| whole run | ours | full repaint |\n|---|--:|--:|\n");
  std::printf(
      "| key to first byte, median / p99 (ms, %zu forest steps) | %.1f / %.1f | %.1f / %.1f |\n",
      ours.latenciesMs.size(), Percentile(ours.latenciesMs, 0.5),
      Percentile(ours.latenciesMs, 0.99), Percentile(full.latenciesMs, 0.5),
      Percentile(full.latenciesMs, 0.99));
  std::printf(
      "| start to first byte (ms; the switch to the game's screen, %d ms before the title) | "
      "%.1f | %.1f |\n",
      kTitlePauseMs, ours.startMs, full.startMs);
  std::printf("| peak RSS (KiB) | %ld | %ld |\n", ours.peakRssKiB, full.peakRssKiB);
  std::printf("| CPU, whole run (ms) | %.0f | %.0f |\n", ours.cpuMs, full.cpuMs);
  std::printf("| CPU of an empty 30 ms poll loop on this machine (us per pass) | %.1f | |\n",
              floorUs);
}

// What one terminal type gave: our run on it and ncurses' bytes for its screens.
struct TermResult {
  Run run;
  std::vector<Flush> flushes;
  std::vector<std::string> curses;
  std::vector<ShownScreen> screens;
  std::string output;
};

std::size_t Total(const std::vector<std::size_t>& bytes) {
  std::size_t total = 0;
  for (std::size_t b : bytes) total += b;
  return total;
}

// Every flush of the run: ours, or ncurses' for the same screens.
std::size_t WholePlay(const std::vector<Flush>& flushes, const std::vector<std::string>* replayed) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < flushes.size(); ++i) {
    if (replayed != nullptr && i >= replayed->size()) break;
    total += replayed != nullptr ? (*replayed)[i].size() : flushes[i].bytes;
  }
  return total;
}

// "left / right (ratio)", the ratio `over` / `under` (0 where `under` is 0).
std::string TwoFigures(std::size_t left, std::size_t right, std::size_t over, std::size_t under) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu / %zu (%.2f)", left, right,
                under > 0 ? static_cast<double>(over) / static_cast<double>(under) : 0.0);
  return text;
}

std::string OursAgainst(std::size_t ours, std::size_t curses) {
  return TwoFigures(ours, curses, ours, curses);
}

// A 9600-baud line carries 960 bytes a second: milliseconds for `bytes`.
double LineMs(std::size_t bytes) {
  return static_cast<double>(bytes) / 0.96;
}

void ReportMoments(const TermResult& first) {
  std::printf("\n| moment (%s) | ours | ncurses | ours / ncurses | at 9600 baud |\n",
              first.run.term.c_str());
  std::printf("|---|--:|--:|--:|--:|\n");
  for (const Session& m : first.run.moments) {
    const std::size_t ours = Total(FlushBytes(m, first.flushes, nullptr));
    const std::size_t curses = Total(FlushBytes(m, first.flushes, &first.curses));
    std::printf("| %s | %zu | %zu | %s | %.0f ms |\n", m.name.c_str(), ours, curses,
                Ratio(ours, curses).c_str(), LineMs(ours));
  }
}

// One row of the table by terminal type: a moment or a session, in each run.
void TermRow(const std::vector<TermResult>& results, std::size_t index, bool moment) {
  const Run& named = results.front().run;
  const Session& s = moment ? named.moments[index] : named.sessions[index];
  std::printf("\n| %s |", s.name.c_str());
  for (const TermResult& t : results) {
    const std::vector<Session>& list = moment ? t.run.moments : t.run.sessions;
    if (index >= list.size()) {
      std::printf(" - |");
      continue;
    }
    std::printf(" %s |", OursAgainst(Total(FlushBytes(list[index], t.flushes, nullptr)),
                                     Total(FlushBytes(list[index], t.flushes, &t.curses)))
                             .c_str());
  }
}

void ReportTerms(const std::vector<TermResult>& results) {
  std::printf("\n| bytes, ours / ncurses (ratio) |");
  for (const TermResult& t : results) std::printf(" %s |", t.run.term.c_str());
  std::printf("\n|---|");
  for (std::size_t i = 0; i < results.size(); ++i) std::printf("--:|");
  std::printf("\n| whole play |");
  for (const TermResult& t : results) {
    std::printf(
        " %s |",
        OursAgainst(WholePlay(t.flushes, nullptr), WholePlay(t.flushes, &t.curses)).c_str());
  }
  for (std::size_t i = 0; i < results.front().run.moments.size(); ++i) TermRow(results, i, true);
  for (std::size_t i = 0; i < results.front().run.sessions.size(); ++i) TermRow(results, i, false);
  std::printf("\n");
}

// The same play on each terminal type answered as its terminal answers and on one that
// answers nothing: the repeat and synchronized output are used only where the answers
// allow them, and the start waits for nothing.
void ReportAnswers(const std::vector<TermResult>& answered, const std::vector<TermResult>& silent) {
  std::printf("\n| bytes, answered / silent (ratio) |");
  for (const TermResult& t : answered) std::printf(" %s |", t.run.term.c_str());
  std::printf("\n|---|");
  for (std::size_t i = 0; i < answered.size(); ++i) std::printf("--:|");
  const auto pair = [](std::size_t a, std::size_t b) { return TwoFigures(a, b, a, b); };
  std::printf("\n| whole play |");
  for (std::size_t i = 0; i < answered.size() && i < silent.size(); ++i) {
    std::printf(" %s |",
                pair(WholePlay(answered[i].flushes, nullptr), WholePlay(silent[i].flushes, nullptr))
                    .c_str());
  }
  std::printf("\n| the title's first frame |");
  for (std::size_t i = 0; i < answered.size() && i < silent.size(); ++i) {
    const auto first = [](const TermResult& t) {
      return t.flushes.size() > 1 ? t.flushes[1].bytes : 0;
    };
    std::printf(" %s |", pair(first(answered[i]), first(silent[i])).c_str());
  }
  for (std::size_t m = 0; m < answered.front().run.moments.size(); ++m) {
    std::printf("\n| %s |", answered.front().run.moments[m].name.c_str());
    for (std::size_t i = 0; i < answered.size() && i < silent.size(); ++i) {
      const TermResult& a = answered[i];
      const TermResult& q = silent[i];
      if (m >= a.run.moments.size() || m >= q.run.moments.size()) {
        std::printf(" - |");
        continue;
      }
      std::printf(" %s |", pair(Total(FlushBytes(a.run.moments[m], a.flushes, nullptr)),
                                Total(FlushBytes(q.run.moments[m], q.flushes, nullptr)))
                               .c_str());
    }
  }
  std::printf("\n| start to first byte / to the title's first frame (ms) |");
  for (std::size_t i = 0; i < answered.size() && i < silent.size(); ++i) {
    std::printf(" %.1f / %.1f, %.1f / %.1f |", answered[i].run.startMs, answered[i].run.titleMs,
                silent[i].run.startMs, silent[i].run.titleMs);
  }
  std::printf("\n");
}

// The whole play on a 9600-baud line: how much of the line it needs, and which
// flushes do not fit in one 30 ms frame's 28.8 bytes.
void ReportBaud(const TermResult& first) {
  const std::vector<Flush>& flushes = first.flushes;
  if (flushes.empty()) return;
  const std::size_t total = WholePlay(flushes, nullptr);
  const double playS = static_cast<double>(flushes.back().startNs - flushes.front().startNs) / 1e9;
  std::printf("\n| at 9600 baud (%s) | bytes | line time | |\n|---|--:|--:|--:|\n",
              first.run.term.c_str());
  std::printf("| whole play, %.1f s | %zu | %.1f s | %.2f x the line |\n", playS, total,
              LineMs(total) / 1000.0, playS > 0 ? LineMs(total) / 1000.0 / playS : 0.0);
  for (const Session& s : first.run.sessions) {
    const std::vector<std::size_t> bytes = FlushBytes(s, flushes, nullptr);
    std::size_t over = 0;
    std::size_t largest = 0;
    for (std::size_t b : bytes) {
      if (b > 28) ++over;
      largest = std::max(largest, b);
    }
    std::printf("| %s: flushes over 28 bytes | %zu of %zu | largest %.0f ms | |\n", s.name.c_str(),
                over, bytes.size(), LineMs(largest));
  }
}

// Bytes as text: printable ASCII as itself, ESC as "\e", the rest in hex.
std::string Escaped(const std::string& bytes) {
  std::string text;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      text += "\\e";
    } else if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    }
  }
  return text;
}

// The first and the largest flush of the session whose name starts with `prefix`:
// ours and what ncurses wrote for the same screen.
// With --over: every flush of the session longer than this many bytes instead.
std::size_t dumpOver = 0;

void Dump(const std::string& prefix, const Run& ours, const std::string& output,
          const std::vector<Flush>& flushes, const std::vector<std::string>& curses,
          const std::vector<std::string>* fewest) {
  std::vector<Session> all = ours.sessions;
  all.insert(all.end(), ours.moments.begin(), ours.moments.end());
  for (const Session& s : all) {
    if (s.name.rfind(prefix, 0) != 0) continue;
    std::size_t first = flushes.size();
    std::size_t largest = flushes.size();
    for (const Span& span : s.spans) {
      for (std::size_t i = span.begin.flushes; i < span.end.flushes && i < curses.size(); ++i) {
        if (first == flushes.size()) first = i;
        if (largest == flushes.size() || flushes[i].bytes > flushes[largest].bytes) largest = i;
      }
    }
    if (first == flushes.size()) break;
    if (dumpOver > 0) {
      for (const Span& span : s.spans) {
        for (std::size_t i = span.begin.flushes; i < span.end.flushes && i < curses.size(); ++i) {
          if (flushes[i].bytes <= dumpOver) continue;
          std::printf("\nflush %zu of \"%s\" (%zu bytes): %s\n", i, s.name.c_str(),
                      flushes[i].bytes,
                      Escaped(output.substr(flushes[i].offset, flushes[i].bytes)).c_str());
        }
      }
      return;
    }
    for (std::size_t i : {first, largest}) {
      const Flush& flush = flushes[i];
      std::printf("\n%s flush of \"%s\"\nours (%zu bytes):    %s\nncurses (%zu bytes): %s\n",
                  i == first ? "first" : "largest", s.name.c_str(), flush.bytes,
                  Escaped(output.substr(flush.offset, flush.bytes)).c_str(), curses[i].size(),
                  Escaped(curses[i]).c_str());
      if (fewest != nullptr && i < fewest->size()) {
        std::printf("fewest (%zu bytes):  %s\n", (*fewest)[i].size(),
                    Escaped((*fewest)[i]).c_str());
      }
      if (first == largest) break;
    }
    return;
  }
  std::printf("\nno session \"%s\"\n", prefix.c_str());
}

// Where the bytes of a stream go: blanks and other glyphs sent as text, cursor
// motion, colours, erases, repeats, and the rest (synchronized output, the cursor
// shown or hidden, the screen switches).
struct ByteKinds {
  std::size_t blanks = 0;
  std::size_t glyphs = 0;
  std::size_t moves = 0;
  std::size_t colours = 0;
  std::size_t erases = 0;
  std::size_t repeats = 0;
  std::size_t other = 0;
  std::size_t Total() const { return blanks + glyphs + moves + colours + erases + repeats + other; }
  void Add(const ByteKinds& k) {
    blanks += k.blanks;
    glyphs += k.glyphs;
    moves += k.moves;
    colours += k.colours;
    erases += k.erases;
    repeats += k.repeats;
    other += k.other;
  }
};

ByteKinds Kinds(std::string_view bytes) {
  ByteKinds kinds;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
             static_cast<unsigned char>(bytes[end]) < 0x40) {
        ++end;
      }
      const std::size_t len = std::min(end + 1, bytes.size()) - i;
      const bool privateMode = i + 2 < bytes.size() && bytes[i + 2] == '?';
      const char final = end < bytes.size() ? bytes[end] : 0;
      if (privateMode) {
        kinds.other += len;
      } else if (final == 'm') {
        kinds.colours += len;
      } else if (std::strchr("ABCDGHdf", final) != nullptr && final != 0) {
        kinds.moves += len;
      } else if (std::strchr("KXJ", final) != nullptr && final != 0) {
        kinds.erases += len;
      } else if (final == 'b') {
        kinds.repeats += len;
      } else {
        kinds.other += len;
      }
      i += len;
    } else if (c == 0x1b) {
      kinds.other += 1;
      ++i;
    } else if (c == '\r' || c == '\n' || c == '\b') {
      ++kinds.moves;
      ++i;
    } else if (c == ' ') {
      ++kinds.blanks;
      ++i;
    } else if (c < 0x20) {
      ++kinds.other;
      ++i;
    } else {
      ++kinds.glyphs;
      ++i;
    }
  }
  return kinds;
}

// The fewest-bytes yardstick over one run: per flush, the stream from the screen
// shown before it to the one after, each stream starting where the one before left
// the terminal. Every stream is played into an emulator, which must show the screen
// the game showed.
struct FewestRun {
  const char* label;
  TerminalClass terminal = TerminalClass::kSafe;
  const TermResult* result = nullptr;
  std::vector<std::size_t> bytes;    // per flush
  std::vector<std::string> streams;  // per flush
  std::vector<ByteKinds> kinds;      // per flush
  std::vector<ByteKinds> ourKinds;   // per flush
  std::size_t wrong = 0;             // flushes whose stream did not give the screen
};

FewestRun Fewest(const char* label, const TermResult& result, TerminalClass terminal,
                 const SearchOptions& options = {}) {
  FewestRun run;
  run.label = label;
  run.terminal = terminal;
  run.result = &result;
  e2e::Emulator emulator(kColumns, kRows);
  ShownScreen before = FreshScreen(kColumns, kRows);
  before.cursorVisible = true;  // as a fresh terminal shows it
  StreamState state;
  const std::size_t n = std::min(result.screens.size(), result.flushes.size());
  for (std::size_t i = 0; i < n; ++i) {
    const ShownScreen& after = result.screens[i];
    const FewestStream stream =
        FewestBytes(before, after, kColumns, kRows, terminal, state, options);
    emulator.Feed(stream.bytes);
    if (stream.cost != stream.bytes.size() ||
        !FirstDifference(Shown(emulator), after, kColumns, kRows).empty()) {
      ++run.wrong;
    }
    run.bytes.push_back(stream.bytes.size());
    run.streams.push_back(stream.bytes);
    run.kinds.push_back(Kinds(stream.bytes));
    const Flush& flush = result.flushes[i];
    run.ourKinds.push_back(
        Kinds(std::string_view(result.output).substr(flush.offset, flush.bytes)));
    before = after;
    state = stream.end;
  }
  return run;
}

std::size_t SpanFewest(const Session& s, const std::vector<std::size_t>& bytes) {
  std::size_t total = 0;
  for (const Span& span : s.spans) {
    for (std::size_t i = span.begin.flushes; i < span.end.flushes && i < bytes.size(); ++i) {
      total += bytes[i];
    }
  }
  return total;
}

ByteKinds SpanKinds(const Session* s, const std::vector<ByteKinds>& kinds) {
  ByteKinds total;
  if (s == nullptr) {
    for (const ByteKinds& k : kinds) total.Add(k);
    return total;
  }
  for (const Span& span : s->spans) {
    for (std::size_t i = span.begin.flushes; i < span.end.flushes && i < kinds.size(); ++i) {
      total.Add(kinds[i]);
    }
  }
  return total;
}

std::string FewestAgainst(std::size_t fewest, std::size_t ours) {
  return TwoFigures(fewest, ours, ours, fewest);
}

// The rows of the ours / ncurses table: the whole play, each moment, each session.
std::vector<std::pair<std::string, const Session*>> Rows(const Run& run) {
  std::vector<std::pair<std::string, const Session*>> rows = {{"whole play", nullptr}};
  for (const Session& m : run.moments) rows.push_back({m.name, &m});
  for (const Session& s : run.sessions) rows.push_back({s.name, &s});
  return rows;
}

// The session of another run in the same place as `s` of `named`.
const Session* Same(const Run& named, const Session* s, const Run& other) {
  if (s == nullptr) return nullptr;
  for (std::size_t i = 0; i < named.moments.size(); ++i) {
    if (&named.moments[i] == s) return i < other.moments.size() ? &other.moments[i] : nullptr;
  }
  for (std::size_t i = 0; i < named.sessions.size(); ++i) {
    if (&named.sessions[i] == s) return i < other.sessions.size() ? &other.sessions[i] : nullptr;
  }
  return nullptr;
}

// The `count` flushes where ours sends the most bytes beyond the fewest, each with
// the session it belongs to and both streams.
void ReportWorst(const FewestRun& f, std::size_t count) {
  const Run& run = f.result->run;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < f.bytes.size(); ++i) order.push_back(i);
  auto excess = [&](std::size_t i) {
    return static_cast<long>(f.result->flushes[i].bytes) - static_cast<long>(f.bytes[i]);
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return excess(a) > excess(b); });
  auto sessionOf = [&](std::size_t i) -> std::string {
    for (const auto& [name, s] : Rows(run)) {
      if (s == nullptr) continue;
      for (const Span& span : s->spans) {
        if (i >= span.begin.flushes && i < span.end.flushes) return name;
      }
    }
    return "between sessions";
  };
  std::printf("\nthe %zu flushes with the most bytes beyond the fewest, %s (%s):\n", count, f.label,
              run.term.c_str());
  for (std::size_t k = 0; k < count && k < order.size(); ++k) {
    const std::size_t i = order[k];
    const Flush& flush = f.result->flushes[i];
    std::printf("\nflush %zu (%s): ours %zu, fewest %zu\nours:   %s\nfewest: %s\n", i,
                sessionOf(i).c_str(), flush.bytes, f.bytes[i],
                Escaped(f.result->output.substr(flush.offset, flush.bytes)).c_str(),
                Escaped(f.streams[i]).c_str());
  }
}

void ReportFewest(const std::vector<FewestRun>& runs) {
  if (runs.empty()) return;
  const Run& named = runs.front().result->run;
  std::printf("\n| bytes, fewest / ours (ours / fewest) |");
  for (const FewestRun& f : runs) std::printf(" %s, %s |", f.label, f.result->run.term.c_str());
  std::printf("\n|---|");
  for (std::size_t i = 0; i < runs.size(); ++i) std::printf("--:|");
  for (const auto& [name, session] : Rows(named)) {
    std::printf("\n| %s |", name.c_str());
    for (const FewestRun& f : runs) {
      const std::vector<Flush>& flushes = f.result->flushes;
      if (session == nullptr) {
        std::size_t fewest = 0;
        for (std::size_t b : f.bytes) fewest += b;
        std::printf(" %s |", FewestAgainst(fewest, WholePlay(flushes, nullptr)).c_str());
        continue;
      }
      const Session* s = Same(named, session, f.result->run);
      if (s == nullptr) {
        std::printf(" - |");
        continue;
      }
      std::printf(
          " %s |",
          FewestAgainst(SpanFewest(*s, f.bytes), Total(FlushBytes(*s, flushes, nullptr))).c_str());
    }
  }
  std::printf("\n");
  for (const FewestRun& f : runs) {
    std::printf("fewest bytes, %s: %zu flushes, %zu whose stream did not give the game's screen\n",
                f.label, f.bytes.size(), f.wrong);
  }
  // What two of the renderer's ways cost: the cursor moved to the model's place at
  // every flush though hidden, and no erase of the screen for a new picture.
  std::printf(
      "\n| whole play, fewest bytes if ... (ours / that) | cursor placed at every flush | "
      "no screen erase |\n|---|--:|--:|");
  for (const FewestRun& f : runs) {
    const std::size_t ours = WholePlay(f.result->flushes, nullptr);
    SearchOptions placed;
    placed.placeHiddenCursor = true;
    SearchOptions noErase;
    noErase.eraseScreen = false;
    std::size_t withPlace = 0;
    std::size_t withoutErase = 0;
    for (std::size_t b : Fewest(f.label, *f.result, f.terminal, placed).bytes) withPlace += b;
    for (std::size_t b : Fewest(f.label, *f.result, f.terminal, noErase).bytes) withoutErase += b;
    std::printf("\n| %s, %s | %s | %s |", f.label, f.result->run.term.c_str(),
                FewestAgainst(withPlace, ours).c_str(), FewestAgainst(withoutErase, ours).c_str());
  }
  std::printf("\n");
  // Where the bytes go, ours against the fewest: blanks and other glyphs as text,
  // cursor motion, colours, erase and repeat, the rest.
  for (const FewestRun& f : runs) {
    std::printf(
        "\n| where the bytes go, %s (%s): ours / fewest | blanks | glyphs | moves | colours | "
        "erase + repeat | other |\n|---|--:|--:|--:|--:|--:|--:|",
        f.label, f.result->run.term.c_str());
    for (const auto& [name, session] : Rows(named)) {
      const Session* s = session == nullptr ? nullptr : Same(named, session, f.result->run);
      if (session != nullptr && s == nullptr) continue;
      const ByteKinds ours = SpanKinds(s, f.ourKinds);
      const ByteKinds fewest = SpanKinds(s, f.kinds);
      std::printf(
          "\n| %s | %zu / %zu | %zu / %zu | %zu / %zu | %zu / %zu | %zu / %zu | %zu / %zu |",
          name.c_str(), ours.blanks, fewest.blanks, ours.glyphs, fewest.glyphs, ours.moves,
          fewest.moves, ours.colours, fewest.colours, ours.erases + ours.repeats,
          fewest.erases + fewest.repeats, ours.other, fewest.other);
    }
    std::printf("\n");
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> dumps;
  std::size_t worst = 0;
  for (std::size_t i = 0; i + 1 < args.size();) {
    if (args[i] == "--over") {
      bench::dumpOver = std::stoul(args[i + 1]);
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    } else if (args[i] == "--dump") {
      dumps.push_back(args[i + 1]);
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    } else if (args[i] == "--worst") {
      worst = static_cast<std::size_t>(std::atoi(args[i + 1].c_str()));
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    } else {
      ++i;
    }
  }
  const std::string game = args.size() > 0 ? args[0] : MORVEL_BINARY;
  const std::string fullGame = args.size() > 1 ? args[1] : MORVEL_FULLREPAINT_BINARY;
  // The game and ncurses on each terminal type, each using what its description
  // allows; a type this machine has no description of is left out.
  std::vector<bench::TermResult> results;
  std::vector<std::string> ourOutputs;
  // kitty's own description is named xterm-kitty; Debian's ncurses-term calls it kitty.
  for (const char* term : {"xterm-256color", "tmux-256color", "xterm-kitty", "kitty"}) {
    if (std::strcmp(term, "kitty") == 0 && !results.empty() &&
        results.back().run.term == "xterm-kitty") {
      continue;
    }
    if (!bench::HasTerminfo(term)) {
      std::fprintf(stderr, "morvel_measure: no terminal description for %s; left out\n", term);
      continue;
    }
    std::vector<bench::ShownScreen> screens;
    bench::TermResult result;
    std::string output;
    result.run = bench::PlayOn(game, term, &screens, &result.flushes, &output);
    result.curses = bench::ReplayThroughNcurses(screens, bench::kColumns, bench::kRows, term);
    result.screens = std::move(screens);
    result.output = output;
    results.push_back(std::move(result));
    ourOutputs.push_back(std::move(output));
  }
  // The class between: erase in the background but no repeat, as the Linux console's
  // description (or screen's with bce) has it. Only for the fewest-bytes table.
  bench::TermResult backColourOnly;
  for (const char* term : {"linux", "screen-bce"}) {
    if (!bench::HasTerminfo(term)) continue;
    backColourOnly.run = bench::PlayOn(game, term, &backColourOnly.screens, &backColourOnly.flushes,
                                       &backColourOnly.output);
    break;
  }
  if (results.empty()) bench::Fail("no terminal description at all");
  // The same types answering nothing: no repeat, no synchronized output.
  std::vector<bench::TermResult> silent;
  for (const bench::TermResult& t : results) {
    bench::TermResult quiet;
    quiet.run = bench::PlayOn(game, t.run.term, nullptr, &quiet.flushes, &quiet.output, false);
    silent.push_back(std::move(quiet));
  }
  std::vector<bench::Flush> fullFlushes;
  std::string fullOutput;
  const bench::Run full =
      bench::PlayOn(fullGame, results.front().run.term, nullptr, &fullFlushes, &fullOutput);
  const double floorUs = bench::IdleFloorUs(30, 100);
  const bench::TermResult& first = results.front();
  bench::Report(first.run, full, first.flushes, fullFlushes, first.curses, floorUs);
  bench::ReportMoments(first);
  bench::ReportTerms(results);
  bench::ReportAnswers(results, silent);
  bench::ReportBaud(first);
  // The fewest bytes for the same screens, in each class on the type that has it:
  // xterm-256color erase and repeat, tmux-256color neither.
  std::vector<bench::FewestRun> fewest;
  for (const bench::TermResult& t : results) {
    if (t.run.term == "xterm-256color") {
      fewest.push_back(bench::Fewest("bce + rep", t, bench::TerminalClass::kBackColourRepeat));
    }
  }
  if (!backColourOnly.flushes.empty()) {
    fewest.push_back(bench::Fewest("bce", backColourOnly, bench::TerminalClass::kBackColour));
  }
  for (const bench::TermResult& t : results) {
    if (t.run.term == "tmux-256color") {
      fewest.push_back(bench::Fewest("neither", t, bench::TerminalClass::kSafe));
    }
  }
  bench::ReportFewest(fewest);
  // The fewest streams shown beside ours are those of the first type's class.
  const std::vector<std::string>* firstFewest = nullptr;
  for (const bench::FewestRun& f : fewest) {
    if (f.result == &first) firstFewest = &f.streams;
  }
  for (const std::string& prefix : dumps) {
    bench::Dump(prefix, first.run, ourOutputs.front(), first.flushes, first.curses, firstFewest);
  }
  for (const bench::FewestRun& f : fewest) {
    if (worst > 0) bench::ReportWorst(f, worst);
  }

  return 0;
}
