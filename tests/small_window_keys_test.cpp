// Keys under the small-window notice, scripted on both routes to the player (a byte
// terminal and a cell console): while the notice stands in for the picture no key acts,
// on the title, a map, the battle's menu, a message that waits and the name prompt;
// none is kept for the picture's return, and the picture comes back as it was. A key
// pressed once the picture is back acts as it always does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "console/console.h"
#include "console/console_testing.h"
#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"
#include "front/front.h"
#include "state/game_state.h"
#include "support/fresh_game.h"
#include "support/keys.h"
#include "support/scripted_cell_console.h"
#include "support/scripted_terminal.h"
#include "world/world.h"

namespace {

using console::WindowSize;
using testsupport::ScriptedCellConsole;
using testsupport::ScriptedTerminal;

constexpr WindowSize kSmall{60, 15};
constexpr WindowSize kLarge{120, 30};

// A host whose window is dragged to a new size just before a given chunk of its script
// is released: between two looks of the game, before it reads that chunk.
template <typename Scripted>
class Dragged : public Scripted {
 public:
  std::map<std::size_t, WindowSize> sizes;  // by the index of the chunk

  bool Sleep(std::uint32_t ms) override {
    Drag();
    return Scripted::Sleep(ms);
  }
  bool WaitInput(std::uint32_t ms) override {
    Drag();
    return Scripted::WaitInput(ms);
  }

 private:
  void Drag() {
    const auto size = sizes.find(released_++);
    if (size != sizes.end()) this->Resize(size->second.columns, size->second.rows);
  }

