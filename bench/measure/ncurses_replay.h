// Shows a recorded sequence of screens through ncurses on a pseudo-terminal of the
// same size (newterm, one refresh per screen) and counts the bytes ncurses writes for
// each: the yardstick of a mature optimising screen library for the same frames.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "recorder.h"

namespace bench {

// What ncurses wrote for each screen, in order, for the terminal type `term` (it uses
// what that terminal's description allows); the first includes its own start.
std::vector<std::string> ReplayThroughNcurses(const std::vector<ShownScreen>& screens, int columns,
                                              int rows, const char* term);

// Whether this machine has a terminal description for `term`.
bool HasTerminfo(const char* term);

}  // namespace bench
