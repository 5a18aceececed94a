// Code page 437, the console's 8-bit character set, and Unicode: the renderer shows
// every byte as its PC glyph, and the key decoder turns typed UTF-8 back into bytes.
// Beside the escape codes at the bottom of the renderer's files: it calls none of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// The Unicode character a PC console shows for the byte (0x00 as a blank).
char32_t GlyphOf(std::uint8_t byte);

// Writes the UTF-8 form of the byte's glyph into `out` (room for 3 bytes); returns
// the length: 1 for printable ASCII, 2 or 3 otherwise.
std::size_t EncodeGlyph(std::uint8_t byte, char* out);

// The printable code page byte for a typed character (0x20-0x7E, 0x80-0xFF), or
// '?' when the code page has none. Control characters never map.
std::uint8_t CodePageByteOf(char32_t character);

}  // namespace console
