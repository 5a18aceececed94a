// Fuzz target for the key decoder: random input bytes arriving at random times, fed
// as the layer feeds it for PollKey and ReadLine. Whatever a terminal or a paste
// sends, the decoder must not crash, allocate, or report a key no keyboard could make.
#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"

namespace {

// Allocations made while the decoder runs; it works in its fixed structs only.
bool counting = false;
std::size_t allocations = 0;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

constexpr std::uint32_t kKnownModifiers = console::kRightAltPressed | console::kLeftAltPressed |
                                          console::kRightCtrlPressed | console::kLeftCtrlPressed |
                                          console::kShiftPressed;

void CheckKey(const console::KeyRecord& key) {
  Check((key.modifiers & ~kKnownModifiers) == 0, "unknown modifier bits");
  Check(key.virtualKeyCode <= 0xFE, "virtual key code out of range");
  // Every key of the keyboard has a scan code; a typed character that is on no key
  // (UTF-8 mapped into the code page) has neither code and must be printable.
  Check((key.virtualKeyCode == 0) == (key.scanCode == 0), "half a key code");
  if (key.virtualKeyCode == 0) {
    Check(key.character >= 0x20 && key.character != 0x7F, "unprintable typed character");
  }
  const console::TranslatedKey translated =
      console::TranslateKey(key.character, key.scanCode, key.virtualKeyCode, key.modifiers);
  (void)translated;
}

void CheckDecoder(const console::KeyDecoder& decoder, const console::KeyQueue& keys) {
  Check(keys.count >= 0 && keys.count <= console::kKeyQueueSize, "queue count out of range");
  Check(keys.head >= 0 && keys.head < console::kKeyQueueSize, "queue head out of range");
  Check(decoder.parameterLength >= 0 && decoder.parameterLength <= console::kParameterSize,
        "parameter length out of range");
  Check(decoder.utf8Needed >= 0 && decoder.utf8Needed <= 3, "UTF-8 count out of range");
  Check(decoder.mouseFields >= 0 && decoder.mouseFields <= 3, "mouse report count out of range");
  // A report still read has a field to come, or the last field's second byte.
  Check(
      decoder.mode != console::DecoderMode::kMouse || decoder.mouseFields > 0 || decoder.mouseLead,
      "mouse report over but still read");
  Check(decoder.stringUtf8Needed >= 0 && decoder.stringUtf8Needed <= 3,
        "string's UTF-8 count out of range");
}

console::KeyDecoder decoder;
console::KeyQueue keys;  // the queue the decoder fills, as the layer's

}  // namespace

namespace {

void CountAllocation(const volatile void*, std::size_t) {
  if (counting) ++allocations;
}
void IgnoreFree(const volatile void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
  return 0;
}

// The input is a list of deliveries: a header byte (low 7 bits: milliseconds since
// the last delivery; top bit: the reader takes the waiting keys afterwards), a
// length byte, then that many input bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::ResetDecoder(decoder);
  console::DropKeys(keys);
  std::uint64_t now = 1000;
  std::size_t at = 0;
  counting = true;
  allocations = 0;
  while (at + 2 <= size) {
    const std::uint8_t header = data[at];
    std::size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    now += header & 0x7F;

    console::FeedBytes(decoder, keys, data + at, length, now);
    at += length;
    console::ExpireTail(decoder, keys, now);
    CheckDecoder(decoder, keys);
    // A terminal's string waits longer for its end mark than a key's sequence.
    const std::uint64_t timeout =
        console::InTerminalString(decoder) ? console::kStringTimeoutMs : console::kEscapeTimeoutMs;
    if (now - decoder.lastByteMs >= timeout) {
      Check(!console::HasTail(decoder), "a tail outlived the time-out");
    }

    if (header & 0x80) {
      console::KeyRecord key;
      while (console::TakeKey(keys, key)) CheckKey(key);
      Check(!console::HasKey(keys), "keys left after draining");
    }
  }
  console::KeyRecord key;
  while (console::TakeKey(keys, key)) CheckKey(key);
  counting = false;
  Check(allocations == 0, "the decoder allocated");
  return 0;
}
