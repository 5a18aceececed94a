// The escape sequences the renderer sends, as bytes: colour changes (SGR), cursor
// moves and the fixed marks and erases. Plain functions of numbers into a caller's
// buffer, with nothing of the screen or the terminal in them, so each one's bytes can
// be checked by a table (tests/escape_codes_test.cpp). The renderer picks which to
// send; this file only knows how each is spelt. With the code page (code_page.h) it is
// the bottom of the renderer's files: it calls none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace console {

// What an attribute on the terminal is after a reset (SGR 0): the terminal's own
// colours, distinct from all 256 console attributes. The model never holds it.
inline constexpr std::uint16_t kTerminalColours = 0x100;

// Room for the longest sequence any encoder below writes.
inline constexpr std::size_t kEscapeRoom = 32;

// The fixed sequences.
inline constexpr char kSyncBegin[] = "\x1b[?2026h";  // synchronized output: hold the picture
inline constexpr char kSyncEnd[] = "\x1b[?2026l";    // and show it
inline constexpr char kHideCursor[] = "\x1b[?25l";
inline constexpr char kShowCursor[] = "\x1b[?25h";
inline constexpr char kEraseLine[] = "\x1b[K";     // from the cursor to the line's end
inline constexpr char kEraseBelow[] = "\x1b[J";    // from the cursor to the window's end
inline constexpr char kEraseWindow[] = "\x1b[2J";  // the whole window, the cursor stays
// The whole window cleared from a reset: in the console's light grey on black, or in
// the terminal's own colours.
inline constexpr char kClearInBlack[] = "\x1b[0;37;40m\x1b[H\x1b[2J";
inline constexpr char kClearInOwnColours[] = "\x1b[0m\x1b[H\x1b[2J";

// The length of a fixed sequence, counted by the compiler.
template <std::size_t N>
constexpr std::size_t TextSize(const char (&)[N]) {
  return N - 1;
}

// Copies a fixed sequence into `out`; returns its length.
template <std::size_t N>
std::size_t PutText(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return N - 1;
}

// "ESC [ n X", with n left out when it is 1.
std::size_t Sequence(int n, char final, char* out);
// The length of "ESC [ n X" with n left out when it is 1.
std::size_t SequenceSize(int n);

// The SGR code of one console colour (blue 1, green 2, red 4, bright 8): foreground
// 30-37 or 90-97, background 40-47 or 100-107.
int ColourCode(int nibble, bool background);

// The SGR that takes the terminal from attribute `from` (-1: unknown) to `to`, which
// differ.
std::size_t Sgr(int from, std::uint16_t to, char* out);

// Moves to (column, row), counted from 0, whatever is known of the cursor.
std::size_t AbsoluteMove(int column, int row, char* out);
// From row `from` to `row`, the column kept.
std::size_t VerticalMove(int from, int row, char* out);
// From column `from` (-1: unknown) to `column` on the same row.
std::size_t HorizontalMove(int from, int column, char* out);
// The shortest way from the cursor at (fromColumn, fromRow) (-1: unknown) to
// (column, row): the absolute move, or the vertical and horizontal moves from a known
// row.
std::size_t ShortestMove(int fromColumn, int fromRow, int column, int row, char* out);

}  // namespace console
