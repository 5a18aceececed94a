// Runs a program (the game, or a shell that starts it) in a pseudo-terminal of a set
// size and reads the screen back through a terminal emulator (libvterm). Used by the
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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using std::chrono::milliseconds;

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

// What the emulator reports of its state apart from the cells.
struct TermProps {
  bool cursorVisible = true;
  bool alternateScreen = false;
};

// "" when both show the same; else the first difference, for a failure message.
// With `rows`, only the cells of the top `rows` rows count, not the cursor.
std::string Difference(const Snapshot& expected, const Snapshot& actual, int rows = -1);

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
};

class PtySession {
 public:
  explicit PtySession(const std::string& program, SessionOptions options = {});
  ~PtySession();  // a child still running is killed (SIGKILL) and reaped
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t Pid() const { return pid_; }

  // Writes bytes to the master side, as typed or pasted.
  void Send(std::string_view bytes);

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

  // The screen as the emulator shows it. Never-written cells read as ' '.
  std::string Row(int row) const;
  std::string Text(int column, int row, int length) const;
  std::string Screen() const;  // all rows, joined by '\n'
  bool ScreenContains(std::string_view text) const;
  CellView Cell(int column, int row) const;
  Position Cursor() const;
  // Whether the colours the next character would get are the terminal's own.
  bool PenIsDefault() const;
  bool CursorVisible() const { return props_.cursorVisible; }
  bool OnAlternateScreen() const { return props_.alternateScreen; }
  Snapshot Take() const;
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

  // Every byte the child wrote to the terminal so far.
  const std::string& Output() const { return output_; }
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
  void Feed(const char* data, std::size_t size);
  void FeedEmulator(const char* data, std::size_t size);
  void Drain();

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int outPipe_ = -1;
  int errPipe_ = -1;
  int otherMaster_ = -1;     // the second terminal's master (stdoutToOtherTerminal)
  bool masterDone_ = false;  // EIO seen or closed
  bool reading_ = true;
  TermProps props_;
  bool knowsAlternateScreen_ = true;
  std::string held_;  // a possible start of a screen switch, held for the next read
  int columns_;
  int rows_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::string pipedOut_;
  std::string pipedErr_;
  std::string otherOutput_;
  struct termios modesAtStart_ {};
};

// Whether two sets of terminal modes are the same in every field a program can set.
bool SameModes(const struct termios& a, const struct termios& b);
std::string DescribeModes(const struct termios& modes);

// One counter of /proc/<pid>/io ("rchar:", every byte read from any file; "wchar:",
// every byte written); -1 when it cannot be read.
long long IoCounter(pid_t pid, std::string_view label);

}  // namespace e2e
