// Runs a program (the game, or a shell that starts it) in a pseudo-terminal of a set
// size and reads the screen back through the harness's terminal emulator. Used by the
// end-to-end tests, the benchmarks and the screenshot tool, all in real time.
//
// A PtySession owns one child process and its terminal:
//   PtySession game(MORVEL_BINARY);                  // 120 x 30, TERM=xterm-256color
//   ASSERT_TRUE(game.WaitForText(4, 1, "...", 2s));   // poll the screen, with a deadline
//   game.Send(keys);                                  // bytes as a terminal sends them
//   ExitResult end = game.WaitExit(1s);               // status, rusage, modes afterwards
// Everything waits on a predicate with a deadline; nothing sleeps and then looks. The
// session keeps reading the master side whenever it waits, so the child never blocks
// on a full terminal. Coordinates are 0-based (column, row), as in the game.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/emulator.h"

namespace e2e {

using std::chrono::milliseconds;

struct ExitResult {
  bool exited = false;      // reaped before the deadline
  int status = 0;           // the raw wait status
  struct rusage usage {};   // the child's resource use (wait4)
  milliseconds waited{0};   // from the WaitExit call to the reaping
  struct termios modes {};  // the pty's modes right after the exit
  bool modesRead = false;   // false when the pty was gone (master closed)

  bool Exited(int code) const;     // ended normally with `code`
  bool KilledBy(int signo) const;  // died of `signo`
  milliseconds CpuTime() const;    // user + system time
  std::string Describe() const;    // for failure messages
};

struct SessionOptions {
  std::vector<std::string> args;  // after argv[0]
  // "NAME=value" sets or replaces a variable; "NAME" alone removes it. Applied after
  // TERM=xterm-256color and LANG=C.UTF-8.
  std::vector<std::string> env;
  int columns = 120;
  int rows = 30;
  // Give the child a standard stream apart from the terminal: input from an empty
  // pipe (end of input at once), output or errors into pipes the session reads.
  bool stdinFromPipe = false;
  bool stdoutToPipe = false;
  bool stderrToPipe = false;
  // Signals the child starts with ignored, as under nohup.
  std::vector<int> ignoredSignals;
  // Change the pty's modes before the child starts (to check they come back verbatim).
  std::function<void(struct termios&)> adjustModes;
  // Bytes the emulator shows before the child starts: the screen the user had.
  std::string screenBefore;
  // Black text on white as the terminal's own colours, instead of libvterm's grey on
  // black.
  bool lightTheme = false;
  // false: the emulator knows no alternate screen, as the Linux console: the switch
  // sequences never reach it.
  bool alternateScreen = true;
  // Standard output on a second terminal of its own (as `morvel > /dev/pts/N`); what
  // reaches it is in OtherOutput().
  bool stdoutToOtherTerminal = false;

  // How the terminal answers the child's questions. By default it answers nothing, as a
  // pipe or a proxy that keeps quiet: what libvterm would answer is dropped. With
  // `answers`, libvterm's answers (the cursor position, the device attributes, a mode's
  // state) and the cursor colour below are written back to the child, in the order
  // asked, each `answerDelay` after its question (a slow link: the answer arrives late,
  // while the player types).
  bool answers = false;
  milliseconds answerDelay{0};
  // The emulator's own answers and drawing (see EmulatorOptions): whether it draws the
  // repeat it claims, and the cursor colour it reports, with BEL or ST.
  bool drawsRepeat = true;
  std::string cursorColour{};
  bool answerWithBel = false;
};

// For bash: an interactive shell without start-up files, prompt "$ ", no history. It
// gives a game it starts a job of its own, so stopping and resuming work as at a
// user's prompt.
SessionOptions JobControlShell();

class PtySession {
 public:
  explicit PtySession(const std::string& program, SessionOptions options = {});
  ~PtySession();  // a child still running is killed (SIGKILL) and reaped
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t Pid() const { return pid_; }

  // Writes bytes to the master side, as typed or pasted.
  void Send(std::string_view bytes);
  // Sends a key and waits up to `timeout` until the game has read it: its count of
  // bytes read from any file (/proc/<pid>/io's rchar) has grown by the key's size, as
  // the game reads nothing but its terminal once it runs. False when it has not, or
  // the count cannot be read.
  bool SendAndAwaitRead(std::string_view key, milliseconds timeout = milliseconds(3000));

  // Reads what the child wrote, waiting up to `wait` for the first bytes.
  void Pump(milliseconds wait);

  // Pumps until `predicate` holds or `timeout` passes; the predicate's last value.
  bool WaitFor(const std::function<bool()>& predicate, milliseconds timeout);
  // `text` on screen at (column, row).
  bool WaitForText(int column, int row, std::string_view text, milliseconds timeout);
  // `text` anywhere on screen.
  bool WaitForTextAnywhere(std::string_view text, milliseconds timeout);

