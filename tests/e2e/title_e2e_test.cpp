// The real binary in a pseudo-terminal: the title appears where and how the game
// draws it, on a screen of its own, and EXIT gives the terminal back as it was, the
// user's screen shown again.
#include <gtest/gtest.h>
#include <termios.h>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

const char* const kTitleBox[] = {
    "--------------------------------", "|                              |",
    "|   Project                    |", "|                kestu         |",
    "|                              |", "|        Morvel                |",
    "|                              |", "--------------------------------",
    "          ---------             ",
};

// Modes a user might have set with stty, none of them the pty's defaults, so only a
// verbatim restore passes.
void UnusualModes(struct termios& modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL | IEXTEN);
  modes.c_iflag |= IXANY;
  modes.c_cc[VERASE] = 0x08;
  modes.c_cc[VKILL] = 0x15;
}

TEST(TitleEndToEnd, TitleInConsoleColoursThenExitRestoresTerminal) {
  e2e::SessionOptions options;
  options.adjustModes = UnusualModes;
  options.screenBefore = "$ make play\r\n";
  PtySession game(MORVEL_BINARY, options);
  const e2e::Snapshot before = game.Take();
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleBox[0], 5s)) << game.Screen();
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 2s)) << game.Screen();

  for (int line = 0; line < 9; ++line) {
    EXPECT_EQ(game.Text(4, 1 + line, 32), kTitleBox[line]) << "title row " << 1 + line;
  }
  EXPECT_EQ(game.Text(0, 1, 4), "    ");
  for (int column : {4, 7, 13, 35}) {
    for (int row : {1, 3, 6, 10, 13, 14}) {
      // The console's start colours, light grey on black, sent as such.
      e2e::CellView cell = game.Cell(column, row);
      EXPECT_TRUE(cell.foreground.index == 7 && cell.background.index == 0)
          << "cell " << column << "," << row << " is not light grey on black";
    }
  }

  // Raw for the whole run, with the signal keys kept.
  struct termios running = game.Modes();
  EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(running.c_lflag & ISIG, 0u);
  EXPECT_EQ(running.c_iflag & IXON, 0u);

  game.Send("\x1b[B");
  ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 2s)) << game.Screen();
  game.Send("z");
  e2e::ExitResult end = game.WaitExit(2s);
  ASSERT_TRUE(end.Exited(0)) << end.Describe();
  ASSERT_TRUE(end.modesRead);
  EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()))
      << "before: " << e2e::DescribeModes(game.ModesAtStart())
      << "\nafter:  " << e2e::DescribeModes(end.modes);

  EXPECT_FALSE(game.OnAlternateScreen());
  EXPECT_EQ(e2e::Difference(before, game.Take()), "") << game.Screen();
  EXPECT_TRUE(game.PenIsDefault());
}

}  // namespace
