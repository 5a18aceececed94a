// The village, the hub of the world, and what every map screen shares: the first
// half of a frame, the hero's movement with its start-up rule and the hero sprite.
#include "world/village.h"

#include "console/console.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "state/layout.h"
#include "state/stats_lines.h"
#include "world/encounters.h"
#include "world/forest.h"
#include "world/map_screen.h"
#include "world/world.h"

namespace world {

// Rows 0 to 8 are 49 characters; row 9 runs one further and ends in three blanks.
// The door's "O" stands at picture column 44, under the "To forest" sign.
constexpr state::ArtTable villageArt = {{
    "                                                 ",
    "                                                 ",
    "                                                 ",
    "                                  To forest |    ",
    "                       __________           |    ",
    "      -----            |Worker's|           |    ",
    "     /_____\\          /----------\\          v    ",
    "    /|     |\\         |      _   |               ",
    "     |     |          |     /.\\  |          O    ",
    "_____|_____|__________|_____|_|__|__________O__   ",
    "",
}};
static_assert(state::ArtHasWidths(villageArt, {49, 49, 49, 49, 49, 49, 49, 49, 49, 50, 0}));

namespace {

constexpr std::uint8_t kVillageStart = 25;
constexpr std::uint8_t kForestDoor = 48;

// Ends in a blank; it reaches past the frame's blanked rows, which is why the way
// into the forest erases it.
constexpr char kHelpText[] =
    "left & right to move, UP to enter another map, Z to select and make action. ";
static_assert(sizeof(kHelpText) - 1 == 76);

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

void LoadVillageArt() {
  state::LoadArt(villageArt);
}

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

// The village sets no colour itself: its first frame comes out in the terminal's
// own colours, every later one in the white that the hero sprite leaves set.
void RunVillage() {
  SetHeroX(kVillageStart);
  for (;;) {
    SetEncounters(0);
    const console::ScanCode key = TakeMapStep(state::timing.frameDelay);
    if (key == console::kScanUp) {
      // Coming back, the hero stays on forest 1's middle door column.
      if (state::movement.heroX == kForestDoor) {
        state::ClearHelpLine();
        RunForest1();
      }
      continue;
    }
    LoadVillageArt();
    state::RenderFrame();
    state::WriteStatsLines();
    DrawHeroHere();
    console::MoveCursor(0, state::kHelpRow);
    console::WriteText(kHelpText);
  }
}

}  // namespace world
