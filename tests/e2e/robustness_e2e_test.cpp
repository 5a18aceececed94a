// What the game does to a terminal that is not what it needs: no terminal at all, two
// of them, one that cannot address the cursor, a window too small, and hostile bytes
// typed or pasted into the hero's name. (One that stops reading: stall_e2e_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/pty_session.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

constexpr const char* kTitleTop = "--------------------------------";
constexpr const char* kNamePrompt = "(within 8 letters) :";
constexpr const char* kNotTerminal = "morvel: standard input and output must be a terminal\n";
constexpr const char* kTwoTerminals =
    "morvel: standard input and output must be the same terminal\n";
constexpr const char* kNoCursor =
    "morvel: the terminal cannot place the cursor (TERM is unset or dumb)\n";

struct Unusable {
  const char* name;
  bool stdinFromPipe;
  bool stdoutToPipe;
  std::vector<std::string> env;
  const char* line;
  bool stdoutToOtherTerminal = false;
};

void PrintTo(const Unusable& row, std::ostream* out) {
  *out << row.name;
}

class UnusableTerminal : public ::testing::TestWithParam<Unusable> {};

// One line on standard error, status 2, and the terminals untouched: not a byte on
// them, the modes as they were.
TEST_P(UnusableTerminal, OneLineOnStandardErrorAndStatusTwo) {
  const Unusable& row = GetParam();
  e2e::SessionOptions options;
  options.stdinFromPipe = row.stdinFromPipe;
  options.stdoutToPipe = row.stdoutToPipe;
  options.stderrToPipe = true;
  options.env = row.env;
  options.stdoutToOtherTerminal = row.stdoutToOtherTerminal;
  PtySession game(MORVEL_BINARY, options);
  e2e::ExitResult end = game.WaitExit(5s);
  ASSERT_TRUE(end.Exited(2)) << end.Describe();
  EXPECT_EQ(game.PipedErr(), row.line);
  EXPECT_EQ(game.Output(), "");
  EXPECT_EQ(game.PipedOut(), "");
  EXPECT_EQ(game.OtherOutput(), "");
  EXPECT_TRUE(e2e::SameModes(end.modes, game.ModesAtStart()));
}

const Unusable kUnusable[] = {
    {"StdinPiped", true, false, {}, kNotTerminal},
    {"StdoutPiped", false, true, {}, kNotTerminal},
    // As `morvel > /dev/pts/N`: keys from one terminal, the picture on another.
    {"StdoutOtherTerminal", false, false, {}, kTwoTerminals, true},
    {"TermDumb", false, false, {"TERM=dumb"}, kNoCursor},
    {"TermUnset", false, false, {"TERM"}, kNoCursor},
    {"TermEmpty", false, false, {"TERM="}, kNoCursor},
};

INSTANTIATE_TEST_SUITE_P(Start, UnusableTerminal, ::testing::ValuesIn(kUnusable),
                         [](const ::testing::TestParamInfo<Unusable>& row) {
                           return std::string(row.param.name);
                         });

TEST(Resize, TooSmallShowsTheNoticeAndLargeEnoughThePictureAgain) {
  PtySession game(MORVEL_BINARY);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();

  game.Resize(60, 15);
  EXPECT_TRUE(game.WaitForText(0, 0, "morvel needs a terminal of at least 78 x 18", 1s))
      << game.Screen();
  EXPECT_FALSE(game.ScreenContains("---")) << "a garbled picture beside the notice";
  // A Z under the notice starts no game.
  EXPECT_TRUE(game.SendAndAwaitRead("z"));

  game.Resize(120, 30);
  EXPECT_TRUE(game.WaitFor(
      [&] { return game.Text(4, 1, 32) == kTitleTop && !game.ScreenContains("needs"); }, 1s))
      << game.Screen();
  EXPECT_EQ(game.Text(4, 8, 32), kTitleTop);
}

