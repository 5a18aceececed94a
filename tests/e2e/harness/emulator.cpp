/*
 * Turns the bytes a program writes to its terminal into a picture that tests can question, with
 * libvterm as the terminal. Feed passes bytes to Show, by way of Scan when the options ask for
 * behaviour libvterm lacks, and Show hands them to libvterm. Replies to the program's queries
 * gather in answers_ until TakeAnswers fetches them. Scan and Show both keep an unfinished
 * sequence for the next call, so output must be fed in the order it was written. Take copies the
 * picture into a Snapshot, and Difference puts the first mismatch between two of them into words.
 */
#include "harness/emulator.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>

#include "harness/utf8.h"

namespace e2e {
namespace {

// The default test comes first because libvterm marks a default colour with a flag beside its
// indexed or RGB value, so a later test would take it for a chosen colour.
Colour ToColour(const VTermColor& colour, bool foreground) {
  Colour result;
  const bool isDefault =
      foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour);
  if (isDefault) return result;
  result.isDefault = false;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.index = colour.indexed.idx;
  } else {
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
  }
  return result;
}

// Keeps what libvterm answers, for the session to write back to the program.
void OnOutput(const char* bytes, std::size_t length, void* user) {
  // The constructor registers answers_ as the user pointer, so replies are appended while
  // vterm_input_write is still running.
  static_cast<std::string*>(user)->append(bytes, length);
}

// Keeps the cursor's visibility and the screen in use, as the emulator reports them.
int OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* props = static_cast<TermProps*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) props->cursorVisible = value->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) props->alternateScreen = value->boolean != 0;
  return 1;
}

std::string DescribeColour(const Colour& colour) {
  if (colour.isDefault) return "default";
  // An index of zero or more means a palette colour; only otherwise do the RGB parts count.
  if (colour.index >= 0) return std::to_string(colour.index);
  char text[16];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

std::string DescribeCell(const CellView& cell) {
  std::string text = "'" + cell.text + "' fg " + DescribeColour(cell.foreground) + " bg " +
                     DescribeColour(cell.background);
  if (cell.bold) text += " bold";
  if (cell.underline) text += " underline";
  if (cell.reverse) text += " reverse";
  return text;
}

}  // namespace

// Returns "" when nothing differs. A negative `rows` compares every cell, the cursor's place and
// its visibility; otherwise only the cells of the first `rows` rows count. Sizes are compared
// first, since the same index means the same cell only at equal widths.
std::string Difference(const Snapshot& expected, const Snapshot& actual, int rows) {
  if (expected.columns != actual.columns || expected.rows != actual.rows) {
    return "size " + std::to_string(actual.columns) + "x" + std::to_string(actual.rows) +
           " instead of " + std::to_string(expected.columns) + "x" + std::to_string(expected.rows);
  }
  const std::size_t compared =
      rows < 0 ? expected.cells.size() : static_cast<std::size_t>(rows * expected.columns);
  // The second bound covers a `rows` larger than the snapshot. In a window of 120 columns, index
  // 125 is column 5 of row 1.
  for (std::size_t i = 0; i < compared && i < expected.cells.size(); ++i) {
    if (expected.cells[i] == actual.cells[i]) continue;
    const int column = static_cast<int>(i) % expected.columns;
    const int row = static_cast<int>(i) / expected.columns;
    return "cell " + std::to_string(column) + "," + std::to_string(row) + ": " +
           DescribeCell(actual.cells[i]) + " instead of " + DescribeCell(expected.cells[i]);
  }
  if (rows >= 0) return "";
  if (expected.cursor != actual.cursor) {
    return "cursor at " + std::to_string(actual.cursor.column) + "," +
           std::to_string(actual.cursor.row) + " instead of " +
           std::to_string(expected.cursor.column) + "," + std::to_string(expected.cursor.row);
  }
  if (expected.cursorVisible != actual.cursorVisible) {
    return actual.cursorVisible ? "cursor shown" : "cursor hidden";
  }
  return "";
}

