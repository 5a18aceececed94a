// The escape encoder's exact bytes: each table row is an encoder's input and the
// bytes it must write. The renderer's own tests check pictures, not bytes; this is the
// one place a byte changes a result, and each row names the rule that picks it.
#include "console/render/escape_codes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using console::kTerminalColours;

// One call of an encoder that writes into a buffer and returns the length.
template <typename Encode>
std::string Bytes(Encode encode) {
  char out[console::kEscapeRoom];
  const std::size_t len = encode(out);
  EXPECT_LE(len, sizeof out);
  // The string is built from the returned length, not from a terminator, so an encoder need not
  // end its bytes with a zero, and a length of 0 gives the empty string that the "same row" and
  // "already there" rows expect.
  return std::string(out, len);
}

TEST(EscapeCodes, ColourCodesSwapTheConsolesRedAndBlue) {
  // Console bits are blue 1, green 2, red 4, bright 8; ANSI's are red 1, green 2, blue 4.
  constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  // Background codes lie 10 above the foreground ones in both ranges, 30-37 to 40-47 and 90-97 to
  // 100-107. Nibble 12, bright plus red, must give 91 as foreground and 101 as background.
  for (int nibble = 0; nibble < 16; ++nibble) {
    EXPECT_EQ(console::ColourCode(nibble, false), kForeground[nibble]) << nibble;
    EXPECT_EQ(console::ColourCode(nibble, true), kForeground[nibble] + 10) << nibble;
  }
}

// An attribute holds the foreground in its low nibble and the background in the next: 0x17 is
// foreground 7 on background 1, blue, hence 44. The starting colours are an int so that -1 can
// stand for unknown.
struct SgrCase {
  int from;
  std::uint16_t to;
  const char* bytes;
  const char* rule;
};

// A reset comes first when either bright bit goes from set to clear. From 0x8F to 0x87 only the
// foreground drops, but the reset wipes the background too, so 100 is sent again although it did
// not change.
constexpr SgrCase kSgrCases[] = {
    {-1, 0x07, "\x1b[0;37;40m", "unknown colours: a reset, then both"},
    {0x07, 0x0F, "\x1b[97m", "only the foreground changes"},
    {0x07, 0x17, "\x1b[44m", "only the background changes"},
    {0x07, 0xF0, "\x1b[30;107m", "both change, both brighter or equal"},
    {0x0F, 0x07, "\x1b[0;37;40m", "bright foreground to normal: reset first"},
    {0x87, 0x07, "\x1b[0;37;40m", "bright background to normal: reset first"},
    {0x8F, 0x87, "\x1b[0;37;100m", "a reset sends both colours again"},
    {0x0F, 0x8F, "\x1b[100m", "normal to bright needs no reset"},
    {kTerminalColours, 0x1E, "\x1b[93;44m", "from the terminal's own colours: both, no reset"},
    {0x07, kTerminalColours, "\x1b[0m", "back to the terminal's own colours"},
};

TEST(EscapeCodes, SgrSendsOnlyWhatChangesUnlessBrightDrops) {
  for (const SgrCase& c : kSgrCases) {
    EXPECT_EQ(Bytes([&](char* out) { return console::Sgr(c.from, c.to, out); }), c.bytes) << c.rule;
  }
}

// Columns and rows count from 0, while the sequences count from 1; -1 as a starting position means
// unknown. The four tables share this type, and each loop passes only the fields its encoder
// takes.
struct MoveCase {
  int fromColumn;
  int fromRow;
  int column;
  int row;
  const char* bytes;
  const char* rule;
};

// CSI H takes the row before the column, so column 3, row 0 becomes 1;4.
constexpr MoveCase kAbsoluteCases[] = {
    {-1, -1, 0, 0, "\x1b[H", "home: both 1s left out"},
    {-1, -1, 0, 5, "\x1b[6H", "column 1 left out"},
    {-1, -1, 3, 0, "\x1b[1;4H", "row 1 kept before a column"},
    {-1, -1, 10, 5, "\x1b[6;11H", "both"},
    {-1, -1, 1023, 255, "\x1b[256;1024H", "the model's far corner"},
};

// Four line feeds tie with the four bytes of CSI 4 B and win; a fifth makes them longer, so CSI 5
// B takes over.
constexpr MoveCase kVerticalCases[] = {
    {0, 2, 0, 2, "", "same row"},
    {0, 2, 0, 3, "\n", "one down: a line feed"},
    {0, 2, 0, 6, "\n\n\n\n", "four down: still line feeds"},
    {0, 2, 0, 7, "\x1b[5B", "five down: CSI n B"},
    {0, 5, 0, 4, "\x1b[A", "one up: CSI A, the 1 left out"},
    {0, 5, 0, 1, "\x1b[4A", "up: CSI n A"},
};

