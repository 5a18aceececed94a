#include "state/game_state.h"

namespace state {

// "Slime   ", "Despair " and "Mumini  " are padded to eight characters; "rrrr" is not.
const FighterRecord enemyTable[kEnemyCount] = {
    {"Slime   ", 200, 10, 10, 5, 200},      {"BigSlime", 250, 7, 15, 7, 250},
    {"Despair ", 500, 20, 20, 30, 500},     {"Mumini  ", 100, 10, 10, 5, 100},
    {"L. Grape", 1000, 30, 20, 5000, 1000}, {"rrrr", 5000, 5000, 5000, 50000, 5000},
};

const char* const statLabels[5] = {
    "      Lv: ", "     Atk: ", "     Def: ", "     Exp: ", "     To Level up: "};

GameState game;

}  // namespace state
