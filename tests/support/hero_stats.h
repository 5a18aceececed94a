// The hero's five figures checked as one, for the tests of a naming, a level-up and a
// whole play: each check names the level, attack, defense, experience and the next
// level's threshold it expects, and a failure shows all five of both sides.
//   EXPECT_TRUE(StatsAre(state::hero.heroStats,
//                        {.level = 2, .attack = 20, .defense = 4, .exp = 0, .expToLevel = 15}));
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "state/game_state.h"

namespace testsupport {

inline std::string DescribeStats(const state::HeroStats& stats) {
  return "Lv " + std::to_string(stats.level) + ", Atk " + std::to_string(stats.attack) + ", Def " +
         std::to_string(stats.defense) + ", Exp " + std::to_string(stats.exp) + ", to level " +
         std::to_string(stats.expToLevel);
}

inline ::testing::AssertionResult StatsAre(const state::HeroStats& stats,
                                           const state::HeroStats& expected) {
  if (stats.level == expected.level && stats.attack == expected.attack &&
      stats.defense == expected.defense && stats.exp == expected.exp &&
      stats.expToLevel == expected.expToLevel) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the hero has " << DescribeStats(stats) << "\n    expected " << DescribeStats(expected);
}

}  // namespace testsupport
