// Hero naming and test mode. AskHeroName runs once, between the title and the
// village; it shows the intro story before the name can switch on test mode.
#include "console/console.h"
#include "front/front.h"
#include "state/game_state.h"
#include "story/story.h"

namespace front {

namespace {

constexpr std::uint32_t kNameSize = sizeof(state::hero.nameInput);

// Only the four lower-case letters and nothing after them open test mode.
bool IsTestName(const char* name) {
  return name[0] == 't' && name[1] == 'e' && name[2] == 's' && name[3] == 't' && name[4] == '\0';
}

}  // namespace

void AskHeroName() {
  console::ClearScreen();
  console::WriteNewline();
  // The focus follows the name as it is typed, after the colon.
  console::BeginWords();
  console::WriteText("What's your name ? input test to go test_mode");
  console::WriteNewline();
  console::WriteText("(within 8 letters) :");
  console::EndWords();
  console::SetKeyGuide(console::KeyGuide::kName);
  console::ReadLine(state::hero.nameInput, kNameSize);
  story::ShowIntroStory(state::hero.nameInput);
  // After the intro, so the story greets "test" like any other hero.
  if (IsTestName(state::hero.nameInput)) EnableTestMode();
}

void EnableTestMode() {
  state::HeroStats& stats = state::hero.heroStats;
  stats.attack += 500;
  stats.defense += 500;
  state::hero.heroMaxHp = 10;
  state::hero.heroHp = 10;
  stats.expToLevel = 5010;
}

}  // namespace front
