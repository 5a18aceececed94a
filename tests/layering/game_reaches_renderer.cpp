// Built only by the test GameIncludePath.ReachesNoConsoleInternals, which expects it
// to fail: a game library's include path must not resolve the console's own headers.
#include "console/console.h"
#include "console/render/renderer.h"
#include "state/game_state.h"
