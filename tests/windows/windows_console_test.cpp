// The process's console on Windows, on the console the test runs on: the game's
// cells go to a screen buffer of its own that becomes the active one, key events
// written into the console's input come out of the reader thread as key records,
// a size change as a repaint, and the give-back leaves the user's buffer, modes and
// code pages as they were. Built for Windows only; make test runs it under wine in a
// pseudo-terminal, whose console wine makes of the terminal.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "console/windows/windows_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "console/process_host.h"
#include "console/screen_buffer.h"
#include "console/windows/cell_console.h"

namespace {

using console::Cell;
using console::KeyRecord;

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// `count` cells of row `row` of the console's active buffer, as a fresh CONOUT$
// (which opens the active buffer) reads them.
std::wstring ActiveText(int column, int row, int count, WORD* attributes = nullptr) {
  HANDLE active = OpenConsole(L"CONOUT$");
  CHAR_INFO cells[64] = {};
  SMALL_RECT area{static_cast<SHORT>(column), static_cast<SHORT>(row),
                  static_cast<SHORT>(column + count - 1), static_cast<SHORT>(row)};
  ReadConsoleOutputW(active, cells, COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &area);
  CloseHandle(active);
  std::wstring text;
  for (int i = 0; i < count; ++i) {
    text += cells[i].Char.UnicodeChar;
    if (attributes != nullptr) attributes[i] = cells[i].Attributes;
  }
  return text;
}

// Whether the active buffer shows its cursor.
bool ActiveCursorVisible() {
  HANDLE active = OpenConsole(L"CONOUT$");
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(active, &cursor);
  CloseHandle(active);
  return cursor.bVisible != FALSE;
}

INPUT_RECORD KeyEvent(WORD virtualKeyCode, WORD scanCode, wchar_t character, bool down,
                      WORD repeats = 1, DWORD state = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeats;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKeyCode;
  record.Event.KeyEvent.wVirtualScanCode = scanCode;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

void Type(HANDLE input, const INPUT_RECORD* records, DWORD count) {
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, records, count, &written));
  ASSERT_EQ(written, count);
}

HANDLE controlEvent = nullptr;

BOOL WINAPI TakeControlEvent(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  SetEvent(controlEvent);
  return TRUE;
}

// Waits for the reader thread to pass on the next key record.
::testing::AssertionResult NextKey(console::CellConsole& game, KeyRecord& key) {
  for (int tries = 0; tries < 50; ++tries) {
    if (game.ReadKey(key)) return ::testing::AssertionSuccess();
    game.WaitInput(100);
  }
  return ::testing::AssertionFailure() << "no key record within 5 s";
}

console::ScreenCells modelCells;
console::CellConsoleStorage shownCells;

