// The renderer: its bytes, fed into a terminal emulator, must show the screen
// model's characters and colours over the whole window, whatever the terminal's own
// colours and contents were, and send nothing when nothing changed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_testing.h"
#include "console/posix/terminfo.h"
#include "console/render/code_page.h"
#include "console/render/renderer.h"
#include "console/screen_buffer.h"
#include "front/front.h"
#include "harness/emulator.h"
#include "harness/utf8.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "support/scripted_terminal.h"

namespace {

// The byte budgets of single flushes, each named after the figure or the way of the
// renderer's that docs/PERFORMANCE.md gives for it. The bench measures the figures
// themselves; these ceilings (and one floor) catch a way that stopped working.
//
// "Against the budgets": at 9600 baud, every hero step and arrow move within one
// 30 ms frame (28 bytes).
constexpr std::size_t kStepWithinOneFrameAt9600Baud = 28;
// "How the renderer saves bytes", Erases: `ESC [ J` when everything from there to the
// end of the window is blank, where an erase fills with the current background.
constexpr std::size_t kBlankRestOfTheWindowAsOneErase = 40;
// Without such an erase the blanks go as spaces: the twelve rows of 24 changed cells
// of that test are all sent.
constexpr std::size_t kBlankRestOfTheWindowAsSpaces = 12 * 24;
// Erases: a changed row tried erased from its first change and given only what is not
// blank, the shorter kept.
constexpr std::size_t kThinnedRowErasedFirst = 20;
// Cursor moves: a stretch sent as glyphs stops before five or more cells inside it
// that are already right (here blanks the terminal already shows).
constexpr std::size_t kBlanksAlreadyShownSkipped = 20;
// Erases: a new picture cleared in the commonest blank background, then only what is
// not blank: the small-window notice, where the clear is in the console's black, is
// the clear and its words.
constexpr std::size_t kNoticeAfterABlackClear = 130;

// The terminal the renderer's output is played into, with a light theme: its own
// colours are black on white, so a cell left in them shows as a white patch in the
// game's black window.
class Emulator : public e2e::Emulator {
 public:
  Emulator(int columns, int rows)
      : e2e::Emulator(columns, rows, e2e::EmulatorOptions{.lightTheme = true}) {}
};

// The console colour an emulator colour shows, -1 for the terminal's own, -2 for a
// direct colour the console has none of.
int ConsoleColour(const e2e::Colour& colour) {
  if (colour.isDefault) return -1;
  if (colour.index < 0) return -2;
  const int bits = colour.index & 7;
  return ((bits & 1) << 2) | (bits & 2) | ((bits & 4) >> 2) | (colour.index & 8);
}

// The text a cell shows for a console character, in UTF-8 as the emulator gives it.
const std::string& GlyphText(std::uint8_t character) {
  static const std::vector<std::string> glyphs = [] {
    std::vector<std::string> all(256);
    for (int c = 0; c < 256; ++c) {
      e2e::AppendUtf8(all[static_cast<std::size_t>(c)],
                      static_cast<std::uint32_t>(console::GlyphOf(static_cast<std::uint8_t>(c))));
    }
    return all;
  }();
  return glyphs[character];
}

// One control sequence (CSI) of the renderer's output: where it starts, its
// parameter bytes and its final byte.
struct Csi {
  std::size_t at;
  std::string params;
  char final;
};

// Calls `each` with every CSI in `bytes`, in order, until it returns false; one cut
// off at the end of the bytes is not read.
void ForEachCsi(const std::string& bytes, const std::function<bool(const Csi&)>& each) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end == bytes.size()) return;
    if (!each(Csi{at, bytes.substr(at + 2, end - at - 2), bytes[end]})) return;
  }
}

// An SGR's parameters in order, an empty one as 0.
std::vector<int> SgrParameters(const Csi& csi) {
  std::vector<int> all;
  const std::string params = csi.params + ";";
  for (std::size_t from = 0, semi; (semi = params.find(';', from)) != std::string::npos;
       from = semi + 1) {
    all.push_back(semi == from ? 0 : std::stoi(params.substr(from, semi - from)));
  }
  return all;
}

// Colours as a terminal holds them after SGR sequences: index 0-15, or -1 for its own.
struct SgrColours {
  int fg = -1;
  int bg = -1;
  bool bold = false;   // the Linux console's bright foreground
  bool blink = false;  // the Linux console's bright background
};

// Plays the SGR sequences of `bytes` twice, as xterm reads them and as the Linux
// console does (90-97 turn bold on, 100-107 blink, and only 0 turns them off; 30-37
// and 40-47 leave them on), and expects both to show the same colours after each one.
void ExpectLinuxConsoleAgrees(const std::string& bytes) {
  SgrColours xterm;
  SgrColours linux;
  ForEachCsi(bytes, [&](const Csi& csi) {
    if (csi.final != 'm') return true;
    for (const int p : SgrParameters(csi)) {
      if (p == 0) {
        xterm = linux = SgrColours{};
      } else if (p >= 30 && p <= 37) {
        xterm.fg = linux.fg = p - 30;
      } else if (p >= 90 && p <= 97) {
        xterm.fg = p - 90 + 8;
        linux.fg = p - 90;
        linux.bold = true;
      } else if (p >= 40 && p <= 47) {
        xterm.bg = linux.bg = p - 40;
      } else if (p >= 100 && p <= 107) {
        xterm.bg = p - 100 + 8;
        linux.bg = p - 100;
        linux.blink = true;
      } else if (p == 39) {
        xterm.fg = linux.fg = -1;
      } else if (p == 49) {
        xterm.bg = linux.bg = -1;
      } else {
        ADD_FAILURE() << "unexpected SGR " << p << " at byte " << csi.at;
        return false;
      }
    }
    // A bold or blinking default colour is a bright colour xterm would not show.
    const int linuxFg = linux.fg < 0 ? (linux.bold ? -2 : -1) : linux.fg | (linux.bold ? 8 : 0);
    const int linuxBg = linux.bg < 0 ? (linux.blink ? -2 : -1) : linux.bg | (linux.blink ? 8 : 0);
    if (linuxFg != xterm.fg || linuxBg != xterm.bg) {
      ADD_FAILURE() << "after the SGR at byte " << csi.at << " xterm shows " << xterm.fg << " on "
                    << xterm.bg << ", the Linux console " << linuxFg << " on " << linuxBg;
      return false;
    }
    return true;
  });
}

bool Blank(const console::Cell& cell) {
  return cell.character == ' ' || cell.character == 0;
}

// Whether the emulator's cell shows the model's: its glyph and both its colours (a
// blank only its background).
bool CellShows(const console::Cell& cell, const e2e::CellView& shown) {
  if (!cell.written || shown.bold) return false;
  if (ConsoleColour(shown.background) != cell.attribute >> 4) return false;
  if (Blank(cell)) return shown.text.empty() || shown.text == " ";
  return shown.text == GlyphText(cell.character) &&
         ConsoleColour(shown.foreground) == (cell.attribute & 15);
}

