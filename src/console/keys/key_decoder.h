// Turns the bytes a terminal sends for key presses into key records shaped like a
// console key event. Pure: fed bytes and the time, it never reads or waits itself.
// It keeps only the sequence being read; each complete key goes into the queue it is
// given. The layer feeds it what the terminal delivered (console.cpp) and gives it
// the layer's own queue, the one a cell console's records go into, from which
// PollKey and ReadLine take the keys. The terminal's answers to its questions come
// in among the keys: the decoder keeps them apart as data (`answers`), which the
// layer hands to the terminal, and none of their bytes becomes a key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys/key_queue.h"
#include "console/terminal.h"

namespace console {

// Nothing following an Escape within this time makes it the Escape key.
inline constexpr std::uint64_t kEscapeTimeoutMs = 50;
// A paste whose closing mark has not come after this long of silence is over: a lost
// mark must not leave every later key taken for pasted text.
inline constexpr std::uint64_t kPasteTimeoutMs = 500;
// A terminal's string (OSC, DCS, SOS, PM, APC) whose end mark has not come after this
// long of silence is over, for the same reason.
inline constexpr std::uint64_t kStringTimeoutMs = 500;

inline constexpr int kParameterSize = 16;
// The start of a terminal's string kept for the one it may be an answer to (OSC 12's
// "12;rgb:ffff/ffff/ffff"); a longer string answers no question of the game's.
inline constexpr int kStringTextSize = 32;

enum class DecoderMode : std::uint8_t {
  kGround,
  kEscape,  // after ESC
  kCsi,     // ESC [ ...
  kSs3,     // ESC O ...
  kLinuxF,  // ESC [ [ (the Linux console's F1-F5)
  kUtf8,    // inside a multi-byte character
  kMouse,   // the three fields after CSI M, a mouse report (X10 bytes or UTF-8)
  // ESC and one of ] P X ^ _: a terminal's string starts, or it was Alt with that key.
  kStringStart,
  kString,        // a terminal's string, up to BEL or ST (ESC \)
  kStringEscape,  // an ESC inside the string: ST's first half, or a new start
};

struct KeyDecoder {
  DecoderMode mode = DecoderMode::kGround;
  std::uint64_t lastByteMs = 0;
  // The sequence being read.
  char parameters[kParameterSize] = {};
  int parameterLength = 0;
  bool overflow = false;  // too long for a key: dropped at its end
  // The last byte 0x20-0x2F it had (0: none): no key of ours, but a mode report's '$'.
  std::uint8_t intermediate = 0;
  bool inPaste = false;  // between the paste marks CSI 200~ and CSI 201~
  // A terminal's report being passed over.
  std::uint8_t introducer = 0;  // the byte after ESC in kStringStart
  int mouseFields = 0;          // what is left of a mouse report
  bool mouseLead = false;       // a UTF-8 lead began the field: a continuation may follow
  // The string's start, for the answer it may be.
  char stringText[kStringTextSize] = {};
  int stringLength = 0;
  bool stringOverflow = false;
  // Continuation bytes a character of the string still has: a 0x9C among them is part
  // of it, not the 8-bit string terminator.
  int stringUtf8Needed = 0;
  // The answers found since the layer last took them.
  TerminalAnswers answers;
  // UTF-8 in progress.
  char32_t codePoint = 0;
  int utf8Needed = 0;
  std::uint8_t utf8Low = 0x80, utf8High = 0xBF;  // range of the next continuation byte
  bool utf8Broken = false;  // a continuation was out of range: the character is dropped
};

void ResetDecoder(KeyDecoder& decoder);
// Feeds bytes that arrived at `nowMs`; the keys they complete go behind those in `keys`.
void FeedBytes(KeyDecoder& decoder, KeyQueue& keys, const unsigned char* bytes, std::size_t count,
               std::uint64_t nowMs);
// Ends an incomplete tail that nothing has followed for kEscapeTimeoutMs: a lone
// ESC becomes the Escape key, ESC ] (or P, X, ^, _) that Alt key, anything else is
// dropped. A terminal's string left open is dropped after kStringTimeoutMs, and a
// paste left open for kPasteTimeoutMs is closed. A key it ends goes into `keys`.
void ExpireTail(KeyDecoder& decoder, KeyQueue& keys, std::uint64_t nowMs);
// A terminal's string is being read (it waits for kStringTimeoutMs, not
// kEscapeTimeoutMs).
inline bool InTerminalString(const KeyDecoder& decoder) {
  return decoder.mode == DecoderMode::kString || decoder.mode == DecoderMode::kStringEscape;
}
// An escape sequence, a terminal's string or a character is only partly read.
inline bool HasTail(const KeyDecoder& decoder) {
  return decoder.mode != DecoderMode::kGround;
}
// Answers have been found since the layer last took them (and cleared `answers`).
inline bool HasAnswers(const KeyDecoder& decoder) {
  const TerminalAnswers& a = decoder.answers;
  return a.hasPosition || a.hasSyncMode || a.hasCursorColour || a.hasAttributes;
}

}  // namespace console
