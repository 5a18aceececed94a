// Program flow and the title menu: the animated START / EXIT box that opens the
// game. The menu runs once per process; EXIT is the only way the game ends itself.
#include "console/console.h"
#include "front/front.h"
#include "state/frame.h"
#include "state/game_state.h"
#include "state/layout.h"
#include "world/world.h"

namespace front {

// Every line is 32 characters; the menu lines are padded to that width so that the
// arrow lines, which replace them whole, leave nothing of the old line behind.
constexpr const char* titleArt[kTitleLines] = {
    "--------------------------------",  //
    "|                              |",  //
    "|   Project                    |",  //
    "|                kestu         |",  //
    "|                              |",  //
    "|        Morvel                |",  //
    "|                              |",  //
    "--------------------------------",  //
    "          ---------             ",  //
    "          --START--             ",  //
    "          ---------             ",  //
    "          ---------             ",  //
    "          --EX IT--             ",  //
    "          ---------             ",  //
};

// The menu lines with the arrow in columns 6 and 7.
const char startHighlight[] = "      ->  --START--             ";
const char exitHighlight[] = "      ->  --EX IT--             ";

static_assert(sizeof(startHighlight) == 33 && sizeof(exitHighlight) == 33);

namespace {

constexpr std::size_t kTitleWidth = 32;

constexpr bool TitleLinesHaveWidth() {
  for (const char* line : titleArt) {
    if (state::TextWidth(line) != kTitleWidth) return false;
  }
  return true;
}
static_assert(TitleLinesHaveWidth());

constexpr int kStartRow = 9;
constexpr int kExitRow = 12;
// Where "START" and "EX IT" stand on the screen: the frame's margin of four blanks
// and twelve columns into the line.
constexpr std::uint8_t kItemColumn = 16;
constexpr std::uint8_t kArrowFirstCount = 16;  // the arrow shows from this count on
constexpr std::uint8_t kBlinkCycle = 33;       // frames in one blink cycle

constexpr std::uint32_t kTitleFrameMs = 17;

constexpr std::uint8_t kStartSelected = 0;
constexpr std::uint8_t kExitSelected = 1;
constexpr std::uint8_t kStartChosen = 2;

// The selected item as a word. The picture spells EXIT "EX IT", which a reader says
// as two words, so the words are the item's own.
void SayItem(const char* item) {
  console::BeginWords();
  console::AddWords(item);
  console::EndWords();
}

// A screen reader would tell of every blink: for it the arrow stays lit, and a title
// at rest changes nothing; so too for a player who asked for a still picture.
bool ArrowHeldLit() {
  return console::consoleState.screenReader || console::consoleState.stillPicture;
}

// The arrow stands in the frames whose count is from kArrowFirstCount to kBlinkCycle
// (the last of them stored as 0).
bool ArrowShown(std::uint8_t count) {
  return count == 0 || count >= kArrowFirstCount;
}

// The frames from the next on up to the first whose picture differs from the last
// composed one, by the blink alone; none for a screen reader or a still picture, for
// whom the arrow stays.
std::uint32_t FramesToBlink() {
  if (ArrowHeldLit()) return console::kUntilKey;
  const std::uint8_t count = state::title.blinkCounter;
  const bool shown = ArrowShown(count);
  std::uint8_t next = count;
  std::uint32_t frames = 0;
  do {
    next = next == 0 || next >= kBlinkCycle ? 1 : next + 1;
    ++frames;
  } while (ArrowShown(next) == shown);
  return frames;
}

}  // namespace

void GameMain() {
  RunTitleMenu();
  AskHeroName();
  world::RunVillage();
  console::ExitProcess(0);
}

void RunTitleMenu() {
  console::SetKeyGuide(console::KeyGuide::kTitle);
  // The first composition only primes the picture; it counts in the blink cycle.
  ComposeTitle(0);
  for (;;) {
    // At rest the frames that print the same picture are one pause, up to the one in
    // which the blink changes it; they count in the blink cycle all the same.
    const std::uint32_t frames = console::PauseFrames(kTitleFrameMs, FramesToBlink());
    const std::uint8_t key = console::PollKey().scanCode;
    for (std::uint32_t i = 1; i < frames; ++i) ComposeTitle(0);
    if (ComposeTitle(key)) break;  // the START frame is never printed
    state::RenderFrame();
  }
  state::ClearFrame();
}

bool ComposeTitle(std::uint8_t key) {
  state::title.titleKey = key;
  HandleTitleKey();

  state::frame.frameRow = 0;
  for (int line = 0; line < kTitleLines; ++line) {
    console::CopyText(titleArt[line], state::frame.frameBuffer[state::frame.frameRow]);
    ++state::frame.frameRow;
  }

  ++state::title.blinkCounter;
  const int selectedRow = state::title.menuChoice == kExitSelected ? kExitRow : kStartRow;
  if (state::title.blinkCounter >= kArrowFirstCount || ArrowHeldLit()) {
    console::CopyText(selectedRow == kExitRow ? exitHighlight : startHighlight,
                      state::frame.frameBuffer[selectedRow]);
  }
  if (state::title.blinkCounter >= kBlinkCycle) state::title.blinkCounter = 0;
  console::SetFocus(kItemColumn, static_cast<std::uint8_t>(state::kPictureRow + selectedRow));
  return state::title.menuChoice == kStartChosen;
}

void HandleTitleKey() {
  switch (state::title.titleKey) {
    case console::kScanDown:
      state::title.menuChoice = kExitSelected;
      SayItem("Exit");
      break;
    case console::kScanUp:
      state::title.menuChoice = kStartSelected;
      SayItem("Start");
      break;
    case console::kScanZ:
      if (state::title.menuChoice == kStartSelected) {
        state::title.menuChoice = kStartChosen;
      } else {
        // The title stays on screen: nothing is cleared on the way out.
        console::ExitProcess(0);
      }
      break;
    default:
      break;
  }
}

}  // namespace front
