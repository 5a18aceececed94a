#include "console/keys/key_decoder.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "console/render/code_page.h"

namespace console {

namespace {

struct KeyCode {
  VirtualKeyCode virtualKeyCode;
  ScanCode scanCode;
};

constexpr KeyCode kUp{kVkUp, kScanUp}, kDown{kVkDown, kScanDown}, kLeft{kVkLeft, kScanLeft},
    kRight{kVkRight, kScanRight};
constexpr KeyCode kHome{kVkHome, kScanHome}, kEnd{kVkEnd, kScanEnd},
    kPageUp{kVkPageUp, kScanPageUp}, kPageDown{kVkPageDown, kScanPageDown};
constexpr KeyCode kInsert{kVkInsert, kScanInsert}, kDelete{kVkDelete, kScanDelete},
    kBegin{kVkClear, kScanBegin};
constexpr KeyCode kTab{kVkTab, kScanTab}, kEnter{kVkReturn, kScanEnter},
    kBackspace{kVkBack, kScanBackspace};
constexpr KeyCode kEscapeKey{kVkEscape, kScanEscape};

constexpr KeyCode FunctionKey(int n) {  // n = 1..12
  const auto virtualKeyCode = static_cast<VirtualKeyCode>(kVkF1 + n - 1);
  if (n <= 10) return {virtualKeyCode, static_cast<ScanCode>(kScanF1 + n - 1)};
  return {virtualKeyCode, n == 11 ? kScanF11 : kScanF12};
}

// The PC keyboard (US layout) behind each printable ASCII character, and whether
// Shift is down for it.
struct PrintableKey {
  KeyCode code;
  bool shift;
};

// The keys that type a printable character other than a letter: the character
// alone and with Shift.
struct CharacterKey {
  char plain, shifted;
  KeyCode code;
};
constexpr CharacterKey kCharacterKeys[] = {
    {'1', '!', {'1', kScan1}},
    {'2', '@', {'2', kScan1 + 1}},
    {'3', '#', {'3', kScan1 + 2}},
    {'4', '$', {'4', kScan1 + 3}},
    {'5', '%', {'5', kScan1 + 4}},
    {'6', '^', {'6', kScan1 + 5}},
    {'7', '&', {'7', kScan1 + 6}},
    {'8', '*', {'8', kScan1 + 7}},
    {'9', '(', {'9', kScan1 + 8}},
    {'0', ')', {'0', kScan0}},
    {'-', '_', {kVkMinus, kScanMinus}},
    {'=', '+', {kVkEquals, kScanEquals}},
    {'[', '{', {kVkLeftBracket, kScanLeftBracket}},
    {']', '}', {kVkRightBracket, kScanRightBracket}},
    {'\\', '|', {kVkBackslash, kScanBackslash}},
    {';', ':', {kVkSemicolon, kScanSemicolon}},
    {'\'', '"', {kVkQuote, kScanQuote}},
    {'`', '~', {kVkBackquote, kScanBackquote}},
    {',', '<', {kVkComma, kScanComma}},
    {'.', '>', {kVkPeriod, kScanPeriod}},
    {'/', '?', {kVkSlash, kScanSlash}},
    {' ', ' ', {kVkSpace, kScanSpace}},  // a blank with Shift is still a plain blank
};

PrintableKey KeyOfCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') {
    return {{static_cast<VirtualKeyCode>('A' + c - 'a'), kLetterScan[c - 'a']}, false};
  }
  if (c >= 'A' && c <= 'Z') return {{c, kLetterScan[c - 'A']}, true};
  for (const CharacterKey& key : kCharacterKeys) {
    if (c == static_cast<std::uint8_t>(key.plain)) return {key.code, false};
    if (c == static_cast<std::uint8_t>(key.shifted)) return {key.code, true};
  }
  return {{0, 0}, false};
}

void Push(KeyDecoder& d, KeyQueue& keys, KeyCode code, std::uint8_t character,
          std::uint32_t modifiers) {
  PushKey(keys, KeyRecord{code.virtualKeyCode, code.scanCode, character, modifiers, d.inPaste});
}

// The xterm modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
std::uint32_t ModifiersOf(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  std::uint32_t modifiers = 0;
  if (bits & 1) modifiers |= kShiftPressed;
  if (bits & (2 | 8)) modifiers |= kLeftAltPressed;
  if (bits & 4) modifiers |= kLeftCtrlPressed;
  return modifiers;
}

