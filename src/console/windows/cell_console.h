// A console that keeps its own grid of cells (the Windows console): the layer hands
// it the screen model's cells as they are, one changed stretch of a row at a time,
// and it hands back key records as the console itself reports them. No escape
// sequence is sent and no input byte decoded on this route; the screen model, the line
// editor and TranslateKey are the same as for a byte terminal.
#pragma once

#include <cstdint>

#include "console/keys/key_record.h"
#include "console/notice.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"

namespace console {

class CellConsole : public Host {
 public:
  // Shows `count` cells of the model from (column, row) of the window on: each cell's
  // character as its code page glyph, its attribute as the console's own.
  virtual void WriteCells(int column, int row, const Cell* cells, int count) = 0;

  // Puts the cursor at (column, row) and shows or hides it.
  virtual void PlaceCursor(int column, int row, bool visible) = 0;

  // Takes the oldest key record that is already waiting; never blocks, false when
  // none is.
  virtual bool ReadKey(KeyRecord& key) = 0;
};

// The console's control key state bits beyond the modifiers of key_codes.h: the lock
// keys and the extended (grey) key flag, which no key record of the game carries.
inline constexpr std::uint32_t kNumLockOn = 0x0020;
inline constexpr std::uint32_t kScrollLockOn = 0x0040;
inline constexpr std::uint32_t kCapsLockOn = 0x0080;
inline constexpr std::uint32_t kEnhancedKey = 0x0100;

// Whether a key event of the console is a key for the game: a key press, or the
// release of Alt that carries the character typed while it was held (Alt and the
// keypad's digits, and how a hosted console sends a character its layout lacks).
// The keypad digits of such a character are none, and of a character in two halves
// (an emoji) only the first half counts: it stands for the whole.
bool TakesConsoleKeyEvent(bool keyDown, std::uint16_t virtualKeyCode, char16_t character,
                          std::uint32_t controlKeyState);

// The game's key record for a key event it takes, as the console reports it: virtual
// key, scan code, the UTF-16 character typed and the control key state. The
// character becomes its code page byte; half of a character in two becomes '?'. A key
// with a Latin letter on it is that letter's key of the US layout, the one the game
// knows by its scan code; on a layout without Latin letters a key keeps its place.
// Ctrl and Alt together typing a character (AltGr, which the console reports as right
// Alt and left Ctrl, or as both left keys) are that character, no Ctrl or Alt key.
KeyRecord KeyRecordOfConsoleKey(std::uint16_t virtualKeyCode, std::uint16_t scanCode,
                                char16_t character, std::uint32_t controlKeyState);

// What the layer keeps of a cell console: the cells it shows, as zeroed storage for
// the process (touched only where a window of a cell console covers it).
struct CellConsoleStorage {
  Cell shown[kMaxRows][kMaxColumns];
};

struct CellPresenter {
  explicit constexpr CellPresenter(CellConsoleStorage& storage) : shown(storage.shown) {}

  Cell (*shown)[kMaxColumns];  // the storage's rows
  bool unknown = true;         // what the console shows is unknown: send every row
  NoticeUp notice;             // the "too small" notice is up instead of the picture
  // The console's cursor as last placed (-1 unknown).
  int cursorColumn = -1;
  int cursorRow = -1;
  int cursorShown = -1;
};

// The console's contents became unknown (a new size): the next flush sends all.
void ForgetConsole(CellPresenter& presenter);
// Sends each row's changed stretch and places the cursor; sends nothing when nothing
// changed. A window too small for the game shows the notice instead, as on a byte
// terminal.
void PresentCells(CellPresenter& presenter, const ScreenBuffer& screen, CellConsole& console,
                  WindowSize window);

}  // namespace console
