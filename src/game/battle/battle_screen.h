// The battle screen's drawing: the picture, the enemy's sprite, both hit-point bars
// and the mana cells. RunBattle redraws them on every frame; the combat rounds redraw
// a bar or the hero's panel between frames. Battle files and the tests only.
#pragma once

#include <cstdint>

#include "state/frame.h"

namespace battle {

extern const state::ArtTable battleArt;
extern const char blankBar[];  // 10 blanks: erases one hit-point bar

void DrawEnemySprite();
void PaintCells(std::uint32_t count);
void DrawHeroPanel();
void DrawEnemyBar();
void LoadBattleArt();
// The enemy's name into the words being gathered, without the blanks that pad it.
void AddEnemyName();
// Writes blankBar over the bar that starts at (column, row) and puts the cursor back
// there, where the bar is drawn again if its fighter still stands.
void EraseBar(std::uint8_t column, std::uint8_t row);

}  // namespace battle