// The control bytes that Ctrl with a key other than a letter sends: the key's own
// character, the byte as the key record's character, and whether Shift is down.
struct ControlByte {
  std::uint8_t byte;
  char key;
  std::uint8_t character;
  bool shift;
};
constexpr ControlByte kControlBytes[] = {
    {0x00, ' ', 0, false},                               // Ctrl+Space
    {0x1C, '\\', 0x1C, false},                           // Ctrl+backslash
    {0x1D, ']', 0x1D, false},  {0x1E, '6', 0x1E, true},  // Ctrl+^, on Shift+6
    {0x1F, '-', 0x1F, true},                             // Ctrl+_, on Shift+-
};

// A byte outside any sequence: printable characters, and the control bytes keys send.
void GroundKey(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte, std::uint32_t extra) {
  if (byte >= 0x20 && byte < 0x7F) {
    const PrintableKey key = KeyOfCharacter(byte);
    Push(d, keys, key.code, byte, (key.shift ? kShiftPressed : 0) | extra);
  } else if (byte == '\r' || byte == '\n') {  // tmux sends LF for keypad Enter
    Push(d, keys, kEnter, byte, extra);
  } else if (byte == 0x7F || byte == 0x08) {
    Push(d, keys, kBackspace, 0x08, extra);
  } else if (byte == '\t') {
    Push(d, keys, kTab, '\t', extra);
  } else if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl+A .. Ctrl+Z
    Push(d, keys, {static_cast<VirtualKeyCode>('A' + byte - 1), kLetterScan[byte - 1]}, byte,
         kLeftCtrlPressed | extra);
  } else {
    for (const ControlByte& control : kControlBytes) {
      if (control.byte != byte) continue;
      const std::uint32_t shift = control.shift ? kShiftPressed : 0;
      Push(d, keys, KeyOfCharacter(static_cast<std::uint8_t>(control.key)).code, control.character,
           kLeftCtrlPressed | shift | extra);
    }
  }
}

// Parses "n;m" parameters from `from` on; false when they are not plain numbers
// (private markers such as '<' or '?' belong to reports, not keys).
bool Numbers(const KeyDecoder& d, int* values, int& count, int from = 0) {
  count = 0;
  int value = -1;
  for (int i = from; i < d.parameterLength; ++i) {
    const char c = d.parameters[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 9999) return false;
    } else if (c == ';') {
      if (count == 3) return false;
      values[count++] = value < 0 ? 1 : value;
      value = -1;
    } else {
      return false;
    }
  }
  if (value >= 0 || count > 0) {
    if (count == 4) return false;
    values[count++] = value < 0 ? 1 : value;
  }
  return true;
}

// A key named in a sequence by its final letter or its number.
template <typename Name>
struct NamedKey {
  Name name;
  KeyCode code;
};

// Finds `name` in `table`; false when it names none of the keys there.
template <typename Name, std::size_t size>
bool FindKey(const NamedKey<Name> (&table)[size], Name name, KeyCode& code) {
  for (const NamedKey<Name>& key : table) {
    if (key.name != name) continue;
    code = key.code;
    return true;
  }
  return false;
}

// The keys named by the final letter of CSI A or SS3 A.
constexpr NamedKey<char> kLetterFinals[] = {
    {'A', kUp},
    {'B', kDown},
    {'C', kRight},
    {'D', kLeft},
    {'H', kHome},
    {'F', kEnd},
    {'E', kBegin},
    {'P', FunctionKey(1)},
    {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)},
    {'S', FunctionKey(4)},
};

bool LetterKey(char final, KeyCode& code) {
  return FindKey(kLetterFinals, final, code);
}

// The keys named by the number of CSI n ~. The paste marks 200 and 201 are none.
constexpr NamedKey<int> kTildeNumbers[] = {
    {1, kHome},  // the Linux console, tmux, screen
    {7, kHome},  // rxvt
    {4, kEnd},
    {8, kEnd},
    {2, kInsert},
    {3, kDelete},
    {5, kPageUp},
    {6, kPageDown},
    {11, FunctionKey(1)},
    {12, FunctionKey(2)},
    {13, FunctionKey(3)},
    {14, FunctionKey(4)},
    {15, FunctionKey(5)},
    {17, FunctionKey(6)},
    {18, FunctionKey(7)},
    {19, FunctionKey(8)},
    {20, FunctionKey(9)},
    {21, FunctionKey(10)},
    {23, FunctionKey(11)},
    {24, FunctionKey(12)},
};

