// Hero naming, the intro and ending stories, and test mode. AskHeroName runs once,
// between the title and the village; the level-up shows the ending story once.
#include "console/console.h"
#include "game/front/front.h"
#include "game/state/game_state.h"

namespace front {

namespace {

// The story screens wait for Enter and throw the typed line away; ReadLine drains
// whatever does not fit, so the size of this scratch line does not matter.
char storyLine[32];

constexpr std::uint32_t kNameSize = sizeof(state::hero.nameInput);

// Only the four lower-case letters and nothing after them open test mode.
bool IsTestName(const char* name) {
  return name[0] == 't' && name[1] == 'e' && name[2] == 's' && name[3] == 't' && name[4] == '\0';
}

void WriteLine(const char* text) {
  console::WriteText(text);
  console::WriteNewline();
}

}  // namespace

void AskHeroName() {
  console::ClearScreen();
  console::WriteNewline();
  WriteLine("What's your name ? input test to go test_mode");
  console::WriteText("(within 8 letters) :");
  console::ReadLine(state::hero.nameInput, kNameSize);
  ShowIntroStory(state::hero.nameInput);
  // After the intro, so the story greets "test" like any other hero.
  if (IsTestName(state::hero.nameInput)) EnableTestMode();
}

void ShowIntroStory(const char* name) {
  console::ClearScreen();
  console::WriteNewline();
  console::CopyText(name, state::hero.heroName);
  console::WriteText(name);
  WriteLine(", you are just a villager       ");
  console::Pause(1000);
  WriteLine("One day, you were kidnapped by Loser Grape");
  console::Pause(1000);
  WriteLine("You are in Village of Losers");
  console::Pause(1000);
  WriteLine("Try getting back to your village !!! (Enter to continue)");
  console::ReadLine(storyLine, sizeof(storyLine));
  console::ClearScreen();
}

void ShowEndingStory() {
  console::ClearScreen();
  console::WriteNewline();
  console::WriteText(state::hero.heroName);
  WriteLine(", you defeat Loser Grape.");
  console::Pause(1000);
  WriteLine("While you kill him, you will not know how to get back.");
  console::Pause(1000);
  console::WriteText("But, you get his castle. Go and enjoy at Village of Loser!");
  console::Pause(100);
  WriteLine(" (Enter to continue)");
  console::ReadLine(storyLine, sizeof(storyLine));
  console::ClearScreen();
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
