// The portable half of the cell console's route: key records from the console's key
// events, and the flush that hands the console the rows that changed.
#include "console/windows/cell_console.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/notice.h"
#include "console/render/code_page.h"

namespace console {

namespace {

constexpr std::uint32_t kAltBits = kRightAltPressed | kLeftAltPressed;
constexpr std::uint32_t kCtrlBits = kRightCtrlPressed | kLeftCtrlPressed;
constexpr std::uint32_t kModifierBits = kAltBits | kCtrlBits | kShiftPressed;

// The game knows its keys by their scan codes on the US layout, which the console
// reports as the key's place: on a German keyboard the key marked Z is where the US
// Y is. A key that types a Latin letter is that letter's key; with Ctrl (which types
// a control character) the layout's virtual key names the letter. A layout without
// Latin letters (Cyrillic, Greek) names its keys' virtual keys by their US places,
// so they keep their places.
ScanCode LetterKeyScanCode(std::uint16_t virtualKeyCode, char16_t character,
                           std::uint16_t scanCode) {
  if (character >= 'a' && character <= 'z') return kLetterScan[character - u'a'];
  if (character >= 'A' && character <= 'Z') return kLetterScan[character - u'A'];
  if (virtualKeyCode >= 'A' && virtualKeyCode <= 'Z') return kLetterScan[virtualKeyCode - 'A'];
  return static_cast<ScanCode>(scanCode & 0xFF);
}

bool IsLowSurrogate(char16_t character) {
  return character >= 0xDC00 && character <= 0xDFFF;
}

// A digit of the keypad: with Num Lock on, or off (then the keypad's keys report
// their arrow, Home and other keys, which the grey keys report as extended).
bool IsKeypadDigit(std::uint16_t virtualKeyCode, std::uint32_t controlKeyState) {
  if (virtualKeyCode >= kVkKeypad0 && virtualKeyCode <= kVkKeypad0 + 9) return true;
  if ((controlKeyState & kEnhancedKey) != 0) return false;
  switch (virtualKeyCode) {
    case kVkInsert:
    case kVkEnd:
    case kVkDown:
    case kVkPageDown:
    case kVkLeft:
    case kVkClear:
    case kVkRight:
    case kVkHome:
    case kVkUp:
    case kVkPageUp:
      return true;
    default:
      return false;
  }
}

// The window cannot show the game: the notice, wrapped to the window, on the
// console's black over the whole window. Sent once for each size.
void ShowNotice(CellPresenter& p, CellConsole& console, WindowSize window) {
  if (!p.notice.Put(window)) return;
  char text[kNoticeRoom];
  const std::size_t length = NoticeText(window, text);
  const int columns = std::min<int>(window.columns, kMaxColumns);
  Cell line[kMaxColumns];
  WrapNotice(text, length, std::min<int>(window.rows, kMaxRows), static_cast<std::size_t>(columns),
             [&](int row, const char* words, std::size_t count) {
               std::fill(line, line + columns, kBlankCell);
               for (std::size_t i = 0; i < count; ++i) {
                 if (words[i] != kKeepTogether)
                   line[i].character = static_cast<std::uint8_t>(words[i]);
               }
               console.WriteCells(0, row, line, columns);
             });
  p.unknown = true;  // the picture comes back whole
}

void Cursor(CellPresenter& p, CellConsole& console, int column, int row, bool visible) {
  const int shown = visible ? 1 : 0;
  if (p.cursorColumn == column && p.cursorRow == row && p.cursorShown == shown) return;
  console.PlaceCursor(column, row, visible);
  p.cursorColumn = column;
  p.cursorRow = row;
  p.cursorShown = shown;
}

}  // namespace

bool TakesConsoleKeyEvent(bool keyDown, std::uint16_t virtualKeyCode, char16_t character,
                          std::uint32_t controlKeyState) {
  if (!keyDown) return virtualKeyCode == kVkAlt && character != 0;
  if (IsLowSurrogate(character)) return false;
  const bool altAlone = (controlKeyState & kAltBits) != 0 && (controlKeyState & kCtrlBits) == 0;
  return !(altAlone && character == 0 && IsKeypadDigit(virtualKeyCode, controlKeyState));
}

KeyRecord KeyRecordOfConsoleKey(std::uint16_t virtualKeyCode, std::uint16_t scanCode,
                                char16_t character, std::uint32_t controlKeyState) {
  // A character on the release of Alt was composed, not typed on a key of its own.
  const bool composed = virtualKeyCode == kVkAlt && character != 0;
  KeyRecord key;
  key.virtualKeyCode = composed ? 0 : virtualKeyCode;
  key.scanCode = LetterKeyScanCode(virtualKeyCode, character, composed ? 0 : scanCode);
  key.character = character < 0x80 ? static_cast<std::uint8_t>(character)
                                   : CodePageByteOf(static_cast<char32_t>(character));
  std::uint32_t modifiers = controlKeyState & kModifierBits;
  const bool printable = character >= 0x20 && character != 0x7F;
  // AltGr is Ctrl with Alt to the console; what it types is a character like any
  // other (the @ of a German keyboard), not a Ctrl or Alt key.
  if ((modifiers & kCtrlBits) != 0 && (modifiers & kAltBits) != 0 && printable) {
    modifiers &= ~(kCtrlBits | kAltBits);
  }
  if (composed) modifiers &= ~(kCtrlBits | kAltBits);
  key.modifiers = modifiers;
  return key;
}

void ForgetConsole(CellPresenter& presenter) {
  presenter.unknown = true;
  presenter.notice.Take();
  presenter.cursorColumn = -1;
  presenter.cursorRow = -1;
  presenter.cursorShown = -1;
}

void PresentCells(CellPresenter& p, const ScreenBuffer& screen, CellConsole& console,
                  WindowSize window) {
  if (WindowTooSmall(window)) {
    ShowNotice(p, console, window);
    Cursor(p, console, 0, 0, false);
    return;
  }
  p.notice.Take();
  const int rows = std::min({screen.rows, static_cast<int>(window.rows), kMaxRows});
  const int columns = std::min({screen.columns, static_cast<int>(window.columns), kMaxColumns});
  const std::size_t rowBytes = sizeof(Cell) * static_cast<std::size_t>(columns);
  for (int row = 0; row < rows; ++row) {
    const Cell* model = screen.cells[row];
    Cell* shown = p.shown[row];
    if (!p.unknown && std::memcmp(model, shown, rowBytes) == 0) continue;
    // One stretch a row, from its first changed cell to its last.
    int first = 0;
    int last = columns - 1;
    if (!p.unknown) {
      while (model[first] == shown[first]) ++first;
      while (model[last] == shown[last]) --last;
    }
    console.WriteCells(first, row, model + first, last - first + 1);
    std::memcpy(shown, model, rowBytes);
  }
  p.unknown = false;
  Cursor(p, console, std::min(ShownCursorColumn(screen), columns - 1),
         std::min(ShownCursorRow(screen), rows - 1), screen.cursorVisible);
}

}  // namespace console
