/*
 * Plays a terminal from memory: WaitInput and Sleep each run their hook, then have Release move
 * one script chunk into `pending`, which Read drains from the front. The hook comes first, so a
 * chunk it appends can be released by that same call.
 */
#include "support/scripted_terminal.h"

#include <algorithm>
#include <cstring>

#include "console/terminal_answers.h"

namespace testsupport {

ScriptedTerminal::ScriptedTerminal(std::uint16_t columns, std::uint16_t rows)
    : size_{columns, rows} {}

void ScriptedTerminal::Script(std::vector<std::string> chunks) {
  // Bytes already released stay in `pending` and are still read first.
  chunks_ = std::move(chunks);
  next_ = 0;
}

void ScriptedTerminal::Append(std::vector<std::string> chunks) {
  for (auto& chunk : chunks) chunks_.push_back(std::move(chunk));
}

void ScriptedTerminal::Resize(std::uint16_t columns, std::uint16_t rows) {
  size_ = console::WindowSize{columns, rows};
  repaint_ = true;
}

void ScriptedTerminal::Write(const char* data, std::size_t size) {
  output.append(data, size);
  ++writeCalls;
  if (onWrite) onWrite(std::string_view(data, size));
}

std::size_t ScriptedTerminal::Read(unsigned char* buffer, std::size_t max) {
  const std::size_t n = std::min(max, pending.size());
  std::memcpy(buffer, pending.data(), n);
  pending.erase(0, n);
  if (n > 0 && onRead) onRead();
  return n;
}

void ScriptedTerminal::Release() {
  if (next_ < chunks_.size()) {
    pending += chunks_[next_++];
    return;
  }
  if (!hungUp_) throw ScriptExhausted{};
}

bool ScriptedTerminal::WaitInput(std::uint32_t ms) {
  waits.push_back(ms);
  if (onWait) onWait(ms);
  // May throw, so the wait that ends the script is in `waits` but leaves the clock unmoved.
  Release();
  if (ms != console::kNoDeadline) clock += ms;
  // After a hang-up this is true even with `pending` empty, and the next Read returns 0.
  return !pending.empty() || (hungUp_ && next_ >= chunks_.size());
}

bool ScriptedTerminal::Sleep(std::uint32_t ms) {
  const bool repaintBefore = repaint_;
  if (onSleep) onSleep(ms);
  // When this throws, the sleep is not recorded in `sleeps`.
  Release();
  clock += ms;
  sleeps.push_back(ms);
  // False only if the repaint was raised during this call; one already pending does not cut the
  // sleep short.
  return repaintBefore || !repaint_;
}

bool ScriptedTerminal::TakeRepaint() {
  const bool was = repaint_;
  repaint_ = false;
  return was;
}

console::TerminalCapabilities ScriptedTerminal::Capabilities() {
  return asks ? console::AnsweredCapabilities(capabilities, answers) : capabilities;
}

void ScriptedTerminal::Answered(const console::TerminalAnswers& found) {
  console::KeepAnswers(answers, found);
}

void ScriptedTerminal::Exit(int code) {
  throw ProcessExited{code};
}

}  // namespace testsupport
