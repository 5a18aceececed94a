// The battle: its screen and loop, the action menu and combat rounds, victory,
// experience and level-up. A map screen sets state::encounters.enemyIndex and
// calls RunBattle, which returns when the battle is over.
#pragma once

#include <cstdint>

#include "state/frame.h"

namespace battle {

extern const state::ArtTable battleArt;
extern const char blankBar[];  // 10 blanks: erases one hit-point bar

// Battle screen and loop.
void RunBattle();
void DrawEnemySprite();
void PaintCells(std::uint32_t count);
void DrawHeroPanel();
void DrawEnemyBar();
void LoadBattleArt();
// Writes blankBar over the bar that starts at (column, row) and puts the cursor back
// there, where the bar is drawn again if its fighter still stands.
void EraseBar(std::uint8_t column, std::uint8_t row);

// Action menu and combat rounds.
void BattleMenuStep();
void ApplyAction();
void ResolveRound();
void SayNoMana();

// Victory, experience and level-up.
void AwardVictory();
void LevelUp();

}  // namespace battle
