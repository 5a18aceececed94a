// Wakeups a second of a screen at rest: the game in a pseudo-terminal, brought to each
// screen where nothing moves without a key, then left alone. Counted two ways over
// kWatch: the voluntary context switches of the game's process (each a wake from a
// blocking wait, /proc/PID/status), and, where strace is installed, the system calls
// strace -c -f sees. Side by side with a curses program blocked in getch.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "harness/pty_session.h"
#include "harness/route.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;
namespace route = e2e::route;

constexpr auto kWatch = 3s;
// A screen loop comes to rest two frames after its last key; this is ample.
constexpr auto kSettle = 300ms;

long VoluntarySwitches(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

bool HaveStrace() {
  return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// strace -c -f on `pid` for kWatch: the calls of its summary's total row (which it
// writes to its standard error when interrupted), -1 without it.
long StracedCalls(pid_t pid) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t tracer = fork();
  if (tracer == 0) {
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    const std::string target = std::to_string(pid);
    const std::string seconds = std::to_string(std::chrono::seconds(kWatch).count());
    execlp("timeout", "timeout", "-s", "INT", seconds.c_str(), "strace", "-c", "-f", "-p",
           target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string summary;
  char chunk[4096];
  for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) {
    summary.append(chunk, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(tracer, &status, 0);
  if (summary.find("attached") == std::string::npos) return -1;  // strace could not trace
  std::istringstream lines(summary);
  std::string line;
  long calls = 0;  // a summary with no total row: no call at all
  while (std::getline(lines, line)) {
    if (line.find("total") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string percent, secondsSpent, usecs;
    fields >> percent >> secondsSpent >> usecs >> calls;
  }
  return calls;
}

struct Figures {
  double switches = 0;  // a second
  double calls = -1;    // a second, -1: not counted
};

Figures Watch(PtySession& session, bool strace) {
  session.Pump(kSettle);
  const pid_t pid = session.Pid();
  Figures figures;
  const long before = VoluntarySwitches(pid);
  std::this_thread::sleep_for(kWatch);
  const long after = VoluntarySwitches(pid);
  const double seconds = std::chrono::duration<double>(kWatch).count();
  figures.switches = static_cast<double>(after - before) / seconds;
  if (strace) {
    const long calls = StracedCalls(pid);
    if (calls >= 0) figures.calls = static_cast<double>(calls) / seconds;
  }
  return figures;
}

void Row(const char* screen, const Figures& figures) {
  if (figures.calls < 0) {
    std::printf("| %s | %.1f | - |\n", screen, figures.switches);
  } else {
    std::printf("| %s | %.1f | %.1f |\n", screen, figures.switches, figures.calls);
  }
}

bool Press(PtySession& game, std::string_view key) {
  return game.SendAndAwaitRead(key);
}

bool WaitForHero(PtySession& game, int column) {
  return game.WaitFor([&] { return route::HeroAt(game, column); }, 3s);
}

// Each step of the way, checked: a bench that measures the wrong screen says so.
void Need(bool ok, const char* what, const PtySession& game) {
  if (ok) return;
  std::fprintf(stderr, "morvel_wakeups: %s\n%s\n", what, game.Screen().c_str());
  std::exit(1);
}

}  // namespace

// The game's binary, or another given as the argument (an older build, to compare).
int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : MORVEL_BINARY;
  const bool strace = HaveStrace();
  std::printf(
      "| screen at rest (120 x 30 pty, %lld s) | wakeups / s | system calls / s (strace -c -f) |\n",
      static_cast<long long>(std::chrono::seconds(kWatch).count()));
  std::printf("|---|--:|--:|\n");

  {
    PtySession curses(MORVEL_GETCH_BINARY);
    Need(curses.WaitForTextAnywhere("getch loop", 3s), "the getch loop", curses);
    Row("a curses getch loop", Watch(curses, strace));
  }

  PtySession game(binary);
  Need(game.WaitForText(4, 1, route::kTitleEdge, 3s), "the title", game);
  Row("title (its arrow blinks)", Watch(game, strace));

  Need(Press(game, route::kZ), "Z on START", game);
  Need(game.WaitForText(0, 2, route::kNamePrompt, 3s), "the name prompt", game);
  Row("name prompt", Watch(game, strace));

  game.Send(std::string(route::kName) + "\r");
  Need(game.WaitForTextAnywhere("(Enter to continue)", 6s), "the intro story", game);
  Row("the story's last line", Watch(game, strace));

  game.Send("\r");
  Need(game.WaitFor([&] { return game.Row(route::kHelpRow) == route::Padded(route::kHelp); }, 3s),
       "the village", game);
  Row("village", Watch(game, strace));

  for (int press = 0; press < route::kStartUpPresses; ++press) Press(game, route::kRight);
  for (int column = route::kVillageStart + 1; column <= route::kForestDoor; ++column) {
    Need(Press(game, route::kRight) && WaitForHero(game, column), "the walk to the door", game);
  }
  Press(game, route::kUp);
  Need(game.WaitFor(
           [&] { return route::InForest1(game) && route::HeroAt(game, route::kForestMiddleDoor); },
           3s),
       "Forest 1", game);
  Row("forest", Watch(game, strace));

  for (int column = route::kForestMiddleDoor + 1; column < route::kFirstBattleColumn; ++column) {
    Need(Press(game, route::kRight) && WaitForHero(game, column), "the walk to the battle", game);
  }
  Press(game, route::kRight);
  Need(game.WaitFor([&] { return game.Text(11, 2, 5) == "Slime" && game.Text(30, 7, 2) == "->"; },
                    3s),
       "the battle", game);
  Row("battle menu", Watch(game, strace));

  Press(game, route::kZ);
  Need(game.WaitForTextAnywhere("> z <", 3s), "a message", game);
  Row("a waiting \"> z <\" message", Watch(game, strace));
  return 0;
}
