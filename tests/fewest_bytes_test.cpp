// The bench's fewest-bytes yardstick: its streams are what it counts, a terminal
// emulator shows exactly the screen they aim at, and the figures are the known minimum
// where that is plain (nothing to do, one cell, a row of blanks or of one glyph).
#include "fewest_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "emulator.h"

namespace {

using bench::FewestBytes;
using bench::FewestStream;
using bench::ShownCell;
using bench::ShownScreen;
using bench::StreamState;
using bench::TerminalClass;

constexpr TerminalClass kClasses[] = {TerminalClass::kSafe, TerminalClass::kBackColour,
                                      TerminalClass::kBackColourRepeat};

ShownCell& At(ShownScreen& screen, int columns, int column, int row) {
  return screen.cells[static_cast<std::size_t>(row * columns + column)];
}

// A screen in the game's colours: white on black blanks everywhere.
ShownScreen BlackScreen(int columns, int rows) {
  ShownScreen screen = bench::FreshScreen(columns, rows);
  for (ShownCell& cell : screen.cells) cell = ShownCell{" ", 7, 0};
  return screen;
}

TEST(FewestBytes, NothingChangedCostsNothing) {
  ShownScreen screen = BlackScreen(120, 30);
  At(screen, 120, 5, 5) = ShownCell{"@", 11, 0};
  At(screen, 120, 6, 5) = ShownCell{"\xe2\x94\x80", 2, 4};
  // A blank's foreground does not show: a change of it alone is no change.
  ShownScreen same = screen;
  At(same, 120, 50, 20).foreground = 3;
  for (TerminalClass terminal : kClasses) {
    const FewestStream stream = FewestBytes(screen, same, 120, 30, terminal, StreamState{});
    EXPECT_EQ(stream.cost, 0u);
    EXPECT_EQ(stream.bytes, "");
  }
}

TEST(FewestBytes, OneCellIsAMoveAndItsGlyph) {
  const ShownScreen before = BlackScreen(120, 30);
  ShownScreen after = before;
  At(after, 120, 10, 5) = ShownCell{"x", 7, 0};
  const StreamState start{0, 0, 7, 0};
  for (TerminalClass terminal : kClasses) {
    EXPECT_EQ(FewestBytes(before, after, 120, 30, terminal, start).bytes, "\x1b[6;11Hx");
  }
  // From the row above and the column before: a line feed and the glyph.
  const StreamState near{10, 4, 7, 0};
  EXPECT_EQ(FewestBytes(before, after, 120, 30, TerminalClass::kSafe, near).bytes, "\nx");
  // In other colours: the one that changes.
  At(after, 120, 10, 5) = ShownCell{"x", 11, 0};
  EXPECT_EQ(FewestBytes(before, after, 120, 30, TerminalClass::kSafe, near).bytes, "\n\x1b[93mx");
}

TEST(FewestBytes, ARowOfBlanksIsAnEraseWhereItFillsWithTheBackground) {
  ShownScreen before = BlackScreen(120, 30);
  for (int column = 0; column < 100; ++column) At(before, 120, column, 3) = ShownCell{"a", 7, 0};
  const ShownScreen after = BlackScreen(120, 30);
  const StreamState start{0, 3, 7, 0};
  EXPECT_EQ(FewestBytes(before, after, 120, 30, TerminalClass::kBackColour, start).bytes, "\x1b[K");
  EXPECT_EQ(FewestBytes(before, after, 120, 30, TerminalClass::kBackColourRepeat, start).bytes,
            "\x1b[K");
  // Without it the console's black is not the terminal's own: the blanks go as text.
  EXPECT_EQ(FewestBytes(before, after, 120, 30, TerminalClass::kSafe, start).bytes,
            std::string(100, ' '));
  // A row of one glyph is the glyph and a repeat, where the terminal has it.
  ShownScreen letters = after;
  for (int column = 0; column < 100; ++column) At(letters, 120, column, 3) = ShownCell{"b", 7, 0};
  EXPECT_EQ(FewestBytes(after, letters, 120, 30, TerminalClass::kBackColourRepeat, start).bytes,
            "b\x1b[99b");
  EXPECT_EQ(FewestBytes(after, letters, 120, 30, TerminalClass::kBackColour, start).cost, 100u);
}

// Seeded screens with runs of glyphs, blanks in several backgrounds (the terminal's
// own among them), bright colours and a three-byte glyph, each the last one changed in
// a few rectangles: every class's streams, played one after the other into the
// emulator, show every screen, and count what they send.
ShownScreen Changed(const ShownScreen& from, int columns, int rows, std::mt19937& random) {
  static const char* const kTexts[] = {" ", "", "a", "b", "#", "\xe2\x94\x80"};
  static const int kForegrounds[] = {-1, 0, 7, 9, 3};
  static const int kBackgrounds[] = {-1, 0, 0, 4, 12};
  ShownScreen screen = from;
  screen.cursorVisible = random() % 3 == 0;
  screen.cursorColumn = static_cast<int>(random() % columns);
  screen.cursorRow = static_cast<int>(random() % rows);
  const int changes = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < changes; ++i) {
    const int row = static_cast<int>(random() % rows);
    const int height = 1 + static_cast<int>(random() % (i == 0 ? rows : 3));
    const int column = static_cast<int>(random() % columns);
    const int width = 1 + static_cast<int>(random() % columns);
    const ShownCell cell{kTexts[random() % 6], kForegrounds[random() % 5],
                         kBackgrounds[random() % 5]};
    const bool mixed = random() % 2 == 0;
    for (int r = row; r < std::min(rows, row + height); ++r) {
      for (int c = column; c < std::min(columns, column + width); ++c) {
        ShownCell& target = At(screen, columns, c, r);
        target = cell;
        if (mixed && random() % 4 == 0) target.text = kTexts[random() % 6];
      }
    }
  }
  return screen;
}

