// The game against models of the terminals players have, each claiming xterm
// (TERM=xterm-256color, whose description offers the repeat): one that answers as a
// VT100 does but draws no repeat (mosh, JetBrains' terminal, Terminal.app over ssh),
// one that answers nothing (a pipe, a quiet proxy), one whose answers come 3 s late
// (a slow link), and one that reports the cursor colour its player set.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "harness/emulator.h"
#include "harness/pty_session.h"
#include "harness/route.h"

namespace {

using namespace std::chrono_literals;
using e2e::Emulator;
using e2e::PtySession;
using e2e::SessionOptions;

using namespace e2e::route;

// The cursor colour a player set at run time (printf '\e]12;#ff00ff\a'), as a
// terminal reports it.
constexpr const char* kPlayerCursor = "rgb:ffff/0000/ffff";

// Answers the cursor position, the attributes and a mode's state at once, but the
// repeat is not drawn: the position it reports says so.
SessionOptions XtermWithoutRepeat() {
  SessionOptions options;
  options.answers = true;
  options.drawsRepeat = false;
  return options;
}

// Answers nothing and draws everything.
SessionOptions Silent() {
  return SessionOptions{};
}

// Answers nothing and draws no repeat: nothing tells the game it may use one.
SessionOptions SilentWithoutRepeat() {
  SessionOptions options;
  options.drawsRepeat = false;
  return options;
}

// Answers as libvterm does, each answer 3 s after its question.
SessionOptions SlowLink() {
  SessionOptions options;
  options.answers = true;
  // Late enough that a loaded machine still has the player typing when they come.
  options.answerDelay = 3000ms;
  return options;
}

// Answers as libvterm does, and the cursor colour too, with BEL or ST.
SessionOptions PlayersCursorColour(bool bel) {
  SessionOptions options;
  options.answers = true;
  options.cursorColour = kPlayerCursor;
  options.answerWithBel = bel;
  return options;
}

// Escapes shown as \e and \a, for failure messages.
std::string Visible(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    if (byte == '\x1b') {
      text += "\\e";
    } else if (byte == '\a') {
      text += "\\a";
    } else {
      text += byte;
    }
  }
  return text;
}

// The models themselves, fed the questions the game asks at its start (a glyph and its
// repeat, the cursor position, synchronized output's mode, the cursor colour, closed
// by the attributes), whole and split at every byte: the answers, in order, and the
// glyphs the screen keeps.
TEST(TerminalModels, AnswerTheStartUpQuestionsAsTheTerminalsTheyStandFor) {
  const std::string questions = "\r=\x1b[1b\x1b[6n\x1b[?2026$p\x1b]12;?\x1b\\\x1b[c";
  struct Model {
    const char* name;
    e2e::EmulatorOptions options;
    const char* answers;
    const char* shown;
  };
  const Model models[] = {
      {"libvterm", {}, "\x1b[1;3R\x1b[?2026;0$y\x1b[?1;2c", "=="},
      {"no repeat", {.drawsRepeat = false}, "\x1b[1;2R\x1b[?2026;0$y\x1b[?1;2c", "= "},
      {"cursor colour, ST",
       {.cursorColour = kPlayerCursor},
       "\x1b[1;3R\x1b[?2026;0$y\x1b]12;rgb:ffff/0000/ffff\x1b\\\x1b[?1;2c",
       "=="},
      {"cursor colour, BEL",
       {.drawsRepeat = false, .cursorColour = kPlayerCursor, .answerWithBel = true},
       "\x1b[1;2R\x1b[?2026;0$y\x1b]12;rgb:ffff/0000/ffff\a\x1b[?1;2c",
       "= "},
  };
  for (const Model& model : models) {
    for (std::size_t split = 0; split <= questions.size(); ++split) {
      SCOPED_TRACE(std::string(model.name) + ", split at " + std::to_string(split));
      Emulator terminal(20, 2, model.options);
      terminal.Feed(std::string_view(questions).substr(0, split));
      terminal.Feed(std::string_view(questions).substr(split));
      EXPECT_EQ(Visible(terminal.TakeAnswers()), Visible(model.answers));
      EXPECT_EQ(terminal.Text(0, 0, 2), model.shown);
    }
  }

  // The colour follows what the game sets and resets.
  Emulator terminal(20, 2, {.cursorColour = kPlayerCursor});
  terminal.Feed("\x1b]12;rgb:c0c0/c0c0/c0c0\a");
  EXPECT_EQ(terminal.CursorColour(), "rgb:c0c0/c0c0/c0c0");
  terminal.Feed("\x1b]112\a");
  EXPECT_EQ(terminal.CursorColour(), e2e::kConfiguredCursorColour);
  terminal.Feed("\x1b]12;rgb:ffff/0000/ffff\x1b\\");
  EXPECT_EQ(terminal.CursorColour(), kPlayerCursor);
}

