// The entry point: the game runs from GameMain to the end of the process, inside the
// console layer's safety net that gives the terminal back on every way out.
#include "console/posix_terminal.h"
#include "game/front/front.h"

int main() {
  console::RunGame(front::GameMain);
}
