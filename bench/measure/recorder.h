// Watches a game running in a pseudo-terminal for the measurement program: splits
// what it writes into flushes (each flush is one write, so its bytes arrive together,
// far less than a frame apart), keeps the screen after each flush for the ncurses
// replay, answers the game's questions as the terminal it stands for would, and
// samples the child's CPU time and pause count from /proc.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/pty_session.h"
#include "shown_screen.h"

namespace bench {

struct Flush {
  std::size_t offset = 0;  // where it starts in the session's output
  std::size_t bytes = 0;
  std::int64_t startNs = 0;  // when its first byte arrived
};

// What the child had done at one moment.
struct Probe {
  std::int64_t ns = 0;
  std::uint64_t pauses = 0;  // voluntary context switches: one per pause of the game
  std::uint64_t cpuNs = 0;   // time on a CPU
  std::size_t flushes = 0;   // flushes seen so far
};

// The child's peak resident memory so far (VmHWM), in KiB. Unlike the maximum that
// wait4 reports, it leaves out what the child shared with its parent before exec.
long PeakRssKiB(pid_t pid);

std::int64_t NowNs();

class Recorder {
 public:
  // `answers`: what the terminal sends back each time the game asks its questions
  // (their end is the device attributes' question, CSI c), at once; empty: nothing,
  // as a terminal that answers nothing.
  Recorder(e2e::PtySession& session, bool keepScreens, std::string answers = {});

  // Reads for `ms`, splitting flushes as they come.
  void PumpFor(int ms);
  // Reads until no byte has come for `ms` (at most `limitMs`).
  void Quiet(int ms, int limitMs = 2000);
  // Reads until `predicate` holds; false when `timeoutMs` passed first.
  bool WaitFor(const std::function<bool()>& predicate, int timeoutMs);
  // Writes key bytes; returns when they were sent.
  std::int64_t Send(std::string_view bytes);
  // Reads until the first byte after `sentNs` comes; nanoseconds from the send, or
  // -1 when nothing came within `timeoutMs`.
  std::int64_t FirstByteAfter(std::int64_t sentNs, int timeoutMs);

  Probe Take();

  e2e::PtySession& session() { return session_; }
  const std::vector<Flush>& flushes() const { return flushes_; }
  const std::vector<ShownScreen>& screens() const { return screens_; }
  std::int64_t firstByteNs() const { return firstByteNs_; }

 private:
  void Step(int waitMs);
  void CloseFlush();
  void Answer();

  e2e::PtySession& session_;
  bool keepScreens_;
  std::vector<Flush> flushes_;
  std::vector<ShownScreen> screens_;
  std::size_t seen_ = 0;
  std::size_t flushStart_ = 0;
  bool open_ = false;
  std::int64_t lastByteNs_ = 0;
  std::int64_t firstByteNs_ = -1;
  std::string answers_;
  std::size_t asked_ = 0;  // the output before this was looked at for questions
};

}  // namespace bench
