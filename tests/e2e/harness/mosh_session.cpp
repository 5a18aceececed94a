// mosh-server started by hand as its wrapper script would over ssh: `mosh-server new`
// on 127.0.0.1 with a port the kernel chooses, its "MOSH CONNECT <port> <key>" line
// read, then mosh-client given the key in its environment on a terminal of a real size
// (it refuses a window of no rows).
#include "harness/mosh_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct Connection {
  std::string port;
  std::string key;
  pid_t server = -1;
};

// Both mosh programs refuse to run without a UTF-8 locale.
std::vector<std::string> UnicodeEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name =
        std::string_view(*entry).substr(0, std::string_view(*entry).find('='));
    if (name != "LANG" && name != "LC_ALL") env.emplace_back(*entry);
  }
  env.emplace_back("LANG=C.UTF-8");
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

// The word after `label` in `text` up to the next blank, or "".
std::string WordAfter(const std::string& text, std::string_view label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const std::size_t start = at + label.size();
  return text.substr(start, text.find_first_of(" \r\n]", start) - start);
}

// Runs `mosh-server new` for `command` and reads what it says until it has detached
// (both its streams closed): the port, the key and the detached server's id.
Connection StartServer(const std::string& server, const std::vector<std::string>& command) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // 256 colours: the program gets TERM=xterm-256color, as most players' do.
  std::vector<std::string> args = {server, "new", "-c", "256", "-i", "127.0.0.1", "-p", "0", "--"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<std::string> env = UnicodeEnvironment();
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const pid_t starter = fork();
  if (starter < 0) throw std::runtime_error("fork failed");
  if (starter == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(server.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  std::string said[2];
  int fds[2] = {out[0], err[0]};
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while ((fds[0] >= 0 || fds[1] >= 0) && Clock::now() < deadline) {
    struct pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(polled, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polled[i].revents == 0) continue;
      char buffer[1024];
      const ssize_t got = read(fds[i], buffer, sizeof(buffer));
      if (got > 0) {
        said[i].append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  while (waitpid(starter, &status, 0) < 0 && errno == EINTR) {
  }

  Connection connection;
  const std::size_t line = said[0].find("MOSH CONNECT ");
  if (line != std::string::npos) {
    connection.port = WordAfter(said[0], "MOSH CONNECT ");
    connection.key = WordAfter(said[0], "MOSH CONNECT " + connection.port + " ");
  }
  const std::string pid = WordAfter(said[1], "detached, pid = ");
  if (!pid.empty()) connection.server = static_cast<pid_t>(std::stol(pid));
  if (connection.port.empty() || connection.key.empty() || connection.server <= 0) {
    throw std::runtime_error(
        server + " did not start (make test-deps installs Debian's mosh): " + said[0] + said[1]);
  }
  return connection;
}

// Ends a process this session started, by its id: asked first, then killed.
void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    int status;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return;
    if (Clock::now() >= deadline) break;
    poll(nullptr, 0, 5);
  }
  kill(pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

MoshSession::MoshSession(const std::string& program, MoshOptions options) {
  // The detached server, and the program once the server is gone, are orphans: they
  // come to this process, which reaps them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<std::string> command = {program};
  command.insert(command.end(), options.args.begin(), options.args.end());
  const Connection connection = StartServer(options.server, command);
  server_ = connection.server;
  SessionOptions client;
  client.args = {"127.0.0.1", connection.port};
  // No local echo drawn ahead of the server: the screen is only what mosh's terminal shows.
  client.env = {"MOSH_KEY=" + connection.key, "LC_ALL=C.UTF-8", "MOSH_PREDICTION_DISPLAY=never"};
  client.columns = options.columns;
  client.rows = options.rows;
  client_ = std::make_unique<PtySession>(options.client, client);
}

MoshSession::~MoshSession() {
  // The server's end hangs up the program's terminal: the program ends by itself.
  End(server_);
  if (program_ > 0) End(program_);
}

pid_t MoshSession::Program(milliseconds timeout) {
  if (program_ > 0) return program_;
  const std::string children =
      "/proc/" + std::to_string(server_) + "/task/" + std::to_string(server_) + "/children";
  client_->WaitFor(
      [&] {
        std::ifstream list(children);
        pid_t child = -1;
        if (list >> child) program_ = child;
        return program_ > 0;
      },
      timeout);
  return program_;
}

bool MoshSession::SendAndAwaitRead(std::string_view key, milliseconds timeout) {
  const pid_t program = Program();
  const long long before = IoCounter(program, "rchar:");
  if (before < 0) return false;
  client_->Send(key);
  const long long total = before + static_cast<long long>(key.size());
  return client_->WaitFor([&] { return IoCounter(program, "rchar:") >= total; }, timeout);
}

}  // namespace e2e