Emulator::Emulator(int columns, int rows, EmulatorOptions options)
    : columns_(columns),
      rows_(rows),
      knowsAlternateScreen_(options.alternateScreen),
      drawsRepeat_(options.drawsRepeat),
      answeredColour_(options.cursorColour),
      answerWithBel_(options.answerWithBel),
      scans_(!options.drawsRepeat || !options.cursorColour.empty()),
      cursorColour_(options.cursorColour),
      vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  // libvterm keeps the addresses of answers_ and, below, of props_, so the emulator must stay at
  // one address for its whole life.
  vterm_output_set_callback(vt_, OnOutput, &answers_);
  screen_ = vterm_obtain_screen(vt_);
  if (knowsAlternateScreen_) vterm_screen_enable_altscreen(screen_, 1);
  // libvterm stores the pointer to this table and makes no copy, so the table has to outlive the
  // constructor.
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks all{};
    all.settermprop = OnTermProp;
    return all;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, &props_);
  if (options.lightTheme) {
    VTermColor black, white;
    vterm_color_rgb(&black, 0, 0, 0);
    vterm_color_rgb(&white, 255, 255, 255);
    vterm_state_set_default_colors(vterm_obtain_state(vt_), &black, &white);
  }
  // The reset comes last: it reports the cursor's visibility through OnTermProp, which must
  // already be registered, and clears the cells with the default colours set above.
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() {
  // This frees the screen and state as well, which belong to vt_.
  vterm_free(vt_);
}

void Emulator::Feed(std::string_view data) {
  if (scans_) {
    Scan(data);
  } else {
    Show(data);
  }
}

std::string Emulator::TakeAnswers() {
  std::string answers;
  answers.swap(answers_);
  return answers;
}

// Reads escape sequences as a terminal does, to drop the repeats it does not draw and
// to answer and follow the cursor colour, which libvterm leaves alone; everything else
// goes on to libvterm unchanged. A sequence split between feeds waits for its end.
void Emulator::Scan(std::string_view data) {
  for (const char byte : data) {
    switch (reading_) {
      case Reading::kText:
        if (byte == '\x1b') {
          sequence_ = byte;
          reading_ = Reading::kEscape;
        } else {
          shown_ += byte;
        }
        break;
      case Reading::kEscape:
        sequence_ += byte;
        if (byte == '[') {
          reading_ = Reading::kCsi;
        } else if (byte == ']') {
          reading_ = Reading::kOsc;
        } else if (byte != '\x1b') {
          // A longer escape such as ESC ( B leaves here after two bytes; its last byte follows as
          // text, so libvterm still gets the same bytes in order.
          shown_ += sequence_;
          reading_ = Reading::kText;
        } else {
          shown_ += sequence_.substr(0, sequence_.size() - 1);  // ESC ESC: a new start
          sequence_ = byte;
        }
        break;
      case Reading::kCsi:
        if (byte == '\x1b') {  // cancelled by a new sequence
          shown_ += sequence_;
          sequence_ = byte;
          reading_ = Reading::kEscape;
          break;
        }
        sequence_ += byte;
        // Parameter and intermediate bytes lie below 0x40, so the first byte from 0x40 to 0x7e
        // ends the sequence.
        if (byte >= 0x40 && byte <= 0x7e) EndControlSequence();
        break;
      case Reading::kOsc:
        sequence_ += byte;
        if (byte == '\a') EndOperatingSystemCommand(1);
        if (byte == '\x1b') reading_ = Reading::kOscEscape;
        break;
      case Reading::kOscEscape:
        sequence_ += byte;
        EndOperatingSystemCommand(2);  // ST, or the command cut short by a new escape
        break;
    }
  }
  Show(shown_);
  shown_.clear();
}

// A repeat (CSI n b, no private marker) is dropped where the terminal does not draw
// it; every other control sequence goes on.
void Emulator::EndControlSequence() {
  reading_ = Reading::kText;
  // The search skips ESC [ and wants the first non-digit to be the final b. ESC[5b has it at index
  // 3 of 4 bytes and matches, as does ESC[b without a count; ESC[?5b stops at the question mark
  // and does not.
  const bool repeat = sequence_.back() == 'b' &&
                      sequence_.find_first_not_of("0123456789", 2) == sequence_.size() - 1;
  if (repeat && !drawsRepeat_) return;
  shown_ += sequence_;
}

