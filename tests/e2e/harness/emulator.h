// The one terminal emulator the tests and the bench read screens through (libvterm):
// fed the bytes a program wrote, it tells what a terminal would show. A PtySession
// feeds one from its pseudo-terminal; the renderer's tests feed one the renderer's
// output directly; the bench replays its recorded and yardstick streams into one.
//
//   e2e::Emulator emulator(120, 30);
//   emulator.Feed(bytes);
//   emulator.Row(4), emulator.Cell(10, 4).background, emulator.Take()
//
// Coordinates are 0-based (column, row), as in the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// A cell colour as the emulator holds it: the terminal's own (default) colour, one of
// the 256 indexed colours, or a direct RGB colour (index -1).
struct Colour {
  bool isDefault = true;
  int index = -1;
  unsigned char red = 0, green = 0, blue = 0;
  bool operator==(const Colour&) const = default;
};

struct CellView {
  std::string text;  // the cell's characters in UTF-8; empty when never written
  Colour foreground;
  Colour background;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool operator==(const CellView&) const = default;
};

struct Position {
  int column = 0;
  int row = 0;
  bool operator==(const Position&) const = default;
};

// Everything the emulator shows at one moment: every cell and the cursor.
struct Snapshot {
  int columns = 0;
  int rows = 0;
  std::vector<CellView> cells;  // row by row
  Position cursor;
  bool cursorVisible = true;
};

// "" when both show the same; else the first difference, for a failure message.
// With `rows`, only the cells of the top `rows` rows count, not the cursor.
std::string Difference(const Snapshot& expected, const Snapshot& actual, int rows = -1);

// What the emulator reports of its state apart from the cells.
struct TermProps {
  bool cursorVisible = true;
  bool alternateScreen = false;
};

struct EmulatorOptions {
  // false: the emulator knows no alternate screen, as the Linux console: the switch
  // sequences never reach it.
  bool alternateScreen = true;
  // Black text on white as the terminal's own colours, instead of libvterm's grey on
  // black: a cell left in them shows as a white patch in the game's black window.
  bool lightTheme = false;
  // false: a terminal that claims xterm's repeat (CSI n b) but does not draw it, as
  // mosh and many others do: the repeat never reaches libvterm, so the cursor, and the
  // position the terminal reports, stay where the glyph left them.
  bool drawsRepeat = true;
  // The cursor colour the terminal reports when asked (OSC 12 ; ?), in X's form
  // ("rgb:ffff/0000/ffff"), and the one it shows at the start: a colour the player set.
  // Empty: the terminal does not answer, as libvterm.
  std::string cursorColour{};
  // That answer ends in BEL; otherwise in ST (ESC \). Terminals use either, whatever
  // the question used.
  bool answerWithBel = false;
};

// The cursor colour after OSC 112: the one the terminal was configured with, which is
// not the colour the player had set.
inline constexpr std::string_view kConfiguredCursorColour = "(configured)";

class Emulator {
 public:
  Emulator(int columns, int rows, EmulatorOptions options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Plays bytes as the terminal receives them; a sequence may be split between calls.
  void Feed(std::string_view bytes);
  // What the terminal answered the questions among them since the last call, in the
  // order asked: libvterm's own answers (cursor position, device attributes, a mode's
  // state) and the cursor colour.
  std::string TakeAnswers();
  // The cursor colour as last set (OSC 12), kConfiguredCursorColour after a reset
  // (OSC 112); followed only where the options give a cursor colour.
  const std::string& CursorColour() const { return cursorColour_; }
  // A new window size, as the terminal's user gives it.
  void Resize(int columns, int rows);

  // Never-written cells read as ' ' in the text.
  CellView Cell(int column, int row) const;
  std::string Text(int column, int row, int length) const;
  std::string Row(int row) const;
  std::string Screen() const;  // all rows, joined by '\n'
  bool ScreenContains(std::string_view text) const;
  Position Cursor() const;
  bool CursorVisible() const { return props_.cursorVisible; }
  bool OnAlternateScreen() const { return props_.alternateScreen; }
  // Whether the colours the next character would get are the terminal's own.
  bool PenIsDefault() const;
  Snapshot Take() const;
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  // Where the terminal's reading of an escape sequence stands, for the options that
  // need it (drawsRepeat, cursorColour).
  enum class Reading { kText, kEscape, kCsi, kOsc, kOscEscape };
  void Scan(std::string_view bytes);
  void EndControlSequence();
  void EndOperatingSystemCommand(std::size_t terminatorLength);
  void Show(std::string_view bytes);

  int columns_;
  int rows_;
  bool knowsAlternateScreen_;
  bool drawsRepeat_;
  std::string answeredColour_;  // what OSC 12 ; ? gets; empty: no answer
  bool answerWithBel_;
  bool scans_;
  TermProps props_;
  std::string held_;  // a possible start of a screen switch, held for the next Feed
  Reading reading_ = Reading::kText;
  std::string sequence_;  // the escape sequence read so far
  std::string shown_;     // bytes for libvterm, not yet written to it
  std::string answers_;
  std::string cursorColour_;
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace e2e
