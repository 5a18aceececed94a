// The title menu, scripted: the blink cycle of the arrow as the player sees it,
// the selection keys, START and EXIT, and what the menu leaves behind.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "front/front.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "support/scripted_terminal.h"

namespace {

using testsupport::GameTest;

// Screen row r shows frame row r - 1 from column 4.
std::string MenuText(const std::string& row) {
  return row.substr(4, 32);
}

class TitleTest : public GameTest {
 protected:
  // Runs the menu on `chunks` (one per 17 ms pass); true when the script ran out
  // with the menu still up.
  bool RunMenu(std::vector<std::string> chunks) {
    Script(std::move(chunks));
    return RunUntilExhausted(front::RunTitleMenu);
  }

  bool ArrowBeforeStart() { return MenuText(Row(10)) == front::startHighlight; }
  bool ArrowBeforeExit() { return MenuText(Row(13)) == front::exitHighlight; }
};

// With no key pressed the arrow blinks: 14 printed frames of 17 ms without it (the
// priming composition counts in the first cycle), then 18 with it, then 15 without and
// 18 with, cycle after cycle. After two frames the title sleeps in one wait from
// each change of the picture to the next, and at every moment shows what the frame of
// that moment shows.
TEST_F(TitleTest, ArrowBlinksInCyclesOfThirtyThreeFramesAndWakesOnlyToChangeIt) {
  std::vector<bool> expected;
  expected.insert(expected.end(), 14, false);
  for (int cycle = 0; cycle < 3; ++cycle) {
    expected.insert(expected.end(), 18, true);
    expected.insert(expected.end(), 15, false);
  }
  // The last wait finds the script over.
  std::vector<std::uint32_t> changes = {13 * 17};
  for (int cycle = 0; cycle < 3; ++cycle) {
    changes.push_back(18 * 17);
    changes.push_back(15 * 17);
  }

  std::vector<std::pair<std::uint64_t, bool>> seen;
  terminal().onWait = [&](std::uint32_t) {
    seen.emplace_back(terminal().clock, ArrowBeforeStart());
    EXPECT_FALSE(ArrowBeforeExit());
  };
  ASSERT_TRUE(RunMenu(std::vector<std::string>(1 + changes.size(), "")));

  // Two frames with no key come first: from the third the title is at rest.
  EXPECT_EQ(terminal().sleeps, (std::vector<std::uint32_t>{17, 17}));
  EXPECT_EQ(terminal().waits, changes);
  ASSERT_EQ(seen.size(), changes.size());
  for (const auto& [clock, arrow] : seen) {
    EXPECT_EQ(arrow, expected[clock / 17 - 1]) << "at " << clock << " ms";
  }
}

// Asked for a still picture (the page, for reduced motion), the arrow never goes dark:
// every printed frame of two cycles shows it, and the picture at rest stays the same.
TEST_F(TitleTest, ForAStillPictureTheArrowStaysLit) {
  for (std::size_t printed = 1; printed <= 66; ++printed) {
    StartFresh();
    console::consoleState.stillPicture = true;
    ASSERT_TRUE(RunMenu(std::vector<std::string>(printed, "")));
    EXPECT_TRUE(ArrowBeforeStart()) << "printed frame " << printed;
    EXPECT_FALSE(ArrowBeforeExit()) << "printed frame " << printed;
  }
}

// The title is printed in the terminal's own colours over whatever the screen
// showed: nothing is cleared, and rows 15 and 16 receive only the margin.
TEST_F(TitleTest, PrintsOverTheScreenInTheTerminalsOwnColours) {
  const std::string filler(60, 'f');
  for (std::uint8_t row = 0; row <= 17; ++row) {
    console::MoveCursor(0, row);
    console::WriteText(filler.c_str());
  }
  ASSERT_TRUE(RunMenu({""}));

  EXPECT_EQ(Row(0).substr(0, 60), filler);
  for (int line = 0; line < front::kTitleLines; ++line) {
    const std::string row = Row(line + 1);
    EXPECT_EQ(row.substr(0, 4), "    ") << "row " << line + 1;
    EXPECT_EQ(MenuText(row), front::titleArt[line]) << "row " << line + 1;
    EXPECT_EQ(row.substr(36, 24), filler.substr(36)) << "row " << line + 1;
  }
  for (int row : {15, 16}) EXPECT_EQ(Row(row).substr(0, 60), "    " + filler.substr(4));
  EXPECT_EQ(Row(17).substr(0, 60), filler);
  for (int column : {0, 4, 35}) {
    EXPECT_EQ(Attr(column, 1), testsupport::kStartColours) << column;
    EXPECT_EQ(Attr(column, 14), testsupport::kStartColours) << column;
  }
}

enum class Outcome { kStarts, kEnds, kStaysOnStart, kStaysOnExit };

struct KeyCase {
  const char* name;
  std::vector<std::string> keys;
  Outcome outcome;
};

std::vector<std::string> AfterQuietFrames(int frames, std::vector<std::string> keys) {
  std::vector<std::string> chunks(frames, "");
  chunks.insert(chunks.end(), keys.begin(), keys.end());
  return chunks;
}

const std::vector<KeyCase>& KeyCases() {
  using namespace keys;
  static const std::vector<KeyCase> cases = {
      {"Z first", {kZ}, Outcome::kStarts},
      {"Down Z", {kDown, kZ}, Outcome::kEnds},
      {"Down Up Z", {kDown, kUp, kZ}, Outcome::kStarts},
      {"Up Down Down Z", {kUp, kDown, kDown, kZ}, Outcome::kEnds},
      {"Up on START", {kUp, "", ""}, Outcome::kStaysOnStart},
      {"Down on EXIT", {kDown, kDown, "", ""}, Outcome::kStaysOnExit},
      // The selection never wraps or toggles, and other keys are ignored outright.
      {"other keys on START", {kLeft, kRight, kEnter, "a", "x", kZ}, Outcome::kStarts},
      {"other keys on EXIT", {kDown, kLeft, kRight, kEnter, "q", kZ}, Outcome::kEnds},
      // Z counts whether or not the arrow is showing.
      {"Z between blinks", AfterQuietFrames(40, {kZ}), Outcome::kStarts},
      {"Z on EXIT between blinks", AfterQuietFrames(40, {kDown, kZ}), Outcome::kEnds},
  };
  return cases;
}

TEST_F(TitleTest, SelectionKeys) {
  for (const KeyCase& key : KeyCases()) {
    SCOPED_TRACE(key.name);
    StartFresh();
    std::vector<std::string> chunks = key.keys;
    if (chunks.size() < 20) chunks.resize(20);

    // Whichever blink the script ends in, the arrow has stood before the selection.
    bool arrowOnStart = false;
    bool arrowOnExit = false;
    terminal().onWait = [&](std::uint32_t) {
      arrowOnStart |= ArrowBeforeStart();
      arrowOnExit |= ArrowBeforeExit();
    };
    int exitCode = -1;
    bool exhausted = false;
    try {
      exhausted = RunMenu(chunks);
    } catch (const testsupport::ProcessExited& exited) {
      exitCode = exited.code;
    }

    switch (key.outcome) {
      case Outcome::kStarts:
        EXPECT_FALSE(exhausted);
        EXPECT_EQ(exitCode, -1);
        EXPECT_EQ(state::title.menuChoice, 2);
        break;
      case Outcome::kEnds:
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(state::title.menuChoice, 1);
        // The last title frame stays on screen.
        for (int line = 0; line < front::kTitleLines; ++line) {
          if (line == 12) continue;  // may carry the arrow
          EXPECT_EQ(MenuText(Row(line + 1)), front::titleArt[line]) << "row " << line + 1;
        }
        break;
      case Outcome::kStaysOnStart:
        EXPECT_TRUE(exhausted);
        EXPECT_EQ(state::title.menuChoice, 0);
        EXPECT_TRUE(arrowOnStart);
        EXPECT_FALSE(arrowOnExit);
        break;
      case Outcome::kStaysOnExit:
        EXPECT_TRUE(exhausted);
        EXPECT_EQ(state::title.menuChoice, 1);
        EXPECT_TRUE(arrowOnExit);
        EXPECT_FALSE(arrowOnStart);
        break;
    }
  }
}

// Z as the title's rest ends, on the frame that would bring the arrow's first showing:
// the frame composed in the START pass is never printed, so the screen keeps the
// arrowless picture.
TEST_F(TitleTest, StartLeavesABlankFrameAndDoesNotPrintItsOwnFrame) {
  ASSERT_FALSE(RunMenu(AfterQuietFrames(2, {keys::kZ})));
  EXPECT_EQ(terminal().clock, 15u * 17);

  EXPECT_FALSE(ArrowBeforeStart());
  EXPECT_EQ(MenuText(Row(10)), front::titleArt[9]);
  for (int row = 0; row < state::kFrameRows; ++row) {
    EXPECT_EQ(std::string(state::frame.frameBuffer[row]), std::string(49, ' ')) << row;
  }
}

// The whole way from the title into the world: START, the name "test", the intro,
// and the village's first frame showing the test-mode hero.
TEST_F(TitleTest, GameMainRunsTitleNamingAndVillage) {
  Script({keys::kZ, "test\r", "", "", "", keys::kEnter, ""});
  ASSERT_TRUE(RunUntilExhausted(front::GameMain));

  EXPECT_EQ(state::title.menuChoice, 2);
  EXPECT_EQ(std::string(state::hero.heroName), "test");
  EXPECT_EQ(state::movement.heroX, 25);
  EXPECT_EQ(Row(12).substr(0, 38), "      Lv: 1     Atk: 515     Def: 503 ");
  EXPECT_EQ(Row(13).substr(0, 34), "     Exp: 0     To Level up: 5010 ");
}

}  // namespace
