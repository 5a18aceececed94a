// The process's own host, one for each platform: the POSIX terminal
// (posix_terminal.cpp), the Windows console (windows_console.cpp) or the page's
// terminal (web_terminal.cpp). Which one the game has is decided by which of the three
// files the platform's build links (src/console/CMakeLists.txt), so the console
// operations and RunGame never ask which platform they run on.
#pragma once

namespace console {

class Terminal;
class CellConsole;

// The route the process's picture takes to the player: exactly one of the two is set.
struct ProcessRoute {
  Terminal* terminal = nullptr;  // a byte terminal (POSIX, the page)
  CellConsole* cells = nullptr;  // a cell console (Windows)
};

// The terminal or console of the process, taken over at the first call (raw mode,
// the game's own screen, the signals or control events); a process whose standard
// input and output are none the platform can play on says so in one line on
// standard error and ends with status kExitNoTerminal. ConsoleInit takes it unless a
// host was installed. Lives for the whole process (a function-local static, no heap).
ProcessRoute ProcessHost();

// Gives the terminal or console back as the game found it, if the game took it over;
// otherwise does nothing. Safe to call more than once. RunGame calls it before it
// reports an exception out of the game.
void RestoreProcessTerminal() noexcept;

// Installs the handler std::terminate calls: it gives the terminal back, says so in
// one line on standard error and aborts.
void RestoreOnTerminate();

}  // namespace console
