/*
 * Restarts the game in place, state first and console second.
 */
#include "support/fresh_game.h"

#include "console/console_testing.h"
#include "state/game_state.h"

namespace testsupport {

void StartFreshGame(console::Terminal* terminal) {
  // Assigning the whole struct also resets fields added later.
  state::game = state::GameState{};
  console::testing::ResetConsole(terminal);
}

}  // namespace testsupport