// Sends one key and waits until the game has read it.
::testing::AssertionResult Press(PtySession& game, std::string_view key) {
  if (game.SendAndAwaitRead(key)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the game did not read the key\n" << game.Screen();
}

// The same bytes on a terminal that draws everything the game sends: the picture the
// game meant, which the model's screen is held against.
class Meant {
 public:
  explicit Meant(const PtySession& game) : game_(game), screen_(game.Columns(), game.Rows()) {}

  const Emulator& Screen() {
    screen_.Feed(std::string_view(game_.Output()).substr(fed_));
    fed_ = game_.Output().size();
    return screen_;
  }

 private:
  const PtySession& game_;
  Emulator screen_;
  std::size_t fed_ = 0;
};

bool WaitUntilMeant(PtySession& game, Meant& meant,
                    const std::function<bool(const Emulator&)>& shows,
                    std::chrono::milliseconds timeout = 3s) {
  return game.WaitFor([&] { return shows(meant.Screen()); }, timeout);
}

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The terminal shows every cell and the cursor as the game meant them; else the rows
// that differ, as shown and as meant.
::testing::AssertionResult ShownAsMeant(const PtySession& game, Meant& meant,
                                        std::string_view screen) {
  const Emulator& whole = meant.Screen();
  const std::string difference = e2e::Difference(whole.Take(), game.Take());
  if (difference.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << screen << ": " << difference;
  for (int row = 0; row < game.Rows(); ++row) {
    if (game.Row(row) == whole.Row(row)) continue;
    failure << "\n  row " << row << " shown |" << Trimmed(game.Row(row)) << "|"
            << "\n  meant        |" << Trimmed(whole.Row(row)) << "|";
  }
  return failure;
}

// A new game on `terminal` from the title to the first battle, every screen on the way
// held against the picture the game meant, the rows a missing repeat breaks first
// checked by name.
void PlayToTheFirstBattle(const SessionOptions& terminal) {
  PtySession game(MORVEL_BINARY, terminal);
  Meant meant(game);
  ASSERT_TRUE(WaitUntilMeant(
      game, meant,
      [](const Emulator& screen) {
        return screen.Text(4, kTitleBottomRow, 32) == kTitleEdge &&
               screen.Text(14, 13, 9) == "--EX IT--";
      },
      5s))
      << game.Screen();
  EXPECT_TRUE(ShownAsMeant(game, meant, "title"));
  EXPECT_EQ(game.Text(4, kTitleTopRow, 32), kTitleEdge) << "the title box's top edge";
  EXPECT_EQ(game.Text(4, kTitleBottomRow, 32), kTitleEdge) << "the title box's bottom edge";
  EXPECT_EQ(game.Text(14, kTitleUnderlineRow, 9), kTitleUnderline) << "the line under the box";

  ASSERT_TRUE(Press(game, kZ));
  ASSERT_TRUE(WaitUntilMeant(game, meant, [](const Emulator& screen) {
    return screen.Text(0, 2, 20) == "(within 8 letters) :" && screen.CursorVisible();
  })) << meant.Screen().Screen();
  EXPECT_TRUE(ShownAsMeant(game, meant, "name prompt"));
  game.Send(std::string(kName) + "\r");

  ASSERT_TRUE(WaitUntilMeant(
      game, meant,
      [](const Emulator& screen) {
        return screen.Text(0, 4, 56) == "Try getting back to your village !!! (Enter to continue)";
      },
      5s))
      << meant.Screen().Screen();
  EXPECT_TRUE(ShownAsMeant(game, meant, "story"));
  EXPECT_EQ(game.Text(0, 1, 35), std::string(kName) + ", you are just a villager       ");
  game.Send("\r");

  ASSERT_TRUE(WaitUntilMeant(game, meant, [](const Emulator& screen) {
    return screen.Row(kHelpRow) == Padded(kHelp) && HeroAt(screen, kVillageStart);
  })) << meant.Screen().Screen();
  EXPECT_TRUE(ShownAsMeant(game, meant, "village"));
  EXPECT_EQ(Trimmed(game.Row(kBodyRow)), kVillageGround) << "the village's ground row";

  for (int press = 0; press < kStartUpPresses; ++press) ASSERT_TRUE(Press(game, kRight));
  for (int column = kVillageStart + 1; column <= kForestDoor; ++column) {
    ASSERT_TRUE(Press(game, kRight));
    ASSERT_TRUE(WaitUntilMeant(game, meant,
                               [column](const Emulator& screen) { return HeroAt(screen, column); }))
        << "towards " << column << "\n"
        << meant.Screen().Screen();
  }
  EXPECT_TRUE(ShownAsMeant(game, meant, "village at the forest's door"));
  ASSERT_TRUE(Press(game, kUp));
  ASSERT_TRUE(WaitUntilMeant(game, meant, [](const Emulator& screen) {
    return InForest1(screen) && HeroAt(screen, kForestMiddleDoor);
  })) << meant.Screen().Screen();
  EXPECT_TRUE(ShownAsMeant(game, meant, "forest 1"));

  for (int column = kForestMiddleDoor + 1; column <= kFirstBattleColumn; ++column) {
    ASSERT_TRUE(Press(game, kRight));
  }
  ASSERT_TRUE(WaitUntilMeant(game, meant, [](const Emulator& screen) {
    return screen.Text(11, 2, 5) == "Slime" && BarCells(screen, kEnemyHp) == "##########" &&
           BarCells(screen, kHeroHp) == "##########" && screen.Text(30, 7, 2) == "->";
  })) << meant.Screen().Screen();
  EXPECT_TRUE(ShownAsMeant(game, meant, "battle"));
  EXPECT_EQ(BarCells(game.Shown(), kEnemyHp), "##########") << "the Slime's HP bar";
  EXPECT_EQ(BarCells(game.Shown(), kHeroHp), "##########") << "the hero's HP bar";
}

struct Terminal {
  const char* name;
  SessionOptions (*options)();
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
  *out << terminal.name;
}

class EveryScreen : public ::testing::TestWithParam<Terminal> {};

TEST_P(EveryScreen, ShowsThePlayAsTheGameMeantIt) {
  PlayToTheFirstBattle(GetParam().options());
}

std::string TerminalName(const ::testing::TestParamInfo<Terminal>& info) {
  return info.param.name;
}

// Terminals that draw the repeat or not, answer or not: the play is drawn whole on each.
INSTANTIATE_TEST_SUITE_P(TerminalAnswers, EveryScreen,
                         ::testing::Values(Terminal{"Silent", Silent},
                                           Terminal{"XtermWithoutRepeat", XtermWithoutRepeat},
                                           Terminal{"SilentWithoutRepeat", SilentWithoutRepeat}),
                         TerminalName);

// Answers that come 3 s late reach the game while the player types the name: none of
// their bytes gets into it, and no key is lost or moved.
TEST(TerminalAnswersEndToEnd, LateAnswersAtTheNamePromptLeaveTheNameAsTyped) {
  PtySession game(MORVEL_BINARY, SlowLink());
  ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 5s)) << game.Screen();
  ASSERT_TRUE(game.AnswersHeld()) << "the game asked the terminal nothing";
  ASSERT_TRUE(Press(game, kZ));
  ASSERT_TRUE(game.WaitForText(0, 2, "(within 8 letters) :", 3s)) << game.Screen();
  game.Send("K");
  ASSERT_TRUE(game.WaitForText(20, 2, "K", 1s)) << game.Screen();
  ASSERT_TRUE(game.AnswersHeld()) << "the answers came before the name was begun";

  ASSERT_TRUE(game.WaitFor([&] { return !game.AnswersHeld(); }, 6s));
  game.Send("im");
  EXPECT_TRUE(game.WaitForText(20, 2, "Kim", 1s)) << game.Screen();
  game.Send("\r");
  ASSERT_TRUE(game.WaitForTextAnywhere("(Enter to continue)", 5s))
      << game.Screen() << "\nanswered: " << Visible(game.Answered());
  EXPECT_EQ(game.Text(0, 1, 35), "Kim, you are just a villager       ")
      << "answered: " << Visible(game.Answered());
}

