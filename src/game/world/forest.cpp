// The forest maze behind the village and the three special places off it: seven
// forest screens told apart only by their depth marks, Slime's Home, the Cemetery
// and the Castle. Each screen is its own loop, entered from the door the hero used.
#include "world/forest.h"

#include "console/console.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "state/layout.h"
#include "state/place_words.h"
#include "state/stats_lines.h"
#include "world/map_screen.h"

namespace world {

// Row 9 runs two blanks past the others, row 10 is one blank. The doors' "O" stand
// at picture columns 0, 25 and 45.
constexpr state::ArtTable forestArt = {{
    "                                                 ",
    "                                                 ",
    "        mmmm                                     ",
    "     mmm   mmm                                   ",
    "    m         m                                  ",
    "   (           )                                 ",
    "   (           )                                 ",
    "    |         |          _                       ",
    "O   |         |/|\\ | /  /O\\      /| /|\\  \\   O \\ ",
    "O  \\|         |\\|/\\|/\\|/ O \\|/\\|/\\|/\\|/\\|/\\| O /\\  ",
    " ",
}};
static_assert(state::ArtHasWidths(forestArt, {49, 49, 49, 49, 49, 49, 49, 49, 49, 51, 1}));

// Row 10 is 50 blanks, wide enough to cover the refusal message on the next frame.
constexpr state::ArtTable slimeHomeArt = {{
    "                                                 ",
    "                              Slime's Home       ",
    "                                                 ",
    "            mmmmmmmmmmmmmm                       ",
    "          mm      ___     mm                     ",
    "        mm      _= | =_      mm                  ",
    "      mm       |---+---|       mm                ",
    "     m          ==_|_==           m              ",
    "    |         |----O----|          |         O   ",
    "____|_________|    O    |__________|________ O___",
    "                                                  ",
}};
static_assert(state::ArtHasWidths(slimeHomeArt, {49, 49, 49, 49, 49, 49, 49, 49, 49, 49, 50}));

constexpr state::ArtTable cemeteryArt = {{
    "                                                 ",
    "                                  Cemetery       ",
    "     @#$@#$@#%%##$%&%^&#$%@$@!@#$@#%^&#          ",
    "       @#$@#$@#%%^#$%&%^&#$%@$@!@#$@#%*&#        ",
    "  @#$@#$@#%%#^$%&%^&#$%@$@!@#$@#%$%^$            ",
    "     $#%#$%#$%#$%#$%#$%#$%#%#$%#$%#$%#$          ",
    "    #$%#$%#$%#$%#$%#$%#$%#$%#$%#$%#$%#$%##$%     ",
    "    _+_    _+_         _+_        _+_            ",
    "   |   |  |   |       |   |      |   |       O   ",
    " ||||||||||||||||||||||||||||||||||||||||||||O|||",
    "                                                 ",
}};
static_assert(state::ArtHasWidths(cemeteryArt, {49, 49, 49, 49, 49, 49, 49, 49, 49, 49, 49}));

// The seven "^" of row 10 underline the columns where Up calls out the final boss.
constexpr state::ArtTable castleArt = {{
    "             /\\  /_________/|  /  \\              ",
    "            /\\ \\ |        | | /\\   \\             ",
    "           /  \\ \\|        |_|/  \\   \\            ",
    "          /    \\ |        | /    \\  /|           ",
    "         /______\\|________|/______\\/ |           ",
    "         |       | |xxxxxx|        | |           ",
    "         |       | |xxxxxx|        | |           ",
    "         |       | /_____/|        | |           ",
    "  O      |       |/_____/ |        | |           ",
    "__O______|_______/_____/__|________| /___________",
    "                 ^^^^^^^fight with final boss    ",
}};
static_assert(state::ArtHasWidths(castleArt, {49, 49, 49, 49, 49, 49, 49, 49, 49, 49, 49}));

namespace {

using ScreenLoop = void (*)();

// A door of a forest screen that leads on: the screen's loop and its name.
struct WayOn {
  ScreenLoop enter;
  state::Location to;
};

constexpr console::TextAttribute kForestColour = 10;
constexpr console::TextAttribute kSlimeHomeColour = 6;
constexpr console::TextAttribute kGraveColour = 8;  // the Cemetery and the Castle
constexpr console::TextAttribute kRefusalColour = 4;

// Columns the hero stands on to use the doors every forest screen has.
constexpr std::uint8_t kRightDoor = 49;
constexpr std::uint8_t kLeftDoor = 4;
constexpr std::uint8_t kMiddleDoor = 29;  // the way back

constexpr std::uint8_t kPlaceExit = 49;  // Slime's Home and the Cemetery
constexpr std::uint8_t kSlimeHomeDoor = 23;
constexpr std::uint8_t kCastleStart = 7;
constexpr std::uint8_t kCastleExit = 6;
constexpr std::uint8_t kBossFirstColumn = 21;
constexpr std::uint8_t kBossLastColumn = 27;

constexpr std::uint8_t kDepthColumn = 26;
constexpr std::uint8_t kDepthRow = 3;

// Forest screen `depth`: it is entered on its middle door, the way back, and its
// right (49) and left (4) doors lead on to deeper screens or a special place.
// Every forest screen switches encounters on at the start of each frame. Forest 1
// paces itself like the village; the deeper screens use the map delay.
void RunForestScreen(std::uint8_t depth, WayOn rightDoor, WayOn leftDoor) {
  // Forest 4 and Forest 7 have two ways in: the way back is the screen the hero came
  // from, the one still on when this one starts.
  const state::Location back = state::map.location;
  const auto here =
      static_cast<state::Location>(static_cast<int>(state::Location::kForest1) + depth - 1);
  const MapDoors doors = {{{kLeftDoor, kLeftDoor, state::DoorName(leftDoor.to)},
                           {kMiddleDoor, kMiddleDoor, state::DoorName(back)},
                           {kRightDoor, kRightDoor, state::DoorName(rightDoor.to)}},
                          3};
  SetHeroX(kMiddleDoor);
  Arrive(here);
  for (;;) {
    SetEncounters(1);
    const console::ScanCode key =
        TakeMapStep(depth == 1 ? state::timing.frameDelay : state::timing.mapFrameDelay, doors);
    if (key == console::kScanUp) {
      const std::uint8_t column = state::movement.heroX;
      if (column == kRightDoor) {
        rightDoor.enter();
        SetHeroX(kRightDoor);
        Arrive(here);
      } else if (column == kLeftDoor) {
        leftDoor.enter();
        SetHeroX(kLeftDoor);
        Arrive(here);
      } else if (column == kMiddleDoor) {
        return;
      }
      continue;
    }
    LoadForestArt();
    console::SetColor(kForestColour);
    state::RenderFrame();
    console::SetColor(state::kRestingColour);
    DrawDepthMarks(depth);
    DrawHeroHere();
    state::DrawStats();
    TellPlace(doors);
  }
}

// What sets a special place apart: its name, where the hero arrives, its zone and
// encounter switch, its exit door back to the forest, its picture and colour, and
// its inner door, if it has one: the columns where Up does something else, what it
// does and, for a screen reader, what the door is.
struct Place {
  state::Location location;
  std::uint8_t start;
  state::Zone zone;
  std::uint8_t encountersOn;
  std::uint8_t exit;
  void (*loadArt)();
  console::TextAttribute colour;
  void (*innerDoor)();
  std::uint8_t innerFirst;
  std::uint8_t innerLast;
  const char* innerWords;
};

// The place's doors for the words, from left to right: the exit back to the screen
// the hero came from, and the inner door.
MapDoors PlaceDoors(const Place& place, state::Location back) {
  const MapDoor exit = {place.exit, place.exit, state::DoorName(back)};
  if (place.innerDoor == nullptr) return {{exit}, 1};
  const MapDoor inner = {place.innerFirst, place.innerLast, place.innerWords};
  if (place.innerFirst < place.exit) return {{inner, exit}, 2};
  return {{exit, inner}, 2};
}

// The drawing half of a special place's frame: its picture in its own colour, then
// the hero and the statistics in white. Special places show no depth marks.
void DrawPlace(const Place& place) {
  place.loadArt();
  console::SetColor(place.colour);
  state::RenderFrame();
  console::SetColor(state::kRestingColour);
  DrawHeroHere();
  state::DrawStats();
}

// A special place's loop. The zone is set once on the way in and given back to the
// forest on the way out through the exit door, the one way out.
void RunPlace(const Place& place) {
  const MapDoors doors = PlaceDoors(place, state::map.location);
  SetHeroX(place.start);
  SetZone(place.zone);
  Arrive(place.location);
  for (;;) {
    SetEncounters(place.encountersOn);
    const console::ScanCode key = TakeMapStep(state::timing.mapFrameDelay, doors);
    if (key == console::kScanUp) {
      const std::uint8_t column = state::movement.heroX;
      if (column == place.exit) {
        SetZone(state::Zone::kForest);
        return;
      }
      if (place.innerDoor != nullptr && column >= place.innerFirst && column <= place.innerLast) {
        place.innerDoor();
      }
      continue;
    }
    DrawPlace(place);
    TellPlace(doors);
  }
}

// Slime's Home's inner door lets no hero in.
constexpr Place kSlimeHome = {.location = state::Location::kSlimeHome,
                              .start = kPlaceExit,
                              .zone = state::Zone::kSlimeHome,
                              .encountersOn = 1,
                              .exit = kPlaceExit,
                              .loadArt = LoadSlimeHomeArt,
                              .colour = kSlimeHomeColour,
                              .innerDoor = SayNotSlime,
                              .innerFirst = kSlimeHomeDoor,
                              .innerLast = kSlimeHomeDoor,
                              .innerWords = "the house"};
constexpr Place kCemetery = {.location = state::Location::kCemetery,
                             .start = kPlaceExit,
                             .zone = state::Zone::kCemetery,
                             .encountersOn = 1,
                             .exit = kPlaceExit,
                             .loadArt = LoadCemeteryArt,
                             .colour = kGraveColour,
                             .innerDoor = nullptr,
                             .innerFirst = 0,
                             .innerLast = 0,
                             .innerWords = nullptr};
// No random battles in the Castle: the one fight is the final boss, called out by
// Up before him as often as the player likes, each time at the boss's full strength.
constexpr Place kCastle = {.location = state::Location::kCastle,
                           .start = kCastleStart,
                           .zone = state::Zone::kCastle,
                           .encountersOn = 0,
                           .exit = kCastleExit,
                           .loadArt = LoadCastleArt,
                           .colour = kGraveColour,
                           .innerDoor = FightHere,
                           .innerFirst = kBossFirstColumn,
                           .innerLast = kBossLastColumn,
                           .innerWords = "the final boss"};

}  // namespace

void LoadForestArt() {
  state::LoadArt(forestArt);
}
void LoadSlimeHomeArt() {
  state::LoadArt(slimeHomeArt);
}
void LoadCemeteryArt() {
  state::LoadArt(cemeteryArt);
}
void LoadCastleArt() {
  state::LoadArt(castleArt);
}

// Forest 4 and Forest 7 each have two ways in; their middle doors return to
// whichever screen the hero came from, because that screen is the one waiting.
void RunForest1() {
  RunForestScreen(1, {RunForest3, state::Location::kForest3},
                  {RunForest2, state::Location::kForest2});
}
void RunForest2() {
  RunForestScreen(2, {RunForest4, state::Location::kForest4},
                  {RunSlimeHome, state::Location::kSlimeHome});
}
void RunForest3() {
  RunForestScreen(3, {RunForest6, state::Location::kForest6},
                  {RunForest4, state::Location::kForest4});
}
void RunForest4() {
  RunForestScreen(4, {RunCemetery, state::Location::kCemetery},
                  {RunForest5, state::Location::kForest5});
}
void RunForest5() {
  RunForestScreen(5, {RunForest7, state::Location::kForest7},
                  {RunForest7, state::Location::kForest7});
}
void RunForest6() {
  RunForestScreen(6, {RunForest7, state::Location::kForest7},
                  {RunForest7, state::Location::kForest7});
}
void RunForest7() {
  RunForestScreen(7, {RunCastle, state::Location::kCastle}, {RunCastle, state::Location::kCastle});
}

void RunSlimeHome() {
  RunPlace(kSlimeHome);
}
void RunCemetery() {
  RunPlace(kCemetery);
}
void RunCastle() {
  RunPlace(kCastle);
}

// Row 3 is blanked to the right edge of the layout first, so the marks of a deeper
// screen never stay behind when the hero climbs back.
void DrawDepthMarks(std::uint8_t count) {
  state::EraseRowFrom(kDepthColumn, kDepthRow);
  for (std::uint8_t mark = 0; mark < count; ++mark) console::WriteText("@");
  console::MoveCursor(0, 0);
}

// The message stays until the next frame's picture, whose last row covers it.
void SayNotSlime() {
  state::ClearMessageLine();
  console::SetColor(kRefusalColour);
  console::BeginWords();
  console::WriteText("You are not slime!");
  console::EndWords();
  console::FocusHere();
  console::SetColor(state::kRestingColour);
  console::WaitKey();
}

void SetZone(state::Zone value) {
  state::encounters.zone = value;
  if (value == state::Zone::kCastle) state::encounters.enemyIndex = state::kFinalBossIndex;
}

}  // namespace world
