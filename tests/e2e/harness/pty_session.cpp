// The pseudo-terminal session behind the end-to-end tests: openpty with the window
// size, a child that makes the slave its controlling terminal, the emulator fed from
// the master, and the modes read through a slave descriptor kept open by the session.
#include "harness/pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Takes everything a non-blocking descriptor has now and returns without waiting. At the end it
// closes the descriptor and sets the caller's variable to -1, which Drain watches to know that
// nothing more will come.
void ReadPipeInto(int& fd, std::string& into) {
  if (fd < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // EAGAIN only means nothing is there yet. End of file and other errors finish the descriptor,
    // among them the EIO a terminal's master gives once its slave side is closed.
    if (got == 0 || errno != EAGAIN) {
      close(fd);
      fd = -1;
    }
    return;
  }
}

// The child's environment: the session's own, with the terminal's name and a UTF-8
// locale, then the test's changes.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  auto apply = [&env](const std::string& change) {
    std::string name = change.substr(0, change.find('='));
    for (auto it = env.begin(); it != env.end();) {
      // Comparing with the '=' included keeps LANG from matching LANGUAGE. The loop goes on after
      // a hit, so duplicates of a name go too.
      if (it->compare(0, name.size() + 1, name + "=") == 0) {
        it = env.erase(it);
      } else {
        ++it;
      }
    }
    // A change without '=' only removes the variable.
    if (change.find('=') != std::string::npos) env.push_back(change);
  };
  apply("TERM=xterm-256color");
  apply("LANG=C.UTF-8");
  // LC_ALL would override LANG, so it has to go for the UTF-8 locale to count. The test's own
  // changes come after and win over all three.
  apply("LC_ALL");
  for (const std::string& change : changes) apply(change);
  return env;
}

}  // namespace

