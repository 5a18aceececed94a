// The process's terminal behind console::Terminal. The terminal is put into raw mode
// once, for the whole run, and every way out (normal end, EXIT, Ctrl+C, kill, hang-up,
// suspend, a crash) gives it back exactly as the shell had it. Signal handlers only
// write the signal's number into a pipe; the game's waits poll that pipe next to the
// terminal and act on the signal in the game's own flow, where any call is safe. Only
// the crash handlers act inside the handler, with async-signal-safe calls alone.
#include "console/posix_terminal.h"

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
#include <cstdint>
#include <exception>

#include "console/console.h"
#include "console/digits.h"
#include "console/exit_status.h"
#include "console/terminfo.h"

namespace console {
namespace {

// The signals whose default action ends the process and that the game loop acts on
// in its own flow: it gives the terminal back, then dies of the same signal, so the
// shell reports what happened. The real-time signals from SIGRTMIN on are added at
// start; the two below it are the C library's own and never ours to take.
constexpr int kEndingSignals[] = {
    SIGINT,
    SIGTERM,
    SIGQUIT,
    SIGHUP,
    SIGUSR1,
    SIGUSR2,
    SIGALRM,
    SIGPIPE,
    SIGPROF,
    SIGVTALRM,
    SIGXCPU,
    SIGXFSZ,
#if defined(__linux__)
    // These end the process on Linux only; elsewhere SIGIO is ignored by default.
    SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#endif
};
// SIGCONT and SIGWINCH only make the picture unknown; SIGTSTP suspends the game.
constexpr int kPictureSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
// Signals that may be a fault of the process itself: handled inside the handler.
constexpr int kCrashSignals[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

// A fallback when the window reports no size (some serial lines and old ptys do).
constexpr WindowSize kFallbackSize{80, 24};

// The game's own screen, apart from the shell's, and pasted text marked as such so
// that a paste never acts as key presses.
constexpr char kEnterText[] = "\x1b[?1049h\x1b[?2004h";
// The same after a stop the game did not see coming: the terminal may still be on the
// game's screen, or another program has left it meanwhile. Leaving first puts the
// shell's screen and cursor back either way, so entering saves them again; entering
// twice would make a terminal with one saved cursor keep the game's instead.
constexpr char kReenterText[] = "\x1b[?1049l\x1b[?1049h\x1b[?2004h";

// How long a restore waits for a terminal that is slow to take its few bytes (a
// busy link just after a large picture) before it drops them. A terminal that has
// stopped reading altogether must not hold up the end of the process.
constexpr int kRestoreWaitMs = 250;

// Everything a signal handler reads lives here, outside the terminal object, as plain
// data with lock-free flags.
int signalPipe[2] = {-1, -1};
int outputFd = STDOUT_FILENO;            // where the game's bytes go (see OpenOutput)
bool outputBlocks = true;                // outputFd is the shared, blocking stdout
std::atomic<bool> terminalTaken{false};  // raw mode is on and must be undone
std::atomic<bool> terminalGone{false};   // writes would fail: skip them
struct termios savedModes;               // the shell's modes, restored verbatim

// The bytes that put the screen back in order, built ahead so a crash handler only
// writes them. Two copies: the one not in use is rebuilt, then made current.
struct RestoreText {
  char bytes[96];
  int size;
};
RestoreText restoreTexts[2];
std::atomic<int> restoreCurrent{0};

struct sigaction previousCrash[kCrashSignalCount];
volatile sig_atomic_t crashing = 0;
alignas(16) char crashStack[64 * 1024];

std::int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes what the terminal takes within `ms` and drops the rest. Only calls that are
// async-signal-safe, for the crash handlers. On a blocking descriptor (the shared
// stdout, when none of our own could be opened) it asks for room before each write,
// so that it rarely blocks there.
void WriteWithin(int fd, bool blocking, const char* data, std::size_t size, int ms) {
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
      if (ready <= 0 || (out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
    }
    ssize_t done = write(fd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
      ask = blocking;
    } else if (done < 0 && (errno == EINTR || errno == EAGAIN)) {
      ask = true;
    } else {
      return;
    }
  }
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
  while (tcsetattr(STDIN_FILENO, when, &modes) != 0 && errno == EINTR) {
  }
}

void WriteRestoreText() {
  const RestoreText& text = restoreTexts[restoreCurrent.load()];
  WriteWithin(outputFd, outputBlocks, text.bytes, static_cast<std::size_t>(text.size),
              kRestoreWaitMs);
}

void OnLoopSignal(int signo) {
  int savedErrno = errno;
  unsigned char number = static_cast<unsigned char>(signo);
  // The pipe is non-blocking: when it is full the signal is already on its way.
  ssize_t ignored = write(signalPipe[1], &number, 1);
  (void)ignored;
  errno = savedErrno;
}

void OnCrash(int signo, siginfo_t* info, void*) {
  if (crashing == 0) {
    crashing = 1;
    if (terminalTaken.load()) {
      if (!terminalGone.load()) WriteRestoreText();
      SetModes(savedModes, TCSANOW);
      terminalTaken.store(false);
    }
  }
  // Hand the signal on to whoever had it before us (the default: death with a core).
  for (int i = 0; i < kCrashSignalCount; ++i) {
    if (kCrashSignals[i] == signo) sigaction(signo, &previousCrash[i], nullptr);
  }
  // A fault returns to the faulting instruction and faults again. A signal that was
  // sent (kill, abort), a breakpoint trap and a refused system call do not come back
  // by themselves: they have to be sent again.
  bool refaults = signo != SIGTRAP && signo != SIGSYS && info != nullptr && info->si_code > 0;
  if (!refaults) raise(signo);
}

void Refuse(const char* line) {
  WriteAll(STDERR_FILENO, line, strlen(line));
  _exit(kExitNoTerminal);
}

bool IsDefault(int signo) {
  struct sigaction current;
  if (sigaction(signo, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

// `restart`: whether system calls the signal interrupts go on by themselves. Off
// when the game writes to the shared, blocking stdout: then a write the terminal
// does not take returns at the signal, and the signal is acted on.
void InstallLoopHandler(int signo, bool restart) {
  struct sigaction action {};
  action.sa_handler = OnLoopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(signo, &action, nullptr);
}

void SetDefault(int signo) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

// Dies by `signo` as the shell expects from it, the handler out of the way.
[[noreturn]] void DieBy(int signo) {
  SetDefault(signo);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signo);
  _exit(128 + signo);
}

bool SameDevice(int a, int b) {
  struct stat first, second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
         S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

// Whether standard input and output are one terminal. Either may be /dev/tty, the
// alias of the controlling terminal: then the other must be that terminal.
bool OneTerminal() {
  if (SameDevice(STDIN_FILENO, STDOUT_FILENO)) return true;
  struct stat alias, in, out;
  if (stat("/dev/tty", &alias) != 0 || fstat(STDIN_FILENO, &in) != 0 ||
      fstat(STDOUT_FILENO, &out) != 0) {
    return false;
  }
  const pid_t session = getsid(0);
  if (in.st_rdev == alias.st_rdev) return tcgetsid(STDOUT_FILENO) == session;
  if (out.st_rdev == alias.st_rdev) return tcgetsid(STDIN_FILENO) == session;
  return false;
}

// A descriptor of the output terminal of our own, non-blocking, so that a terminal
// that stops reading (a stalled connection, a frozen window) never holds the game
// in a write where it cannot act on a signal. O_NONBLOCK on stdout itself would be
// shared with the shell and every program after us. -1 when none can be opened
// (the device is another user's, after su).
int OpenOutput() {
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  char path[256];
  if (ttyname_r(STDOUT_FILENO, path, sizeof(path)) == 0) fd = open(path, flags);
#if defined(__linux__)
  // Where the device's name is not visible (a pty from outside a container).
  if (fd < 0) fd = open("/proc/self/fd/1", flags);
#endif
  if (fd >= 0 && !SameDevice(fd, STDOUT_FILENO)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

bool OpenSignalPipe() {
  if (pipe(signalPipe) != 0) return false;
  for (int fd : signalPipe) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return false;
  }
  return true;
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal() {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
      Refuse("morvel: standard input and output must be a terminal\n");
    }
    if (!OneTerminal()) Refuse("morvel: standard input and output must be the same terminal\n");
    const char* term = getenv("TERM");
    if (term == nullptr || term[0] == '\0' || strcmp(term, "dumb") == 0) {
      Refuse("morvel: the terminal cannot place the cursor (TERM is unset or dumb)\n");
    }
    // The cursor is shown all the time for a screen reader only: then it is drawn in
    // the game's light grey, which shows on the game's black on any theme.
    capabilities_ = ReadTerminfo(term, consoleState.screenReader ? &cursorColour_ : nullptr);
    WaitForForeground();
    if (tcgetattr(STDIN_FILENO, &savedModes) != 0) {
      Refuse("morvel: standard input and output must be a terminal\n");
    }
    if (!OpenSignalPipe()) Refuse("morvel: cannot set up the terminal\n");
    const int own = OpenOutput();
    if (own >= 0) {
      outputFd = own;
      outputBlocks = false;
    }
    hangUpKills_ = IsDefault(SIGHUP);
    // Signals the shell had us ignore (nohup, a background job) stay ignored, and
    // one a library has taken stays its own.
    for (int signo : kEndingSignals) TakeSignal(signo);
    for (int signo : kPictureSignals) TakeSignal(signo);
#ifdef SIGRTMIN
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) TakeSignal(signo);
#endif
    InstallCrashHandlers();
    if (!EnterRawMode()) {
      SetModes(savedModes, TCSANOW);
      Refuse("morvel: cannot put the terminal into raw mode\n");
    }
    ReadSize();
    BuildRestoreText();
    terminalTaken.store(true);
    Write(kEnterText, sizeof(kEnterText) - 1);
    WriteCursorColour();
  }

  ~PosixTerminal() override {
    Restore();
  }

  // Writes through the game's own non-blocking descriptor and, whenever the terminal
  // takes no more, waits for room and for signals together: a kill is acted on even
  // while nobody reads the terminal.
  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      if (terminalGone.load()) return;
      ssize_t done = write(outputFd, data, size);
      if (done > 0) {
        data += done;
        size -= static_cast<std::size_t>(done);
        // On the shared blocking stdout a write comes back short when a signal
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

  std::size_t Read(unsigned char* buffer, std::size_t max) override {
    if (max == 0) return 0;
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    if (poll(fds, 2, 0) <= 0) return 0;
    if ((fds[1].revents & POLLIN) != 0) HandleSignals();
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
    if ((fds[0].revents & POLLIN) == 0) return 0;
    ssize_t got = read(STDIN_FILENO, buffer, max);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    Gone();  // end of input or EIO: the terminal is no more
  }

  bool WaitInput(std::uint32_t ms) override {
    return Wait(ms, POLLIN) == WaitEnd::kInput;
  }

  bool Sleep(std::uint32_t ms) override {
    return Wait(ms, 0) != WaitEnd::kRepaint;
  }

  std::uint64_t NowMs() override {
    return static_cast<std::uint64_t>(MonotonicMs());
  }

  WindowSize Size() override {
    return size_;
  }

  bool TakeRepaint() override {
    bool repaint = repaint_;
    repaint_ = false;
    return repaint;
  }

  void SetExitRow(std::uint16_t row) override {
    exitRow_ = row;
    BuildRestoreText();
  }

  TerminalCapabilities Capabilities() override {
    return capabilities_;
  }

  [[noreturn]] void Exit(int code) override {
    Restore();
    _exit(code);
  }

  // Writes the restore text and sets the shell's modes back, once per takeover.
  void Restore() noexcept {
    if (!terminalTaken.exchange(false)) return;
    // From a background job (a suspend raced with `bg`) setting modes would stop us.
    struct sigaction ignore {
    }, previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &previous);
    if (!terminalGone.load()) WriteRestoreText();
    SetModes(savedModes, TCSANOW);
    sigaction(SIGTTOU, &previous, nullptr);
  }

 private:
  enum class WaitEnd { kInput, kTimeUp, kRepaint };

  // A job started in the background stops until the shell brings it forward; one
  // that cannot stop (its stop signals are ignored or discarded) cannot play.
  static void WaitForForeground() {
    if (tcgetpgrp(STDIN_FILENO) == getpgrp()) return;
    struct sigaction ttou;
    sigaction(SIGTTOU, nullptr, &ttou);
    if (ttou.sa_handler != SIG_IGN) kill(0, SIGTTOU);
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      Refuse("morvel: the game must run in the foreground of its terminal\n");
    }
  }

  void TakeSignal(int signo) {
    if (signo <= 0 || signo >= NSIG || !IsDefault(signo)) return;
    handled_[signo] = true;
    InstallLoopHandler(signo, !outputBlocks);
  }

  static void InstallCrashHandlers() {
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof(crashStack);
    sigaltstack(&stack, nullptr);
    for (int i = 0; i < kCrashSignalCount; ++i) {
      struct sigaction action {};
      action.sa_sigaction = OnCrash;
      sigemptyset(&action.sa_mask);
      // The C library spells SA_RESETHAND as the sign bit of an unsigned constant.
      action.sa_flags = static_cast<int>(SA_SIGINFO | SA_RESETHAND | SA_ONSTACK);
      sigaction(kCrashSignals[i], &action, &previousCrash[i]);
      if ((previousCrash[i].sa_flags & SA_SIGINFO) == 0 && previousCrash[i].sa_handler == SIG_IGN) {
        sigaction(kCrashSignals[i], &previousCrash[i], nullptr);
      }
    }
  }

  // Raw input for the whole run: no echo, no line editing, no Ctrl+S freeze, but
  // Ctrl+C, Ctrl+\ and Ctrl+Z still signal through the user's own stty settings.
  static bool EnterRawMode() {
    struct termios raw = savedModes;
    cfmakeraw(&raw);
    raw.c_lflag |= ISIG;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    SetModes(raw, TCSAFLUSH);
    // tcsetattr reports success when any change applied: check them all took.
    struct termios now;
    if (tcgetattr(STDIN_FILENO, &now) != 0) return false;
    return now.c_iflag == raw.c_iflag && now.c_oflag == raw.c_oflag && now.c_lflag == raw.c_lflag &&
           now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0;
  }

  void ReadSize() {
    struct winsize window {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
      size_ = WindowSize{window.ws_col, window.ws_row};
    } else {
      size_ = kFallbackSize;
    }
    BuildRestoreText();
  }

  // The cursor's colour, where it is the game's to set: each time the game takes the
  // terminal, since every way out gives the terminal's own back.
  void WriteCursorColour() {
    if (cursorColour_.set[0] != '\0') Write(cursorColour_.set, strlen(cursorColour_.set));
  }

  // Colours back to the terminal's own, the cursor visible (in its own colour),
  // synchronized output and
  // bracketed paste ended, the cursor at the start of the row below the game's
  // picture, and last the shell's own screen back. A terminal that knows no
  // alternate screen (the Linux console) keeps the picture, and the shell's prompt
  // lands below it.
  void BuildRestoreText() {
    int spare = 1 - restoreCurrent.load();
    char* out = restoreTexts[spare].bytes;
    out = AppendText(out, "\x1b[0m\x1b[?25h");
    out = AppendText(out, cursorColour_.reset);
    out = AppendText(out, "\x1b[?2026l\x1b[?2004l");
    if (exitRow_ >= 0) {
      bool below = exitRow_ >= size_.rows;
      unsigned row = below ? size_.rows : static_cast<unsigned>(exitRow_) + 1;
      out = AppendText(out, "\x1b[");
      out = AppendDecimal(out, row);
      out = AppendText(out, ";1H");
      if (below) out = AppendText(out, "\r\n");
    }
    out = AppendText(out, "\x1b[?1049l");
    restoreTexts[spare].size = static_cast<int>(out - restoreTexts[spare].bytes);
    restoreCurrent.store(spare);
  }

  // Waits up to `ms` for the terminal to report `events` (0: only a hang-up), acting
  // on every signal that arrives meanwhile; a signal that leaves the picture unknown
  // ends the wait at once, so the caller can draw it again.
  WaitEnd Wait(std::uint32_t ms, short events) {
    const std::int64_t deadline = MonotonicMs() + ms;
    for (;;) {
      const std::int64_t left = deadline - MonotonicMs();
      struct pollfd fds[2] = {{STDIN_FILENO, events, 0}, {signalPipe[0], POLLIN, 0}};
      int ready = poll(fds, 2, left > 0 ? static_cast<int>(left) : 0);
      if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        Gone();
      }
      const bool unknown = (fds[1].revents & POLLIN) != 0 && HandleSignals();
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
      if (unknown) return WaitEnd::kRepaint;
      if ((fds[0].revents & events) != 0) return WaitEnd::kInput;
      // A poll that timed out waited at least the time left: no second poll to see
      // that it is over (one system call per pause).
      if (ready == 0) return WaitEnd::kTimeUp;
    }
  }

  // The terminal takes no more output for now: wait until it does, acting on the
  // signals that arrive meanwhile.
  void AwaitRoom() {
    struct pollfd fds[2] = {{outputFd, POLLOUT, 0}, {signalPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      Gone();
    }
    if ((fds[1].revents & POLLIN) != 0) HandleSignals();
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
  }

  // Acts on every signal in the pipe; true when one left the picture unknown.
  bool HandleSignals() {
    bool unknown = false;
    unsigned char numbers[32];
    for (;;) {
      ssize_t got = read(signalPipe[0], numbers, sizeof(numbers));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return unknown;
      for (ssize_t i = 0; i < got; ++i) unknown |= HandleSignal(numbers[i]);
    }
  }

  bool HandleSignal(int signo) {
    switch (signo) {
      case SIGTSTP:
        Suspend();
        return true;
      case SIGCONT:
        // Stopped by someone else (kill -STOP): the shell may have reset the modes
        // and drawn over the picture meanwhile.
        Retake(kReenterText);
        return true;
      case SIGWINCH:
        ReadSize();
        repaint_ = true;
        return true;
      default:
        // A hang-up too: after `kill -HUP` the terminal is still there and is given
        // back; after a real one the writes fail and do no harm.
        if (signo > 0 && signo < NSIG && handled_[signo]) {
          Restore();
          DieBy(signo);
        }
        return false;
    }
  }

  // Raw mode and the game's own screen again, with a fresh picture to come.
  template <std::size_t size>
  void Retake(const char (&enter)[size]) {
    if (!EnterRawMode()) Gone();
    Write(enter, size - 1);
    WriteCursorColour();
    ReadSize();
    repaint_ = true;
  }

  // Ctrl+Z: the shell gets its terminal back before the game stops, and the game
  // takes it again, with a fresh picture, when it is continued.
  void Suspend() {
    Restore();
    DieByStopping();
    // Continued (or the stop was discarded because no shell can continue us).
    if (handled_[SIGTSTP]) InstallLoopHandler(SIGTSTP, !outputBlocks);
    if (tcgetattr(STDIN_FILENO, &savedModes) != 0) Gone();
    terminalTaken.store(true);
    Retake(kEnterText);
  }

  static void DieByStopping() {
    SetDefault(SIGTSTP);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(SIGTSTP);
  }

  // The terminal went away: no more drawing, the modes set back where a terminal is
  // left to take them, and the end of the process.
  [[noreturn]] void Gone() {
    terminalGone.store(true);
    Restore();
    if (hangUpKills_) DieBy(SIGHUP);
    _exit(kExitTerminalGone);
  }

  WindowSize size_ = kFallbackSize;
  int exitRow_ = -1;  // none given yet: the cursor stays where it is
  bool repaint_ = false;
  bool hangUpKills_ = true;
  TerminalCapabilities capabilities_;  // from the terminfo description of TERM
  CursorColourText cursorColour_;      // empty unless set for a screen reader
  bool handled_[NSIG] = {};
};

std::atomic<PosixTerminal*> processTerminal{nullptr};

[[noreturn]] void OnTerminate() {
  RestoreProcessTerminal();
  const char line[] = "morvel: stopped by an internal error\n";
  WriteAll(STDERR_FILENO, line, sizeof(line) - 1);
  abort();
}

}  // namespace

Terminal& ProcessTerminal() {
  static PosixTerminal terminal;
  processTerminal.store(&terminal);
  return terminal;
}

void RestoreProcessTerminal() noexcept {
  PosixTerminal* terminal = processTerminal.load();
  if (terminal != nullptr) terminal->Restore();
}

void RestoreOnTerminate() {
  std::set_terminate(OnTerminate);
}

}  // namespace console