// With the column unknown, only a carriage return or an absolute column can start the move. From
// 10 to 7, three backspaces beat the four bytes of CSI 8 G; from 100 to 95, CSI 5 D takes four
// bytes against five for CSI 96 G.
constexpr MoveCase kHorizontalCases[] = {
    {5, 0, 5, 0, "", "same column"},
    {-1, 0, 0, 0, "\r", "to the first column: CR"},
    {9, 0, 0, 0, "\r", "to the first column from a known one: CR"},
    {-1, 0, 1, 0, "\r\x1b[C", "CR and CSI C ties with CSI 2 G: the first kept"},
    {-1, 0, 10, 0, "\x1b[11G", "column-absolute when the column is unknown"},
    {3, 0, 4, 0, "\x1b[C", "one right of a known column"},
    {10, 0, 8, 0, "\b\b", "a few left: backspaces"},
    {10, 0, 7, 0, "\b\b\b", "three left: still backspaces"},
    {10, 0, 6, 0, "\x1b[7G", "CSI n D ties with CSI n G: the first kept"},
    {100, 0, 95, 0, "\x1b[5D", "CSI n D shorter than CSI n G"},
};

// A line feed counts as keeping the column. From 3,2 to 5,3 it makes five bytes with CSI 6 G,
// against six for the absolute move; from 0,0 to 5,20 the absolute move's seven beat nine for CSI
// 20 B and CSI 6 G.
constexpr MoveCase kShortestCases[] = {
    {-1, -1, 10, 5, "\x1b[6;11H", "unknown cursor: absolute"},
    {10, 5, 10, 6, "\n", "a row down"},
    {3, 2, 5, 3, "\n\x1b[6G", "a row down and across"},
    {0, 0, 5, 20, "\x1b[21;6H", "absolute shorter than down and across"},
    {-1, 3, 7, 3, "\x1b[8G", "known row, unknown column"},
    {4, 4, 4, 4, "", "already there"},
};

TEST(EscapeCodes, MovesTakeTheShortestSpelling) {
  for (const MoveCase& c : kAbsoluteCases) {
    EXPECT_EQ(Bytes([&](char* out) { return console::AbsoluteMove(c.column, c.row, out); }),
              c.bytes)
        << c.rule;
  }
  for (const MoveCase& c : kVerticalCases) {
    EXPECT_EQ(Bytes([&](char* out) { return console::VerticalMove(c.fromRow, c.row, out); }),
              c.bytes)
        << c.rule;
  }
  for (const MoveCase& c : kHorizontalCases) {
    EXPECT_EQ(
        Bytes([&](char* out) { return console::HorizontalMove(c.fromColumn, c.column, out); }),
        c.bytes)
        << c.rule;
  }
  for (const MoveCase& c : kShortestCases) {
    EXPECT_EQ(Bytes([&](char* out) {
                return console::ShortestMove(c.fromColumn, c.fromRow, c.column, c.row, out);
              }),
              c.bytes)
        << c.rule;
  }
}

// The texts joined from the fixed sequences at compile time: their parts in order, the
// terminating zero only at the end.
TEST(EscapeCodes, JoinedTextsAreTheirPartsInOrder) {
  struct Case {
    std::string text;
    std::size_t size;
    const char* bytes;
  };
  // Reading the text as a C string stops at the first zero, so a terminator left between two parts
  // would cut it short and fail the comparison.
  const auto text = [](const auto& joined) { return std::string(joined.data()); };
  const auto size = [](const auto& joined) { return console::TextSize(joined); };
  // In the questions, an x goes to the start of row 2 and is repeated once before the cursor
  // report is asked for: the answer is column 3 where the repeat works and column 2 where it is
  // ignored. That repeat spells out its count of 1, unlike what Sequence writes.
  const Case cases[] = {
      {text(console::kEnterGameScreen), size(console::kEnterGameScreen), "\x1b[?1049h\x1b[?2004h"},
      {text(console::kReenterGameScreen), size(console::kReenterGameScreen),
       "\x1b[?1049l\x1b[?1049h\x1b[?2004h"},
      {text(console::kRestoreColoursAndCursor), size(console::kRestoreColoursAndCursor),
       "\x1b[0m\x1b[?25h"},
      {text(console::kQuestions), size(console::kQuestions),
       "\x1b[2Hx\x1b[1b\x1b[6n\x1b]12;?\a\x1b[?2026$p\x1b[c"},
      {text(console::kEnterAndAsk), size(console::kEnterAndAsk),
       "\x1b[?1049h\x1b[?2004h\x1b[2Hx\x1b[1b\x1b[6n\x1b]12;?\a\x1b[?2026$p\x1b[c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, c.bytes);
    EXPECT_EQ(c.size, c.text.size()) << c.bytes;
  }
}

TEST(EscapeCodes, SequencesLeaveOutACountOfOne) {
  EXPECT_EQ(Bytes([](char* out) { return console::Sequence(1, 'X', out); }), "\x1b[X");
  EXPECT_EQ(Bytes([](char* out) { return console::Sequence(12, 'b', out); }), "\x1b[12b");
  // The counts sit on both sides of each change in digits: 1 takes three bytes, 2 and 9 four, 10
  // and 99 five, 100 six and 1023 seven.
  for (int n : {1, 2, 9, 10, 99, 100, 1023}) {
    EXPECT_EQ(console::SequenceSize(n),
              Bytes([n](char* out) { return console::Sequence(n, 'X', out); }).size())
        << n;
  }
}

}  // namespace
