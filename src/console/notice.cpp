/*
 * Builds the notice's sentence in a caller's buffer and measures how much of it fits on one line,
 * which WrapNotice asks for row after row.
 */
#include "console/notice.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/digits.h"

namespace console {

std::size_t NoticeText(WindowSize window, char* text) {
  char* out = text;
  const auto add = [&out](const char* part) {
    const std::size_t n = std::strlen(part);
    std::memcpy(out, part, n);
    out += n;
  };
  const auto size = [&](int columns, int rows) {
    out = AppendDecimal(out, static_cast<std::uint32_t>(columns));
    add("\x01x\x01");
    out = AppendDecimal(out, static_cast<std::uint32_t>(rows));
  };
  add("morvel needs a ");
  add(kNoticeShownIn);
  add(" of at least ");
  size(kNoticeColumns, kNoticeRows);
  add(" (this one is ");
  size(window.columns, window.rows);
  add(")");
  // No terminating zero is written, so the text is usable only with this length.
  return static_cast<std::size_t>(out - text);
}

std::size_t NoticeLine(const char* text, std::size_t length, std::size_t from, std::size_t width) {
  std::size_t fits = 0;
  for (std::size_t end = from; end < length;) {
    std::size_t word = end;
    while (word < length && text[word] == ' ') ++word;
    while (word < length && text[word] != ' ') ++word;
    // Blanks before a word count too: "morvel needs a" at width 12 gives 6, then 12, and stops at
    // 14.
    if (word - from > width) break;
    fits = word - from;
    end = word;
  }
  // Nothing fits when the first word is wider than `width`: it is cut there, or at the text's end.
  return fits > 0 ? fits : std::min(width, length - from);
}

}  // namespace console
