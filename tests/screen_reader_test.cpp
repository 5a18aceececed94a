// Playing with a screen reader where the host reads the game's words aloud itself (the
// page, whose live region Say reaches), on the screen model and the scripted terminal:
// where the focus stands for the shown cursor on each screen, and which of the game's
// words are handed over, once each and never the picture's art. A terminal's speech
// line, where the words go without such a host, is tests/spoken_words_test.cpp's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/combat.h"
#include "battle/victory.h"
#include "console/console.h"
#include "console/console_testing.h"
#include "console/notice.h"
#include "front/front.h"
#include "state/game_state.h"
#include "story/story.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "support/screens.h"
#include "world/world.h"

namespace {

using testsupport::GameTest;

class ScreenReaderTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    said.clear();
    terminal().onSay = [this](const char* words) { said.emplace_back(words); };
    terminal().readsWordsAloud = true;
  }

  // Plays `body` on `script` with the option on (or off), the focus and the words it
  // leaves behind.
  void Play(const std::function<void()>& body, std::vector<std::string> script,
            bool screenReader = true) {
    console::consoleState.screenReader = screenReader;
    Script(std::move(script));
    RunUntilExhausted(body);
  }

  // Where the terminal's cursor is shown: the focus, else the model's cursor.
  std::pair<int, int> Shown() const {
    const console::ScreenBuffer& screen = console::testing::Screen();
    return {console::ShownCursorColumn(screen), console::ShownCursorRow(screen)};
  }

  // The title's arrow over 80 frames, one mark for each two: '>' lit, '.' dark.
  std::string TitleArrows(bool screenReader) {
    std::string arrows;
    for (int frame = 0; frame < 40; ++frame) {
      Play(front::RunTitleMenu, {""}, screenReader);
      arrows += Char(10, 10) == '-' ? '>' : '.';
    }
    return arrows;
  }

  std::vector<std::string> said;
};

// A screen of the game at rest, or waiting for its player, as the page's "Screen
// reader" control may find it: the setup before it and the frames it is played for.
struct Screen {
  const char* what;
  void (*prepare)();
  void (*body)();
  std::vector<std::string> script;
};

using namespace testsupport::screens;

// Each kind of screen, at rest: the title, the name prompt while a name is typed, the
// story's line that waits for Enter, the village, a battle's actions and a battle's
// message that waits for a key.
const Screen kScreens[] = {
    {"the title", Nothing, front::RunTitleMenu, {"", "", "", "", "", ""}},
    {"the name prompt", Nothing, AskName, {"", "K", "", "i", "", "m", ""}},
    {"the story", Nothing, Intro, {"", "", "", "", "", ""}},
    {"the village", Nothing, world::RunVillage, {"", "", "", "", "", ""}},
    {"a battle", Slime, battle::RunBattle, {"", "", "", "", "", ""}},
    {"a battle's message", TackleMessage, battle::ApplyAction, {"", "", "", "", "", ""}},
};

// The page's control, turned during a game: from the first flush after it the cursor
// is shown where a game played with the mode from its start shows it (the focus the
// game set before, though on a screen at rest it sets none again until a key), and
// once turned off the picture and the bytes are those of a game played without it.
class ScreenReaderSwitchTest : public ScreenReaderTest {
 protected:
  // Plays `screen` with the mode `from` at the start, turned to `to` at the switchAt-th
  // moment the game waits (a frame's pause, a wait for input, or a read of typed
  // bytes) and, if asked,
  // the window repainted whole at the repaintAt-th; returns the bytes written from that
  // repaint on (from the start without one).
  std::string PlaySwitched(const Screen& screen, bool from, bool to, int switchAt = 2,
                           int repaintAt = -1) {
    SetUp();
    screen.prepare();
    int moments = 0;
    std::size_t bytesFrom = terminal().output.size();
    const auto moment = [&] {
      ++moments;
      if (moments == switchAt) console::SetScreenReader(to);
      if (moments == repaintAt) {
        bytesFrom = terminal().output.size();
        terminal().RequestRepaint();
      }
    };
    terminal().onSleep = [&](std::uint32_t) { moment(); };
    terminal().onWait = [&](std::uint32_t) { moment(); };
    terminal().onRead = moment;
    Play(screen.body, screen.script, from);
    terminal().onSleep = nullptr;
    terminal().onWait = nullptr;
    terminal().onRead = nullptr;
    EXPECT_GE(moments, std::max(switchAt, repaintAt)) << "the script reaches the switch";
    return terminal().output.substr(bytesFrom);
  }
};