::testing::AssertionResult WindowIs(HANDLE screen, SHORT columns, SHORT rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return ::testing::AssertionFailure();
  const SMALL_RECT& window = info.srWindow;
  if (info.dwSize.X == columns && info.dwSize.Y == rows && window.Left == 0 && window.Top == 0 &&
      window.Right == columns - 1 && window.Bottom == rows - 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "buffer " << info.dwSize.X << " x " << info.dwSize.Y << ", window (" << window.Left
         << ", " << window.Top << ")-(" << window.Right << ", " << window.Bottom << ")";
}

// The window's own size changed, with no buffer-size event, as the classic console
// changes it when the user drags the window's border (here the test sets it on the
// game's buffer): the game notices it while it waits, keeps its buffer at the
// window's size, shows the notice while the window is too small and its picture
// again, whole, once it is large enough.
void FollowsTheWindowsSize(console::CellConsole& game) {
  HANDLE screen = OpenConsole(L"CONOUT$");  // the active buffer: the game's
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
  const console::WindowSize start = game.Size();
  ASSERT_TRUE(WindowIs(screen, static_cast<SHORT>(start.columns), static_cast<SHORT>(start.rows)));
  console::ScreenBuffer model(modelCells);
  console::ResizeScreen(model, start.columns, start.rows);
  model.cells[1][2] = Cell{'M', true, 0x1E};
  console::CellPresenter presenter(shownCells);
  console::PresentCells(presenter, model, game, start);
  ASSERT_EQ(ActiveText(2, 1, 1), L"M");

  // Smaller: the window alone, so no buffer-size event.
  const SMALL_RECT smaller{0, 0, 59, 14};
  ASSERT_TRUE(SetConsoleWindowInfo(screen, TRUE, &smaller));
  EXPECT_FALSE(game.Sleep(5000)) << "the window's change did not cut the pause short";
  ASSERT_TRUE(game.TakeRepaint());
  EXPECT_EQ(game.Size().columns, 60);
  EXPECT_EQ(game.Size().rows, 15);
  EXPECT_TRUE(WindowIs(screen, 60, 15)) << "the buffer is not the window's size";
  console::ForgetConsole(presenter);
  console::PresentCells(presenter, model, game, game.Size());
  EXPECT_EQ(ActiveText(0, 0, 21), L"morvel needs a window");
  // Fitting the buffer is no change of the window's: the picture stays.
  EXPECT_TRUE(game.Sleep(300));
  EXPECT_FALSE(game.TakeRepaint());

  // Back to its size: the buffer grows before the window can.
  ASSERT_TRUE(SetConsoleScreenBufferSize(
      screen, COORD{static_cast<SHORT>(start.columns), static_cast<SHORT>(start.rows)}));
  const SMALL_RECT back{0, 0, static_cast<SHORT>(start.columns - 1),
                        static_cast<SHORT>(start.rows - 1)};
  ASSERT_TRUE(SetConsoleWindowInfo(screen, TRUE, &back));
  EXPECT_FALSE(game.Sleep(5000));
  ASSERT_TRUE(game.TakeRepaint());
  EXPECT_EQ(game.Size().columns, start.columns);
  EXPECT_EQ(game.Size().rows, start.rows);
  EXPECT_TRUE(WindowIs(screen, static_cast<SHORT>(start.columns), static_cast<SHORT>(start.rows)));
  console::ForgetConsole(presenter);
  console::PresentCells(presenter, model, game, game.Size());
  EXPECT_EQ(ActiveText(2, 1, 1), L"M");
  EXPECT_NE(ActiveText(0, 0, 21), L"morvel needs a window");
  CloseHandle(screen);
}

// The switch to the host's alternate screen goes where virtual terminal output can be
// enabled (wine's console accepts the mode, as Windows 10's does, though it prints
// the sequence: see the test below), with the buffer's mode as it was afterwards;
// where it cannot, nothing is sent.
TEST(WindowsConsole, SwitchesTheHostsScreenWhereVirtualTerminalOutputCanBeEnabled) {
  HANDLE screen = OpenConsole(L"CONOUT$");
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(screen, &mode));
  const DWORD userMode = mode & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  ASSERT_TRUE(SetConsoleMode(screen, userMode));
  EXPECT_TRUE(console::SwitchHostScreen(screen, true));
  ASSERT_TRUE(GetConsoleMode(screen, &mode));
  EXPECT_EQ(mode, userMode);
  EXPECT_TRUE(console::SwitchHostScreen(screen, false));
  CloseHandle(screen);

  // A file is no console: it gets no byte.
  wchar_t folder[MAX_PATH];
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
  ASSERT_NE(GetTempFileNameW(folder, L"mvl", 0, path), 0u);
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(console::SwitchHostScreen(file, true));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 0);
  CloseHandle(file);
}

COORD CursorOf(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  return info.dwCursorPosition;
}

