// RunGame: the game inside the safety net of the entry point, for the platforms whose
// games can throw (POSIX, Windows); the page links its own (web_terminal.cpp). Apart
// from the process's terminal so that the terminal never needs the console operations
// above it.
#include "console/run_game.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "console/console.h"
#include "console/process_host.h"

namespace console {

void RunGame(void (*game)()) {
  RestoreOnTerminate();
  try {
    game();
  } catch (const std::exception& error) {
    RestoreProcessTerminal();
    std::fprintf(stderr, "morvel: stopped by an internal error: %s\n", error.what());
    std::_Exit(kExitFailure);
  } catch (...) {
    RestoreProcessTerminal();
    std::fputs("morvel: stopped by an internal error\n", stderr);
    std::_Exit(kExitFailure);
  }
  ExitProcess(0);
}

}  // namespace console
