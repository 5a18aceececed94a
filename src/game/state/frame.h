// The 16-row frame buffer through which every full-screen picture is composed and
// printed, the picture loader, and the row erasers that all screens share.
// Screen loops compose into frameBuffer, then RenderFrame prints it from (0, 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace state {

inline constexpr int kFrameRows = 16;
inline constexpr int kFrameRowSize = 52;  // up to 51 characters and the terminator
inline constexpr int kArtRows = 11;

// A picture: 11 row texts of at most 51 characters, for frame rows 0 to 10.
struct ArtTable {
  const char* rows[kArtRows];
};

// Row widths of a picture, rows 0 to 10.
using ArtWidths = std::array<std::size_t, kArtRows>;

constexpr std::size_t TextWidth(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// The check that keeps a picture at the row widths its screen was drawn for; every
// picture asserts it where it is defined. A row's trailing blanks are what cover the
// last frame's sprite and messages, so a row cut short would leave them behind.
constexpr bool ArtHasWidths(const ArtTable& art, const ArtWidths& widths) {
  for (std::size_t row = 0; row < widths.size(); ++row) {
    if (TextWidth(art.rows[row]) != widths[row]) return false;
  }
  return true;
}

// A member of GameState (game_state.h), reachable as state::frame.
struct FrameState {
  char frameBuffer[kFrameRows][kFrameRowSize] = {};  // every row empty at start
  int frameRow = 0;                                  // the row the composing operations write next
};

extern const char frameMargin[];  // 4 blanks before every printed row
extern const char blankLine[];    // 94 blanks: erases a screen row from the cursor

void ClearFrame();
void RenderFrame();
void LoadArt(const ArtTable& table);

// Erasing a row from a column: blankLine written there in the current colour, the
// cursor back on that column. The three erasers below do it from column 0.
void EraseRowFrom(std::uint8_t column, std::uint8_t row);
void ClearMessageLine();
void ClearHelpLine();
void ClearBattleArea();

}  // namespace state
