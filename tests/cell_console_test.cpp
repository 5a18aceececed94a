// The cell console's route (the Windows console's): the flush hands it the window's
// rows and then only each row's changed stretch, a new size or a small window as on
// a byte terminal; key records as the console reports them become the game's keys,
// through the same TranslateKey and line editor as decoded terminal bytes.
#include "console/windows/cell_console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_testing.h"
#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"
#include "console/layer.h"
#include "console/notice.h"
#include "support/scripted_cell_console.h"
#include "support/scripted_terminal.h"

namespace {

using console::Cell;
using console::KeyRecord;

// The console's control key state bits, as its key events carry them.
constexpr std::uint32_t kRightAlt = 0x0001;
constexpr std::uint32_t kLeftAlt = 0x0002;
constexpr std::uint32_t kRightCtrl = 0x0004;
constexpr std::uint32_t kLeftCtrl = 0x0008;
constexpr std::uint32_t kShift = 0x0010;
constexpr std::uint32_t kNumLock = 0x0020;
constexpr std::uint32_t kCapsLock = 0x0080;
constexpr std::uint32_t kEnhanced = 0x0100;

using testsupport::ScriptedCellConsole;
using Write = testsupport::CellWrite;

class CellConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::testing::ResetConsole(nullptr);
    console::UseCellConsole(&cells);
    console::ConsoleInit();
  }
  void TearDown() override { console::testing::ResetConsole(nullptr); }

  // Every cell of the window as the screen model has it.
  ::testing::AssertionResult ShowsTheModel() const {
    const console::ScreenBuffer& screen = console::testing::Screen();
    for (std::size_t row = 0; row < cells.grid.size(); ++row) {
      for (std::size_t column = 0; column < cells.grid[row].size(); ++column) {
        if (!(cells.grid[row][column] == screen.cells[row][column])) {
          return ::testing::AssertionFailure() << "cell " << column << "," << row << " differs";
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  ScriptedCellConsole cells;
};

TEST_F(CellConsoleTest, TheWindowFirstThenOnlyEachRowsChangedStretch) {
  console::ClearScreen();
  console::SetColor(0x1E);
  console::MoveCursor(4, 2);
  console::WriteText("Hello");
  console::testing::FlushNow();
  ASSERT_EQ(cells.writes.size(), 30u);
  for (int row = 0; row < 30; ++row) EXPECT_EQ(cells.writes[row], (Write{0, row, 120}));
  EXPECT_TRUE(ShowsTheModel());
  EXPECT_EQ(cells.Text(4, 2, 5), "Hello");
  EXPECT_EQ(cells.grid[2][4].attribute, 0x1E);
  EXPECT_EQ(cells.grid[2][9].attribute, 0x07);
  EXPECT_FALSE(cells.cursorVisible);

  cells.writes.clear();
  console::MoveCursor(6, 2);
  console::WriteText("y");
  console::MoveCursor(10, 5);
  console::WriteText("a  b");  // the blanks between are unchanged, yet inside the stretch
  console::testing::FlushNow();
  EXPECT_EQ(cells.writes, (std::vector<Write>{{6, 2, 1}, {10, 5, 4}}));
  EXPECT_TRUE(ShowsTheModel());
  EXPECT_EQ(cells.cursorColumn, 14);
  EXPECT_EQ(cells.cursorRow, 5);

  cells.writes.clear();
  console::testing::FlushNow();
  EXPECT_TRUE(cells.writes.empty());
}

TEST_F(CellConsoleTest, ANewSizeSendsAllAgainAndASmallWindowShowsTheNotice) {
  console::WriteText("Morvel");
  console::testing::FlushNow();

  cells.Resize(60, 15);
  cells.writes.clear();
  console::testing::FlushNow();
  ASSERT_EQ(cells.writes.size(), 15u);
  for (int row = 0; row < 15; ++row) EXPECT_EQ(cells.writes[row], (Write{0, row, 60}));
  // "a window" in the Windows build: its first line is shorter, the break the same.
  std::string first = std::string("morvel needs a ") + console::kNoticeShownIn +
                      " of at least 78 x 18 (this one is";
  first.resize(60, ' ');
  EXPECT_EQ(cells.Text(0, 0, 60), first);
  EXPECT_EQ(cells.Text(0, 1, 9), "60 x 15) ");
  EXPECT_EQ(cells.grid[0][0].attribute, 0x07);
  EXPECT_FALSE(cells.cursorVisible);
  // The same notice is not sent again while the size stays.
  cells.writes.clear();
  console::testing::FlushNow();
  EXPECT_TRUE(cells.writes.empty());

  cells.Resize(100, 20);
  console::testing::FlushNow();
  EXPECT_EQ(cells.writes.size(), 20u);
  EXPECT_TRUE(ShowsTheModel());
  EXPECT_EQ(cells.Text(0, 0, 6), "Morvel");
}

// For a screen reader (NVDA reads the console's new text) the words of a screen with
// a focus go on a speech line below the picture, as on a terminal: the last sentence
// blanked with the picture's changes, then 50 ms later the new one, the cursor shown
// after it, where it rests. After a clear the cursor follows the text, as a line being
// typed wants. Without the option nothing of it: no line, no pause, the cursor hidden.
TEST_F(CellConsoleTest, ForAScreenReaderTheWordsGoOnASpeechLineWhereTheCursorRests) {
  struct Place {
    int column, row;
    bool visible;
    bool operator==(const Place&) const = default;
  };
  const auto placed = [this] {
    return Place{cells.cursorColumn, cells.cursorRow, cells.cursorVisible};
  };
  const auto say = [](const char* words) {
    console::BeginWords();
    console::AddWords(words);
    console::EndWords();
  };
  for (const bool screenReader : {true, false}) {
    SCOPED_TRACE(screenReader ? "screen reader" : "without the option");
    SetUp();
    // As main sets it, before the console is taken.
    console::consoleState.screenReader = screenReader;
    console::ConsoleInit();
    cells.Script({{}, {}, {}});  // the pauses between the writes pass no key
    console::ClearScreen();
    console::testing::FlushNow();  // the whole window
    console::MoveCursor(14, 12);
    console::WriteText("->EX IT");
    console::SetFocus(16, 12);
    say("Exit");
    console::MoveCursor(0, 0);
    cells.writes.clear();
    cells.clock = 0;
    console::testing::FlushNow();
    if (screenReader) {
      EXPECT_EQ(cells.writes, (std::vector<Write>{{14, 12, 7}, {0, 18, 4}}));
      EXPECT_EQ(cells.clock, 50u) << "between the picture and the sentence";
      EXPECT_EQ(cells.Text(0, 18, 5), "Exit ");
      EXPECT_EQ(placed(), (Place{4, 18, true}));
    } else {
      EXPECT_EQ(cells.writes, (std::vector<Write>{{14, 12, 7}}));
      EXPECT_EQ(cells.clock, 0u);
      EXPECT_EQ(placed(), (Place{0, 0, false}));
    }

    // The same sentence again is written again, after the old one was blanked.
    say("Exit");
    cells.writes.clear();
    console::testing::FlushNow();
    EXPECT_EQ(cells.writes,
              screenReader ? (std::vector<Write>{{0, 18, 4}, {0, 18, 4}}) : std::vector<Write>{});
    EXPECT_EQ(placed(), screenReader ? (Place{4, 18, true}) : (Place{0, 0, false}));

    console::ClearScreen();
    console::WriteText("(within 8 letters) :");
    console::testing::FlushNow();
    EXPECT_EQ(placed(), (Place{20, 0, screenReader}));
    EXPECT_EQ(cells.Text(0, 18, 4), "    ");
  }
}

KeyRecord ConsoleKey(std::uint16_t virtualKeyCode, std::uint16_t scanCode, char16_t character,
                     std::uint32_t state = 0) {
  return console::KeyRecordOfConsoleKey(virtualKeyCode, scanCode, character, state);
}

TEST_F(CellConsoleTest, KeyRecordsAreTheKeysThatPollKeyAndReadLineTake) {
  const KeyRecord shiftAlone = ConsoleKey(0x10, 0x2A, 0, kShift);
  const KeyRecord down = ConsoleKey(0x28, 0x50, 0, kEnhanced);
  const KeyRecord z = ConsoleKey('Z', 0x2C, 'z');
  cells.Script({{shiftAlone, down, z}, {z}});
  console::Pause(30);
  console::KeyEvent key = console::PollKey();
  EXPECT_TRUE(key.hasKey);
  EXPECT_EQ(key.scanCode, console::kScanDown);
  // The rest of what was waiting went with the poll, as on a terminal.
  EXPECT_FALSE(console::PollKey().hasKey);
  console::Pause(30);
  EXPECT_EQ(console::PollKey().scanCode, console::kScanZ);

  // A name typed with a German layout's AltGr, one letter erased, then Enter.
  cells.Script(
      {{ConsoleKey('K', 0x25, 'K', kShift), ConsoleKey('Q', 0x10, '@', kRightAlt | kLeftCtrl),
        ConsoleKey('X', 0x2D, 'x'), ConsoleKey(0x08, 0x0E, 0x08), ConsoleKey('M', 0x32, 'm'),
        ConsoleKey(0x0D, 0x1C, '\r')}});
  char name[9];
  EXPECT_EQ(console::ReadLine(name, sizeof name), 3u);
  EXPECT_STREQ(name, "K@m");
}

// A flood of records is read a chunk's worth a poll at most, as a terminal's bytes are:
// what the poll did not read is the next poll's.
TEST_F(CellConsoleTest, APollReadsAFloodOfRecordsOnlyInPart) {
  std::vector<KeyRecord> flood(console::kReadChunk, ConsoleKey('Z', 0x2C, 'z'));
  flood.push_back(ConsoleKey('Q', 0x10, 'q'));
  cells.Script({flood});
  console::Pause(30);
  EXPECT_EQ(console::PollKey().character, 'z');
  EXPECT_EQ(console::PollKey().character, 'q');
}

// Key events as the console delivers them (US layout unless said), the key the game
// reads from each, and the bytes a terminal sends for the same key, which must come
// to the same through the key decoder.
struct ConsoleKeyRow {
  const char* name;
  std::uint16_t virtualKeyCode;
  std::uint16_t scanCode;
  char16_t character;
  std::uint32_t state;
  std::uint8_t gameScanCode;
  std::uint8_t gameCharacter;
  const char* terminalBytes;  // nullptr: no terminal sends this key as such
};

const ConsoleKeyRow kConsoleKeys[] = {
    {"up", 0x26, 0x48, 0, kEnhanced, 0x48, 0, "\x1b[A"},
    {"down, num lock on", 0x28, 0x50, 0, kEnhanced | kNumLock, 0x50, 0, "\x1b[B"},
    {"z", 'Z', 0x2C, 'z', 0, 0x2C, 'z', "z"},
    {"shift z", 'Z', 0x2C, 'Z', kShift, 0x2C, 'Z', "Z"},
    {"caps lock a", 'A', 0x1E, 'A', kCapsLock, 0x1E, 'A', "A"},
    {"enter", 0x0D, 0x1C, '\r', 0, 0x1C, '\r', "\r"},
    {"backspace", 0x08, 0x0E, 0x08, 0, 0x0E, 0x08, "\x7f"},
    {"ctrl u", 'U', 0x16, 0x15, kLeftCtrl, 0x16, 0x15, "\x15"},
    {"escape", 0x1B, 0x01, 0x1B, 0, 0x01, 0x1B, nullptr},
    {"ctrl up", 0x26, 0x48, 0, kLeftCtrl | kEnhanced, 0x8D, 0, "\x1b[1;5A"},
    {"right ctrl left", 0x25, 0x4B, 0, kRightCtrl | kEnhanced, 0x73, 0, "\x1b[1;5D"},
    {"alt left", 0x25, 0x4B, 0, kLeftAlt | kEnhanced, 0x4B, 0, "\x1b[1;3D"},
    {"ctrl page up", 0x21, 0x49, 0, kLeftCtrl | kEnhanced, 0x84, 0, "\x1b[5;5~"},
    {"alt 1", '1', 0x02, '1', kLeftAlt, 0x78, 0,
     "\x1b"
     "1"},
    {"shift f1", 0x70, 0x3B, 0, kShift, 0x54, 0, "\x1b[1;2P"},
    {"ctrl f1", 0x70, 0x3B, 0, kLeftCtrl, 0x5E, 0, "\x1b[1;5P"},
    {"alt f10", 0x79, 0x44, 0, kLeftAlt, 0x71, 0, "\x1b[21;3~"},
    {"f12", 0x7B, 0x58, 0, 0, 0x86, 0, "\x1b[24~"},
    {"shift tab", 0x09, 0x0F, '\t', kShift, 0x0F, 0, "\x1b[Z"},
    {"keypad 5, num lock off", 0x0C, 0x4C, 0, 0, 0x4C, 0, "\x1b[E"},
    {"ctrl alt q", 'Q', 0x10, 0, kLeftCtrl | kLeftAlt, 0x10, 0, nullptr},
    // Not US: a key marked with a letter is that letter's US key, wherever the layout
    // puts it, as the terminal's bytes for the letter are; other keys keep their
    // place and type the layout's character.
    {"german z, where the US y is", 'Z', 0x15, 'z', 0, 0x2C, 'z', "z"},
    {"german y, where the US z is", 'Y', 0x2C, 'y', 0, 0x15, 'y', "y"},
    {"german shift z", 'Z', 0x15, 'Z', kShift, 0x2C, 'Z', "Z"},
    {"german ctrl z", 'Z', 0x15, 0x1A, kLeftCtrl, 0x2C, 0x1A, "\x1a"},
    {"french z, where the US w is", 'Z', 0x11, 'z', 0, 0x2C, 'z', "z"},
    {"french w, where the US z is", 'W', 0x2C, 'w', 0, 0x11, 'w', "w"},
    {"french a, where the US q is", 'A', 0x10, 'a', 0, 0x1E, 'a', "a"},
    {"russian ya, where the US z is", 'Z', 0x2C, u'\u044F', 0, 0x2C, '?', nullptr},
    {"german altgr q", 'Q', 0x10, '@', kRightAlt | kLeftCtrl, 0x10, '@', nullptr},
    {"altgr as left ctrl and left alt", 'Q', 0x10, '@', kLeftCtrl | kLeftAlt, 0x10, '@', nullptr},
    {"altgr as right ctrl and right alt", '7', 0x08, '{', kRightCtrl | kRightAlt, 0x08, '{',
     nullptr},
    {"french e acute", '2', 0x03, u'\u00E9', 0, 0x03, 0x82, nullptr},
    {"german altgr e, no code page byte", 'E', 0x12, u'\u20AC', kRightAlt | kLeftCtrl, 0x12, '?',
     nullptr},
    {"a character its layout lacks, as the host sends it", 0xE7, 0, u'\u00E8', 0, 0, 0x8A, nullptr},
};

TEST(ConsoleKeyRecords, ComeToTheKeysTheGameReadsAsTerminalBytesDo) {
  for (const ConsoleKeyRow& row : kConsoleKeys) {
    SCOPED_TRACE(row.name);
    const KeyRecord key = ConsoleKey(row.virtualKeyCode, row.scanCode, row.character, row.state);
    const console::TranslatedKey game =
        console::TranslateKey(key.character, key.scanCode, key.virtualKeyCode, key.modifiers);
    EXPECT_EQ(game.scanCode, row.gameScanCode);
    EXPECT_EQ(game.character, row.gameCharacter);
    if (row.terminalBytes == nullptr) continue;
    console::KeyDecoder decoder;
    console::KeyQueue keys;
    const std::string bytes = row.terminalBytes;
    console::FeedBytes(decoder, keys, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), 0);
    KeyRecord decoded;
    ASSERT_TRUE(console::TakeKey(keys, decoded));
    const console::TranslatedKey fromBytes = console::TranslateKey(
        decoded.character, decoded.scanCode, decoded.virtualKeyCode, decoded.modifiers);
    EXPECT_EQ(fromBytes.scanCode, game.scanCode);
    EXPECT_EQ(fromBytes.character, game.character);
  }
}

// One key event as the console's input delivers it to the reader.
struct ConsoleEvent {
  bool down;
  std::uint16_t virtualKeyCode;
  std::uint16_t scanCode;
  char16_t character;
  std::uint32_t state;
};

// The key records the Windows console's reader makes of the events.
std::vector<KeyRecord> KeysOf(std::initializer_list<ConsoleEvent> events) {
  std::vector<KeyRecord> keys;
  for (const ConsoleEvent& e : events) {
    if (!console::TakesConsoleKeyEvent(e.down, e.virtualKeyCode, e.character, e.state)) continue;
    keys.push_back(ConsoleKey(e.virtualKeyCode, e.scanCode, e.character, e.state));
  }
  return keys;
}

// Alt held while the keypad's digits 2 3 3 are typed (num lock on): the console sends
// the character é on the release of Alt, as a hosted console does for a character its
// layout lacks.
const std::initializer_list<ConsoleEvent> kAltKeypadEAcute = {
    {true, 0x12, 0x38, 0, kLeftAlt | kNumLock},  {true, 0x62, 0x50, 0, kLeftAlt | kNumLock},
    {false, 0x62, 0x50, 0, kLeftAlt | kNumLock}, {true, 0x63, 0x51, 0, kLeftAlt | kNumLock},
    {false, 0x63, 0x51, 0, kLeftAlt | kNumLock}, {true, 0x63, 0x51, 0, kLeftAlt | kNumLock},
    {false, 0x63, 0x51, 0, kLeftAlt | kNumLock}, {false, 0x12, 0x38, u'\u00E9', kNumLock},
};
// An emoji (U+1F600) in its two halves, each pressed and released.
const std::initializer_list<ConsoleEvent> kEmoji = {
    {true, 0, 0, u'\xD83D', 0},
    {false, 0, 0, u'\xD83D', 0},
    {true, 0, 0, u'\xDE00', 0},
    {false, 0, 0, u'\xDE00', 0},
};

TEST(ConsoleKeyEvents, ACharacterComposedWithAltOrInTwoHalvesIsOneKey) {
  std::vector<KeyRecord> keys = KeysOf(kAltKeypadEAcute);
  ASSERT_EQ(keys.size(), 2u) << "Alt pressed, then the character on its release";
  EXPECT_EQ(keys[0].virtualKeyCode, 0x12) << "Alt alone, which PollKey passes over";
  EXPECT_EQ(keys[1].character, 0x82);
  EXPECT_EQ(keys[1].virtualKeyCode, 0);
  EXPECT_EQ(keys[1].scanCode, 0);
  EXPECT_EQ(keys[1].modifiers, 0u);

  // Num lock off: the keypad's 1 2 2 report End and Down, and make a z that is the
  // key the game reads as Z.
  keys = KeysOf({{true, 0x12, 0x38, 0, kLeftAlt},
                 {true, 0x23, 0x4F, 0, kLeftAlt},
                 {false, 0x23, 0x4F, 0, kLeftAlt},
                 {true, 0x28, 0x50, 0, kLeftAlt},
                 {true, 0x28, 0x50, 0, kLeftAlt},
                 {false, 0x12, 0x38, 'z', 0}});
  ASSERT_EQ(keys.size(), 2u);
  const console::TranslatedKey z = console::TranslateKey(keys[1].character, keys[1].scanCode,
                                                         keys[1].virtualKeyCode, keys[1].modifiers);
  EXPECT_EQ(z.scanCode, console::kScanZ);
  EXPECT_EQ(z.character, 'z');

  keys = KeysOf(kEmoji);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, '?');

  // Releases of other keys are none, and Alt with the grey arrows or with a letter is
  // still a key.
  keys = KeysOf({{false, 'Z', 0x2C, 'z', 0},
                 {false, 0x12, 0x38, 0, 0},
                 {true, 0x25, 0x4B, 0, kLeftAlt | kEnhanced},
                 {true, 'X', 0x2D, 'x', kLeftAlt}});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].virtualKeyCode, 0x25);
  EXPECT_EQ(keys[1].scanCode, 0x2D);
}

// The name as the line editor takes it: an emoji one letter, a character made with
// Alt one, and AltGr reported as both left keys types its character.
TEST_F(CellConsoleTest, AnEmojiAnAltCharacterAndAltGrAreALetterOfTheNameEach) {
  std::vector<KeyRecord> typed = KeysOf({{true, 'K', 0x25, 'K', kShift}});
  for (const KeyRecord& key : KeysOf(kEmoji)) typed.push_back(key);
  for (const KeyRecord& key : KeysOf(kAltKeypadEAcute)) typed.push_back(key);
  typed.push_back(ConsoleKey('Q', 0x10, '@', kLeftCtrl | kLeftAlt));
  typed.push_back(ConsoleKey(0x0D, 0x1C, '\r'));
  cells.Script({typed});
  char name[9];
  EXPECT_EQ(console::ReadLine(name, sizeof name), 4u);
  EXPECT_STREQ(name, "K?\x82@");
}

}  // namespace
