#include "ncurses_replay.h"

#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

namespace bench {

namespace {

// Written after each refresh, behind ncurses' bytes: an application string, which
// ncurses itself never sends, so it cleanly ends the count of one refresh.
constexpr char kMark[] = "\x1b_morvel-frame\x1b\\";

// Reads the master side up to the next mark; the bytes before it.
std::string ReadUpToMark(int master, std::string& carry) {
  char buffer[65536];
  for (;;) {
    const std::size_t at = carry.find(kMark);
    if (at != std::string::npos) {
      std::string bytes = carry.substr(0, at);
      carry.erase(0, at + sizeof(kMark) - 1);
      return bytes;
    }
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 2000) <= 0) {
      std::fprintf(stderr, "ncurses replay: no output from the pty\n");
      std::exit(1);
    }
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) carry.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

bool HasTerminfo(const char* term) {
  FILE* sink = std::fopen("/dev/null", "w+");
  if (sink == nullptr) return false;
  SCREEN* screen = newterm(term, sink, sink);
  if (screen != nullptr) {
    endwin();
    delscreen(screen);
  }
  std::fclose(sink);
  return screen != nullptr;
}

std::vector<std::string> ReplayThroughNcurses(const std::vector<ShownScreen>& screens, int columns,
                                              int rows, const char* term) {
  std::vector<std::string> bytes;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  FILE* out = fdopen(dup(slave), "w");
  FILE* in = fdopen(dup(slave), "r");
  SCREEN* screen = newterm(term, out, in);
  if (screen == nullptr) {
    std::fprintf(stderr, "ncurses replay: newterm failed\n");
    std::exit(1);
  }
  set_term(screen);
  // The settings a full-screen program takes: no line discipline in the way, and
  // free to use every cursor motion the terminal has.
  raw();
  noecho();
  nonl();
  start_color();
  use_default_colors();

  std::map<int, short> pairs;  // (foreground + 1) * 256 + background + 1 -> pair
  auto pairFor = [&](int foreground, int background) -> short {
    const int key = (foreground + 1) * 256 + background + 1;
    auto found = pairs.find(key);
    if (found != pairs.end()) return found->second;
    const short pair = static_cast<short>(pairs.size() + 1);
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    pairs.emplace(key, pair);
    return pair;
  };

  std::string carry;
  for (const ShownScreen& shown : screens) {
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const ShownCell& cell = shown.cells[static_cast<std::size_t>(row * columns + column)];
        // An erased cell has no text: it is a blank in its colours, and a cell never
        // written is one in the terminal's own, as ncurses starts.
        const char* text = cell.text.empty() ? " " : cell.text.c_str();
        wchar_t wide[4] = {};
        if (std::mbstowcs(wide, text, 3) == static_cast<std::size_t>(-1)) {
          wide[0] = L'?';
          wide[1] = 0;
        }
        cchar_t glyph;
        setcchar(&glyph, wide, A_NORMAL, pairFor(cell.foreground, cell.background), nullptr);
        mvwadd_wch(stdscr, row, column, &glyph);
      }
    }
    wmove(stdscr, shown.cursorRow, shown.cursorColumn);
    wrefresh(stdscr);
    if (write(slave, kMark, sizeof(kMark) - 1) < 0) std::perror("write");
    bytes.push_back(ReadUpToMark(master, carry));
  }
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  close(slave);
  close(master);
  return bytes;
}

}  // namespace bench
