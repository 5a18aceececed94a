// The bytes that leave a byte terminal as a program should when it ends, for the
// POSIX terminal's restore (also sent from its crash handlers) and the page's end.
// Plain code with no library call, so a signal handler may run what it built.
#pragma once

#include "console/digits.h"
#include "console/render/escape_codes.h"
#include "console/terminal.h"

namespace console {

// Room for a cursor colour's reset, its terminating zero included: terminfo's Cr
// (kept only where it fits, terminfo.h's CursorColourText) or the colour a terminal
// answered, put back (OSC 12, the colour and ST: at most 30 bytes).
inline constexpr int kCursorResetRoom = kColourRoom + 8;

// Room for the longest text AppendRestoreText writes (the head, a cursor colour's
// reset, both marks off and a move with a five-digit row) with the alternate screen's
// end.
inline constexpr int kRestoreTextSize = 96;
static_assert(kRestoreTextSize >=
              static_cast<int>(TextSize(kRestoreColoursAndCursor) + TextSize(kSyncEnd) +
                               TextSize(kPasteMarksOff) + TextSize(kAlternateScreenOff)) +
                  kCursorResetRoom - 1 + 12);

// Colours back to the terminal's own, the cursor visible (in its own colour when the
// game set one: `cursorReset`, else empty), synchronized output ended where the
// terminal knows it (`synchronizedOutput`: elsewhere its end is only noise, which some
// terminals log), bracketed paste ended, and, once the game has said where its picture
// ends (`exitRow` 0 or more), the cursor at the start of the row below it: the last
// row and a line feed when the picture reaches the window's bottom. Returns the end.
inline char* AppendRestoreText(char* out, int exitRow, WindowSize window, const char* cursorReset,
                               bool synchronizedOutput) {
  out = AppendText(out, kRestoreColoursAndCursor.data());
  out = AppendText(out, cursorReset);
  if (synchronizedOutput) out = AppendText(out, kSyncEnd);
  out = AppendText(out, kPasteMarksOff);
  if (exitRow >= 0) {
    const bool below = exitRow >= window.rows;
    const unsigned row = below ? window.rows : static_cast<unsigned>(exitRow) + 1;
    out = AppendText(out, "\x1b[");
    out = AppendDecimal(out, row);
    out = AppendText(out, ";1H");
    if (below) out = AppendText(out, "\r\n");
  }
  return out;
}

}  // namespace console
