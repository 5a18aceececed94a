// Where the battle screen's bars stand, shared by the screen's drawing and the
// combat rounds that erase a bar when a fighter is hit or falls. Battle files only.
#pragma once

#include <cstdint>

namespace battle {

inline constexpr std::uint8_t kEnemyBarColumn = 35;
inline constexpr std::uint8_t kEnemyBarRow = 4;
inline constexpr std::uint8_t kHeroBarColumn = 18;
inline constexpr std::uint8_t kHeroBarRow = 7;

}  // namespace battle
