// Works the console of the program that shows it from outside, as its user would;
// the wine tests start it in the game's console, next to the game. Nothing is
// written to the console's buffers.
//   console_window COLUMNS ROWS TEXT   waits until TEXT is on the active buffer, then
//       gives the window that size (the buffer made larger first where the window
//       would not fit in it, a window being never larger than its buffer). The game
//       keeps its buffer at its window's size, and may take the larger buffer back
//       before the window has grown into it: the size is then asked again.
//   console_window keys TEXT KEY [TEXT KEY ...]   for each pair, waits until TEXT is
//       on the active buffer, then presses KEY ("down", "enter" or one character) as
//       a keyboard would: its press and release in the console's input.
//   console_window dump FILE   writes the active buffer's rows down to its cursor's,
//       their blanks at the end left out, into FILE in UTF-8, then "cursor X Y".
// The status says how it went: 0 done, 1 TEXT never showed, 2 the console refused,
// 3 wrong arguments.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTries = 200;  // 20 s in steps of 100 ms

HANDLE OpenActive() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Gives the window of `screen` that size: true once it has it.
bool SetWindow(HANDLE screen, SHORT columns, SHORT rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  const COORD buffer{std::max(info.dwSize.X, columns), std::max(info.dwSize.Y, rows)};
  const SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
  SetConsoleScreenBufferSize(screen, buffer);
  SetConsoleWindowInfo(screen, TRUE, &window);
  return GetConsoleScreenBufferInfo(screen, &info) && info.srWindow.Left == 0 &&
         info.srWindow.Top == 0 && info.srWindow.Right == window.Right &&
         info.srWindow.Bottom == window.Bottom;
}

// Row `row` of `screen`, its first `columns` characters (at most 256).
bool ReadRow(HANDLE screen, SHORT left, SHORT row, int columns, std::wstring& line) {
  columns = std::min(columns, 256);
  CHAR_INFO cells[256];
  SMALL_RECT area{left, row, static_cast<SHORT>(left + columns - 1), row};
  if (!ReadConsoleOutputW(screen, cells, COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0},
                          &area)) {
    return false;
  }
  line.clear();
  for (int i = 0; i < columns; ++i) line += cells[i].Char.UnicodeChar;
  return true;
}

bool ShowsText(HANDLE screen, const std::string& text) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  const SMALL_RECT& window = info.srWindow;
  const std::wstring wanted(text.begin(), text.end());
  std::wstring line;
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    if (!ReadRow(screen, window.Left, row, window.Right - window.Left + 1, line)) return false;
    if (line.find(wanted) != std::wstring::npos) return true;
  }
  return false;
}

// CONOUT$ opens the buffer active now: the game's, once it shows TEXT.
bool WaitForText(const std::string& text) {
  for (int tries = 0; tries < kTries; ++tries) {
    HANDLE screen = OpenActive();
    const bool shown = ShowsText(screen, text);
    CloseHandle(screen);
    if (shown) return true;
    Sleep(100);
  }
  return false;
}

int ResizeWindow(int columns, int rows, const std::string& text) {
  if (!WaitForText(text)) return 1;
  for (int tries = 0; tries < kTries; ++tries) {
    HANDLE screen = OpenActive();
    const bool done = SetWindow(screen, static_cast<SHORT>(columns), static_cast<SHORT>(rows));
    CloseHandle(screen);
    if (done) return 0;
    Sleep(100);
  }
  return 2;
}

bool PressKey(const char* name) {
  WORD key = 0;
  wchar_t character = 0;
  if (std::strcmp(name, "down") == 0) {
    key = VK_DOWN;
  } else if (std::strcmp(name, "enter") == 0) {
    key = VK_RETURN;
    character = L'\r';
  } else if (std::strlen(name) == 1) {
    character = static_cast<wchar_t>(name[0]);
    key = static_cast<WORD>(LOBYTE(VkKeyScanW(character)));
  } else {
    return false;
  }
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
    event.bKeyDown = i == 0 ? TRUE : FALSE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = key;
    event.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    event.uChar.UnicodeChar = character;
    event.dwControlKeyState = key == VK_DOWN ? ENHANCED_KEY : 0;
  }
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD written = 0;
  const bool done = WriteConsoleInputW(input, records, 2, &written) && written == 2;
  CloseHandle(input);
  return done;
}

int PressKeys(int count, char** pairs) {
  if (count == 0 || count % 2 != 0) return 3;
  for (int i = 0; i < count; i += 2) {
    if (!WaitForText(pairs[i])) return 1;
    if (!PressKey(pairs[i + 1])) return 2;
  }
  return 0;
}

int Dump(const char* path) {
  HANDLE screen = OpenActive();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return 2;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 2;
  std::wstring line;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    if (!ReadRow(screen, 0, row, info.dwSize.X, line)) return 2;
    line.erase(line.find_last_not_of(L' ') + 1);
    char bytes[1024];
    const int length = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                           bytes, sizeof bytes, nullptr, nullptr);
    std::fwrite(bytes, 1, static_cast<std::size_t>(length), file);
    std::fputc('\n', file);
  }
  std::fprintf(file, "cursor %d %d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y);
  CloseHandle(screen);
  return std::fclose(file) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "keys") == 0) return PressKeys(argc - 2, argv + 2);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return Dump(argv[2]);
  if (argc != 4) return 3;
  const int columns = std::atoi(argv[1]);
  const int rows = std::atoi(argv[2]);
  if (columns < 1 || rows < 1 || columns > 1000 || rows > 1000) return 3;
  return ResizeWindow(columns, rows, argv[3]);
}
