// The game's words at the moments a blind player needs them, the same on the three
// ways a screen reader takes them: a terminal's speech line (what the renderer sent,
// read back through the terminal emulator), the Windows console's speech line (the
// cells the console was handed) and the page's live region (what Say is handed). One
// walk through a new game, one table of moments; then how a terminal is sent each
// sentence, which is what makes its screen reader speak it, and where the line goes
// in a smaller window.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/console_testing.h"
#include "console/windows/cell_console.h"
#include "front/front.h"
#include "harness/emulator.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/scripted_cell_console.h"
#include "world/forest.h"

namespace {

using testsupport::GameTest;

// A key as either route delivers it: the bytes a terminal sends, and the console's
// key event.
struct Key {
  std::string bytes;
  std::uint16_t virtualKey;
  std::uint16_t scanCode;
  char16_t character;
};

const Key kUp{"\x1b[A", console::kVkUp, console::kScanUp, 0};
const Key kDown{"\x1b[B", console::kVkDown, console::kScanDown, 0};
const Key kLeft{"\x1b[D", console::kVkLeft, console::kScanLeft, 0};
const Key kRight{"\x1b[C", console::kVkRight, console::kScanRight, 0};
const Key kEnter{"\r", console::kVkReturn, console::kScanEnter, u'\r'};
const Key kZ{"z", 'Z', console::kScanZ, u'z'};
const Key kS{"s", 'S', console::kScanS, u's'};

// Z on START, then a name and its Enter.
std::vector<Key> StartAndName(const char* name) {
  std::vector<Key> keys = {kZ};
  for (const char* at = name; *at != '\0'; ++at) {
    const char upper = *at >= 'a' && *at <= 'z' ? static_cast<char>(*at - 'a' + 'A') : *at;
    keys.push_back(
        {std::string(1, *at), static_cast<std::uint16_t>(upper), 0, static_cast<char16_t>(*at)});
  }
  keys.push_back(kEnter);
  return keys;
}

std::vector<Key> Times(int count, const Key& key) {
  return std::vector<Key>(static_cast<std::size_t>(count), key);
}

// A moment of the walk: the keys pressed, one every few frames, and the sentences the
// game says for them, in order.
struct Moment {
  const char* what;
  std::vector<Key> keys;
  std::vector<std::string> words;
  // A text screen (the name prompt, the story): its words are its own text, written
  // where the cursor is, and none goes on a speech line.
  bool ownText = false;
  // Done just before the moment's first key.
  void (*before)() = nullptr;
};

// The Slime the hero fights first is left with one hit point, so that a Tackle wins.
void WeakenTheEnemy() {
  state::battle.currentEnemy.hp = 1;
}

const std::vector<Moment>& Walk() {
  static const std::vector<Moment> walk = {
      {"title, Down", {kDown}, {"Exit"}},
      {"title, Up", {kUp}, {"Start"}},
      {"title, Z, the name",
       StartAndName("Kim"),
       {"What's your name ? input test to go test_mode (within 8 letters) :",
        "Kim, you are just a villager", "One day, you were kidnapped by Loser Grape",
        "You are in Village of Losers", "Try getting back to your village !!! (Enter to continue)"},
       true},
      {"the story's Enter: the village",
       {kEnter},
       {"Village of Losers. Door: Forest 1, 23 steps right."}},
      // Five presses get a new game's hero going; the 23rd step reaches the door.
      {"a step onto the door", Times(28, kRight), {"Door to Forest 1."}},
      {"past the door, into the edge", Times(3, kRight), {"The edge, no further."}},
      {"back onto the door", Times(2, kLeft), {"Door to Forest 1."}},
      {"Up: the forest",
       {kUp},
       {"Forest 1. Doors: Forest 2, 25 steps left; the village, here; Forest 3, 20 steps right."}},
      {"the fifth step: a battle", Times(5, kRight), {"A battle begins: Slime."}},
      {"a menu move", {kRight}, {"HydroPump"}},
      {"a menu move back", {kLeft}, {"Tackle"}},
      {"an arrow that moves nothing", {kUp}, {"Tackle"}},
      {"Tackle", {kZ}, {"You cause 5 damage to the enemy."}},
      {"any key: the blow",
       {kZ},
       {"Enemy attack you ! cause 7 damage to you. HP 193 of 200. Mana 5 of 5. Slime HP 195 of "
        "200."}},
      {"any key, then the status key",
       {kZ, kS},
       {"Forest 1. Level 1. HP 193 of 200. Mana 5 of 5. 5 exp to level 2."}},
      {"the status key again",
       {kS},
       {"Forest 1. Level 1. HP 193 of 200. Mana 5 of 5. 5 exp to level 2."}},
      {"a Tackle that kills", {kZ}, {"Enemy dead, you get 5exp from it."}, false, WeakenTheEnemy},
      {"any key: the level-up",
       {kZ},
       {"Level up ! now your state is : Lv: 2 Atk: 20 Def: 4 Exp: 0 To Level up: 15"}},
      {"any key: the forest again",
       {kZ},
       {"Forest 1. Doors: Forest 2, 30 steps left; the village, 5 steps left; Forest 3, 15 steps "
        "right."}},
      {"the status key on the map",
       {kS},
       {"Forest 1. Level 2. HP 193 of 230. Mana 5 of 5. 15 exp to level 3."}},
      {"the sixth step: a battle", Times(6, kRight), {"A battle begins: Slime."}},
      {"a menu move down", {kDown}, {"Purify"}},
      {"Run Away",
       {kRight, kZ},
       {"Run Away",
        "Forest 1. Doors: Forest 2, 36 steps left; the village, 11 steps left; Forest 3, 9 steps "
        "right."}},
  };
  return walk;
}

// Frames the game is given after each key, and after a moment's last.
constexpr int kFramesAfterKey = 6;
constexpr int kFramesAfterMoment = 10;

// The walk as one script chunk a frame (null: no key), and the moment of each.
struct WalkChunks {
  std::vector<const Key*> keys;
  std::vector<int> moment;

