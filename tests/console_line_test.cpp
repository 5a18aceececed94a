// ReadLine's line editing and stored text, and the random-number generator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/keys/key_queue.h"
#include "support/game_test.h"
#include "support/keys.h"

namespace {

class ConsoleLineTest : public testsupport::GameTest {
 protected:
  // Types `line` and Enter, then reads it into a 32-byte name buffer.
  std::uint32_t ReadTyped(const std::string& line) {
    Script({line + keys::kEnter});
    std::memset(buffer, '#', sizeof buffer);
    return console::ReadLine(buffer, sizeof buffer);
  }
  char buffer[32];
};

TEST_F(ConsoleLineTest, KeepsAtMostMaximumMinusOneCharacters) {
  struct Case {
    std::size_t typed;
    std::uint32_t kept;
  };
  for (const Case c : {Case{0, 0}, Case{30, 30}, Case{31, 31}, Case{40, 31}}) {
    SCOPED_TRACE(c.typed);
    StartFresh();
    std::string typed;
    for (std::size_t i = 0; i < c.typed; ++i) typed += static_cast<char>('a' + i % 26);
    EXPECT_EQ(ReadTyped(typed), c.kept);
    EXPECT_EQ(console::consoleState.lineCount, c.kept);
    EXPECT_EQ(std::string(buffer), typed.substr(0, c.kept));
    // Echoed as typed (all of it: the console line holds more than the buffer), then
    // a line break.
    EXPECT_EQ(Row(0).substr(0, c.typed), typed);
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 0);
    // The dropped rest and the line end are gone: the next line starts fresh.
    EXPECT_EQ(ReadTyped("next"), 4u);
    EXPECT_STREQ(buffer, "next");
  }
}

TEST_F(ConsoleLineTest, EditsTheLineAndKeepsControlInputOut) {
  // Backspace as DEL and as BS, Ctrl+U, arrows and an unknown sequence, a bracketed
  // paste mark, a control byte, an Alt key, typed UTF-8.
  EXPECT_EQ(ReadTyped("xy\x7f\x08"
                      "abc\x15hi\x1b[A\x1b[D\x1b[200~\x1b[201~\x01\x1bq\x1b[99~x\x7f"
                      "\xc3\xa9!"),
            4u);
  EXPECT_STREQ(buffer, "hi\x82!");
  EXPECT_EQ(Row(0).substr(0, 6), "hi\x82!  ");
}

TEST_F(ConsoleLineTest, EchoesInTheCurrentAttributeAcrossChunks) {
  console::MoveCursor(5, 3);
  console::SetColor(0x0A);
  Script({"H", "e", "", "r", "o\r"});
  EXPECT_EQ(console::ReadLine(buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "Hero");
  EXPECT_EQ(Row(3).substr(5, 4), "Hero");
  EXPECT_EQ(Attr(5, 3), 0x0A);
  EXPECT_EQ(CursorRow(), 4);
}

// A paste between the terminal's paste marks is text: its characters join the line,
// its line breaks and control bytes do nothing, and the Enter typed after it ends it.
TEST_F(ConsoleLineTest, PastedTextJoinsTheLineButCannotEndIt) {
  EXPECT_EQ(ReadTyped("a\x1b[200~b\rc\x7f\x15"
                      "d\x1b[201~e\r"),
            5u);
  EXPECT_STREQ(buffer, "abcde");
}

TEST_F(ConsoleLineTest, ALineTypedAheadWaitsForTheNextRead) {
  Script({"one\rtwo\r"});
  EXPECT_EQ(console::ReadLine(buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "one");
  Script({});
  EXPECT_EQ(console::ReadLine(buffer, sizeof buffer), 3u);
  EXPECT_STREQ(buffer, "two");
}

TEST_F(ConsoleLineTest, EndOfInputReturnsZeroAndLeavesTheBuffer) {
  Script({"abc"});
  terminal().HangUp();
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(console::ReadLine(buffer, sizeof buffer), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(console::consoleState.lineCount, 0u);
}

// Typed ahead faster than it is read, a line longer than the key queue holds is read
// a piece at a time: no key of it is lost, and the Enter behind it ends it.
TEST_F(ConsoleLineTest, ALineLongerThanTheKeyQueueEndsAtItsEnter) {
  EXPECT_EQ(ReadTyped(std::string(console::kKeyQueueSize + 100, 'w')), 31u);
  EXPECT_EQ(ReadTyped("next"), 4u);
}

TEST_F(ConsoleLineTest, TheScreenLineHoldsAtMost254Characters) {
  EXPECT_EQ(ReadTyped(std::string(300, 'w')), 31u);
  // 254 characters from column 0 over 120-column rows: 120, 120, 14.
  EXPECT_EQ(Row(2).substr(0, 15), std::string(14, 'w') + " ");
  EXPECT_EQ(CursorRow(), 3);
}

TEST(RandomNumbers, FollowTheGeneratorFromSeedOne) {
  console::consoleState = console::ConsoleState{};
  EXPECT_EQ(console::NextRandom(), 0xC00029E2u);
  EXPECT_EQ(console::consoleState.randomSeed, 0x0029E2C0u);

  console::consoleState = console::ConsoleState{};
  EXPECT_EQ(console::RandomBelow(175), 169u);
  EXPECT_EQ(console::RandomBelow(175), 77u);
  EXPECT_EQ(console::RandomBelow(175), 42u);

  const std::uint32_t before = console::consoleState.randomSeed;
  EXPECT_EQ(console::RandomBelow(1), 0u);
  EXPECT_NE(console::consoleState.randomSeed, before);
}

}  // namespace