bool TildeKey(int number, KeyCode& code) {
  return FindKey(kTildeNumbers, number, code);
}

// The private marker a report's parameters start with ('?', '>', '<', '='), 0 for none.
char PrivateMarker(const KeyDecoder& d) {
  const char first = d.parameterLength > 0 ? d.parameters[0] : '\0';
  return first >= '<' && first <= '?' ? first : '\0';
}

// The terminal's answers to the questions it was asked (terminal.h's TerminalAnswers):
// kept as data, never a key. True when the sequence is one of them. Each kind keeps
// the first that came since the layer last took them.
bool TakeAnswer(KeyDecoder& d, char final) {
  TerminalAnswers& answers = d.answers;
  const char marker = PrivateMarker(d);
  // The device attributes: a list of any length, so possibly longer than the room.
  if (final == 'c' && marker == '?' && d.intermediate == 0) {
    answers.hasAttributes = true;
    return true;
  }
  int values[4] = {};
  int count = 0;
  if (final == 'y' && d.intermediate == '$') {
    // A mode's report (DECRPM): CSI ? mode ; state $ y, or without the '?' for an ANSI
    // mode. Only synchronized output's is an answer; none is a key.
    if (!d.overflow && marker == '?' && Numbers(d, values, count, 1) && count == 2 &&
        values[0] == 2026 && !answers.hasSyncMode) {
      answers.hasSyncMode = true;
      answers.syncMode = values[1];
    }
    return true;
  }
  // The cursor's position from any row but the first: from the first it is what F3
  // with a modifier sends, and the questions ask from row 2.
  if (final == 'R' && marker == '\0' && d.intermediate == 0 && !d.overflow &&
      Numbers(d, values, count) && count == 2 && values[0] != 1) {
    if (!answers.hasPosition) {
      answers.hasPosition = true;
      answers.positionRow = values[0];
      answers.positionColumn = values[1];
    }
    return true;
  }
  return false;
}

void DispatchCsi(KeyDecoder& d, KeyQueue& keys, char final) {
  if (TakeAnswer(d, final)) return;
  if (d.overflow || d.intermediate) return;
  int values[4] = {};
  int count = 0;
  if (!Numbers(d, values, count)) return;
  KeyCode code{};
  if (final >= 'a' && final <= 'd' && count == 0) {  // rxvt: Shift+arrow
    LetterKey(static_cast<char>(final - 'a' + 'A'), code);
    Push(d, keys, code, 0, kShiftPressed);
    return;
  }
  if (final == 'Z' && count == 0) {  // Shift+Tab
    Push(d, keys, kTab, '\t', kShiftPressed);
    return;
  }
  if (LetterKey(final, code)) {
    // Plain (CSI A) or modified (CSI 1;5A). F1-F4 come as CSI only when modified.
    if (count > 2 || (count >= 1 && values[0] != 1)) return;
    const bool function = final >= 'P' && final <= 'S';
    if (function && count < 2) return;
    Push(d, keys, code, 0, ModifiersOf(count == 2 ? values[1] : 1));
    return;
  }
  if (final == '~' && count == 1 && (values[0] == 200 || values[0] == 201)) {
    // What comes between the paste marks is text the player pasted, not keys pressed.
    d.inPaste = values[0] == 200;
    return;
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (count < 1 || count > 2 || !TildeKey(values[0], code)) return;
    std::uint32_t modifiers = ModifiersOf(count == 2 ? values[1] : 1);
    if (final == '$') modifiers |= kShiftPressed;  // rxvt
    if (final == '^') modifiers |= kLeftCtrlPressed;
    if (final == '@') modifiers |= kLeftCtrlPressed | kShiftPressed;
    Push(d, keys, code, 0, modifiers);
  }
}