// Every OSC 12 and OSC 112 the game sent, for the failure message.
std::string CursorColourCommands(const std::string& output) {
  std::string commands;
  for (std::size_t at = 0; (at = output.find("\x1b]1", at)) != std::string::npos; ++at) {
    if (output.compare(at, 5, "\x1b]12;") != 0 && output.compare(at, 5, "\x1b]112") != 0) continue;
    const std::size_t end = output.find_first_of("\a\\", at);
    commands += " " + Visible(output.substr(at, end == std::string::npos ? end : end + 1 - at));
  }
  return commands.empty() ? " none" : commands;
}

// The terminal reports the colour its player set; the game shows its own on the name
// field and puts exactly the player's back on the way out, by EXIT and by SIGTERM,
// whichever terminator the answer had.
TEST(TerminalAnswersEndToEnd, ThePlayersCursorColourComesBackAfterExitAndSigterm) {
  struct Way {
    const char* name;
    bool bel;
    bool sigterm;
  };
  const Way ways[] = {
      {"EXIT, answered with BEL", true, false},
      {"EXIT, answered with ST", false, false},
      {"SIGTERM at the name prompt, answered with BEL", true, true},
      {"SIGTERM at the name prompt, answered with ST", false, true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    PtySession game(MORVEL_BINARY, PlayersCursorColour(way.bel));
    ASSERT_TRUE(game.WaitForText(14, 13, "--EX IT--", 5s)) << game.Screen();
    if (way.sigterm) {
      ASSERT_TRUE(Press(game, kZ));
      ASSERT_TRUE(game.WaitForText(0, 2, "(within 8 letters) :", 3s)) << game.Screen();
      EXPECT_TRUE(game.WaitFor([&] { return game.CursorColour() != kPlayerCursor; }, 1s))
          << "the player's colour on the game's name field";
      game.Signal(SIGTERM);
    } else {
      ASSERT_TRUE(Press(game, kDown));
      ASSERT_TRUE(game.WaitForText(4, 13, "      ->  --EX IT--", 2s)) << game.Screen();
      ASSERT_TRUE(Press(game, kZ));
    }
    const e2e::ExitResult end = game.WaitExit(2s);
    EXPECT_TRUE(way.sigterm ? end.KilledBy(SIGTERM) : end.Exited(0)) << end.Describe();
    EXPECT_EQ(game.CursorColour(), kPlayerCursor)
        << "the game sent:" << CursorColourCommands(game.Output())
        << "\nanswered: " << Visible(game.Answered());
  }
}

}  // namespace
