// The battle screen and its loop: the picture, the enemy's sprite and name, both
// hit-point bars and the mana cells, redrawn whole on every frame. A map screen
// calls RunBattle; the combat procedures call the drawing ones between frames.
#include "battle/battle_screen.h"

#include <cstddef>

#include "battle/battle.h"
#include "battle/battle_layout.h"
#include "battle/combat.h"
#include "console/console.h"
#include "state/game_state.h"
#include "state/layout.h"

namespace battle {

// Rows 0 to 8 are 49 characters and row 9 is 51: the bottom border runs on into
// three blanks, and row 10 is a single blank under it.
constexpr state::ArtTable battleArt = {{
    "________________________________________________ ",
    "|                                              | ",
    "|                            HP__________      | ",
    "|                      <------|          |     | ",
    "|                       _______________________| ",
    "|           HP__________|                      | ",
    "|            |          |   Tackle    HydroPump| ",
    "|   \\     ________      |                      | ",
    "|    \\    | |__| |      |   Purify    Run Away | ",
    "|_____\\______|__________|______________________|   ",
    " ",
}};
static_assert(state::ArtHasWidths(battleArt, {49, 49, 49, 49, 49, 49, 49, 49, 49, 51, 1}));

const char blankBar[] = "          ";
static_assert(sizeof(blankBar) == 11);

namespace {

constexpr console::TextAttribute kBarColour = 0x40;
constexpr console::TextAttribute kManaColour = 0x90;

constexpr std::uint32_t kManaCells = 5;

// One piece of an enemy's sprite: a run of coloured cells, or (count 0) one glyph.
struct Span {
  std::uint8_t column;
  std::uint8_t row;
  std::uint8_t count;
  const char* glyph;
  console::TextAttribute attribute;
};

struct Sprite {
  const Span* spans;
  int spanCount;
};

constexpr Span kSlimeSpans[] = {
    {12, 3, 3, nullptr, 0xAF}, {11, 4, 1, nullptr, 0xAF}, {12, 4, 0, "o", 0xAF},
    {13, 4, 1, nullptr, 0xAF}, {14, 4, 0, "o", 0xAF},     {15, 4, 1, nullptr, 0xAF},
    {10, 5, 7, nullptr, 0xAF},
};
constexpr Span kBigSlimeSpans[] = {
    {11, 3, 5, nullptr, 0x9F}, {11, 4, 1, nullptr, 0x9F}, {12, 4, 0, "o", 0x9F},
    {13, 4, 1, nullptr, 0x9F}, {14, 4, 0, "o", 0x9F},     {15, 4, 1, nullptr, 0x9F},
    {10, 5, 7, nullptr, 0x9F},
};
constexpr Span kDespairSpans[] = {
    {12, 4, 3, nullptr, 0x8F}, {12, 3, 1, nullptr, 0x8F}, {13, 3, 0, "+", 0x8F},
    {14, 3, 1, nullptr, 0x8F}, {11, 5, 5, nullptr, 0x8F},
};
// Columns 12 and 14 of row 4 keep the picture's blanks: the eyes are holes.
constexpr Span kMuminiSpans[] = {
    {12, 3, 3, nullptr, 0x6F}, {11, 4, 1, nullptr, 0x6F}, {13, 4, 0, "@", 0x6F},
    {15, 4, 1, nullptr, 0x6F}, {13, 5, 1, nullptr, 0x6F},
};
// The boss's bar glyph stands out in red on his green.
constexpr Span kGrapeSpans[] = {
    {11, 3, 2, nullptr, 0x2F}, {14, 3, 2, nullptr, 0x2F}, {11, 4, 1, nullptr, 0x2F},
    {13, 4, 0, "|", 0x4F},     {15, 4, 1, nullptr, 0x2F}, {11, 5, 2, nullptr, 0x2F},
    {14, 5, 2, nullptr, 0x2F},
};

template <int N>
constexpr Sprite SpriteOf(const Span (&spans)[N]) {
  return {spans, N};
}

// By enemyTable row; "rrrr", the last row, has no picture.
constexpr Sprite kSprites[] = {SpriteOf(kSlimeSpans), SpriteOf(kBigSlimeSpans),
                               SpriteOf(kDespairSpans), SpriteOf(kMuminiSpans),
                               SpriteOf(kGrapeSpans)};
constexpr int kSpriteCount = sizeof(kSprites) / sizeof(kSprites[0]);

// One cell per full tenth of health, but never fewer than one, so a fighter with
// less than a tenth left still shows a cell. The cursor must stand on the bar's
// first column.
void DrawHpBar(std::uint16_t hp, std::uint16_t maxHp) {
  std::uint32_t cells = std::uint32_t{hp} * 10u / std::uint32_t{maxHp};
  if (cells < 1) cells = 1;
  console::SetColor(kBarColour);
  PaintCells(cells);
  console::SetColor(state::kRestingColour);
}

// The battle's copy of its table row, name and all five values: the table itself
// never changes, so every battle starts with the enemy at full health.
void LoadEnemy(const state::FighterRecord& row) {
  state::FighterRecord& enemy = state::battle.currentEnemy;
  console::CopyText(row.name, enemy.name);
  enemy.hp = row.hp;
  enemy.attack = row.attack;
  enemy.defense = row.defense;
  enemy.exp = row.exp;
  enemy.maxHp = row.maxHp;
}

// "A battle begins: Slime.", with the battle's first picture.
void SayBattleBegins() {
  console::BeginWords();
  console::AddWords("A battle begins: ");
  AddEnemyName();
  console::AddWords(".");
  console::EndWords();
}

}  // namespace

void RunBattle() {
  state::ClearBattleArea();
  LoadEnemy(state::enemyTable[state::encounters.enemyIndex]);
  state::battle.battleCursor = 0;

  const state::FighterRecord& enemy = state::battle.currentEnemy;
  bool begun = false;
  for (;;) {
    // The menu changes only with a key: at rest the frame's pause lasts until one.
    console::PauseFrames(state::timing.frameDelay, console::kUntilKey);
    // The reprint wipes last frame's bars, cells and arrows.
    LoadBattleArt();
    state::ClearMessageLine();
    state::RenderFrame();
    DrawEnemySprite();
    console::MoveCursor(kEnemyNameColumn, kEnemyNameRow);
    console::WriteText(enemy.name);
    console::MoveCursor(kEnemyBarColumn, kEnemyBarRow);
    DrawHpBar(enemy.hp, enemy.maxHp);
    DrawHeroPanel();
    if (!begun) {
      SayBattleBegins();
      begun = true;
    }
    BattleMenuStep();
    if (state::battle.battleOver == 1) {
      state::battle.battleOver = 0;
      return;
    }
  }
}

void DrawEnemySprite() {
  const std::uint8_t index = state::encounters.enemyIndex;
  if (index >= kSpriteCount) return;
  const Sprite& sprite = kSprites[index];
  for (int i = 0; i < sprite.spanCount; ++i) {
    const Span& span = sprite.spans[i];
    console::MoveCursor(span.column, span.row);
    console::SetColor(span.attribute);
    if (span.count > 0) {
      PaintCells(span.count);
    } else {
      console::WriteText(span.glyph);
    }
  }
  console::SetColor(state::kRestingColour);
}

void PaintCells(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) console::WriteText(" ");
}

