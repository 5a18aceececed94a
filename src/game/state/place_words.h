// The words a screen reader speaks beyond the picture's own text that the map screens
// and the battle share: the places' names and the hero's standing, which the status
// key (S) tells wherever the game would ignore it.
#pragma once

#include "state/game_state.h"

namespace state {

// The name that starts a sentence: "Village of Losers", "Forest 3", "The Castle".
const char* PlaceName(Location location);
// The name a door leads to: "the village", "Forest 3", "the Castle".
const char* DoorName(Location location);

// The hero's hit points and mana out of their maximum, into the words being gathered:
// "HP 193 of 200. Mana 5 of 5."
void AddHeroStanding();

// The status key's sentence: where the hero is, his level, hit points and mana, and
// the experience the next level still needs.
void SayStatus();

}  // namespace state
