// The Windows game under wine in a pseudo-terminal, read back through libvterm: wine's
// console shows the game's own screen buffer on the terminal and turns the terminal's
// key bytes into console key events, so this plays the console API path of
// morvel.exe from the title into the forest, as a player would.
//
// Keys go through wine's console process, not the game's, so the byte count the
// Linux end-to-end tests wait on says nothing here: every key waits for the screen
// to show what it did before the next one is sent.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

constexpr std::string_view kUp = "\x1b[A";
constexpr std::string_view kRight = "\x1b[C";
constexpr std::string_view kLeft = "\x1b[D";

constexpr int kHeadRow = 9;
constexpr int kBodyRow = 10;
constexpr int kVillageStart = 25;
constexpr int kForestDoor = 48;
constexpr int kForestMiddleDoor = 29;
constexpr const char* kHelp =
    "left & right to move, UP to enter another map, Z to select and make action. ";

// wine's first start in a fresh prefix takes seconds; later ones less than one.
constexpr auto kStartTimeout = 30s;

e2e::SessionOptions UnderWine() {
  e2e::SessionOptions options;
  options.args = {MORVEL_WINDOWS_EXE};
  options.env = {"WINEPREFIX=" MORVEL_WINE_PREFIX, "WINEDEBUG=-all",
                 "WINEDLLOVERRIDES=mscoree,mshtml="};
  return options;
}

// wine shows the Unix file system as drive Z:.
std::string WindowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::string Padded(std::string_view text, int columns = 120) {
  std::string row(text);
  row.resize(static_cast<std::size_t>(columns), ' ');
  return row;
}

bool HeroAt(const PtySession& game, int column, char facing) {
  const std::string body = game.Row(kBodyRow);
  return game.Text(column, kHeadRow, 1) == std::string(1, facing) &&
         body.find('A') == static_cast<std::size_t>(column) &&
         body.find('A', static_cast<std::size_t>(column) + 1) == std::string::npos;
}

::testing::AssertionResult Step(PtySession& game, std::string_view key, int column, char facing) {
  game.Send(key);
  if (game.WaitFor([&] { return HeroAt(game, column, facing); }, 5s)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the hero is not on column " << column << "\n"
                                       << game.Screen();
}

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kAlternateScreenOff = "\x1b[?1049l";

TEST(WindowsGameUnderWine, PlaysFromTheTitleIntoTheForest) {
  PtySession game(MORVEL_WINE64, UnderWine());
  ASSERT_TRUE(game.WaitForText(4, 1, "--------------------------------", kStartTimeout))
      << game.Screen();
  // wine's console prints virtual terminal sequences as text: the game is on the
  // terminal's main screen, not its alternate one (see below).
  EXPECT_FALSE(game.OnAlternateScreen());
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 5s)) << game.Screen();
  EXPECT_EQ(game.Text(4, 6, 32), "|        Morvel                |");

  game.Send("z");
  ASSERT_TRUE(game.WaitForText(0, 2, "(within 8 letters) :", 5s)) << game.Screen();
  game.Send("Kim\r");
  ASSERT_TRUE(
      game.WaitForText(0, 4, "Try getting back to your village !!! (Enter to continue)", 10s))
      << game.Screen();
  EXPECT_EQ(game.Text(0, 1, 28), "Kim, you are just a villager");
  EXPECT_EQ(game.Text(0, 3, 28), "You are in Village of Losers");

  game.Send("\r");
  ASSERT_TRUE(game.WaitFor([&] { return game.Row(14) == Padded(kHelp); }, 5s)) << game.Screen();
  EXPECT_EQ(game.Text(38, 4, 11), "To forest |");
  ASSERT_TRUE(HeroAt(game, kVillageStart, '>')) << game.Screen();

  // A turn always steps, and after a step every press in the same direction does.
  ASSERT_TRUE(Step(game, kLeft, kVillageStart - 1, '<'));
  for (int column = kVillageStart; column <= kForestDoor; ++column) {
    ASSERT_TRUE(Step(game, kRight, column, '>'));
  }
  game.Send(kUp);
  ASSERT_TRUE(game.WaitFor(
      [&] {
        return game.Text(12, 3, 4) == "mmmm" && game.Text(26, 3, 1) == "@" &&
               HeroAt(game, kForestMiddleDoor, '>');
      },
      5s))
      << game.Screen();

  // Ctrl+C reaches the game's control handler, which gives the console back (the
  // user's buffer, empty here, shows again) and ends the process as a console
  // program ended by Ctrl+C does (0xC000013A; a Unix parent sees its low byte).
  game.Send("\x03");
  const e2e::ExitResult end = game.WaitExit(10s);
  EXPECT_TRUE(end.Exited(0x3A)) << end.Describe();
  EXPECT_FALSE(game.ScreenContains("mmmm")) << game.Screen();
  EXPECT_FALSE(game.OnAlternateScreen());
}

