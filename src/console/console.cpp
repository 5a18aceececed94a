// The console operations over the screen model and one of the two ways to the
// player: the renderer and the key decoder on a byte terminal, or the cell console's
// flush and its key records.
#include "console/console.h"

#include <cstring>

#include "console/console_testing.h"
#include "console/digits.h"
#include "console/keys/key_decoder.h"
#include "console/notice.h"
#include "console/process_host.h"
#include "console/render/code_page.h"
#include "console/render/renderer.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"
#include "console/windows/cell_console.h"

namespace console {

ConsoleState consoleState;

namespace {

// The large grids of the screen model and the renderer: zeroed storage for the
// process, outside the state below so that a fresh layer never copies them.
ScreenCells screenCells;
RendererStorage rendererStorage;
CellConsoleStorage cellConsoleStorage;

// The words gathered for a screen reader hold at most this many bytes of UTF-8; the
// longest the game says (a level-up with its statistics) is about a hundred.
constexpr std::size_t kWordsCapacity = 256;

// The layer's own state apart from consoleState, with its values at process start:
// a fresh layer is one assignment of a fresh Layer.
struct Layer {
  Terminal* installed = nullptr;          // from UseTerminal
  CellConsole* installedCells = nullptr;  // from UseCellConsole
  // Once ConsoleInit has run: the host in use, and which way the picture travels,
  // exactly one of the two set.
  Host* host = nullptr;
  Terminal* terminal = nullptr;
  CellConsole* cells = nullptr;
  WindowSize window{kMinColumns, kMinRows};
  char numberText[13] = {};  // WriteUnsigned builds its digits here, from the right
  ScreenBuffer screen{screenCells};
  Renderer renderer{rendererStorage};
  CellPresenter presenter{cellConsoleStorage};
  // A byte terminal's keys are decoded here; a cell console's records are queued in
  // it as they come, so both are taken the same way.
  KeyDecoder decoder;
  // The game's words since BeginWords, in UTF-8, blanks run together.
  bool gatheringWords = false;
  char words[kWordsCapacity] = {};
  std::size_t wordsLength = 0;
  // The window size whose small-window notice was last said.
  NoticeUp noticeSaid;
  // The focus the game last set, kept with the screen reader off too, so that turning
  // it on during a game finds the cursor's place at once, not at the game's next
  // SetFocus, which on a screen at rest comes only after a key. -1: none since the
  // last ClearScreen.
  int gameFocusColumn = -1;
  int gameFocusRow = -1;
  // A line is being read: its cursor is shown whatever the screen reader's state.
  bool readingLine = false;
};
constinit Layer layer;

// Input is read in small pieces, and no more than this per call, so a flood of
// bytes cannot hold up a frame.
constexpr std::size_t kReadChunk = 256;
constexpr std::size_t kReadLimit = 4096;
// The console's own line input holds at most this many characters.
constexpr std::uint32_t kLineLimit = 254;
// Pauses this long are seen by the player (one refresh of a 60 Hz display).
constexpr std::uint32_t kVisiblePauseMs = 16;

// The keys whose code TranslateKey replaces: the code alone, with Ctrl and with Alt.
struct SpecialKey {
  VirtualKeyCode virtualKeyCode;
  ScanCode plain, ctrl, alt;
};
constexpr SpecialKey specialKeyTable[16] = {
    {kVkLeft, kScanLeft, kScanCtrlLeft, kScanLeft},
    {kVkRight, kScanRight, kScanCtrlRight, kScanRight},
    {kVkUp, kScanUp, kScanCtrlUp, kScanUp},
    {kVkDown, kScanDown, kScanCtrlDown, kScanDown},
    {kVkPageUp, kScanPageUp, kScanCtrlPageUp, kScanPageUp},
    {kVkPageDown, kScanPageDown, kScanCtrlPageDown, kScanPageDown},
    {kVkHome, kScanHome, kScanCtrlHome, kScanHome},
    {kVkEnd, kScanEnd, kScanCtrlEnd, kScanEnd},
    {kVkInsert, kScanInsert, kScanCtrlInsert, kScanInsert},
    {kVkDelete, kScanDelete, kScanCtrlDelete, kScanDelete},
    {kVkKeypadPlus, kScanKeypadPlus, kScanCtrlKeypadPlus, kScanKeypadPlus},
    {kVkKeypadMinus, kScanKeypadMinus, kScanCtrlKeypadMinus, kScanKeypadMinus},
    {kVkF11, kScanF11Extended, kScanF11Extended, kScanF11Extended},
    {kVkF12, kScanF12Extended, kScanF12Extended, kScanF12Extended},
    {kVkMinus, kScanMinus, kScanMinus, kScanAltMinus},
    {kVkEquals, kScanEquals, kScanEquals, kScanAltEquals},
};

// The host behind one of the two ways to the player.
Host* HostOf(const ProcessWay& way) {
  return way.cells != nullptr ? static_cast<Host*>(way.cells) : way.terminal;
}

// The host installed, else the process's own (whichever the platform links).
ProcessWay ChosenWay() {
  if (layer.installedCells != nullptr) return {nullptr, layer.installedCells};
  if (layer.installed != nullptr) return {layer.installed, nullptr};
  return ProcessHost();
}

void TakeHost() {
  const ProcessWay way = ChosenWay();
  layer.terminal = way.terminal;
  layer.cells = way.cells;
  layer.host = HostOf(way);
}

// The host in use, or before ConsoleInit the one it will take.
Host& Active() {
  return layer.host != nullptr ? *layer.host : *HostOf(ChosenWay());
}

void EnsureReady() {
  if (!consoleState.consoleReady) ConsoleInit();
}

// One blank between words: none at the start and never two in a row.
void GatherBlank() {
  if (layer.wordsLength > 0 && layer.words[layer.wordsLength - 1] != ' ' &&
      layer.wordsLength + 1 < kWordsCapacity) {
    layer.words[layer.wordsLength++] = ' ';
  }
}

// Text the game writes, as words: each byte as the glyph the screen shows for it.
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

// The small-window notice in words, once for each size it names.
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

// Brings the terminal in line with the model. A resumed or resized terminal shows
// something unknown: the model takes the new size and everything is sent again.
void Present() {
  if (!consoleState.consoleReady) return;
  if (layer.host->TakeRepaint()) {
    layer.window = layer.host->Size();
    ResizeScreen(layer.screen, layer.window.columns, layer.window.rows);
    ForgetTerminal(layer.renderer);
    ForgetConsole(layer.presenter);
  }
  SayNotice();
  if (layer.cells != nullptr) {
    PresentCells(layer.presenter, layer.screen, *layer.cells, layer.window);
  } else {
    FlushScreen(layer.renderer, layer.screen, *layer.terminal, layer.window);
  }
}

// A cell console's waiting key records, at most `limit` of them, into the decoder's
// queue behind the keys not yet taken; returns the count.
std::size_t ReadConsoleKeys(std::size_t limit) {
  std::size_t total = 0;
  KeyRecord key;
  while (total < limit && layer.cells->ReadKey(key)) {
    ++total;
    PushKey(layer.decoder.keys, key);
  }
  return total;
}

// Reads what is waiting, at most `limit` bytes (a cell console's keys: at most one
// chunk's worth of records), into the decoder; returns the count.
std::size_t ReadWaiting(std::size_t limit = kReadLimit) {
  if (layer.cells != nullptr) return ReadConsoleKeys(limit < kReadChunk ? limit : kReadChunk);
  unsigned char chunk[kReadChunk];
  std::size_t total = 0;
  while (total < limit) {
    const std::size_t n = layer.terminal->Read(chunk, sizeof chunk);
    if (n == 0) break;
    FeedBytes(layer.decoder, chunk, n, layer.terminal->NowMs());
    total += n;
    if (n < sizeof chunk) break;
  }
  ExpireTail(layer.decoder, layer.terminal->NowMs());
  return total;
}

// Shift, Ctrl, Alt and the lock keys pressed alone are no key the game reads.
bool IsModifierOnly(VirtualKeyCode virtualKeyCode) {
  switch (virtualKeyCode) {
    case kVkShift:
    case kVkControl:
    case kVkAlt:
    case kVkCapsLock:
    case kVkNumLock:
    case kVkScrollLock:
      return true;
    default:
      return false;
  }
}

// ReadLine's erase of the character before the cursor, on the screen as the
// console's line editing does it.
void EraseBack() {
  int column = layer.screen.cursorColumn - 1;
  int row = layer.screen.cursorRow;
  if (column < 0) {
    if (row == 0) return;
    column = layer.screen.columns - 1;
    --row;
  }
  layer.screen.cells[row][column] = Cell{' ', true, layer.screen.attribute};
  layer.screen.cursorColumn = column;
  layer.screen.cursorRow = row;
}

// The line ReadLine is reading, as typed so far.
struct TypedLine {
  char text[kLineLimit];
  std::uint32_t length = 0;
};

// One key of the line editor: printable characters are echoed, Backspace erases one,
// Ctrl+U the whole line. True when the key ends the line.
bool EditLine(TypedLine& line, const KeyRecord& key) {
  const bool ctrl = (key.modifiers & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  const bool alt = (key.modifiers & (kLeftAltPressed | kRightAltPressed)) != 0;
  const bool printable = !ctrl && !alt && key.character >= 0x20 && key.character != 0x7F;
  // Pasted line breaks and control keys edit nothing: only an Enter the player types
  // ends the line.
  if (key.pasted && !printable) return false;
  if (key.virtualKeyCode == kVkReturn) return true;
  if (key.virtualKeyCode == kVkBack) {
    if (line.length > 0) {
      --line.length;
      EraseBack();
    }
  } else if (key.character == 0x15 && ctrl) {  // Ctrl+U
    for (; line.length > 0; --line.length) EraseBack();
  } else if (printable && line.length < kLineLimit) {
    line.text[line.length++] = static_cast<char>(key.character);
    PutBytes(layer.screen, reinterpret_cast<const char*>(&key.character), 1);
  }
  return false;
}

// Reads keys into `line` until Enter; false when the input ended first. Input waiting
// now belongs to the line, as do keys a previous ReadLine left queued behind its
// Enter (a line typed ahead); PollKey leaves no others.
bool ReadTypedLine(TypedLine& line) {
  bool waited = false;
  for (;;) {
    // A piece at a time, so the keys of a long paste all fit in the decoder.
    const std::size_t got = ReadWaiting(kReadChunk);
    // Input was reported and none came: end of input, nothing more will be typed.
    if (waited && got == 0 && !HasKey(layer.decoder)) return false;
    KeyRecord key;
    while (TakeKey(layer.decoder, key)) {
      if (EditLine(line, key)) return true;
    }
    if (got > 0) {
      waited = false;
      continue;  // more may be waiting
    }
    Present();
    waited = layer.host->WaitInput(kEscapeTimeoutMs);
  }
}

}  // namespace

void UseTerminal(Terminal* t) {
  layer.installed = t;
}

void UseCellConsole(CellConsole* console) {
  layer.installedCells = console;
}

// Only the screen model changes: the next flush shows the cursor on the focus, or
// hides it and leaves the picture as a game without the mode has it (the title's
// arrow, which the game lights from the flag, blinks again from its next frame).
void SetScreenReader(bool on) {
  consoleState.screenReader = on;
  if (!consoleState.consoleReady) return;  // ConsoleInit sets the cursor up from the flag
  if (!layer.readingLine) layer.screen.cursorVisible = on;
  layer.screen.focusColumn = on ? layer.gameFocusColumn : -1;
  layer.screen.focusRow = on ? layer.gameFocusRow : -1;
}

void ConsoleInit() {
  TakeHost();
  layer.host->TakeRepaint();  // what it shows now is what the game starts over
  layer.window = layer.host->Size();
  ResizeScreen(layer.screen, layer.window.columns, layer.window.rows);
  // A screen reader follows the cursor: it is shown from the first picture on.
  layer.screen.cursorVisible = consoleState.screenReader;
  consoleState.consoleReady = true;
}

void ClearScreen() {
  EnsureReady();
  ClearScreenBuffer(layer.screen);
  layer.screen.focusColumn = -1;
  layer.screen.focusRow = -1;
  layer.gameFocusColumn = -1;
  layer.gameFocusRow = -1;
}

void MoveCursor(std::uint8_t column, std::uint8_t row) {
  EnsureReady();
  SetCursor(layer.screen, column, row);
  if (layer.gatheringWords) GatherBlank();
}

void SetColor(TextAttribute attribute) {
  EnsureReady();
  layer.screen.attribute = attribute;
}

void WriteText(const char* text) {
  EnsureReady();
  PutBytes(layer.screen, text, TextLength(text));
  if (layer.gatheringWords) GatherWords(text);
}

void WriteUnsigned(std::uint32_t value) {
  EnsureReady();
  // From the right end of numberText; its last byte stays the terminator.
  WriteText(DecimalBefore(value, layer.numberText + sizeof layer.numberText - 1));
}

void WriteNewline() {
  EnsureReady();
  WriteText("\r\n");
}

std::uint32_t TextLength(const char* text) {
  std::uint32_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

void CopyText(const char* source, char* target) {
  const std::uint32_t size = TextLength(source) + 1;
  for (std::uint32_t i = 0; i < size; ++i) target[i] = source[i];
}

void Pause(std::uint32_t milliseconds) {
  // The battle's 5 ms pause falls between reprinting the picture and drawing the
  // action arrow again; flushing there would make the arrow flicker.
  const bool seen = milliseconds >= kVisiblePauseMs;
  if (seen) Present();
  Host& active = Active();
  const std::uint64_t end = active.NowMs() + milliseconds;
  // A resize or a resume during a long pause (the story's second a row) shows at
  // once, not when the pause is over.
  for (std::uint32_t left = milliseconds; !active.Sleep(left);) {
    if (seen) Present();
    const std::uint64_t now = active.NowMs();
    if (now >= end) break;
    left = static_cast<std::uint32_t>(end - now);
  }
}

KeyEvent PollKey() {
  EnsureReady();
  ReadWaiting();
  KeyEvent result;
  KeyRecord key;
  while (TakeKey(layer.decoder, key)) {
    // Pasted text is no key press: a paste in the middle of a battle must not act.
    if (key.pasted || IsModifierOnly(key.virtualKeyCode)) continue;
    const TranslatedKey translated =
        TranslateKey(key.character, key.scanCode, key.virtualKeyCode, key.modifiers);
    result = KeyEvent{true, translated.scanCode, translated.character};
    break;
  }
  // The rest of what was read is dropped; bytes that arrive from now on are the next
  // poll's, so a key pressed while the game draws is never lost.
  DropKeys(layer.decoder);
  return result;
}

KeyEvent WaitKey() {
  EnsureReady();
  Present();
  for (;;) {
    Pause(10);
    // A resize or a resume while a message waits shows without a key.
    Present();
    const KeyEvent key = PollKey();
    if (key.hasKey) return key;
  }
}

// Everything typed so far is dropped. A sequence still incomplete stays in the
// decoder: its key is finished by bytes that arrive later, so it counts as typed
// after this point.
void FlushKeys() {
  ReadWaiting();
  DropKeys(layer.decoder);
}

TranslatedKey TranslateKey(std::uint8_t character, std::uint8_t scanCode,
                           std::uint16_t virtualKeyCode, std::uint32_t modifiers) {
  const bool ctrl = (modifiers & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  const bool alt = (modifiers & (kLeftAltPressed | kRightAltPressed)) != 0;
  const bool shift = (modifiers & kShiftPressed) != 0;
  const VirtualKeyCode code = virtualKeyCode & 0xFF;
  for (const SpecialKey& entry : specialKeyTable) {
    if (entry.virtualKeyCode != code) continue;
    if (ctrl) return {entry.ctrl, 0};
    if (alt) return {entry.alt, 0};
    return {entry.plain, character};
  }
  if (!ctrl && !alt && !shift) return {scanCode, character};
  if (virtualKeyCode >= kVkF1 && virtualKeyCode <= kVkF10) {
    const int add = ctrl  ? kScanCtrlF1 - kScanF1
                    : alt ? kScanAltF1 - kScanF1
                          : kScanShiftF1 - kScanF1;
    return {static_cast<ScanCode>(scanCode + add), character};
  }
  if (character >= '0' && character <= '9') {
    if (alt) return {static_cast<ScanCode>(scanCode + (kScanAlt1 - kScan1)), 0};
    return {scanCode, character};
  }
  if (virtualKeyCode == kVkTab && shift) return {scanCode, 0};
  return {scanCode, character};
}

char HexDigit(std::uint32_t value) {
  return kDigitChars[value & 0x0F];
}

std::uint32_t ReadLine(char* buffer, std::uint32_t maximum) {
  EnsureReady();
  if (maximum == 0) {  // no room even for the terminator: nothing is read
    consoleState.lineCount = 0;
    return 0;
  }
  TypedLine line;
  // The cursor marks where typing goes, for as long as the line is read.
  layer.screen.cursorVisible = true;
  layer.readingLine = true;
  const bool typed = ReadTypedLine(line);
  layer.readingLine = false;
  if (!typed) {
    layer.screen.cursorVisible = consoleState.screenReader;
    consoleState.lineCount = 0;
    return 0;
  }
  WriteNewline();
  layer.screen.cursorVisible = consoleState.screenReader;
  // What the console's line read would leave: at most maximum - 1 characters and
  // the terminator; the rest of a longer line is dropped.
  const std::uint32_t kept = line.length < maximum - 1 ? line.length : maximum - 1;
  std::memcpy(buffer, line.text, kept);
  buffer[kept] = '\0';
  consoleState.lineCount = kept;
  return kept;
}

void SetFocus(std::uint8_t column, std::uint8_t row) {
  layer.gameFocusColumn = column;
  layer.gameFocusRow = row;
  if (!consoleState.screenReader) return;
  EnsureReady();
  layer.screen.focusColumn = column;
  layer.screen.focusRow = row;
}

void FocusHere() {
  layer.gameFocusColumn = layer.screen.cursorColumn;
  layer.gameFocusRow = layer.screen.cursorRow;
  if (!consoleState.screenReader) return;
  EnsureReady();
  layer.screen.focusColumn = layer.screen.cursorColumn;
  layer.screen.focusRow = layer.screen.cursorRow;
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

std::uint32_t NextRandom() {
  consoleState.randomSeed = consoleState.randomSeed * 214013u + 2531011u;
  const std::uint32_t seed = consoleState.randomSeed;
  return (seed >> 8) | (seed << 24);
}

std::uint32_t RandomBelow(std::uint32_t n) {
  return NextRandom() % n;
}

void ExitProcess(std::uint32_t code) {
  Present();
  Active().Exit(static_cast<int>(code));
  __builtin_unreachable();
}

namespace testing {

void ResetConsole(Terminal* t) {
  consoleState = ConsoleState{};
  layer = Layer{};
  layer.installed = t;
  // The grids by their own cheap means: the screen sets up the cells of its smallest
  // size, and the renderer forgets every cell it sent.
  ResizeScreen(layer.screen, kMinColumns, kMinRows);
  std::memset(rendererStorage.sent, 0, sizeof rendererStorage.sent);
}

const ScreenBuffer& Screen() {
  return layer.screen;
}

void SetFullRepaint(bool on) {
  layer.renderer.fullRepaint = on;
}

void FlushNow() {
  Present();
}

}  // namespace testing

}  // namespace console
