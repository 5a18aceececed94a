// The frame steps that the village, the forest screens and the special places
// share, and the check that keeps their pictures at the row widths the screens
// were drawn for. Only the world's own screen files include this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "game/state/frame.h"

namespace world {

// The first half of every map frame once the screen's encounter switch is set:
// the frame's pause, its one key and the hero's move. The key comes back so that
// the screen can test it for Up.
console::ScanCode TakeMapStep(std::uint32_t frameDelay);

// Row widths of a picture, rows 0 to 10.
using ArtWidths = std::array<std::size_t, state::kArtRows>;

constexpr bool ArtHasWidths(const state::ArtTable& art, const ArtWidths& widths) {
  for (int row = 0; row < state::kArtRows; ++row) {
    std::size_t length = 0;
    while (art.rows[row][length] != '\0') ++length;
    if (length != widths[row]) return false;
  }
  return true;
}

// Columns the hero stands on to use the doors every forest screen has.
inline constexpr std::uint8_t kRightDoor = 49;
inline constexpr std::uint8_t kLeftDoor = 4;
inline constexpr std::uint8_t kMiddleDoor = 29;  // the way back

inline constexpr console::TextAttribute kRestingColour = 15;

}  // namespace world