class ConsoleRenderTest : public testsupport::GameTest {
 protected:
  // Every cell of the window against the model: its glyph and both its colours, so
  // a cell left in the terminal's own colours fails. A blank shows only its
  // background: its foreground is not compared, and an erased cell is a blank.
  void ExpectShowsModel(const Emulator& emulator) {
    if (ShowsModel(emulator)) return;
    const console::ScreenBuffer& screen = console::testing::Screen();
    int mismatches = 0;
    for (int row = 0; row < emulator.Rows() && mismatches < 5; ++row) {
      for (int column = 0; column < emulator.Columns() && mismatches < 5; ++column) {
        const console::Cell& cell = screen.cells[row][column];
        const e2e::CellView shown = emulator.Cell(column, row);
        SCOPED_TRACE(::testing::Message() << "cell " << column << "," << row);
        ASSERT_TRUE(cell.written);
        if (CellShows(cell, shown)) continue;
        ++mismatches;
        EXPECT_EQ(shown.text, GlyphText(cell.character));
        if (!Blank(cell)) {
          EXPECT_EQ(ConsoleColour(shown.foreground), cell.attribute & 15);
        }
        EXPECT_EQ(ConsoleColour(shown.background), cell.attribute >> 4);
        EXPECT_FALSE(shown.bold);
      }
    }
    EXPECT_EQ(emulator.CursorVisible(), screen.cursorVisible);
    if (!screen.cursorVisible) return;
    const e2e::Position cursor = emulator.Cursor();
    EXPECT_EQ(cursor.column, std::min(screen.cursorColumn, emulator.Columns() - 1));
    EXPECT_EQ(cursor.row, std::min(screen.cursorRow, emulator.Rows() - 1));
  }

  // The quick whole-window check; ExpectShowsModel says what differs.
  static bool ShowsModel(const Emulator& emulator) {
    const console::ScreenBuffer& screen = console::testing::Screen();
    for (int row = 0; row < emulator.Rows(); ++row) {
      for (int column = 0; column < emulator.Columns(); ++column) {
        if (!CellShows(screen.cells[row][column], emulator.Cell(column, row))) return false;
      }
    }
    // A hidden cursor may be anywhere: the next drawing starts from where it is. A
    // shown one marks where the line being read goes on.
    if (emulator.CursorVisible() != screen.cursorVisible) return false;
    if (!screen.cursorVisible) return true;
    const e2e::Position cursor = emulator.Cursor();
    return cursor.column == std::min(screen.cursorColumn, emulator.Columns() - 1) &&
           cursor.row == std::min(screen.cursorRow, emulator.Rows() - 1);
  }

  // The small-window notice at several sizes, then the picture when it grows.
  void ShowsTheNoticeUntilTheWindowGrows();

  // The window painted once, as at the start of the game; what that wrote is
  // forgotten, so a test sees only its own changes.
  void PaintWindow() {
    console::MoveCursor(0, 0);
    console::testing::FlushNow();
    terminal().output.clear();
    terminal().writeCalls = 0;
  }

  // Flushes and plays what was written into the emulator.
  void FlushInto(Emulator& emulator) {
    const std::size_t before = terminal().output.size();
    console::testing::FlushNow();
    emulator.Feed(terminal().output.substr(before));
  }

  // Random drawing of the kind the game does, with every byte value and colour.
  void DrawRandomly(std::mt19937& random, int operations) {
    for (int i = 0; i < operations; ++i) {
      switch (random() % 8) {
        case 0:
          console::SetColor(static_cast<console::TextAttribute>(random() % 256));
          break;
        case 1:
          console::MoveCursor(static_cast<std::uint8_t>(random() % 125),
                              static_cast<std::uint8_t>(random() % 32));
          break;
        case 2:
          if (random() % 10 == 0) console::ClearScreen();
          // Scrolling brings a blank row in the current colours.
          if (random() % 10 == 1) {
            console::MoveCursor(0, 29);
            console::WriteNewline();
          }
          break;
        case 3:
          console::MoveCursor(static_cast<std::uint8_t>(115 + random() % 5),
                              static_cast<std::uint8_t>(random() % 29));
          [[fallthrough]];  // text running over the right edge
        default: {
          std::string text;
          const int length = 1 + static_cast<int>(random() % 20);
          for (int k = 0; k < length; ++k) {
            const int kind = static_cast<int>(random() % 4);
            text += static_cast<char>(kind == 0 ? 1 + random() % 255 : 'a' + random() % 26);
          }
          console::WriteText(text.c_str());
        }
      }
    }
  }
};

// Only the colours that change are sent, but a change that drops a bright colour to a
// normal one, or goes back to the terminal's own colours, starts from a reset. A blank
// shows only its background: it keeps the foreground set where that is shorter.
TEST_F(ConsoleRenderTest, AColourChangeSendsOnlyWhatChangedWhereThatIsSafe) {
  struct Case {
    int from, to;  // attributes
    const char* sgr;
    const char* text = "y";  // what is written after "x"
  };
  const Case cases[] = {
      {0x0F, 0x0D, "\x1b[95m"},       // the village hero on the white ground
      {0x07, 0x0F, "\x1b[97m"},       // normal to bright foreground
      {0x1F, 0x2F, "\x1b[42m"},       // the background alone
      {0x9F, 0xAF, "\x1b[102m"},      // bright to bright background
      {0x17, 0x2E, "\x1b[93;42m"},    // both
      {0x0F, 0x07, "\x1b[0;37;40m"},  // bright to normal foreground
      {0x9F, 0x1F, "\x1b[0;97;44m"},  // bright to normal background
      {0x8C, 0x0C, "\x1b[0;91;40m"},  // the foreground kept, the background dropped
      {0x0F, 0x17, "\x1b[44m", " "},  // a blank on blue in the bright white it does not show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.from << " to " << c.to);
    StartFresh();
    terminal().output.clear();
    // The window is painted once; then "x" in `from` and the text after it in `to`.
    PaintWindow();
    const auto write = [](int attribute, int column, const char* text) {
      console::SetColor(static_cast<std::uint8_t>(attribute));
      console::MoveCursor(static_cast<std::uint8_t>(column), 3);
      console::WriteText(text);
    };
    // Each in a flush of its own: the cursor waits after "x" in its colours.
    write(c.from, 10, "x");
    console::testing::FlushNow();
    const std::size_t y = terminal().output.size();
    write(c.to, 11, c.text);
    console::testing::FlushNow();
    const std::string& out = terminal().output;
    EXPECT_EQ(out.substr(y), std::string(c.sgr) + c.text);
    ExpectLinuxConsoleAgrees(out);
  }
}

// Nothing is known of the terminal at start or after a repaint: it is cleared in its
// own colours and the first colour after that sets both halves; where an erase fills
// with the background, it is cleared in the console's black at once and the blanks
// are not sent again.
TEST_F(ConsoleRenderTest, StartAndRepaintClearThenSetBothColours) {
  struct Case {
    bool backColourErase;
    const char* clear;
    const char* next;
  };
  for (const Case c : {Case{false, "\x1b[0m\x1b[H\x1b[2J", "\x1b[37;40m"},
                       Case{true, "\x1b[0;37;40m\x1b[H\x1b[2J", "\x1b[6;6H"}}) {
    StartFresh();
    terminal().capabilities.backColourErase = c.backColourErase;
    console::SetColor(0x0D);
    console::MoveCursor(5, 5);
    console::WriteText("x");
    for (int flush = 0; flush < 2; ++flush) {
      SCOPED_TRACE(::testing::Message()
                   << (flush == 0 ? "start" : "repaint") << ", bce " << c.backColourErase);
      terminal().output.clear();
      if (flush == 1) terminal().RequestRepaint();
      console::testing::FlushNow();
      const std::string& out = terminal().output;
      const std::size_t clear = out.find(c.clear);
      ASSERT_NE(clear, std::string::npos);
      const std::size_t after = clear + std::strlen(c.clear);
      EXPECT_EQ(out.substr(after, std::strlen(c.next)), c.next);
      EXPECT_NE(out.find("\x1b[95mx"), std::string::npos);
    }
  }
}

