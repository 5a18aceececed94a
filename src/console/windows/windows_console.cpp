// The process's console on Windows behind console::CellConsole. The console keeps
// cells itself, so the game's cells go to it as they are (WriteConsoleOutputW) and
// its key events come back as key records: no escape sequence and no byte decoding
// in between. The picture lives on a screen buffer of the game's own, so the user's
// buffer shows what it showed before once the game has ended, whatever its exit.
//
// Input is read by a thread of its own, which waits on the console's input together
// with its stop event and reads only the records that are there: a read still waiting
// when the game gives the console back would take the next key typed for the program
// that started the game (and under wine its whole line). At the end the thread is
// stopped and joined before anything is given back, so nothing of the game reads on.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "console/windows/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "console/exit_status.h"
#include "console/keys/key_queue.h"
#include "console/process_host.h"
#include "console/render/code_page.h"
#include "console/render/escape_codes.h"

namespace console {
namespace {

// Records the reader takes from the console at once, at most.
constexpr DWORD kReadBatch = 32;
// How often the reader looks at the window's size, at the longest.
constexpr DWORD kWindowPollMs = 100;
// How long the give-back waits for the reader to stop: it is never in a console call
// that waits, so this is only the bound for a thread stuck by a crash.
constexpr DWORD kReaderStopMs = 1000;
// The console's cursor height in percent of a cell, when the console does not say.
constexpr DWORD kDefaultCursorSize = 25;
// What a console program ended by Ctrl+C or by its window closing reports, as one
// that leaves these events to the system does.
constexpr UINT kExitControlEvent = 0xC000013A;

// Everything the control handler, the crash filter and the terminate handler read
// lives here, as plain data with a lock-free flag: they may run on any thread.
HANDLE inputHandle = INVALID_HANDLE_VALUE;
HANDLE userScreen = INVALID_HANDLE_VALUE;  // the buffer active before the game (CONOUT$)
HANDLE gameScreen = INVALID_HANDLE_VALUE;  // the game's own buffer
DWORD savedInputMode = 0;
DWORD savedOutputMode = 0;
UINT savedInputCodePage = 0;
UINT savedOutputCodePage = 0;
std::atomic<bool> consoleTaken{false};
HANDLE readerStop = nullptr;    // manual reset: up once the reader is to end
HANDLE readerThread = nullptr;  // the reader thread, joined at the end
DWORD readerThreadId = 0;
// The host was switched to its alternate screen at the start (see EnterHostScreen).
std::atomic<bool> hostOnAlternateScreen{false};

// The input mode's bits that the console reports and takes only together with
// ENABLE_EXTENDED_FLAGS.
constexpr DWORD kExtendedInputBits =
    ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;

// The input mode as it was. A saved mode without ENABLE_EXTENDED_FLAGS says nothing
// of quick edit and insert mode, and setting it would leave both as the game's mode
// set them (quick edit off, for good): they go back to the console's defaults, on,
// before the mode itself, which then reads back as it was saved.
void RestoreInputMode() noexcept {
  if ((savedInputMode & ENABLE_EXTENDED_FLAGS) == 0) {
    SetConsoleMode(inputHandle, savedInputMode | kExtendedInputBits);
  }
  SetConsoleMode(inputHandle, savedInputMode);
}

// The reader thread ended and joined, unless it is the thread giving the console
// back (a crash of its own): it then reads no more either.
void StopReader() noexcept {
  if (readerThread == nullptr) return;
  SetEvent(readerStop);
  if (GetCurrentThreadId() != readerThreadId) WaitForSingleObject(readerThread, kReaderStopMs);
}

// The reader stopped, the user's buffer active again, then the modes and code pages as
// they were.
void GiveBack() noexcept {
  if (!consoleTaken.exchange(false)) return;
  StopReader();
  SetConsoleActiveScreenBuffer(userScreen);
  if (hostOnAlternateScreen.load()) SwitchHostScreen(userScreen, false);
  RestoreInputMode();
  SetConsoleMode(userScreen, savedOutputMode);
  if (savedInputCodePage != 0) SetConsoleCP(savedInputCodePage);
  if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
}

// Ctrl+C, Ctrl+Break, the window's close button, the end of the session: the
// process ends with the status a program that leaves these events to the system ends
// with, after Ctrl+C and Ctrl+Break with the console given back. The console goes
// away with its window and with the session, and its functions may then not work
// within the few seconds the system waits: on those nothing is given back. It ends at
// once (TerminateProcess): the handler runs on a thread of its own while the game's
// threads may be in the middle of a console call, and the orderly ExitProcess then
// waited on them and sometimes never ended under wine. Nothing is left to flush: the
// game keeps no files.
BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) GiveBack();
  ::TerminateProcess(::GetCurrentProcess(), kExitControlEvent);
  return TRUE;
}

