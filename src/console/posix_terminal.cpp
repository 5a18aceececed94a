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
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>

#include "console/console.h"

namespace console {
namespace {

// The signals the game loop acts on. SIGCONT and SIGWINCH only make the picture
// unknown; the others end or suspend the game.
constexpr int kLoopSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCrashSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

// A fallback when the window reports no size (some serial lines and old ptys do).
constexpr WindowSize kFallbackSize{80, 24};

// Everything a signal handler reads lives here, outside the terminal object, as plain
// data with lock-free flags.
int signalPipe[2] = {-1, -1};
std::atomic<bool> terminalTaken{false};  // raw mode is on and must be undone
std::atomic<bool> terminalGone{false};   // writes would fail: skip them
struct termios savedModes;               // the shell's modes, restored verbatim

// The bytes that put the screen back in order, built ahead so a crash handler only
// writes them. Two copies: the one not in use is rebuilt, then made current.
struct RestoreText {
  char bytes[48];
  int size;
};
RestoreText restoreTexts[2];
std::atomic<int> restoreCurrent{0};

struct sigaction previousCrash[kCrashSignalCount];
volatile sig_atomic_t crashing = 0;
alignas(16) char crashStack[64 * 1024];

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
      if (!terminalGone.load()) {
        const RestoreText& text = restoreTexts[restoreCurrent.load()];
        WriteAll(STDOUT_FILENO, text.bytes, static_cast<std::size_t>(text.size));
      }
      SetModes(savedModes, TCSANOW);
      terminalTaken.store(false);
    }
  }
  // Hand the signal on to whoever had it before us (the default: death with a core).
  for (int i = 0; i < kCrashSignalCount; ++i) {
    if (kCrashSignals[i] == signo) sigaction(signo, &previousCrash[i], nullptr);
  }
  // A fault returns to the faulting instruction and faults again; a signal that was
  // sent (kill, abort) has to be sent again.
  if (info == nullptr || info->si_code <= 0) raise(signo);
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