TEST_F(ConsoleRenderTest, FullRepaintModeShowsTheSame) {
  console::testing::SetFullRepaint(true);
  Emulator emulator(120, 30);
  std::mt19937 random(99);
  for (int frame = 0; frame < 4; ++frame) {
    DrawRandomly(random, 40);
    FlushInto(emulator);
    ExpectShowsModel(emulator);
  }
  // And it does re-send: an unchanged screen still costs bytes.
  const std::size_t before = terminal().output.size();
  console::testing::FlushNow();
  EXPECT_GT(terminal().output.size(), before);
}

TEST_F(ConsoleRenderTest, AFlushWithNoChangeWritesNothing) {
  PaintWindow();
  console::SetColor(0x0F);
  console::MoveCursor(4, 2);
  console::WriteText("Village");
  console::testing::FlushNow();
  const std::size_t writes = terminal().writeCalls;
  const std::size_t bytes = terminal().output.size();
  console::testing::FlushNow();
  // Redrawing the same text in the same place is no change either, nor are blanks
  // whose foreground alone changed: it does not show.
  console::MoveCursor(4, 2);
  console::WriteText("Village");
  console::SetColor(0x0B);
  console::WriteText("    ");
  console::testing::FlushNow();
  EXPECT_EQ(terminal().writeCalls, writes);
  EXPECT_EQ(terminal().output.size(), bytes);
}

TEST_F(ConsoleRenderTest, OnlyPausesThePlayerCanSeeFlush) {
  Script({"", "", ""});
  PaintWindow();
  console::WriteText("arrow");
  console::Pause(5);
  EXPECT_EQ(terminal().writeCalls, 0u);
  console::Pause(17);
  EXPECT_EQ(terminal().writeCalls, 1u);
  EXPECT_NE(terminal().output.find("arrow"), std::string::npos);
  console::WriteText(">");
  console::Pause(30);
  EXPECT_EQ(terminal().writeCalls, 2u);
}

// The game brings its own black window: what the terminal showed before, in its own
// colours, is painted over to the last cell, also where the game never writes.
// A resize during the story's second-long pause shows at once, not when it ends.
TEST_F(ConsoleRenderTest, AResizeCutsALongPauseShortForTheRepaint) {
  Script({"", ""});
  console::WriteText("Once upon a time");
  terminal().onSleep = [&](std::uint32_t ms) {
    if (ms == 1000) terminal().Resize(70, 20);
  };
  console::Pause(1000);
  EXPECT_NE(terminal().output.find("needs a terminal"), std::string::npos);
  EXPECT_EQ(terminal().NowMs(), 1000u);
}

TEST_F(ConsoleRenderTest, TheWholeWindowIsPaintedOverWhatTheTerminalShowed) {
  Emulator emulator(130, 32);
  terminal().Resize(130, 32);
  std::string shell;
  for (int row = 0; row < 32; ++row) {
    shell += "\x1b[" + std::to_string(row + 1) + "H\x1b[3" + std::to_string(row % 8) + "m" +
             std::string(130, 'Q');
  }
  emulator.Feed(shell);
  console::MoveCursor(10, 3);
  console::WriteText("title over the shell");
  console::SetColor(0x9F);
  console::MoveCursor(119, 5);
  console::WriteText("ab");
  FlushInto(emulator);
  ExpectShowsModel(emulator);
  EXPECT_EQ(ConsoleColour(emulator.Cell(129, 31).background), 0);
  EXPECT_EQ(emulator.Cell(129, 31).text, " ");
}

// Where the terminal knows synchronized output, a new picture goes inside its marks;
// elsewhere the same picture goes bare, and a small one goes bare everywhere.
TEST_F(ConsoleRenderTest, SmallPicturesGoBareAndNewPicturesInsideSyncMarksWhereKnown) {
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "marks known" : "marks not known");
    StartFresh();
    terminal().capabilities.synchronizedOutput = known;
    PaintWindow();
    std::size_t before = terminal().output.size();
    console::MoveCursor(4, 9);
    console::WriteText("@");
    console::testing::FlushNow();
    EXPECT_EQ(terminal().output.find("\x1b[?2026", before), std::string::npos);

    before = terminal().output.size();
    const std::size_t writes = terminal().writeCalls;
    console::SetColor(0x1A);
    console::ClearScreen();
    console::testing::FlushNow();
    const std::string picture = terminal().output.substr(before);
    EXPECT_EQ(terminal().writeCalls, writes + 1);
    EXPECT_EQ(picture.starts_with("\x1b[?2026h"), known);
    EXPECT_EQ(picture.ends_with("\x1b[?2026l"), known);
    EXPECT_EQ(picture.find("\x1b[?2026", known ? 1 : 0),
              known ? picture.size() - 8 : std::string::npos);
  }
}

// A cursor that is shown (here a screen reader's, on the focus) is out of sight while a
// new picture is drawn, and shown again at its end, inside the marks or without them.
TEST_F(ConsoleRenderTest, ANewPictureHidesAShownCursorWhileItIsDrawn) {
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "marks known" : "marks not known");
    StartFresh();
    terminal().capabilities.synchronizedOutput = known;
    PaintWindow();
    console::SetScreenReader(true);
    console::testing::FlushNow();
    const std::size_t before = terminal().output.size();
    console::SetColor(0x1A);
    console::ClearScreen();
    console::testing::FlushNow();
    const std::string picture = terminal().output.substr(before);
    const std::string mark = known ? "\x1b[?2026h" : "";
    EXPECT_TRUE(picture.starts_with(mark + "\x1b[?25l")) << picture.substr(0, 16);
    EXPECT_TRUE(picture.ends_with(known ? "\x1b[?25h\x1b[?2026l" : "\x1b[?25h"));
  }
}

TEST_F(ConsoleRenderTest, APictureLargerThanTheOutputBufferGoesOutInPieces) {
  terminal().capabilities.synchronizedOutput = true;
  terminal().Resize(400, 100);
  Emulator emulator(400, 100);
  std::mt19937 random(7);
  for (int row = 0; row < 100; ++row) {
    console::MoveCursor(0, static_cast<std::uint8_t>(row));
    for (int column = 0; column < 400; ++column) {
      console::SetColor(static_cast<console::TextAttribute>(random() % 256));
      const char cell[2] = {static_cast<char>(0x80 + random() % 128), '\0'};
      console::WriteText(cell);
    }
  }
  console::MoveCursor(3, 3);
  FlushInto(emulator);
  ExpectShowsModel(emulator);
  EXPECT_GT(terminal().writeCalls, 1u);
  const std::string& out = terminal().output;
  EXPECT_EQ(out.substr(0, 8), "\x1b[?2026h");
  EXPECT_EQ(out.substr(out.size() - 8), "\x1b[?2026l");
}

