// What the village, the forest screens and the special places share: the first half
// of every frame, the hero's movement and sprite, and the switches a screen sets on
// the way in. Only the world's own files and the tests include this.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace world {

// The first half of every map frame once the screen's encounter switch is set:
// the frame's pause, its one key and the hero's move. The key comes back so that
// the screen can test it for Up.
console::ScanCode TakeMapStep(std::uint32_t frameDelay);

void HandleMoveKey(std::uint8_t scanCode);
void DrawHero(std::uint8_t column, std::uint8_t facing);
void DrawHeroHere();
void SetHeroX(std::uint8_t column);
void SetEncounters(std::uint8_t value);

}  // namespace world
