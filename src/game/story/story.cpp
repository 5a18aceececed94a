#include "story/story.h"

#include "console/console.h"
#include "state/game_state.h"

namespace story {

namespace {

// A line of the story ends its sentence: it is said as it appears.
void WriteLine(const char* text) {
  console::WriteText(text);
  console::WriteNewline();
  console::EndWords();
}

void SayLine(const char* text) {
  console::BeginWords();
  WriteLine(text);
}

// The line that waits: the focus stands on its Enter.
void WriteEnterLine(const char* text) {
  console::WriteText(text);
  console::WriteText(" (");
  console::FocusHere();
  WriteLine("Enter to continue)");
}

// A story ends on the player's Enter and leaves the console cleared. The typed line
// is thrown away and ReadLine drains whatever does not fit, so the size of this
// scratch line does not matter.
void AwaitEnterAndClear() {
  char line[32];
  console::SetKeyGuide(console::KeyGuide::kStory);
  console::ReadLine(line, sizeof(line));
  console::ClearScreen();
}

}  // namespace

void ShowIntroStory(const char* name) {
  console::ClearScreen();
  console::WriteNewline();
  console::CopyText(name, state::hero.heroName);
  console::BeginWords();
  console::WriteText(name);
  WriteLine(", you are just a villager       ");
  console::Pause(1000);
  SayLine("One day, you were kidnapped by Loser Grape");
  console::Pause(1000);
  SayLine("You are in Village of Losers");
  console::Pause(1000);
  console::BeginWords();
  WriteEnterLine("Try getting back to your village !!!");
  AwaitEnterAndClear();
}

void ShowEndingStory() {
  console::ClearScreen();
  console::WriteNewline();
  console::BeginWords();
  console::WriteText(state::hero.heroName);
  WriteLine(", you defeat Loser Grape.");
  console::Pause(1000);
  SayLine("While you kill him, you will not know how to get back.");
  console::Pause(1000);
  console::BeginWords();
  console::WriteText("But, you get his castle. Go and enjoy at Village of Loser!");
  console::Pause(100);
  WriteEnterLine("");
  AwaitEnterAndClear();
}

}  // namespace story
