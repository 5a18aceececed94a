// Test hooks into the console layer: a fresh layer on a given terminal, and a
// read-only look at the screen model. Used by the fixtures in tests/support only;
// the game never includes this.
#pragma once

#include <cstdint>

#include "console/screen_buffer.h"

namespace console {

class Terminal;

namespace testing {

// The layer as at process start (consoleState too), talking to `terminal`.
void ResetConsole(Terminal* terminal);

// The screen model as the game has drawn it.
const ScreenBuffer& Screen();

// Re-send every written cell at every flush instead of only the changed ones.
void SetFullRepaint(bool on);

// Brings the terminal up to date now, as WaitKey or a long Pause would.
void FlushNow();

}  // namespace testing
}  // namespace console
