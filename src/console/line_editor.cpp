// ReadLine, the console's own line input: keys are echoed into the screen model as
// they are typed, Backspace and Ctrl+U take them back, and only an Enter the player
// types ends the line.
#include <cstring>

#include "console/console.h"
#include "console/layer.h"

namespace console {

namespace {

// The console's own line input holds at most this many characters.
constexpr std::uint32_t kLineLimit = 254;

// The erase of the character before the cursor, on the screen as the console's line
// editing does it.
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

// The line being read, as typed so far.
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
    // A piece at a time, so the keys of a long paste all fit in the key queue.
    const std::size_t got = ReadWaiting(kReadChunk);
    // Input was reported and none came: end of input, nothing more will be typed.
    if (waited && got == 0 && !HasKey(layer.keys)) return false;
    // Typed under the small-window notice, a key edits nothing and no Enter ends the
    // line: the player sees neither the prompt nor the line.
    if (KeysUnseen()) DropUnseenKeys();
    KeyRecord key;
    while (TakeSeenKey(key)) {
      if (EditLine(line, key)) return true;
    }
    if (got > 0) {
      waited = false;
      continue;  // more may be waiting
    }
    Present();
    waited = layer.host->WaitInput(InputWaitLimit());
  }
}

}  // namespace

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

}  // namespace console