// A crash: the console is given back, then the crash goes on to be reported as any.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  GiveBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void OnTerminate() {
  GiveBack();
  std::fputs("morvel: stopped by an internal error\n", stderr);
  std::abort();
}

// The refusal when standard input or output is no console, and how to play then:
// Git Bash's terminal (mintty) is no console, and winpty gives a program one there.
constexpr char kNoConsole[] =
    "morvel: standard input and output must be a console\n"
    "morvel: play it in Command Prompt, PowerShell or Windows Terminal; in Git Bash,\n"
    "        start it as: winpty morvel.exe\n";

[[noreturn]] void Refuse(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
  ::ExitProcess(kExitNoTerminal);
}

WindowSize WindowOf(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return WindowSize{static_cast<std::uint16_t>(columns > 0 ? columns : 1),
                    static_cast<std::uint16_t>(rows > 0 ? rows : 1)};
}

class WindowsConsole final : public CellConsole {
 public:
  WindowsConsole() {
    inputHandle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD outputMode = 0;
    if (!GetConsoleMode(inputHandle, &savedInputMode) ||
        !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &outputMode)) {
      Refuse(kNoConsole);
    }
    // The buffer to give back is the one active now, by a handle of its own: a
    // standard output handle may follow whichever buffer is active (wine's does),
    // and would then name the game's buffer at the end.
    userScreen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (userScreen == INVALID_HANDLE_VALUE || !GetConsoleMode(userScreen, &savedOutputMode) ||
        !GetConsoleScreenBufferInfo(userScreen, &info)) {
      Refuse(kNoConsole);
    }
    CONSOLE_CURSOR_INFO cursor;
    if (GetConsoleCursorInfo(userScreen, &cursor) && cursor.dwSize > 0) {
      cursorSize_ = cursor.dwSize;
    }
    savedInputCodePage = GetConsoleCP();
    savedOutputCodePage = GetConsoleOutputCP();
    gameScreen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    inputReady_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    repaintWake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    readerStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (gameScreen == INVALID_HANDLE_VALUE || inputReady_ == nullptr || repaintWake_ == nullptr ||
        readerStop == nullptr) {
      Refuse("morvel: cannot set up the console\n");
    }
    InitializeCriticalSection(&lock_);
    InitializeCriticalSection(&windowLock_);
    size_ = WindowOf(info);
    FitBuffer();
    // The game's buffer shows no cursor from the start: a fresh buffer has a visible
    // one in its top-left cell, until the first picture places it.
    const CONSOLE_CURSOR_INFO hidden{cursorSize_, FALSE};
    SetConsoleCursorInfo(gameScreen, &hidden);
    // A process started with Ctrl+C ignored (by start /b, in a process group of its
    // own, or under a parent that ignores it) inherits that, and the console would
    // swallow Ctrl+C before the handler: the game ends on it all the same.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnControl, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    consoleTaken.store(true);
    // Keys as key events with the window's size changes among them; Ctrl+C still
    // goes to the control handler; no quick-edit selection that would freeze the
    // game while the mouse drags.
    SetConsoleMode(inputHandle,
                   ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
    hostOnAlternateScreen.store(EnterHostScreen(userScreen));
    if (!SetConsoleActiveScreenBuffer(gameScreen)) {
      GiveBack();
      Refuse("morvel: cannot set up the console\n");
    }
    readerThread = CreateThread(nullptr, 64 * 1024, ReadInput, this, 0, &readerThreadId);
    if (readerThread == nullptr) {
      GiveBack();
      Refuse("morvel: cannot set up the console\n");
    }
  }

  ~WindowsConsole() override { GiveBack(); }

