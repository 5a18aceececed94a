// The terminal's capabilities as its terminfo description gives them. PosixTerminal
// asks once at start, for the TERM it runs under.
#pragma once

#include "console/terminal.h"

namespace console {

// Reads the description of `term` (no output, errors kept quiet): back-colour erase
// ("bce") and repeat ("rep", only in xterm's form, the one the renderer sends). A
// missing, unreadable or damaged description gives the safe set.
TerminalCapabilities ReadTerminfo(const char* term);

}  // namespace console