void DrawHeroPanel() {
  console::MoveCursor(kHeroNameColumn, kHeroNameRow);
  console::WriteText(state::hero.nameInput);
  console::MoveCursor(kHeroBarColumn, kHeroBarRow);
  DrawHpBar(state::hero.heroHp, state::hero.heroMaxHp);
  // Spent mana shows as black cells on the left, which also erase a cell that was
  // filled last frame; what is left fills the right end.
  console::MoveCursor(kManaColumn, kManaRow);
  for (std::uint32_t cell = kManaCells; cell >= 1; --cell) {
    if (cell == state::hero.heroMana) console::SetColor(kManaColour);
    PaintCells(1);
  }
  console::SetColor(state::kRestingColour);
  console::MoveCursor(0, 0);
}

void DrawEnemyBar() {
  EraseBar(kEnemyBarColumn, kEnemyBarRow);
  DrawHpBar(state::battle.currentEnemy.hp, state::battle.currentEnemy.maxHp);
  console::MoveCursor(0, 0);
  console::SetColor(state::kRestingColour);
}

void LoadBattleArt() {
  state::LoadArt(battleArt);
}

void AddEnemyName() {
  const char* name = state::battle.currentEnemy.name;
  char trimmed[sizeof state::battle.currentEnemy.name];
  std::size_t length = 0;
  while (length + 1 < sizeof trimmed && name[length] != '\0') {
    trimmed[length] = name[length];
    ++length;
  }
  while (length > 0 && trimmed[length - 1] == ' ') --length;
  trimmed[length] = '\0';
  console::AddWords(trimmed);
}

void EraseBar(std::uint8_t column, std::uint8_t row) {
  console::MoveCursor(column, row);
  console::WriteText(blankBar);
  console::MoveCursor(column, row);
}

}  // namespace battle
