/*
 * Turns a child's pseudo-terminal output into timed flushes, with a screen copy for each if asked.
 * The public waits all advance through Step, which pumps the session, answers questions, then
 * compares the output's length with what was seen. New bytes open or extend a flush; a gap over 3
 * ms closes it. Nothing is noticed between steps, so waits use 1 ms ones, well inside that gap.
 */
#include "recorder.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "emulator.h"

namespace bench {

namespace {

// Bytes closer together than this belong to one flush; frames are 17 ms or more
// apart, so nothing of two frames runs together.
constexpr std::int64_t kFlushGapNs = 3'000'000;

// A number from the child's /proc status, 0 when it is not there.
std::uint64_t StatusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The match is anchored at the line's start, so "voluntary_ctxt_switches:" does not take the
    // "nonvoluntary_ctxt_switches:" line. stoull skips the blanks before the number and stops at a
    // unit such as " kB".
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()));
  }
  return 0;
}

std::uint64_t ReadCpuNs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  std::uint64_t ns = 0;
  schedstat >> ns;
  return ns;
}

}  // namespace

long PeakRssKiB(pid_t pid) {
  return static_cast<long>(StatusField(pid, "VmHWM:"));
}

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

Recorder::Recorder(e2e::PtySession& session, bool keepScreens, std::string answers)
    : session_(session), keepScreens_(keepScreens), answers_(std::move(answers)) {}

// The game's questions end with the device attributes' (CSI c), which the renderer
// never sends: each one seen is answered at once.
void Recorder::Answer() {
  constexpr std::string_view kLastQuestion = "\x1b[c";
  const std::string& output = session_.Output();
  for (std::size_t at = output.find(kLastQuestion, asked_); at != std::string::npos;
       at = output.find(kLastQuestion, asked_)) {
    asked_ = at + kLastQuestion.size();
    if (!answers_.empty()) session_.Send(answers_);
  }
  if (output.size() >= kLastQuestion.size()) {
    // Keeps the last two bytes for the next search, as a question may be split between reads: at
    // 10 bytes with none found, asked_ becomes 8. The max stops it falling back behind a question
    // already answered.
    asked_ = std::max(asked_, output.size() - kLastQuestion.size() + 1);
  }
}

void Recorder::Step(int waitMs) {
  session_.Pump(std::chrono::milliseconds(waitMs));
  Answer();
  const std::int64_t now = NowNs();
  const std::size_t size = session_.Output().size();
  if (size > seen_) {
    if (firstByteNs_ < 0) firstByteNs_ = now;
    if (!open_) {
      open_ = true;
      flushStart_ = seen_;
      // The size stays 0 until CloseFlush fills it in, so the last entry is incomplete while open_
      // is set.
      flushes_.push_back(Flush{seen_, 0, now});
    }
    seen_ = size;
    lastByteNs_ = now;
  } else if (open_ && now - lastByteNs_ > kFlushGapNs) {
    CloseFlush();
  }
}

void Recorder::CloseFlush() {
  open_ = false;
  flushes_.back().bytes = seen_ - flushStart_;
  if (!keepScreens_) return;
  screens_.push_back(Shown(session_.Shown()));
}

void Recorder::PumpFor(int ms) {
  const std::int64_t end = NowNs() + static_cast<std::int64_t>(ms) * 1'000'000;
  while (NowNs() < end) Step(1);
}

void Recorder::Quiet(int ms, int limitMs) {
  const std::int64_t limit = NowNs() + static_cast<std::int64_t>(limitMs) * 1'000'000;
  const std::int64_t need = static_cast<std::int64_t>(ms) * 1'000'000;
  for (;;) {
    Step(1);
    const std::int64_t now = NowNs();
    // Waiting for the flush to close keeps its size and screen from being missed when `ms` is
    // shorter than the flush gap.
    if (!open_ && now - lastByteNs_ >= need) return;
    if (now >= limit) return;
  }
}

bool Recorder::WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
  const std::int64_t end = NowNs() + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  for (;;) {
    if (predicate()) return true;
    if (NowNs() >= end) return false;
    Step(1);
  }
}

std::int64_t Recorder::Send(std::string_view bytes) {
  session_.Send(bytes);
  return NowNs();
}

std::int64_t Recorder::FirstByteAfter(std::int64_t sentNs, int timeoutMs) {
  // Only bytes read from here on count, so call this straight after Send, with no step between.
  const std::size_t before = seen_;
  const std::int64_t end = sentNs + static_cast<std::int64_t>(timeoutMs) * 1'000'000;
  while (seen_ == before) {
    if (NowNs() >= end) return -1;
    Step(1);
  }
  return lastByteNs_ - sentNs;
}

Probe Recorder::Take() {
  Probe probe;
  probe.ns = NowNs();
  probe.pauses = StatusField(session_.Pid(), "voluntary_ctxt_switches:");
  probe.cpuNs = ReadCpuNs(session_.Pid());
  // Includes a flush that is still open.
  probe.flushes = flushes_.size();
  return probe;
}

}  // namespace bench
