// The entry point: the game runs from GameMain to the end of the process, inside the
// console layer's safety net that gives the terminal back on every way out. --help and
// --version only print and end; they never touch the terminal, so they work in a pipe.
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/run_game.h"
#include "front/front.h"

namespace {

constexpr char kUsage[] =
    "morvel: a small role-playing game for the text terminal.\n"
    "\n"
    "Usage: morvel [--screen-reader | --help | --version]\n"
    "\n"
    "  --screen-reader  keeps the cursor on what has the focus, for screen readers\n"
    "\n"
    "Keys:\n"
    "  title      Up, Down choose START or EXIT; Z confirms\n"
    "  naming     type the name; Backspace, Ctrl+U clears the line, Enter ends it\n"
    "  stories    Enter continues\n"
    "  places     Left, Right walk; Up on a door (an O in the ground) goes through it\n"
    "  battle     arrow keys move the arrow between the four actions; Z acts\n"
    "  messages   one ending in \"> z <\" waits for any key\n"
    "  anywhere   Ctrl+C ends the game, Ctrl+Z suspends it (fg brings it back)\n"
    "\n"
    "See man morvel for the whole story.\n";

// A wrong argument ends the process as an unusable terminal does: the game has not
// started, and a script sees the same status.
constexpr int kExitBadArgument = console::kExitNoTerminal;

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
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) {
      if (printing == nullptr) printing = argv[i];
    } else {
      std::fputs("morvel: unknown argument '", stderr);
      PrintArgument(argv[i]);
      std::fputs("' (see morvel --help)\n", stderr);
      return kExitBadArgument;
    }
  }
  if (printing != nullptr) {
    std::fputs(std::strcmp(printing, "--help") == 0 ? kUsage : "morvel " MORVEL_VERSION "\n",
               stdout);
    return 0;
  }
  console::RunGame(front::GameMain);
}
