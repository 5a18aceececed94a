// Random encounters: the roll every move of the hero makes on a map screen, with
// the rule of the zone he is in. The rolls are the only users of the generator, so
// the order of battles follows from the moves made where encounters are on.
#include "console/console.h"
#include "game/battle/battle.h"
#include "game/state/game_state.h"
#include "game/world/world.h"

namespace world {

namespace {

constexpr std::uint32_t kBattleAtMost = 10;  // a draw of this or less starts a battle
constexpr std::uint32_t kForestOdds = 175;
constexpr std::uint32_t kPlaceOdds = 150;  // Slime's Home and the Cemetery
constexpr std::uint32_t kForestRows = 6;   // any row of the table, boss and rrrr too
constexpr std::uint32_t kSlimeRows = 2;    // Slime or BigSlime
constexpr std::uint8_t kCemeteryRow = 2;   // always Despair

}  // namespace

void RollEncounter() {
  state::EncounterState& encounters = state::encounters;
  if (encounters.encountersOn == 0) return;
  if (encounters.zone == state::Zone::kSlimeHome) {
    RollSlimeEncounter();
    return;
  }
  if (encounters.zone == state::Zone::kCemetery) {
    RollCemeteryEncounter();
    return;
  }
  if (console::RandomBelow(kForestOdds) > kBattleAtMost) return;
  encounters.enemyIndex = static_cast<std::uint8_t>(console::RandomBelow(kForestRows));
  battle::RunBattle();
}

void RollSlimeEncounter() {
  state::EncounterState& encounters = state::encounters;
  if (encounters.encountersOn == 0) return;
  if (console::RandomBelow(kPlaceOdds) > kBattleAtMost) return;
  encounters.enemyIndex = static_cast<std::uint8_t>(console::RandomBelow(kSlimeRows));
  battle::RunBattle();
}

void RollCemeteryEncounter() {
  state::EncounterState& encounters = state::encounters;
  if (encounters.encountersOn == 0) return;
  if (console::RandomBelow(kPlaceOdds) > kBattleAtMost) return;
  encounters.enemyIndex = kCemeteryRow;
  battle::RunBattle();
}

}  // namespace world
