// Where the battle screen's names, bars and mana cells stand, shared by the screen's
// drawing and the combat rounds that erase a bar when a fighter is hit or falls.
// The picture's boxes are drawn around these places. Battle files only.
#pragma once

#include <cstdint>

namespace battle {

inline constexpr std::uint8_t kEnemyNameColumn = 11;  // inside the top box
inline constexpr std::uint8_t kEnemyNameRow = 2;
inline constexpr std::uint8_t kEnemyBarColumn = 35;  // under the enemy's "HP__________"
inline constexpr std::uint8_t kEnemyBarRow = 4;
inline constexpr std::uint8_t kHeroNameColumn = 6;  // inside the lower left box
inline constexpr std::uint8_t kHeroNameRow = 7;
inline constexpr std::uint8_t kHeroBarColumn = 18;  // under the hero's "HP__________"
inline constexpr std::uint8_t kHeroBarRow = 7;
inline constexpr std::uint8_t kManaColumn = 23;  // five cells, under the hero's bar
inline constexpr std::uint8_t kManaRow = 8;

}  // namespace battle
