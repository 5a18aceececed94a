// The process's terminal behind console::Terminal. Signal handlers only write the
// signal's number into a pipe (posix_signals.cpp); the game's waits poll that pipe
// next to the terminal and act on the signal in the game's own flow, where any call is
// safe. Only the crash handlers act inside the handler, with async-signal-safe calls
// alone: they give the terminal back through GiveBackInCrash.
#include "console/posix/posix_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <exception>

#include "console/digits.h"
#include "console/exit_status.h"
#include "console/posix/posix_signals.h"
#include "console/posix/terminfo.h"
#include "console/process_host.h"
#include "console/render/escape_codes.h"
#include "console/restore_text.h"
#include "console/terminal_answers.h"

namespace console {
namespace {

// A fallback when the window reports no size (some serial lines and old ptys do).
constexpr WindowSize kFallbackSize{80, 24};

// How long a short text (the restore text, the enter texts) waits for a terminal
// that is slow to take its few bytes (a busy link just after a large picture). A
// terminal that has not taken them by then is taken for one that stopped reading: it
// must not hold up the end of the process, nor a suspend or a resume.
constexpr int kShortTextWaitMs = 250;

// Everything the crash handlers read lives here, outside the terminal object, as
// plain data with lock-free flags.
int inputFd = -1;                        // the terminal's input, whose modes are set
int outputFd = -1;                       // where the game's bytes go (see OpenOutput)
bool outputBlocks = true;                // outputFd is the shared, blocking one given
std::atomic<bool> terminalTaken{false};  // raw mode is on and must be undone
std::atomic<bool> terminalGone{false};   // writes would fail: skip them
struct termios savedModes;               // the shell's modes, restored verbatim

// The bytes that put the screen back in order, built ahead so a crash handler only
// writes them. Two copies: the one not in use is rebuilt, then made current.
struct RestoreText {
  char bytes[kRestoreTextSize];
  int size;
};
RestoreText restoreTexts[2];
std::atomic<int> restoreCurrent{0};

std::int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes what the terminal takes within `ms`; true when all of it went. Only calls
// that are async-signal-safe, for the crash handlers. On a blocking descriptor (the
// shared one given, when none of our own could be opened) it asks for room before
// each write, so that it rarely blocks there.
bool WriteWithin(int fd, bool blocking, const char* data, std::size_t size, int ms) {
  const std::int64_t deadline = MonotonicMs() + ms;
  bool ask = blocking;
  while (size > 0) {
    if (ask) {
      const std::int64_t left = deadline - MonotonicMs();
      struct pollfd out {
        fd, POLLOUT, 0
      };
      int ready = poll(&out, 1, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
    }
    ssize_t done = write(fd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
      ask = blocking;
    } else if (done < 0 && (errno == EINTR || errno == EAGAIN)) {
      ask = true;
    } else {
      return false;
    }
  }
  return true;
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void SetModes(const struct termios& modes, int when) {
  while (tcsetattr(inputFd, when, &modes) != 0 && errno == EINTR) {
  }
}

// Throws away what the terminal has not read yet of the game's output.
void DropUnread() {
  while (tcflush(outputFd, TCOFLUSH) != 0 && errno == EINTR) {
  }
}

// Sends a short text (the restore text, an enter text) whole: never its head alone,
// which would leave the terminal inside an escape sequence that swallows the first
// byte of whatever comes next (the shell's "Terminated", its prompt). `dropUnread`:
// what the terminal has not read is the game's picture and of no use any more (a
// kill, a suspend, a crash), so it goes first, and the few bytes fit in the room that leaves
// even on a terminal that has stopped reading. A terminal that has not taken them
// within the wait is taken for one that stopped reading: its unread output goes
// then, and the text once more from its start. Whatever it had taken of the first
// try is whole sequences and at most one cut short, which the escape every such
// text starts with ends. Async-signal-safe, for the crash handlers.
void SendWhole(const char* text, std::size_t size, bool dropUnread) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (dropUnread || attempt > 0) DropUnread();
    if (WriteWithin(outputFd, outputBlocks, text, size, kShortTextWaitMs)) return;
  }
}

// Gives the terminal back: the restore text, then the shell's own modes verbatim.
// Async-signal-safe, for the crash handlers.
void GiveBackTerminal(bool dropUnread) {
  // From a background job (a suspend raced with `bg`) dropping output or setting
  // modes would stop us.
  struct sigaction ignore {
  }, previous;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous);
  if (!terminalGone.load()) {
    const RestoreText& text = restoreTexts[restoreCurrent.load()];
    SendWhole(text.bytes, static_cast<std::size_t>(text.size), dropUnread);
  }
  SetModes(savedModes, TCSANOW);
  sigaction(SIGTTOU, &previous, nullptr);
}

// The crash handlers' restore: as after a kill, inside the handler.
void GiveBackInCrash() noexcept {
  if (terminalTaken.exchange(false)) GiveBackTerminal(true);
}

void Refuse(const char* line) {
  WriteAll(STDERR_FILENO, line, strlen(line));
  _exit(kExitNoTerminal);
}

// A refusal of the two descriptors the terminal was given, in the words the player
// knows when they are the process's own standard input and output, in plain ones for
// any other pair.
void RefuseStreams(int in, int out, const char* must) {
  char line[96];
  char* end = AppendText(line, in == STDIN_FILENO && out == STDOUT_FILENO
                                   ? "morvel: standard input and output "
                                   : "morvel: the game's input and output ");
  *AppendText(end, must) = '\0';
  Refuse(line);
}

bool SameDevice(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

// Whether `in` and `out` are one terminal. Either may be /dev/tty, the alias of the
// controlling terminal: then the other must be that terminal.
bool OneTerminal(int in, int out) {
  if (SameDevice(in, out)) return true;
  struct stat alias, input, output;
  if (stat("/dev/tty", &alias) != 0 || fstat(in, &input) != 0 || fstat(out, &output) != 0) {
    return false;
  }
  const pid_t session = getsid(0);
  if (input.st_rdev == alias.st_rdev) return tcgetsid(out) == session;
  if (output.st_rdev == alias.st_rdev) return tcgetsid(in) == session;
  return false;
}

// A descriptor of the output terminal of our own, non-blocking, so that a terminal
// that stops reading (a stalled connection, a frozen window) never holds the game
// in a write where it cannot act on a signal. O_NONBLOCK on `out` itself would be
// shared with the shell and every program after us. -1 when none can be opened
// (the device is another user's, after su).
int OpenOutput(int out) {
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  char path[256];
  if (ttyname_r(out, path, sizeof(path)) == 0) fd = open(path, flags);
#if defined(__linux__)
  // Where the device's name is not visible (a pty from outside a container).
  if (fd < 0) {
    char* end = AppendText(path, "/proc/self/fd/");
    *AppendDecimal(end, static_cast<std::uint32_t>(out)) = '\0';
    fd = open(path, flags);
  }
#endif
  if (fd >= 0 && !SameDevice(fd, out)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

PosixTerminal::PosixTerminal(int in, int out) : in_(in), out_(out), size_(kFallbackSize) {
  if (isatty(in_) != 1 || isatty(out_) != 1) {
    RefuseStreams(in_, out_, "must be a terminal\n");
  }
  if (!OneTerminal(in_, out_)) {
    RefuseStreams(in_, out_, "must be the same terminal\n");
  }
  const char* term = getenv("TERM");
  if (term == nullptr || term[0] == '\0' || strcmp(term, "dumb") == 0) {
    Refuse("morvel: the terminal cannot place the cursor (TERM is unset or dumb)\n");
  }
  // Wherever the cursor shows (the name being typed; everywhere for a screen reader)
  // it stands on the game's black: drawn in the game's light grey it shows on any
  // theme, where a light theme's own dark cursor would vanish.
  described_ = ReadTerminfo(term, &cursorColour_);
  WaitForForeground();
  inputFd = in_;
  terminalGone.store(false);
  if (tcgetattr(in_, &savedModes) != 0) {
    RefuseStreams(in_, out_, "must be a terminal\n");
  }
  if (!OpenSignalPipe()) Refuse("morvel: cannot set up the terminal\n");
  const int own = OpenOutput(out_);
  outputFd = own >= 0 ? own : out_;
  outputBlocks = own < 0;
  hangUpKills_ = IsDefault(SIGHUP);
  TakeSignals(!outputBlocks);
  TakeCrashSignals(GiveBackInCrash);
  if (!EnterRawMode()) {
    SetModes(savedModes, TCSANOW);
    Refuse("morvel: cannot put the terminal into raw mode\n");
  }
  ReadSize();
  BuildRestoreText();
  terminalTaken.store(true);
  // The questions before the cursor's grey: the colour answered is the player's.
  Write(kEnterAndAsk.data(), TextSize(kEnterAndAsk));
  WriteCursorColour();
}

PosixTerminal::~PosixTerminal() {
  Restore();
  GiveBackSignals();
  if (!outputBlocks) close(outputFd);
  outputFd = -1;
  outputBlocks = true;
}

void PosixTerminal::Write(const char* data, std::size_t size) {
  const unsigned retakes = retakes_;
  while (size > 0) {
    // A retake while this write waited (a resume, a suspend and its continue) starts
    // the picture over: the rest of this one would land on it as stray text.
    if (terminalGone.load() || retakes_ != retakes) return;
    ssize_t done = write(outputFd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
      // On a shared blocking descriptor a write comes back short when a signal
      // arrives in the middle of it.
      if (size > 0 && outputBlocks) HandleSignals();
    } else if (done < 0 && errno == EINTR) {
      HandleSignals();
    } else if (done < 0 && errno == EAGAIN) {
      AwaitRoom();
    } else {
      Gone();
    }
  }
}

std::size_t PosixTerminal::Read(unsigned char* buffer, std::size_t max) {
  if (max == 0) return 0;
  const Polled polled = PollTerminal(in_, POLLIN, 0);
  if (polled.ready <= 0 || (polled.revents & POLLIN) == 0) return 0;
  ssize_t got = read(in_, buffer, max);
  if (got > 0) return static_cast<std::size_t>(got);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  Gone();  // end of input or EIO: the terminal is no more
}

bool PosixTerminal::WaitInput(std::uint32_t ms) {
  return Wait(ms, POLLIN) == WaitEnd::kInput;
}

bool PosixTerminal::Sleep(std::uint32_t ms) {
  return Wait(ms, 0) != WaitEnd::kRepaint;
}

std::uint64_t PosixTerminal::NowMs() {
  return static_cast<std::uint64_t>(MonotonicMs());
}

WindowSize PosixTerminal::Size() {
  return size_;
}

bool PosixTerminal::TakeRepaint() {
  bool repaint = repaint_;
  repaint_ = false;
  return repaint;
}

void PosixTerminal::SetExitRow(std::uint16_t row) {
  exitRow_ = row;
  BuildRestoreText();
}

TerminalCapabilities PosixTerminal::Capabilities() {
  return AnsweredCapabilities(described_, answers_);
}

void PosixTerminal::Answered(const TerminalAnswers& found) {
  const TerminalAnswers before = answers_;
  KeepAnswers(answers_, found);
  if (answers_.hasCursorColour && !before.hasCursorColour) TakeCursorColour();
  if (answers_.hasCursorColour != before.hasCursorColour ||
      answers_.hasSyncMode != before.hasSyncMode) {
    BuildRestoreText();
  }
}

bool PosixTerminal::AwaitsAnswers() {
  return !answers_.hasAttributes;
}

// The terminal told its cursor's colour: that colour exactly goes back on every way
// out, instead of terminfo's reset (which gives the configured colour, not one the
// player set), in the form the terminal answered in. Where terminfo has no way to set
// the colour, the game's grey is set as the terminal spelt its answer; without an
// answer such a terminal keeps its own, as nothing could give it back.
void PosixTerminal::TakeCursorColour() {
  const char* end = answers_.cursorColourByBel ? kBellEnd : kStringEnd;
  char* out = AppendText(cursorColour_.reset, kCursorColourStart);
  out = AppendText(out, answers_.cursorColour);
  *AppendText(out, end) = '\0';
  if (cursorColour_.set[0] != '\0') return;
  out = AppendText(cursorColour_.set, kCursorColourStart);
  out = AppendText(out, kLightGreyCursor);
  *AppendText(out, end) = '\0';
  WriteCursorColour();
}

void PosixTerminal::Exit(int code) {
  Restore();
  _exit(code);
}

void PosixTerminal::Restore() noexcept {
  GiveBack(false);
}

// At the end the game chose, the terminal still shows its last picture; after a
// signal (`dropUnread`), what the terminal has not read of it is thrown away first.
void PosixTerminal::GiveBack(bool dropUnread) noexcept {
  if (terminalTaken.exchange(false)) GiveBackTerminal(dropUnread);
}

// A job started in the background stops until the shell brings it forward; one
// that cannot stop (its stop signals are ignored or discarded) cannot play.
void PosixTerminal::WaitForForeground() const {
  if (tcgetpgrp(in_) == getpgrp()) return;
  struct sigaction ttou;
  sigaction(SIGTTOU, nullptr, &ttou);
  if (ttou.sa_handler != SIG_IGN) kill(0, SIGTTOU);
  if (tcgetpgrp(in_) != getpgrp()) {
    Refuse("morvel: the game must run in the foreground of its terminal\n");
  }
}

// Raw input for the whole run: no echo, no line editing, no Ctrl+S freeze, but
// Ctrl+C, Ctrl+\ and Ctrl+Z still signal through the user's own stty settings. Set
// at once, without dropping unread input: what the player typed with the command
// that started or resumed the game (`fg` and an arrow in one go) is the game's keys.
bool PosixTerminal::EnterRawMode() const {
  struct termios raw = savedModes;
  cfmakeraw(&raw);
  raw.c_lflag |= ISIG;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetModes(raw, TCSANOW);
  // tcsetattr reports success when any change applied: check them all took.
  struct termios now;
  if (tcgetattr(in_, &now) != 0) return false;
  return now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag && now.c_lflag == raw.c_lflag &&
         now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0;
}

void PosixTerminal::ReadSize() {
  struct winsize window {};
  if (ioctl(out_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size_ = WindowSize{window.ws_col, window.ws_row};
  } else {
    size_ = kFallbackSize;
  }
  BuildRestoreText();
}

// The restore text, then the shell's own screen back. A terminal that knows no
// alternate screen (the Linux console) keeps the picture, and the shell's prompt lands
// below it.
void PosixTerminal::BuildRestoreText() {
  int spare = 1 - restoreCurrent.load();
  char* out = AppendRestoreText(restoreTexts[spare].bytes, exitRow_, size_, cursorColour_.reset,
                                Capabilities().synchronizedOutput);
  out = AppendText(out, kAlternateScreenOff);
  restoreTexts[spare].size = static_cast<int>(out - restoreTexts[spare].bytes);
  restoreCurrent.store(spare);
}

// Polls `fd` for `events` beside the signal pipe, acts on the signals that came, and
// ends the process when the terminal hung up.
PosixTerminal::Polled PosixTerminal::PollTerminal(int fd, short events, int ms) {
  struct pollfd terminal {
    fd, events, 0
  };
  bool signalled = false;
  const int ready = PollBesideSignals(terminal, ms, signalled);
  if (ready <= 0) return {ready, 0, false};
  const bool unknown = signalled && HandleSignals();
  if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
  return {ready, terminal.revents, unknown};
}

// Waits up to `ms` for the terminal to report `events` (0: only a hang-up), acting
// on every signal that arrives meanwhile; a signal that leaves the picture unknown
// ends the wait at once, so the caller can draw it again.
PosixTerminal::WaitEnd PosixTerminal::Wait(std::uint32_t ms, short events) {
  // With no deadline the poll has no time-out: nothing but the terminal and the signal
  // pipe wakes a game at rest.
  const bool timed = ms != kNoDeadline;
  const std::int64_t deadline = MonotonicMs() + ms;
  for (;;) {
    const std::int64_t left = deadline - MonotonicMs();
    const int timeout = !timed ? -1 : left > 0 ? static_cast<int>(left) : 0;
    const Polled polled = PollTerminal(in_, events, timeout);
    if (polled.ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      Gone();
    }
    if (polled.unknown) return WaitEnd::kRepaint;
    if ((polled.revents & events) != 0) return WaitEnd::kInput;
    // A poll that timed out waited at least the time left: no second poll to see
    // that it is over (one system call per pause).
    if (polled.ready == 0) return WaitEnd::kTimeUp;
  }
}

// The terminal takes no more output for now: wait until it does, acting on the
// signals that arrive meanwhile.
void PosixTerminal::AwaitRoom() {
  const Polled polled = PollTerminal(outputFd, POLLOUT, -1);
  if (polled.ready < 0 && errno != EINTR && errno != EAGAIN) Gone();
}

// Acts on every signal in the pipe; true when one left the picture unknown.
bool PosixTerminal::HandleSignals() {
  bool unknown = false;
  for (int signo = TakeSignal(); signo != 0; signo = TakeSignal()) unknown |= HandleSignal(signo);
  return unknown;
}

bool PosixTerminal::HandleSignal(int signo) {
  switch (signo) {
    case SIGTSTP:
      Suspend();
      return true;
    case SIGCONT:
      // Stopped by someone else (kill -STOP): the shell may have reset the modes
      // and drawn over the picture meanwhile, and left the game's screen or not.
      AwaitForeground();
      Retake(kReenterGameScreen.data(), TextSize(kReenterGameScreen));
      return true;
    case SIGWINCH:
      ReadSize();
      repaint_ = true;
      return true;
    default:
      // A hang-up too: after `kill -HUP` the terminal is still there and is given
      // back; after a real one the writes fail and do no harm.
      if (IsTaken(signo)) {
        GiveBack(true);
        DieBy(signo);
      }
      return false;
  }
}

// Raw mode and the game's own screen again, with a fresh picture to come. A terminal
// that has stopped reading holds the retake (and the signals behind it) no longer
// than the short wait: then what it has not read is thrown away, the game's old
// picture or what the shell wrote meanwhile to a terminal nobody reads, and the enter
// text goes whole.
void PosixTerminal::Retake(const char* enter, std::size_t size) {
  if (!EnterRawMode()) Gone();
  SendWhole(enter, size, false);
  // The answers stay true of the same terminal; only questions still open are asked
  // again. Answers to the first asking may still wait unread behind the keys typed
  // meanwhile (raw mode keeps what the terminal holds): they are read as answers by
  // their form wherever they come, and the first of each kind is the one kept.
  if (AwaitsAnswers()) SendWhole(kQuestions.data(), TextSize(kQuestions), false);
  if (cursorColour_.set[0] != '\0') SendWhole(cursorColour_.set, strlen(cursorColour_.set), false);
  ++retakes_;
  ReadSize();
  repaint_ = true;
}

// The cursor's colour, where it is the game's to set: each time the game takes the
// terminal, since every exit gives the terminal's own back.
void PosixTerminal::WriteCursorColour() {
  if (cursorColour_.set[0] != '\0') Write(cursorColour_.set, strlen(cursorColour_.set));
}

// Ctrl+Z: the shell gets its terminal back before the game stops, and the game
// takes it again, with a fresh picture, when it is continued.
void PosixTerminal::Suspend() {
  GiveBack(true);
  // A kill that came meanwhile wins over the stop.
  if (const int ending = EndingSignal(); ending != 0) DieBy(ending);
  ActAsDefault(SIGTSTP);
  // Continued (or the stop was discarded because no shell can continue us).
  RetakeSignal(SIGTSTP, !outputBlocks);
  AwaitForeground();
  if (tcgetattr(in_, &savedModes) != 0) Gone();
  terminalTaken.store(true);
  Retake(kEnterGameScreen.data(), TextSize(kEnterGameScreen));
}

// Before the game takes the terminal again after a stop. A kill that came during the
// stop arrives with the shell's continue (`kill %1` sends both): it is acted on first,
// so a stopped game ends where it is, in the background. A job continued in the
// background (`bg`, a continue from elsewhere) must not touch the terminal, whose
// modes and screen are the shell's: it stops again, as any background job that
// touches its terminal is stopped, until a continue finds it in the foreground. Where
// that stop would be discarded (no shell is left to continue the game), it waits for
// the next signal instead.
void PosixTerminal::AwaitForeground() {
  for (;;) {
    if (const int ending = EndingSignal(); ending != 0) {
      GiveBack(true);
      DieBy(ending);
    }
    const pid_t foreground = tcgetpgrp(in_);
    if (foreground < 0) Gone();
    if (foreground == getpgrp()) return;
    kill(0, SIGTTOU);
    if (EndingSignal() != 0 || tcgetpgrp(in_) == getpgrp()) continue;
    // Only a hang-up is looked for on the terminal: its input is the shell's now.
    struct pollfd terminal {
      in_, 0, 0
    };
    bool signalled = false;
    const int ready = PollBesideSignals(terminal, -1, signalled);
    if (ready > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
    // What came is a continue, a resize or another stop: the loop looks at the
    // foreground again, and the retake reads the size anew.
    while (signalled && EndingSignal() == 0 && TakeSignal() != 0) {
    }
  }
}

// The terminal went away: no more drawing, the modes set back where a terminal is
// left to take them, and the end of the process.
void PosixTerminal::Gone() {
  terminalGone.store(true);
  Restore();
  if (hangUpKills_) DieBy(SIGHUP);
  _exit(kExitTerminalGone);
}

namespace {

std::atomic<PosixTerminal*> processTerminal{nullptr};

[[noreturn]] void OnTerminate() {
  RestoreProcessTerminal();
  const char line[] = "morvel: stopped by an internal error\n";
  WriteAll(STDERR_FILENO, line, sizeof(line) - 1);
  abort();
}

}  // namespace

Terminal& ProcessTerminal() {
  static PosixTerminal terminal(STDIN_FILENO, STDOUT_FILENO);
  processTerminal.store(&terminal);
  return terminal;
}

ProcessRoute ProcessHost() {
  return {&ProcessTerminal(), nullptr};
}

void RestoreProcessTerminal() noexcept {
  PosixTerminal* terminal = processTerminal.load();
  if (terminal != nullptr) terminal->Restore();
}

void RestoreOnTerminate() {
  std::set_terminate(OnTerminate);
}

}  // namespace console
