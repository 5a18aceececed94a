// Test hooks into the console layer: a fresh layer on a given terminal, a read-only
// look at the screen model, the full-repaint mode and a flush on demand. For the
// tests, the benchmarks and the fuzz targets; the game's include path does not
// reach it.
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

// A screen loop's pause is resting until a key (PauseFrames), as against a message or
// a line that waits for one.
bool Resting();

}  // namespace testing
}  // namespace console
