/*
 * Turns the bytes a terminal sends for key presses into key records like those of a PC console:
 * virtual key code, scan code, character and modifiers. FeedBytes runs the bytes one by one
 * through Step, a state machine whose state lives in the caller's KeyDecoder, so a sequence may be
 * split across reads. Finished keys go through Push into a ring queue, which TakeKey empties
 * oldest first. An Escape byte may be a key of its own or the start of a sequence, and only time
 * can settle which, so the caller must also run ExpireTail, with times from the clock it gives
 * FeedBytes.
 */
#include "console/key_decoder.h"

#include "console/code_page.h"
#include "console/console.h"

namespace console {

namespace {

// The part of a key record that depends on the key alone; Push adds the character and the
// modifiers.
struct KeyCode {
  std::uint16_t virtualKeyCode;
  std::uint8_t scanCode;
};

constexpr KeyCode kUp{0x26, 0x48}, kDown{0x28, 0x50}, kLeft{0x25, 0x4B}, kRight{0x27, 0x4D};
constexpr KeyCode kHome{0x24, 0x47}, kEnd{0x23, 0x4F}, kPageUp{0x21, 0x49}, kPageDown{0x22, 0x51};
constexpr KeyCode kInsert{0x2D, 0x52}, kDelete{0x2E, 0x53}, kBegin{0x0C, 0x4C};
constexpr KeyCode kTab{kVkTab, 0x0F}, kEnter{kVkReturn, 0x1C}, kBackspace{kVkBack, 0x0E};
constexpr KeyCode kEscapeKey{kVkEscape, 0x01};

// The virtual key codes run on through F12, but the scan codes only through F10: n = 10 gives 0x79
// and 0x44, while n = 11 gives 0x7A and 0x57, which the sum would miss.
KeyCode FunctionKey(int n) {  // n = 1..12
  if (n <= 10) return {static_cast<std::uint16_t>(0x6F + n), static_cast<std::uint8_t>(0x3A + n)};
  return {static_cast<std::uint16_t>(0x6F + n), static_cast<std::uint8_t>(n == 11 ? 0x57 : 0x58)};
}

// The PC keyboard (US layout) behind each printable ASCII character: virtual key
// code, scan code, and whether Shift is down for it.
struct PrintableKey {
  std::uint8_t virtualKeyCode;
  std::uint8_t scanCode;
  bool shift;
};

// Indexed by the letter's place in the alphabet, for typed letters and for the Ctrl+letter bytes
// alike. It has to be a table because scan codes follow the keyboard's rows, not the alphabet.
constexpr std::uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// GroundKey passes only 0x20 to 0x7E, and each of these has an answer here; the zero record at the
// end is for other bytes. A letter's virtual key code is its capital in both cases, so only
// `shift` tells 'a' from 'A'.
PrintableKey KeyOfCharacter(std::uint8_t c) {
  if (c >= 'a' && c <= 'z')
    return {static_cast<std::uint8_t>('A' + c - 'a'), kLetterScan[c - 'a'], false};
  if (c >= 'A' && c <= 'Z') return {c, kLetterScan[c - 'A'], true};
  // '1' gives scan code 0x02 and '9' gives 0x0A; '0' comes after 9 on the keyboard, not before 1,
  // so it has its own case.
  if (c >= '1' && c <= '9') return {c, static_cast<std::uint8_t>(0x02 + c - '1'), false};
  switch (c) {
    case '0':
      return {'0', 0x0B, false};
    case ' ':
      return {0x20, 0x39, false};
    case '!':
      return {'1', 0x02, true};
    case '@':
      return {'2', 0x03, true};
    case '#':
      return {'3', 0x04, true};
    case '$':
      return {'4', 0x05, true};
    case '%':
      return {'5', 0x06, true};
    case '^':
      return {'6', 0x07, true};
    case '&':
      return {'7', 0x08, true};
    case '*':
      return {'8', 0x09, true};
    case '(':
      return {'9', 0x0A, true};
    case ')':
      return {'0', 0x0B, true};
    case '-':
      return {0xBD, 0x0C, false};
    case '_':
      return {0xBD, 0x0C, true};
    case '=':
      return {0xBB, 0x0D, false};
    case '+':
      return {0xBB, 0x0D, true};
    case '[':
      return {0xDB, 0x1A, false};
    case '{':
      return {0xDB, 0x1A, true};
    case ']':
      return {0xDD, 0x1B, false};
    case '}':
      return {0xDD, 0x1B, true};
    case '\\':
      return {0xDC, 0x2B, false};
    case '|':
      return {0xDC, 0x2B, true};
    case ';':
      return {0xBA, 0x27, false};
    case ':':
      return {0xBA, 0x27, true};
    case '\'':
      return {0xDE, 0x28, false};
    case '"':
      return {0xDE, 0x28, true};
    case '`':
      return {0xC0, 0x29, false};
    case '~':
      return {0xC0, 0x29, true};
    case ',':
      return {0xBC, 0x33, false};
    case '<':
      return {0xBC, 0x33, true};
    case '.':
      return {0xBE, 0x34, false};
    case '>':
      return {0xBE, 0x34, true};
    case '/':
      return {0xBF, 0x35, false};
    case '?':
      return {0xBF, 0x35, true};
    default:
      return {0, 0, false};
  }
}

// Adds a key behind the newest one. When the queue is full the new key is lost and the older ones
// stay. Each record notes whether it came inside a paste, so the paste state must be right before
// the key is pushed.
void Push(KeyDecoder& d, KeyCode code, std::uint8_t character, std::uint32_t modifiers) {
  if (d.queueCount == kKeyQueueSize) return;  // nobody reads that far behind
  KeyRecord& key = d.queue[(d.queueHead + d.queueCount) % kKeyQueueSize];
  key = KeyRecord{code.virtualKeyCode, code.scanCode, character, modifiers, d.inPaste};
  ++d.queueCount;
}

// The xterm modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
std::uint32_t ModifiersOf(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  // A parameter of 6 leaves bits 5, which is Shift and Ctrl. Alt and Meta both become the left Alt
  // bit, and higher bits are ignored.
  std::uint32_t modifiers = 0;
  if (bits & 1) modifiers |= kShiftPressed;
  if (bits & (2 | 8)) modifiers |= kLeftAltPressed;
  if (bits & 4) modifiers |= kLeftCtrlPressed;
  return modifiers;
}

// A byte outside any sequence: printable characters, and the control bytes keys send.
void GroundKey(KeyDecoder& d, std::uint8_t byte, std::uint32_t extra) {
  if (byte >= 0x20 && byte < 0x7F) {
    const PrintableKey key = KeyOfCharacter(byte);
    Push(d, {key.virtualKeyCode, key.scanCode}, byte, (key.shift ? kShiftPressed : 0) | extra);
    return;
  }
  // These bytes must be looked at before the Ctrl+letter range below, which contains several of
  // them: 0x08, 0x09, 0x0A and 0x0D are Backspace, Tab and Enter here, never Ctrl+H, I, J or M.
  switch (byte) {
    case '\r':
    case '\n':  // tmux sends LF for keypad Enter
      Push(d, kEnter, byte, extra);
      return;
    case 0x7F:
    case 0x08:
      // Terminals differ in which of the two bytes Backspace sends; both are given the character
      // 0x08, so a reader has one value to test.
      Push(d, kBackspace, 0x08, extra);
      return;
    case '\t':
      Push(d, kTab, '\t', extra);
      return;
    case 0x00:  // Ctrl+Space
      Push(d, {0x20, 0x39}, 0, kLeftCtrlPressed | extra);
      return;
    case 0x1C:
      Push(d, {0xDC, 0x2B}, byte, kLeftCtrlPressed | extra);
      return;
    case 0x1D:
      Push(d, {0xDD, 0x1B}, byte, kLeftCtrlPressed | extra);
      return;
    case 0x1E:
      Push(d, {'6', 0x07}, byte, kLeftCtrlPressed | kShiftPressed | extra);
      return;
    case 0x1F:
      Push(d, {0xBD, 0x0C}, byte, kLeftCtrlPressed | kShiftPressed | extra);
      return;
    default:
      break;
  }
  if (byte >= 0x01 && byte <= 0x1A) {  // Ctrl+A .. Ctrl+Z
    // Byte 0x03 gives virtual key 'C' with the left Ctrl bit, and the character stays the control
    // byte 3.
    Push(d, {static_cast<std::uint16_t>('A' + byte - 1), kLetterScan[byte - 1]}, byte,
         kLeftCtrlPressed | extra);
  }
}

// Parses "n;m" parameters; false when they are not plain numbers (private markers
// such as '<' or '?' belong to reports, not keys).
bool Numbers(const KeyDecoder& d, int* values, int& count) {
  // `values` needs room for four numbers. No parameters at all give true with a count of 0, while
  // an empty place between or after semicolons counts as 1, so ";5" reads as 1 and 5. After false,
  // the values and the count may be half filled and must not be used.
  count = 0;
  // -1 marks a place where no digit has been seen yet, which a written 0 must not be confused
  // with.
  int value = -1;
  for (int i = 0; i < d.parameterLength; ++i) {
    const char c = d.parameters[i];
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      // Checked after each digit, so a long run of digits is refused before the number can
      // overflow.
      if (value > 9999) return false;
    } else if (c == ';') {
      // Three numbers are stored and a fourth is pending, which is the last that fits; another ';'
      // would ask for a fifth.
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

// The final letters that CSI and SS3 sequences share. `code` is left as it was when the letter
// names no key.
bool LetterKey(char final, KeyCode& code) {
  switch (final) {
    case 'A':
      code = kUp;
      return true;
    case 'B':
      code = kDown;
      return true;
    case 'C':
      code = kRight;
      return true;
    case 'D':
      code = kLeft;
      return true;
    case 'H':
      code = kHome;
      return true;
    case 'F':
      code = kEnd;
      return true;
    case 'E':
      code = kBegin;
      return true;
    case 'P':
      code = FunctionKey(1);
      return true;
    case 'Q':
      code = FunctionKey(2);
      return true;
    case 'R':
      code = FunctionKey(3);
      return true;
    case 'S':
      code = FunctionKey(4);
      return true;
    default:
      return false;
  }
}

// The numbers skip 16 and 22, hence the three different offsets: 15 is F5, 17 is F6, 21 is F10 and
// 23 is F11.
bool TildeKey(int number, KeyCode& code) {
  switch (number) {
    case 1:
    case 7:
      code = kHome;
      return true;  // 1 Linux console, tmux, screen; 7 rxvt
    case 4:
    case 8:
      code = kEnd;
      return true;
    case 2:
      code = kInsert;
      return true;
    case 3:
      code = kDelete;
      return true;
    case 5:
      code = kPageUp;
      return true;
    case 6:
      code = kPageDown;
      return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      code = FunctionKey(number - 10);
      return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      code = FunctionKey(number - 11);
      return true;
    case 23:
    case 24:
      code = FunctionKey(number - 12);
      return true;
    default:
      return false;  // includes the paste marks 200 and 201
  }
}

// Acts on a finished CSI sequence, from the parameters Step gathered. One that was too long or
// held an intermediate byte is dropped whole, since a cut-off number could name the wrong key.
void DispatchCsi(KeyDecoder& d, char final) {
  const std::uint32_t alt = d.altPrefix ? kLeftAltPressed : 0;
  if (d.overflow || d.intermediate) return;
  int values[4] = {};
  int count = 0;
  if (!Numbers(d, values, count)) return;
  KeyCode code{};
  if (final >= 'a' && final <= 'd' && count == 0) {  // rxvt: Shift+arrow
    // The result needs no check: 'a' to 'd' become 'A' to 'D', which LetterKey knows.
    LetterKey(static_cast<char>(final - 'a' + 'A'), code);
    Push(d, code, 0, kShiftPressed | alt);
    return;
  }
  if (final == 'Z' && count == 0) {  // Shift+Tab
    Push(d, kTab, '\t', kShiftPressed | alt);
    return;
  }
  if (LetterKey(final, code)) {
    // Plain (CSI A) or modified (CSI 1;5A). F1-F4 come as CSI only when modified.
    if (count > 2 || (count >= 1 && values[0] != 1)) return;
    const bool function = final >= 'P' && final <= 'S';
    if (function && count < 2) return;
    // CSI 1;5A arrives as the values 1 and 5, and 5 stands for Ctrl, so it becomes Ctrl+Up.
    // Without a second number the 1 means no modifier.
    Push(d, code, 0, ModifiersOf(count == 2 ? values[1] : 1) | alt);
    return;
  }
  // Handled before the other '~' keys and without a Push: the mark only changes how the keys after
  // it are recorded.
  if (final == '~' && count == 1 && (values[0] == 200 || values[0] == 201)) {
    // What comes between the paste marks is text the player pasted, not keys pressed.
    d.inPaste = values[0] == 200;
    return;
  }
  // The number picks the key, and the modifier comes from a second number or from the final
  // character: CSI 3;2~ and CSI 3$ are both Shift+Delete.
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (count < 1 || count > 2 || !TildeKey(values[0], code)) return;
    std::uint32_t modifiers = ModifiersOf(count == 2 ? values[1] : 1);
    if (final == '$') modifiers |= kShiftPressed;  // rxvt
    if (final == '^') modifiers |= kLeftCtrlPressed;
    if (final == '@') modifiers |= kLeftCtrlPressed | kShiftPressed;
    Push(d, code, 0, modifiers | alt);
  }
}

// Acts on a finished SS3 sequence. Unlike in CSI, F1 to F4 are accepted here without parameters,
// as this is their plain form.
void DispatchSs3(KeyDecoder& d, char final) {
  const std::uint32_t alt = d.altPrefix ? kLeftAltPressed : 0;
  if (d.overflow || d.intermediate) return;
  int values[4] = {};
  int count = 0;
  if (!Numbers(d, values, count)) return;
  // Some old terminals put the modifier straight after SS3: ESC O 5 A.
  const std::uint32_t modifiers = ModifiersOf(count >= 1 ? values[count - 1] : 1) | alt;
  KeyCode code{};
  if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl+arrow
    LetterKey(static_cast<char>(final - 'a' + 'A'), code);
    Push(d, code, 0, kLeftCtrlPressed | modifiers);
    return;
  }
  // Tried before the keypad, whose letters below do not overlap with the ones LetterKey takes.
  if (LetterKey(final, code)) {
    Push(d, code, 0, modifiers);
    return;
  }
  switch (final) {  // the keypad in application mode
    case 'M':
      Push(d, kEnter, '\r', modifiers);
      return;
    case 'k':
      Push(d, {0x6B, 0x4E}, '+', modifiers);
      return;
    case 'l':
      Push(d, {0x6B, 0x4E}, '+', modifiers);
      return;  // Linux console
    case 'm':
      Push(d, {0x6D, 0x4A}, '-', modifiers);
      return;
    case 'j':
      Push(d, {0x6A, 0x37}, '*', modifiers);
      return;
    case 'o':
      Push(d, {0x6F, 0x35}, '/', modifiers);
      return;
    case 'n':
      Push(d, {0x6E, 0x53}, '.', modifiers);
      return;
    case 'X':
      Push(d, {0xBB, 0x0D}, '=', modifiers);
      return;
    default:
      break;
  }
  if (final >= 'p' && final <= 'y') {
    constexpr std::uint8_t kKeypadScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                              0x4C, 0x4D, 0x47, 0x48, 0x49};
    // Keypad digits share scan codes with the navigation keys, so the virtual key code and the
    // character tell them apart: 'x' is digit 8, with virtual key 0x68 and the same scan code 0x48
    // as Up.
    const int digit = final - 'p';
    Push(d, {static_cast<std::uint16_t>(0x60 + digit), kKeypadScan[digit]},
         static_cast<std::uint8_t>('0' + digit), modifiers);
  }
}

// Clears what an earlier sequence left behind; its parameters or flags would otherwise spoil this
// one.
void StartSequence(KeyDecoder& d, DecoderMode mode) {
  d.mode = mode;
  d.parameterLength = 0;
  d.overflow = false;
  d.intermediate = false;
}

// Takes the payload bits of a lead byte and notes how many bytes must follow. The euro sign, E2 82
// AC, starts with 2, grows to 0x82 and ends as 0x20AC. For a byte that cannot lead, the mode stays
// untouched.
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
  d.mode = DecoderMode::kUtf8;
}