// Every escape sequence and control byte in `output` is one the game's renderer or
// its terminal writes itself: cursor moves, colours, erasing, synchronized output,
// cursor visibility and colour, the alternate screen, bracketed paste, the questions
// asked at the start; CR, LF and BS. The text between is valid UTF-8 without C1
// controls. Returns a description of the first stranger, or "".
std::string ForeignSequence(const std::string& output) {
  const std::string allowedPrivate[] = {"?2026h", "?2026l", "?25h",   "?25l",   "?1049h",
                                        "?1049l", "?2004h", "?2004l", "?2026$p"};
  // The questions' own: the cursor's place and the device attributes.
  const std::string allowedQuestions[] = {"6n", "c"};
  std::size_t at = 0;
  while (at < output.size()) {
    const unsigned char byte = static_cast<unsigned char>(output[at]);
    if (byte == 0x1b) {
      // The cursor's colour, set to the console's light grey and reset (xterm's Cs, Cr).
      bool colour = false;
      for (const std::string_view osc : {"\x1b]12;rgb:c0/c0/c0\a", "\x1b]112\a", "\x1b]12;?\a"}) {
        if (!colour && std::string_view(output).substr(at, osc.size()) == osc) {
          at += osc.size();
          colour = true;
        }
      }
      if (colour) continue;
      if (at + 1 >= output.size() || output[at + 1] != '[') {
        return "ESC not followed by [ at byte " + std::to_string(at);
      }
      std::size_t end = at + 2;
      while (end < output.size() && output[end] >= 0x20 && output[end] <= 0x3F) ++end;
      if (end >= output.size()) return "unfinished CSI at byte " + std::to_string(at);
      const std::string body = output.substr(at + 2, end - at - 2);
      const char final = output[end];
      bool known = false;
      if (!body.empty() && body[0] == '?') {
        for (const std::string& allowed : allowedPrivate) known |= body + final == allowed;
      } else if (final == 'n' || final == 'c') {
        for (const std::string& allowed : allowedQuestions) known |= body + final == allowed;
      } else {
        known = body.find_first_not_of("0123456789;") == std::string::npos &&
                std::string("HABCDGJKXbm").find(final) != std::string::npos;
      }
      if (!known) return "foreign sequence CSI " + body + final;
      at = end + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      if (byte != '\r' && byte != '\n' && byte != '\b') {
        return "control byte " + std::to_string(byte) + " at byte " + std::to_string(at);
      }
      ++at;
    } else if (byte < 0x80) {
      ++at;
    } else {
      // One UTF-8 character: its length from the lead byte, continuation bytes after.
      int length = byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      if (length == 0 || byte >= 0xF5 || at + length > output.size()) {
        return "invalid UTF-8 at byte " + std::to_string(at);
      }
      std::uint32_t code = byte & (0x7F >> length);
      for (int i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(output[at + i]);
        if ((next & 0xC0) != 0x80) return "invalid UTF-8 at byte " + std::to_string(at);
        code = (code << 6) | (next & 0x3F);
      }
      if (code >= 0x80 && code <= 0x9F) return "C1 control at byte " + std::to_string(at);
      at += length;
    }
  }
  return "";
}

TEST(ForeignSequence, AcceptsTheRenderersOwnAndCatchesStrangers) {
  EXPECT_EQ(ForeignSequence(
                "\x1b[?2026h\x1b[2;5H\x1b[0;97;44mab\x1b[12b\x1b[7X\r\n\x1b[3A\xe2\x98\xba\x1b[0m"),
            "");
  EXPECT_EQ(ForeignSequence("\x1b[2Hx\x1b[1b\x1b[6n\x1b]12;?\a\x1b[?2026$p\x1b[c"), "");
  for (const char* stranger : {"\x1b]0;title\x07", "\x1b[?1000h", "\x07", "\xc2\x9b", "\x9b",
                               "\xc3\x28", "\x1b[31;1x", "\x1b[5n", "\x1b[>c", "\x1b[?1$p"}) {
    EXPECT_NE(ForeignSequence(std::string("ok") + stranger), "") << stranger;
  }
}