  void WriteCells(int column, int row, const Cell* cells, int count) override {
    if (count <= 0) return;
    if (count > kMaxColumns) count = kMaxColumns;
    for (int i = 0; i < count; ++i) {
      // Every glyph of the code page is in the Basic Multilingual Plane.
      row_[i].Char.UnicodeChar = static_cast<WCHAR>(GlyphOf(cells[i].character));
      row_[i].Attributes = static_cast<WORD>(cells[i].attribute & 0xFF);
    }
    const COORD size{static_cast<SHORT>(count), 1};
    SMALL_RECT area{static_cast<SHORT>(column), static_cast<SHORT>(row),
                    static_cast<SHORT>(column + count - 1), static_cast<SHORT>(row)};
    WriteConsoleOutputW(gameScreen, row_, size, COORD{0, 0}, &area);
  }

  void PlaceCursor(int column, int row, bool visible) override {
    const CONSOLE_CURSOR_INFO cursor{cursorSize_, visible ? TRUE : FALSE};
    SetConsoleCursorInfo(gameScreen, &cursor);
    SetConsoleCursorPosition(gameScreen,
                             COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
  }

  bool ReadKey(KeyRecord& key) override {
    EnterCriticalSection(&lock_);
    const bool any = TakeKey(keys_, key);
    if (!HasKey(keys_) && !gone_) ResetEvent(inputReady_);
    const bool gone = gone_;
    LeaveCriticalSection(&lock_);
    if (!any && gone) Gone();
    return any;
  }

  bool WaitInput(std::uint32_t ms) override {
    const HANDLE events[2] = {inputReady_, repaintWake_};
    return WaitForMultipleObjects(2, events, FALSE, ms) == WAIT_OBJECT_0;
  }

  bool Sleep(std::uint32_t ms) override {
    return WaitForSingleObject(repaintWake_, ms) != WAIT_OBJECT_0;
  }

  std::uint64_t NowMs() override { return GetTickCount64(); }

  WindowSize Size() override { return size_; }

  bool TakeRepaint() override {
    if (!repaint_.exchange(false)) return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(gameScreen, &info)) size_ = WindowOf(info);
    FitBuffer();
    return true;
  }

  [[noreturn]] void Exit(int code) override {
    GiveBack();
    ::ExitProcess(static_cast<UINT>(code));
  }

 private:
  // The game's buffer exactly the window's size, the window at its top-left: no
  // scroll bars, nothing beyond the picture. A buffer is never smaller than its
  // window, so the window first shrinks to what both sizes share (and goes home),
  // then the buffer takes its size, then the window grows to it; each call then asks
  // for what the console allows.
  // The size change this raises is the game's own and no repaint (see Take); a
  // buffer that already fits is left alone.
  // The reader does not look at the window meanwhile: half fitted, it would look like
  // a change.
  void FitBuffer() {
    const COORD size{static_cast<SHORT>(size_.columns), static_cast<SHORT>(size_.rows)};
    const SMALL_RECT window{0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
    EnterCriticalSection(&windowLock_);
    fitted_.store(Packed(size));
    CONSOLE_SCREEN_BUFFER_INFO info;
    const SMALL_RECT& now = info.srWindow;
    if (!GetConsoleScreenBufferInfo(gameScreen, &info) ||
        (info.dwSize.X == size.X && info.dwSize.Y == size.Y && now.Left == 0 && now.Top == 0 &&
         now.Right == window.Right && now.Bottom == window.Bottom)) {
      LeaveCriticalSection(&windowLock_);
      return;
    }
    const SHORT sharedColumns =
        std::min<SHORT>(static_cast<SHORT>(now.Right - now.Left), window.Right);
    const SHORT sharedRows =
        std::min<SHORT>(static_cast<SHORT>(now.Bottom - now.Top), window.Bottom);
    const SMALL_RECT shared{0, 0, sharedColumns, sharedRows};
    SetConsoleWindowInfo(gameScreen, TRUE, &shared);
    SetConsoleScreenBufferSize(gameScreen, size);
    SetConsoleWindowInfo(gameScreen, TRUE, &window);
    LeaveCriticalSection(&windowLock_);
  }

  // The window's size, looked at between waits: the classic console sends no event
  // when only the window changes (its border dragged smaller, or a program setting
  // it), and its buffer then keeps its size behind scroll bars. A window of another
  // size than the buffer was fitted to is a repaint due; TakeRepaint fits the buffer
  // to it.
  void CheckWindow() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    EnterCriticalSection(&windowLock_);
    const bool changed =
        GetConsoleScreenBufferInfo(gameScreen, &info) && Packed(WindowOf(info)) != fitted_.load();
    LeaveCriticalSection(&windowLock_);
    if (!changed) return;
    repaint_.store(true);
    SetEvent(repaintWake_);
  }

