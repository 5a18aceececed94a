// The pseudo-terminal session behind the end-to-end tests: openpty with the window
// size, a child that makes the slave its controlling terminal, libvterm fed from the
// master, and the modes read through a slave descriptor kept open by the session.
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
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "harness/utf8.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

Colour ToColour(const VTermColor& colour, bool foreground) {
  Colour result;
  bool isDefault =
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
      if (it->compare(0, name.size() + 1, name + "=") == 0) {
        it = env.erase(it);
      } else {
        ++it;
      }
    }
    if (change.find('=') != std::string::npos) env.push_back(change);
  };
  apply("TERM=xterm-256color");
  apply("LANG=C.UTF-8");
  apply("LC_ALL");
  for (const std::string& change : changes) apply(change);
  return env;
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
  if (colour.index >= 0) return std::to_string(colour.index);
  char text[16];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

std::string DescribeCell(const CellView& cell) {
  std::string text = "'" + (cell.text.empty() ? std::string("") : cell.text) + "' fg " +
                     DescribeColour(cell.foreground) + " bg " + DescribeColour(cell.background);
  if (cell.bold) text += " bold";
  if (cell.underline) text += " underline";
  if (cell.reverse) text += " reverse";
  return text;
}

}  // namespace

std::string Difference(const Snapshot& expected, const Snapshot& actual, int rows) {
  if (expected.columns != actual.columns || expected.rows != actual.rows) {
    return "size " + std::to_string(actual.columns) + "x" + std::to_string(actual.rows) +
           " instead of " + std::to_string(expected.columns) + "x" + std::to_string(expected.rows);
  }
  const std::size_t compared =
      rows < 0 ? expected.cells.size() : static_cast<std::size_t>(rows * expected.columns);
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

bool ExitResult::Exited(int code) const {
  return exited && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool ExitResult::KilledBy(int signo) const {
  return exited && WIFSIGNALED(status) && WTERMSIG(status) == signo;
}

milliseconds ExitResult::CpuTime() const {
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

PtySession::PtySession(const std::string& program, SessionOptions options)
    : columns_(options.columns), rows_(options.rows) {
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns_);
  size.ws_row = static_cast<unsigned short>(rows_);
  int childSide = -1;
  if (openpty(&master_, &childSide, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  if (options.adjustModes) {
    struct termios modes;
    tcgetattr(childSide, &modes);
    options.adjustModes(modes);
    tcsetattr(childSide, TCSANOW, &modes);
  }
  tcgetattr(childSide, &modesAtStart_);
  slave_ = fcntl(childSide, F_DUPFD_CLOEXEC, 3);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  int otherSide = -1;
  if (options.stdoutToOtherTerminal) {
    if (openpty(&otherMaster_, &otherSide, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    fcntl(otherMaster_, F_SETFD, FD_CLOEXEC);
    fcntl(otherSide, F_SETFD, FD_CLOEXEC);
  }

  int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (options.stdinFromPipe && pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.stdoutToPipe && pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.stderrToPipe && pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  std::vector<std::string> args;
  args.push_back(program);
  for (const std::string& arg : options.args) args.push_back(arg);
  std::vector<std::string> env = ChildEnvironment(options.env);
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child: a session of its own with the slave as controlling terminal, the
    // signals as a shell would hand them over, and no core files in the build tree.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signo = 1; signo < NSIG; ++signo) signal(signo, SIG_DFL);
    for (int signo : options.ignoredSignals) signal(signo, SIG_IGN);
    struct rlimit noCore {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &noCore);
    if (login_tty(childSide) != 0) _exit(126);
    if (inPipe[0] >= 0) dup2(inPipe[0], STDIN_FILENO);
    if (outPipe[1] >= 0) dup2(outPipe[1], STDOUT_FILENO);
    if (otherSide >= 0) dup2(otherSide, STDOUT_FILENO);
    if (errPipe[1] >= 0) dup2(errPipe[1], STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(childSide);
  if (otherSide >= 0) {
    close(otherSide);
    fcntl(otherMaster_, F_SETFL, O_NONBLOCK);
  }
  if (inPipe[0] >= 0) {
    close(inPipe[0]);
    close(inPipe[1]);  // the child reads end of input at once
  }
  if (outPipe[1] >= 0) {
    close(outPipe[1]);
    outPipe_ = outPipe[0];
    fcntl(outPipe_, F_SETFL, O_NONBLOCK);
  }
  if (errPipe[1] >= 0) {
    close(errPipe[1]);
    errPipe_ = errPipe[0];
    fcntl(errPipe_, F_SETFL, O_NONBLOCK);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  knowsAlternateScreen_ = options.alternateScreen;
  if (knowsAlternateScreen_) vterm_screen_enable_altscreen(screen_, 1);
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
  vterm_screen_reset(screen_, 1);
  FeedEmulator(options.screenBefore.data(), options.screenBefore.size());
}

PtySession::~PtySession() {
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
  if (vt_ != nullptr) vterm_free(vt_);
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
  FeedEmulator(data, size);
}

void PtySession::FeedEmulator(const char* data, std::size_t size) {
  if (knowsAlternateScreen_) {
    vterm_input_write(vt_, data, size);
    return;
  }
  // Without an alternate screen the switches are dropped whole, even when one is
  // split between two reads.
  static constexpr std::string_view kSwitch = "\x1b[?1049";
  std::string bytes = held_ + std::string(data, size);
  held_.clear();
  for (std::size_t at = 0; (at = bytes.find(kSwitch, at)) != std::string::npos;) {
    const std::size_t end = at + kSwitch.size();
    if (end >= bytes.size()) break;
    if (bytes[end] == 'h' || bytes[end] == 'l') {
      bytes.erase(at, kSwitch.size() + 1);
    } else {
      ++at;
    }
  }
  std::size_t shown = bytes.size();
  for (std::size_t length = std::min(kSwitch.size(), bytes.size()); length > 0; --length) {
    if (bytes.compare(bytes.size() - length, length, kSwitch.substr(0, length)) == 0) {
      held_ = bytes.substr(bytes.size() - length);
      shown -= length;
      break;
    }
  }
  vterm_input_write(vt_, bytes.data(), shown);
}

bool PtySession::TakesOutput() const {
  struct pollfd fd {
    slave_, POLLOUT, 0
  };
  return slave_ >= 0 && poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0;
}

Snapshot PtySession::Take() const {
  Snapshot snapshot;
  snapshot.columns = columns_;
  snapshot.rows = rows_;
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      snapshot.cells.push_back(Cell(column, row));
    }
  }
  snapshot.cursor = Cursor();
  snapshot.cursorVisible = props_.cursorVisible;
  return snapshot;
}

void PtySession::Pump(milliseconds wait) {
  ReadPipeInto(outPipe_, pipedOut_);
  ReadPipeInto(errPipe_, pipedErr_);
  ReadPipeInto(otherMaster_, otherOutput_);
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
    if (now >= deadline) return predicate();
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
    Pump(std::min(left + milliseconds(1), milliseconds(20)));
  }
}

bool PtySession::WaitForText(int column, int row, std::string_view text, milliseconds timeout) {
  return WaitFor([&] { return Text(column, row, static_cast<int>(text.size())) == text; }, timeout);
}

bool PtySession::WaitForTextAnywhere(std::string_view text, milliseconds timeout) {
  return WaitFor([&] { return ScreenContains(text); }, timeout);
}

CellView PtySession::Cell(int column, int row) const {
  CellView view;
  VTermScreenCell cell;
  VTermPos pos{row, column};
  if (column < 0 || row < 0 || column >= columns_ || row >= rows_ ||
      vterm_screen_get_cell(screen_, pos, &cell) == 0) {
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

std::string PtySession::Text(int column, int row, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) {
    std::string cell = Cell(column + i, row).text;
    text += cell.empty() ? std::string(" ") : cell;
  }
  return text;
}

std::string PtySession::Row(int row) const {
  return Text(0, row, columns_);
}

std::string PtySession::Screen() const {
  std::string all;
  for (int row = 0; row < rows_; ++row) {
    if (row > 0) all += '\n';
    all += Row(row);
  }
  return all;
}

bool PtySession::ScreenContains(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Position PtySession::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return Position{pos.col, pos.row};
}

bool PtySession::PenIsDefault() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue foreground, background, reverse;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
         VTERM_COLOR_IS_DEFAULT_BG(&background.color) && reverse.boolean == 0;
}

void PtySession::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows, columns);
  struct winsize size {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signo) {
  if (pid_ > 0) kill(pid_, signo);
}

void PtySession::CloseMaster() {
  Pump(milliseconds(0));
  if (master_ >= 0) close(master_);
  master_ = -1;
  masterDone_ = true;
}

struct termios PtySession::Modes() const {
  struct termios modes {};
  if (slave_ >= 0) tcgetattr(slave_, &modes);
  return modes;
}

void PtySession::SetModes(const struct termios& modes) {
  if (slave_ >= 0) tcsetattr(slave_, TCSANOW, &modes);
}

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
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
  reading_ = true;
  Clock::time_point deadline = Clock::now() + milliseconds(2000);
  while (!masterDone_ && master_ >= 0 && Clock::now() < deadline) Pump(milliseconds(20));
  for (int i = 0; i < 50 && (outPipe_ >= 0 || errPipe_ >= 0 || otherMaster_ >= 0); ++i) {
    Pump(milliseconds(2));
  }
}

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
  result.waited = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  if (!result.exited) return result;
  result.modesRead = slave_ >= 0 && tcgetattr(slave_, &result.modes) == 0;
  Drain();
  return result;
}

long long IoCounter(pid_t pid, std::string_view label) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == label) return value;
  }
  return -1;
}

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
    std::snprintf(text, sizeof(text), "%s%02x", i == 0 ? "" : ":", modes.c_cc[i]);
    all += text;
  }
  return all;
}

}  // namespace e2e
