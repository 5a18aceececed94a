// Kept apart because term.h defines macros with common names (columns, lines, ...)
// that no other file of the layer should see.
#include "console/terminfo.h"

#include <curses.h>
#include <term.h>

namespace console {

TerminalCapabilities ReadTerminfo(const char* term) {
  int status = 0;
  // setupterm only reads the description (and asks the descriptor for the window's
  // size): it writes nothing. Any status but 1 means there is no usable description.
  if (term == nullptr || term[0] == '\0' || setupterm(term, 1, &status) != OK || status != 1)
    return {};
  TerminalCapabilities capabilities;
  capabilities.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  char* rep = tigetstr(const_cast<char*>("rep"));
  capabilities.repeat = rep != nullptr && rep != reinterpret_cast<char*>(-1);
  // Nothing else is asked of the description: it is let go at once.
  del_curterm(cur_term);
  return capabilities;
}

}  // namespace console
