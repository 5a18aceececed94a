// The POSIX terminal's signals: which ones the game takes, the pipe their handlers
// write into, the crash handlers, and how to die or stop by a signal as the shell
// expects.
#include "console/posix/posix_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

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

// Everything a handler reads lives here, as plain data.
int signalPipe[2] = {-1, -1};
bool taken[NSIG] = {};   // the signals TakeSignals took, and acts on
bool ending[NSIG] = {};  // those of them that end the game
// The first ending signal that came: it wins over everything the pipe holds before
// it, and it is known even when the pipe was full.
volatile sig_atomic_t endingSignal = 0;
struct sigaction previousCrash[kCrashSignalCount];
bool crashTaken = false;
void (*crashGiveBack)() noexcept = nullptr;
volatile sig_atomic_t crashing = 0;
alignas(16) char crashStack[64 * 1024];

void OnLoopSignal(int signo) {
  int savedErrno = errno;
  if (ending[signo] && endingSignal == 0) endingSignal = signo;
  unsigned char number = static_cast<unsigned char>(signo);
  // The pipe is non-blocking: when it is full the signal is already pending.
  ssize_t ignored = write(signalPipe[1], &number, 1);
  (void)ignored;
  errno = savedErrno;
}

void OnCrash(int signo, siginfo_t* info, void*) {
  if (crashing == 0) {
    crashing = 1;
    if (crashGiveBack != nullptr) crashGiveBack();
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

void TakeOne(int signo, bool restart, bool ends) {
  if (signo <= 0 || signo >= NSIG || !IsDefault(signo)) return;
  taken[signo] = true;
  ending[signo] = ends;
  InstallLoopHandler(signo, restart);
}

}  // namespace

bool OpenSignalPipe() {
  if (pipe(signalPipe) != 0) return false;
  for (int fd : signalPipe) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return false;
  }
  return true;
}

void TakeSignals(bool restart) {
  for (int signo : kEndingSignals) TakeOne(signo, restart, true);
  for (int signo : kPictureSignals) TakeOne(signo, restart, false);
#ifdef SIGRTMIN
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) TakeOne(signo, restart, true);
#endif
}

void GiveBackSignals() {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (taken[signo]) SetDefault(signo);
    taken[signo] = false;
    ending[signo] = false;
  }
  endingSignal = 0;
  if (crashTaken) {
    for (int i = 0; i < kCrashSignalCount; ++i)
      sigaction(kCrashSignals[i], &previousCrash[i], nullptr);
    crashTaken = false;
  }
  crashGiveBack = nullptr;
  for (int& fd : signalPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool IsTaken(int signo) {
  return signo > 0 && signo < NSIG && taken[signo];
}

bool IsDefault(int signo) {
  struct sigaction current;
  if (sigaction(signo, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

int TakeSignal() {
  if (endingSignal != 0) return endingSignal;
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = read(signalPipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    return got == 1 ? number : 0;
  }
}

int EndingSignal() {
  return endingSignal;
}

void RetakeSignal(int signo, bool restart) {
  if (IsTaken(signo)) InstallLoopHandler(signo, restart);
}

int PollBesideSignals(struct pollfd& terminal, int ms, bool& signalled) {
  struct pollfd fds[2] = {terminal, {signalPipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, ms);
  terminal.revents = ready > 0 ? fds[0].revents : 0;
  signalled = ready > 0 && (fds[1].revents & POLLIN) != 0;
  return ready;
}

void ActAsDefault(int signo) {
  SetDefault(signo);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signo);
}

void DieBy(int signo) {
  ActAsDefault(signo);
  _exit(128 + signo);
}

void TakeCrashSignals(void (*giveBack)() noexcept) {
  crashGiveBack = giveBack;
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
  crashTaken = true;
}

}  // namespace console
