// The entry point: the game runs from GameMain to the end of the process.
#include "game/front/front.h"

int main() {
  front::GameMain();
  return 0;
}
