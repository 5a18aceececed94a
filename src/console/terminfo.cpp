// Kept apart because term.h defines macros with common names (columns, lines, ...)
// that no other file of the layer should see.
#include "console/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace console {

namespace {

// The console's light grey, the colour of its text before any is set, as a colour
// specification the terminals with "Cs" take.
constexpr char kLightGrey[] = "rgb:c0/c0/c0";

// A string capability of the description; null when it has none.
const char* StringCapability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// `text` into `target` when it fits whole; false (and nothing) when it does not.
template <std::size_t size>
bool CopyWhole(const char* text, char (&target)[size]) {
  if (text == nullptr || std::strlen(text) >= size) return false;
  std::strcpy(target, text);
  return true;
}

void ReadCursorColour(CursorColourText& text) {
  const char* set = StringCapability("Cs");
  const char* reset = StringCapability("Cr");
  if (set == nullptr || reset == nullptr) return;
  // tiparm copes with a string parameter; the C library's tparm may not.
  if (!CopyWhole(tiparm(set, kLightGrey), text.set) || !CopyWhole(reset, text.reset)) {
    text = CursorColourText{};
  }
}

}  // namespace

TerminalCapabilities ReadTerminfo(const char* term, CursorColourText* cursorColour) {
  int status = 0;
  // setupterm only reads the description (and asks the descriptor for the window's
  // size): it writes nothing. Any status but 1 means there is no usable description.
  if (term == nullptr || term[0] == '\0' || setupterm(term, 1, &status) != OK || status != 1)
    return {};
  TerminalCapabilities capabilities;
  capabilities.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  char* rep = tigetstr(const_cast<char*>("rep"));
  capabilities.repeat = rep != nullptr && rep != reinterpret_cast<char*>(-1);
  if (cursorColour != nullptr) ReadCursorColour(*cursorColour);
  // Nothing else is asked of the description: it is let go at once.
  del_curterm(cur_term);
  return capabilities;
}

}  // namespace console
