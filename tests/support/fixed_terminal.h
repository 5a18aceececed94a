// A Terminal of fixed buffers and a virtual clock that never allocates, for the tests
// that count allocations and for the benchmarks that measure the game's own cost. It
// counts the bytes written, hands over the input it was given and lets time pass at
// once. What is typed, and when, is the subclass's: it overrides Sleep, WaitInput and
// Exit, moves `clock` on and gives input with Type or Replace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/terminal.h"

namespace testsupport {

class FixedTerminal : public console::Terminal {
 public:
  void Write(const char*, std::size_t size) override { written += size; }
  std::size_t Read(unsigned char* buffer, std::size_t max) override {
    const std::size_t n = std::min(max, size_);
    std::memcpy(buffer, input_ + head_, n);
    head_ += n;
    size_ -= n;
    return n;
  }
  std::uint64_t NowMs() override { return clock; }
  console::WindowSize Size() override { return {120, 30}; }
  bool TakeRepaint() override { return false; }
  void SetExitRow(std::uint16_t) override {}

  std::size_t written = 0;  // bytes written so far
  std::uint64_t clock = 0;  // virtual milliseconds

 protected:
  // Input waits to be read.
  bool HasInput() const { return size_ > 0; }
  // `text` arrives behind the input not yet read (what does not fit is lost).
  void Type(const char* text) {
    std::memmove(input_, input_ + head_, size_);
    head_ = 0;
    const std::size_t n = std::min(std::strlen(text), sizeof input_ - size_);
    std::memcpy(input_ + size_, text, n);
    size_ += n;
  }
  // `text` is all the input there is: what was not read yet is gone.
  void Replace(const char* text) {
    size_ = 0;
    Type(text);
  }

 private:
  unsigned char input_[4096] = {};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace testsupport