// wine's console takes the virtual terminal mode but prints the sequences as text, so
// the switch is undone: the cells it printed over and the cursor are as they were.
// Where the printed switch would not fit in the cursor's row (it would wrap, or
// scroll the buffer), nothing is sent.
TEST(WindowsConsole, EntersTheHostsScreenOnlyWhereTheConsoleCarriesTheSwitchOut) {
  HANDLE screen = OpenConsole(L"CONOUT$");
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
  const SHORT row = info.dwCursorPosition.Y;
  const std::wstring under = L"0123456789abcdefghij";
  DWORD written = 0;
  ASSERT_TRUE(SetConsoleCursorPosition(screen, COORD{0, row}));
  ASSERT_TRUE(WriteConsoleW(screen, L"C:\\>", 4, &written, nullptr));
  ASSERT_TRUE(
      WriteConsoleW(screen, under.c_str(), static_cast<DWORD>(under.size()), &written, nullptr));
  ASSERT_TRUE(SetConsoleCursorPosition(screen, COORD{4, row}));
  EXPECT_FALSE(console::EnterHostScreen(screen)) << "wine's console prints the switch";
  EXPECT_EQ(ActiveText(0, row, 24), L"C:\\>" + under);
  EXPECT_EQ(CursorOf(screen).X, 4);
  EXPECT_EQ(CursorOf(screen).Y, row);

  const SHORT nearTheEnd = static_cast<SHORT>(info.dwSize.X - 10);
  const std::wstring nextRow = ActiveText(0, row + 1, 16);
  ASSERT_TRUE(SetConsoleCursorPosition(screen, COORD{nearTheEnd, row}));
  EXPECT_FALSE(console::EnterHostScreen(screen));
  EXPECT_EQ(ActiveText(nearTheEnd, row, 10), std::wstring(10, L' '));
  EXPECT_EQ(ActiveText(0, row + 1, 16), nextRow);
  EXPECT_EQ(CursorOf(screen).X, nearTheEnd);
  SetConsoleCursorPosition(screen, COORD{0, static_cast<SHORT>(row + 1)});
  CloseHandle(screen);
}

