// Changes the window of the console's active buffer as its user would, from outside
// the program that shows it: console_window COLUMNS ROWS TEXT waits until TEXT is
// on the active buffer, then gives the window that size (the buffer made larger
// first where the window would not fit in it, a window being never larger than its
// buffer). The game keeps its buffer at its window's size, and may take the larger
// buffer back before the window has grown into it: the size is then asked again.
// The wine tests start it in the game's console, next to the game. Nothing is
// written to the console; the status says how it went: 0 done, 1 TEXT never showed,
// 2 the console refused the size, 3 wrong arguments.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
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

bool ShowsText(HANDLE screen, const std::string& text) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return false;
  const SMALL_RECT& window = info.srWindow;
  const int columns = std::min(window.Right - window.Left + 1, 256);
  CHAR_INFO cells[256];
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    SMALL_RECT area{window.Left, row, static_cast<SHORT>(window.Left + columns - 1), row};
    if (!ReadConsoleOutputA(screen, cells, COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0},
                            &area)) {
      return false;
    }
    std::string line;
    for (int i = 0; i < columns; ++i) line += cells[i].Char.AsciiChar;
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 3;
  const int columns = std::atoi(argv[1]);
  const int rows = std::atoi(argv[2]);
  if (columns < 1 || rows < 1 || columns > 1000 || rows > 1000) return 3;
  const std::string text = argv[3];
  // CONOUT$ opens the buffer active now: the game's, once it shows TEXT.
  bool shown = false;
  for (int tries = 0; tries < kTries && !shown; ++tries) {
    HANDLE screen = OpenActive();
    shown = ShowsText(screen, text);
    CloseHandle(screen);
    if (!shown) Sleep(100);
  }
  if (!shown) return 1;
  for (int tries = 0; tries < kTries; ++tries) {
    HANDLE screen = OpenActive();
    const bool done = SetWindow(screen, static_cast<SHORT>(columns), static_cast<SHORT>(rows));
    CloseHandle(screen);
    if (done) return 0;
    Sleep(100);
  }
  return 2;
}
