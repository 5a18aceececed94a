// The terminal's capabilities as its terminfo description gives them. PosixTerminal
// asks once at start, for the TERM it runs under.
#pragma once

#include "console/restore_text.h"
#include "console/terminal.h"

namespace console {

// What sets the cursor's colour to the console's light grey and what gives the
// terminal's own colour back: the description's "Cs" with that colour and its "Cr",
// both empty unless it has both (a colour set must be undone at the exit). Where the
// terminal answers with its colour, the POSIX terminal puts that colour back instead.
struct CursorColourText {
  char set[40] = {};
  char reset[kCursorResetRoom] = {};
};

// Reads the description of `term` (no output, errors kept quiet): back-colour erase
// ("bce") and repeat ("rep", only in xterm's form, the one the renderer sends), and
// when asked for, the cursor colour's sequences. A missing, unreadable or damaged
// description gives the safe set and no cursor colour.
TerminalCapabilities ReadTerminfo(const char* term, CursorColourText* cursorColour = nullptr);

}  // namespace console
