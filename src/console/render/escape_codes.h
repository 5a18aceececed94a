// The escape sequences the game sends, as bytes: colour changes (SGR), cursor moves,
// the fixed marks and erases, and the texts the terminals send as they take the
// terminal and give it back (the game's own screen, the paste marks, the restore).
// Plain functions of numbers into a caller's buffer and constants, with nothing of the
// screen or the terminal in them, so each one's bytes can be checked by a table
// (tests/escape_codes_test.cpp). The renderer and the terminals pick which to send;
// this file only knows how each is spelt, each fixed sequence once. With the code page
// (code_page.h) it is the bottom of the renderer's files: it calls none of them.
#pragma once

#include <algorithm>
#include <array>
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
inline constexpr char kResetColours[] = "\x1b[0m";  // the terminal's own colours back
// The game's own screen, apart from the shell's (which the terminal keeps with its
// cursor), and the shell's back.
inline constexpr char kAlternateScreenOn[] = "\x1b[?1049h";
inline constexpr char kAlternateScreenOff[] = "\x1b[?1049l";
// Bracketed paste: pasted text comes marked as such, so that it never acts as keys.
inline constexpr char kPasteMarksOn[] = "\x1b[?2004h";
inline constexpr char kPasteMarksOff[] = "\x1b[?2004l";

// The length of a fixed sequence, counted by the compiler.
template <std::size_t N>
constexpr std::size_t TextSize(const char (&)[N]) {
  return N - 1;
}
template <std::size_t N>
constexpr std::size_t TextSize(const std::array<char, N>&) {
  return N - 1;
}

// Fixed sequences one after the other, joined by the compiler into one text (with its
// terminating zero), so that what goes out in one write is spelt from the names above.
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> JoinTexts(const char (&... texts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> joined{};
  char* at = joined.data();
  ((at = std::copy_n(texts, N - 1, at)), ...);
  return joined;
}

// What the POSIX terminal sends as it takes the terminal: the game's own screen, and
// pasted text marked.
inline constexpr auto kEnterGameScreen = JoinTexts(kAlternateScreenOn, kPasteMarksOn);
// The same after a stop the game did not see coming: the terminal may still be on the
// game's screen, or another program has left it meanwhile. Leaving first puts the
// shell's screen and cursor back either way, so entering saves them again; entering
// twice would make a terminal with one saved cursor keep the game's instead.
inline constexpr auto kReenterGameScreen =
    JoinTexts(kAlternateScreenOff, kAlternateScreenOn, kPasteMarksOn);
// The head of the restore text (restore_text.h): the terminal's own colours and its
// cursor shown.
inline constexpr auto kRestoreColoursAndCursor = JoinTexts(kResetColours, kShowCursor);

// The questions the POSIX terminal asks as it takes the terminal, sent behind the
// enter text on the game's own screen, which the first picture clears. A terminal
// description says what the terminal it names can do, but most terminals call
// themselves xterm: the answers say what this one does.
//
// A glyph at the start of row 2 and one repeat of it, then where the cursor is: in
// column 3 where the repeat was drawn, in column 2 where it was not. Row 2, because a
// report from row 1 (CSI 1 ; 2 R) is what F3 with Shift sends.
inline constexpr char kAskRepeatDrawn[] = "\x1b[2Hx\x1b[1b\x1b[6n";
inline constexpr int kAskedRow = 2;
inline constexpr int kRepeatDrawnColumn = 3;
// The cursor's colour (OSC 12), to be given back exactly on the way out.
inline constexpr char kAskCursorColour[] = "\x1b]12;?\a";
// Whether synchronized output is known (DECRQM for mode 2026).
inline constexpr char kAskSyncMode[] = "\x1b[?2026$p";
// The device attributes (DA1), which every terminal answers, and answers after the
// questions before it: once it is in, no other answer is still to come.
inline constexpr char kAskAttributes[] = "\x1b[c";
inline constexpr auto kQuestions =
    JoinTexts(kAskRepeatDrawn, kAskCursorColour, kAskSyncMode, kAskAttributes);
// The cursor's colour set (OSC 12) to the console's light grey, the colour of its text
// before any is set, in X's rgb: form as the terminals take it; and the ends such a
// command may have (terminals answer with either, and take either).
inline constexpr char kCursorColourStart[] = "\x1b]12;";
inline constexpr char kLightGreyCursor[] = "rgb:c0/c0/c0";
inline constexpr char kBellEnd[] = "\a";
inline constexpr char kStringEnd[] = "\x1b\\";
// The game's screen entered and the questions asked, in one write.
inline constexpr auto kEnterAndAsk = JoinTexts(kAlternateScreenOn, kPasteMarksOn, kAskRepeatDrawn,
                                               kAskCursorColour, kAskSyncMode, kAskAttributes);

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