// The keypad in application mode: SS3 and a final byte for each key.
struct KeypadFinal {
  char final;
  KeyCode code;
  char character;
};
constexpr KeypadFinal kKeypadFinals[] = {
    {'M', kEnter, '\r'},
    {'k', {kVkKeypadPlus, kScanKeypadPlus}, '+'},
    {'l', {kVkKeypadPlus, kScanKeypadPlus}, '+'},  // the Linux console
    {'m', {kVkKeypadMinus, kScanKeypadMinus}, '-'},
    {'j', {kVkKeypadMultiply, kScanKeypadMultiply}, '*'},
    {'o', {kVkKeypadSlash, kScanSlash}, '/'},
    {'n', {kVkKeypadPeriod, kScanDelete}, '.'},
    {'X', {kVkEquals, kScanEquals}, '='},
    // The digits 0 to 9, each on the scan code of the key it doubles as.
    {'p', {kVkKeypad0, kScanInsert}, '0'},
    {'q', {kVkKeypad0 + 1, kScanEnd}, '1'},
    {'r', {kVkKeypad0 + 2, kScanDown}, '2'},
    {'s', {kVkKeypad0 + 3, kScanPageDown}, '3'},
    {'t', {kVkKeypad0 + 4, kScanLeft}, '4'},
    {'u', {kVkKeypad0 + 5, kScanBegin}, '5'},
    {'v', {kVkKeypad0 + 6, kScanRight}, '6'},
    {'w', {kVkKeypad0 + 7, kScanHome}, '7'},
    {'x', {kVkKeypad0 + 8, kScanUp}, '8'},
    {'y', {kVkKeypad0 + 9, kScanPageUp}, '9'},
};

void DispatchSs3(KeyDecoder& d, KeyQueue& keys, char final) {
  if (d.overflow || d.intermediate) return;
  int values[4] = {};
  int count = 0;
  if (!Numbers(d, values, count)) return;
  // Some old terminals put the modifier straight after SS3: ESC O 5 A.
  const std::uint32_t modifiers = ModifiersOf(count >= 1 ? values[count - 1] : 1);
  KeyCode code{};
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl+arrow
    LetterKey(static_cast<char>(final - 'a' + 'A'), code);
    Push(d, keys, code, 0, kLeftCtrlPressed | modifiers);
    return;
  }
  if (LetterKey(final, code)) {
    Push(d, keys, code, 0, modifiers);
    return;
  }
  for (const KeypadFinal& key : kKeypadFinals) {
    if (key.final != final) continue;
    Push(d, keys, key.code, static_cast<std::uint8_t>(key.character), modifiers);
    return;
  }
}

void Ground(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte);

void StartSequence(KeyDecoder& d, DecoderMode mode) {
  d.mode = mode;
  d.parameterLength = 0;
  d.overflow = false;
  d.intermediate = 0;
}

// Whether the parameters so far are one plain number, as in the keys rxvt ends with
// '$' (CSI 2 $, Shift+Insert); a mode's report has two, or a private marker first.
bool OneNumber(const KeyDecoder& d) {
  if (d.parameterLength == 0) return false;
  for (int i = 0; i < d.parameterLength; ++i) {
    if (d.parameters[i] < '0' || d.parameters[i] > '9') return false;
  }
  return true;
}

void StartUtf8(KeyDecoder& d, std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    d.codePoint = byte & 0x1F;
    d.utf8Needed = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    d.codePoint = byte & 0x0F;
    d.utf8Needed = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    d.codePoint = byte & 0x07;
    d.utf8Needed = 3;
  } else {
    return;  // stray continuation, raw C1, or a byte UTF-8 never uses: dropped
  }
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  d.utf8Low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
  d.utf8High = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
  d.utf8Broken = false;
  d.mode = DecoderMode::kUtf8;
}

