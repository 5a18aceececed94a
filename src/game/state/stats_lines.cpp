/*
 * Prints the hero's figures straight to the screen, on rows that RenderFrame also covers, so they
 * have to be written again after each printed frame.
 */
#include "state/stats_lines.h"

#include <cstdint>

#include "console/console.h"
#include "state/game_state.h"
#include "state/layout.h"

namespace state {

void WriteStatsLines() {
  const HeroStats& stats = hero.heroStats;
  // Same order as statLabels, since one index picks both.
  const std::uint32_t values[5] = {stats.level, stats.attack, stats.defense, stats.exp,
                                   stats.expToLevel};
  console::MoveCursor(0, kStatsRow);
  for (int field = 0; field < 5; ++field) {
    console::WriteText(statLabels[field]);
    console::WriteUnsigned(values[field]);
    if (field == 2) console::WriteNewline();
  }
}

void DrawStats() {
  WriteStatsLines();
  console::MoveCursor(0, 0);
}

}  // namespace state
