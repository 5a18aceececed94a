// The Windows game under wine in a pseudo-terminal, read back through libvterm: wine's
// console shows the game's own screen buffer on the terminal and turns the terminal's
// key bytes into console key events, so this plays the console API path of
// morvel.exe from the title into the forest, as a player would.
//
// Keys go through wine's console process, not the game's, so the byte count the
// Linux end-to-end tests wait on says nothing here: every key waits for the screen
// to show what it did before the next one is sent.
#include <gtest/gtest.h>

#include <algorithm>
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
  // wine's console takes virtual terminal sequences, so the game is on the terminal's
  // alternate screen, as in Windows Terminal.
  EXPECT_TRUE(game.OnAlternateScreen());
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

// The shell's screen as it was before the game, whole: the game was drawn on the
// terminal's alternate screen, switched to before the first picture and back at the
// end.
TEST(WindowsGameUnderWine, TheShellsScreenComesBackWholeAfterExit) {
  e2e::SessionOptions options = UnderWine();
  options.screenBefore = "C:\\> dir\r\nfirst line of the shell\r\nC:\\> morvel\r\n";
  PtySession game(MORVEL_WINE64, options);
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", kStartTimeout)) << game.Screen();
  EXPECT_TRUE(game.OnAlternateScreen());
  EXPECT_FALSE(game.ScreenContains("first line of the shell")) << game.Screen();
  game.Send("\x1b[B");
  ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 5s)) << game.Screen();
  game.Send("z");
  const e2e::ExitResult end = game.WaitExit(10s);
  EXPECT_TRUE(end.Exited(0)) << end.Describe();
  EXPECT_FALSE(game.OnAlternateScreen());
  EXPECT_EQ(game.Text(0, 1, 23), "first line of the shell") << game.Screen();
  EXPECT_FALSE(game.ScreenContains("EX IT")) << game.Screen();
  // (wine's console repeats the switch when the user's buffer is active again.)
  const std::string& bytes = game.Output();
  const std::size_t on = bytes.find(kAlternateScreenOn);
  ASSERT_NE(on, std::string::npos);
  EXPECT_GT(bytes.find("--EX IT--"), on) << "the title before the switch";
  const std::size_t off = bytes.rfind(kAlternateScreenOff);
  ASSERT_NE(off, std::string::npos);
  EXPECT_LT(bytes.rfind(kAlternateScreenOn), off);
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
  ASSERT_TRUE(shell.WaitFor([&] { return !shell.OnAlternateScreen(); }, 10s)) << shell.Screen();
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