// The cursor of a line being read stands on a cell written in the game's colours,
// never on one an erase left: there some terminals (alacritty) draw it in their own
// colour, not the grey the game set, and a light theme's dark cursor vanishes on the
// black. The blank under it goes as a space when the cursor comes to it, and nothing
// more while it rests. With a screen reader, whose cursor's every write is heard, the
// bytes are as they were.
TEST_F(ConsoleRenderTest, TheBlankUnderALineCursorIsWrittenAsASpace) {
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "screen reader" : "no screen reader");
    StartFresh();
    terminal().capabilities.backColourErase = true;
    terminal().output.clear();
    console::SetScreenReader(reader);
    console::WriteText("name :");
    Script({"K", "", "", "\r"});
    char name[8];
    ASSERT_EQ(console::ReadLine(name, sizeof name), 1u);
    const std::string& out = terminal().output;
    std::size_t spaces = 0;
    for (std::size_t at = out.find(" \b"); at != std::string::npos; at = out.find(" \b", at + 1)) {
      ++spaces;
    }
    EXPECT_EQ(spaces, reader ? 0u : 2u) << ::testing::PrintToString(out);
    EXPECT_EQ(out.find("name : \b") != std::string::npos, !reader);
    EXPECT_EQ(out.find("K \b") != std::string::npos, !reader);
  }
}

TEST_F(ConsoleRenderTest, ARepaintClearsAndResendsEveryWrittenCell) {
  Emulator emulator(120, 30);
  console::SetColor(0x4F);
  console::MoveCursor(3, 4);
  console::WriteText("kept");
  FlushInto(emulator);
  // Resumed after a suspend: the shell scribbled over the window meanwhile.
  emulator.Feed("\x1b[0m\x1b[H" + std::string(600, 'S'));
  terminal().RequestRepaint();
  FlushInto(emulator);
  ExpectShowsModel(emulator);
}

// The notice wraps between words to the window's width, whole at any width from 20
// columns, on the console's black over the whole window.
TEST_F(ConsoleRenderTest, ATooSmallWindowShowsAWrappedNoticeUntilItGrows) {
  // Where the clear is in the console's black, only the words are written.
  for (const bool backColourErase : {false, true}) {
    SCOPED_TRACE(backColourErase);
    StartFresh();
    terminal().capabilities.backColourErase = backColourErase;
    ShowsTheNoticeUntilTheWindowGrows();
  }
}

void ConsoleRenderTest::ShowsTheNoticeUntilTheWindowGrows() {
  console::MoveCursor(4, 12);
  console::WriteText("statistics");
  struct Size {
    int columns, rows;
    int lines;
  };
  for (const Size size :
       {Size{60, 15, 2}, Size{77, 18, 1}, Size{120, 17, 1}, Size{20, 6, 4}, Size{33, 3, 3}}) {
    SCOPED_TRACE(::testing::Message() << size.columns << " x " << size.rows);
    terminal().Resize(static_cast<std::uint16_t>(size.columns),
                      static_cast<std::uint16_t>(size.rows));
    Emulator emulator(size.columns, size.rows);
    const std::size_t before = terminal().output.size();
    FlushInto(emulator);
    if (terminal().capabilities.backColourErase) {
      EXPECT_LT(terminal().output.size() - before, kNoticeAfterABlackClear);
    }
    std::string words;
    int lastLine = -1;
    for (int row = 0; row < size.rows; ++row) {
      std::string line = emulator.Row(row);
      line.erase(line.find_last_not_of(' ') + 1);
      if (line.empty()) continue;
      EXPECT_NE(line[0], ' ');
      words += (words.empty() ? "" : " ") + line;
      lastLine = row;
      for (int column = 0; column < size.columns; ++column) {
        EXPECT_EQ(ConsoleColour(emulator.Cell(column, row).background), 0);
      }
    }
    EXPECT_EQ(words, "morvel needs a terminal of at least 78 x 18 (this one is " +
                         std::to_string(size.columns) + " x " + std::to_string(size.rows) + ")");
    EXPECT_EQ(lastLine, size.lines - 1);
    EXPECT_EQ(ConsoleColour(emulator.Cell(size.columns - 1, size.rows - 1).background), 0);
    // An exit leaves the shell's prompt below the notice.
    EXPECT_GE(terminal().exitRow, size.lines);
  }
  // Nothing new while it stays that small.
  const std::size_t writes = terminal().writeCalls;
  console::testing::FlushNow();
  EXPECT_EQ(terminal().writeCalls, writes);

  terminal().Resize(78, 18);
  Emulator large(78, 18);
  FlushInto(large);
  ExpectShowsModel(large);
  EXPECT_EQ(large.Text(4, 12, 10), "statistics");
}

// Hidden while the game draws and waits for keys; shown, at the insertion point,
// while a line is read; hidden again after it.
TEST_F(ConsoleRenderTest, TheCursorIsShownOnlyWhileALineIsRead) {
  Emulator emulator(120, 30);
  console::MoveCursor(0, 2);
  console::WriteText("name :");
  FlushInto(emulator);
  EXPECT_FALSE(emulator.CursorVisible());

  // The script runs out while ReadLine waits for more typing: the terminal then
  // shows what the player sees.
  char name[32];
  std::size_t fed = terminal().output.size();
  Script({"ab"});
  EXPECT_THROW(console::ReadLine(name, sizeof name), testsupport::ScriptExhausted);
  emulator.Feed(terminal().output.substr(fed));
  EXPECT_TRUE(emulator.CursorVisible());
  EXPECT_EQ(emulator.Cursor().column, 8);
  EXPECT_EQ(emulator.Cursor().row, 2);

  fed = terminal().output.size();
  Script({"\r"});
  console::ReadLine(name, sizeof name);
  console::testing::FlushNow();
  emulator.Feed(terminal().output.substr(fed));
  EXPECT_FALSE(emulator.CursorVisible());
}

TEST_F(ConsoleRenderTest, TellsTheTerminalTheRowBelowThePicture) {
  console::MoveCursor(0, 16);
  console::WriteText("x");
  console::testing::FlushNow();
  EXPECT_EQ(terminal().exitRow, 17);
  console::MoveCursor(0, 3);
  console::WriteText("y");
  console::testing::FlushNow();
  EXPECT_EQ(terminal().exitRow, 17);
}

// A screen cleared in the terminal's own colours looks untouched: the prompt goes
// below the text, not to the bottom of the window.
TEST_F(ConsoleRenderTest, ClearedBlanksDoNotPushTheExitRowDown) {
  console::ClearScreen();
  console::MoveCursor(0, 3);
  console::WriteText("name");
  console::testing::FlushNow();
  EXPECT_EQ(terminal().exitRow, 4);
}

TEST_F(ConsoleRenderTest, ExitProcessFlushesFirst) {
  console::WriteText("bye");
  try {
    console::ExitProcess(0);
  } catch (const testsupport::ProcessExited& exited) {
    EXPECT_EQ(exited.code, 0);
  }
  EXPECT_NE(terminal().output.find("bye"), std::string::npos);
}

