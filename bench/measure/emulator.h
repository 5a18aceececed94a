// What the bench keeps of a screen the harness's terminal emulator shows (the one
// the tests read screens through): the recorder keeps one after each flush of the
// game, the measurement program and the yardstick's test check the fewest-bytes
// streams against them.
#pragma once

#include <string>

#include "harness/emulator.h"
#include "shown_screen.h"

namespace bench {

ShownScreen Shown(const e2e::Emulator& emulator);

// The first cell where the two screens look different, as "column,row", "cursor" when
// only the cursor differs where it shows, or "" when they look the same.
std::string FirstDifference(const ShownScreen& a, const ShownScreen& b, int columns, int rows);

}  // namespace bench