  // Stops or resumes reading the master side: a terminal whose reader has stalled
  // (a frozen window, a lost link). While stopped, waits only pass time, and the
  // child's writes block once the pty's buffer is full. WaitExit reads again after
  // the child is gone.
  void SetReading(bool reading) { reading_ = reading; }
  // Whether the terminal would take a byte from the child now, without blocking.
  bool TakesOutput() const;
  // Stops reading and makes `drawer` (the child, or the game a shell started) draw its
  // whole window again and again, by resizes of a column, until its writes stand
  // still: the pty's buffer is full and the game waits in a write. True once it does;
  // the window is back at its size either way.
  bool Stall(pid_t drawer, int maxResizes = 400);
  // The first child of the session's child: the game started by a shell.
  pid_t GrandChild() const;

  // The screen as the emulator shows it (see Emulator). Never-written cells read as ' '.
  const Emulator& Shown() const { return emulator_; }
  std::string Row(int row) const { return emulator_.Row(row); }
  std::string Text(int column, int row, int length) const {
    return emulator_.Text(column, row, length);
  }
  std::string Screen() const { return emulator_.Screen(); }
  bool ScreenContains(std::string_view text) const { return emulator_.ScreenContains(text); }
  CellView Cell(int column, int row) const { return emulator_.Cell(column, row); }
  Position Cursor() const { return emulator_.Cursor(); }
  bool PenIsDefault() const { return emulator_.PenIsDefault(); }
  bool CursorVisible() const { return emulator_.CursorVisible(); }
  bool OnAlternateScreen() const { return emulator_.OnAlternateScreen(); }
  Snapshot Take() const { return emulator_.Take(); }
  int Columns() const { return emulator_.Columns(); }
  int Rows() const { return emulator_.Rows(); }

  // Every byte the child wrote to the terminal so far.
  const std::string& Output() const { return output_; }
  // Every answer written back to the child so far (SessionOptions::answers), and
  // whether some are still held back.
  const std::string& Answered() const { return answered_; }
  bool AnswersHeld() const { return !held_.empty(); }
  // The cursor colour the terminal shows (Emulator::CursorColour).
  const std::string& CursorColour() const { return emulator_.CursorColour(); }
  // What the child wrote into its output and error pipes (stdoutToPipe, stderrToPipe).
  const std::string& PipedOut() const { return pipedOut_; }
  const std::string& PipedErr() const { return pipedErr_; }
  // What reached the second terminal (stdoutToOtherTerminal).
  const std::string& OtherOutput() const { return otherOutput_; }

  // Changes the window size (the child gets SIGWINCH) and the emulator's with it.
  void Resize(int columns, int rows);
  void Signal(int signo);
  // Closes the master side: the terminal hangs up under the child.
  void CloseMaster();

  // The pty's modes now, read through a slave descriptor the session keeps open.
  struct termios Modes() const;
  // Sets the modes, or writes bytes to the screen, from outside the child: what a
  // shell or another program does while the child is stopped.
  void SetModes(const struct termios& modes);
  void WriteToTerminal(std::string_view bytes);
  // The modes the child found at its start.
  const struct termios& ModesAtStart() const { return modesAtStart_; }

  // Waits for the child to end (pumping meanwhile); then reads the modes it left,
  // lets go of the slave side and drains the master until EIO.
  ExitResult WaitExit(milliseconds timeout);

 private:
  // The descriptors of the child's side, kept until the child is forked.
  struct ChildEnds;
  // Opens the terminal (and the second one, and the pipes) and starts the program on it.
  void Spawn(const std::string& program, const SessionOptions& options);
  ChildEnds OpenChildEnds(const SessionOptions& options);
  void KeepParentEnds(ChildEnds& child);
  void Feed(const char* data, std::size_t size);
  // Writes the held answers that are due to the child.
  void Answer();
  void Drain();

  // An answer and when it is due.
  struct HeldAnswer {
    std::chrono::steady_clock::time_point due;
    std::string bytes;
  };

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  int otherMaster_ = -1;     // the second terminal's master (stdoutToOtherTerminal)
  bool masterDone_ = false;  // EIO seen or closed
  bool reading_ = true;
  bool answers_ = false;
  milliseconds answerDelay_{0};
  std::deque<HeldAnswer> held_;
  std::string answered_;
  Emulator emulator_;
  std::string output_;
  std::string pipedOut_;
  std::string pipedErr_;
  std::string otherOutput_;
  struct termios modesAtStart_ {};
};

// Whether two sets of terminal modes are the same in every field a program can set.
bool SameModes(const struct termios& a, const struct termios& b);
std::string DescribeModes(const struct termios& modes);

// The state letter of /proc/<pid>/stat ('T' stopped, 'S' sleeping, ...); '?' when it
// cannot be read.
char ProcessState(pid_t pid);

// One counter of /proc/<pid>/io ("rchar:", every byte read from any file; "wchar:",
// every byte written); -1 when it cannot be read.
long long IoCounter(pid_t pid, std::string_view label);

}  // namespace e2e