// The bytes after ESC that start a terminal's string: OSC, DCS, SOS, PM and APC.
// A terminal sends such strings when it answers a query; nothing in them is a key.
bool StartsString(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

// The 8-bit form of ESC and a byte (0x9B is ESC [, 0x9D is ESC ]...), 0 for none. A
// terminal sends these once something switched its 8-bit controls on; a byte
// 0x80-0x9F inside a UTF-8 character is a continuation byte, never one of these.
std::uint8_t SevenBitOf(std::uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F ? static_cast<std::uint8_t>(byte - 0x40) : 0;
}

// A terminal's string starts: everything up to its end mark is dropped.
void StartString(KeyDecoder& d, std::uint8_t introducer) {
  d.mode = DecoderMode::kString;
  d.introducer = introducer;
  d.stringLength = 0;
  d.stringOverflow = false;
  d.stringUtf8Needed = 0;
}

// A C1 control outside a character: CSI and SS3 start their sequences, OSC, DCS, SOS,
// PM and APC a string; the rest (a stray ST among them) start nothing and are dropped.
void C1Control(KeyDecoder& d, std::uint8_t byte) {
  const std::uint8_t seven = SevenBitOf(byte);
  if (seven == '[') {
    StartSequence(d, DecoderMode::kCsi);
  } else if (seven == 'O') {
    StartSequence(d, DecoderMode::kSs3);
  } else if (StartsString(seven)) {
    StartString(d, seven);
  }
}

void Ground(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (byte == 0x1B) {
    d.mode = DecoderMode::kEscape;
  } else if (SevenBitOf(byte) != 0) {
    C1Control(d, byte);
  } else if (byte >= 0x80) {
    StartUtf8(d, byte);
  } else {
    GroundKey(d, keys, byte, 0);
  }
}

// The byte after an ESC: a sequence starts, or the ESC was Alt for a key, or the
// Escape key itself.
void AfterEscape(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (byte == '[') {
    StartSequence(d, DecoderMode::kCsi);
  } else if (StartsString(byte)) {
    d.mode = DecoderMode::kStringStart;  // a string, or Alt with that key: what follows tells
    d.introducer = byte;
  } else if (byte == 'O') {
    StartSequence(d, DecoderMode::kSs3);
  } else if (byte == 0x1B) {
    // ESC ESC: the first is the Escape key, the second a new start.
    Push(d, keys, kEscapeKey, 0x1B, 0);
  } else if (byte == '\t') {
    d.mode = DecoderMode::kGround;
    Push(d, keys, kTab, '\t', kShiftPressed);  // the Linux console's Shift+Tab
  } else if (byte < 0x80) {
    d.mode = DecoderMode::kGround;
    GroundKey(d, keys, byte, kLeftAltPressed);  // Alt+key
  } else {
    d.mode = DecoderMode::kGround;
    Push(d, keys, kEscapeKey, 0x1B, 0);
    Ground(d, keys, byte);
  }
}

// The final byte of a CSI or SS3 sequence: its key, if it names one of ours.
void EndSequence(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  const bool csi = d.mode == DecoderMode::kCsi;
  d.mode = DecoderMode::kGround;
  if (csi && byte == '[' && d.parameterLength == 0 && !d.intermediate) {
    d.mode = DecoderMode::kLinuxF;
  } else if (csi && byte == 'M' && d.parameterLength == 0 && !d.intermediate) {
    // A mouse report: button, column and row follow, each a byte of any value (X10),
    // or a UTF-8 character where the value is past 95 (mode 1005, columns 96 on).
    d.mode = DecoderMode::kMouse;
    d.mouseFields = 3;
    d.mouseLead = false;
  } else if (csi) {
    DispatchCsi(d, keys, static_cast<char>(byte));
  } else {
    DispatchSs3(d, keys, static_cast<char>(byte));
  }
}

// A byte inside a CSI or SS3 sequence.
void InSequence(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (byte == 0x1B) {
    d.mode = DecoderMode::kEscape;  // broken off: a new start
  } else if (byte >= 0x30 && byte <= 0x3F) {
    if (d.parameterLength < kParameterSize) {
      d.parameters[d.parameterLength++] = static_cast<char>(byte);
    } else {
      d.overflow = true;
    }
  } else if (byte == '$' && d.mode == DecoderMode::kCsi && d.intermediate == 0 && OneNumber(d)) {
    // rxvt ends Shift+Insert and the like with '$'. After anything else '$' is the
    // intermediate of a mode's report, CSI ? 2026 ; 2 $ y, whose 'y' is no key either.
    d.mode = DecoderMode::kGround;
    DispatchCsi(d, keys, '$');
  } else if (byte >= 0x20 && byte <= 0x2F) {
    d.intermediate = byte;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    EndSequence(d, keys, byte);
  } else {
    // A control byte or a non-ASCII byte cannot be part of a key sequence: the
    // sequence is dropped, the byte read afresh.
    d.mode = DecoderMode::kGround;
    Ground(d, keys, byte);
  }
}

// The byte after ESC [ [: the Linux console's F1 to F5.
void AfterLinuxF(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  d.mode = DecoderMode::kGround;
  if (byte >= 'A' && byte <= 'E') {
    Push(d, keys, FunctionKey(byte - 'A' + 1), 0, 0);
  } else if (byte == 0x1B) {
    d.mode = DecoderMode::kEscape;
  }
}

// A byte of a mouse report, taken whatever it is. A field that starts with a two-byte
// UTF-8 lead takes the continuation after it too; a byte that is no continuation shows
// the lead was an X10 value of its own (a column past 161), and starts the next field.
void InMouseReport(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (d.mouseLead) {
    d.mouseLead = false;
    if (byte >= 0x80 && byte <= 0xBF) {  // the field's last byte
      if (d.mouseFields == 0) d.mode = DecoderMode::kGround;
      return;
    }
    if (d.mouseFields == 0) {
      d.mode = DecoderMode::kGround;
      Ground(d, keys, byte);
      return;
    }
  }
  --d.mouseFields;
  if (byte >= 0xC2 && byte <= 0xDF) {
    d.mouseLead = true;
  } else if (d.mouseFields == 0) {
    d.mode = DecoderMode::kGround;
  }
}

// A byte of a terminal's string kept for the answer it may be.
void KeepStringByte(KeyDecoder& d, std::uint8_t byte) {
  if (d.stringLength < kStringTextSize) {
    d.stringText[d.stringLength++] = static_cast<char>(byte);
  } else {
    d.stringOverflow = true;
  }
}

// Whether `text` of `length` bytes is a colour in X's form (rgb: and hex digits
// between slashes) that fits the answer's room: it goes back to the terminal as it
// came on the way out, so nothing else may pass.
bool ColourInXForm(const char* text, int length) {
  if (length <= 4 || length >= kColourRoom || std::memcmp(text, "rgb:", 4) != 0) return false;
  for (int i = 4; i < length; ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '/') return false;
  }
  return true;
}

