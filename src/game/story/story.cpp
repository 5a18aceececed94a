#include "game/story/story.h"

#include "console/console.h"
#include "game/state/game_state.h"

namespace story {

namespace {

// The story screens wait for Enter and throw the typed line away; ReadLine drains
// whatever does not fit, so the size of this scratch line does not matter.
char storyLine[32];

void WriteLine(const char* text) {
  console::WriteText(text);
  console::WriteNewline();
}

}  // namespace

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

}  // namespace story
