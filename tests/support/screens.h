// The bodies and set-ups of the screens that wait for their player, for the tests that
// play each of them alone: the name prompt, the intro story, a battle against the
// Slime, and the message of a Tackle in it.
#pragma once

#include "battle/battle.h"
#include "console/key_codes.h"
#include "front/front.h"
#include "state/game_state.h"
#include "story/story.h"

namespace testsupport::screens {

inline void Nothing() {}
inline void AskName() {
  front::AskHeroName();
}
inline void Intro() {
  story::ShowIntroStory("Kim");
}
// The battle's enemy: the Slime, as RunBattle finds it after a roll.
inline void Slime() {
  state::encounters.enemyIndex = 0;
  state::battle.currentEnemy = state::enemyTable[0];
}
// Z on Tackle, for ApplyAction.
inline void TackleMessage() {
  Slime();
  state::battle.battleCursor = 0;
  state::battle.battleKey = console::kScanZ;
}

}  // namespace testsupport::screens
