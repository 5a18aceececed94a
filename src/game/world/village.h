// The village's picture, for the screens that draw it and the tests that compare
// with it. Only the world's own files and the tests include this.
#pragma once

#include "state/frame.h"

namespace world {

extern const state::ArtTable villageArt;

void LoadVillageArt();

}  // namespace world
