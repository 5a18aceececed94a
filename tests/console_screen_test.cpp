// The screen model's output rules, seen through the console operations.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_testing.h"
#include "support/game_test.h"

namespace {

using testsupport::GameTest;
using testsupport::kTerminalColours;

class ConsoleScreenTest : public GameTest {};

TEST_F(ConsoleScreenTest, TextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  console::MoveCursor(118, 0);
  console::WriteText("abcd");
  EXPECT_EQ(Char(118, 0), 'a');
  EXPECT_EQ(Char(119, 0), 'b');
  EXPECT_EQ(Char(0, 1), 'c');
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 1);

  console::MoveCursor(0, 29);
  console::WriteText("last");
  console::WriteNewline();
  EXPECT_EQ(Row(28).substr(0, 4), "last");
  EXPECT_EQ(Row(0).substr(0, 2), "cd");  // row 1 moved up
  EXPECT_EQ(CursorRow(), 29);
  EXPECT_EQ(CursorColumn(), 0);
}

TEST_F(ConsoleScreenTest, ClearScreenBlanksInTheCurrentAttribute) {
  console::WriteText("x");
  EXPECT_EQ(Attr(0, 0), kTerminalColours);
  console::SetColor(0x40);
  console::ClearScreen();
  for (int row : {0, 15, 29}) {
    EXPECT_EQ(Row(row), std::string(120, ' '));
    EXPECT_EQ(Attr(0, row), 0x40);
    EXPECT_EQ(Attr(119, row), 0x40);
  }
  EXPECT_EQ(CursorColumn(), 0);
  EXPECT_EQ(CursorRow(), 0);
}

TEST_F(ConsoleScreenTest, PollKeyReportsTheFirstOfThreeArrows) {
  Script({"\x1b[A\x1b[B\x1b[C"});
  console::Pause(30);
  const console::KeyEvent key = console::PollKey();
  EXPECT_TRUE(key.hasKey);
  EXPECT_EQ(key.scanCode, console::kScanUp);
}

}  // namespace
