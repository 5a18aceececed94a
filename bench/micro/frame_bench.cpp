// Micro-benchmarks: the cost of one frame of each screen (the game's own loop
// composes it, the renderer diffs it against what was sent and encodes the change),
// of the key decoder per input byte, and the read time of a 10 MB paste on the battle
// screen and at the name prompt. Each frame benchmark runs the real screen
// loop on a terminal that counts bytes and lets no time pass; every visible pause (a
// frame's end) is one benchmark iteration.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "battle/battle.h"
#include "console/console.h"
#include "console/console_testing.h"
#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"
#include "console/render/renderer.h"
#include "console/screen_buffer.h"
#include "front/front.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "support/fixed_terminal.h"
#include "support/fresh_game.h"
#include "world/forest.h"
#include "world/world.h"

namespace {

// Thrown out of the screen loop when the benchmark has its iterations.
struct Done {};

// Keys as xterm sends them.
constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";

// Pauses this long end a frame (the renderer flushes before them).
constexpr std::uint32_t kFramePauseMs = 16;

class FrameTerminal final : public testsupport::FixedTerminal {
 public:
  FrameTerminal(benchmark::State& state, const char* const* keys, int keyCount, int warmUp)
      : state_(state), keys_(keys), keyCount_(keyCount), warmUp_(warmUp) {}

  // Only the timed frames' bytes count.
  void Write(const char*, std::size_t size) override {
    if (timing_) bytes += size;
  }
  // A screen at rest waits instead of pausing: with no deadline for a key that never
  // comes here, the wait ends the frame as a frame's pause does and reports input, so
  // the screen draws its still frame again, the one the idle benchmarks time; the
  // title's wait up to its blink ends a frame too.
  bool WaitInput(std::uint32_t ms) override {
    if (ms == console::kNoDeadline) {
      EndFrame();
      return true;
    }
    clock += ms;
    if (ms >= kFramePauseMs) EndFrame();
    return HasInput();
  }
  bool Sleep(std::uint32_t ms) override {
    clock += ms;
    if (ms < kFramePauseMs) return true;
    EndFrame();
    return true;
  }
  [[noreturn]] void Exit(int) override { throw Done{}; }

  std::uint64_t bytes = 0;
  bool keepEncountersAway = false;

 private:
  void EndFrame() {
    // A forest step would roll for an encounter; the same harmless roll every frame
    // keeps the benchmark on the forest screen.
    if (keepEncountersAway) console::consoleState.randomSeed = 1;
    if (frames_ < warmUp_) {
      ++frames_;
    } else {
      timing_ = true;
      if (!state_.KeepRunning()) throw Done{};
    }
    if (keyCount_ > 0) {
      Replace(keys_[nextKey_]);
      nextKey_ = (nextKey_ + 1) % keyCount_;
    }
  }

