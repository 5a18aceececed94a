// Which key records reach the game, beside TranslateKey (console.h), which makes the
// game's scan code and character of those that do (key_translation.cpp).
#pragma once

#include "console/key_codes.h"

namespace console {

// Shift, Ctrl, Alt and the lock keys pressed alone are no key the game reads.
bool IsModifierOnly(VirtualKeyCode virtualKeyCode);

}  // namespace console
