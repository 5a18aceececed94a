// The game's words for a screen reader: what it writes between BeginWords and
// EndWords is gathered as one sentence, handed to the host in UTF-8 and, where the
// host reads nothing aloud, shown on the speech line; the small-window notice is said
// once for each size it names.
#include <cstring>

#include "console/console.h"
#include "console/digits.h"
#include "console/layer.h"
#include "console/render/code_page.h"

namespace console {

namespace {

// The longest UTF-8 form of one of the code page's bytes.
constexpr std::size_t kGlyphBytes = 3;

}  // namespace

void GatherBlank() {
  if (layer.wordsLength > 0 && layer.words[layer.wordsLength - 1] != ' ' &&
      layer.wordsLength + 1 < kWordsCapacity) {
    layer.words[layer.wordsLength++] = ' ';
  }
}

void GatherWords(const char* text) {
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == ' ' || *at == '\r' || *at == '\n') {
      GatherBlank();
      continue;
    }
    // A sentence too long for the room loses its end.
    if (layer.wordsLength + 1 >= kWordsCapacity) return;
    layer.words[layer.wordsLength++] = *at;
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

// The host is handed each byte as the glyph the screen shows for it.
void EndWords() {
  EnsureReady();
  layer.gatheringWords = false;
  while (layer.wordsLength > 0 && layer.words[layer.wordsLength - 1] == ' ') --layer.wordsLength;
  const std::size_t length = layer.wordsLength;
  layer.wordsLength = 0;
  if (length == 0) return;
  char text[kWordsCapacity * kGlyphBytes + 1];
  std::size_t size = 0;
  for (std::size_t i = 0; i < length; ++i) {
    size += EncodeGlyph(static_cast<std::uint8_t>(layer.words[i]), text + size);
  }
  text[size] = '\0';
  layer.host->Say(text);
  QueueSentence(layer.words, length);
}

void AddWords(const char* text) {
  if (layer.gatheringWords) GatherWords(text);
}

void AddNumber(std::uint32_t value) {
  char digits[11];
  digits[10] = '\0';
  AddWords(DecimalBefore(value, digits + 10));
}

}  // namespace console
