// One key press as the console layer takes it, whichever route it came by: decoded
// from a byte terminal's bytes (key_decoder.h) or reported by a cell console
// (cell_console.h). PollKey and ReadLine read these; TranslateKey makes the game's
// scan code and character of them.
#pragma once

#include <array>
#include <cstddef>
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

// The US layout's scan code of each letter, A to Z, by which the game knows its
// letter keys whatever route they came by: they run along the keyboard's three rows of
// letters.
constexpr std::array<ScanCode, 26> LetterScanCodes() {
  struct Row {
    const char* letters;
    ScanCode first;
  };
  constexpr Row kRows[] = {{"QWERTYUIOP", kScanQ}, {"ASDFGHJKL", kScanA}, {"ZXCVBNM", kScanZ}};
  std::array<ScanCode, 26> codes{};
  for (const Row& row : kRows) {
    for (int i = 0; row.letters[i] != '\0'; ++i) {
      const std::size_t letter = static_cast<unsigned char>(row.letters[i]);
      codes[letter - 'A'] = static_cast<ScanCode>(row.first + i);
    }
  }
  return codes;
}
inline constexpr std::array<ScanCode, 26> kLetterScan = LetterScanCodes();

}  // namespace console
