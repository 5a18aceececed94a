// What the answers to the POSIX terminal's questions (escape_codes.h's kQuestions)
// mean for what the renderer may send: shared by the POSIX terminal and the tests'
// scripted terminal, so that answers a test scripts are read as the game reads them.
// Until an answer comes the renderer uses neither the repeat nor synchronized output:
// a terminal that answers nothing (a pipe, a proxy that keeps quiet) may draw neither,
// and nothing ever waits for the answers.
#pragma once

#include <cstring>

#include "console/render/escape_codes.h"
#include "console/terminal.h"

namespace console {

// The answers in `found` that `kept` has not had yet, into `kept`: the first of each
// counts, a position only from the row asked, and nothing once the device attributes
// are in (what comes after them answers none of the questions: a report asked for by
// another program, the questions asked again after a suspend).
inline void KeepAnswers(TerminalAnswers& kept, const TerminalAnswers& found) {
  if (kept.hasAttributes) return;
  if (found.hasPosition && !kept.hasPosition && found.positionRow == kAskedRow) {
    kept.hasPosition = true;
    kept.positionRow = found.positionRow;
    kept.positionColumn = found.positionColumn;
  }
  if (found.hasSyncMode && !kept.hasSyncMode) {
    kept.hasSyncMode = true;
    kept.syncMode = found.syncMode;
  }
  if (found.hasCursorColour && !kept.hasCursorColour) {
    kept.hasCursorColour = true;
    std::memcpy(kept.cursorColour, found.cursorColour, sizeof kept.cursorColour);
    kept.cursorColourByBel = found.cursorColourByBel;
  }
  kept.hasAttributes = found.hasAttributes;
}

// What the renderer may send on a terminal described as `described` that answered
// `kept`: the repeat where the description offers it and the terminal drew the one it
// was sent, synchronized output where the terminal reports the mode as one it knows
// (1 or 2; 0 is a mode it does not know, 4 one it never turns on). Back-colour erase
// is as described: no question tells it.
inline TerminalCapabilities AnsweredCapabilities(TerminalCapabilities described,
                                                 const TerminalAnswers& kept) {
  TerminalCapabilities capabilities = described;
  capabilities.repeat =
      described.repeat && kept.hasPosition && kept.positionColumn == kRepeatDrawnColumn;
  capabilities.synchronizedOutput = kept.hasSyncMode && (kept.syncMode == 1 || kept.syncMode == 2);
  return capabilities;
}

}  // namespace console
