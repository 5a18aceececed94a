// The exit statuses of the process besides 0, a normal end: what a shell or a script
// sees when the game could not run or stopped on its own.
#pragma once

namespace console {

// The game ended with an uncaught exception.
inline constexpr int kExitFailure = 70;

// The terminal went away (closed window, lost connection) and the hang-up signal was
// ignored at start (e.g. under nohup); with the hang-up signal in its default state
// the process dies by SIGHUP instead, as if it had seen the hang-up signal itself.
inline constexpr int kExitTerminalGone = 1;

// No usable terminal was found at start.
inline constexpr int kExitNoTerminal = 2;

}  // namespace console
