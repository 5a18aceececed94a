// The world, as the title's program flow sees it: the naming ends in RunVillage,
// the hub every map screen leads back to, which never returns. The world's own parts
// are declared in map_screen.h, village.h, forest.h and encounters.h, which only its
// files and the tests include; the world calls down into the battle.
#pragma once

namespace world {

void RunVillage();

}  // namespace world
