// The console operations the game calls, over the screen model and one of the two
// routes to the player: the renderer and the key decoder on a byte terminal, or the
// cell console's flush and its key records. The line editor (line_editor.cpp), the
// game's words (spoken_words.cpp) and TranslateKey (keys/key_translation.cpp) have
// files of their own; the state they share is one Layer (layer.h).
#include "console/console.h"

#include <cstring>

#include "console/console_testing.h"
#include "console/digits.h"
#include "console/keys/key_translation.h"
#include "console/layer.h"
#include "console/process_host.h"

namespace console {

ConsoleState consoleState;

ScreenCells screenCells;
RendererStorage rendererStorage;
CellConsoleStorage cellConsoleStorage;

constinit Layer layer;

namespace {

// Pauses this long are seen by the player (one refresh of a 60 Hz display).
constexpr std::uint32_t kVisiblePauseMs = 16;

// A screen loop is at rest after this many frames with no key (Layer::quietPolls).
constexpr std::uint32_t kQuietPollsAtRest = 2;

// The host behind one of the two routes to the player.
Host* HostOf(const ProcessRoute& route) {
  return route.cells != nullptr ? static_cast<Host*>(route.cells) : route.terminal;
}

// The host installed, else the process's own (whichever the platform links).
ProcessRoute ChosenRoute() {
  if (layer.installedCells != nullptr) return {nullptr, layer.installedCells};
  if (layer.installed != nullptr) return {layer.installed, nullptr};
  return ProcessHost();
}

void TakeHost() {
  const ProcessRoute route = ChosenRoute();
  layer.terminal = route.terminal;
  layer.cells = route.cells;
  layer.host = HostOf(route);
}

// The host in use, or before ConsoleInit the one it will take.
Host& Active() {
  return layer.host != nullptr ? *layer.host : *HostOf(ChosenRoute());
}

// A cell console's waiting key records, at most `limit` of them, into the layer's
// queue behind the keys not yet taken; returns the count.
std::size_t ReadConsoleKeys(std::size_t limit) {
  std::size_t total = 0;
  KeyRecord key;
  while (total < limit && layer.cells->ReadKey(key)) {
    ++total;
    PushKey(layer.keys, key);
  }
  return total;
}

}  // namespace

void EnsureReady() {
  if (!consoleState.consoleReady) ConsoleInit();
}

// A resumed or resized terminal shows something unknown: the model takes the new
// size and everything is sent again.
void FollowWindow() {
  if (!layer.host->TakeRepaint()) return;
  layer.window = layer.host->Size();
  ResizeScreen(layer.screen, layer.window.columns, layer.window.rows);
  ForgetTerminal(layer.renderer);
  ForgetConsole(layer.presenter);
}

bool KeysUnseen() {
  FollowWindow();
  return layer.noticeShown || WindowTooSmall(layer.window);
}

void DropUnseenKeys() {
  DropKeys(layer.keys);
  if (layer.decoder.inPaste) layer.unseenPaste = true;
}

bool TakeSeenKey(KeyRecord& key) {
  while (TakeKey(layer.keys, key)) {
    if (key.pasted && layer.unseenPaste) continue;
    layer.unseenPaste = false;
    return true;
  }
  if (!layer.decoder.inPaste) layer.unseenPaste = false;
  return false;
}

namespace {

// The picture is about to come back after the notice: what is waiting was typed while
// the player saw none of the game, up to a paste's worth, and goes before the player
// can look.
void TakeKeysTypedUnderNotice() {
  const bool tooSmall = WindowTooSmall(layer.window);
  if (layer.noticeShown && !tooSmall) {
    for (std::size_t total = 0; total < kPasteReadLimit;) {
      const std::size_t n = ReadWaiting(kReadChunk);
      DropUnseenKeys();
      if (n == 0) break;
      total += n;
    }
  }
  if (layer.noticeShown != tooSmall) {
    layer.noticeShown = tooSmall;
    ShowGuide(layer.wantedKeyGuide);
  }
}

}  // namespace

void Show() {
  if (layer.cells != nullptr) {
    PresentCells(layer.presenter, layer.screen, *layer.cells, layer.window);
  } else {
    layer.renderer.spaceUnderCursor = !consoleState.screenReader;
    FlushScreen(layer.renderer, layer.screen, RendererTerminal(), layer.window);
  }
}

void Present() {
  if (!consoleState.consoleReady) return;
  if (!layer.lookedForAnswers && layer.terminal != nullptr && layer.terminal->AwaitsAnswers()) {
    // A terminal that answers at once has answered by the first picture: it is drawn
    // with what the answers allow. The keys read with them wait in the queue for the
    // game's next read, as if it had read them itself. Looked for once: nothing waits
    // for answers that come later, and a frame costs no more reads than it did.
    layer.lookedForAnswers = true;
    ReadWaiting();
  }
  FollowWindow();
  TakeKeysTypedUnderNotice();
  SayNotice();
  if (SpeechLineShown()) {
    PresentSpeech();
  } else {
    Show();
  }
}

std::size_t ReadWaiting(std::size_t limit) {
  if (layer.cells != nullptr) return ReadConsoleKeys(limit < kReadChunk ? limit : kReadChunk);
  unsigned char chunk[kReadChunk];
  std::size_t total = 0;
  while (total < limit) {
    const std::size_t n = layer.terminal->Read(chunk, sizeof chunk);
    if (n == 0) break;
    FeedBytes(layer.decoder, layer.keys, chunk, n, layer.terminal->NowMs());
    total += n;
    if (n < sizeof chunk) break;
  }
  ExpireTail(layer.decoder, layer.keys, layer.terminal->NowMs());
  // The terminal's answers to its questions are its own, not the game's keys.
  if (HasAnswers(layer.decoder)) {
    layer.terminal->Answered(layer.decoder.answers);
    layer.decoder.answers = TerminalAnswers{};
  }
  return total;
}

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
  layer.settingsChanged = true;
  if (!consoleState.consoleReady) return;  // ConsoleInit sets the cursor up from the flag
  if (!layer.readingLine) layer.screen.cursorVisible = on;
  layer.screen.focusColumn = on ? layer.gameFocusColumn : -1;
  layer.screen.focusRow = on ? layer.gameFocusRow : -1;
  if (!on) TakeDownSpeechLine();
}

