// Victory, experience and level-up: the hero's hit calls AwardVictory when the
// enemy falls, which levels up as often as the experience pays for. Battle files and
// the tests only.
#pragma once

namespace battle {

void AwardVictory();
void LevelUp();

}  // namespace battle
