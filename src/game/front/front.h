// Program flow from start to the world: the title menu, hero naming and test mode.
// GameMain is the first of the game's procedures to run; it calls the naming,
// which shows the intro story, then the world (RunVillage), which never returns.
#pragma once

#include <cstdint>

namespace front {

inline constexpr int kTitleLines = 14;

// The title menu's own state.
struct TitleState {
  std::uint8_t menuChoice = 0;    // 0 START selected, 1 EXIT selected, 2 START chosen
  std::uint8_t blinkCounter = 0;  // frames composed in the current blink cycle, 0..33
  std::uint8_t titleKey = 0;      // scan code handed to the latest ComposeTitle
};
extern TitleState title;

extern const char* const titleArt[kTitleLines];
extern const char startHighlight[];
extern const char exitHighlight[];

void GameMain();
void RunTitleMenu();
bool ComposeTitle(std::uint8_t key);
void HandleTitleKey();

void AskHeroName();
void EnableTestMode();

}  // namespace front