void ConsoleInit() {
  TakeHost();
  layer.host->TakeRepaint();  // what it shows now is what the game starts over
  layer.window = layer.host->Size();
  ResizeScreen(layer.screen, layer.window.columns, layer.window.rows);
  // A screen reader follows the cursor: it is shown from the first picture on.
  layer.screen.cursorVisible = consoleState.screenReader;
  consoleState.consoleReady = true;
  ShowGuide(layer.keyGuide);
}

// A text screen follows: its words are its own, and the speech line, cleared with the
// rest, is down until the game sets a focus again.
void ClearScreen() {
  EnsureReady();
  ClearScreenBuffer(layer.screen);
  layer.screen.focusColumn = -1;
  layer.screen.focusRow = -1;
  layer.gameFocusColumn = -1;
  layer.gameFocusRow = -1;
  layer.speech = SpeechLine{};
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

namespace {

// Takes the keys read so far: the first key press becomes `result` unless it has one,
// the rest are dropped.
void TakeFirstPress(KeyEvent& result) {
  KeyRecord key;
  while (TakeSeenKey(key)) {
    // Pasted text is no key press: a paste in the middle of a battle must not act.
    if (result.hasKey || key.pasted || IsModifierOnly(key.virtualKeyCode)) continue;
    const TranslatedKey translated =
        TranslateKey(key.character, key.scanCode, key.virtualKeyCode, key.modifiers);
    result = KeyEvent{true, translated.scanCode, translated.character};
  }
}

}  // namespace

KeyEvent PollKey() {
  EnsureReady();
  KeyEvent result;
  // A chunk at a time, its keys taken before the next, so the key queue never fills
  // with pasted text and a key typed behind a paste always finds room. Inside a paste
  // the poll reads on (up to kPasteReadLimit) while anything is waiting.
  std::size_t total = 0;
  while (total < (layer.decoder.inPaste ? kPasteReadLimit : kReadLimit)) {
    const std::size_t n = ReadWaiting(kReadChunk);
    TakeFirstPress(result);
    total += n;
    // A cell console's records come a chunk a poll, pasted or not.
    if (n < kReadChunk || layer.cells != nullptr) break;
  }
  // The rest of what was read is dropped; bytes that arrive from now on are the next
  // poll's, so a key pressed while the game draws is never lost. A sequence still
  // incomplete stays in the decoder: bytes that come later finish it.
  DropKeys(layer.keys);
  // Looked at after the reads, which on a terminal act on a resize that came meanwhile.
  if (KeysUnseen()) {
    DropUnseenKeys();
    result = KeyEvent{};
  }
  layer.quietPolls = result.hasKey ? 0 : layer.quietPolls + 1;
  return result;
}

// A message waits asleep: one wait until input comes, a resize or a resume showing
// at once without a key.
KeyEvent WaitKey() {
  EnsureReady();
  const GuideDuringMessage guide;
  for (;;) {
    Present();
    layer.host->WaitInput(InputWaitLimit());
    Present();
    const KeyEvent key = PollKey();
    if (key.hasKey) return key;
  }
}

namespace {

// PauseFrames's rest from its start on: the frames that passed.
std::uint32_t RestFrames(Host& host, std::uint32_t frameMs, std::uint32_t mostFrames) {
  const std::uint64_t start = host.NowMs();
  const std::uint64_t span =
      mostFrames == kUntilKey ? UINT64_MAX : std::uint64_t{mostFrames} * frameMs;
  for (;;) {
    Present();
    const std::uint64_t elapsed = host.NowMs() - start;
    if (elapsed >= span) return mostFrames;
    const std::uint64_t left = span - elapsed;
    const std::uint32_t tailLimit = InputWaitLimit();
    const std::uint32_t limit = left < tailLimit ? static_cast<std::uint32_t>(left) : tailLimit;
    // A repaint shows and the rest goes on; a sequence begun is the frame's to end, and
    // a switch of the player's settings the screen's, whose picture may follow them (the
    // title's arrow lit or blinking).
    if (!host.WaitInput(limit) && tailLimit == kNoDeadline && !layer.settingsChanged) continue;
    // A screen that only a key changes has no frames to count.
    if (mostFrames == kUntilKey) return 1;
    const std::uint64_t frames = (host.NowMs() - start) / frameMs + 1;
    return frames < mostFrames ? static_cast<std::uint32_t>(frames) : mostFrames;
  }
}

}  // namespace

std::uint32_t PauseFrames(std::uint32_t frameMs, std::uint32_t mostFrames) {
  if (layer.quietPolls < kQuietPollsAtRest || mostFrames <= 1 || frameMs == 0) {
    Pause(frameMs);
    return 1;
  }
  EnsureReady();
  // A switch before this pause is drawn by the frames before it.
  layer.settingsChanged = false;
  layer.resting = true;
  const std::uint32_t frames = RestFrames(*layer.host, frameMs, mostFrames);
  layer.resting = false;
  return frames;
}

std::uint32_t InputWaitLimit() {
  const KeyDecoder& decoder = layer.decoder;
  const bool tail = decoder.mode != DecoderMode::kGround && !InTerminalString(decoder);
  return tail ? static_cast<std::uint32_t>(kEscapeTimeoutMs) : kNoDeadline;
}

// A sequence still incomplete stays in the decoder: its key is finished by bytes that
// arrive later, so it counts as typed after this point.
void FlushKeys() {
  EnsureReady();
  ReadWaiting();
  DropKeys(layer.keys);
}

char HexDigit(std::uint32_t value) {
  return kDigitChars[value & 0x0F];
}

void SetFocus(std::uint8_t column, std::uint8_t row) {
  layer.gameFocusColumn = column;
  layer.gameFocusRow = row;
  layer.speech.up = true;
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

void SetStillPicture(bool on) {
  consoleState.stillPicture = on;
  layer.settingsChanged = true;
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

bool Resting() {
  return layer.resting;
}

}  // namespace testing

}  // namespace console
