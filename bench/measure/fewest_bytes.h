// The fewest-bytes yardstick: for one flush, a stream of (nearly) the fewest bytes
// that takes a terminal from the screen it showed before to the one it shows after,
// cell for cell (text, and the colours a cell shows: a blank shows only its
// background). The measurement program sets the game's bytes against it per terminal
// class; the streams are real, so it can feed them to an emulator and check them.
//
// What a stream may use: text (UTF-8), cursor motion (CUP, CUU/CUD/CUF/CUB, CR, LF,
// BS, CHA, VPA), SGR in the renderer's family (30-37/90-97, 40-47/100-107, reset), and
// by class erase (EL, ECH, ED) and repeat (CSI n b). The cursor counts only where it
// shows: a stream shows or hides it as the screen after has it (DECTCEM), and moves it
// to its place at the end when it shows; a hidden cursor stays wherever the last cell
// put it.
#pragma once

#include <cstddef>
#include <string>

#include "shown_screen.h"

namespace bench {

enum class TerminalClass {
  kSafe,              // an erase fills with the terminal's own colours: used after SGR 0 only
  kBackColour,        // an erase fills with the current background (bce)
  kBackColourRepeat,  // bce, and CSI n b repeats the glyph just written
};

// What the terminal is left with after a stream: the cursor (column -1 when unknown,
// after a write to the last column leaves a wrap pending) and the colours set.
struct StreamState {
  int column = 0;
  int row = 0;
  int foreground = -1;
  int background = -1;
};

// What the search may leave out or must do beyond its class, to tell how much each
// way of the renderer's costs.
struct SearchOptions {
  bool placeHiddenCursor = false;  // the cursor moved to its place even when hidden
  bool eraseScreen = true;         // ED (to the end of the screen, or all of it) tried
};

struct FewestStream {
  std::string bytes;
  std::size_t cost = 0;  // what the search counted; equal to bytes.size()
  StreamState end;
};

// The fewest bytes from `before` to `after` (both `columns` x `rows`), starting from
// `start` and using what `terminal` allows. Rows are drawn top to bottom.
FewestStream FewestBytes(const ShownScreen& before, const ShownScreen& after, int columns, int rows,
                         TerminalClass terminal, const StreamState& start,
                         const SearchOptions& options = {});

// A fresh terminal: no cell written, the terminal's own colours.
ShownScreen FreshScreen(int columns, int rows);

// Whether the player can tell the two cells apart.
bool LooksSame(const ShownCell& a, const ShownCell& b);

}  // namespace bench
