// The console layer allocates nothing once the game runs: drawing, flushing, polling,
// waiting and line input on a terminal that itself never allocates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/console_testing.h"
#include "support/counting_new.h"
#include "support/fixed_terminal.h"

namespace {

struct ScriptOver {};

// Input replayed from a fixed script, one piece at every pause and wait.
class QuietTerminal final : public testsupport::FixedTerminal {
 public:
  bool WaitInput(std::uint32_t ms) override {
    Sleep(ms);
    return HasInput();
  }
  bool Sleep(std::uint32_t ms) override {
    clock += ms;
    // A script that runs out would leave ReadLine or WaitKey waiting for ever.
    if (next == pieceCount) throw ScriptOver{};
    Type(pieces[next++]);
    return true;
  }
  [[noreturn]] void Exit(int) override { std::abort(); }

  const char* const* pieces = nullptr;
  std::size_t pieceCount = 0;
  std::size_t next = 0;
};

void DrawFrame(std::uint32_t n) {
  console::SetColor(0x0A);
  console::MoveCursor(0, 0);
  console::WriteNewline();
  for (int row = 0; row < 16; ++row) {
    console::WriteText("    ");
    console::WriteText(row % 2 ? "   /\\   ~~~~   /\\   " : "###########################");
    console::WriteNewline();
  }
  console::SetColor(0x40);
  console::MoveCursor(static_cast<std::uint8_t>(4 + n % 40), 9);
  console::WriteText("\x01\x02\xdb");
  console::SetColor(0x0F);
  console::MoveCursor(4, 12);
  console::WriteUnsigned(n * 12345u);
}

TEST(ConsoleAllocation, NoneWhileTheGameDrawsAndReadsKeys) {
  static const char* const kPieces[] = {
      "\x1b[C\x1b[C\x1b[D",
      "",
      "\x1b[1;5A",
      "\x1b",
      "",
      "",
      "z",
      "\x1b[",
      "B",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "hero\x7fo\r",
      "",
      "\xc3\xa9",
      "",
      "x\r",
  };
  static QuietTerminal terminal;
  terminal.pieces = kPieces;
  terminal.pieceCount = std::size(kPieces);
  console::testing::ResetConsole(&terminal);
  DrawFrame(0);  // start-up: the first frame may set things up
  console::Pause(30);

  ASSERT_TRUE(testsupport::CountsAnAllocation());
  testsupport::StartCounting();
  char name[32];
  for (std::uint32_t frame = 1; frame <= 8; ++frame) {
    DrawFrame(frame);
    console::Pause(30);
    console::PollKey();
    console::Pause(5);
  }
  console::ClearScreen();
  const std::uint32_t first = console::ReadLine(name, sizeof name);
  const bool hero = std::strcmp(name, "hero") == 0;
  console::WaitKey();
  const std::uint32_t second = console::ReadLine(name, sizeof name);
  const std::size_t counted = testsupport::StopCounting();
  EXPECT_EQ(counted, 0u);
  EXPECT_EQ(first, 4u);
  EXPECT_TRUE(hero);
  EXPECT_EQ(second, 1u);
  EXPECT_GT(terminal.written, 0u);
  console::testing::ResetConsole(nullptr);
}

}  // namespace
