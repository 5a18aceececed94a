// The game's variables and tables. Every screen reads and writes the variables
// directly; each group is a plain struct whose member initializers are its values
// at process start, and all groups are members of the one GameState, so a test
// starts a fresh game by assigning a fresh GameState.
#pragma once

#include <cstdint>

#include "state/frame.h"

namespace state {

// Level, attack, defense and experience: shown together with statLabels.
struct HeroStats {
  std::uint32_t level = 1;
  std::uint32_t attack = 15;
  std::uint32_t defense = 3;
  std::uint32_t exp = 0;         // experience collected towards the next level
  std::uint32_t expToLevel = 5;  // experience the next level needs
};

// One fighter of the enemy table: a blank-padded 8-character name and five values.
struct FighterRecord {
  char name[9];
  std::uint16_t hp;
  std::uint16_t attack;
  std::uint16_t defense;
  std::uint16_t exp;
  std::uint16_t maxHp;
};

inline constexpr int kEnemyCount = 6;
inline constexpr int kFinalBossIndex = 4;  // "L. Grape", whose defeat leads to the ending
extern const FighterRecord enemyTable[kEnemyCount];

// The labels printed before the five heroStats values, in field order.
extern const char* const statLabels[5];

inline constexpr std::uint32_t kMaxMana = 5;  // Tackle gains mana only up to this

struct HeroState {
  char nameInput[32] = {};  // the name as typed, at most 31 characters
  char heroName[32] = {};   // the intro story's copy, shown by the ending story
  HeroStats heroStats;
  std::uint16_t heroHp = 200;     // 1..heroMaxHp while the hero lives
  std::uint16_t heroMaxHp = 200;  // 30 more per level
  std::uint32_t heroMana = 5;     // 0..kMaxMana
};

struct MovementState {
  std::uint8_t heroX = 0;          // the hero's screen column on every map screen
  std::uint8_t heroFacing = 0;     // 0 facing right, 1 facing left
  std::uint8_t stepCounter = 0;    // counter of the start-up rule
  std::uint8_t stepThreshold = 6;  // presses before the first step in the facing direction
  std::uint8_t leftLimit = 4;      // leftmost hero column
  std::uint8_t rightLimit = 50;    // rightmost hero column
};

// Which encounter rule a step follows. A special place sets its zone when entered
// and the forest's when left, so the village and the forest always roll as forest.
enum class Zone : std::uint8_t {
  kForest = 0,  // also the village, where encounters are off
  kSlimeHome = 1,
  kCemetery = 2,
  kCastle = 3,  // encounters are off: its one battle is the boss's door
};

struct EncounterState {
  std::uint8_t encountersOn = 0;  // 1: a step may start a random battle
  Zone zone = Zone::kForest;      // the rule of the place the hero is in
  std::uint8_t enemyIndex = 2;    // row of enemyTable for the next battle
};

// The map screens by name, for the words a screen reader speaks of where the hero is.
enum class Location : std::uint8_t {
  kVillage,
  kForest1,  // to kForest7, in a row
  kForest2,
  kForest3,
  kForest4,
  kForest5,
  kForest6,
  kForest7,
  kSlimeHome,
  kCemetery,
  kCastle,
};

// Where the hero is, for those words: the map screen he is on (in a battle, the one
// the battle started on), and whether it has said so since he came, or came back
// through a door or from a battle.
struct MapState {
  Location location = Location::kVillage;
  std::uint8_t placeTold = 0;  // 1 once the screen has said where the hero is
};

struct BattleState {
  FighterRecord currentEnemy = {};  // the running battle's copy of its table row
  std::uint8_t battleCursor = 3;    // 0 Tackle, 1 HydroPump, 2 Purify, 3 Run Away
  // The latest scan code from 1 to 127 polled in battle, 0 again once Z has set off
  // an action; BattleMenuStep says why higher codes are left out.
  std::uint8_t battleKey = 0;
  std::uint8_t battleOver = 0;   // 1 ends the battle loop
  std::uint16_t lastDamage = 0;  // the figure of the latest combat message
  std::uint8_t endingShown = 0;  // 1 once the ending story has been shown
};

struct TimingState {
  std::uint32_t frameDelay = 30;     // the village, forest screen 1 and the battle
  std::uint32_t mapFrameDelay = 30;  // forest screens 2 to 7 and the special places
};

// The title menu's own state.
struct TitleState {
  std::uint8_t menuChoice = 0;    // 0 START selected, 1 EXIT selected, 2 START chosen
  std::uint8_t blinkCounter = 0;  // frames composed in the current blink cycle, 0..33
  std::uint8_t titleKey = 0;      // scan code handed to the latest ComposeTitle
};

// Every variable of the game, one member per group. The game keeps no variable
// outside it, so a group added here starts fresh with the others in every test.
struct GameState {
  HeroState hero;
  MovementState movement;
  EncounterState encounters;
  BattleState battle;
  TimingState timing;
  FrameState frame;
  TitleState title;
  MapState map;
};
extern GameState game;

// The groups by the names the screens use.
inline constexpr HeroState& hero = game.hero;
inline constexpr MovementState& movement = game.movement;
inline constexpr EncounterState& encounters = game.encounters;
inline constexpr BattleState& battle = game.battle;
inline constexpr TimingState& timing = game.timing;
inline constexpr FrameState& frame = game.frame;
inline constexpr TitleState& title = game.title;
inline constexpr MapState& map = game.map;

}  // namespace state