  static std::uint32_t Packed(COORD size) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(size.X)) << 16 |
           static_cast<std::uint16_t>(size.Y);
  }
  static std::uint32_t Packed(WindowSize size) {
    return Packed(COORD{static_cast<SHORT>(size.columns), static_cast<SHORT>(size.rows)});
  }

  // The reader thread: every key press as a key record (a held key's repeats as
  // that many records), and a character on the release of Alt; a change of the
  // window's size as a repaint due. It waits for input or its stop, and reads only
  // the records the console says are there, so ReadConsoleInputW returns at once and
  // the thread is never inside it when the stop comes.
  static DWORD WINAPI ReadInput(void* self) {
    auto& console = *static_cast<WindowsConsole*>(self);
    const HANDLE waits[2] = {readerStop, inputHandle};
    INPUT_RECORD records[kReadBatch];
    ULONGLONG windowSeen = 0;
    for (;;) {
      const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kWindowPollMs);
      if (woken == WAIT_OBJECT_0) return 0;
      // Also while keys keep coming, faster than the poll.
      const ULONGLONG now = GetTickCount64();
      if (now - windowSeen >= kWindowPollMs) {
        windowSeen = now;
        console.CheckWindow();
      }
      if (woken == WAIT_TIMEOUT) continue;
      DWORD waiting = 0;
      if (woken != WAIT_OBJECT_0 + 1 || !GetNumberOfConsoleInputEvents(inputHandle, &waiting)) {
        console.MarkGone();
        return 0;
      }
      if (waiting == 0) continue;
      DWORD got = 0;
      if (!ReadConsoleInputW(inputHandle, records, waiting < kReadBatch ? waiting : kReadBatch,
                             &got)) {
        console.MarkGone();
        return 0;
      }
      for (DWORD i = 0; i < got; ++i) console.Take(records[i]);
    }
  }

  void Take(const INPUT_RECORD& record) {
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      // The buffer taking the size the game gave it is no news.
      if (Packed(record.Event.WindowBufferSizeEvent.dwSize) == fitted_.load()) return;
      repaint_.store(true);
      SetEvent(repaintWake_);
      return;
    }
    if (record.EventType != KEY_EVENT) return;
    const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
    if (!TakesConsoleKeyEvent(event.bKeyDown != FALSE, event.wVirtualKeyCode,
                              static_cast<char16_t>(event.uChar.UnicodeChar),
                              event.dwControlKeyState)) {
      return;
    }
    const KeyRecord key = KeyRecordOfConsoleKey(event.wVirtualKeyCode, event.wVirtualScanCode,
                                                static_cast<char16_t>(event.uChar.UnicodeChar),
                                                event.dwControlKeyState);
    const int repeats = event.wRepeatCount > 0 ? event.wRepeatCount : 1;
    EnterCriticalSection(&lock_);
    for (int i = 0; i < repeats; ++i) {
      if (!PushKey(keys_, key)) break;
    }
    // Set under the lock: the event is up exactly while keys wait.
    SetEvent(inputReady_);
    LeaveCriticalSection(&lock_);
  }

  void MarkGone() {
    EnterCriticalSection(&lock_);
    gone_ = true;
    SetEvent(inputReady_);
    LeaveCriticalSection(&lock_);
  }

  // The console went away: the process ends as on a terminal that hung up.
  [[noreturn]] void Gone() {
    GiveBack();
    ::ExitProcess(kExitTerminalGone);
  }

  WindowSize size_{80, 25};
  DWORD cursorSize_ = kDefaultCursorSize;
  HANDLE inputReady_ = nullptr;   // manual reset: up while keys wait (or input is gone)
  HANDLE repaintWake_ = nullptr;  // auto reset: a size change cuts a wait short once
  std::atomic<bool> repaint_{false};
  std::atomic<std::uint32_t> fitted_{0};  // the buffer size FitBuffer last asked for
  CRITICAL_SECTION lock_;
  CRITICAL_SECTION windowLock_;  // FitBuffer's calls and the reader's look at the window
  KeyQueue keys_;                // read but not yet taken; beyond its room keys are dropped
  bool gone_ = false;
  CHAR_INFO row_[kMaxColumns];  // WriteCells builds a row's cells here
};

}  // namespace