// The classes of terminal the renderer tells apart, as their terminfo descriptions
// give them; a terminal with none gets the safe set.
struct CapabilityClass {
  const char* name;
  console::TerminalCapabilities capabilities;
};

void PrintTo(const CapabilityClass& c, std::ostream* out) {
  *out << c.name;
}

const CapabilityClass kClasses[] = {
    {"BceRepAndSync", {true, true, true}},
    {"BceAndRep", {true, true}},
    {"BceOnly", {true, false}},
    {"RepOnly", {false, true}},
    {"Neither", {false, false}},
    {"NoTerminfo", console::ReadTerminfo("morvel-no-such-terminal")},
};

// Every erase (ED, EL, ECH), repeat and synchronized-output mark in `bytes` is one the
// class allows: an erase only in the terminal's own background unless an erase fills
// with the current one (libvterm always does, so this is where a light theme's white
// patch is caught), a repeat or a mark only where the terminal has it.
void ExpectOnlyAllowedSequences(const std::string& bytes, console::TerminalCapabilities can) {
  bool ownBackground = true;
  ForEachCsi(bytes, [&](const Csi& csi) {
    if (csi.final == 'm') {
      for (const int p : SgrParameters(csi)) {
        if (p == 0 || p == 49) ownBackground = true;
        if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) ownBackground = false;
      }
    } else if (csi.final == 'J' || csi.final == 'K' || csi.final == 'X') {
      EXPECT_TRUE(can.backColourErase || ownBackground)
          << "an erase in a console colour at byte " << csi.at;
      return can.backColourErase || ownBackground;
    } else if (csi.final == 'b') {
      EXPECT_TRUE(can.repeat) << "a repeat at byte " << csi.at;
      return can.repeat;
    } else if ((csi.final == 'h' || csi.final == 'l') && csi.params == "?2026") {
      EXPECT_TRUE(can.synchronizedOutput) << "a synchronized-output mark at byte " << csi.at;
      return can.synchronizedOutput;
    }
    return true;
  });
}

class CapabilityClassTest : public ConsoleRenderTest,
                            public ::testing::WithParamInterface<CapabilityClass> {};

INSTANTIATE_TEST_SUITE_P(Renderer, CapabilityClassTest, ::testing::ValuesIn(kClasses),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_P(CapabilityClassTest, RandomScreensShowAsTheModelHasThem) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    StartFresh();
    terminal().capabilities = GetParam().capabilities;
    // Some windows narrower than the model: its left part is shown.
    const int columns = seed % 3 == 0 ? 100 : 120;
    terminal().Resize(static_cast<std::uint16_t>(columns), 30);
    Emulator emulator(columns, 30);
    std::mt19937 random(seed);
    for (int frame = 0; frame < 6; ++frame) {
      DrawRandomly(random, 40);
      FlushInto(emulator);
      ExpectShowsModel(emulator);
      if (HasFailure()) return;
    }
    ExpectLinuxConsoleAgrees(terminal().output);
    ExpectOnlyAllowedSequences(terminal().output, GetParam().capabilities);
    if (HasFailure()) return;
  }
}

// The game's own screens, from the title through naming and the village into the
// forest and its battles, played by a seeded stream of keys: at every pause the
// terminal shows what the model holds.
TEST_P(CapabilityClassTest, TheGamesScreensShowAsTheModelHasThem) {
  terminal().capabilities = GetParam().capabilities;
  std::mt19937 random(5);
  std::vector<std::string> chunks = {keys::kZ, "hero\r", "", "", "", keys::kEnter};
  const char* const walk[] = {keys::kRight, keys::kRight, keys::kRight, keys::kUp,
                              keys::kZ,     keys::kLeft,  keys::kDown,  keys::kEnter};
  for (int i = 0; i < 1500; ++i) chunks.push_back(walk[random() % 8]);
  Script(chunks);
  Emulator emulator(120, 30);
  std::size_t fed = 0;
  int battleFrames = 0;
  terminal().onSleep = [&](std::uint32_t ms) {
    battleFrames += ms == 5 ? 1 : 0;
    // Shorter pauses do not flush (the battle's 5 ms one would make the arrow flicker),
    // and the title's first pause comes before the console is set up.
    if (ms < 16 || terminal().output.empty() || HasFailure()) return;
    emulator.Feed(terminal().output.substr(fed));
    fed = terminal().output.size();
    ExpectShowsModel(emulator);
  };
  RunUntilExhausted(front::GameMain);
  EXPECT_GT(battleFrames, 0) << "the keys never led into a battle";
  ExpectOnlyAllowedSequences(terminal().output, GetParam().capabilities);
}

// The renderer on its own over a model as large as it goes, a window of kMaxColumns x
// kMaxRows, with pictures the game's layout never draws: a glyph of its own in colours
// of its own in every cell, so that the ways a trial compares can each be longer than
// the output. Each flush is played into the emulator and compared with the model.
class LargeWindowRender {
 public:
  static constexpr int kColumns = console::kMaxColumns;
  static constexpr int kRows = console::kMaxRows;

  LargeWindowRender(console::TerminalCapabilities capabilities, unsigned seed)
      : terminal_(kColumns, kRows), emulator_(kColumns, kRows), random_(seed) {
    terminal_.capabilities = capabilities;
    console::ResizeScreen(screen_, kColumns, kRows);
  }

  // Cells [from, to) of the model, row by row, each a random glyph (a few blanks among
  // them) in random colours.
  void Scatter(int from, int to) {
    for (int at = from; at < to; ++at) {
      const int kind = static_cast<int>(random_() % 8);
      const auto character = static_cast<std::uint8_t>(kind == 0 ? ' ' : 1 + random_() % 255);
      screen_.cells[at / kColumns][at % kColumns] =
          console::Cell{character, true, static_cast<std::uint16_t>(random_() % 256)};
    }
  }
  void ScatterAt(int column, int row) {
    Scatter(row * kColumns + column, row * kColumns + column + 1);
  }

  // Flushes and plays the bytes into the emulator; returns how many there were.
  std::size_t Flush() {
    const std::size_t before = terminal_.output.size();
    console::FlushScreen(renderer_, screen_, terminal_, {kColumns, kRows});
    const std::size_t sent = terminal_.output.size() - before;
    // In pieces (libvterm takes the bytes of one feed on its stack), none of them
    // ending inside a glyph's UTF-8.
    std::string_view bytes = std::string_view(terminal_.output).substr(before);
    while (!bytes.empty()) {
      std::size_t piece = std::min<std::size_t>(bytes.size(), 4096);
      while (piece < bytes.size() && (bytes[piece] & 0xC0) == 0x80) --piece;
      emulator_.Feed(bytes.substr(0, piece));
      bytes.remove_prefix(piece);
    }
    terminal_.output.clear();
    return sent;
  }

  // The first cell the emulator does not show as the model has it, "" when none.
  std::string Difference() const {
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const console::Cell& cell = screen_.cells[row][column];
        const e2e::CellView shown = emulator_.Cell(column, row);
        if (CellShows(cell, shown)) continue;
        return ::testing::PrintToString(column) + "," + ::testing::PrintToString(row) +
               " shows \"" + shown.text + "\" " +
               ::testing::PrintToString(ConsoleColour(shown.foreground)) + " on " +
               ::testing::PrintToString(ConsoleColour(shown.background)) + ", the model " +
               ::testing::PrintToString(static_cast<int>(cell.character)) + " in " +
               ::testing::PrintToString(cell.attribute);
      }
    }
    return "";
  }

 private:
  static console::RendererStorage rendererStorage_;
  static console::ScreenCells screenCells_;
  console::Renderer renderer_{rendererStorage_};
  console::ScreenBuffer screen_{screenCells_};
  testsupport::ScriptedTerminal terminal_;
  Emulator emulator_;
  std::mt19937 random_;
};

