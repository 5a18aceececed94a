// The process's own terminal on POSIX systems: raw mode for the whole run, signals
// turned into events of the game loop (posix_signals.h), and the terminal restored on
// every exit. ConsoleInit takes it through ProcessHost() (process_host.h); RunGame
// (run_game.cpp) restores it through RestoreProcessTerminal() when the game fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/posix/terminfo.h"
#include "console/terminal.h"

namespace console {

// A terminal given by its two descriptors, input and output, as a program takes over
// the terminal it runs on. The terminal is put into raw mode once, for the whole
// run, and every exit (the end, a kill, a hang-up, a crash) and every suspend give
// it back exactly as it was. Its writes go through a non-blocking descriptor of its own
// where one can be opened, so that a terminal that stops reading never holds the game
// where it cannot act on a signal. One at a time in a process: it takes the process's
// signals while it lives.
class PosixTerminal final : public Terminal {
 public:
  // Takes over the terminal of `in` and `out`: raw mode, signal handlers, the window
  // size, the game's own (alternate) screen. If either is no terminal, they are two
  // different terminals, or TERM names none that can address the cursor, the game
  // says so in one line on standard error and the process ends with status
  // kExitNoTerminal. A job in the background waits to be brought forward first.
  PosixTerminal(int in, int out);
  // Gives the terminal and the signals back.
  ~PosixTerminal() override;

  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Writes through the game's own descriptor and, whenever the terminal takes no
  // more, waits for room and for signals together: a kill is acted on even while
  // nobody reads the terminal.
  void Write(const char* data, std::size_t size) override;
  std::size_t Read(unsigned char* buffer, std::size_t max) override;
  bool WaitInput(std::uint32_t ms) override;
  bool Sleep(std::uint32_t ms) override;
  std::uint64_t NowMs() override;
  WindowSize Size() override;
  bool TakeRepaint() override;
  void SetExitRow(std::uint16_t row) override;
  // What the description of TERM offers, as far as the answers confirm it.
  TerminalCapabilities Capabilities() override;
  // The answers to the questions asked with the enter text: what the renderer may
  // send, the cursor's colour to give back, whether synchronized output is ended on
  // the way out. The restore text is rebuilt with them.
  void Answered(const TerminalAnswers& answers) override;
  // Until the device attributes' answer is in.
  bool AwaitsAnswers() override;
  [[noreturn]] void Exit(int code) override;

  // Writes the restore text and sets the terminal's modes back, once per takeover.
  void Restore() noexcept;

 private:
  enum class WaitEnd { kInput, kTimeUp, kRepaint };
  // What one poll of the terminal beside the signal pipe found, its signals acted on.
  struct Polled {
    int ready;      // poll's result: -1 failed (errno set), 0 time up
    short revents;  // the terminal's events
    bool unknown;   // a signal left the picture unknown
  };

  void WaitForForeground() const;
  bool EnterRawMode() const;
  void ReadSize();
  void BuildRestoreText();
  Polled PollTerminal(int fd, short events, int ms);
  WaitEnd Wait(std::uint32_t ms, short events);
  void AwaitRoom();
  bool HandleSignals();
  bool HandleSignal(int signo);
  void GiveBack(bool dropUnread) noexcept;
  void Retake(const char* enter, std::size_t size);
  void WriteCursorColour();
  void TakeCursorColour();
  void Suspend();
  void AwaitForeground();
  [[noreturn]] void Gone();

  int in_;   // the terminal's input, as given
  int out_;  // its output, as given (the writes may go through a descriptor of our own)
  WindowSize size_;
  int exitRow_ = -1;  // none given yet: the cursor stays where it is
  bool repaint_ = false;
  unsigned retakes_ = 0;  // how often the terminal was taken again (see Write)
  bool hangUpKills_ = true;
  TerminalCapabilities described_;  // from the terminfo description of TERM
  TerminalAnswers answers_;         // what the terminal answered so far
  // Empty where terminfo lacks Cs or Cr and the terminal did not answer with its colour.
  CursorColourText cursorColour_;
};

// The terminal of standard input and output, taken over at the first call. Lives for
// the whole process (a function-local static, no heap).
Terminal& ProcessTerminal();

}  // namespace console