bool ExitResult::Exited(int code) const {
  return exited && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool ExitResult::KilledBy(int signo) const {
  return exited && WIFSIGNALED(status) && WTERMSIG(status) == signo;
}

milliseconds ExitResult::CpuTime() const {
  // User and system time are added in microseconds before the division, so 700 and 600 give 1300,
  // which is 1 ms.
  long micros = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
                usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  return milliseconds(micros / 1000);
}

std::string ExitResult::Describe() const {
  char text[128];
  if (!exited) {
    std::snprintf(text, sizeof(text), "still running after %lld ms",
                  static_cast<long long>(waited.count()));
  } else if (WIFEXITED(status)) {
    std::snprintf(text, sizeof(text), "exited with %d after %lld ms", WEXITSTATUS(status),
                  static_cast<long long>(waited.count()));
  } else if (WIFSIGNALED(status)) {
    std::snprintf(text, sizeof(text), "killed by signal %d (%s) after %lld ms", WTERMSIG(status),
                  strsignal(WTERMSIG(status)), static_cast<long long>(waited.count()));
  } else {
    std::snprintf(text, sizeof(text), "wait status 0x%x", status);
  }
  return text;
}

// The descriptors the child starts with, open in the parent until the fork: the
// terminal's slave side, the second terminal's, and both ends of each pipe asked for.
struct PtySession::ChildEnds {
  // -1 marks an end that was not asked for. The struct closes nothing itself; KeepParentEnds does
  // that.
  int terminal = -1;
  int otherTerminal = -1;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
};

namespace {

// The child, between fork and exec: a session of its own with the slave as
// controlling terminal, the signals as a shell would hand them over, no core files in
// the build tree, and the standard streams the options asked for.
[[noreturn]] void RunChild(const std::string& program, char* const argv[], char* const envp[],
                           const std::vector<int>& ignoredSignals, int terminal, int otherTerminal,
                           int in, int out, int err) {
  // Both the signal mask and ignored signals survive exec, so what the test runner blocked or
  // ignored would otherwise reach the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
  for (int signo : ignoredSignals) signal(signo, SIG_IGN);
  struct rlimit noCore {
    0, 0
  };
  setrlimit(RLIMIT_CORE, &noCore);
  // Makes a new session and puts the terminal on descriptors 0, 1 and 2, so the redirections have
  // to follow it. The dup2 copies stay open across exec while the close-on-exec originals go.
  if (login_tty(terminal) != 0) _exit(126);
  if (in >= 0) dup2(in, STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  // Comes after the pipe, so the second terminal wins when both are asked for.
  if (otherTerminal >= 0) dup2(otherTerminal, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  execve(program.c_str(), argv, envp);
  // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied from
  // the parent, which exit would run and flush a second time.
  _exit(127);
}

}  // namespace

PtySession::PtySession(const std::string& program, SessionOptions options)
    : answers_(options.answers),
      answerDelay_(options.answerDelay),
      emulator_(options.columns, options.rows,
                EmulatorOptions{options.alternateScreen, options.lightTheme, options.drawsRepeat,
                                options.cursorColour, options.answerWithBel}) {
  emulator_.Feed(options.screenBefore);
  emulator_.TakeAnswers();  // nothing was there to ask
  Spawn(program, options);
}

void PtySession::Spawn(const std::string& program, const SessionOptions& options) {
  ChildEnds child = OpenChildEnds(options);
  std::vector<std::string> args;
  args.push_back(program);
  for (const std::string& arg : options.args) args.push_back(arg);
  std::vector<std::string> env = ChildEnvironment(options.env);
  std::vector<char*> argv, envp;
  // The pointers lead into args and env, so neither may change from here until the fork. Both are
  // built before it to spare the child the allocation.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    RunChild(program, argv.data(), envp.data(), options.ignoredSignals, child.terminal,
             child.otherTerminal, child.in[0], child.out[1], child.err[1]);
  }
  KeepParentEnds(child);
}

// The pseudo-terminal at the window's size, its modes as the test wants them and
// recorded, a slave descriptor of the session's own for reading them later; the
// second terminal and the pipes when asked for. All close on exec.
PtySession::ChildEnds PtySession::OpenChildEnds(const SessionOptions& options) {
  ChildEnds child;
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  // The size is given at creation, so the child's first query already finds it.
  if (openpty(&master_, &child.terminal, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (options.adjustModes) {
    struct termios modes;
    tcgetattr(child.terminal, &modes);
    options.adjustModes(modes);
    tcsetattr(child.terminal, TCSANOW, &modes);
  }
  // Recorded after the adjustment: these are the modes the child really starts with.
  tcgetattr(child.terminal, &modesAtStart_);
  // This copy keeps the terminal alive after the child ends, so its modes can still be read. It
  // also keeps the master from reporting the end, which is why Drain closes it first.
  slave_ = fcntl(child.terminal, F_DUPFD_CLOEXEC, 3);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (options.stdoutToOtherTerminal) {
    if (openpty(&otherMaster_, &child.otherTerminal, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(otherMaster_, F_SETFD, FD_CLOEXEC);
    fcntl(child.otherTerminal, F_SETFD, FD_CLOEXEC);
  }
  if (options.stdinFromPipe && pipe2(child.in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.stdoutToPipe && pipe2(child.out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.stderrToPipe && pipe2(child.err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  return child;
}

// After the fork: the child's ends closed, the session's own ends of the pipes and the
// terminals kept, each read without blocking.
void PtySession::KeepParentEnds(ChildEnds& child) {
  close(child.terminal);
  if (child.otherTerminal >= 0) {
    close(child.otherTerminal);
    fcntl(otherMaster_, F_SETFL, O_NONBLOCK);
  }
  if (child.in[0] >= 0) {
    close(child.in[0]);
    close(child.in[1]);  // the child reads end of input at once
  }
  if (child.out[1] >= 0) {
    // While the parent held a write end too, the pipe would never reach end of file.
    close(child.out[1]);
    outPipe_ = child.out[0];
    fcntl(outPipe_, F_SETFL, O_NONBLOCK);
  }
  if (child.err[1] >= 0) {
    close(child.err[1]);
    errPipe_ = child.err[0];
    fcntl(errPipe_, F_SETFL, O_NONBLOCK);
  }
  // Lets the read loop in Pump stop at EAGAIN, and keeps Send from blocking when the terminal's
  // input is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  // WaitExit sets pid_ to -1 once the child is reaped, so a number the system may have reused is
  // never killed. SIGKILL ends a stopped child as well, and the wait leaves no zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (outPipe_ >= 0) close(outPipe_);
  if (errPipe_ >= 0) close(errPipe_);
  if (otherMaster_ >= 0) close(otherMaster_);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t done = write(master_, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
    } else if (done < 0 && (errno == EINTR || errno == EAGAIN)) {
      // The child is not reading yet (a long paste): keep its output moving.
      Pump(milliseconds(5));
    } else {
      return;
    }
  }
}

void PtySession::Feed(const char* data, std::size_t size) {
  output_.append(data, size);
  emulator_.Feed(std::string_view(data, size));
  std::string answers = emulator_.TakeAnswers();
  if (!answers_ || answers.empty()) return;
  held_.push_back(HeldAnswer{Clock::now() + answerDelay_, std::move(answers)});
  Answer();
}

void PtySession::Answer() {
  while (!held_.empty() && held_.front().due <= Clock::now() && master_ >= 0) {
    std::string_view bytes = held_.front().bytes;
    answered_ += bytes;
    for (int tries = 0; !bytes.empty() && tries < 100; ++tries) {
      ssize_t done = write(master_, bytes.data(), bytes.size());
      if (done > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(done));
      } else if (done < 0 && errno == EINTR) {
        continue;
      } else if (done < 0 && errno == EAGAIN) {
        // The child's input queue is full: a few bytes fit once it reads (a second at
        // most: a child that never reads never gets them).
        struct pollfd fd {
          master_, POLLOUT, 0
        };
        poll(&fd, 1, 10);
      } else {
        break;
      }
    }
    held_.pop_front();
  }
}

bool PtySession::TakesOutput() const {
  struct pollfd fd {
    slave_, POLLOUT, 0
  };
  return slave_ >= 0 && poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0;
}

// Fills the terminal until drawer can write no more, and tells whether that worked. Reading is
// still off on return; Drain is one place that turns it on again.
bool PtySession::Stall(pid_t drawer, int maxResizes) {
  SetReading(false);
  // Each resize makes the game draw everything again, a few hundred bytes at least,
  // until the pty's buffer is full: then the count of bytes it wrote stands still
  // (but for a signal's byte in its own pipe).
  const int columns = emulator_.Columns();
  const int rows = emulator_.Rows();
  bool stalled = false;
  for (int i = 0; i < maxResizes && !stalled; ++i) {
    const long long before = IoCounter(drawer, "wchar:");
    // The counter cannot be read, so the process is probably gone and no stall is reported.
    if (before < 0) break;
    // Alternates between, say, 121 and 120 columns, because the kernel signals a resize only when
    // the size really changes.
    Resize(i % 2 == 0 ? columns + 1 : columns, rows);
    stalled =
        !WaitFor([&] { return IoCounter(drawer, "wchar:") > before + 64; }, milliseconds(100));
  }
  // An odd number of resizes leaves the window one column too wide.
  if (emulator_.Columns() != columns) Resize(columns, rows);
  // A still counter alone could mean an idle program; the terminal must be full as well.
  return stalled && !TakesOutput();
}

// Gives the first child listed for the main thread of the session's process, or -1 when there is
// none.
pid_t PtySession::GrandChild() const {
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

void PtySession::Pump(milliseconds wait) {
  ReadPipeInto(outPipe_, pipedOut_);
  ReadPipeInto(errPipe_, pipedErr_);
  ReadPipeInto(otherMaster_, otherOutput_);
  Answer();
  if (!held_.empty()) {
    // Awake when the next answer is due.
    const auto due = std::chrono::ceil<milliseconds>(held_.front().due - Clock::now());
    wait = std::max(milliseconds(0), std::min(wait, due));
  }
  if (master_ < 0 || masterDone_ || !reading_) {
    if (wait.count() > 0) poll(nullptr, 0, static_cast<int>(wait.count()));
    return;
  }
  struct pollfd fd {
    master_, POLLIN, 0
  };
  int ready = poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return;
  char buffer[16384];
  for (;;) {
    ssize_t got = read(master_, buffer, sizeof(buffer));
    if (got > 0) {
      Feed(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    masterDone_ = true;  // EIO: no slave side is open any more
    break;
  }
  ReadPipeInto(outPipe_, pipedOut_);
  ReadPipeInto(errPipe_, pipedErr_);
  ReadPipeInto(otherMaster_, otherOutput_);
}

bool PtySession::WaitFor(const std::function<bool()>& predicate, milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (predicate()) return true;
    Clock::time_point now = Clock::now();
    // One more look after the last Pump, whose output may just have made it true.
    if (now >= deadline) return predicate();
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
    // The cast rounds down, so 0.4 ms left would become a wait of 0 and a busy loop; the added
    // millisecond prevents that. The cap of 20 ms is for predicates on /proc counters, whose
    // changes do not wake poll.
    Pump(std::min(left + milliseconds(1), milliseconds(20)));
  }
}

bool PtySession::SendAndAwaitRead(std::string_view key, milliseconds timeout) {
  // Taken before the key is sent, or a quick read would already be in it. With 5000 bytes read so
  // far, a three-byte arrow key is awaited at 5003. The counter covers reads from every
  // descriptor, so other input the process reads counts as well.
  const long long before = IoCounter(pid_, "rchar:");
  if (before < 0) return false;
  Send(key);
  const long long total = before + static_cast<long long>(key.size());
  return WaitFor([&] { return IoCounter(pid_, "rchar:") >= total; }, timeout);
}

bool PtySession::WaitForText(int column, int row, std::string_view text, milliseconds timeout) {
  // The byte count serves as the cell count, so this fits ASCII text only.
  return WaitFor([&] { return Text(column, row, static_cast<int>(text.size())) == text; }, timeout);
}

bool PtySession::WaitForTextAnywhere(std::string_view text, milliseconds timeout) {
  return WaitFor([&] { return ScreenContains(text); }, timeout);
}

void PtySession::Resize(int columns, int rows) {
  // The emulator changes first: the ioctl makes the kernel send SIGWINCH, and the redraw that
  // follows must land on a screen of the new size.
  emulator_.Resize(columns, rows);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signo) {
  // The check matters: once the child is reaped pid_ is -1, and kill with -1 addresses every
  // process the user may signal.
  if (pid_ > 0) kill(pid_, signo);
}

void PtySession::CloseMaster() {
  // Takes the output already waiting, since closing the master discards it and hangs up the
  // child's terminal.
  Pump(milliseconds(0));
  if (master_ >= 0) close(master_);
  master_ = -1;
  masterDone_ = true;
}

struct termios PtySession::Modes() const {
  struct termios modes {};
  // After Drain has closed the slave the result is all zeros.
  if (slave_ >= 0) tcgetattr(slave_, &modes);
  return modes;
}

void PtySession::SetModes(const struct termios& modes) {
  if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &modes);
}

// Writes from the slave side, as another program on the same terminal would. The bytes come back
// through the master, so they reach the output record and the emulator like the child's own.
void PtySession::WriteToTerminal(std::string_view bytes) {
  while (!bytes.empty() && slave_ >= 0) {
    ssize_t done = write(slave_, bytes.data(), bytes.size());
    if (done > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(done));
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
  Pump(milliseconds(0));
}

void PtySession::Drain() {
  // With the session's own slave closed, the master reports its end as soon as no other process
  // holds the terminal. The time limit below covers a descendant that still does.
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  reading_ = true;
  Clock::time_point deadline = Clock::now() + milliseconds(2000);
  while (!masterDone_ && master_ >= 0 && Clock::now() < deadline) Pump(milliseconds(20));
  // At most 50 rounds of about 2 ms, for the same reason: a surviving process may keep a write end
  // open.
  for (int i = 0; i < 50 && (outPipe_ >= 0 || errPipe_ >= 0 || otherMaster_ >= 0); ++i) {
    Pump(milliseconds(2));
  }
}

// Collects the child's end while its output keeps flowing; a child blocked on a full terminal
// could not exit. On a timeout exited stays false and the session can still be used. After a
// success the child is reaped and the slave closed.
ExitResult PtySession::WaitExit(milliseconds timeout) {
  ExitResult result;
  Clock::time_point start = Clock::now();
  Clock::time_point deadline = start + timeout;
  while (pid_ > 0) {
    pid_t done = wait4(pid_, &result.status, WNOHANG, &result.usage);
    if (done == pid_) {
      result.exited = true;
      pid_ = -1;
      break;
    }
    if (done < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) break;
    Pump(milliseconds(2));
  }
  // Measured before Drain, so its waiting is not charged to the child.
  result.waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  if (!result.exited) return result;
  // Has to come before Drain, which closes slave_.
  result.modesRead = slave_ >= 0 && tcgetattr(slave_, &result.modes) == 0;
  Drain();
  return result;
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // pid (name) state ...: the name may hold spaces and parentheses, the state follows
  // the last ')'.
  const std::size_t close = line.rfind(')');
  // In "412 (a) b) S 1" the state S stands two places after the last ')'. A process that is gone
  // gives an empty line and so '?'.
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

SessionOptions JobControlShell() {
  SessionOptions options;
  options.args = {"--norc", "--noediting", "-i"};
  // A fixed prompt to wait for and no history file; PROMPT_COMMAND has no '=', so it is removed
  // from the environment.
  options.env = {"PS1=$ ", "HISTFILE=/dev/null", "PROMPT_COMMAND"};
  return options;
}

// The label includes its colon, as in "rchar:", because each line is read as a word and a number.
// -1 stands for a missing label or an unreadable file; real counters are never negative.
long long IoCounter(pid_t pid, std::string_view label) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == label) return value;
  }
  return -1;
}

// Compares field by field, not the whole struct, so padding cannot make equal modes differ.
bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof(a.c_cc)) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

std::string DescribeModes(const struct termios& modes) {
  char text[160];
  std::snprintf(text, sizeof(text), "iflag=%#o oflag=%#o cflag=%#o lflag=%#o min=%d time=%d",
                modes.c_iflag, modes.c_oflag, modes.c_cflag, modes.c_lflag, modes.c_cc[VMIN],
                modes.c_cc[VTIME]);
  std::string all = text;
  all += " cc=";
  for (std::size_t i = 0; i < NCCS; ++i) {
    // Each control character becomes two hex digits, joined by colons, so two descriptions can be
    // compared place by place.
    std::snprintf(text, sizeof(text), "%s%02x", i == 0 ? "" : ":", modes.c_cc[i]);
    all += text;
  }
  return all;
}

}  // namespace e2e
