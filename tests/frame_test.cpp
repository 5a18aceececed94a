// The frame buffer's printing and the row erasers: what a print leaves of the
// screen beside and below the picture, and where each eraser parks the cursor.
#include "state/frame.h"

#include <string>

#include "console/console.h"
#include "state/game_state.h"
#include "support/game_test.h"

namespace {

using testsupport::GameTest;

class FrameTest : public GameTest {
 protected:
  // Writes `text` at (0, row) in the current colour.
  static void Put(int row, const char* text) {
    console::MoveCursor(0, static_cast<std::uint8_t>(row));
    console::WriteText(text);
  }
};

const std::string kWide(51, 'W');
const std::string kFiller(100, 'f');

TEST_F(FrameTest, FullWidthRowPrintsWholeAndTheNextRowIsUnchanged) {
  const std::string wide = kWide;
  state::ArtTable art = {};
  for (auto& row : art.rows) row = "";
  art.rows[0] = wide.c_str();
  art.rows[1] = "next";
  state::LoadArt(art);
  state::RenderFrame();

  EXPECT_EQ(Row(1).substr(0, 55), "    " + kWide);
  EXPECT_EQ(Row(2).substr(0, 8), "    next");
  EXPECT_EQ(Char(9, 2), ' ');
}

// Frame rows are printed without erasing anything past their text, so an empty row
// only lays down the margin. This is what lets the title print over whatever the
// screen showed.
TEST_F(FrameTest, EmptyRowPrintsOnlyTheMargin) {
  Put(5, kFiller.c_str());
  state::RenderFrame();  // a fresh frame buffer: every row empty

  EXPECT_EQ(Row(5).substr(0, 100), "    " + kFiller.substr(4));
  EXPECT_EQ(Row(0), std::string(Row(0).size(), ' ')) << "row 0 is never printed";
}

TEST_F(FrameTest, AfterClearFrameRowsBelowThePictureBlankOnlyFiftyThreeColumns) {
  state::ClearFrame();
  for (int row = 0; row < state::kFrameRows; ++row) {
    EXPECT_EQ(std::string(state::frame.frameBuffer[row]), std::string(49, ' ')) << row;
  }
  for (int row = 12; row <= 16; ++row) Put(row, kFiller.c_str());

  state::ArtTable art = {};
  for (auto& row : art.rows) row = "picture";
  state::LoadArt(art);
  state::RenderFrame();

  for (int row = 12; row <= 16; ++row) {
    EXPECT_EQ(Row(row).substr(0, 53), std::string(53, ' ')) << row;
    EXPECT_EQ(Row(row).substr(53, 47), kFiller.substr(53)) << row;
  }
  // The print ends with the cursor at the start of row 17.
  console::WriteText("C");
  EXPECT_EQ(Char(0, 17), 'C');
}

struct EraserCase {
  const char* name;
  void (*erase)();
  int firstRow;  // rows firstRow..lastRow are erased
  int lastRow;
  int cursorRow;  // the next text is written from column 0 of this row
};

const EraserCase kErasers[] = {
    {"ClearMessageLine", state::ClearMessageLine, 11, 11, 11},
    {"ClearHelpLine", state::ClearHelpLine, 14, 14, 14},
    {"ClearBattleArea", state::ClearBattleArea, 1, 14, 1},
};

// Each eraser blanks 94 columns of its rows in the current colour, leaves every
// other row alone, and parks the cursor where the next message starts.
TEST_F(FrameTest, ErasersBlankTheirRowsAndParkTheCursor) {
  for (const EraserCase& eraser : kErasers) {
    SCOPED_TRACE(eraser.name);
    console::SetColor(15);
    for (int row = 0; row <= 17; ++row) Put(row, kFiller.c_str());

    console::SetColor(0x40);
    eraser.erase();
    console::SetColor(15);
    console::WriteText("C");

    for (int row = 0; row <= 17; ++row) {
      const bool erased = row >= eraser.firstRow && row <= eraser.lastRow;
      std::string expected = erased ? std::string(94, ' ') + kFiller.substr(94) : kFiller;
      if (row == eraser.cursorRow) expected[0] = 'C';
      EXPECT_EQ(Row(row).substr(0, 100), expected) << "row " << row;
      if (erased) {
        EXPECT_EQ(Attr(93, row), 0x40) << "row " << row;
        EXPECT_EQ(Attr(94, row), 15) << "row " << row;
      }
    }
  }
}

}  // namespace