console::RendererStorage LargeWindowRender::rendererStorage_;
console::ScreenCells LargeWindowRender::screenCells_;

// The two ways a trial compares are drawn into the output one behind the other; a
// second way longer than the output holds is given up, and the first goes out alone.
// Where an erase fills with the background, a new picture is also tried over a clear
// and a changed row erased first: here the clear costs the whole window's glyphs
// again, and a row erased first all of its own.
TEST(LargeWindowRender, ASecondWayTooLongForTheOutputIsGivenUp) {
  for (const CapabilityClass& c : {kClasses[0], kClasses[1]}) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(seed);
      LargeWindowRender window(c.capabilities, seed);
      window.Scatter(0, LargeWindowRender::kColumns * LargeWindowRender::kRows);
      window.Flush();
      ASSERT_EQ(window.Difference(), "");
      // One cell in each of five rows: mended, that is five cells' bytes; the clear's
      // way, longer than the output, sends nothing.
      for (int row = 10; row < 15; ++row) window.ScatterAt(3 * row, row);
      EXPECT_LT(window.Flush(), 5u * 32u);
      ASSERT_EQ(window.Difference(), "");
      // The first cells of the window changed, as many as fill the output up to a bit
      // more each time, then a few in the row after them: that row's erased way, its
      // whole row of glyphs, outgrows the output at some point.
      for (int changed = 1024; changed < 6 * 1024; changed += 256) {
        SCOPED_TRACE(changed);
        const int next = changed / LargeWindowRender::kColumns + 1;
        window.Scatter(0, changed);
        for (int column : {0, 9, 20}) window.ScatterAt(column, next);
        window.Flush();
        ASSERT_EQ(window.Difference(), "");
      }
    }
  }
}

// A battle's first frame blanks the map below its top rows. Where an erase fills with
// the background, the blanks are one erase (below, or of the window with the rest
// drawn again); elsewhere they are sent as blanks (a light theme's white would show
// through an erase).
TEST_F(ConsoleRenderTest, ABlankRestOfTheWindowIsOneEraseWhereErasesFillWithTheBackground) {
  for (const bool backColourErase : {true, false}) {
    SCOPED_TRACE(backColourErase);
    StartFresh();
    terminal().capabilities.backColourErase = backColourErase;
    Emulator emulator(120, 30);
    FlushInto(emulator);
    console::SetColor(0x0A);
    for (std::uint8_t row = 3; row < 15; ++row) {
      console::MoveCursor(8, row);
      console::WriteText("mmm  mmmm   (    )  |__|");
    }
    FlushInto(emulator);
    const std::size_t before = terminal().output.size();
    console::SetColor(0x07);
    console::ClearScreen();
    console::SetColor(0x0A);
    console::MoveCursor(8, 1);
    console::WriteText("mmm");
    FlushInto(emulator);
    ExpectShowsModel(emulator);
    const std::string out = terminal().output.substr(before);
    ExpectOnlyAllowedSequences(out, terminal().capabilities);
    if (backColourErase) {
      EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << out;
      EXPECT_TRUE(out.find("\x1b[J") != std::string::npos ||
                  out.find("\x1b[2J") != std::string::npos)
          << out;
      EXPECT_LT(out.size(), kBlankRestOfTheWindowAsOneErase) << out;
    } else {
      EXPECT_GT(out.size(), kBlankRestOfTheWindowAsSpaces) << out;
    }
  }
}

// Without an erase that fills with the background, blanks go as spaces, but not over
// the blanks between them that the terminal already shows.
TEST_F(ConsoleRenderTest, BlanksAreNotSentAgainOverBlanksAlreadyShown) {
  Emulator emulator(120, 30);
  FlushInto(emulator);
  console::MoveCursor(10, 5);
  console::WriteText("abc                    xyz");
  FlushInto(emulator);
  const std::size_t before = terminal().output.size();
  console::MoveCursor(10, 5);
  console::WriteText("                          ");
  FlushInto(emulator);
  ExpectShowsModel(emulator);
  const std::string out = terminal().output.substr(before);
  EXPECT_LT(out.size(), kBlanksAlreadyShownSkipped) << out;
}

// Where an erase fills with the background, a row whose dense text gives way to a
// few glyphs with gaps is erased first and given only the glyphs.
TEST_F(ConsoleRenderTest, ARowThatThinsOutIsErasedFirstWhereErasesFillWithTheBackground) {
  terminal().capabilities.backColourErase = true;
  Emulator emulator(120, 30);
  FlushInto(emulator);
  console::MoveCursor(8, 6);
  console::WriteText("abcdefghijklmnopqrstuvwxyz0123456789");
  console::MoveCursor(8, 9);
  console::WriteText("a row below that stays");
  FlushInto(emulator);
  const std::size_t before = terminal().output.size();
  console::MoveCursor(8, 6);
  console::WriteText("(           )                       ");
  FlushInto(emulator);
  ExpectShowsModel(emulator);
  const std::string out = terminal().output.substr(before);
  EXPECT_LT(out.find("\x1b[K"), out.find('(')) << out;
  EXPECT_LT(out.size(), kThinnedRowErasedFirst) << out;
}

// Text put into the model: at (column, row) in `attribute`.
struct Put {
  std::uint8_t column, row;
  std::uint8_t attribute;
  std::string text;
};

void PutAll(const std::vector<Put>& puts) {
  for (const Put& put : puts) {
    console::SetColor(put.attribute);
    console::MoveCursor(put.column, put.row);
    console::WriteText(put.text.c_str());
  }
}

