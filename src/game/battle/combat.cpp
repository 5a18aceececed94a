// The action menu and the combat rounds: the arrow over the four actions, what
// Tackle, HydroPump, Purify and Run Away do, the hero's hit, the enemy's blow,
// the hero's death and respawn. RunBattle hands each frame to BattleMenuStep.
#include "battle/combat.h"

#include <cstdint>

#include "battle/battle_layout.h"
#include "battle/battle_screen.h"
#include "battle/victory.h"
#include "console/console.h"
#include "state/game_state.h"
#include "state/place_words.h"

namespace battle {

namespace {

constexpr std::uint8_t kTackle = 0;
constexpr std::uint8_t kHydroPump = 1;
constexpr std::uint8_t kPurify = 2;
constexpr std::uint8_t kRunAway = 3;
constexpr std::uint8_t kNoMove = 0xFF;

constexpr std::uint16_t kRespawnHp = 10;

// By battleCursor, as the picture names them.
constexpr const char* kActionNames[4] = {"Tackle", "HydroPump", "Purify", "Run Away"};

struct ArrowPlace {
  std::uint8_t column;
  std::uint8_t row;
};
constexpr ArrowPlace kArrowPlaces[4] = {{30, 7}, {40, 7}, {30, 9}, {40, 9}};

// Where each arrow key takes the arrow from each action: Tackle and HydroPump on
// the upper row, Purify and Run Away below, and no wrapping at the edges.
struct Moves {
  std::uint8_t right, left, down, up;
};
constexpr Moves kMoves[4] = {
    {kHydroPump, kNoMove, kPurify, kNoMove},  // Tackle
    {kNoMove, kTackle, kRunAway, kNoMove},    // HydroPump
    {kRunAway, kNoMove, kNoMove, kTackle},    // Purify
    {kNoMove, kPurify, kNoMove, kHydroPump},  // Run Away
};

std::uint8_t MoveTarget(std::uint8_t from, console::ScanCode key) {
  const Moves& moves = kMoves[from];
  switch (key) {
    case console::kScanRight:
      return moves.right;
    case console::kScanLeft:
      return moves.left;
    case console::kScanDown:
      return moves.down;
    case console::kScanUp:
      return moves.up;
    default:
      return kNoMove;
  }
}

// The arrow in front of the action's name, on which the focus stands.
void DrawArrow(std::uint8_t action) {
  const ArrowPlace& place = kArrowPlaces[action];
  console::MoveCursor(place.column, place.row);
  console::WriteText("->");
  console::SetFocus(static_cast<std::uint8_t>(place.column + 2), place.row);
  console::MoveCursor(0, 0);
}

// A message's "> z <" asks for any key and is no word of it: the words end before
// it, and the focus stands after it while the key is awaited.
void AwaitAnyKey(const char* prompt) {
  console::EndWords();
  console::WriteText(prompt);
  console::FocusHere();
}

// The action under the arrow, after each arrow key: the picture's arrow is no word.
void SayAction() {
  console::BeginWords();
  console::AddWords(kActionNames[state::battle.battleCursor]);
  console::EndWords();
}

// After the enemy's blow, what both fighters have left: "HP 193 of 200. Mana 5 of 5.
// Slime HP 195 of 200."
void AddStanding() {
  const state::FighterRecord& enemy = state::battle.currentEnemy;
  console::AddWords(" ");
  state::AddHeroStanding();
  console::AddWords(" ");
  AddEnemyName();
  console::AddWords(" HP ");
  console::AddNumber(enemy.hp);
  console::AddWords(" of ");
  console::AddNumber(enemy.maxHp);
  console::AddWords(".");
}

void EraseHeroBar() {
  EraseBar(kHeroBarColumn, kHeroBarRow);
}

// A blow is worth the attacker's statistic less the target's defense, taken as a
// signed figure so that a strong defense does not wrap into a huge hit; it still
// lands for at least one point.
std::int32_t BlowPoints(std::uint32_t attack, std::uint32_t defense) {
  const std::int32_t damage = static_cast<std::int32_t>(attack - defense);
  return damage >= 1 ? damage : 1;
}

// The hero's blow: one that reaches the enemy's hit points kills it outright, with
// no report and no answer; otherwise the enemy takes it and strikes back.
void HeroHit(std::uint32_t attack) {
  state::FighterRecord& enemy = state::battle.currentEnemy;
  const std::int32_t points = BlowPoints(attack, enemy.defense);
  state::battle.lastDamage = static_cast<std::uint16_t>(points);
  if (points >= enemy.hp) {
    state::battle.battleOver = 1;
    EraseBar(kEnemyBarColumn, kEnemyBarRow);
    AwardVictory();
    return;
  }
  enemy.hp = static_cast<std::uint16_t>(enemy.hp - points);
  ResolveRound();
}

void Tackle() {
  state::battle.battleKey = 0;
  if (state::hero.heroMana < state::kMaxMana) {
    ++state::hero.heroMana;
    DrawHeroPanel();
  }
  HeroHit(state::hero.heroStats.attack);
}

void HydroPump() {
  state::battle.battleKey = 0;
  if (state::hero.heroMana < 1) {
    SayNoMana();
    return;
  }
  --state::hero.heroMana;
  DrawHeroPanel();
  HeroHit(2u * state::hero.heroStats.attack);
}

void Purify() {
  state::battle.battleKey = 0;
  if (state::hero.heroMana < 2) {
    SayNoMana();
    return;
  }
  state::hero.heroMana -= 2;
  // Summed in 32 bits: near the top of the 16-bit range the sum would wrap and
  // slip under the cap, leaving the hero with almost nothing.
  const std::uint32_t maxHp = state::hero.heroMaxHp;
  std::uint32_t healed = std::uint32_t{state::hero.heroHp} + maxHp / 4u;
  if (healed > maxHp) healed = maxHp;
  state::hero.heroHp = static_cast<std::uint16_t>(healed);
  ResolveRound();
}

void RunAway() {
  state::battle.battleOver = 1;
  state::battle.battleKey = 0;
}

void ReportHeroMove() {
  console::BeginWords();
  if (state::battle.battleCursor == kPurify) {
    console::WriteText("You restore 25% of your health.  ");
    AwaitAnyKey("> z <");
    EraseHeroBar();
    DrawHeroPanel();
  } else {
    console::WriteText("You cause ");
    console::WriteUnsigned(state::battle.lastDamage);
    console::WriteText(" damage to the enemy.  ");
    AwaitAnyKey("> z <");
  }
  console::WaitKey();
}

// Death costs nothing but the battle: the hero gets up with a few hit points where
// he stood, his mana, statistics and experience untouched.
void KillHero() {
  state::battle.battleOver = 1;
  EraseHeroBar();
  state::ClearMessageLine();
  console::BeginWords();
  console::WriteText("You are dead. press any key to respawn . ");
  AwaitAnyKey("> z <");
  state::hero.heroHp = kRespawnHp;
  console::WaitKey();
  state::ClearMessageLine();
}

}  // namespace

void BattleMenuStep() {
  console::SetKeyGuide(console::KeyGuide::kBattle);
  // Short and unflushed: the picture has just been reprinted without its arrow.
  console::Pause(5);
  const console::ScanCode key = console::PollKey().scanCode;
  // Only codes 1 to 127 are kept: 0 is no key, and in the PC keyboard's own codes a
  // byte with its top bit set marks a release, not a press. The codes from 128 on
  // that do reach the game are the translated ones of F11, F12 and Ctrl or Alt
  // combinations (Ctrl+Up is 0x8D), none of them a battle key; and since a Z acts in
  // the frame it comes, no other stored key ever sets anything off.
  if (key >= 1 && key <= 127) state::battle.battleKey = key;
  DrawArrow(state::battle.battleCursor);
  const std::uint8_t target = MoveTarget(state::battle.battleCursor, key);
  if (target != kNoMove) {
    state::battle.battleCursor = target;
    DrawArrow(target);
  }
  // An arrow key that moves nothing says where the arrow stays; S is the status key.
  if (key == console::kScanUp || key == console::kScanDown || key == console::kScanLeft ||
      key == console::kScanRight) {
    SayAction();
  } else if (key == console::kScanS) {
    state::SayStatus();
  }
  ApplyAction();
}

void ApplyAction() {
  if (state::battle.battleKey != console::kScanZ) return;
  switch (state::battle.battleCursor) {
    case kTackle:
      Tackle();
      break;
    case kHydroPump:
      HydroPump();
      break;
    case kPurify:
      Purify();
      break;
    case kRunAway:
      RunAway();
      break;
    default:
      break;
  }
}

void ResolveRound() {
  DrawEnemyBar();
  state::ClearMessageLine();
  ReportHeroMove();

  const std::int32_t points =
      BlowPoints(state::battle.currentEnemy.attack, state::hero.heroStats.defense);
  if (points >= state::hero.heroHp) {
    KillHero();
    return;
  }
  state::battle.lastDamage = static_cast<std::uint16_t>(points);
  state::hero.heroHp = static_cast<std::uint16_t>(state::hero.heroHp - points);
  EraseHeroBar();
  DrawHeroPanel();
  state::ClearMessageLine();
  console::BeginWords();
  console::WriteText("Enemy attack you ! cause ");
  console::WriteUnsigned(state::battle.lastDamage);
  console::WriteText(" damage to you. ");
  AddStanding();
  AwaitAnyKey("> z <");
  console::WaitKey();
}

void SayNoMana() {
  state::ClearMessageLine();
  console::BeginWords();
  console::WriteText("You dont have enough Mana. ");
  AwaitAnyKey("> z <");
  console::WaitKey();
}

}  // namespace battle