// The end of a terminal's string (BEL, or else ST): the cursor's colour where it is
// OSC 12's answer; every string is dropped.
void EndString(KeyDecoder& d, bool byBel) {
  d.mode = DecoderMode::kGround;
  constexpr int kPrefix = 3;  // "12;"
  const char* colour = d.stringText + kPrefix;
  const int length = d.stringLength - kPrefix;
  if (d.introducer != ']' || d.stringOverflow || d.answers.hasCursorColour ||
      d.stringLength < kPrefix || std::memcmp(d.stringText, "12;", kPrefix) != 0 ||
      !ColourInXForm(colour, length)) {
    return;
  }
  TerminalAnswers& answers = d.answers;
  answers.hasCursorColour = true;
  std::memcpy(answers.cursorColour, colour, static_cast<std::size_t>(length));
  answers.cursorColour[length] = '\0';
  answers.cursorColourByBel = byBel;
}

// The byte after ESC ] (or P, X, ^, _). Every string a terminal sends goes on with a
// printable byte; any other byte (Enter, Backspace, another ESC...) shows that the ESC
// was Alt held with that key, and the byte is read afresh.
void AfterStringStart(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) {
    StartString(d, d.introducer);
    KeepStringByte(d, byte);
    return;
  }
  d.mode = DecoderMode::kGround;
  GroundKey(d, keys, d.introducer, kLeftAltPressed);
  Ground(d, keys, byte);
}

// A byte of a terminal's string: all of it is dropped, up to BEL or ST (ESC and a
// backslash, or 0x9C). A 0x9C that a UTF-8 lead went before is part of a character
// (a window title's "Ü"), not the end; a CSI or a string's start outside a character
// broke the string off, as an ESC does, and starts anew.
void InString(KeyDecoder& d, std::uint8_t byte) {
  if (d.stringUtf8Needed > 0 && byte >= 0x80 && byte <= 0xBF) {
    --d.stringUtf8Needed;
    KeepStringByte(d, byte);
    return;
  }
  d.stringUtf8Needed = 0;
  const std::uint8_t seven = SevenBitOf(byte);
  if (byte == 0x07) {
    EndString(d, true);
  } else if (byte == 0x1B) {
    d.mode = DecoderMode::kStringEscape;
  } else if (seven == '\\') {
    EndString(d, false);
  } else if (seven == '[' || seven == 'O' || StartsString(seven)) {
    C1Control(d, byte);
  } else {
    if (byte >= 0xC2 && byte <= 0xF4) d.stringUtf8Needed = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    KeepStringByte(d, byte);
  }
}