TEST_F(ScreenReaderSwitchTest, TurnedOnTheCursorGoesToTheFocusAtTheNextFlush) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.what);
    PlaySwitched(screen, true, true);
    const std::pair<int, int> expected = Shown();

    const std::string bytes = PlaySwitched(screen, false, true);
    const console::ScreenBuffer& model = console::testing::Screen();
    EXPECT_TRUE(model.cursorVisible);
    EXPECT_EQ(Shown(), expected);
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos) << "the cursor is shown";
    EXPECT_TRUE(console::consoleState.screenReader);
  }
}

TEST_F(ScreenReaderSwitchTest, TurnedOffThePictureAndTheBytesAreThoseOfAGameWithoutIt) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.what);
    const std::string without = PlaySwitched(screen, false, false, 2, 3);
    const bool lineRead = console::testing::Screen().cursorVisible;
    const std::string switched = PlaySwitched(screen, true, false, 2, 3);
    const console::ScreenBuffer& model = console::testing::Screen();
    EXPECT_EQ(model.cursorVisible, lineRead) << "shown only while a line is read";
    EXPECT_EQ(model.focusColumn, -1);
    EXPECT_EQ(model.focusRow, -1);
    EXPECT_FALSE(console::consoleState.screenReader);
    EXPECT_FALSE(without.empty());
    EXPECT_EQ(switched, without);
  }
}

// Turned off while a name is typed, the cursor stays where the typing goes until the
// line is read, and goes out of sight then, as without the mode.
TEST_F(ScreenReaderSwitchTest, ALineBeingReadKeepsItsCursorUntilItIsRead) {
  const Screen name{"", Nothing, AskName, {"", "K", "", keys::kEnter, "", ""}};
  PlaySwitched(name, true, false, 2);
  EXPECT_FALSE(console::testing::Screen().cursorVisible);
  EXPECT_EQ(std::string(state::hero.heroName), "K");
}

TEST_F(ScreenReaderTest, TheNamePromptAndTheIntroAreSaidLineByLine) {
  Play(front::AskHeroName, {"Kim", keys::kEnter, "", "", "", keys::kEnter});
  const std::vector<std::string> expected = {
      "What's your name ? input test to go test_mode (within 8 letters) :",
      "Kim, you are just a villager",
      "One day, you were kidnapped by Loser Grape",
      "You are in Village of Losers",
      "Try getting back to your village !!! (Enter to continue)",
  };
  EXPECT_EQ(said, expected);
}

TEST_F(ScreenReaderTest, TheEndingIsSaidAndItsEnterHasTheFocus) {
  console::CopyText("Kim", state::hero.heroName);
  Play(story::ShowEndingStory, {"", ""});
  std::vector<std::string> expected = {
      "Kim, you defeat Loser Grape.",
      "While you kill him, you will not know how to get back.",
  };
  EXPECT_EQ(said, expected) << "the last line is said once it is whole";
  SetUp();
  console::CopyText("Kim", state::hero.heroName);
  Play(story::ShowEndingStory, {"", "", ""});
  expected.push_back(
      "But, you get his castle. Go and enjoy at Village of Loser! (Enter to continue)");
  EXPECT_EQ(said, expected);
  EXPECT_EQ(Shown(), (std::pair<int, int>{60, 3})) << "on the E of Enter";
}

