// Random encounters: the roll every move of the hero makes on a map screen, with
// the rule of the zone he is in. The rolls are the only users of the generator, so
// the order of battles follows from the moves made where encounters are on.
#include "world/encounters.h"

#include "console/console.h"
#include "state/game_state.h"
#include "world/map_screen.h"

namespace world {

namespace {

constexpr std::uint32_t kBattleAtMost = 10;  // a draw of this or less starts a battle
constexpr std::uint32_t kForestOdds = 175;
constexpr std::uint32_t kPlaceOdds = 150;  // Slime's Home and the Cemetery
constexpr std::uint32_t kForestRows = 6;   // any row of the table, boss and rrrr too
constexpr std::uint32_t kSlimeRows = 2;    // Slime or BigSlime
constexpr std::uint8_t kCemeteryRow = 2;   // always Despair

// Where encounters are on, one draw from `odds` decides whether this step fights;
// with them off nothing is drawn, whichever roll asks.
bool BattleDrawn(std::uint32_t odds) {
  if (state::encounters.encountersOn == 0) return false;
  return console::RandomBelow(odds) <= kBattleAtMost;
}

void Fight(std::uint32_t row) {
  state::encounters.enemyIndex = static_cast<std::uint8_t>(row);
  FightHere();
}

}  // namespace

// Every zone but Slime's Home and the Cemetery rolls by the forest's rule. Where the enemy's row is
// drawn, it is drawn right after the draw that started the battle.
void RollEncounter() {
  const state::Zone zone = state::encounters.zone;
  if (zone == state::Zone::kSlimeHome) {
    RollSlimeEncounter();
  } else if (zone == state::Zone::kCemetery) {
    RollCemeteryEncounter();
  } else if (BattleDrawn(kForestOdds)) {
    Fight(console::RandomBelow(kForestRows));
  }
}

void RollSlimeEncounter() {
  if (BattleDrawn(kPlaceOdds)) Fight(console::RandomBelow(kSlimeRows));
}

void RollCemeteryEncounter() {
  if (BattleDrawn(kPlaceOdds)) Fight(kCemeteryRow);
}

}  // namespace world
