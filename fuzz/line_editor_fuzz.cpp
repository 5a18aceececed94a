// Fuzz target for the line editor: ReadLine fed random input through a scripted
// terminal, as the naming screen reads the hero's name. Whatever is typed or
// pasted, the stored text must fit the buffer, hold no control byte, and nothing
// but the renderer's own sequences and printable glyphs may reach the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/console_testing.h"
#include "support/scripted_terminal.h"

namespace {

constexpr unsigned char kCanary = 0xA5;
constexpr int kLinesPerInput = 8;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "line editor: %s\n", what);
  std::abort();
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

void CheckStoredLine(const char* buffer, std::uint32_t maximum, std::uint32_t stored) {
  Check(stored == console::consoleState.lineCount, "result and lineCount differ");
  if (maximum == 0) {
    Check(stored == 0, "a line stored in no room");
    return;
  }
  Check(stored <= maximum - 1, "more than maximum - 1 characters stored");
  if (stored == 0 && static_cast<unsigned char>(buffer[0]) == kCanary) {
    // End of input delivers nothing and leaves the buffer as it was.
    for (std::uint32_t i = 0; i < maximum; ++i) {
      Check(static_cast<unsigned char>(buffer[i]) == kCanary, "buffer half written");
    }
    return;
  }
  Check(buffer[stored] == '\0', "stored text not terminated");
  for (std::uint32_t i = 0; i < stored; ++i) {
    Check(!IsControl(static_cast<unsigned char>(buffer[i])), "control byte in the stored text");
  }
}

// What the screen model holds must be glyphs: typed control bytes are never echoed.
void CheckScreen() {
  const console::ScreenBuffer& screen = console::testing::Screen();
  for (int row = 0; row < screen.rows; ++row) {
    for (int column = 0; column < screen.columns; ++column) {
      const console::Cell& cell = screen.cells[row][column];
      if (cell.written) Check(!IsControl(cell.character), "control byte on the screen");
    }
  }
}

// The terminal may receive CSI sequences (the renderer's cursor moves, colours and
// marks), CR, LF and BS, printable ASCII and the UTF-8 of code page glyphs; never
// another control byte, a C1 character or broken UTF-8.
void CheckOutput(const std::string& out) {
  const std::size_t n = out.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      Check(i + 1 < n && out[i + 1] == '[', "escape that is not a CSI");
      std::size_t j = i + 2;
      while (j < n && (std::strchr("0123456789;?", out[j]) != nullptr)) ++j;
      Check(j < n && out[j] >= 0x40 && out[j] <= 0x7E, "unterminated CSI");
      i = j + 1;
    } else if (b == '\r' || b == '\n' || b == '\b') {
      ++i;
    } else if (b < 0x80) {
      Check(!IsControl(b), "control byte sent to the terminal");
      ++i;
    } else {
      std::size_t extra = 0;
      char32_t codePoint = 0;
      if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        codePoint = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        codePoint = b & 0x0F;
      } else {
        Check(false, "byte that starts no glyph");
      }
      Check(i + extra < n, "glyph cut short");
      for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char c = static_cast<unsigned char>(out[i + k]);
        Check((c & 0xC0) == 0x80, "broken UTF-8");
        codePoint = (codePoint << 6) | (c & 0x3F);
      }
      Check(codePoint >= 0xA0, "C1 control or overlong glyph");
      i += extra + 1;
    }
  }
}

}  // namespace

// The input: two bytes for the buffer size (0 to 511) and whether the terminal
// hangs up once the script is used up, then chunks, each a length byte and its
// bytes, released one per wait as a terminal delivers them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t maximum = data[0] | ((data[1] & 1u) << 8);
  const bool hangUp = (data[1] & 2u) != 0;

  std::vector<std::string> chunks;
  std::size_t at = 2;
  while (at < size) {
    std::size_t length = data[at++];
    if (length > size - at) length = size - at;
    chunks.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }

  testsupport::ScriptedTerminal terminal(120, 30);
  terminal.Script(std::move(chunks));
  if (hangUp) terminal.HangUp();
  console::testing::ResetConsole(&terminal);

  // Exactly the buffer's size, so a write past it is caught.
  std::unique_ptr<char[]> buffer(new char[maximum == 0 ? 1 : maximum]);
  try {
    for (int line = 0; line < kLinesPerInput; ++line) {
      std::memset(buffer.get(), kCanary, maximum == 0 ? 1 : maximum);
      const std::uint32_t stored = console::ReadLine(buffer.get(), maximum);
      CheckStoredLine(buffer.get(), maximum, stored);
      if (maximum == 0) {
        Check(static_cast<unsigned char>(buffer[0]) == kCanary, "buffer of size 0 written");
      }
    }
  } catch (const testsupport::ScriptExhausted&) {
    // The player stopped typing: the line is still open.
  }
  CheckScreen();
  console::testing::FlushNow();
  CheckOutput(terminal.output);
  // The layer keeps pointing at the terminal until the next input installs a new one.
  return 0;
}