bool SwitchHostScreen(void* screen, bool alternate) noexcept {
  DWORD mode = 0;
  if (!GetConsoleMode(screen, &mode) ||
      !SetConsoleMode(screen,
                      mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return false;
  }
  const char* sequence = alternate ? kAlternateScreenOn : kAlternateScreenOff;
  static_assert(TextSize(kAlternateScreenOn) == TextSize(kAlternateScreenOff));
  const DWORD length = TextSize(kAlternateScreenOn);
  DWORD written = 0;
  const bool sent = WriteFile(screen, sequence, length, &written, nullptr) && written == length;
  SetConsoleMode(screen, mode);
  return sent;
}

namespace {

// The cells the switches take where a console prints them as text: both of them (the
// switch back follows a switch printed), the escape one cell, the rest as it is.
constexpr SHORT kSwitchCells = 2 * static_cast<SHORT>(TextSize(kAlternateScreenOn));

// Whether `cells` show the switch to the alternate screen as text: what follows its
// escape, character for character.
bool ShowsSwitchAsText(const CHAR_INFO* cells) {
  const std::string_view text(kAlternateScreenOn + 1, TextSize(kAlternateScreenOn) - 1);
  for (std::size_t at = 0; at + text.size() <= static_cast<std::size_t>(kSwitchCells); ++at) {
    std::size_t same = 0;
    while (same < text.size() &&
           cells[at + same].Char.UnicodeChar == static_cast<WCHAR>(text[same])) {
      ++same;
    }
    if (same == text.size()) return true;
  }
  return false;
}

}  // namespace

bool EnterHostScreen(void* screen) noexcept {
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!GetConsoleScreenBufferInfo(screen, &before)) return false;
  const COORD cursor = before.dwCursorPosition;
  // Printed text that ran past the row's end would wrap, and on the last row scroll
  // the buffer, which no putting back undoes: a start there goes without the switch.
  if (cursor.X + kSwitchCells > before.dwSize.X) return false;
  const COORD size{kSwitchCells, 1};
  const SMALL_RECT cells{cursor.X, cursor.Y, static_cast<SHORT>(cursor.X + kSwitchCells - 1),
                         cursor.Y};
  CHAR_INFO saved[kSwitchCells];
  SMALL_RECT area = cells;
  if (!ReadConsoleOutputW(screen, saved, size, COORD{0, 0}, &area)) return false;
  if (!SwitchHostScreen(screen, true)) return false;
  // A console that carries the switch out shows either the main screen's cells as
  // they were or the alternate screen's blanks; one that does not has printed it, and
  // its cursor has moved on.
  CONSOLE_SCREEN_BUFFER_INFO after;
  CHAR_INFO now[kSwitchCells];
  area = cells;
  const bool printed =
      GetConsoleScreenBufferInfo(screen, &after) &&
      (after.dwCursorPosition.X != cursor.X || after.dwCursorPosition.Y != cursor.Y) &&
      ReadConsoleOutputW(screen, now, size, COORD{0, 0}, &area) && ShowsSwitchAsText(now) &&
      !ShowsSwitchAsText(saved);
  if (!printed) return true;
  // A terminal behind such a console may have taken the bytes all the same (wine's
  // console in a terminal hands its cells on as they are): the switch back returns it
  // to its main screen. Then the cells and the cursor are put back as they were.
  SwitchHostScreen(screen, false);
  area = cells;
  WriteConsoleOutputW(screen, saved, size, COORD{0, 0}, &area);
  SetConsoleCursorPosition(screen, cursor);
  return false;
}

CellConsole& ProcessConsole() {
  static WindowsConsole console;
  return console;
}

ProcessRoute ProcessHost() {
  return {nullptr, &ProcessConsole()};
}

void RestoreProcessTerminal() noexcept {
  GiveBack();
}

void RestoreOnTerminate() {
  std::set_terminate(OnTerminate);
}

}  // namespace console
