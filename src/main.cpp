// The entry point: the game runs from GameMain to the end of the process, inside the
// console layer's safety net that gives the terminal back on every exit. --help and
// --version only print and end; they never touch the terminal, so they work in a pipe.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/run_game.h"
#include "front/front.h"

namespace {

// The lines of the help text that differ by platform: the first, which names the
// console, the keys that work anywhere and where to read more. The Windows console
// has no suspend (Ctrl+Z is Z with Ctrl held) and no manual pages.
#if defined(_WIN32)
#define MORVEL_FIRST_LINE "morvel: a small role-playing game for the Windows console.\n"
#define MORVEL_KEYS_ANYWHERE                          \
  "  anywhere   Ctrl+C or Ctrl+Break ends the game\n" \
  "Z is the key marked Z, whatever the keyboard's layout.\n"
#define MORVEL_READ_MORE                                                            \
  "Play it in Command Prompt, PowerShell or Windows Terminal; in Git Bash, start\n" \
  "it as: winpty morvel.exe\n"                                                      \
  "\n"                                                                              \
  "See the README for the whole story.\n"
#else
#define MORVEL_FIRST_LINE "morvel: a small role-playing game for the text terminal.\n"
#define MORVEL_KEYS_ANYWHERE \
  "  anywhere   Ctrl+C ends the game, Ctrl+Z suspends it (fg brings it back)\n"
#define MORVEL_READ_MORE "See man morvel for the whole story.\n"
#endif

// Windows' own programs answer /? with their help, and a Windows player types it.
bool AsksForHelp(const char* argument) {
#if defined(_WIN32)
  if (std::strcmp(argument, "/?") == 0) return true;
#endif
  return std::strcmp(argument, "--help") == 0;
}

// The command line and the keys of every screen are the same on every platform.
constexpr char kUsage[] = MORVEL_FIRST_LINE
    "\n"
    "Usage: morvel [--screen-reader | --help | --version]\n"
    "\n"
    "  --screen-reader  for screen readers: the game's words on a line of their own\n"
    "                   below the picture, the cursor after them\n"
    "\n"
    "Keys:\n"
    "  title      Up, Down choose START or EXIT; Z confirms\n"
    "  naming     type the name; Backspace, Ctrl+U clears the line, Enter ends it\n"
    "  stories    Enter continues\n"
    "  places     Left, Right walk; Up on a door (an O in the ground) goes through it\n"
    "  battle     arrow keys move the arrow between the four actions; Z acts\n"
    "  status     S in places and in battle says where you are, your level, hit\n"
    "             points and mana, and the experience the next level needs\n"
    "  messages   one ending in \"> z <\" waits for any key\n" MORVEL_KEYS_ANYWHERE
    "\n" MORVEL_READ_MORE;

// A wrong argument ends the process as an unusable terminal does: the game has not
// started, and a script sees the same status. So does a help or version text that
// could not be written: nothing was done of what was asked.
constexpr int kExitBadArgument = console::kExitNoTerminal;
constexpr int kExitNotWritten = console::kExitNoTerminal;

// Prints the help or version text; a write that fails (a full disk, a closed output)
// is one line on standard error, as for any other tool, not a silent success.
int PrintText(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "morvel: write error: %s\n", std::strerror(errno));
  return kExitNotWritten;
}

// The argument as typed, but a control byte shows as '?': the message must not
// become a command to the terminal it is printed on.
void PrintArgument(const char* argument) {
  for (const char* at = argument; *at != '\0'; ++at) {
    const unsigned char byte = static_cast<unsigned char>(*at);
    std::fputc(byte < 0x20 || byte == 0x7F ? '?' : byte, stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* printing = nullptr;  // the first of --help and --version
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screen-reader") == 0) {
      console::consoleState.screenReader = true;
    } else if (AsksForHelp(argv[i]) || std::strcmp(argv[i], "--version") == 0) {
      if (printing == nullptr) printing = argv[i];
    } else {
      std::fputs("morvel: unknown argument '", stderr);
      PrintArgument(argv[i]);
      std::fputs("' (see morvel --help)\n", stderr);
      return kExitBadArgument;
    }
  }
  if (printing != nullptr) {
    return PrintText(AsksForHelp(printing) ? kUsage : "morvel " MORVEL_VERSION "\n");
  }
  console::RunGame(front::GameMain);
}
