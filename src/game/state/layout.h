// The screen layout that every screen shares: the rows of the message line, the
// statistics and the village's help line under the printed picture, and the white
// that all text is written in and that every coloured drawing sets again after it.
// Positions are console columns and rows from the top-left cell (0, 0).
#pragma once

#include <cstdint>

#include "console/console.h"

namespace state {

inline constexpr std::uint8_t kPictureRow = 1;   // frame row 0 prints here; row 0 stays empty
inline constexpr std::uint8_t kMessageRow = 11;  // messages that wait for a key
inline constexpr std::uint8_t kStatsRow = 12;    // the two statistics lines, rows 12 and 13
inline constexpr std::uint8_t kHelpRow = 14;     // the village's help line

inline constexpr console::TextAttribute kRestingColour = 15;  // white on black

}  // namespace state
