// The screen model's output rules, seen through the console operations.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/console_testing.h"
#include "support/game_test.h"

namespace {

using testsupport::GameTest;
using testsupport::kStartColours;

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
  EXPECT_EQ(Attr(0, 0), kStartColours);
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

TEST_F(ConsoleScreenTest, ClearScreenLeavesColumnsPast512OfAWiderBuffer) {
  terminal().Resize(600, 30);
  console::MoveCursor(200, 0);
  console::WriteText(std::string(400, 'x').c_str());
  EXPECT_EQ(CursorRow(), 1);  // wrapped at column 599, not before
  console::SetColor(0x40);
  console::ClearScreen();
  EXPECT_EQ(Char(511, 0), ' ');
  EXPECT_EQ(Attr(511, 0), 0x40);
  EXPECT_EQ(Char(512, 0), 'x');
  EXPECT_EQ(Attr(512, 0), kStartColours);
  EXPECT_EQ(Char(599, 0), 'x');
}

TEST_F(ConsoleScreenTest, WritesAtTheCursorInTheCurrentAttribute) {
  console::MoveCursor(10, 5);
  console::WriteText("");
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(Char(10, 5), ' ');
  EXPECT_EQ(Attr(10, 5), kStartColours);

  console::SetColor(0x0D);
  console::WriteUnsigned(0);
  console::SetColor(0x0F);
  console::WriteUnsigned(4294967295u);
  EXPECT_EQ(Row(5).substr(10, 11), "04294967295");
  EXPECT_EQ(Attr(10, 5), 0x0D);
  EXPECT_EQ(Attr(11, 5), 0x0F);
  EXPECT_EQ(CursorColumn(), 21);

  // CR returns to column 0 of the same row; LF goes down keeping the column.
  console::WriteText("ab\rc\nd");
  EXPECT_EQ(Row(5).substr(0, 1), "c");
  EXPECT_EQ(Char(22, 5), 'b');
  EXPECT_EQ(Char(1, 6), 'd');
}

TEST_F(ConsoleScreenTest, MoveCursorOutsideTheScreenIsRefused) {
  console::MoveCursor(7, 3);
  console::MoveCursor(200, 3);
  console::MoveCursor(7, 200);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 3);
}

// The model sets up its cells only as far as a window has reached. A game started
// over cells an earlier one wrote must still find them blank when its window grows
// there, wider first and then taller.
TEST_F(ConsoleScreenTest, CellsAWindowGrowsOverAreFreshBlanks) {
  terminal().Resize(300, 60);
  console::SetColor(0x4E);
  for (const std::uint8_t row : {std::uint8_t{10}, std::uint8_t{50}}) {
    console::MoveCursor(250, row);
    console::WriteText("far");
  }
  StartFresh();
  terminal().Resize(120, 30);
  console::MoveCursor(0, 0);
  terminal().Resize(300, 30);
  console::testing::FlushNow();
  terminal().Resize(300, 60);
  console::testing::FlushNow();
  for (int row : {10, 50}) {
    EXPECT_EQ(Row(row), std::string(300, ' '));
    EXPECT_EQ(Attr(250, row), kStartColours);
  }
}

TEST(ConsoleText, LengthAndCopy) {
  EXPECT_EQ(console::TextLength(""), 0u);
  EXPECT_EQ(console::TextLength("Slime"), 5u);
  char target[4] = {'a', 'b', 'c', 'd'};
  console::CopyText("", target);
  EXPECT_EQ(std::string(target, 4), std::string("\0bcd", 4));
  console::CopyText("xyz", target);
  EXPECT_EQ(std::string(target, 4), std::string("xyz\0", 4));
  EXPECT_EQ(console::HexDigit(0), '0');
  EXPECT_EQ(console::HexDigit(9), '9');
  EXPECT_EQ(console::HexDigit(15), 'F');
}

}  // namespace
