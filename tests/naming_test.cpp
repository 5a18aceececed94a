// Hero naming and the story screens, scripted: which names open test mode, how a
// long name is kept, and the timing and layout of the intro and ending lines.
#include <string>
#include <vector>

#include "console/console.h"
#include "front/front.h"
#include "state/game_state.h"
#include "story/story.h"
#include "support/game_test.h"
#include "support/hero_stats.h"

namespace {

using testsupport::GameTest;
using testsupport::StatsAre;

const char kGreeting[] = ", you are just a villager       ";
const char kIntro2[] = "One day, you were kidnapped by Loser Grape";
const char kIntro3[] = "You are in Village of Losers";
const char kIntro4[] = "Try getting back to your village !!! (Enter to continue)";

// The name line, the intro's three one-second pauses, and the Enter that ends it.
std::vector<std::string> NamingScript(const std::string& name) {
  return {name + "\r", "", "", "", "\r"};
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class NamingTest : public GameTest {
 protected:
  bool ScreenIsBlank() {
    for (int row = 0; row < 30; ++row) {
      if (!Trimmed(Row(row)).empty()) return false;
    }
    return true;
  }
};

struct NameCase {
  std::string typed;
  bool testMode;
};

TEST_F(NamingTest, OnlyTheExactLowerCaseWordOpensTestMode) {
  const NameCase cases[] = {
      {"test", true},   {"Test", false},  {"TEST", false},
      {"tests", false}, {"test ", false}, {"", false},
  };
  for (const NameCase& name : cases) {
    SCOPED_TRACE("name \"" + name.typed + "\"");
    state::hero = {};
    Script(NamingScript(name.typed));
    ASSERT_FALSE(RunUntilExhausted(front::AskHeroName));

    EXPECT_EQ(std::string(state::hero.nameInput), name.typed);
    EXPECT_EQ(state::hero.heroMana, 5u);
    if (name.testMode) {
      EXPECT_TRUE(
          StatsAre(state::hero.heroStats,
                   {.level = 1, .attack = 515, .defense = 503, .exp = 0, .expToLevel = 5010}));
      EXPECT_EQ(state::hero.heroHp, 10);
      EXPECT_EQ(state::hero.heroMaxHp, 10);
    } else {
      EXPECT_TRUE(StatsAre(state::hero.heroStats,
                           {.level = 1, .attack = 15, .defense = 3, .exp = 0, .expToLevel = 5}));
      EXPECT_EQ(state::hero.heroHp, 200);
      EXPECT_EQ(state::hero.heroMaxHp, 200);
    }
    EXPECT_TRUE(ScreenIsBlank());
  }
}

TEST_F(NamingTest, PromptWaitsForTheNameRightAfterTheColon) {
  Script({"Ann"});
  ASSERT_TRUE(RunUntilExhausted(front::AskHeroName));

  EXPECT_EQ(Trimmed(Row(0)), "");
  EXPECT_EQ(Trimmed(Row(1)), "What's your name ? input test to go test_mode");
  EXPECT_EQ(Trimmed(Row(2)), "(within 8 letters) :Ann");
}

// The name is not held to the 8 letters the prompt asks for: 31 characters are
// kept, and the rest of the line is drained, so it cannot end the intro.
TEST_F(NamingTest, LongNameKeepsItsFirstThirtyOneCharacters) {
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  ASSERT_EQ(typed.size(), 40u);
  const std::string kept = typed.substr(0, 31);

  Script({typed + "\r", "", "", ""});
  ASSERT_TRUE(RunUntilExhausted(front::AskHeroName)) << "the dropped rest ended the intro";
  EXPECT_EQ(std::string(state::hero.nameInput), kept);
  EXPECT_EQ(std::string(state::hero.heroName), kept);
  EXPECT_EQ(Trimmed(Row(1)), kept + Trimmed(kGreeting));
}

// The intro shows its lines on rows 1 to 4, one second apart, greets "test" like
// any other name, and ignores what is typed before the closing Enter.
TEST_F(NamingTest, IntroLinesComeOneSecondApart) {
  const std::string expectedRows[] = {std::string("test") + kGreeting, kIntro2, kIntro3, kIntro4};
  const std::vector<std::string> script = {"test\r", "", "", ""};
  std::uint64_t firstShown = 0;  // time into the screen when the greeting stood alone
  for (std::size_t chunks = 1; chunks <= script.size(); ++chunks) {
    SCOPED_TRACE(chunks);
    Script(std::vector<std::string>(script.begin(), script.begin() + chunks));
    const std::uint64_t start = terminal().NowMs();
    ASSERT_TRUE(RunUntilExhausted(front::AskHeroName));
    const std::uint64_t shown = terminal().NowMs() - start;
    if (chunks == 1) firstShown = shown;
    EXPECT_EQ(shown - firstShown, 1000 * (chunks - 1));
    for (std::size_t line = 0; line < 4; ++line) {
      EXPECT_EQ(Trimmed(Row(static_cast<int>(line) + 1)),
                line < chunks ? Trimmed(expectedRows[line]) : "")
          << "row " << line + 1;
    }
  }
  // The row of the typed line, then the cleared screen with the game unchanged.
  Script({"test\r", "", "", "", "zz\x1b[A\r"});
  ASSERT_FALSE(RunUntilExhausted(front::AskHeroName));
  EXPECT_TRUE(ScreenIsBlank());
  EXPECT_EQ(std::string(state::hero.heroName), "test");
  EXPECT_EQ(state::hero.heroStats.attack, 515u);
}

// The ending greets the hero by the whole name and puts its closing words on the
// third line a tenth of a second after the line's own text.
TEST_F(NamingTest, EndingStory) {
  const std::string name = "Bartholomew the Brave";
  console::CopyText(name.c_str(), state::hero.heroName);

  Script({"", ""});
  std::uint64_t start = terminal().NowMs();
  ASSERT_TRUE(RunUntilExhausted(story::ShowEndingStory));
  const std::uint64_t beforeClosingWords = terminal().NowMs() - start;
  EXPECT_EQ(Trimmed(Row(1)), name + ", you defeat Loser Grape.");
  EXPECT_EQ(Trimmed(Row(2)), "While you kill him, you will not know how to get back.");
  EXPECT_EQ(Trimmed(Row(3)), "But, you get his castle. Go and enjoy at Village of Loser!");

  Script({"", "", ""});
  start = terminal().NowMs();
  ASSERT_TRUE(RunUntilExhausted(story::ShowEndingStory));
  EXPECT_EQ(terminal().NowMs() - start - beforeClosingWords, 100u);
  EXPECT_EQ(Trimmed(Row(3)),
            "But, you get his castle. Go and enjoy at Village of Loser! (Enter to continue)");

  Script({"", "", "", "a very long line that the story has no use for at all\r"});
  ASSERT_FALSE(RunUntilExhausted(story::ShowEndingStory));
  EXPECT_TRUE(ScreenIsBlank());
}

}  // namespace
