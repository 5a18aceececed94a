// Program flow from start to the world: the title menu, hero naming and test mode.
// GameMain is the first of the game's procedures to run; it calls the naming,
// which shows the intro story, then the world (RunVillage), which never returns.
#pragma once

#include <cstdint>

namespace front {

inline constexpr int kTitleLines = 14;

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
