// The process's own console on Windows, a cell console: a screen buffer of the
// game's own, key records from a reader thread, and the console given back as it
// was on every exit. ConsoleInit takes it through ProcessHost() (process_host.h);
// RunGame (run_game.cpp) restores it through RestoreProcessTerminal() when the game
// fails: the user's screen buffer active again, the saved modes and code pages, from
// any thread.
#pragma once

#include "console/windows/cell_console.h"

namespace console {

// The console of standard input and output, taken over at the first call: the
// console modes and code pages saved, a screen buffer of the game's own sized to the
// window made the active one (on the host's alternate screen where it has one, see
// EnterHostScreen), the reader thread started, the Ctrl+C, Ctrl+Break and close
// handler and the crash filter installed. If standard input or output is no console
// (redirected, or Git Bash's terminal), the game says so on standard error, with
// where to play it, and the process ends with status kExitNoTerminal. Lives for the
// whole process.
CellConsole& ProcessConsole();

// Switches the host of the console to its alternate screen, or back to its main
// one, by the sequence virtual terminal processing takes, sent through `screen` (a
// console screen buffer handle) with the processing on for it alone. A host that
// draws the console on a terminal of its own (Windows Terminal and every host of a
// pseudo console) shows a buffer of the game's own on its main screen, among the
// shell's lines and their scrollback; on its alternate screen the game leaves them
// alone, and the shell's screen comes back whole. False, and nothing sent, where the
// console takes no virtual terminal sequences (before Windows 10) or `screen` is no
// console.
bool SwitchHostScreen(void* screen, bool alternate) noexcept;

// Switches the host of the console to its alternate screen as SwitchHostScreen does,
// where the console carries the switch out: true once it has. Some consoles take
// the virtual terminal mode but print the sequence as text (wine's own console does):
// the switch is then undone, the cells it printed on `screen` and its cursor are put
// back as they were, and it is false, the game going on without the host's alternate
// screen. False, and nothing sent, where the sequence printed at the cursor would
// not fit in its row.
bool EnterHostScreen(void* screen) noexcept;

}  // namespace console
