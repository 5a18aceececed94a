// The random encounters: every move of the hero on a map screen rolls by the rule of
// the zone he is in, and a roll that fights starts the battle. Only the world's own
// files and the tests include this.
#pragma once

namespace world {

void RollEncounter();
void RollSlimeEncounter();
void RollCemeteryEncounter();

}  // namespace world
