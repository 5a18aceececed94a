// Victory, experience and level-up: the award for a kill, as many level-ups as the
// experience pays for, the new statistics under the message line, and the ending
// story after the first level-up won against the boss. The hero's hit calls these.
#include "battle/victory.h"

#include <cstdint>

#include "console/console.h"
#include "state/game_state.h"
#include "state/stats_lines.h"
#include "story/story.h"

namespace battle {

namespace {

constexpr std::uint32_t kMaxHpStep = 30;
constexpr std::uint32_t kMaxHpCeiling = 0xFFFF;

// The maximum is a 16-bit count: past its top it would wrap towards 0, and an empty
// maximum makes the hit-point bar meaningless. A hero that far up stays at the top.
std::uint16_t RaisedMaxHp(std::uint16_t maxHp) {
  std::uint32_t raised = std::uint32_t{maxHp} + kMaxHpStep;
  if (raised > kMaxHpCeiling) raised = kMaxHpCeiling;
  return static_cast<std::uint16_t>(raised);
}

}  // namespace

void AwardVictory() {
  state::ClearMessageLine();
  console::BeginWords();
  console::WriteText("Enemy dead, you get ");
  console::WriteUnsigned(state::battle.currentEnemy.exp);
  console::WriteText("exp from it. ");
  console::EndWords();
  // "> z <" asks for a key and is no word of the message; the focus waits after it.
  console::WriteText("> z <");
  console::FocusHere();
  console::WaitKey();
  state::ClearMessageLine();

  state::HeroStats& stats = state::hero.heroStats;
  stats.exp += state::battle.currentEnemy.exp;
  while (stats.exp >= stats.expToLevel) LevelUp();
}

void LevelUp() {
  state::ClearMessageLine();
  state::HeroStats& stats = state::hero.heroStats;
  stats.level += 1;
  stats.attack += 5;
  stats.defense += 1;
  stats.exp -= stats.expToLevel;  // paid with the threshold before it grows
  stats.expToLevel += 10;
  state::hero.heroMaxHp = RaisedMaxHp(state::hero.heroMaxHp);

  console::BeginWords();
  console::WriteText("Level up ! now your state is : ");
  // The cursor waits behind the new figures, not at the top of the screen, and the
  // focus with it.
  state::WriteStatsLines();
  console::EndWords();
  console::FocusHere();
  console::WaitKey();
  state::ClearMessageLine();

  // The boss's fall is told once: at the first level-up it brings, however many
  // boss battles that takes.
  if (state::encounters.enemyIndex == state::kFinalBossIndex && state::battle.endingShown != 1) {
    story::ShowEndingStory();
    state::battle.endingShown = 1;
  }
}

}  // namespace battle
