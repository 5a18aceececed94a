// What every map screen shares: the first half of a frame, the hero's movement with
// its start-up rule and the hero sprite. The village, the forest screens and the
// special places each run their own loop on top of these.
#include "world/map_screen.h"

#include "console/console.h"
#include "state/game_state.h"
#include "state/layout.h"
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

}  // namespace

void SetHeroX(std::uint8_t column) {
  state::movement.heroX = column;
}

void SetEncounters(std::uint8_t value) {
  state::encounters.encountersOn = value;
}

console::ScanCode TakeMapStep(std::uint32_t frameDelay) {
  console::Pause(frameDelay);
  const console::ScanCode key = console::PollKey().scanCode;
  HandleMoveKey(key);
  return key;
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
