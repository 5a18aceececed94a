/*
 * Scripted bytes go in through the terminal, and results come back from the console's screen model
 * rather than from the bytes the terminal collected. Each test begins with StartFresh and ends by
 * resetting the console layer.
 */
#include "support/game_test.h"

#include "console/console.h"
#include "console/console_testing.h"
#include "front/front.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "support/fresh_game.h"

namespace testsupport {

// The header keeps its own copy of the value, so a change on the console side stops the build
// here.
static_assert(kStartColours == console::kStartAttribute);

void GameTest::StartFresh() {
  StartFreshGame(&terminal_);
}

void GameTest::TearDown() {
  console::testing::ResetConsole(nullptr);
}

void GameTest::Script(std::vector<std::string> chunks) {
  terminal_.Script(std::move(chunks));
}

// The exception unwinds out of body from within a Sleep or WaitInput, so whatever follows that
// call in body does not run.
bool GameTest::RunUntilExhausted(const std::function<void()>& body) {
  try {
    body();
  } catch (const ScriptExhausted&) {
    return true;
  }
  return false;
}

std::string GameTest::Row(int row) const {
  const console::ScreenBuffer& screen = console::testing::Screen();
  std::string text(static_cast<std::size_t>(screen.columns), ' ');
  // A row outside the screen reads as a full-width blank line.
  if (row < 0 || row >= screen.rows) return text;
  for (int column = 0; column < screen.columns; ++column) {
    const console::Cell& cell = screen.cells[row][column];
    // Unwritten cells keep the space from the initial fill.
    if (cell.written) text[static_cast<std::size_t>(column)] = static_cast<char>(cell.character);
  }
  return text;
}

std::uint16_t GameTest::Attr(int column, int row) const {
  return console::testing::Screen().cells[row][column].attribute;
}

char GameTest::Char(int column, int row) const {
  const console::Cell& cell = console::testing::Screen().cells[row][column];
  return cell.written ? static_cast<char>(cell.character) : ' ';
}

int GameTest::CursorColumn() const {
  return console::testing::Screen().cursorColumn;
}
int GameTest::CursorRow() const {
  return console::testing::Screen().cursorRow;
}

}  // namespace testsupport
