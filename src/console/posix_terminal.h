// The process's own terminal: raw mode for the whole run, signals turned into events
// of the game loop, and the terminal restored on every way out. ConsoleInit takes it
// through ProcessTerminal(); RunGame (run_game.cpp) restores it when the game fails.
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

// Gives the terminal back as the shell had it (colours reset, cursor shown, paste
// marks off, the shell's screen back, the saved modes), if the game took it over;
// otherwise does nothing. Safe to call more than once.
void RestoreProcessTerminal() noexcept;

// Installs the handler std::terminate calls: it gives the terminal back, says so in
// one line on standard error and aborts.
void RestoreOnTerminate();

}  // namespace console
