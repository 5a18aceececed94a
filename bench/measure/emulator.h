// A terminal emulator on its own (libvterm, as the recorder's pseudo-terminal uses):
// fed a stream, it tells what it shows. The measurement program and the yardstick's
// test check the fewest-bytes streams with it.
#pragma once

#include <string>
#include <string_view>

#include "shown_screen.h"

struct VTerm;
struct VTermScreen;

namespace bench {

class Emulator {
 public:
  Emulator(int columns, int rows);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void Feed(std::string_view bytes);
  ShownScreen Shown() const;

 private:
  int columns_;
  int rows_;
  bool cursorVisible_ = true;
  VTerm* vt_;
  VTermScreen* screen_;
};

// The first cell where the two screens look different, as "column,row", "cursor" when
// only the cursor differs where it shows, or "" when they look the same.
std::string FirstDifference(const ShownScreen& a, const ShownScreen& b, int columns, int rows);

}  // namespace bench
