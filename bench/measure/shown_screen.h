// What the terminal shows after a flush, as the measurement program keeps it: the
// recorder fills it from the emulator, the ncurses replay and the fewest-bytes
// yardstick read it. Apart from the recorder so that the yardstick builds without the
// pseudo-terminal harness.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One cell as the terminal shows it: its text in UTF-8 (empty when never written)
// and its colours, -1 for the terminal's own.
struct ShownCell {
  std::string text;
  int foreground = -1;
  int background = -1;
};

struct ShownScreen {
  std::vector<ShownCell> cells;  // row by row
  int cursorColumn = 0;
  int cursorRow = 0;
  bool cursorVisible = false;
};

}  // namespace bench
