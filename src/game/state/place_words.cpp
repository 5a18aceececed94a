/*
 * Turns the hero's location and figures into spoken words. Both name lookups index one table by
 * Location, and SayStatus gathers its sentence between BeginWords and EndWords from the shared
 * hero and map state. AddHeroStanding only adds pieces, so its caller opens and closes the words.
 */
#include "state/place_words.h"

#include <cstdint>

#include "console/console.h"
#include "state/game_state.h"

namespace state {

namespace {

struct Names {
  const char* place;
  const char* door;
};

// By Location.
constexpr Names kNames[] = {
    {"Village of Losers", "the village"},
    {"Forest 1", "Forest 1"},
    {"Forest 2", "Forest 2"},
    {"Forest 3", "Forest 3"},
    {"Forest 4", "Forest 4"},
    {"Forest 5", "Forest 5"},
    {"Forest 6", "Forest 6"},
    {"Forest 7", "Forest 7"},
    {"Slime's Home", "Slime's Home"},
    {"The Cemetery", "the Cemetery"},
    {"The Castle", "the Castle"},
};
// A Location's value is its row index, so a new place needs its row at the same position; this
// catches a wrong count, not swapped rows.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<int>(Location::kCastle) + 1);

}  // namespace

const char* PlaceName(Location location) {
  return kNames[static_cast<int>(location)].place;
}

const char* DoorName(Location location) {
  return kNames[static_cast<int>(location)].door;
}

void AddHeroStanding() {
  console::AddWords("HP ");
  console::AddNumber(hero.heroHp);
  console::AddWords(" of ");
  console::AddNumber(hero.heroMaxHp);
  console::AddWords(". Mana ");
  console::AddNumber(hero.heroMana);
  console::AddWords(" of ");
  console::AddNumber(kMaxMana);
  console::AddWords(".");
}

// "Forest 3. Level 2. HP 180 of 230. Mana 4 of 5. 15 exp to level 3."
void SayStatus() {
  const HeroStats& stats = hero.heroStats;
  console::BeginWords();
  console::AddWords(PlaceName(map.location));
  console::AddWords(". Level ");
  console::AddNumber(stats.level);
  console::AddWords(". ");
  AddHeroStanding();
  console::AddWords(" ");
  // With exp 85 and expToLevel 100 this says 15; once exp reaches expToLevel it says 0, never a
  // difference below zero.
  console::AddNumber(stats.exp < stats.expToLevel ? stats.expToLevel - stats.exp : 0);
  console::AddWords(" exp to level ");
  console::AddNumber(stats.level + 1);
  console::AddWords(".");
  console::EndWords();
}

}  // namespace state