TEST(WindowsConsole, TakesABufferOfItsOwnAndGivesTheConsoleBackAsItWas) {
  // The console the program runs on is the user's: line input with echo, code page
  // 850, and a prompt on its buffer. (The standard output handle may follow the
  // active buffer, as wine's does; a fresh CONOUT$ reads the active one in both cases.)
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE user = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  ASSERT_TRUE(GetConsoleMode(input, &mode) && GetConsoleMode(user, &mode))
      << "this test runs on a console (make test runs it under wine in a pseudo-terminal)";
  const DWORD userInputMode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
  ASSERT_TRUE(SetConsoleMode(input, userInputMode));
  SetConsoleCP(850);
  SetConsoleOutputCP(850);
  const UINT userInputCodePage = GetConsoleCP();
  const UINT userOutputCodePage = GetConsoleOutputCP();
  DWORD userOutputMode = 0;
  ASSERT_TRUE(GetConsoleMode(user, &userOutputMode));
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(user, &info));
  const int promptColumn = info.dwCursorPosition.X;
  const int promptRow = info.dwCursorPosition.Y;
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleW(user, L"C:\\> morvel", 11, &written, nullptr));
  ASSERT_EQ(ActiveText(promptColumn, promptRow, 11), L"C:\\> morvel");

  // Started with Ctrl+C ignored (inherited from a parent that ignores it, as under
  // start /b): the game hears it all the same.
  ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));

  ASSERT_TRUE(ActiveCursorVisible()) << "the user's cursor";

  console::CellConsole& game = console::ProcessConsole();
  // The game's buffer shows no cursor, before the first picture too.
  EXPECT_FALSE(ActiveCursorVisible());
  ASSERT_TRUE(GetConsoleMode(input, &mode));
  EXPECT_EQ(mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u) << std::hex << mode;
  EXPECT_NE(mode & ENABLE_WINDOW_INPUT, 0u) << std::hex << mode;
  EXPECT_NE(mode & ENABLE_PROCESSED_INPUT, 0u) << "Ctrl+C must reach the control handler";
  EXPECT_EQ(game.Size().columns, info.srWindow.Right - info.srWindow.Left + 1);
  EXPECT_EQ(game.Size().rows, info.srWindow.Bottom - info.srWindow.Top + 1);

  // The game's cells on the active buffer, the glyphs as Unicode and the attributes
  // as they are; the user's prompt is not on it.
  const Cell cells[3] = {{'A', true, 0x1E}, {0xDB, true, 0x4F}, {0x01, true, 0x07}};
  game.WriteCells(2, 1, cells, 3);
  WORD attributes[3] = {};
  EXPECT_EQ(ActiveText(2, 1, 3, attributes), L"A\u2588\u263A");
  EXPECT_EQ(attributes[0], 0x1E);
  EXPECT_EQ(attributes[1], 0x4F);
  EXPECT_EQ(attributes[2], 0x07);
  EXPECT_NE(ActiveText(promptColumn, promptRow, 11), L"C:\\> morvel");
  game.PlaceCursor(5, 3, true);
  EXPECT_TRUE(ActiveCursorVisible());
  CONSOLE_SCREEN_BUFFER_INFO gameInfo;
  HANDLE active = OpenConsole(L"CONOUT$");
  ASSERT_TRUE(GetConsoleScreenBufferInfo(active, &gameInfo));
  EXPECT_EQ(gameInfo.dwCursorPosition.X, 5);
  EXPECT_EQ(gameInfo.dwCursorPosition.Y, 3);
  CloseHandle(active);
  game.PlaceCursor(5, 3, false);
  EXPECT_FALSE(ActiveCursorVisible());

  // Ctrl+C reaches the handlers, whose newest (this test's) takes it before the
  // game's would end the process.
  controlEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(SetConsoleCtrlHandler(TakeControlEvent, TRUE));
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  EXPECT_EQ(WaitForSingleObject(controlEvent, 5000), WAIT_OBJECT_0) << "Ctrl+C still ignored";
  SetConsoleCtrlHandler(TakeControlEvent, FALSE);

  // Key presses as key records: releases are none, a held key's repeats are each one.
  const INPUT_RECORD keys[] = {
      KeyEvent(VK_DOWN, 0x50, 0, true, 1, ENHANCED_KEY),
      KeyEvent(VK_DOWN, 0x50, 0, false, 1, ENHANCED_KEY),
      KeyEvent('Z', 0x2C, L'z', true, 2),
      KeyEvent('E', 0x12, L'\u00E9', true),
      // The key marked Z on a German keyboard, where the US Y is; then a character
      // made with Alt and the keypad, which comes on the release of Alt.
      KeyEvent('Z', 0x15, L'z', true),
      KeyEvent(VK_MENU, 0x38, L'\u00E9', false),
  };
  Type(input, keys, 6);
  KeyRecord key;
  ASSERT_TRUE(NextKey(game, key));
  EXPECT_EQ(key.virtualKeyCode, VK_DOWN);
  EXPECT_EQ(key.scanCode, 0x50);
  EXPECT_EQ(key.modifiers, 0u);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(NextKey(game, key));
    EXPECT_EQ(key.scanCode, 0x2C);
    EXPECT_EQ(key.character, 'z');
  }
  ASSERT_TRUE(NextKey(game, key));
  EXPECT_EQ(key.character, 0x82) << "é as its code page byte";
  ASSERT_TRUE(NextKey(game, key));
  EXPECT_EQ(key.scanCode, 0x2C) << "the German Z is the game's Z";
  ASSERT_TRUE(NextKey(game, key));
  EXPECT_EQ(key.character, 0x82);
  EXPECT_EQ(key.modifiers, 0u);
  EXPECT_FALSE(game.ReadKey(key));

  // A size change cuts a pause short and is a repaint due, once.
  INPUT_RECORD resize{};
  resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
  resize.Event.WindowBufferSizeEvent.dwSize = COORD{100, 40};
  Type(input, &resize, 1);
  EXPECT_FALSE(game.Sleep(5000));
  EXPECT_TRUE(game.TakeRepaint());
  EXPECT_FALSE(game.TakeRepaint());

  FollowsTheWindowsSize(game);

  console::RestoreProcessTerminal();
  // Nothing of the switch wine's console printed is left after the prompt.
  EXPECT_EQ(ActiveText(promptColumn, promptRow, 27), L"C:\\> morvel" + std::wstring(16, L' '));
  EXPECT_EQ(CursorOf(user).X, promptColumn + 11);
  EXPECT_TRUE(ActiveCursorVisible()) << "the user's cursor";
  ASSERT_TRUE(GetConsoleMode(input, &mode));
  EXPECT_EQ(mode, userInputMode);
  ASSERT_TRUE(GetConsoleMode(user, &mode));
  EXPECT_EQ(mode, userOutputMode);
  EXPECT_EQ(GetConsoleCP(), userInputCodePage);
  EXPECT_EQ(GetConsoleOutputCP(), userOutputCodePage);
}

}  // namespace