// Each kind of battle message: its words without the "> z <" that asks for a key,
// and the focus at the message's end while it waits, wherever the drawing after it
// left the cursor (Purify redraws the hero's panel and leaves it at the top).
TEST_F(ScreenReaderTest, BattleMessagesAreSaidWithoutTheirKeyPromptAndHoldTheFocusAtTheirEnd) {
  struct Case {
    const char* what;
    std::uint8_t action;
    std::uint8_t mana;
    std::uint16_t enemyHp;
    int acks;
    std::vector<std::string> words;
    int focusColumn;  // of the message line, while the last message waits
  };
  const Case cases[] = {
      {"Tackle", 0, 5, 200, 0, {"You cause 5 damage to the enemy."}, 39},
      {"Tackle, the blow back",
       0,
       5,
       200,
       1,
       {"You cause 5 damage to the enemy.",
        "Enemy attack you ! cause 7 damage to you. HP 193 of 200. Mana 5 of 5. Slime HP 195 of "
        "200."},
       47},
      {"Purify", 2, 5, 200, 0, {"You restore 25% of your health."}, 38},
      {"HydroPump without mana", 1, 0, 200, 0, {"You dont have enough Mana."}, 32},
      {"a kill", 0, 5, 1, 0, {"Enemy dead, you get 5exp from it."}, 39},
      {"a kill and the level-up",
       0,
       5,
       1,
       1,
       {"Enemy dead, you get 5exp from it.",
        "Level up ! now your state is : Lv: 2 Atk: 20 Def: 4 Exp: 0 To Level up: 15"},
       31},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    SetUp();
    state::encounters.enemyIndex = 0;
    state::battle.currentEnemy = state::enemyTable[0];
    state::battle.currentEnemy.hp = row.enemyHp;
    state::hero.heroMana = row.mana;
    state::battle.battleCursor = row.action;
    state::battle.battleKey = console::kScanZ;
    Play(battle::ApplyAction,
         std::vector<std::string>(static_cast<std::size_t>(row.acks), keys::kZ));
    EXPECT_EQ(said, row.words);
    const int row11 = row.words.size() == 2 && row.enemyHp == 1 ? 13 : 11;
    EXPECT_EQ(Shown(), (std::pair<int, int>{row.focusColumn, row11}));
  }
}

TEST_F(ScreenReaderTest, TheSmallWindowNoticeIsSaidOnceForEachSize) {
  Play(front::RunTitleMenu, {"", ""});
  terminal().Resize(60, 15);
  Play(front::RunTitleMenu, {"", "", ""});
  terminal().Resize(70, 15);
  Play(front::RunTitleMenu, {"", ""});
  terminal().Resize(120, 30);
  Play(front::RunTitleMenu, {"", ""});
  terminal().Resize(60, 15);
  Play(front::RunTitleMenu, {""});
  const std::string needs =
      std::string("morvel needs a ") + console::kNoticeShownIn + " of at least 78 x 18";
  const std::vector<std::string> expected = {
      needs + " (this one is 60 x 15)",
      needs + " (this one is 70 x 15)",
      needs + " (this one is 60 x 15)",
  };
  EXPECT_EQ(said, expected);
}

// The title's and the maps' pictures are never words (the item is named as a word,
// the place as its name); their focus is the selected item and the hero.
TEST_F(ScreenReaderTest, ThePicturesArtIsNeverSaidAndTheFocusIsTheSelectedItemOrTheHero) {
  Play(front::RunTitleMenu, {"", keys::kDown, ""});
  EXPECT_EQ(Shown(), (std::pair<int, int>{16, 13}));
  Play(front::RunTitleMenu, {keys::kUp, ""});
  EXPECT_EQ(Shown(), (std::pair<int, int>{16, 10}));
  console::ClearScreen();
  Play(world::RunVillage, {"", keys::kLeft, ""});
  EXPECT_EQ(Shown(), (std::pair<int, int>{24, 9}));
  const std::vector<std::string> expected = {"Exit", "Start",
                                             "Village of Losers. Door: Forest 1, 23 steps right."};
  EXPECT_EQ(said, expected);
}

// For a screen reader the arrow stays lit; without the option it blinks, the cursor
// stays hidden and no focus is ever set.
TEST_F(ScreenReaderTest, TheArrowStaysLitForAScreenReaderAndBlinksWithoutTheOption) {
  EXPECT_EQ(TitleArrows(true), std::string(40, '>'));
  SetUp();
  const std::string blinking = TitleArrows(false);
  EXPECT_NE(blinking.find('.'), std::string::npos) << blinking;
  EXPECT_NE(blinking.find('>'), std::string::npos) << blinking;
  const console::ScreenBuffer& screen = console::testing::Screen();
  EXPECT_FALSE(screen.cursorVisible);
  EXPECT_EQ(screen.focusColumn, -1);
  EXPECT_EQ(screen.focusRow, -1);
}

}  // namespace
