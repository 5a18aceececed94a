// The speech line: with --screen-reader on a terminal or the Windows console, whose
// screen readers read the screen and not the page's live region, the game's words are
// shown below its picture, where the reader speaks them. A terminal's reader (Orca on
// VTE) speaks a change only when it comes on its own and ends at the cursor, and it
// drops a cursor move back to where it last finished speaking. So each sentence takes
// two writes: first everything else that changed, the last sentence overwritten with
// blanks and the cursor back where that sentence left it; then, a moment later, the
// sentence, with the cursor at its end, where it rests until the next one. The Windows
// console's reader (NVDA) reads the new text of the console all the same.
#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/layer.h"

namespace console {

namespace {

// Between the two writes. The terminal (VTE) took writes 5 ms apart for one change,
// in which the sentence is lost among the picture's; 20 ms kept them apart.
constexpr std::uint32_t kSpeechGapMs = 50;

// The console's own light grey on black, as the window's blanks have it.
constexpr std::uint16_t kSpeechAttribute = kStartAttribute;

// The rows the line may take: from the first row below the game's 18 (the window's
// last in a window of 18, which no picture uses) down to the window's last, as wide
// as the window shows the screen.
struct Area {
  int row;
  int lastRow;
  int width;
};

Area SpeechArea() {
  const int rows = std::min<int>(layer.window.rows, layer.screen.rows);
  const int row = rows > kMinRows ? kMinRows : rows - 1;
  const int width = std::min<int>({layer.window.columns, layer.screen.columns, kMaxColumns});
  return {row, rows - 1, width};
}

void PutCell(int column, int row, char character) {
  layer.screen.cells[row][column] =
      Cell{static_cast<std::uint8_t>(character), true, kSpeechAttribute};
}

// The cursor rests after the last sentence, or at the line's start before the first.
void Rest() {
  const SpeechLine& line = layer.speech;
  layer.screen.focusColumn = line.row < 0 ? 0 : line.endColumn;
  layer.screen.focusRow = line.row < 0 ? SpeechArea().row : line.endRow;
}

// The sentence shown becomes blanks, up to the cell the cursor rests on after it: one
// longer than the sentence.
void BlankShown() {
  const SpeechLine& line = layer.speech;
  if (line.row < 0) return;
  for (int row = line.row; row <= line.endRow && row < layer.screen.rows; ++row) {
    const int last = row == line.endRow ? line.endColumn : layer.screen.columns - 1;
    for (int column = 0; column <= last && column < layer.screen.columns; ++column) {
      PutCell(column, row, ' ');
    }
  }
}

// The sentence from the line's start, word by word over as many rows as the area
// has: a word that does not fit the rest of a row starts the next, a word wider than
// the line is cut, and what does not fit the area is left out.
void WriteSentence(const char* text, std::size_t length, const Area& area) {
  int column = 0;
  int row = area.row;
  bool full = false;
  // Each pass takes one word; the loop's step passes the blank after it.
  for (std::size_t at = 0; at < length && !full; ++at) {
    std::size_t end = at;
    while (end < length && text[end] != ' ') ++end;
    const int word = static_cast<int>(end - at);
    if (column > 0 && column + 1 + word <= area.width) {
      ++column;  // the blank between two words
    } else if (column > 0 && row == area.lastRow) {
      break;
    } else if (column > 0) {
      ++row;
      column = 0;
    }
    for (; at < end; ++at) {
      if (column == area.width) {
        full = row == area.lastRow;
        if (full) break;
        ++row;
        column = 0;
      }
      PutCell(column++, row, text[at]);
    }
  }
  // The cursor goes after the last character: on the next row where that one ended a
  // row, on the last cell where the sentence filled the area.
  if (column == area.width && row < area.lastRow) {
    ++row;
    column = 0;
  }
  SpeechLine& line = layer.speech;
  line.row = area.row;
  line.endRow = row;
  line.endColumn = std::min(column, area.width - 1);
}

// The terminal as the renderer sees it for a terminal's screen reader: the same one,
// but without its erases (they are the back-colour erase's), so that every cell goes
// out as text and no new picture is drawn over a cleared window. An erased cell is no
// text to the reader: a row erased in part would change length, and the next change
// be read at the wrong place; a new picture over a clear is read as one long change.
class TextOnlyView final : public Terminal {
 public:
  Terminal* terminal = nullptr;

  void Write(const char* data, std::size_t size) override { terminal->Write(data, size); }
  std::size_t Read(unsigned char* buffer, std::size_t max) override {
    return terminal->Read(buffer, max);
  }
  void SetExitRow(std::uint16_t row) override { terminal->SetExitRow(row); }
  TerminalCapabilities Capabilities() override {
    TerminalCapabilities capabilities = terminal->Capabilities();
    capabilities.backColourErase = false;
    return capabilities;
  }
  bool WaitInput(std::uint32_t ms) override { return terminal->WaitInput(ms); }
  bool Sleep(std::uint32_t ms) override { return terminal->Sleep(ms); }
  std::uint64_t NowMs() override { return terminal->NowMs(); }
  WindowSize Size() override { return terminal->Size(); }
  bool TakeRepaint() override { return terminal->TakeRepaint(); }
  [[noreturn]] void Exit(int code) override {
    terminal->Exit(code);
    __builtin_unreachable();
  }
};

TextOnlyView textOnly;

}  // namespace

bool SpeechLineShown() {
  return consoleState.screenReader && consoleState.consoleReady && layer.speech.up &&
         !layer.host->ReadsWordsAloud() && !WindowTooSmall(layer.window);
}

void QueueSentence(const char* bytes, std::size_t length) {
  if (!SpeechLineShown()) return;
  SpeechLine& line = layer.speech;
  if (line.dueLength > 0 && line.dueLength < kWordsCapacity) line.due[line.dueLength++] = ' ';
  const std::size_t kept = std::min(length, kWordsCapacity - line.dueLength);
  std::memcpy(line.due + line.dueLength, bytes, kept);
  line.dueLength += kept;
}

// A sentence is rewritten even when it is the one already shown: the reader speaks
// only what changes, and a repeat (the status key pressed twice) must be heard.
void PresentSpeech() {
  SpeechLine& line = layer.speech;
  if (line.dueLength > 0) {
    BlankShown();
    Rest();
    Show();
    layer.host->Sleep(kSpeechGapMs);
    // A resize meanwhile is drawn whole with the sentence; a window now too small, or
    // the mode turned off meanwhile, gets no sentence.
    FollowWindow();
    const std::size_t length = line.dueLength;
    line.dueLength = 0;
    if (!SpeechLineShown()) {
      Show();
      return;
    }
    WriteSentence(line.due, length, SpeechArea());
  }
  Rest();
  Show();
}

void TakeDownSpeechLine() {
  BlankShown();
  layer.speech.row = -1;
  layer.speech.dueLength = 0;
}

Terminal& RendererTerminal() {
  if (!consoleState.screenReader || layer.host->ReadsWordsAloud()) return *layer.terminal;
  textOnly.terminal = layer.terminal;
  return textOnly;
}

}  // namespace console
