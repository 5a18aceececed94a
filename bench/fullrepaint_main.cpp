// The game with its renderer in full-repaint mode: every written cell is sent again
// at every flush, as a console that is simply printed over would receive it. Built
// for the benchmarks only (bench/), as the yardstick for the change-only renderer;
// the game itself never runs this way.
#include "console/console_testing.h"
#include "console/run_game.h"
#include "front/front.h"

int main() {
  console::testing::SetFullRepaint(true);
  console::RunGame(front::GameMain);
}
