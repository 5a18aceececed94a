// The bytes that leave a byte terminal as a program should when it ends, for the
// POSIX terminal's restore (also sent from its crash handlers) and the page's end.
// Plain code with no library call, so a signal handler may run what it built.
#pragma once

#include "console/digits.h"
#include "console/render/escape_codes.h"
#include "console/terminal.h"

namespace console {

// Room for the longest text AppendRestoreText writes, with the alternate screen's end
// and a cursor colour's reset of up to 23 bytes (terminfo.h's CursorColourText).
inline constexpr int kRestoreTextSize = 96;

// Colours back to the terminal's own, the cursor visible (in its own colour when the
// game set one: `cursorReset`, else empty), synchronized output and bracketed paste
// ended, and, once the game has said where its picture ends
// (`exitRow` 0 or more), the cursor at the start of the row below it: the last row
// and a line feed when the picture reaches the window's bottom. Returns the end.
inline char* AppendRestoreText(char* out, int exitRow, WindowSize window,
                               const char* cursorReset = "") {
  out = AppendText(out, kRestoreColoursAndCursor.data());
  out = AppendText(out, cursorReset);
  out = AppendText(out, kRestoreMarksOff.data());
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
