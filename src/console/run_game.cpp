// RunGame: the game inside the safety net of the entry point. Apart from the process's
// terminal so that the terminal never needs the console operations above it.
#include "console/run_game.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "console/console.h"
#include "console/posix_terminal.h"

namespace console {

void RunGame(void (*game)()) {
  RestoreOnTerminate();
  try {
    game();
  } catch (const std::exception& error) {
    RestoreProcessTerminal();
    std::fprintf(stderr, "morvel: stopped by an internal error: %s\n", error.what());
    _exit(kExitFailure);
  } catch (...) {
    RestoreProcessTerminal();
    std::fputs("morvel: stopped by an internal error\n", stderr);
    _exit(kExitFailure);
  }
  ExitProcess(0);
}

}  // namespace console
