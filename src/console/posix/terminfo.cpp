// Kept apart because term.h defines macros with common names (columns, lines, ...)
// that no other file of the layer should see.
#include "console/posix/terminfo.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/render/escape_codes.h"

namespace console {

namespace {

// The repeat the renderer sends: the glyph, then CSI n b for the n more. A description
// whose "rep" is spelt otherwise (ESC g and a count byte, the count before the glyph,
// one more or one less) means another sequence or another count.
constexpr char kStandardRepeat[] = "%p1%c\x1b[%p2%{1}%-%db";

// setupterm with standard error in a pipe for the while. Standard error is the
// player's terminal, and ncurses prints there what it finds wrong in a description
// (a damaged file: "corrupt data found in convert_strings") and then goes on with
// what it could read of it. True when the description was found and ncurses had
// nothing to say; the description is then the current one.
bool SetUpInSilence(const char* term) {
  // With standard error closed the pipe below could take its number: /dev/null
  // stands in for it, which is what a closed standard error means.
  if (fcntl(STDERR_FILENO, F_GETFD) < 0 && open("/dev/null", O_WRONLY | O_CLOEXEC) < 0) {
    return false;
  }
  int said[2];
  if (pipe(said) != 0) return false;
  for (const int end : said) {
    // Never waited on: a long message loses its tail, an empty pipe reads nothing.
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, O_NONBLOCK);
  }
  std::fflush(stderr);
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  bool found = false;
  bool quiet = false;
  if (saved >= 0 && dup2(said[1], STDERR_FILENO) == STDERR_FILENO) {
    int status = 0;
    // setupterm only reads the description (and asks the descriptor for the window's
    // size): it writes nothing to the terminal. Any status but 1 means there is no
    // usable description.
    found = setupterm(term, STDOUT_FILENO, &status) == OK && status == 1;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    std::clearerr(stderr);  // a message too long for the pipe failed to write
    char byte = 0;
    quiet = read(said[0], &byte, 1) <= 0;
  }
  if (saved >= 0) close(saved);
  close(said[0]);
  close(said[1]);
  if (found && !quiet) del_curterm(cur_term);
  return found && quiet;
}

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
  if (!CopyWhole(tiparm(set, kLightGreyCursor), text.set) || !CopyWhole(reset, text.reset)) {
    text = CursorColourText{};
  }
}

}  // namespace

TerminalCapabilities ReadTerminfo(const char* term, CursorColourText* cursorColour) {
  if (term == nullptr || term[0] == '\0' || !SetUpInSilence(term)) return {};
  TerminalCapabilities capabilities;
  capabilities.backColourErase = tigetflag(const_cast<char*>("bce")) > 0;
  const char* rep = tigetstr(const_cast<char*>("rep"));
  capabilities.repeat = rep != nullptr && rep != reinterpret_cast<char*>(-1) &&
                        std::strcmp(rep, kStandardRepeat) == 0;
  if (cursorColour != nullptr) ReadCursorColour(*cursorColour);
  // Nothing else is asked of the description: it is let go at once.
  del_curterm(cur_term);
  return capabilities;
}

}  // namespace console
