// The layer and the renderer on a terminal that asked the POSIX terminal's questions
// (the scripted terminal with `asks`, which reads answers as the POSIX terminal does):
// what it answers, scripted among the input as a terminal sends it, decides the repeat
// and synchronized output from the next picture on, goes to the terminal and never to
// the game, and nothing waits for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_testing.h"
#include "support/game_test.h"

namespace {

constexpr char kEdge[] = "--------------------------------";

// The answers of a terminal that claims xterm but draws no repeat and knows no
// synchronized output (mosh), and those of one that draws it and knows the marks.
constexpr char kRepeatNotDrawn[] = "\x1b[2;2R\x1b[?62c";
constexpr char kRepeatDrawn[] = "\x1b[2;3R\x1b[?2026;2$y\x1b[?64;1;2;6;9;15;16;17;18;21;22c";

class TerminalAnswersTest : public testsupport::GameTest {
 protected:
  // A terminal whose description offers erase and repeat, as xterm-256color's does.
  void StartFresh() override {
    testsupport::GameTest::StartFresh();
    terminal().asks = true;
    terminal().answers = {};
    terminal().capabilities = {.backColourErase = true, .repeat = true};
    terminal().output.clear();
  }

  // A row of dashes drawn and flushed; the bytes the flush sent.
  std::string DrawEdge(int row) {
    const std::size_t before = terminal().output.size();
    console::MoveCursor(4, static_cast<std::uint8_t>(row));
    console::WriteText(kEdge);
    console::testing::FlushNow();
    return terminal().output.substr(before);
  }

  // A picture large enough to go inside the synchronized-output marks where they are
  // known; the bytes it sent.
  std::string DrawNewPicture(console::TextAttribute colour) {
    const std::size_t before = terminal().output.size();
    console::SetColor(colour);
    console::ClearScreen();
    console::testing::FlushNow();
    return terminal().output.substr(before);
  }
};

// Whether the bytes hold a repeat: CSI, digits, b.
bool HasRepeat(const std::string& bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    if (end > at + 2 && end < bytes.size() && bytes[end] == 'b') return true;
  }
  return false;
}

struct RepeatCase {
  const char* name;
  const char* answers;
  bool described;  // the description offers the repeat
  bool repeat;
  bool key = false;  // the bytes are a key too
};

const RepeatCase kRepeatCases[] = {
    {"drawn", kRepeatDrawn, true, true},
    {"not drawn (mosh, JetBrains' terminal)", kRepeatNotDrawn, true, false},
    {"drawn, but not in the description", kRepeatDrawn, false, false},
    {"no answer (a pipe, a quiet proxy)", "", true, false},
    {"a report from row 1 is Alt+F3, not the answer", "\x1b[1;3R\x1b[?1;2c", true, false, true},
};

// The repeat is used only where the description offers it and the terminal drew the
// one it was sent: from the first picture where the answers were in before it, from
// the first after them otherwise; until then, and without them, every glyph is sent.
TEST_F(TerminalAnswersTest, TheRepeatIsUsedOnlyWhereTheTerminalShowedItDrawsIt) {
  for (const RepeatCase& c : kRepeatCases) {
    SCOPED_TRACE(c.name);
    for (const bool early : {true, false}) {
      SCOPED_TRACE(early ? "answered before the first picture" : "answered after it");
      StartFresh();
      terminal().capabilities.repeat = c.described;
      if (early) terminal().pending = c.answers;
      const std::string first = DrawEdge(1);
      EXPECT_EQ(HasRepeat(first), early && c.repeat);
      if (!early) terminal().pending = c.answers;
      EXPECT_EQ(console::PollKey().hasKey, c.key);
      EXPECT_EQ(HasRepeat(DrawEdge(5)), c.repeat);
    }
  }
}

// Synchronized output only where the terminal reports the mode as one it knows (1 set,
// 2 reset), never where it does not know it (0), never turns it on (4) or says nothing.
TEST_F(TerminalAnswersTest, SyncMarksGoOnlyToATerminalThatReportsTheMode) {
  const std::pair<const char*, bool> cases[] = {
      {"\x1b[?2026;1$y\x1b[?1;2c", true},
      {"\x1b[?2026;2$y\x1b[?1;2c", true},
      {"\x1b[?2026;0$y\x1b[?1;2c", false},
      {"\x1b[?2026;4$y\x1b[?1;2c", false},
      {"\x1b[?1;2c", false},
  };
  for (const auto& [answers, marks] : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(answers)));
    StartFresh();
    // Without an erase in the background, a new picture's blanks go as spaces.
    terminal().capabilities.backColourErase = false;
    DrawEdge(1);
    terminal().pending = answers;
    console::PollKey();
    const std::string picture = DrawNewPicture(0x1A);
    ASSERT_GT(picture.size(), 256u);
    EXPECT_EQ(picture.starts_with("\x1b[?2026h"), marks);
    EXPECT_EQ(picture.ends_with("\x1b[?2026l"), marks);
  }
}

// Answers that come while the name is typed, whole or in pieces, between its letters:
// none of their bytes reaches the name, no letter is lost or moved, and the terminal
// has the answers.
TEST_F(TerminalAnswersTest, AnswersAmongTheTypedKeysNeverTypeIntoTheName) {
  struct Typing {
    std::vector<std::string> chunks;
    const char* colour;  // the cursor's colour among the answers, or ""
  };
  const Typing typings[] = {
      {{"K", std::string(kRepeatDrawn) + "i", "m\r"}, ""},
      {{"K\x1b[2;", "3R\x1b]12;rgb:ffff/0000/ffff\x1b", "\\i\x1b[?2026;2", "$ym\x1b[?6", "c\r"},
       "rgb:ffff/0000/ffff"},
      // A mode report used to end at rxvt's '$' and type its 'y': "Kyiym".
      {{"K\x1b[?2026;2$yi\x1b[4;1$ym\r"}, ""},
  };
  for (const Typing& typing : typings) {
    SCOPED_TRACE(::testing::PrintToString(typing.chunks));
    StartFresh();
    Script(typing.chunks);
    char name[32] = {};
    EXPECT_EQ(console::ReadLine(name, sizeof name), 3u);
    EXPECT_STREQ(name, "Kim");
    EXPECT_EQ(Row(0).substr(0, 4), "Kim ");
    EXPECT_TRUE(terminal().answers.hasSyncMode);
    EXPECT_STREQ(terminal().answers.cursorColour, typing.colour);
  }
}

// The first picture looks once for answers already in, without waiting; the keys read
// with them are the game's next, as they would have been. Later pictures read nothing.
TEST_F(TerminalAnswersTest, TheFirstPictureTakesTheAnswersInAndKeepsTheKeysReadWithThem) {
  terminal().pending = std::string("z") + kRepeatDrawn;
  DrawEdge(1);
  EXPECT_TRUE(terminal().pending.empty());
  EXPECT_TRUE(terminal().sleeps.empty()) << "the picture waited";
  EXPECT_EQ(console::PollKey().scanCode, console::kScanZ);
  EXPECT_FALSE(terminal().AwaitsAnswers());

  StartFresh();
  DrawEdge(1);
  terminal().pending = kRepeatDrawn;
  DrawEdge(5);
  EXPECT_EQ(terminal().pending, kRepeatDrawn) << "a later picture read the input";
}

}  // namespace
