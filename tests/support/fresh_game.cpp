#include "support/fresh_game.h"

#include "console/console_testing.h"
#include "game/front/front.h"
#include "game/state/frame.h"
#include "game/state/game_state.h"

namespace testsupport {

void StartFreshGame(console::Terminal* terminal) {
  state::hero = state::HeroState{};
  state::movement = state::MovementState{};
  state::encounters = state::EncounterState{};
  state::battle = state::BattleState{};
  state::timing = state::TimingState{};
  state::frame = state::FrameState{};
  front::title = front::TitleState{};
  console::testing::ResetConsole(terminal);
}

}  // namespace testsupport
