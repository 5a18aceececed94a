// The forest maze and the three special places off it: a loop per screen, entered
// from the door the hero used, and the pictures they draw. The village's forest door
// enters RunForest1. Only the world's own files and the tests include this.
#pragma once

#include <cstdint>

#include "state/frame.h"
#include "state/game_state.h"

namespace world {

extern const state::ArtTable forestArt;
extern const state::ArtTable slimeHomeArt;
extern const state::ArtTable cemeteryArt;
extern const state::ArtTable castleArt;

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

}  // namespace world
