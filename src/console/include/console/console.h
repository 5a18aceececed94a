// The console operations the game is written against: screen output, keyboard
// polling and waiting, line input, pauses and the random-number generator. Game
// code calls only these; the screen model, renderer, key decoder and terminal
// behind them are src/console's own and out of the game's include path.
#pragma once

#include <cstdint>

#include "console/key_codes.h"

namespace console {

class Terminal;
class CellConsole;

// An 8-bit console colour attribute: low nibble foreground, high nibble background;
// within each nibble bit 0 blue, bit 1 green, bit 2 red, bit 3 intensity.
using TextAttribute = std::uint8_t;

// What PollKey and WaitKey yield.
struct KeyEvent {
  bool hasKey = false;
  ScanCode scanCode = 0;
  std::uint8_t character = 0;
};

// What TranslateKey gives back.
struct TranslatedKey {
  ScanCode scanCode = 0;
  std::uint8_t character = 0;
};

// The layer's own variables that outlive every call.
struct ConsoleState {
  bool consoleReady = false;     // the terminal has been taken over
  std::uint32_t randomSeed = 1;  // generator state, replaced by every NextRandom
  // Characters the last ReadLine stored, as it returns them: the game takes the
  // return value, this stays for a caller that looks after the line was read.
  std::uint32_t lineCount = 0;
  // Played with a screen reader (--screen-reader): the cursor stays shown on the
  // focus. Set before the first console operation; SetScreenReader changes it later.
  bool screenReader = false;
  // The player asked for less motion (on the page, the browser's reduced-motion
  // setting): what would blink stays lit, as for a screen reader. No terminal says
  // so, and there it stays false.
  bool stillPicture = false;
};
extern ConsoleState consoleState;

void ConsoleInit();
void ClearScreen();
void MoveCursor(std::uint8_t column, std::uint8_t row);
void SetColor(TextAttribute attribute);
void WriteText(const char* text);
void WriteUnsigned(std::uint32_t value);
void WriteNewline();
std::uint32_t TextLength(const char* text);
void CopyText(const char* source, char* target);
void Pause(std::uint32_t milliseconds);
KeyEvent PollKey();
KeyEvent WaitKey();
// The pause at the top of a screen loop's frame, `frameMs`. Once two frames in a row
// have found no key (the second drawn from what the first left), the next would draw
// the same picture again: on such a screen at rest the pause lasts, as one wait with no
// timed wake, until input comes (a signal or a resize redraws at once and the wait goes
// on), or until `mostFrames` frames have passed. Returns the frames the pause stood
// for: 1 after a key (a plain Pause) and with kUntilKey, else the frames passed, the one
// input came in counted; the loop composes the frames before it unprinted. A key that
// ends the wait acts at once, so a held key walks at one step a frame as ever and a key
// at rest answers no later than a frame's pause would.
std::uint32_t PauseFrames(std::uint32_t frameMs, std::uint32_t mostFrames);
// A screen whose picture changes only with a key.
inline constexpr std::uint32_t kUntilKey = 0xFFFFFFFF;
// Drops everything typed so far. The game's loops do not call it: PollKey drops only
// what it has read, so a key pressed while a frame is drawn is the next frame's.
void FlushKeys();
TranslatedKey TranslateKey(std::uint8_t character, std::uint8_t scanCode,
                           std::uint16_t virtualKeyCode, std::uint32_t modifiers);
// The digit character of a value 0 to 15, from the table WriteUnsigned's digits come
// from.
char HexDigit(std::uint32_t value);
std::uint32_t ReadLine(char* buffer, std::uint32_t maximum);
// The focus, for a screen reader: the cell that has the player's attention, where
// the shown cursor stands from the next look at the screen on. SetFocus names the
// cell, FocusHere takes the one where the next text goes (the end of a message that
// waits). ClearScreen makes it follow the cursor again, as a line being typed wants.
// Where the words have a speech line (see BeginWords), a screen with a focus keeps
// the cursor after the line's last sentence instead, where the reader starts.
// Without a screen reader they only note the focus in the layer, for SetScreenReader
// to find when the mode is turned on during a game; the screen model's focus, and so
// the bytes sent, are those of a game that never set one.
void SetFocus(std::uint8_t column, std::uint8_t row);
void FocusHere();

// The game's words, for a screen reader: the text written between BeginWords and
// EndWords (line breaks and cursor moves as blanks) is one sentence, handed once to
// whoever reads the game aloud (the page's live region). A terminal and the Windows
// console have nobody to hand it to: with the screen reader's mode, a screen with a
// focus (SetFocus since the last ClearScreen: the title, a map, a battle) shows it on
// a speech line below the picture, where their screen readers read it. A text screen
// (the name prompt, a story) is its own words, written where the cursor is. The
// picture's art is never between.
void BeginWords();
void EndWords();
// Words the picture does not show (a place's name, hit points in numbers): gathered
// into the sentence between BeginWords and EndWords as if written, nothing drawn.
void AddWords(const char* text);
void AddNumber(std::uint32_t value);

// The keys the screen in play takes, for a player who has not learnt them yet: the page
// names them on a line of its own beside the picture. The game sets its screen's guide
// as the screen begins (the title, a map's and a battle's step every frame, a story, the
// name prompt); while WaitKey waits on a message the guide is kMessage, and then the
// screen's again. A terminal and the Windows console have no line for it: nothing is
// drawn and no byte is sent.
enum class KeyGuide : std::uint8_t { kNone, kTitle, kStory, kMap, kBattle, kMessage, kName };
void SetKeyGuide(KeyGuide guide);

std::uint32_t NextRandom();
std::uint32_t RandomBelow(std::uint32_t n);

// Ends the process with `code`: the terminal is brought up to date, restored, and
// the process exits (a ScriptedTerminal throws instead, so tests can observe it).
[[noreturn]] void ExitProcess(std::uint32_t code);

// Installs the terminal the layer talks to, before the first console operation.
// Without one, ConsoleInit takes the process's own: the POSIX terminal, in the
// browser the page's terminal, on Windows the process's console (a cell console).
void UseTerminal(Terminal* terminal);
// Installs a cell console instead: the picture goes to it as cells and keys come
// from it as key records. It wins over a terminal installed with UseTerminal.
void UseCellConsole(CellConsole* console);
// Turns the screen reader's mode on or off while the game runs (the page's
// "Screen reader" control): the cursor shown on the focus the game last set, from the
// next flush on, or hidden (shown still while a line is read) with no focus, so that
// the picture and its bytes are those of a game played without it.
void SetScreenReader(bool on);
// Turns the still picture (consoleState.stillPicture) on or off while the game runs
// (the page, when the browser's reduced-motion setting changes): a screen at rest
// composes its picture anew at once.
void SetStillPicture(bool on);

}  // namespace console