// Each way of sending a run of changed cells, taken where it is the shortest: a
// picture `before`, then `after` put over it, whose flush must send `holds` and take
// at most `most` bytes. Every run changes more than the few cells sent one by one.
TEST_F(ConsoleRenderTest, EachRunGoesTheShortestWayTheTerminalAllows) {
  const std::string letters30 = "abcdefghijklmnopqrstuvwxyz0123";
  const std::string letters60 = letters30 + letters30;
  const std::string stays = "a row below that stays";
  constexpr console::TerminalCapabilities kBce{true, false};
  constexpr console::TerminalCapabilities kRep{false, true};
  constexpr console::TerminalCapabilities kNeither{false, false};
  struct Case {
    const char* way;
    console::TerminalCapabilities capabilities;
    std::vector<Put> before, after;
    std::string holds;
    std::size_t most;
  };
  const Case cases[] = {
      {"blanks to the line's end: an erase to it",
       kBce,
       {{90, 6, 0x07, letters30}, {8, 9, 0x07, stays}},
       {{90, 6, 0x07, std::string(30, ' ')}},
       "\x1b[K",
       10},
      {"blanks inside a row: an erase of as many cells",
       kBce,
       {{10, 6, 0x07, letters30}, {60, 6, 0x07, stays}},
       {{10, 6, 0x07, std::string(30, ' ')}},
       "\x1b[30X",
       10},
      {"blanks from a row's end to the window's: one erase below",
       kBce,
       {{8, 1, 0x07, "title"}, {90, 20, 0x07, letters30}},
       {{90, 20, 0x07, std::string(30, ' ')}},
       "\x1b[J",
       11},
      {"a few blanks that start the window's blank tail, with changed rows below: one "
       "erase below for them all",
       kBce,
       {{8, 1, 0x07, "title"},
        {10, 20, 0x07, "ab"},
        {10, 21, 0x07, letters60},
        {10, 22, 0x07, letters60}},
       {{10, 20, 0x07, "  "},
        {10, 21, 0x07, std::string(60, ' ')},
        {10, 22, 0x07, std::string(60, ' ')}},
       "\x1b[J",
       11},
      {"a row that thins out onto blue: erased first in blue",
       kBce,
       {{8, 6, 0x07, letters30 + "456789"}, {8, 9, 0x07, stays}},
       {{8, 6, 0x17, "(           )" + std::string(99, ' ')}},
       "44m\x1b[K",
       21},
      {"a run of one glyph: the glyph and a repeat",
       kRep,
       {},
       {{10, 6, 0x07, std::string(40, '=')}},
       "=\x1b[39b",
       13},
      {"a short gap: the cell the terminal shows sent again",
       kNeither,
       {{10, 6, 0x07, "a-b"}, {100, 20, 0x07, "far"}},
       {{10, 6, 0x07, "x-y"}},
       "x-y",
       10},
      {"blanks around blanks already shown: moved over",
       kNeither,
       {{10, 6, 0x07, "abcdefg" + std::string(20, ' ') + "tuvwxyz"}},
       {{10, 6, 0x07, std::string(34, ' ')}},
       std::string(7, ' ') + "\x1b[",
       24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    StartFresh();
    terminal().capabilities = c.capabilities;
    Emulator emulator(120, 30);
    console::MoveCursor(0, 0);  // the layer set up, the window painted
    FlushInto(emulator);
    PutAll(c.before);
    FlushInto(emulator);
    const std::size_t before = terminal().output.size();
    PutAll(c.after);
    FlushInto(emulator);
    ExpectShowsModel(emulator);
    const std::string out = terminal().output.substr(before);
    EXPECT_NE(out.find(c.holds), std::string::npos) << ::testing::PrintToString(out);
    EXPECT_LE(out.size(), c.most) << ::testing::PrintToString(out);
  }
}

// Where an erase fills with the background, a flush that changes four rows or more is
// drawn both ways, mended row by row and over the window cleared in its commonest
// blank background, and the shorter goes out: a sparse new picture over a dense one is
// cleared first, a few cells changed in several rows are mended.
TEST_F(ConsoleRenderTest, ANewPictureGoesOverAClearWhereThatIsShorter) {
  struct Case {
    const char* picture;
    int background;  // the new picture's, -1: the old picture kept, a few cells changed
    const char* clear;
  };
  for (const Case c :
       {Case{"sparse on black", 0x07, "\x1b[2J"}, Case{"sparse on blue", 0x1F, "44m\x1b[2J"},
        Case{"a few cells changed", -1, nullptr}}) {
    SCOPED_TRACE(c.picture);
    StartFresh();
    terminal().capabilities.backColourErase = true;
    Emulator emulator(120, 30);
    FlushInto(emulator);
    const std::string dense = std::string("abcdefghijklmnopqrstuvwxyz0123456789").substr(0, 30);
    for (std::uint8_t row = 0; row < 30; ++row) {
      console::MoveCursor(0, row);
      console::WriteText((dense + dense + dense + dense).c_str());
    }
    FlushInto(emulator);
    const std::size_t before = terminal().output.size();
    if (c.background >= 0) {
      console::SetColor(static_cast<std::uint8_t>(c.background));
      console::ClearScreen();
      for (std::uint8_t row = 0; row < 30; ++row) {
        for (std::uint8_t column = 3; column < 120; column += 10) {
          console::MoveCursor(column, row);
          console::WriteText("#");
        }
      }
    } else {
      for (std::uint8_t row = 5; row < 10; ++row) {
        console::MoveCursor(static_cast<std::uint8_t>(row * 7), row);
        console::WriteText("#");
      }
    }
    FlushInto(emulator);
    ExpectShowsModel(emulator);
    const std::string out = terminal().output.substr(before);
    if (c.clear != nullptr) {
      EXPECT_NE(out.find(c.clear), std::string::npos) << out.substr(0, 40);
    } else {
      EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << out.substr(0, 40);
    }
  }
}

// A hero's step changes two columns of two rows whose colours alternate along each
// row: each colour is set once, the cells of one colour sent one after the other.
TEST_F(ConsoleRenderTest, AFewChangedCellsAreSentColourByColour) {
  Emulator emulator(120, 30);
  FlushInto(emulator);
  const auto sprite = [](std::uint8_t column, const char* top, const char* bottom) {
    for (int half = 0; half < 2; ++half) {
      console::SetColor(half == 0 ? 0x0A : 0x0D);
      const char glyph[2][2] = {{top[half], 0}, {bottom[half], 0}};
      console::MoveCursor(static_cast<std::uint8_t>(column + half), 9);
      console::WriteText(glyph[0]);
      console::MoveCursor(static_cast<std::uint8_t>(column + half), 10);
      console::WriteText(glyph[1]);
    }
  };
  sprite(20, "|>", "|A");
  FlushInto(emulator);
  const std::size_t before = terminal().output.size();
  sprite(20, "/>", "\\A");
  FlushInto(emulator);
  ExpectShowsModel(emulator);
  const std::string out = terminal().output.substr(before);
  std::size_t colours = 0;
  for (std::size_t at = out.find("m"); at != std::string::npos; at = out.find("m", at + 1)) {
    ++colours;
  }
  // Only the left column changed: one colour, no change back.
  EXPECT_EQ(colours, 1u) << out;
  const std::size_t afterTwoCells = terminal().output.size();
  sprite(21, "|>", "|A");
  console::MoveCursor(20, 9);
  console::WriteText(" ");
  console::MoveCursor(20, 10);
  console::WriteText(" ");
  FlushInto(emulator);
  ExpectShowsModel(emulator);
  const std::string step = terminal().output.substr(afterTwoCells);
  EXPECT_LE(step.size(), kStepWithinOneFrameAt9600Baud) << step;
}

// Descriptions the test compiles itself with tic into a TERMINFO directory of its
// own, which ReadTerminfo is then pointed at: each capability on its own, both,
// both inherited and cancelled, and a file that is no description at all.
class TerminfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = ::testing::TempDir() + "terminfo-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    const std::filesystem::path source = dir_ / "test.src";
    std::ofstream(source) << kDescriptions;
    const std::string out = (dir_ / "db").string();
    const std::string in = source.string();
    const char* argv[] = {"tic", "-o", out.c_str(), in.c_str(), nullptr};
    pid_t tic = -1;
    ASSERT_EQ(posix_spawnp(&tic, "tic", nullptr, nullptr, const_cast<char* const*>(argv), environ),
              0)
        << "tic is not installed";
    int status = 0;
    ASSERT_EQ(waitpid(tic, &status, 0), tic);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "tic failed";
    // Where a description is looked for first.
    const char* before = std::getenv("TERMINFO");
    if (before != nullptr) before_ = before;
    hadBefore_ = before != nullptr;
    setenv("TERMINFO", out.c_str(), 1);
  }

  void TearDown() override {
    if (hadBefore_) {
      setenv("TERMINFO", before_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path Database() const { return dir_ / "db"; }

  static constexpr const char* kDescriptions =
      "morvel-test-plain|a terminal with neither,\n"
      "\tcols#80, lines#24,\n"
      "morvel-test-bce|a terminal whose erases fill with the background,\n"
      "\tbce, use=morvel-test-plain,\n"
      "morvel-test-rep|a terminal that repeats a glyph,\n"
      "\trep=%p1%c\\E[%p2%{1}%-%db, use=morvel-test-plain,\n"
      "morvel-test-both|a terminal with both,\n"
      "\tbce, use=morvel-test-rep,\n"
      "morvel-test-cancelled|both inherited and cancelled,\n"
      "\tbce@, rep@, use=morvel-test-both,\n"
      "morvel-test-rep-count-first|a repeat whose count comes before the glyph,\n"
      "\tbce, rep=\\E[%p2%db%p1%c, use=morvel-test-plain,\n"
      "morvel-test-rep-escape-g|a repeat of its own form, ESC g and a count byte,\n"
      "\tbce, rep=\\Eg%p1%c%p2%' '%+%c, use=morvel-test-plain,\n";

 private:
  std::filesystem::path dir_;
  std::string before_;
  bool hadBefore_ = false;
};

TEST_F(TerminfoTest, ReadsBackColourEraseAndRepeatFromTheDescription) {
  struct Case {
    const char* term;
    bool backColourErase, repeat;
  };
  for (const Case c :
       {Case{"morvel-test-plain", false, false}, Case{"morvel-test-bce", true, false},
        Case{"morvel-test-rep", false, true}, Case{"morvel-test-both", true, true},
        Case{"morvel-test-cancelled", false, false},
        // A repeat in another form than CSI n b after the glyph is never used.
        Case{"morvel-test-rep-count-first", true, false},
        Case{"morvel-test-rep-escape-g", true, false}}) {
    SCOPED_TRACE(c.term);
    const console::TerminalCapabilities got = console::ReadTerminfo(c.term);
    EXPECT_EQ(got.backColourErase, c.backColourErase);
    EXPECT_EQ(got.repeat, c.repeat);
  }
}

// No name, an unknown one, or a file in the database that is no description: the
// safe set, neither capability.
TEST_F(TerminfoTest, AMissingOrBrokenDescriptionGivesTheSafeSet) {
  std::ofstream broken(Database() / "m" / "morvel-test-broken");
  broken << "not a compiled description";
  broken.close();
  ASSERT_TRUE(broken.good());
  for (const char* term :
       {static_cast<const char*>(nullptr), "", "morvel-no-such-terminal", "morvel-test-broken"}) {
    SCOPED_TRACE(term == nullptr ? "no TERM" : term);
    const console::TerminalCapabilities got = console::ReadTerminfo(term);
    EXPECT_FALSE(got.backColourErase);
    EXPECT_FALSE(got.repeat);
  }
  // The database itself is read: a good description beside the broken one still is.
  EXPECT_TRUE(console::ReadTerminfo("morvel-test-both").repeat);
}

// What this machine's database says of the terminal types the bench plays on: the
// figures of docs/PERFORMANCE.md for each type rest on these.
TEST(TerminfoOnThisMachine, GivesTheBenchsTerminalTypesTheirCapabilities) {
  struct Case {
    const char* term;
    bool backColourErase, repeat;
  };
  // qnx, prism9 and gator have "rep", but not as CSI n b after the glyph: ESC g and a
  // count byte; the count before the glyph; CSI n b with one repeat too many.
  for (const Case c : {Case{"xterm-256color", true, true}, Case{"tmux-256color", false, false},
                       Case{"kitty", false, true}, Case{"qnx", false, false},
                       Case{"prism9", false, false}, Case{"gator", false, false}}) {
    SCOPED_TRACE(c.term);
    const console::TerminalCapabilities got = console::ReadTerminfo(c.term);
    EXPECT_EQ(got.backColourErase, c.backColourErase);
    EXPECT_EQ(got.repeat, c.repeat);
  }
}

// The system's own compiled xterm-256color, as read from the first folder of the
// terminfo search path that has it; empty when none has.
std::string SystemXterm() {
  for (const char* folder :
       {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    std::ifstream file(std::string(folder) + "/x/xterm-256color", std::ios::binary);
    if (!file) continue;
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  return "";
}

// `entry` with its first string's offset pointing just past the string table, as a
// damaged file has it.
std::string WithAStringPastTheTable(std::string entry) {
  const auto number = [&](std::size_t at) {
    return static_cast<unsigned char>(entry[at]) | static_cast<unsigned char>(entry[at + 1]) << 8;
  };
  const bool wideNumbers = number(0) == 01036;  // 32-bit numbers, else 16-bit
  const int strings = number(8), table = number(10);
  std::size_t offsets = 12 + static_cast<std::size_t>(number(2) + number(4));
  offsets += offsets % 2 + static_cast<std::size_t>(number(6) * (wideNumbers ? 4 : 2));
  for (int i = 0; i < strings; ++i) {
    const std::size_t at = offsets + 2 * static_cast<std::size_t>(i);
    if (number(at) >= 0xFFFE) continue;  // absent or cancelled
    entry[at] = static_cast<char>(table & 0xFF);
    entry[at + 1] = static_cast<char>(table >> 8);
    break;
  }
  return entry;
}

// A damaged description: ncurses would print a line about it on standard error (the
// player's terminal) and go on with what it read. The game says nothing and takes the
// safe set; the same file undamaged gives xterm's capabilities.
TEST(Terminfo, ADamagedDescriptionIsTheSafeSetAndNothingIsSaid) {
  const std::string xterm = SystemXterm();
  ASSERT_FALSE(xterm.empty()) << "no compiled xterm-256color";
  std::string folder = std::filesystem::temp_directory_path() / "morvel-terminfo-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string letters = folder + "/m";
  ASSERT_EQ(mkdir(letters.c_str(), 0700), 0);
  std::ofstream(letters + "/morvel-damaged", std::ios::binary) << WithAStringPastTheTable(xterm);
  std::ofstream(letters + "/morvel-whole", std::ios::binary) << xterm;
  const char* before = getenv("TERMINFO");
  const std::string saved = before != nullptr ? before : "";
  setenv("TERMINFO", folder.c_str(), 1);

  ::testing::internal::CaptureStderr();
  const console::TerminalCapabilities damaged = console::ReadTerminfo("morvel-damaged");
  const std::string said = ::testing::internal::GetCapturedStderr();
  const console::TerminalCapabilities whole = console::ReadTerminfo("morvel-whole");

  if (before != nullptr) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(said, "");
  EXPECT_FALSE(damaged.backColourErase);
  EXPECT_FALSE(damaged.repeat);
  EXPECT_TRUE(whole.backColourErase);
  EXPECT_TRUE(whole.repeat);
}

}  // namespace
