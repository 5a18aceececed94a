// The fixture for scripted-game tests: every test starts a fresh game (fresh game
// variables, fresh console layer and screen model) on a 120 x 30 ScriptedTerminal,
// then reads the screen model's cells and the game variables. A test that plays a
// table of cases starts each row with StartFresh, as the test itself was started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/scripted_terminal.h"

namespace testsupport {

// The console's start attribute (light grey on black): what Attr reports for a cell
// the game never wrote and for text drawn before the first SetColor.
inline constexpr std::uint16_t kStartColours = 0x07;

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { StartFresh(); }
  void TearDown() override;

  // A new game on the same terminal: the game variables, the console layer and the
  // screen model as at start. The terminal keeps its size, its capabilities, its
  // output and what is left of its script. A fixture that prepares every game (a
  // hero's name, a colour) overrides this and calls it first.
  virtual void StartFresh();

  // Replaces the remaining input with these chunks (see ScriptedTerminal).
  void Script(std::vector<std::string> chunks);
  // Runs `body` until the script runs out: true when it did, false when `body`
  // returned first. ProcessExited passes through to the test.
  bool RunUntilExhausted(const std::function<void()>& body);

  // The screen model's row as text, full width; cells never written read as ' '.
  std::string Row(int row) const;
  // A cell's attribute, 0..255.
  std::uint16_t Attr(int column, int row) const;
  char Char(int column, int row) const;
  // The model's cursor.
  int CursorColumn() const;
  int CursorRow() const;

  ScriptedTerminal& terminal() { return terminal_; }

 private:
  ScriptedTerminal terminal_{120, 30};
};

}  // namespace testsupport
