// What the village, the forest screens and the special places share: the first half
// of every frame, the hero's movement and sprite, the switches a screen sets on the
// way in, and the words a screen reader hears of where the hero is and where the
// doors lead. Only the world's own files and the tests include this.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "state/game_state.h"

namespace world {

// A door of a map screen, as a screen reader hears of it: the columns on which Up
// uses it (seven for the Castle's boss) and where it leads.
struct MapDoor {
  std::uint8_t first;
  std::uint8_t last;
  const char* leadsTo;  // "Forest 3", "the village", "the final boss"
};

// A screen's doors from left to right.
struct MapDoors {
  MapDoor doors[3];
  int count;
};

// The first half of every map frame once the screen's encounter switch is set:
// the frame's pause, its one key and the hero's move, and the words of the step (a
// door reached, the edge) or of the status key. The key comes back so that the
// screen can test it for Up.
console::ScanCode TakeMapStep(std::uint32_t frameDelay, const MapDoors& doors);

// The hero has come onto `here`, or come back to it: its next frame says where he
// is and where its doors lead.
void Arrive(state::Location here);
// After a frame's drawing: where the hero is and where the doors are, if the screen
// has not said so since he came.
void TellPlace(const MapDoors& doors);
// A battle on this screen; afterwards the screen says again where the hero stands.
void FightHere();

void HandleMoveKey(std::uint8_t scanCode);
void DrawHero(std::uint8_t column, std::uint8_t facing);
void DrawHeroHere();
void SetHeroX(std::uint8_t column);
void SetEncounters(std::uint8_t value);

}  // namespace world