// What a terminal sends on its own (a mouse report when a program before the game left
// mouse reporting on, the answers to queries a shell made) arrives between the name's
// letters, and none of it types into the name. A string whose end is lost holds the
// keys only until half a second of silence.
TEST(TerminalReports, NeverTypeIntoTheName) {
  PtySession game(MORVEL_BINARY);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();
  game.Send("z");
  ASSERT_TRUE(game.WaitForText(0, 2, kNamePrompt, 2s)) << game.Screen();

  game.Send("K");
  game.Send("\x1b[M !!");                       // X10 mouse press
  game.Send("\x1b]11;rgb:0000/0000/0000\x07");  // OSC colour reply
  game.Send("i\x1bP1$r0m\x1b\\");               // DCS status string reply
  game.Send("\x1b_Gi=31;OK\x1b\\");             // APC graphics reply
  game.Send("\x1b^pm\x1b\\\x1bXsos\x1b\\");     // PM and SOS
  game.Send("\x1b[<0;3;4M\x1b[I\x1b[97;5u");    // SGR mouse, focus, a kitty key report
  game.Send("m\x1b]10;rgb:ff");                 // an OSC whose end never comes
  std::this_thread::sleep_for(1s);
  game.Send("\r");

  ASSERT_TRUE(game.WaitForTextAnywhere(", you are just a villager", 3s)) << game.Screen();
  EXPECT_EQ(game.Text(0, 1, 28), "Kim, you are just a villager") << game.Screen();
  EXPECT_EQ(ForeignSequence(game.Output()), "");

  game.Signal(SIGTERM);
  EXPECT_TRUE(game.WaitExit(1s).KilledBy(SIGTERM));
}

// A hostile name: a screen clear, a window-title change, a raw C1 byte, broken UTF-8
// and a 10,000-character paste. The prompt stays where the game drew it, at most 31
// characters reach the story, and no byte of it reaches the terminal as a command.
TEST(HostileName, NeverReachesTheTerminalAsControlSequences) {
  PtySession game(MORVEL_BINARY);
  ASSERT_TRUE(game.WaitForText(4, 1, kTitleTop, 5s)) << game.Screen();
  game.Send("z");
  ASSERT_TRUE(game.WaitForText(0, 2, kNamePrompt, 2s)) << game.Screen();

  game.Send("\x1b[2J");
  game.Send("\x1b]0;owned\x07");
  game.Send("\x9b");
  game.Send("\xc3\x28\xff\xfe");
  game.Send(std::string(10000, 'A'));
  // Everything typed so far has been read when the echo shows the paste's last 'A'.
  ASSERT_TRUE(game.WaitFor([&] { return game.ScreenContains("AAAAAAAAAAAAAAAA"); }, 5s));
  EXPECT_EQ(game.Text(0, 1, 45), "What's your name ? input test to go test_mode");
  EXPECT_EQ(game.Text(0, 2, 20), kNamePrompt);
  game.Send("\r");

  ASSERT_TRUE(game.WaitForTextAnywhere(", you are just a villager", 3s)) << game.Screen();
  int nameColumns = -1;  // where the story's text starts after the name, in cells
  for (int column = 0; column <= 40 && nameColumns < 0; ++column) {
    if (game.Text(column, 1, 25) == ", you are just a villager") nameColumns = column;
  }
  ASSERT_GE(nameColumns, 8) << "the story starts on row 1:\n" << game.Screen();
  EXPECT_LE(nameColumns, 31) << game.Row(1);
  EXPECT_EQ(game.Text(nameColumns - 8, 1, 8), "AAAAAAAA") << game.Row(1);
  EXPECT_TRUE(game.WaitForTextAnywhere("Enter to continue", 5s)) << game.Screen();
  EXPECT_EQ(ForeignSequence(game.Output()), "");

  game.Signal(SIGTERM);
  EXPECT_TRUE(game.WaitExit(1s).KilledBy(SIGTERM));
}

}  // namespace
