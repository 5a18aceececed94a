// A stand-in for the game on its real terminal, for the tests of the terminal's own
// waits: it takes the terminal as the game does, waits once, and writes how the wait
// ended. The game itself cannot show this: its picture looks the same either way.
//
//   terminal_probe sleep MS   one Sleep of MS milliseconds
//   terminal_probe wait MS    one WaitInput of MS milliseconds
//
// It writes "probe ready" before the wait and "probe <result> repaint=<0|1>" after
// it, then gives the terminal back and ends with status 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/posix/posix_terminal.h"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  console::Terminal& terminal = console::ProcessTerminal();
  const bool sleep = std::strcmp(argv[1], "sleep") == 0;
  const auto ms = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const char ready[] = "probe ready\r\n";
  terminal.Write(ready, sizeof(ready) - 1);
  const bool result = sleep ? terminal.Sleep(ms) : terminal.WaitInput(ms);
  const bool repaint = terminal.TakeRepaint();
  char line[64];
  const int size = std::snprintf(line, sizeof(line), "probe %s repaint=%d\r\n",
                                 result ? "true" : "false", repaint ? 1 : 0);
  terminal.Write(line, static_cast<std::size_t>(size));
  terminal.Exit(0);
}
