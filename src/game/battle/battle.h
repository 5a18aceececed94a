// The battle, as the world sees it: a map screen sets state::encounters.enemyIndex
// and calls RunBattle, which returns when the battle is over (won, fled, or lost and
// the hero back in the village). The battle's own parts are declared in
// battle_screen.h, combat.h and victory.h, which only its files and the tests include.
#pragma once

namespace battle {

void RunBattle();

}  // namespace battle