  void Add(const Key* key, int of) {
    keys.push_back(key);
    moment.push_back(of);
  }
};

WalkChunks WalkScript() {
  WalkChunks chunks;
  const std::vector<Moment>& walk = Walk();
  for (int m = 0; m < static_cast<int>(walk.size()); ++m) {
    for (const Key& key : walk[static_cast<std::size_t>(m)].keys) {
      chunks.Add(&key, m);
      for (int frame = 0; frame < kFramesAfterKey; ++frame) chunks.Add(nullptr, m);
    }
    for (int frame = 0; frame < kFramesAfterMoment; ++frame) chunks.Add(nullptr, m);
  }
  return chunks;
}

constexpr int kSpeechRow = 18;

std::string Trimmed(std::string text) {
  for (char& c : text) c = c == '\0' ? ' ' : c;  // a cell never written
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What one way of hearing the game heard, moment by moment.
using Heard = std::vector<std::vector<std::string>>;

class SpokenWordsTest : public GameTest {
 protected:
  // Plays the walk on whatever the test installed, `chunksLeft` telling how far its
  // script has gone; the route's hooks call Hear or SeeSpeechLine, and BeforeChunk
  // before each frame's chunk.
  Heard PlayWalk(const std::function<std::size_t()>& chunksLeft, bool screenReader = true) {
    const WalkChunks chunks = WalkScript();
    chunksLeft_ = chunksLeft;
    moments_ = chunks.moment;
    heard_.assign(Walk().size(), {});
    prepared_ = 0;
    lastLine_.clear();
    console::consoleState.screenReader = screenReader;
    RunUntilExhausted(front::GameMain);
    return heard_;
  }

  std::size_t Released() const { return moments_.size() - chunksLeft_(); }

  // The moment of the chunk released last.
  int Current() const { return Released() == 0 ? 0 : moments_[Released() - 1]; }

  // Before a frame's chunk is released: the preparation of the moment it starts.
  void BeforeChunk() {
    if (Released() >= moments_.size()) return;
    for (; prepared_ < moments_[Released()]; ++prepared_) {
      const Moment& next = Walk()[static_cast<std::size_t>(prepared_ + 1)];
      if (next.before != nullptr) next.before();
    }
  }

  void Hear(const std::string& words) {
    heard_[static_cast<std::size_t>(Current())].push_back(words);
  }

  // The speech line after a flush, and the cursor: a sentence when the line changed to
  // one, and then the cursor must stand after it.
  void SeeSpeechLine(const std::string& line, e2e::Position cursor) {
    if (line != lastLine_) {
      lastLine_ = line;
      if (!line.empty()) Hear(line);
    }
    if (!line.empty() && cursor != e2e::Position{static_cast<int>(line.size()), kSpeechRow}) {
      ++cursorsAway_;
    }
  }

  std::function<std::size_t()> chunksLeft_;
  std::vector<int> moments_;
  int prepared_ = 0;
  std::string lastLine_;
  int cursorsAway_ = 0;  // looks at a sentence on the line with the cursor not after it
  Heard heard_;
};

std::vector<std::string> ByteChunks(const WalkChunks& chunks) {
  std::vector<std::string> bytes;
  for (const Key* key : chunks.keys) bytes.push_back(key != nullptr ? key->bytes : "");
  return bytes;
}

std::vector<std::vector<console::KeyRecord>> RecordChunks(const WalkChunks& chunks) {
  std::vector<std::vector<console::KeyRecord>> records;
  for (const Key* key : chunks.keys) {
    records.emplace_back();
    if (key == nullptr) continue;
    records.back().push_back(
        console::KeyRecordOfConsoleKey(key->virtualKey, key->scanCode, key->character, 0));
  }
  return records;
}

TEST_F(SpokenWordsTest, EachMomentSaysTheSameOnTheTerminalTheWindowsConsoleAndThePage) {
  const WalkChunks chunks = WalkScript();

  // The page: what Say is handed.
  terminal().readsWordsAloud = true;
  terminal().onSay = [this](const char* words) { Hear(words); };
  terminal().onSleep = [this](std::uint32_t) { BeforeChunk(); };
  Script(ByteChunks(chunks));
  const Heard page = PlayWalk([this] { return terminal().ChunksLeft(); });

  // A terminal: the speech line as the emulator shows what was sent.
  StartFresh();
  terminal().readsWordsAloud = false;
  terminal().onSay = nullptr;
  e2e::Emulator emulator(120, 30);
  terminal().onWrite = [&](std::string_view bytes) {
    emulator.Feed(bytes);
    SeeSpeechLine(Trimmed(emulator.Row(kSpeechRow)), emulator.Cursor());
  };
  Script(ByteChunks(chunks));
  const Heard onTerminal = PlayWalk([this] { return terminal().ChunksLeft(); });
  // Whenever the terminal shows a sentence, the cursor rests after it.
  EXPECT_EQ(cursorsAway_, 0);

  // The Windows console: the speech line as its cells were handed over.
  StartFresh();
  testsupport::ScriptedCellConsole cells;
  console::UseCellConsole(&cells);
  cells.onSleep = [this](std::uint32_t) { BeforeChunk(); };
  cells.onShow = [&] {
    SeeSpeechLine(Trimmed(cells.Text(0, kSpeechRow, 120)), {cells.cursorColumn, cells.cursorRow});
  };
  cells.Script(RecordChunks(chunks));
  const Heard onConsole = PlayWalk([&] { return cells.ChunksLeft(); });

  const std::vector<Moment>& walk = Walk();
  for (std::size_t m = 0; m < walk.size(); ++m) {
    SCOPED_TRACE(walk[m].what);
    EXPECT_EQ(page[m], walk[m].words) << "the page";
    const std::vector<std::string> onLine =
        walk[m].ownText ? std::vector<std::string>{} : walk[m].words;
    EXPECT_EQ(onTerminal[m], onLine) << "a terminal";
    EXPECT_EQ(onConsole[m], onLine) << "the Windows console";
  }
}

// Without the option the words are still handed to Say, but nothing shows them: no
// row below the picture is ever written, and the cursor stays hidden.
TEST_F(SpokenWordsTest, WithoutTheOptionNoSpeechLine) {
  e2e::Emulator emulator(120, 30);
  bool cursorShown = false;
  terminal().onWrite = [&](std::string_view bytes) {
    emulator.Feed(bytes);
    for (int row = kSpeechRow; row < 30; ++row) {
      if (!Trimmed(emulator.Row(row)).empty()) Hear(emulator.Row(row));
    }
    if (emulator.CursorVisible() && Released() < moments_.size() &&
        !Walk()[static_cast<std::size_t>(Current())].ownText) {
      cursorShown = true;
    }
  };
  Script(ByteChunks(WalkScript()));
  const Heard heard = PlayWalk([this] { return terminal().ChunksLeft(); }, false);
  for (const std::vector<std::string>& words : heard) EXPECT_EQ(words, std::vector<std::string>{});
  EXPECT_FALSE(cursorShown);
}

// One write of a terminal's output, as the emulator then shows the screen.
struct Sent {
  std::uint64_t at;  // the virtual clock
  std::string bytes;
  std::string line;  // the speech line
  e2e::Position cursor;
  std::string picture;  // the rows above the speech line
};

// The way a terminal's screen reader speaks a sentence, as measured with Orca on VTE:
// first every other change, the last sentence blanked and the cursor back where that
// sentence left it (a move there is not spoken); 50 ms later the sentence alone, the
// cursor at its end. The same sentence again is written again. No erase is ever sent,
// even where the terminal has one: an erased cell is no text to the reader.
TEST_F(SpokenWordsTest, ATerminalGetsEachSentenceApartFromThePictureWithTheCursorAtItsEnd) {
  terminal().capabilities.backColourErase = true;
  e2e::Emulator emulator(120, 30);
  std::vector<Sent> sent;
  terminal().onWrite = [&](std::string_view bytes) {
    emulator.Feed(bytes);
    std::string picture;
    for (int row = 0; row < kSpeechRow; ++row) picture += emulator.Row(row) + "\n";
    sent.push_back({terminal().clock, std::string(bytes), Trimmed(emulator.Row(kSpeechRow)),
                    emulator.Cursor(), picture});
  };
  console::consoleState.screenReader = true;
  Script(
      {"", "", kDown.bytes, "", "", "", "", kUp.bytes, "", "", "", "", kUp.bytes, "", "", "", ""});
  RunUntilExhausted(front::RunTitleMenu);

  struct Spoken {
    const char* sentence;
    e2e::Position before;  // where the cursor rested
    const char* arrow;     // the title's row with the arrow, after the first write
  };
  const Spoken spoken[] = {{"Exit", {0, kSpeechRow}, "      ->  --EX IT--"},
                           {"Start", {4, kSpeechRow}, "      ->  --START--"},
                           {"Start", {5, kSpeechRow}, "      ->  --START--"}};
  std::size_t at = 1;
  for (const Spoken& expected : spoken) {
    SCOPED_TRACE(expected.sentence);
    while (at < sent.size() && !(sent[at].line == expected.sentence && sent[at - 1].line.empty())) {
      ++at;
    }
    ASSERT_LT(at, sent.size());
    const Sent& first = sent[at - 1];
    const Sent& second = sent[at];
    EXPECT_EQ(first.line, "") << "the last sentence blanked";
    EXPECT_NE(first.picture.find(expected.arrow), std::string::npos) << first.picture;
    EXPECT_EQ(first.cursor, expected.before);
    EXPECT_EQ(second.at - first.at, 50u);
    EXPECT_EQ(second.picture, first.picture) << "the sentence comes alone";
    EXPECT_EQ(
        second.cursor,
        (e2e::Position{static_cast<int>(std::string_view(expected.sentence).size()), kSpeechRow}));
    ++at;
  }
  for (std::size_t i = 1; i < sent.size(); ++i) {
    for (const char* erase : {"\x1b[K", "\x1b[J", "\x1b[2J"}) {
      EXPECT_EQ(sent[i].bytes.find(erase), std::string::npos) << i;
    }
  }
}

// The mode turned off during a game (as the page's control does) takes the line with
// it: the sentence goes at the next flush, and no other comes.
TEST_F(SpokenWordsTest, TurnedOffTheLineGoesWithTheMode) {
  e2e::Emulator emulator(120, 30);
  terminal().onWrite = [&](std::string_view bytes) { emulator.Feed(bytes); };
  int frames = 0;
  terminal().onSleep = [&](std::uint32_t) {
    if (++frames == 6) console::SetScreenReader(false);
  };
  console::consoleState.screenReader = true;
  Script({"", kDown.bytes, "", "", "", kUp.bytes, "", "", ""});
  RunUntilExhausted(front::RunTitleMenu);
  EXPECT_EQ(Trimmed(emulator.Row(kSpeechRow)), "");
  EXPECT_FALSE(emulator.CursorVisible());
  EXPECT_GE(frames, 6);
}

// The line goes below the game's 18 rows, word by word over the rows the window has
// there; a window of 18 rows has it on its last, which no picture uses, and cuts
// what does not fit.
TEST_F(SpokenWordsTest, TheLineTakesTheRowsBelowThePictureAsTheWindowHasThem) {
  struct Case {
    std::uint16_t columns, rows;
    std::vector<std::string> lines;  // from the line's first row
    e2e::Position cursor;
  };
  const std::string arrival =
      "Forest 1. Doors: Forest 2, 25 steps left; the village, here; Forest 3, 20 steps right.";
  const Case cases[] = {
      {120, 30, {arrival, ""}, {86, 18}},
      {80,
       24,
       {"Forest 1. Doors: Forest 2, 25 steps left; the village, here; Forest 3, 20 steps",
        "right."},
       {6, 19}},
      {80, 18, {arrival.substr(0, 79)}, {79, 17}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::to_string(row.columns) + " x " + std::to_string(row.rows));
    terminal().Resize(row.columns, row.rows);
    StartFresh();
    e2e::Emulator emulator(row.columns, row.rows);
    terminal().onWrite = [&](std::string_view bytes) { emulator.Feed(bytes); };
    console::consoleState.screenReader = true;
    Script({"", "", "", ""});
    RunUntilExhausted(world::RunForest1);
    const int first = row.rows > 18 ? 18 : 17;
    for (std::size_t i = 0; i < row.lines.size(); ++i) {
      EXPECT_EQ(Trimmed(emulator.Row(first + static_cast<int>(i))), row.lines[i]);
    }
    EXPECT_EQ(emulator.Cursor(), row.cursor);
  }
}

}  // namespace