// The byte after an ESC inside a terminal's string: a backslash completes ST; anything
// else broke the string off, and the ESC starts something new (a key typed after a
// string whose end was lost).
void AfterStringEscape(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (byte == '\\') {
    EndString(d, false);
    return;
  }
  d.mode = DecoderMode::kEscape;
  AfterEscape(d, keys, byte);
}

// A continuation byte of a UTF-8 character; the whole character becomes its code
// page byte.
void InCharacter(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  if (byte < 0x80 || byte > 0xBF) {
    d.mode = DecoderMode::kGround;  // broken character: dropped
    Ground(d, keys, byte);
    return;
  }
  // A continuation byte out of the lead's range (an overlong form, a surrogate) breaks
  // the character, but it and the rest of its continuations stay the character's: a
  // 0x90 or 0x9B among them is no 8-bit control.
  if (byte < d.utf8Low || byte > d.utf8High) d.utf8Broken = true;
  d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
  d.utf8Low = 0x80;
  d.utf8High = 0xBF;
  if (--d.utf8Needed == 0) {
    d.mode = DecoderMode::kGround;
    if (!d.utf8Broken) Push(d, keys, {0, 0}, CodePageByteOf(d.codePoint), 0);
  }
}

void Step(KeyDecoder& d, KeyQueue& keys, std::uint8_t byte) {
  switch (d.mode) {
    case DecoderMode::kGround:
      Ground(d, keys, byte);
      return;
    case DecoderMode::kEscape:
      AfterEscape(d, keys, byte);
      return;
    case DecoderMode::kCsi:
    case DecoderMode::kSs3:
      InSequence(d, keys, byte);
      return;
    case DecoderMode::kLinuxF:
      AfterLinuxF(d, keys, byte);
      return;
    case DecoderMode::kUtf8:
      InCharacter(d, keys, byte);
      return;
    case DecoderMode::kMouse:
      InMouseReport(d, keys, byte);
      return;
    case DecoderMode::kStringStart:
      AfterStringStart(d, keys, byte);
      return;
    case DecoderMode::kString:
      InString(d, byte);
      return;
    case DecoderMode::kStringEscape:
      AfterStringEscape(d, keys, byte);
      return;
  }
}

// A terminal's string that has been silent for kStringTimeoutMs lost its end mark:
// it is dropped, and what comes next is typed again.
void EndStaleString(KeyDecoder& d, std::uint64_t nowMs) {
  if (InTerminalString(d) && nowMs - d.lastByteMs >= kStringTimeoutMs) {
    d.mode = DecoderMode::kGround;
  }
}

// A paste whose closing mark has not come after kPasteTimeoutMs of silence is over:
// looked at before new bytes are read and before a tail expires, so neither the
// bytes nor an Escape key the tail becomes count as pasted.
void EndSilentPaste(KeyDecoder& d, std::uint64_t nowMs) {
  if (d.inPaste && nowMs - d.lastByteMs >= kPasteTimeoutMs) d.inPaste = false;
}

}  // namespace

void ResetDecoder(KeyDecoder& decoder) {
  decoder = KeyDecoder{};
}

void FeedBytes(KeyDecoder& decoder, KeyQueue& keys, const unsigned char* bytes, std::size_t count,
               std::uint64_t nowMs) {
  if (count == 0) return;
  // Bytes after a long silence are typed, even if a paste's closing mark was lost.
  EndSilentPaste(decoder, nowMs);
  EndStaleString(decoder, nowMs);
  for (std::size_t i = 0; i < count; ++i) {
    Step(decoder, keys, bytes[i]);
  }
  decoder.lastByteMs = nowMs;
}

void ExpireTail(KeyDecoder& decoder, KeyQueue& keys, std::uint64_t nowMs) {
  EndSilentPaste(decoder, nowMs);
  EndStaleString(decoder, nowMs);
  if (decoder.mode == DecoderMode::kGround || InTerminalString(decoder)) return;
  if (nowMs - decoder.lastByteMs < kEscapeTimeoutMs) return;
  if (decoder.mode == DecoderMode::kEscape) Push(decoder, keys, kEscapeKey, 0x1B, 0);
  if (decoder.mode == DecoderMode::kStringStart) {
    GroundKey(decoder, keys, decoder.introducer, kLeftAltPressed);  // Alt+], Alt+Shift+P...
  }
  decoder.mode = DecoderMode::kGround;
}

}  // namespace console