void InstallLoopHandler(int signo) {
  struct sigaction action {};
  action.sa_handler = OnLoopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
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

char* AppendText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

char* AppendNumber(char* out, unsigned value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Where `needle` last occurs in data, or -1.
long LastIndexOf(const char* data, std::size_t size, const char* needle, std::size_t length) {
  if (size < length) return -1;
  for (std::size_t at = size - length + 1; at-- > 0;) {
    if (memcmp(data + at, needle, length) == 0) return static_cast<long>(at);
  }
  return -1;
}

class PosixTerminal final : public Terminal {
 public:
  PosixTerminal() {
    if (isatty(STDIN_FILENO) != 1 || isatty(STDOUT_FILENO) != 1) {
      Refuse("morvel: standard input and output must be a terminal\n");
    }
    const char* term = getenv("TERM");
    if (term == nullptr || term[0] == '\0' || strcmp(term, "dumb") == 0) {
      Refuse("morvel: the terminal cannot place the cursor (TERM is unset or dumb)\n");
    }
    WaitForForeground();
    if (tcgetattr(STDIN_FILENO, &savedModes) != 0) {
      Refuse("morvel: standard input and output must be a terminal\n");
    }
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      Refuse("morvel: cannot set up the terminal\n");
    }
    hangUpKills_ = IsDefault(SIGHUP);
    // Signals the shell had us ignore (nohup, a background job) stay ignored.
    for (int signo : kLoopSignals) {
      handled_[signo] = IsDefault(signo);
      if (handled_[signo]) InstallLoopHandler(signo);
    }
    InstallCrashHandlers();
    if (!EnterRawMode()) {
      SetModes(savedModes, TCSANOW);
      Refuse("morvel: cannot put the terminal into raw mode\n");
    }
    ReadSize();
    BuildRestoreText();
    terminalTaken.store(true);
  }

  ~PosixTerminal() override { Restore(); }

  void Write(const char* data, std::size_t size) override {
    if (terminalGone.load()) return;
    NoteCursorVisibility(data, size);
    while (size > 0) {
      ssize_t done = write(STDOUT_FILENO, data, size);
      if (done > 0) {
        data += done;
        size -= static_cast<std::size_t>(done);
      } else if (done < 0 && errno == EINTR) {
        continue;
      } else if (done < 0 && errno == EAGAIN) {
        // Someone made the terminal non-blocking: wait until it takes more.
        struct pollfd out {
          STDOUT_FILENO, POLLOUT, 0
        };
        poll(&out, 1, 1000);
        if ((out.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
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

  bool WaitInput(std::uint32_t ms) override { return Wait(ms, POLLIN); }

  bool Sleep(std::uint32_t ms) override {
    Wait(ms, 0);
    return true;
  }

  std::uint64_t NowMs() override {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  }

  WindowSize Size() override { return size_; }

  bool TakeRepaint() override {
    bool repaint = repaint_;
    repaint_ = false;
    return repaint;
  }

  void SetExitRow(std::uint16_t row) override {
    exitRow_ = row;
    BuildRestoreText();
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
    if (!terminalGone.load()) {
      const RestoreText& text = restoreTexts[restoreCurrent.load()];
      WriteAll(STDOUT_FILENO, text.bytes, static_cast<std::size_t>(text.size));
    }
    SetModes(savedModes, TCSANOW);
    sigaction(SIGTTOU, &previous, nullptr);
  }

 private:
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

  static void InstallCrashHandlers() {
    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof(crashStack);
    sigaltstack(&stack, nullptr);
    for (int i = 0; i < kCrashSignalCount; ++i) {
      struct sigaction action {};
      action.sa_sigaction = OnCrash;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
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

  void NoteCursorVisibility(const char* data, std::size_t size) {
    long hidden = LastIndexOf(data, size, "\x1b[?25l", 6);
    long shown = LastIndexOf(data, size, "\x1b[?25h", 6);
    if (hidden < 0 && shown < 0) return;
    bool nowHidden = hidden > shown;
    if (nowHidden != cursorHidden_) {
      cursorHidden_ = nowHidden;
      BuildRestoreText();
    }
  }

  // Colours back to the terminal's own, the cursor visible, synchronized output
  // ended, and the cursor at the start of the row below the game's picture so the
  // shell's prompt lands there.
  void BuildRestoreText() {
    int spare = 1 - restoreCurrent.load();
    char* out = restoreTexts[spare].bytes;
    out = AppendText(out, "\x1b[0m");
    if (cursorHidden_) out = AppendText(out, "\x1b[?25h");
    out = AppendText(out, "\x1b[?2026l");
    if (exitRow_ >= 0) {
      bool below = exitRow_ >= size_.rows;
      unsigned row = below ? size_.rows : static_cast<unsigned>(exitRow_) + 1;
      out = AppendText(out, "\x1b[");
      out = AppendNumber(out, row);
      out = AppendText(out, ";1H");
      if (below) out = AppendText(out, "\r\n");
    }
    restoreTexts[spare].size = static_cast<int>(out - restoreTexts[spare].bytes);
    restoreCurrent.store(spare);
  }

  // Waits up to `ms` for the terminal to report `events` (0: only a hang-up), acting
  // on every signal that arrives meanwhile.
  bool Wait(std::uint32_t ms, short events) {
    std::uint64_t deadline = NowMs() + ms;
    for (;;) {
      std::uint64_t now = NowMs();
      int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
      struct pollfd fds[2] = {{STDIN_FILENO, events, 0}, {signalPipe[0], POLLIN, 0}};
      int ready = poll(fds, 2, left);
      if (ready < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        Gone();
      }
      if ((fds[1].revents & POLLIN) != 0) HandleSignals();
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) Gone();
      if ((fds[0].revents & events) != 0) return true;
      if (ready == 0 && left == 0) return false;
    }
  }

  void HandleSignals() {
    unsigned char numbers[32];
    for (;;) {
      ssize_t got = read(signalPipe[0], numbers, sizeof(numbers));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) HandleSignal(numbers[i]);
    }
  }

  void HandleSignal(int signo) {
    switch (signo) {
      case SIGINT:
      case SIGTERM:
      case SIGQUIT:
        Restore();
        DieBy(signo);
      case SIGHUP:
        terminalGone.store(true);
        Restore();
        DieBy(SIGHUP);
      case SIGTSTP:
        Suspend();
        return;
      case SIGCONT:
        // Stopped by someone else (kill -STOP): the shell may have reset the modes
        // and drawn over the picture meanwhile.
        if (terminalTaken.load() && !EnterRawMode()) Gone();
        ReadSize();
        repaint_ = true;
        return;
      case SIGWINCH:
        ReadSize();
        repaint_ = true;
        return;
      default:
        return;
    }
  }

  // Ctrl+Z: the shell gets its terminal back before the game stops, and the game
  // takes it again, with a fresh picture, when it is continued.
  void Suspend() {
    Restore();
    DieByStopping();
    // Continued (or the stop was discarded because no shell can continue us).
    if (handled_[SIGTSTP]) InstallLoopHandler(SIGTSTP);
    if (tcgetattr(STDIN_FILENO, &savedModes) != 0) Gone();
    if (!EnterRawMode()) Gone();
    terminalTaken.store(true);
    ReadSize();
    repaint_ = true;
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
  bool cursorHidden_ = false;
  bool repaint_ = false;
  bool hangUpKills_ = true;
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

void RunGame(void (*game)()) {
  std::set_terminate(OnTerminate);
  try {
    game();
  } catch (const std::exception& error) {
    RestoreProcessTerminal();
    std::fprintf(stderr, "morvel: stopped by an internal error: %s\n", error.what());
    _exit(kExitFailure);
  } catch (...) {
    RestoreProcessTerminal();
    std::fputs("morvel: stopped by an internal error\n", stderr);
    _exit(kExitFailure);
  }
  ExitProcess(0);
}

}  // namespace console