// OSC 12 ; ? is answered with the cursor colour the terminal shows, after every answer
// to the questions before it; OSC 12 ; colour and OSC 112 change the colour it shows.
void Emulator::EndOperatingSystemCommand(std::size_t terminatorLength) {
  reading_ = Reading::kText;
  // Cuts off ESC ] and the terminator: ESC ]12;? with BEL is 7 bytes, and 7 - 2 - 1 leaves the 4
  // of "12;?".
  const std::string_view command =
      std::string_view(sequence_).substr(2, sequence_.size() - 2 - terminatorLength);
  shown_ += sequence_;
  if (command == "12;?") {
    if (answeredColour_.empty()) return;
    // Showing the earlier bytes now lets libvterm append its own replies first; clearing them
    // keeps Scan from showing them twice.
    Show(shown_);
    shown_.clear();
    answers_ += "\x1b]12;" + cursorColour_ + (answerWithBel_ ? "\a" : "\x1b\\");
  } else if (command.substr(0, 3) == "12;") {
    cursorColour_ = std::string(command.substr(3));
  } else if (command == "112" || command.substr(0, 4) == "112;") {
    cursorColour_ = std::string(kConfiguredCursorColour);
  }
}

void Emulator::Show(std::string_view data) {
  if (knowsAlternateScreen_) {
    vterm_input_write(vt_, data.data(), data.size());
    return;
  }
  // Without an alternate screen the switches are dropped whole, even when one is
  // split between two feeds.
  static constexpr std::string_view kSwitch = "\x1b[?1049";
  std::string bytes = held_ + std::string(data);
  held_.clear();
  for (std::size_t at = 0; (at = bytes.find(kSwitch, at)) != std::string::npos;) {
    const std::size_t end = at + kSwitch.size();
    // The byte that tells a switch from another sequence has not arrived yet; the loop below holds
    // this start back.
    if (end >= bytes.size()) break;
    if (bytes[end] == 'h' || bytes[end] == 'l') {
      // `at` stays put, since the bytes after the switch have moved up to it.
      bytes.erase(at, kSwitch.size() + 1);
    } else {
      ++at;
    }
  }
  std::size_t shown = bytes.size();
  // Holds back an ending that could be the start of a switch: of "abc" and ESC[?1, 7 bytes, the
  // last 4 wait and 3 are shown. If the next feed makes it something else, it is shown then.
  for (std::size_t length = std::min(kSwitch.size(), bytes.size()); length > 0; --length) {
    if (bytes.compare(bytes.size() - length, length, kSwitch.substr(0, length)) == 0) {
      held_ = bytes.substr(bytes.size() - length);
      shown -= length;
      break;
    }
  }
  vterm_input_write(vt_, bytes.data(), shown);
}

void Emulator::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
}

// A place outside the window gives an untouched CellView, which Text turns into a space.
CellView Emulator::Cell(int column, int row) const {
  CellView view;
  VTermScreenCell cell;
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_ ||
      vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell) == 0) {
    return view;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    AppendUtf8(view.text, cell.chars[i]);
  }
  view.foreground = ToColour(cell.fg, true);
  view.background = ToColour(cell.bg, false);
  view.bold = cell.attrs.bold != 0;
  view.underline = cell.attrs.underline != 0;
  view.reverse = cell.attrs.reverse != 0;
  return view;
}

// `length` counts cells, not bytes, so the result can be longer than `length` when cells hold
// UTF-8 text.
std::string Emulator::Text(int column, int row, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    const std::string cell = Cell(column + i, row).text;
    text += cell.empty() ? std::string(" ") : cell;
  }
  return text;
}

std::string Emulator::Row(int row) const {
  return Text(0, row, columns_);
}

std::string Emulator::Screen() const {
  std::string all;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) all += '\n';
    all += Row(row);
  }
  return all;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool Emulator::ScreenContains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Position Emulator::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return Position{pos.col, pos.row};
}

// Looks at the pen that coming text would be drawn with, not at cells already on screen, and
// judges it by foreground, background and reverse.
bool Emulator::PenIsDefault() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue foreground, background, reverse;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
         VTERM_COLOR_IS_DEFAULT_BG(&background.color) && reverse.boolean == 0;
}

Snapshot Emulator::Take() const {
  Snapshot snapshot;
  snapshot.columns = columns_;
  snapshot.rows = rows_;
  snapshot.cells.reserve(static_cast<std::size_t>(columns_ * rows_));
  // Row by row, the order from which Difference works out a cell's column and row.
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      snapshot.cells.push_back(Cell(column, row));
    }
  }
  snapshot.cursor = Cursor();
  snapshot.cursorVisible = props_.cursorVisible;
  return snapshot;
}

}  // namespace e2e