// Expects the mode to be kGround already: it sets a mode only when the byte starts something
// longer.
void Ground(KeyDecoder& d, std::uint8_t byte) {
  if (byte == 0x1B) {
    d.mode = DecoderMode::kEscape;
    d.altPrefix = false;
  } else if (byte >= 0x80) {
    StartUtf8(d, byte);
  } else {
    GroundKey(d, byte, 0);
  }
}

// Takes one byte in the current mode. A byte that breaks off a CSI, SS3 or UTF-8 sequence is read
// again as a fresh start, so the key it belongs to is not lost with the broken sequence.
void Step(KeyDecoder& d, std::uint8_t byte) {
  switch (d.mode) {
    case DecoderMode::kGround:
      Ground(d, byte);
      return;
    case DecoderMode::kEscape:
      // '[' and 'O' are taken as sequence starts, not as Alt+key. After a second Escape the mode
      // stays kEscape, as that byte is still undecided.
      if (byte == '[') {
        StartSequence(d, DecoderMode::kCsi);
      } else if (byte == 'O') {
        StartSequence(d, DecoderMode::kSs3);
      } else if (byte == 0x1B) {
        // ESC ESC: the first is the Escape key, the second a new start.
        Push(d, kEscapeKey, 0x1B, 0);
      } else if (byte == '\t') {
        d.mode = DecoderMode::kGround;
        Push(d, kTab, '\t', kShiftPressed);  // the Linux console's Shift+Tab
      } else if (byte < 0x80) {
        d.mode = DecoderMode::kGround;
        GroundKey(d, byte, kLeftAltPressed);  // Alt+key
      } else {
        d.mode = DecoderMode::kGround;
        // Escape goes into the queue first, then the character that followed it begins, which
        // keeps the order of typing.
        Push(d, kEscapeKey, 0x1B, 0);
        Ground(d, byte);
      }
      return;
    case DecoderMode::kCsi:
    case DecoderMode::kSs3:
      if (byte == 0x1B) {
        d.mode = DecoderMode::kEscape;  // broken off: a new start
        d.altPrefix = false;
      } else if (byte >= 0x30 && byte <= 0x3F) {
        // Excess parameter bytes are still consumed up to the final byte; only the flag remembers
        // them, and the dispatch then drops the sequence.
        if (d.parameterLength < kParameterSize) {
          d.parameters[d.parameterLength++] = static_cast<char>(byte);
        } else {
          d.overflow = true;
        }
      } else if (byte == '$' && d.mode == DecoderMode::kCsi && d.parameterLength > 0 &&
                 !d.intermediate) {
        // rxvt ends Shift+Insert and the like with '$'.
        d.mode = DecoderMode::kGround;
        DispatchCsi(d, '$');
      } else if (byte >= 0x20 && byte <= 0x2F) {
        d.intermediate = true;
      } else if (byte >= 0x40 && byte <= 0x7E) {
        // Noted before the mode is set back, because the choice below still depends on which kind
        // of sequence ended.
        const bool csi = d.mode == DecoderMode::kCsi;
        d.mode = DecoderMode::kGround;
        // The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E, so a second '[' directly
        // after the first is not a final byte and one more byte is awaited.
        if (csi && byte == '[' && d.parameterLength == 0 && !d.intermediate) {
          d.mode = DecoderMode::kLinuxF;
        } else if (csi) {
          DispatchCsi(d, static_cast<char>(byte));
        } else {
          DispatchSs3(d, static_cast<char>(byte));
        }
      } else {
        // A control byte or a non-ASCII byte cannot be part of a key sequence: the
        // sequence is dropped, the byte read afresh.
        d.mode = DecoderMode::kGround;
        Ground(d, byte);
      }
      return;
    case DecoderMode::kLinuxF:
      // One byte ends this mode whatever it is; one that is neither 'A' to 'E' nor Escape is
      // dropped.
      d.mode = DecoderMode::kGround;
      if (byte >= 'A' && byte <= 'E') {
        Push(d, FunctionKey(byte - 'A' + 1), 0, d.altPrefix ? kLeftAltPressed : 0);
      } else if (byte == 0x1B) {
        d.mode = DecoderMode::kEscape;
      }
      return;
    case DecoderMode::kUtf8:
      if (byte < d.utf8Low || byte > d.utf8High) {
        d.mode = DecoderMode::kGround;  // broken character: dropped
        Ground(d, byte);
        return;
      }
      d.codePoint = (d.codePoint << 6) | (byte & 0x3F);
      // Only the second byte of a character has a narrowed range; any later ones may be any
      // continuation byte.
      d.utf8Low = 0x80;
      d.utf8High = 0xBF;
      if (--d.utf8Needed == 0) {
        d.mode = DecoderMode::kGround;
        // Such a character has no key on the US layout, so both key codes are 0 and only the
        // character tells what was typed.
        Push(d, {0, 0}, CodePageByteOf(d.codePoint), 0);
      }
      return;
  }
}

}  // namespace

