// The world: the village hub, the map frame loop every map screen runs, hero
// movement and sprite, the forest maze, the special places and the random
// encounters that every step in the wild may start. The title's program flow
// enters it through RunVillage; the world calls down into the battle.
#pragma once

#include <cstdint>

#include "state/frame.h"
#include "state/game_state.h"

namespace world {

extern const state::ArtTable villageArt;
extern const state::ArtTable forestArt;
extern const state::ArtTable slimeHomeArt;
extern const state::ArtTable cemeteryArt;
extern const state::ArtTable castleArt;

// Village and the map loop.
void RunVillage();
void HandleMoveKey(std::uint8_t scanCode);
void DrawHero(std::uint8_t column, std::uint8_t facing);
void DrawHeroHere();
void SetHeroX(std::uint8_t column);
void SetEncounters(std::uint8_t value);
void LoadVillageArt();

// Forest maze and special places.
void RunForest1();
void RunForest2();
void RunForest3();
void RunForest4();
void RunForest5();
void RunForest6();
void RunForest7();
void RunSlimeHome();
void RunCemetery();
void RunCastle();
void DrawDepthMarks(std::uint8_t count);
void SayNotSlime();
void SetZone(state::Zone value);
void LoadForestArt();
void LoadSlimeHomeArt();
void LoadCemeteryArt();
void LoadCastleArt();

// Random encounters.
void RollEncounter();
void RollSlimeEncounter();
void RollCemeteryEncounter();

}  // namespace world
