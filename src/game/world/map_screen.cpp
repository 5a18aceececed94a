// What every map screen shares: the first half of a frame, the hero's movement with
// its start-up rule, the hero sprite, and the words of where he is and where the
// doors lead. The village, the forest screens and the special places each run their
// own loop on top of these.
#include "world/map_screen.h"

#include "battle/battle.h"
#include "console/console.h"
#include "state/game_state.h"
#include "state/layout.h"
#include "state/place_words.h"
#include "world/encounters.h"

namespace world {

namespace {

constexpr console::TextAttribute kHeroColour = 13;
constexpr std::uint8_t kHeadRow = 9;
constexpr std::uint8_t kBodyRow = 10;
constexpr std::uint8_t kFacingLeft = 1;
constexpr std::uint8_t kFacingRight = 0;

// After any move the counter sits one short of the threshold, so every later press
// in the facing direction moves at once; only the first presses of a game wait.
constexpr std::uint8_t kCounterAfterMove = 5;

// The move itself. The encounter roll sees the column before the clamp, so a
// press against the wall fights its battle one column outside the limits.
void StepRight() {
  state::MovementState& movement = state::movement;
  movement.stepCounter = kCounterAfterMove;
  ++movement.heroX;
  RollEncounter();
  if (movement.heroX >= movement.rightLimit) movement.heroX = movement.rightLimit;
}

void StepLeft() {
  state::MovementState& movement = state::movement;
  movement.stepCounter = kCounterAfterMove;
  --movement.heroX;
  RollEncounter();
  if (movement.heroX <= movement.leftLimit) movement.heroX = movement.leftLimit;
}

bool HeroOn(const MapDoor& door) {
  return state::movement.heroX >= door.first && state::movement.heroX <= door.last;
}

// Where a door is from the hero: "here", or the steps to its nearest column.
void AddWayTo(const MapDoor& door) {
  const std::uint8_t column = state::movement.heroX;
  if (HeroOn(door)) {
    console::AddWords("here");
    return;
  }
  const bool right = column < door.first;
  const std::uint32_t steps = right ? door.first - column : column - door.last;
  console::AddNumber(steps);
  console::AddWords(steps == 1 ? " step " : " steps ");
  console::AddWords(right ? "right" : "left");
}

// "Forest 1. Doors: Forest 2, 25 steps left; the village, here; Forest 3, 20 steps
// right."
void SayPlace(const MapDoors& doors) {
  console::BeginWords();
  console::AddWords(state::PlaceName(state::map.location));
  console::AddWords(doors.count == 1 ? ". Door: " : ". Doors: ");
  for (int i = 0; i < doors.count; ++i) {
    if (i > 0) console::AddWords("; ");
    console::AddWords(doors.doors[i].leadsTo);
    console::AddWords(", ");
    AddWayTo(doors.doors[i]);
  }
  console::AddWords(".");
  console::EndWords();
}

// A step that reached a door names where it leads; a press into the edge of the
// screen, which moves the hero nowhere, says so. Other steps say nothing.
void SayStep(const MapDoors& doors, std::uint8_t from, console::ScanCode key) {
  const state::MovementState& movement = state::movement;
  if ((key == console::kScanRight && from == movement.rightLimit) ||
      (key == console::kScanLeft && from == movement.leftLimit)) {
    console::BeginWords();
    console::AddWords("The edge, no further.");
    console::EndWords();
    return;
  }
  if (movement.heroX == from) return;
  for (int i = 0; i < doors.count; ++i) {
    if (!HeroOn(doors.doors[i])) continue;
    console::BeginWords();
    console::AddWords("Door to ");
    console::AddWords(doors.doors[i].leadsTo);
    console::AddWords(".");
    console::EndWords();
    return;
  }
}

}  // namespace

void SetHeroX(std::uint8_t column) {
  state::movement.heroX = column;
}

void SetEncounters(std::uint8_t value) {
  state::encounters.encountersOn = value;
}

console::ScanCode TakeMapStep(std::uint32_t frameDelay, const MapDoors& doors) {
  console::SetKeyGuide(console::KeyGuide::kMap);
  // A map changes only with a key: at rest the frame's pause lasts until one.
  console::PauseFrames(frameDelay, console::kUntilKey);
  const console::ScanCode key = console::PollKey().scanCode;
  const std::uint8_t from = state::movement.heroX;
  HandleMoveKey(key);
  // After a battle in the step the screen says where the hero is instead, doors and
  // all.
  if (state::map.placeTold == 1) SayStep(doors, from, key);
  if (key == console::kScanS) state::SayStatus();
  return key;
}

void Arrive(state::Location here) {
  state::map.location = here;
  state::map.placeTold = 0;
}

void TellPlace(const MapDoors& doors) {
  if (state::map.placeTold == 1) return;
  SayPlace(doors);
  state::map.placeTold = 1;
}

void FightHere() {
  battle::RunBattle();
  state::map.placeTold = 0;
}

// A press that turns the hero always moves him; a press in the facing direction
// moves only once the start-up counter has reached the threshold.
void HandleMoveKey(std::uint8_t scanCode) {
  state::MovementState& movement = state::movement;
  if (scanCode == console::kScanRight) {
    if (movement.heroFacing == kFacingLeft) {
      movement.heroFacing = kFacingRight;
    } else if (++movement.stepCounter < movement.stepThreshold) {
      return;
    }
    StepRight();
  } else if (scanCode == console::kScanLeft) {
    if (movement.heroFacing == kFacingRight) {
      movement.heroFacing = kFacingLeft;
    } else if (++movement.stepCounter < movement.stepThreshold) {
      return;
    }
    StepLeft();
  }
}

void DrawHero(std::uint8_t column, std::uint8_t facing) {
  console::SetColor(kHeroColour);
  console::MoveCursor(column, kHeadRow);
  // The focus stands on the hero's head, which shows the way he faces.
  console::SetFocus(column, kHeadRow);
  console::WriteText(facing == kFacingLeft ? "<" : ">");
  console::MoveCursor(column, kBodyRow);
  console::WriteText("A");
  console::MoveCursor(0, 0);
  console::SetColor(state::kRestingColour);
}

void DrawHeroHere() {
  DrawHero(state::movement.heroX, state::movement.heroFacing);
}

}  // namespace world