// Forgets everything: queued keys, a sequence half read and the paste state.
void ResetDecoder(KeyDecoder& decoder) {
  decoder = KeyDecoder{};
}

// Does not itself time out a waiting Escape. ExpireTail must run before bytes that arrive later
// are fed, or an 'x' typed long after Escape would be read as Alt+X.
void FeedBytes(KeyDecoder& decoder, const unsigned char* bytes, std::size_t count,
               std::uint64_t nowMs) {
  // An empty read must not count as activity: setting the time for it would keep putting off the
  // time-outs.
  if (count == 0) return;
  // Bytes after a long silence are typed, even if a paste's closing mark was lost.
  if (decoder.inPaste && nowMs - decoder.lastByteMs >= kPasteTimeoutMs) decoder.inPaste = false;
  for (std::size_t i = 0; i < count; ++i) {
    Step(decoder, bytes[i]);
  }
  decoder.lastByteMs = nowMs;
}

void ExpireTail(KeyDecoder& decoder, std::uint64_t nowMs) {
  // Stands before the return for kGround, because a paste whose closing mark never came usually
  // waits in that mode.
  if (decoder.inPaste && nowMs - decoder.lastByteMs >= kPasteTimeoutMs) decoder.inPaste = false;
  if (decoder.mode == DecoderMode::kGround) return;
  if (nowMs - decoder.lastByteMs < kEscapeTimeoutMs) return;
  // Only a lone Escape becomes a key. An unfinished CSI, SS3 or UTF-8 sequence is given up without
  // one.
  if (decoder.mode == DecoderMode::kEscape) Push(decoder, kEscapeKey, 0x1B, 0);
  decoder.mode = DecoderMode::kGround;
}

// Hands out the oldest key and removes it; with an empty queue it returns false and leaves `key`
// as it was.
bool TakeKey(KeyDecoder& decoder, KeyRecord& key) {
  if (decoder.queueCount == 0) return false;
  key = decoder.queue[decoder.queueHead];
  decoder.queueHead = (decoder.queueHead + 1) % kKeyQueueSize;
  --decoder.queueCount;
  return true;
}

// Empties only the queue. A sequence half read and the paste state stay, so that the rest of its
// bytes are still understood when they come.
void DropKeys(KeyDecoder& decoder) {
  decoder.queueHead = 0;
  decoder.queueCount = 0;
}

}  // namespace console
