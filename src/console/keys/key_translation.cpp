// TranslateKey: a key record's character, scan code, virtual key and modifiers as the
// scan code and character the game compares, where Ctrl, Alt or Shift change them.
#include "console/keys/key_translation.h"

#include "console/console.h"

namespace console {

namespace {

// The keys whose code TranslateKey replaces: the code alone, with Ctrl and with Alt.
struct SpecialKey {
  VirtualKeyCode virtualKeyCode;
  // Shift has no column: a shifted key takes the plain code. Where Ctrl or Alt has no code of its
  // own, the row repeats the plain one.
  ScanCode plain, ctrl, alt;
};
// The bound must match the number of rows: a spare entry would be zero-filled and catch records
// whose virtual key is 0, replacing their scan code with 0.
constexpr SpecialKey specialKeyTable[16] = {
    {kVkLeft, kScanLeft, kScanCtrlLeft, kScanLeft},
    {kVkRight, kScanRight, kScanCtrlRight, kScanRight},
    {kVkUp, kScanUp, kScanCtrlUp, kScanUp},
    {kVkDown, kScanDown, kScanCtrlDown, kScanDown},
    {kVkPageUp, kScanPageUp, kScanCtrlPageUp, kScanPageUp},
    {kVkPageDown, kScanPageDown, kScanCtrlPageDown, kScanPageDown},
    {kVkHome, kScanHome, kScanCtrlHome, kScanHome},
    {kVkEnd, kScanEnd, kScanCtrlEnd, kScanEnd},
    {kVkInsert, kScanInsert, kScanCtrlInsert, kScanInsert},
    {kVkDelete, kScanDelete, kScanCtrlDelete, kScanDelete},
    {kVkKeypadPlus, kScanKeypadPlus, kScanCtrlKeypadPlus, kScanKeypadPlus},
    {kVkKeypadMinus, kScanKeypadMinus, kScanCtrlKeypadMinus, kScanKeypadMinus},
    {kVkF11, kScanF11Extended, kScanF11Extended, kScanF11Extended},
    {kVkF12, kScanF12Extended, kScanF12Extended, kScanF12Extended},
    {kVkMinus, kScanMinus, kScanMinus, kScanAltMinus},
    {kVkEquals, kScanEquals, kScanEquals, kScanAltEquals},
};

}  // namespace

bool IsModifierOnly(VirtualKeyCode virtualKeyCode) {
  switch (virtualKeyCode) {
    case kVkShift:
    case kVkControl:
    case kVkAlt:
    case kVkCapsLock:
    case kVkNumLock:
    case kVkScrollLock:
      return true;
    // Any other code counts as a key, 0 included, so a record carrying only a character is not
    // filtered out.
    default:
      return false;
  }
}

TranslatedKey TranslateKey(std::uint8_t character, std::uint8_t scanCode,
                           std::uint16_t virtualKeyCode, std::uint32_t modifiers) {
  const bool ctrl = (modifiers & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  const bool alt = (modifiers & (kLeftAltPressed | kRightAltPressed)) != 0;
  const bool shift = (modifiers & kShiftPressed) != 0;
  // The table is matched on the low byte alone; the F-key and Tab tests below use the full value.
  const VirtualKeyCode code = virtualKeyCode & 0xFF;
  for (const SpecialKey& entry : specialKeyTable) {
    if (entry.virtualKeyCode != code) continue;
    // Ctrl wins over Alt. Either clears the character even where the code stays plain: Ctrl with
    // minus gives {kScanMinus, 0}.
    if (ctrl) return {entry.ctrl, 0};
    if (alt) return {entry.alt, 0};
    return {entry.plain, character};
  }
  if (!ctrl && !alt && !shift) return {scanCode, character};
  if (virtualKeyCode >= kVkF1 && virtualKeyCode <= kVkF10) {
    // Some modifier is held by now, so neither Ctrl nor Alt means Shift. The shift keeps a key's
    // distance from F1: kScanF1 + 2 with Ctrl becomes kScanCtrlF1 + 2.
    const int add = ctrl  ? kScanCtrlF1 - kScanF1
                    : alt ? kScanAltF1 - kScanF1
                          : kScanShiftF1 - kScanF1;
    return {static_cast<ScanCode>(scanCode + add), character};
  }
  // The character decides, not the virtual key, so a shifted digit that arrives as a symbol falls
  // through unchanged.
  if (character >= '0' && character <= '9') {
    if (alt) return {static_cast<ScanCode>(scanCode + (kScanAlt1 - kScan1)), 0};
    return {scanCode, character};
  }
  // Without its character, Shift+Tab differs from plain Tab, whose scan code it shares.
  if (virtualKeyCode == kVkTab && shift) return {scanCode, 0};
  return {scanCode, character};
}

}  // namespace console