// wine's console in a terminal keeps the virtual terminal sequences it is sent as
// text in its buffer and hands its cells on to the terminal as they are, so the
// terminal takes a switch the console never carried out. The game sees the switch
// printed, sends the switch back at once, puts the cells back and goes on without
// the host's alternate screen: the terminal is on its main screen before the title
// shows and after the game, and nothing switches it again.
TEST(WindowsGameUnderWine, TheSwitchWinesConsolePrintsIsTakenBackBeforeTheTitle) {
  PtySession game(MORVEL_WINE64, UnderWine());
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", kStartTimeout)) << game.Screen();
  EXPECT_FALSE(game.OnAlternateScreen());
  const std::string& bytes = game.Output();
  const std::size_t on = bytes.find(kAlternateScreenOn);
  ASSERT_NE(on, std::string::npos);
  const std::size_t off = bytes.find(kAlternateScreenOff, on);
  ASSERT_NE(off, std::string::npos);
  EXPECT_LT(off, bytes.find("--EX IT--")) << "the switch was not taken back before the title";
  game.Send("\x1b[B");
  ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 5s)) << game.Screen();
  game.Send("z");
  const e2e::ExitResult end = game.WaitExit(10s);
  EXPECT_TRUE(end.Exited(0)) << end.Describe();
  EXPECT_FALSE(game.OnAlternateScreen());
  EXPECT_FALSE(game.ScreenContains("EX IT")) << game.Screen();
  EXPECT_EQ(bytes.find(kAlternateScreenOn, on + 1), std::string::npos);
}

TEST(WindowsGameUnderWine, ExitOnTheTitleEndsWithStatusZero) {
  PtySession game(MORVEL_WINE64, UnderWine());
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", kStartTimeout)) << game.Screen();
  game.Send("\x1b[B");
  ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 5s)) << game.Screen();
  game.Send("z");
  const e2e::ExitResult end = game.WaitExit(10s);
  EXPECT_TRUE(end.Exited(0)) << end.Describe();
  EXPECT_FALSE(game.ScreenContains("EX IT")) << game.Screen();
}

// The game run from cmd, as a player starts it: once it has ended, what is typed next
// is cmd's, every key of it. A read of the game's still waiting when the console is
// given back would take the first key ("cho hi").
TEST(WindowsGameUnderWine, TheKeysTypedAfterExitReachTheShellWhole) {
  // Started by cmd /k: a command typed before wine's console has taken the terminal
  // would be echoed by the terminal.
  e2e::SessionOptions options = UnderWine();
  options.args = {"cmd", "/k", WindowsPath(MORVEL_WINDOWS_EXE)};
  PtySession shell(MORVEL_WINE64, options);
  ASSERT_TRUE(shell.WaitForText(14, 13, "--EX IT--", kStartTimeout)) << shell.Screen();
  shell.Send("\x1b[B");
  ASSERT_TRUE(shell.WaitForText(4, 13, "      ->  --EX IT--", 5s)) << shell.Screen();
  shell.Send("z");
  ASSERT_TRUE(shell.WaitFor([&] { return !shell.ScreenContains("EX IT"); }, 10s)) << shell.Screen();
  shell.Send("echo hi\r");
  EXPECT_TRUE(shell.WaitFor([&] { return shell.ScreenContains(Padded("hi")); }, 10s))
      << shell.Screen();
  EXPECT_TRUE(shell.ScreenContains(">echo hi ")) << shell.Screen();
}

