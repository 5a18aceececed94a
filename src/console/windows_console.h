// The process's own console on Windows, a cell console: a screen buffer of the
// game's own, key records from a reader thread, and the console given back as it
// was on every way out. ConsoleInit takes it through ProcessHost() (process_host.h);
// RunGame (run_game.cpp) restores it through RestoreProcessTerminal() when the game
// fails: the user's screen buffer active again, the saved modes and code pages, from
// any thread.
#pragma once

#include "console/cell_console.h"

namespace console {

// The console of standard input and output, taken over at the first call: the
// console modes and code pages saved, a screen buffer of the game's own sized to the
// window made the active one, the reader thread started, the Ctrl+C, Ctrl+Break and
// close handler and the crash filter installed. If standard input or output is no
// console (redirected), the game says so in one line on standard error and the
// process ends with status kExitNoTerminal. Lives for the whole process.
CellConsole& ProcessConsole();

}  // namespace console
