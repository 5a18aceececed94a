// The process's own terminal on POSIX systems: raw mode for the whole run, signals
// turned into events of the game loop, and the terminal restored on every way out.
// ConsoleInit takes it through ProcessHost() (process_host.h); RunGame (run_game.cpp)
// restores it through RestoreProcessTerminal() when the game fails.
#pragma once

#include "console/terminal.h"

namespace console {

// The terminal of standard input and output, taken over at the first call: raw mode,
// signal handlers, the window size, the game's own (alternate) screen. If standard
// input or output is no terminal, they are two different terminals, or TERM names
// none that can address the cursor, the game says so in one line on standard error
// and the process ends with status kExitNoTerminal. Lives for the whole process (a
// function-local static, no heap).
Terminal& ProcessTerminal();

}  // namespace console
