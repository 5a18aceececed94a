// The village, the hub of the world: its picture, its help line and its one door,
// into the forest. The map step it shares with the forest is in map_screen.cpp.
#include "world/village.h"

#include "console/console.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "state/layout.h"
#include "state/stats_lines.h"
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

constexpr MapDoors kVillageDoors = {{{kForestDoor, kForestDoor, "Forest 1"}}, 1};

// Ends in a blank; it reaches past the frame's blanked rows, which is why the way
// into the forest erases it.
constexpr char kHelpText[] =
    "left & right to move, UP to enter another map, Z to select and make action. ";
static_assert(sizeof(kHelpText) - 1 == 76);

}  // namespace

void LoadVillageArt() {
  state::LoadArt(villageArt);
}

// The village sets no colour itself: its first frame comes out in the terminal's
// own colours, every later one in the white that the hero sprite leaves set.
void RunVillage() {
  SetHeroX(kVillageStart);
  Arrive(state::Location::kVillage);
  for (;;) {
    SetEncounters(0);
    const console::ScanCode key = TakeMapStep(state::timing.frameDelay, kVillageDoors);
    if (key == console::kScanUp) {
      // Coming back, the hero stays on forest 1's middle door column.
      if (state::movement.heroX == kForestDoor) {
        state::ClearHelpLine();
        RunForest1();
        Arrive(state::Location::kVillage);
      }
      continue;
    }
    LoadVillageArt();
    state::RenderFrame();
    state::WriteStatsLines();
    DrawHeroHere();
    console::MoveCursor(0, state::kHelpRow);
    console::WriteText(kHelpText);
    TellPlace(kVillageDoors);
  }
}

}  // namespace world
