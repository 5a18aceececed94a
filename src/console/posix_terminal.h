// The process's own terminal: raw mode for the whole run, signals turned into events
// of the game loop, and the terminal restored on every way out. ConsoleInit takes it
// through ProcessTerminal(); main.cpp runs the game inside RunGame's safety net.
#pragma once

#include "console/terminal.h"

namespace console {

// The terminal of standard input and output, taken over at the first call: raw mode,
// signal handlers, the window size, the game's own (alternate) screen. If standard
// input or output is no terminal, they are two different terminals, or TERM names
// none that can address the cursor, the game says so in one line on standard error
// and the process ends with status 2. Lives for the whole process (a function-local
// static, no heap).
Terminal& ProcessTerminal();

// Gives the terminal back as the shell had it (colours reset, cursor shown, paste
// marks off, the shell's screen back, the saved modes), if the game took it over;
// otherwise does nothing. Safe to call more than once.
void RestoreProcessTerminal() noexcept;

// Runs `game` with the safety net of the entry point: an exception out of the game,
// or std::terminate, restores the terminal before anything is printed. When `game`
// returns, the process ends with status 0 through ExitProcess; an exception ends it
// with one line on standard error and status 70.
[[noreturn]] void RunGame(void (*game)());

// The exit status of a game that ended with an uncaught exception.
inline constexpr int kExitFailure = 70;

// The exit status when the terminal went away (closed window, lost connection) and
// the hang-up signal was ignored at start (e.g. under nohup); with the hang-up signal
// in its default state the process dies by SIGHUP instead, as if it had seen the
// hang-up signal itself.
inline constexpr int kExitTerminalGone = 1;

// The exit status when no usable terminal was found at start.
inline constexpr int kExitNoTerminal = 2;

}  // namespace console