// The window made smaller than the game needs and then as large as it was, from
// outside the game as its user would (tests/windows/console_window, started in the
// game's console once the title shows), with no buffer-size event for the window
// alone: the notice, then the title again, whole. wine's console draws the window of
// the active buffer on the terminal. (cmd waits in pause to the end: wine stops the
// game's output once the process that made the console has ended.)
TEST(WindowsGameUnderWine, AWindowMadeSmallerGivesTheNoticeAndBackThePicture) {
  const std::string game = WindowsPath(MORVEL_WINDOWS_EXE);
  const std::string window = WindowsPath(MORVEL_WINDOWS_CONSOLE_WINDOW);
  e2e::SessionOptions options = UnderWine();
  options.args = {"cmd", "/c",
                  "start /b " + game + " & " + window + " 60 15 --START-- & " + window +
                      " 120 30 needs & pause >nul"};
  PtySession shell(MORVEL_WINE64, options);
  // The notice may be up for a moment only: its lines are looked for in what came. The
  // player has a console window here, and the notice says so.
  constexpr std::string_view kNotice =
      "morvel needs a window of at least 78 x 18 (this one is\x1b[K\r\r\n60 x 15)";
  ASSERT_TRUE(shell.WaitFor([&] { return shell.Output().find(kNotice) != std::string::npos; },
                            kStartTimeout))
      << shell.Screen();
  ASSERT_TRUE(shell.WaitFor(
      [&] {
        return shell.Text(4, 1, 32) == "--------------------------------" &&
               shell.Text(14, 13, 9) == "--EX IT--" && !shell.ScreenContains("needs");
      },
      10s))
      << shell.Screen();
  EXPECT_EQ(shell.Text(4, 6, 32), "|        Morvel                |");
  shell.Send("\x03");
  shell.WaitExit(10s);
}

// The console's own test program (tests/windows) needs a console to run on: wine
// makes one of the pseudo-terminal.
TEST(WindowsConsoleUnderWine, ItsTestProgramPassesOnWinesConsole) {
  e2e::SessionOptions options = UnderWine();
  options.args = {MORVEL_WINDOWS_CONSOLE_TEST};
  PtySession test(MORVEL_WINE64, options);
  const e2e::ExitResult end = test.WaitExit(kStartTimeout);
  EXPECT_TRUE(end.Exited(0)) << end.Describe() << "\n" << test.Screen();
}