struct Control {
  std::string parameters;
  char final;
};

// The control sequences (CSI) of a stream, in order.
std::vector<Control> Controls(const std::string& bytes) {
  std::vector<Control> controls;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    std::size_t end = i + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) != 0 || bytes[end] == ';')) {
      ++end;
    }
    if (end == bytes.size()) break;
    controls.push_back(Control{bytes.substr(i + 2, end - i - 2), bytes[end]});
    i = end;
  }
  return controls;
}

// Whether the stream keeps to what its class allows: an erase only in the terminal's
// own colours (set before the stream or by a reset in it) where the erase does not fill with the
// background, a repeat only where the terminal has it.
bool KeepsToClass(const std::string& bytes, TerminalClass terminal, const StreamState& start) {
  bool own = start.foreground < 0 && start.background < 0;
  for (const Control& control : Controls(bytes)) {
    if (control.final == 'm') own = control.parameters.empty() || control.parameters == "0";
    const bool erase = control.final == 'K' || control.final == 'X' || control.final == 'J';
    if (erase && terminal == TerminalClass::kSafe && !own) return false;
    if (control.final == 'b' && terminal != TerminalClass::kBackColourRepeat) return false;
  }
  return true;
}

TEST(FewestBytes, StreamsShowEveryScreenInEveryClass) {
  constexpr int kColumns = 40;
  constexpr int kRows = 12;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    for (TerminalClass terminal : kClasses) {
      std::mt19937 random(seed);
      e2e::Emulator emulator(kColumns, kRows);
      ShownScreen shown = bench::FreshScreen(kColumns, kRows);
      shown.cursorVisible = true;
      StreamState state;
      for (int flush = 0; flush < 20; ++flush) {
        const ShownScreen next = Changed(shown, kColumns, kRows, random);
        const FewestStream stream = FewestBytes(shown, next, kColumns, kRows, terminal, state);
        ASSERT_EQ(stream.cost, stream.bytes.size()) << "seed " << seed << " flush " << flush;
        emulator.Feed(stream.bytes);
        const ShownScreen result = bench::Shown(emulator);
        ASSERT_EQ(bench::FirstDifference(result, next, kColumns, kRows), "")
            << "seed " << seed << " flush " << flush << " class " << static_cast<int>(terminal);
        ASSERT_TRUE(KeepsToClass(stream.bytes, terminal, state))
            << "seed " << seed << " flush " << flush << " "
            << ::testing::PrintToString(stream.bytes);
        if (stream.end.column >= 0) {
          ASSERT_EQ(result.cursorColumn, stream.end.column);
          ASSERT_EQ(result.cursorRow, stream.end.row);
        }
        shown = next;
        state = stream.end;
      }
    }
  }
}

}  // namespace
