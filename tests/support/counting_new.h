// The allocation tests' counter: the program's global operator new replaced by one
// that counts while a test has it armed. The replacement is defined here, so exactly
// one source file of a test program includes this header (the program's test file),
// and no other program gets it: the rest keep the sanitizer's own operator new.
//
//   testsupport::StartCounting();
//   ... the game's work ...
//   EXPECT_EQ(testsupport::StopCounting(), 0u);
//
// A test first checks CountsAnAllocation(), so that a zero cannot come from a counter
// that is not in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace testsupport {

struct AllocationCounter {
  bool armed = false;  // counting
  int paused = 0;      // inside the test's own work (NotCounted)
  std::size_t allocations = 0;
  std::size_t firstSize = 0;    // size of the first counted allocation
  std::uint64_t firstTime = 0;  // the test's clock when it happened
  std::uint64_t now = 0;        // the test's clock, kept up to date by the test
};

inline AllocationCounter allocationCounter;

// Counting is off while one lives: the test's own player picking a key.
struct NotCounted {
  NotCounted() { ++allocationCounter.paused; }
  ~NotCounted() { --allocationCounter.paused; }
  NotCounted(const NotCounted&) = delete;
  NotCounted& operator=(const NotCounted&) = delete;
};

// Counting from zero.
inline void StartCounting() {
  allocationCounter = AllocationCounter{};
  allocationCounter.armed = true;
}

// The allocations counted since StartCounting; counting is off after it.
inline std::size_t StopCounting() {
  allocationCounter.armed = false;
  return allocationCounter.allocations;
}

// Whether the counter sees an allocation made on purpose.
inline bool CountsAnAllocation() {
  StartCounting();
  int* volatile probe = new int(1);
  delete probe;
  return StopCounting() == 1;
}

inline void* CountedAllocate(std::size_t size) {
  AllocationCounter& counter = allocationCounter;
  if (counter.armed && counter.paused == 0 && counter.allocations++ == 0) {
    counter.firstSize = size;
    counter.firstTime = counter.now;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace testsupport

void* operator new(std::size_t size) {
  return testsupport::CountedAllocate(size);
}
void* operator new[](std::size_t size) {
  return testsupport::CountedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return testsupport::CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return testsupport::CountedAllocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