  std::size_t released_ = 0;
};

// One screen the player may be on when the window shrinks.
struct Screen {
  const char* name;
  void (*setUp)();
  void (*run)();
  std::vector<std::string> lead;   // typed before the window shrinks
  std::vector<std::string> after;  // typed once the picture is back
};

void NoSetUp() {}

void AgainstTheSlime() {
  console::CopyText("Ada", state::hero.nameInput);
  state::encounters.enemyIndex = 0;
  console::SetColor(0x0F);
}

const Screen kScreens[] = {
    {"the title", NoSetUp, front::RunTitleMenu, {"", "", ""}, {}},
    {"the village", NoSetUp, world::RunVillage, {"", ""}, {}},
    {"the battle's menu", AgainstTheSlime, battle::RunBattle, {"", "", "", ""}, {}},
    // The Tackle's message waits for its key.
    {"a message", AgainstTheSlime, battle::RunBattle, {"", "", keys::kZ, "", ""}, {}},
    // The line goes on where it was once the picture is back.
    {"the name prompt", NoSetUp, front::AskHeroName, {"An"}, {"n\r"}},
};

const char* const kKeys[] = {keys::kZ,    keys::kShiftZ, keys::kUp,    keys::kDown,
                             keys::kLeft, keys::kRight,  keys::kEnter, "q"};

// Where the key comes: with the chunk the window shrinks at (the same read), under
// the notice, with the chunk it grows at (before the picture is back).
enum class Moment { kWithTheShrink, kUnderTheNotice, kWithTheGrowth };
constexpr std::size_t kShrinkAt = 0;  // after the lead
constexpr std::size_t kGrowAt = 3;
constexpr std::size_t kQuiet = 6;  // chunks from the shrink to what is typed after

std::size_t KeyChunk(Moment moment) {
  switch (moment) {
    case Moment::kWithTheShrink:
      return kShrinkAt;
    case Moment::kUnderTheNotice:
      return kShrinkAt + 1;
    case Moment::kWithTheGrowth:
      return kGrowAt;
  }
  return 0;
}

// The lead, then kQuiet chunks (one of them `key` at `keyAt`, counted from the end of
// the lead), what is typed after, and a few quiet chunks more.
std::vector<std::string> Chunks(const Screen& screen, const std::string& key, std::size_t keyAt) {
  std::vector<std::string> chunks = screen.lead;
  for (std::size_t i = 0; i < kQuiet; ++i) chunks.push_back(i == keyAt ? key : "");
  chunks.insert(chunks.end(), screen.after.begin(), screen.after.end());
  chunks.insert(chunks.end(), 6, "");
  return chunks;
}

// The window shrinks after the lead and grows kGrowAt chunks later.
std::map<std::size_t, WindowSize> ShrinkThenGrow(const Screen& screen) {
  return {{screen.lead.size() + kShrinkAt, kSmall}, {screen.lead.size() + kGrowAt, kLarge}};
}

// What a game left behind: every game variable, the random numbers' state, the screen
// model's cells and cursor, and the words said (less the notice's).
struct Outcome {
  std::vector<unsigned char> game;  // the bytes of state::game
  std::uint32_t randomSeed;
  std::vector<std::string> rows;
  std::vector<std::string> colours;
  int cursorColumn, cursorRow;
  std::vector<std::string> words;
};

Outcome Left(std::vector<std::string> words) {
  Outcome outcome{{}, console::consoleState.randomSeed, {}, {}, 0, 0, std::move(words)};
  outcome.game.resize(sizeof state::game);
  std::memcpy(outcome.game.data(), &state::game, sizeof state::game);
  const console::ScreenBuffer& screen = console::testing::Screen();
  for (int row = 0; row < screen.rows; ++row) {
    std::string text, colours;
    for (int column = 0; column < screen.columns; ++column) {
      text += static_cast<char>(screen.cells[row][column].character);
      colours += static_cast<char>(screen.cells[row][column].attribute);
    }
    outcome.rows.push_back(text);
    outcome.colours.push_back(colours);
  }
  outcome.cursorColumn = screen.cursorColumn;
  outcome.cursorRow = screen.cursorRow;
  return outcome;
}

void ExpectSame(const Outcome& seen, const Outcome& expected) {
  // Byte for byte: both games started from the same fresh state and ran the same code,
  // so any byte apart is a variable a key changed.
  EXPECT_TRUE(seen.game == expected.game) << "the game's state";
  EXPECT_EQ(seen.randomSeed, expected.randomSeed);
  for (std::size_t row = 0; row < expected.rows.size() && row < seen.rows.size(); ++row) {
    EXPECT_EQ(seen.rows[row], expected.rows[row]) << "row " << row;
    EXPECT_EQ(seen.colours[row], expected.colours[row]) << "the colours of row " << row;
  }
  EXPECT_EQ(seen.rows.size(), expected.rows.size());
  EXPECT_EQ(seen.cursorColumn, expected.cursorColumn);
  EXPECT_EQ(seen.cursorRow, expected.cursorRow);
  EXPECT_EQ(seen.words, expected.words);
}

// Runs the screen until the script is used up (or the screen ends).
void RunScreen(const Screen& screen) {
  screen.setUp();
  try {
    screen.run();
  } catch (const testsupport::ScriptExhausted&) {
  }
}

class SmallWindowKeysTest : public ::testing::Test {
 protected:
  void TearDown() override { console::testing::ResetConsole(nullptr); }

  // The screen played on a terminal of 120 x 30 that is dragged to `sizes`.
  Outcome OnTerminal(const Screen& screen, std::vector<std::string> chunks,
                     std::map<std::size_t, WindowSize> sizes = {}) {
    Dragged<ScriptedTerminal> terminal;
    terminal.sizes = std::move(sizes);
    const bool dragged = !terminal.sizes.empty();
    std::vector<std::string> words;
    bool noticeSaid = false;
    terminal.onSay = [&](const char* said) {
      if (std::strncmp(said, "morvel needs a ", 15) == 0) {
        noticeSaid = true;
      } else {
        words.emplace_back(said);
      }
    };
    testsupport::StartFreshGame(&terminal);
    terminal.Script(std::move(chunks));
    RunScreen(screen);
    EXPECT_EQ(noticeSaid, dragged) << "the notice was up for the key";
    Outcome outcome = Left(std::move(words));
    console::testing::ResetConsole(nullptr);
    return outcome;
  }

