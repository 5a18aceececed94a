// The entry point's side of the console layer: main.cpp runs the game inside the
// safety net that gives the terminal back on every exit.
#pragma once

#include "console/exit_status.h"

namespace console {

// Runs `game` with the safety net of the entry point: an exception out of the game,
// or std::terminate, restores the terminal before anything is printed. When `game`
// returns, the process ends with status 0 through ExitProcess; an exception ends it
// with one line on standard error and status kExitFailure.
[[noreturn]] void RunGame(void (*game)());

}  // namespace console
