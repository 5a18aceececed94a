// Decimal digits and text for the console layer's own texts: WriteUnsigned's numbers,
// the renderer's escape sequences and the restore text of the process's terminal.
// Plain code with no library call, so the crash handlers' restore text may use it too.
#pragma once

#include <cstdint>

namespace console {

// The digit character of each value 0 to 15 (HexDigit's table).
inline constexpr char kDigitChars[17] = "0123456789ABCDEF";

// Writes the decimal digits of `value` (1 to 10 of them) so that they end just
// before `end`; returns where they start.
inline char* DecimalBefore(std::uint32_t value, char* end) {
  do {
    *--end = kDigitChars[value % 10];
    value /= 10;
  } while (value != 0);
  return end;
}

// Writes the decimal digits of `value` at `out`; returns the end.
inline char* AppendDecimal(char* out, std::uint32_t value) {
  char digits[10];
  char* const end = digits + sizeof digits;
  const char* const start = DecimalBefore(value, end);
  const auto count = static_cast<unsigned>(end - start);
  for (unsigned i = 0; i < count && i < sizeof digits; ++i) out[i] = start[i];
  return out + count;
}

// Copies the text `text` (without its terminating zero) to `out`; returns the end.
inline char* AppendText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

}  // namespace console
