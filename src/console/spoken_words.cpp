// The game's words for a screen reader: what it writes between BeginWords and
// EndWords is gathered as one sentence and handed to the host, and the small-window
// notice is said once for each size it names.
#include <cstring>

#include "console/console.h"
#include "console/layer.h"
#include "console/render/code_page.h"

namespace console {

void GatherBlank() {
  if (layer.wordsLength > 0 && layer.words[layer.wordsLength - 1] != ' ' &&
      layer.wordsLength + 1 < kWordsCapacity) {
    layer.words[layer.wordsLength++] = ' ';
  }
}

void GatherWords(const char* text) {
  for (const char* at = text; *at != '\0'; ++at) {
    const auto byte = static_cast<std::uint8_t>(*at);
    if (byte == ' ' || byte == '\r' || byte == '\n') {
      GatherBlank();
      continue;
    }
    char glyph[3];
    const std::size_t size = EncodeGlyph(byte, glyph);
    // The terminator always fits; a sentence too long for the room loses its end.
    if (layer.wordsLength + size >= kWordsCapacity) return;
    std::memcpy(layer.words + layer.wordsLength, glyph, size);
    layer.wordsLength += size;
  }
}

void SayNotice() {
  if (!WindowTooSmall(layer.window)) {
    layer.noticeSaid.Take();
    return;
  }
  if (!layer.noticeSaid.Put(layer.window)) return;
  char text[kWordsCapacity];
  const std::size_t length = NoticeText(layer.window, text);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == kKeepTogether) text[i] = ' ';
  }
  text[length] = '\0';
  layer.host->Say(text);
}

void BeginWords() {
  layer.gatheringWords = true;
  layer.wordsLength = 0;
}

void EndWords() {
  EnsureReady();
  layer.gatheringWords = false;
  while (layer.wordsLength > 0 && layer.words[layer.wordsLength - 1] == ' ') --layer.wordsLength;
  if (layer.wordsLength == 0) return;
  layer.words[layer.wordsLength] = '\0';
  layer.wordsLength = 0;
  layer.host->Say(layer.words);
}

}  // namespace console