  benchmark::State& state_;
  const char* const* keys_;
  int keyCount_;
  int warmUp_;
  int frames_ = 0;
  int nextKey_ = 0;
  bool timing_ = false;
};

void FreshGame(console::Terminal* terminal, bool fullRepaint) {
  testsupport::StartFreshGame(terminal);
  console::testing::SetFullRepaint(fullRepaint);
  std::strcpy(state::hero.nameInput, "bench");
  std::strcpy(state::hero.heroName, "bench");
}

enum class Screen { kTitle, kVillage, kForest, kBattle };

// range(0): 1 when the hero walks (or the battle arrow moves) every other frame;
// range(1): 1 for the full-repaint renderer.
void BM_Frame(benchmark::State& state, Screen screen) {
  // A still frame between the presses: the battle leaves the old arrow standing
  // for one frame, so Right, Left on consecutive frames would show the same picture.
  static const char* const steps[] = {kRight, "", kLeft, ""};
  const bool moving = state.range(0) != 0;
  FrameTerminal terminal(state, steps, moving ? 4 : 0, 4);
  FreshGame(&terminal, state.range(1) != 0);
  // Every screen after the title follows the naming screen's clear: the whole
  // window has been written, as in play.
  if (screen != Screen::kTitle) console::ClearScreen();
  try {
    switch (screen) {
      case Screen::kTitle:
        front::RunTitleMenu();
        break;
      case Screen::kVillage:
        state::ClearFrame();  // as the title leaves it
        world::RunVillage();
        break;
      case Screen::kForest:
        state::ClearFrame();
        terminal.keepEncountersAway = true;
        world::RunForest1();
        break;
      case Screen::kBattle:
        state::ClearFrame();
        state::encounters.enemyIndex = 0;
        battle::RunBattle();
        break;
    }
  } catch (const Done&) {
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(terminal.bytes), benchmark::Counter::kAvgIterations);
  console::testing::ResetConsole(nullptr);
}

// The title has no key of its own to move anything but the blink: idle only.
BENCHMARK_CAPTURE(BM_Frame, title, Screen::kTitle)
    ->ArgNames({"moving", "full"})
    ->Args({0, 0})
    ->Args({0, 1});
BENCHMARK_CAPTURE(BM_Frame, village, Screen::kVillage)
    ->ArgNames({"moving", "full"})
    ->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(BM_Frame, forest, Screen::kForest)
    ->ArgNames({"moving", "full"})
    ->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK_CAPTURE(BM_Frame, battle, Screen::kBattle)
    ->ArgNames({"moving", "full"})
    ->ArgsProduct({{0, 1}, {0, 1}});

// The renderer alone on a screen that did not change: the diff every idle frame
// pays.
void BM_DiffUnchanged(benchmark::State& state) {
  static console::RendererStorage rendererStorage;
  static console::ScreenCells screenCells;
  console::Renderer renderer{rendererStorage};
  console::ScreenBuffer screen{screenCells};
  FrameTerminal terminal(state, nullptr, 0, 0);
  console::ResizeScreen(screen, console::kMinColumns, console::kMinRows);
  console::ClearScreenBuffer(screen);
  console::FlushScreen(renderer, screen, terminal, {120, 30});
  for (auto _ : state) console::FlushScreen(renderer, screen, terminal, {120, 30});
}
BENCHMARK(BM_DiffUnchanged);

// What one pause costs the process in the kernel, measured as CPU time: a poll on
// two descriptors that times out after 1 ms, as the game's terminal waits.
void BM_PauseCost(benchmark::State& state) {
  int fds[2][2];
  if (pipe(fds[0]) != 0 || pipe(fds[1]) != 0) state.SkipWithError("pipe");
  for (auto _ : state) {
    pollfd waits[2] = {{fds[0][0], POLLIN, 0}, {fds[1][0], POLLIN, 0}};
    poll(waits, 2, 1);
  }
  for (auto& pair : fds) {
    close(pair[0]);
    close(pair[1]);
  }
}
BENCHMARK(BM_PauseCost)->Iterations(2000);

// What terminals send while the game runs: arrows in both cursor modes, modified
// arrows, letters, Enter, function keys, a UTF-8 letter and an unknown sequence.
std::string DecoderInput() {
  const char* const pieces[] = {"\x1b[A",    "\x1b[B",    "\x1b[C", "\x1b[D",   "\x1bOA",
                                "\x1bOC",    "z",         "Z",      "\r",       "hero",
                                "\x1b[1;5C", "\x1b[1;2D", "\x1bOP", "\x1b[15~", "\xc3\xa9",
                                "\x1b[200~", "\x7f"};
  std::string input;
  while (input.size() < 4096) {
    for (const char* piece : pieces) input += piece;
  }
  return input;
}

void BM_KeyDecoder(benchmark::State& state) {
  const std::string input = DecoderInput();
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  console::KeyDecoder decoder;
  console::ResetDecoder(decoder);
  console::KeyQueue queue;
  std::uint64_t keys = 0;
  std::uint64_t now = 0;
  for (auto _ : state) {
    // In pieces as a terminal read delivers them; keys taken as PollKey would.
    for (std::size_t at = 0; at < input.size(); at += 64) {
      const std::size_t n = input.size() - at < 64 ? input.size() - at : 64;
      console::FeedBytes(decoder, queue, bytes + at, n, ++now);
      console::KeyRecord key;
      while (console::TakeKey(queue, key)) ++keys;
    }
  }
  benchmark::DoNotOptimize(keys);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["time/byte"] = benchmark::Counter(
      static_cast<double>(input.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeyDecoder);

// A paste of 10 MB, as a player dropping a file into the window sends it, then the
// key typed after it. Nothing is waited for: the clock moves on by each pause, so
// the virtual milliseconds are the frames the game spent reading it, and the
// benchmark's own time is the CPU it took.
class PasteTerminal final : public console::Terminal {
 public:
  explicit PasteTerminal(const std::string& input) : input_(input) {}
  std::size_t Read(unsigned char* buffer, std::size_t max) override {
    const std::size_t n = std::min(max, input_.size() - at_);
    std::memcpy(buffer, input_.data() + at_, n);
    at_ += n;
    return n;
  }
  // Input waiting ends a wait at once; with all of it read, a wait for more with no
  // deadline (a screen at rest) would never end.
  bool WaitInput(std::uint32_t ms) override {
    if (at_ < input_.size()) return true;
    if (ms == console::kNoDeadline) throw Done{};
    clock += ms;
    return false;
  }
  bool Sleep(std::uint32_t ms) override {
    if (at_ == input_.size()) throw Done{};  // all of it read, the key too
    clock += ms;
    return true;
  }
  std::uint64_t NowMs() override { return clock; }
  console::WindowSize Size() override { return {120, 30}; }
  bool TakeRepaint() override { return false; }
  void SetExitRow(std::uint16_t) override {}
  void Write(const char*, std::size_t) override {}
  [[noreturn]] void Exit(int) override { throw Done{}; }

  std::uint64_t clock = 0;

 private:
  const std::string& input_;
  std::size_t at_ = 0;
};

std::string PasteFlood(const char* after) {
  constexpr std::size_t kPasteBytes = 10u << 20;
  std::string input = "\x1b[200~";
  while (input.size() < kPasteBytes) input += "Pasted words, line after line.\r\n";
  return input + "\x1b[201~" + after;
}

// range(0): 0 on the battle screen (a poll a frame), 1 at the name prompt (ReadLine).
void BM_PasteFlood(benchmark::State& state) {
  const bool namePrompt = state.range(0) != 0;
  const std::string input = PasteFlood(namePrompt ? "\r" : "z");
  std::uint64_t virtualMs = 0;
  for (auto _ : state) {
    PasteTerminal terminal(input);
    FreshGame(&terminal, false);
    console::ClearScreen();
    state::ClearFrame();
    try {
      if (namePrompt) {
        char name[16] = {};
        console::ReadLine(name, 12);
      } else {
        state::encounters.enemyIndex = 0;
        battle::RunBattle();
      }
    } catch (const Done&) {
    }
    virtualMs += terminal.clock;
    console::testing::ResetConsole(nullptr);
  }
  // The paste's read time is this plus the benchmark's own (CPU) time.
  state.counters["frames_ms"] =
      benchmark::Counter(static_cast<double>(virtualMs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PasteFlood)
    ->ArgName("name_prompt")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
