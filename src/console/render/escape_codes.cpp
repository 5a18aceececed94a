#include "console/render/escape_codes.h"

#include "console/digits.h"

namespace console {

namespace {

// Decimal digits of a number into `out`; returns the length.
std::size_t Digits(int value, char* out) {
  return static_cast<std::size_t>(AppendDecimal(out, static_cast<std::uint32_t>(value)) - out);
}

// Console colour bits (blue 1, green 2, red 4) to ANSI colour bits (red 1, green 2,
// blue 4).
int AnsiColour(int nibble) {
  return ((nibble & 1) << 2) | (nibble & 2) | ((nibble & 4) >> 2);
}

}  // namespace

std::size_t Sequence(int n, char final, char* out) {
  std::size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  if (n != 1) len += Digits(n, out + len);
  out[len++] = final;
  return len;
}

std::size_t SequenceSize(int n) {
  char out[16];
  return Sequence(n, 'X', out);
}

int ColourCode(int nibble, bool background) {
  return ((nibble & 8) ? 90 : 30) + (background ? 10 : 0) + AnsiColour(nibble & 7);
}

// Only the colours that change are sent, except where the change has to start from a
// reset: the Linux console draws a bright foreground as bold and a bright background
// as blink, and a later 30-37 or 40-47 clears neither, so dropping from bright to
// normal, or back to the terminal's own colours, resets everything first.
std::size_t Sgr(int from, std::uint16_t to, char* out) {
  if (to == kTerminalColours) return PutText(out, kResetColours);
  const int fg = to & 0x0F;
  const int bg = (to >> 4) & 0x0F;
  // After a reset the terminal has its own colours and nothing else, so both colours
  // follow without another 0.
  bool sendFg = true;
  bool sendBg = true;
  bool reset = from < 0;
  if (from >= 0 && from != kTerminalColours) {
    const int oldFg = from & 0x0F;
    const int oldBg = (from >> 4) & 0x0F;
    reset = ((oldFg & 8) && !(fg & 8)) || ((oldBg & 8) && !(bg & 8));
    sendFg = reset || fg != oldFg;
    sendBg = reset || bg != oldBg;
  }
  std::size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  if (reset) {
    out[len++] = '0';
    out[len++] = ';';
  }
  if (sendFg) len += Digits(ColourCode(fg, false), out + len);
  if (sendFg && sendBg) out[len++] = ';';
  if (sendBg) len += Digits(ColourCode(bg, true), out + len);
  out[len++] = 'm';
  return len;
}

// "ESC [ row ; column H", the parts that are 1 left out.
std::size_t AbsoluteMove(int column, int row, char* out) {
  std::size_t len = 0;
  out[len++] = '\x1b';
  out[len++] = '[';
  if (row != 0 || column != 0) {
    len += Digits(row + 1, out + len);
    if (column != 0) {
      out[len++] = ';';
      len += Digits(column + 1, out + len);
    }
  }
  out[len++] = 'H';
  return len;
}

// Line feeds for a few rows down, else CSI n B or CSI n A. Raw mode has output
// processing off, so LF only moves down.
std::size_t VerticalMove(int from, int row, char* out) {
  const int down = row - from;
  if (down > 0 && down <= 4) {
    std::memset(out, '\n', static_cast<std::size_t>(down));
    return static_cast<std::size_t>(down);
  }
  if (down > 0) return Sequence(down, 'B', out);
  if (down < 0) return Sequence(-down, 'A', out);
  return 0;
}

// The shortest of: a CR (and CSI n C), the column-absolute CSI n G, and from a known
// column CSI n C, a few backspaces (BS only moves left) or CSI n D.
std::size_t HorizontalMove(int from, int column, char* out) {
  if (from == column) return 0;
  out[0] = '\r';
  if (column == 0) return 1;
  char best[16];
  std::size_t len = 1 + Sequence(column, 'C', best + 1);
  best[0] = '\r';
  char other[16];
  std::size_t otherLen = 2 + Digits(column + 1, other + 2);
  other[0] = '\x1b';
  other[1] = '[';
  other[otherLen++] = 'G';
  const auto keep = [&] {
    if (otherLen >= len) return;
    len = otherLen;
    std::memcpy(best, other, len);
  };
  keep();
  if (from >= 0 && column > from) {
    otherLen = Sequence(column - from, 'C', other);
  } else if (from >= 0 && from - column <= 3) {
    otherLen = static_cast<std::size_t>(from - column);
    std::memset(other, '\b', otherLen);
  } else if (from >= 0) {
    otherLen = Sequence(from - column, 'D', other);
  }
  if (from >= 0) keep();
  std::memcpy(out, best, len);
  return len;
}

std::size_t ShortestMove(int fromColumn, int fromRow, int column, int row, char* out) {
  const std::size_t absolute = AbsoluteMove(column, row, out);
  if (fromRow < 0) return absolute;
  char relative[kEscapeRoom];
  const std::size_t vertical = VerticalMove(fromRow, row, relative);
  const std::size_t len = vertical + HorizontalMove(fromColumn, column, relative + vertical);
  if (len >= absolute) return absolute;
  std::memcpy(out, relative, len);
  return len;
}

}  // namespace console
