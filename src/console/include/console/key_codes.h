// The codes of a key press as the console reports them: the PC keyboard's scan codes,
// the virtual key codes, and the modifier bits. The key decoder builds its key records
// from them, TranslateKey maps them, and the game compares the scan codes it reads
// (console::kScanUp and the others) against them.
#pragma once

#include <cstdint>

namespace console {

// A PC keyboard scan code, also what PollKey and WaitKey report after TranslateKey;
// 0 when nothing was read.
using ScanCode = std::uint8_t;

// The scan codes of the keys a terminal can send (US layout). Letters are not listed
// one by one: their codes run along the keyboard's rows from kScanQ, kScanA and kScanZ.
inline constexpr ScanCode kScanEscape = 0x01;
inline constexpr ScanCode kScan1 = 0x02;  // the digit row runs 1 .. 9, then 0
inline constexpr ScanCode kScan0 = 0x0B;
inline constexpr ScanCode kScanMinus = 0x0C;
inline constexpr ScanCode kScanEquals = 0x0D;
inline constexpr ScanCode kScanBackspace = 0x0E;
inline constexpr ScanCode kScanTab = 0x0F;
inline constexpr ScanCode kScanQ = 0x10;  // Q W E R T Y U I O P
inline constexpr ScanCode kScanLeftBracket = 0x1A;
inline constexpr ScanCode kScanRightBracket = 0x1B;
inline constexpr ScanCode kScanEnter = 0x1C;
inline constexpr ScanCode kScanA = 0x1E;  // A S D F G H J K L
inline constexpr ScanCode kScanS = 0x1F;
inline constexpr ScanCode kScanSemicolon = 0x27;
inline constexpr ScanCode kScanQuote = 0x28;
inline constexpr ScanCode kScanBackquote = 0x29;
inline constexpr ScanCode kScanBackslash = 0x2B;
inline constexpr ScanCode kScanZ = 0x2C;  // Z X C V B N M
inline constexpr ScanCode kScanComma = 0x33;
inline constexpr ScanCode kScanPeriod = 0x34;
inline constexpr ScanCode kScanSlash = 0x35;  // the keypad's / too
inline constexpr ScanCode kScanKeypadMultiply = 0x37;
inline constexpr ScanCode kScanSpace = 0x39;
inline constexpr ScanCode kScanF1 = 0x3B;  // F1 .. F10 in a row
inline constexpr ScanCode kScanHome = 0x47;
inline constexpr ScanCode kScanUp = 0x48;
inline constexpr ScanCode kScanPageUp = 0x49;
inline constexpr ScanCode kScanKeypadMinus = 0x4A;
inline constexpr ScanCode kScanLeft = 0x4B;
inline constexpr ScanCode kScanBegin = 0x4C;  // the keypad's 5
inline constexpr ScanCode kScanRight = 0x4D;
inline constexpr ScanCode kScanKeypadPlus = 0x4E;
inline constexpr ScanCode kScanEnd = 0x4F;
inline constexpr ScanCode kScanDown = 0x50;
inline constexpr ScanCode kScanPageDown = 0x51;
inline constexpr ScanCode kScanInsert = 0x52;
inline constexpr ScanCode kScanDelete = 0x53;  // the keypad's . too
inline constexpr ScanCode kScanF11 = 0x57;
inline constexpr ScanCode kScanF12 = 0x58;

// The codes TranslateKey gives keys whose plain scan code does not tell the modifier:
// the console's extended codes.
inline constexpr ScanCode kScanShiftF1 = 0x54;  // Shift+F1 .. Shift+F10 in a row
inline constexpr ScanCode kScanCtrlF1 = 0x5E;   // Ctrl+F1 .. Ctrl+F10
inline constexpr ScanCode kScanAltF1 = 0x68;    // Alt+F1 .. Alt+F10
inline constexpr ScanCode kScanCtrlLeft = 0x73;
inline constexpr ScanCode kScanCtrlRight = 0x74;
inline constexpr ScanCode kScanCtrlEnd = 0x75;
inline constexpr ScanCode kScanCtrlPageDown = 0x76;
inline constexpr ScanCode kScanCtrlHome = 0x77;
inline constexpr ScanCode kScanAlt1 = 0x78;  // Alt+1 .. Alt+9, then Alt+0
inline constexpr ScanCode kScanAltMinus = 0x82;
inline constexpr ScanCode kScanAltEquals = 0x83;
inline constexpr ScanCode kScanCtrlPageUp = 0x84;
inline constexpr ScanCode kScanF11Extended = 0x85;
inline constexpr ScanCode kScanF12Extended = 0x86;
inline constexpr ScanCode kScanCtrlUp = 0x8D;
inline constexpr ScanCode kScanCtrlKeypadMinus = 0x8E;
inline constexpr ScanCode kScanCtrlKeypadPlus = 0x90;
inline constexpr ScanCode kScanCtrlDown = 0x91;
inline constexpr ScanCode kScanCtrlInsert = 0x92;
inline constexpr ScanCode kScanCtrlDelete = 0x93;

// A virtual key code: which key, whatever the layout's character. Digits and letters
// are their own upper-case ASCII codes ('0' .. '9', 'A' .. 'Z').
using VirtualKeyCode = std::uint16_t;

inline constexpr VirtualKeyCode kVkBack = 0x08;
inline constexpr VirtualKeyCode kVkTab = 0x09;
inline constexpr VirtualKeyCode kVkClear = 0x0C;  // the keypad's 5, Begin
inline constexpr VirtualKeyCode kVkReturn = 0x0D;
inline constexpr VirtualKeyCode kVkShift = 0x10;
inline constexpr VirtualKeyCode kVkControl = 0x11;
inline constexpr VirtualKeyCode kVkAlt = 0x12;
inline constexpr VirtualKeyCode kVkCapsLock = 0x14;
inline constexpr VirtualKeyCode kVkEscape = 0x1B;
inline constexpr VirtualKeyCode kVkSpace = 0x20;
inline constexpr VirtualKeyCode kVkPageUp = 0x21;
inline constexpr VirtualKeyCode kVkPageDown = 0x22;
inline constexpr VirtualKeyCode kVkEnd = 0x23;
inline constexpr VirtualKeyCode kVkHome = 0x24;
inline constexpr VirtualKeyCode kVkLeft = 0x25;
inline constexpr VirtualKeyCode kVkUp = 0x26;
inline constexpr VirtualKeyCode kVkRight = 0x27;
inline constexpr VirtualKeyCode kVkDown = 0x28;
inline constexpr VirtualKeyCode kVkInsert = 0x2D;
inline constexpr VirtualKeyCode kVkDelete = 0x2E;
inline constexpr VirtualKeyCode kVkKeypad0 = 0x60;  // keypad 0 .. 9 in a row
inline constexpr VirtualKeyCode kVkKeypadMultiply = 0x6A;
inline constexpr VirtualKeyCode kVkKeypadPlus = 0x6B;
inline constexpr VirtualKeyCode kVkKeypadMinus = 0x6D;
inline constexpr VirtualKeyCode kVkKeypadPeriod = 0x6E;
inline constexpr VirtualKeyCode kVkKeypadSlash = 0x6F;
inline constexpr VirtualKeyCode kVkF1 = 0x70;  // F1 .. F12 in a row
inline constexpr VirtualKeyCode kVkF10 = 0x79;
inline constexpr VirtualKeyCode kVkF11 = 0x7A;
inline constexpr VirtualKeyCode kVkF12 = 0x7B;
inline constexpr VirtualKeyCode kVkNumLock = 0x90;
inline constexpr VirtualKeyCode kVkScrollLock = 0x91;
inline constexpr VirtualKeyCode kVkSemicolon = 0xBA;
inline constexpr VirtualKeyCode kVkEquals = 0xBB;
inline constexpr VirtualKeyCode kVkComma = 0xBC;
inline constexpr VirtualKeyCode kVkMinus = 0xBD;
inline constexpr VirtualKeyCode kVkPeriod = 0xBE;
inline constexpr VirtualKeyCode kVkSlash = 0xBF;
inline constexpr VirtualKeyCode kVkBackquote = 0xC0;
inline constexpr VirtualKeyCode kVkLeftBracket = 0xDB;
inline constexpr VirtualKeyCode kVkBackslash = 0xDC;
inline constexpr VirtualKeyCode kVkRightBracket = 0xDD;
inline constexpr VirtualKeyCode kVkQuote = 0xDE;

// Modifier bits of a key record, as the console reports them.
inline constexpr std::uint32_t kRightAltPressed = 0x0001;
inline constexpr std::uint32_t kLeftAltPressed = 0x0002;
inline constexpr std::uint32_t kRightCtrlPressed = 0x0004;
inline constexpr std::uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr std::uint32_t kShiftPressed = 0x0010;

}  // namespace console
