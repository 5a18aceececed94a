/*
 * Pictures are composed in the shared frame buffer and printed over the old screen, without
 * clearing it first. ClearFrame and LoadArt restart frameRow themselves, while RenderFrame ignores
 * it and prints all 16 rows. The erasers blank the screen only, so buffered text returns with the
 * next RenderFrame.
 */
#include "state/frame.h"

#include "console/console.h"
#include "state/game_state.h"
#include "state/layout.h"

namespace state {

const char frameMargin[] = "    ";
const char blankLine[] =
    "                                                                              "
    "                ";
static_assert(sizeof(blankLine) == 95);

// 49 blanks: what every frame row holds once the title is over.
static const char kBlankFrameRow[] = "                                                 ";
static_assert(sizeof(kBlankFrameRow) == 50);

void ClearFrame() {
  frame.frameRow = 0;
  for (int row = 0; row < kFrameRows; ++row) {
    console::CopyText(kBlankFrameRow, frame.frameBuffer[frame.frameRow]);
    ++frame.frameRow;
  }
}

void RenderFrame() {
  console::MoveCursor(0, 0);
  // Keeps screen row 0 empty: frame row 10 lands on screen row 11, the message line.
  console::WriteNewline();
  for (int row = 0; row < kFrameRows; ++row) {
    console::WriteText(frameMargin);
    console::WriteText(frame.frameBuffer[row]);
    console::WriteNewline();
  }
}

void LoadArt(const ArtTable& table) {
  frame.frameRow = 0;
  // Frame rows 11 to 15 keep their old text.
  for (int row = 0; row < kArtRows; ++row) {
    console::CopyText(table.rows[row], frame.frameBuffer[frame.frameRow]);
    ++frame.frameRow;
  }
}

void EraseRowFrom(std::uint8_t column, std::uint8_t row) {
  console::MoveCursor(column, row);
  console::WriteText(blankLine);
  console::MoveCursor(column, row);
}

void ClearMessageLine() {
  EraseRowFrom(0, kMessageRow);
}

void ClearHelpLine() {
  EraseRowFrom(0, kHelpRow);
}

// Counts from 14 down to 1; the unsigned row would wrap and loop forever if kPictureRow were 0.
void ClearBattleArea() {
  // From the help line up to the picture's first row: all that a map screen drew.
  for (std::uint8_t row = kHelpRow; row >= kPictureRow; --row) EraseRowFrom(0, row);
}

}  // namespace state
