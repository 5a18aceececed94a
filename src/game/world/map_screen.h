// The frame step that the village, the forest screens and the special places
// share. Only the world's own screen files include this.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace world {

// The first half of every map frame once the screen's encounter switch is set:
// the frame's pause, its one key and the hero's move. The key comes back so that
// the screen can test it for Up.
console::ScanCode TakeMapStep(std::uint32_t frameDelay);

}  // namespace world