// An X display of the test's own (Xvfb), for wine's console windows: Xvfb picks a
// free display and names it on a pipe once it takes clients, which is waited for.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(std::chrono::milliseconds timeout) {
    int named[2];
    if (pipe(named) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(named[0]);
      const std::string fd = std::to_string(named[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(named[1]);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string number;
    while (pid_ > 0 && number.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd wait{named[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
      char bytes[16];
      const ssize_t got = read(named[0], bytes, sizeof bytes);
      if (got <= 0) break;
      number.append(bytes, static_cast<std::size_t>(got));
    }
    close(named[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& Name() const { return name_; }  // empty if it never came up

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// A folder of the test's own, removed with what is in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "morvel-wine-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The game as a player who double-clicks morvel.exe gets it: in wine's own console
// window, on a desktop of wine's on the test's X display. That console takes the
// virtual terminal mode but prints the sequences as text; so the game goes without
// the switch to the host's alternate screen, and the player's buffer holds what it
// held before: no escape text after the game, the cursor where it was. A batch file
// plays it (tests/windows/console_window presses the keys once the game shows what
// they need) and then writes the buffer out.
TEST(WindowsGameInWinesConsoleWindow, ThePlayersBufferHoldsNoEscapeTextAfterAGame) {
  PrivateDisplay display(20s);
  ASSERT_FALSE(display.Name().empty()) << "Xvfb did not come up";
  TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string window = WindowsPath(MORVEL_WINDOWS_CONSOLE_WINDOW);
  const std::string dump = folder.Path() + "/buffer.txt";
  const std::string batch = folder.Path() + "/play.bat";
  {
    std::ofstream file(batch, std::ios::binary);
    file << "@echo off\r\n"
         << "echo before the game\r\n"
         << "start /b \"\" " << window << " keys --EX down \"->  --EX\" z\r\n"
         << WindowsPath(MORVEL_WINDOWS_EXE) << "\r\n"
         << window << " dump " << WindowsPath(dump) << "\r\n";
  }
  e2e::SessionOptions options = UnderWine();
  options.args = {"explorer",        "/desktop=morvel-test,1024x768", "start", "/wait", "cmd", "/c",
                  WindowsPath(batch)};
  options.env.push_back("DISPLAY=" + display.Name());
  PtySession wine(MORVEL_WINE64, options);
  const e2e::ExitResult end = wine.WaitExit(kStartTimeout + 30s);
  ASSERT_TRUE(end.Exited(0)) << end.Describe();
  std::ifstream file(dump, std::ios::binary);
  ASSERT_TRUE(file) << "the buffer was not written out (the game never ended?)";
  std::ostringstream buffer;
  buffer << file.rdbuf();
  EXPECT_EQ(buffer.str(), "before the game\n\ncursor 0 1\n");
}

// Standard input a pipe, as in Git Bash's terminal: refused, with how to play.
TEST(WindowsGameUnderWine, RedirectedInputIsRefusedWithHowToPlay) {
  e2e::SessionOptions options = UnderWine();
  options.stdinFromPipe = true;
  options.stderrToPipe = true;
  PtySession game(MORVEL_WINE64, options);
  const e2e::ExitResult end = game.WaitExit(kStartTimeout);
  ASSERT_TRUE(end.Exited(2)) << end.Describe();
  // The C runtime writes its text with Windows' line ends.
  EXPECT_EQ(game.PipedErr(),
            "morvel: standard input and output must be a console\r\n"
            "morvel: play it in Command Prompt, PowerShell or Windows Terminal; in Git Bash,\r\n"
            "        start it as: winpty morvel.exe\r\n");
  EXPECT_EQ(game.Output().find("\x1b[?1049"), std::string::npos);
}

// The help describes the Windows game: no suspend, no manual page. /? asks for it as
// it does of Windows' own programs.
TEST(WindowsGameUnderWine, HelpDescribesTheWindowsGame) {
  for (const char* asking : {"--help", "/?"}) {
    SCOPED_TRACE(asking);
    e2e::SessionOptions options = UnderWine();
    options.args.push_back(asking);
    options.stdoutToPipe = true;
    PtySession game(MORVEL_WINE64, options);
    const e2e::ExitResult end = game.WaitExit(kStartTimeout);
    ASSERT_TRUE(end.Exited(0)) << end.Describe();
    EXPECT_EQ(game.PipedOut(),
              "morvel: a small role-playing game for the Windows console.\r\n"
              "\r\n"
              "Usage: morvel [--screen-reader | --help | --version]\r\n"
              "\r\n"
              "  --screen-reader  for screen readers: the game's words on a line of their own\r\n"
              "                   below the picture, the cursor after them\r\n"
              "\r\n"
              "Keys:\r\n"
              "  title      Up, Down choose START or EXIT; Z confirms\r\n"
              "  naming     type the name; Backspace, Ctrl+U clears the line, Enter ends it\r\n"
              "  stories    Enter continues\r\n"
              "  places     Left, Right walk; Up on a door (an O in the ground) goes through it\r\n"
              "  battle     arrow keys move the arrow between the four actions; Z acts\r\n"
              "  status     S in places and in battle says where you are, your level, hit\r\n"
              "             points and mana, and the experience the next level needs\r\n"
              "  messages   one ending in \"> z <\" waits for any key\r\n"
              "  anywhere   Ctrl+C or Ctrl+Break ends the game\r\n"
              "Z is the key marked Z, whatever the keyboard's layout.\r\n"
              "\r\n"
              "Play it in Command Prompt, PowerShell or Windows Terminal; in Git Bash, start\r\n"
              "it as: winpty morvel.exe\r\n"
              "\r\n"
              "See the README for the whole story.\r\n");
  }
}

}  // namespace
