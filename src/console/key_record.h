// One key press as the console layer takes it, whichever way it came: decoded from a
// byte terminal's bytes (key_decoder.h) or reported by a cell console
// (cell_console.h). PollKey and ReadLine read these; TranslateKey makes the game's
// scan code and character of them.
#pragma once

#include <cstdint>

#include "console/key_codes.h"

namespace console {

// One key press as the console would report it, before TranslateKey.
struct KeyRecord {
  VirtualKeyCode virtualKeyCode = 0;
  ScanCode scanCode = 0;
  std::uint8_t character = 0;
  std::uint32_t modifiers = 0;  // kShiftPressed, kLeftCtrlPressed, kLeftAltPressed...
  bool pasted = false;          // came between a terminal's paste marks: text, no key press
};

}  // namespace console