  // The same on a cell console, the terminal's bytes as the console's key records;
  // also what the console shows at the end.
  Outcome OnCellConsole(const Screen& screen, const std::vector<std::string>& chunks,
                        std::map<std::size_t, WindowSize> sizes,
                        std::vector<std::vector<console::Cell>>& shown) {
    Dragged<ScriptedCellConsole> cells;
    cells.sizes = std::move(sizes);
    std::vector<std::vector<console::KeyRecord>> records;
    for (const std::string& chunk : chunks) records.push_back(Records(chunk));
    testsupport::StartFreshGame(nullptr);
    console::UseCellConsole(&cells);
    cells.Script(std::move(records));
    RunScreen(screen);
    Outcome outcome = Left({});
    shown = cells.grid;
    console::testing::ResetConsole(nullptr);
    return outcome;
  }

  static std::vector<console::KeyRecord> Records(const std::string& bytes) {
    console::KeyDecoder decoder;
    console::KeyQueue queue;
    console::FeedBytes(decoder, queue, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size(), 0);
    console::ExpireTail(decoder, queue, 1000);
    std::vector<console::KeyRecord> records;
    console::KeyRecord key;
    while (console::TakeKey(queue, key)) records.push_back(key);
    return records;
  }
};

// Shrunk, a key, grown: the game is where it was, on every screen, for every key and
// whichever read the key comes in.
TEST_F(SmallWindowKeysTest, AKeyUnderTheNoticeChangesNothing) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    const Outcome untouched = OnTerminal(screen, Chunks(screen, "", 0));
    for (const Moment moment :
         {Moment::kWithTheShrink, Moment::kUnderTheNotice, Moment::kWithTheGrowth}) {
      for (const char* key : kKeys) {
        SCOPED_TRACE(::testing::Message() << "key \"" << key << "\" in chunk " << KeyChunk(moment)
                                          << " after the shrink");
        ExpectSame(
            OnTerminal(screen, Chunks(screen, key, KeyChunk(moment)), ShrinkThenGrow(screen)),
            untouched);
      }
    }
  }
}

// Once the picture is back a key acts as if the window had never been small.
TEST_F(SmallWindowKeysTest, AKeyAfterThePictureIsBackActs) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    for (const char* key : {keys::kZ, keys::kDown, keys::kRight}) {
      SCOPED_TRACE(::testing::Message() << "key \"" << key << "\"");
      const std::vector<std::string> chunks = Chunks(screen, key, kGrowAt + 2);
      ExpectSame(OnTerminal(screen, chunks, ShrinkThenGrow(screen)), OnTerminal(screen, chunks));
    }
  }
}

// The name prompt under the notice: a paste begun there is dropped to its end, even
// the part that comes once the picture is back, and the name is what is typed after.
TEST_F(SmallWindowKeysTest, APasteUnderTheNoticeTypesNothing) {
  const Screen prompt{"the name prompt", NoSetUp, front::AskHeroName, {"An"}, {}};
  std::vector<std::string> chunks = {
      "An", "", "\x1b[200~pasted", "", "", "", "", "text\x1b[201~", "n\r", "", "", ""};
  OnTerminal(prompt, chunks, ShrinkThenGrow(prompt));
  EXPECT_STREQ(state::hero.nameInput, "Ann");
  // Without the notice the paste is typed, as any paste into the prompt.
  OnTerminal(prompt, chunks);
  EXPECT_STREQ(state::hero.nameInput, "Anpastedtextn");
}

// The same through a cell console, the Windows console's route: no key under the notice
// acts, and the console shows the picture as it was once the window has grown.
TEST_F(SmallWindowKeysTest, OnACellConsoleAKeyUnderTheNoticeChangesNothing) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    std::vector<std::vector<console::Cell>> shownUntouched, shown;
    const Outcome untouched = OnCellConsole(screen, Chunks(screen, "", 0), {}, shownUntouched);
    for (const Moment moment :
         {Moment::kWithTheShrink, Moment::kUnderTheNotice, Moment::kWithTheGrowth}) {
      for (const char* key : {keys::kZ, keys::kDown, keys::kEnter, "q"}) {
        SCOPED_TRACE(::testing::Message() << "key \"" << key << "\" in chunk " << KeyChunk(moment)
                                          << " after the shrink");
        ExpectSame(OnCellConsole(screen, Chunks(screen, key, KeyChunk(moment)),
                                 ShrinkThenGrow(screen), shown),
                   untouched);
        EXPECT_TRUE(shown == shownUntouched) << "the console's picture";
      }
    }
  }
}

}  // namespace
