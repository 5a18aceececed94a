// The action menu and the combat rounds. RunBattle hands each frame to
// BattleMenuStep, which applies the chosen action; ResolveRound reports the hero's
// move and the enemy's blow. Battle files and the tests only.
#pragma once

namespace battle {

void BattleMenuStep();
void ApplyAction();
void ResolveRound();
void SayNoMana();

}  // namespace battle
