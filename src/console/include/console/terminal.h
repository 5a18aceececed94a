// The platform boundary of the console layer: everything the game knows of a real
// terminal passes through these small interfaces. A Host is what every platform
// gives: time, waits, the window's size, a repaint due, the end of the process. The
// picture and the keys then take one of two routes: a byte terminal (Terminal) takes
// the renderer's escape sequences and sends the bytes of key presses for the key
// decoder; a cell console (the Windows console, console/windows/cell_console.h) takes the
// screen model's cells and delivers key records of its own. The process's own host is
// the one its platform links (console/process_host.h): the POSIX terminal or the
// page's, both byte terminals, or the Windows console; ScriptedTerminal (tests/support)
// plays scripted input against a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

struct WindowSize {
  std::uint16_t columns;
  std::uint16_t rows;
};

// What the terminal can do beyond the sequences that are safe everywhere: on POSIX as
// its terminfo description says and its answers confirm (terminal_answers.h), as the
// page's terminal states for its widget. The default, nothing, is right for any
// terminal.
struct TerminalCapabilities {
  // Back-colour erase: an erase fills with the current background, so a run of the
  // console's coloured blanks can be erased instead of sent as spaces.
  bool backColourErase = false;
  // CSI n b repeats the glyph just sent n more times.
  bool repeat = false;
  // CSI ? 2026 h ... l holds a large flush back until it is whole, so a new picture
  // never shows half drawn.
  bool synchronizedOutput = false;
};

// The longest cursor colour kept from a terminal's answer ("rgb:ffff/ffff/ffff" is
// 18), with its terminating zero.
inline constexpr int kColourRoom = 24;

// What a terminal answered to the questions asked of it as it was taken (the POSIX
// terminal asks them with its enter text): the key decoder finds the answers among
// the keys and the layer hands them to the terminal, never to the game. Each `has`
// says that the answer came.
struct TerminalAnswers {
  // The cursor's position (CSI row ; column R), counted from 1.
  bool hasPosition = false;
  int positionRow = 0;
  int positionColumn = 0;
  // The state of synchronized output's mode (DECRPM, CSI ? 2026 ; state $ y): 0 not
  // known, 1 set, 2 reset, 3 permanently set, 4 permanently reset.
  bool hasSyncMode = false;
  int syncMode = 0;
  // The cursor's colour (OSC 12 ; colour), as the terminal spelt it, and whether the
  // answer ended in BEL (else in ST).
  bool hasCursorColour = false;
  char cursorColour[kColourRoom] = {};
  bool cursorColourByBel = false;
  // The device attributes (DA1, CSI ? ... c), which every terminal answers and answers
  // last: every answer to the questions before it is in.
  bool hasAttributes = false;
};

// A WaitInput that no time ends (the Windows console's INFINITE).
inline constexpr std::uint32_t kNoDeadline = 0xFFFFFFFF;

// What every platform gives the console layer, whichever route the picture takes.
class Host {
 public:
  virtual ~Host() = default;

  // Blocks until input is waiting, `ms` milliseconds have passed, or the terminal's
  // contents became unknown (see TakeRepaint); true when input is waiting. Signals
  // that arrive meanwhile are handled inside. With kNoDeadline no time is up: a screen
  // at rest sleeps until a key, a signal or a resize, with no timer at all.
  virtual bool WaitInput(std::uint32_t ms) = 0;

  // Lets `ms` milliseconds pass without reading input (typed keys stay queued).
  // Signals that arrive meanwhile are handled inside. Returns false when it was cut
  // short because the terminal's contents became unknown (resized, resumed), so the
  // caller can repaint at once and sleep the rest; true when the whole time passed.
  virtual bool Sleep(std::uint32_t ms) = 0;

  // Monotonic milliseconds, for time-outs such as the lone Escape key.
  virtual std::uint64_t NowMs() = 0;

  // The window's size in cells.
  virtual WindowSize Size() = 0;

  // True once after the terminal's contents became unknown (resumed after a
  // suspend, resized): the picture is then sent again whole.
  virtual bool TakeRepaint() = 0;

  // Ends the process with `code` after the terminal has been restored.
  [[noreturn]] virtual void Exit(int code) = 0;

  // The game's words to be read aloud (console::EndWords), in UTF-8: the page hands
  // them to its live region; a host with no one to read them drops them.
  virtual void Say(const char* /*words*/) {}

  // The keys the screen in play takes (console::KeyGuide, as its number), told each
  // time they change: the page shows them on its key guide line; a host with no such
  // line ignores them.
  virtual void ShowKeyGuide(std::uint8_t /*guide*/) {}

  // Whether Say reaches whoever reads the game aloud, as the page's live region does.
  // Elsewhere (a terminal, the Windows console) a screen reader reads the screen, so
  // with --screen-reader the layer shows the words there, on a speech line of its own.
  virtual bool ReadsWordsAloud() { return false; }
};

// A terminal of bytes: the renderer's output goes out through Write, and key presses
// come in as the bytes the terminal sends for them.
class Terminal : public Host {
 public:
  // Sends bytes to the terminal in order, looping on short writes. A terminal that
  // has gone away ends the process (the implementation decides how).
  virtual void Write(const char* data, std::size_t size) = 0;

  // Copies at most `max` input bytes that are already waiting into `buffer` and
  // returns how many; never blocks, 0 when nothing is waiting.
  virtual std::size_t Read(unsigned char* buffer, std::size_t max) = 0;

  // The screen row just below the game's lowest output so far: where the cursor is
  // left when the terminal is restored, so the shell prompt lands below the picture.
  virtual void SetExitRow(std::uint16_t row) = 0;

  // What the renderer may send beyond the safe set, read at every flush: it may change
  // as the terminal's answers come. A terminal with no terminfo description of its own
  // states its capabilities here; the default is the safe set.
  virtual TerminalCapabilities Capabilities() { return {}; }

  // Answers to the questions this terminal asked, as the key decoder finds them in the
  // input. A terminal that asked nothing has no use for them.
  virtual void Answered(const TerminalAnswers& /*answers*/) {}
  // Questions this terminal asked are still open: the layer looks for their answers
  // in what is waiting before the first picture, so a terminal that answers at once
  // has its capabilities from that picture on.
  virtual bool AwaitsAnswers() { return false; }
};

}  // namespace console
