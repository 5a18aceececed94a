// A random soak: whole games, from the title through naming, the village, the maze
// and its battles, played by a stream of random key presses and garbage bytes. After
// every frame the game's invariants are checked: the hero's column, his hit points
// and mana, the zone, and that the screens nest only along the maze's doors.
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "battle/battle_screen.h"
#include "console/console_testing.h"
#include "front/front.h"
#include "state/game_state.h"
#include "support/game_test.h"
#include "support/keys.h"
#include "support/scripted_terminal.h"
#include "world/forest.h"
#include "world/village.h"

namespace {

using testsupport::GameTest;

constexpr long kKeyPresses = 100000;
// The village, six more screens (village, Forest 1, 3, 4, 5, 7, Castle) and a battle.
constexpr std::size_t kDeepestChain = 8;

enum class Screen {
  kUnknown,  // title, naming, stories, or a picture half drawn
  kVillage,
  kForest1,
  kForest2,
  kForest3,
  kForest4,
  kForest5,
  kForest6,
  kForest7,
  kSlimeHome,
  kCemetery,
  kCastle,
  kBattle,
};

bool IsForest(Screen s) {
  return s >= Screen::kForest1 && s <= Screen::kForest7;
}

// The doors that lead on: every way one screen's loop calls another's.
bool LeadsTo(Screen from, Screen to) {
  using S = Screen;
  switch (from) {
    case S::kVillage:
      return to == S::kForest1;
    case S::kForest1:
      return to == S::kForest2 || to == S::kForest3;
    case S::kForest2:
      return to == S::kForest4 || to == S::kSlimeHome;
    case S::kForest3:
      return to == S::kForest4 || to == S::kForest6;
    case S::kForest4:
      return to == S::kForest5 || to == S::kCemetery;
    case S::kForest5:
    case S::kForest6:
      return to == S::kForest7;
    case S::kForest7:
      return to == S::kCastle;
    default:
      return false;
  }
}

// A random player. Most of the time it walks to a door of the screen on view and
// presses Up, so that games reach deep into the maze; the rest is noise: stray
// arrows, Z, Enter, letters, and bytes that no key sends.
class Player {
 public:
  explicit Player(std::uint32_t seed) : random_(seed) {}

  void NewGame() {
    goal_ = -1;
    tookDoor_ = false;
  }

  std::vector<std::string> TitleAndNaming() {
    std::vector<std::string> chunks;
    for (int n = Below(4); n > 0; --n) chunks.push_back(Below(2) == 0 ? keys::kDown : keys::kUp);
    chunks.push_back(keys::kZ);  // START, or EXIT when Down came last
    chunks.push_back(Name() + "\r");
    // The intro's three pauses, then the Enter that leaves it.
    chunks.insert(chunks.end(), {"", Noise(), "", keys::kEnter});
    return chunks;
  }

  // The key for the frame about to be read, on `shown` with the hero on `column`.
  std::string MapKey(Screen shown, int column) {
    if (tookDoor_) {
      // A door's frame draws nothing; wait one frame for the screen behind it.
      tookDoor_ = false;
      return "";
    }
    if (Below(100) < 8) return Noise();
    if (goal_ < 0) goal_ = PickDoor(shown);
    if (column < goal_) return keys::kRight;
    if (column > goal_) return keys::kLeft;
    goal_ = -1;
    tookDoor_ = true;
    return keys::kUp;
  }

  std::string BattleKey() {
    const int kind = Below(100);
    if (kind < 40) return keys::kZ;
    if (kind < 90) {
      static const char* const kArrows[] = {keys::kUp, keys::kDown, keys::kLeft, keys::kRight};
      return kArrows[Below(4)];
    }
    return Noise();
  }

  std::string AnyKey() { return Below(2) == 0 ? keys::kZ : Noise(); }

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

 private:
  int PickDoor(Screen shown) {
    const int roll = Below(100);
    switch (shown) {
      case Screen::kVillage:
        return roll < 85 ? 48 : 4 + Below(47);
      case Screen::kSlimeHome:
        return roll < 30 ? 23 : 49;
      case Screen::kCemetery:
        return 49;
      case Screen::kCastle:
        return roll < 60 ? 21 + Below(7) : 6;
      default:  // the forest: on, mostly, and now and then back or anywhere
        if (roll < 42) return 49;
        if (roll < 84) return 4;
        if (roll < 94) return 29;
        return 4 + Below(47);
    }
  }

  std::string Name() {
    if (Below(4) == 0) return "test";
    std::string name;
    for (int length = Below(41); length > 0; --length) {
      name += static_cast<char>(Below(5) == 0 ? 0x20 + Below(95) : 'a' + Below(26));
    }
    return name;
  }

  std::string Noise() {
    static const char* const kNoise[] = {
        keys::kZ,           keys::kEnter, keys::kDown, "q",         "",     "\x1b[2J",
        "\x1b]0;title\x07", "\x9b",       "\xff\xfe",  "\x1b[1;5A", "\x1b", "\x1b[200~zz\x1b[201~",
        "\x1b[<0;10;10M",   "\x03",       "\xc3\xa9",  keys::kAppUp};
    std::string bytes = kNoise[Below(16)];
    if (Below(4) == 0) {
      for (int n = 1 + Below(6); n > 0; --n) bytes += static_cast<char>(Below(256));
    }
    return bytes;
  }

  std::mt19937 random_;
  int goal_ = -1;          // the column the player walks to, -1 for none yet
  bool tookDoor_ = false;  // Up was just pressed on the goal
};

struct SoakFailure {};

class SoakTest : public GameTest {
 protected:
  Screen Identify() const {
    if (Matches(battle::battleArt, {1, 10})) return Screen::kBattle;
    // The rows above the hero, all but the depth-mark row.
    const std::initializer_list<int> mapRows = {1, 2, 4, 5, 6, 7, 8};
    if (Matches(world::villageArt, mapRows)) return Screen::kVillage;
    if (Matches(world::slimeHomeArt, mapRows)) return Screen::kSlimeHome;
    if (Matches(world::cemeteryArt, mapRows)) return Screen::kCemetery;
    if (Matches(world::castleArt, mapRows)) return Screen::kCastle;
    if (Matches(world::forestArt, mapRows)) {
      int marks = 0;
      while (marks < 8 && Char(26 + marks, 3) == '@') ++marks;
      if (marks >= 1 && marks <= 7) {
        return static_cast<Screen>(static_cast<int>(Screen::kForest1) + marks - 1);
      }
    }
    return Screen::kUnknown;
  }

  bool Matches(const state::ArtTable& art, std::initializer_list<int> screenRows) const {
    for (int row : screenRows) {
      const std::string text = art.rows[row - 1];
      if (Row(row).compare(4, text.size(), text) != 0) return false;
    }
    return true;
  }

  [[noreturn]] void Fail(const std::string& what) {
    std::ostringstream message;
    message << "game " << game_ << ", frame " << frames_ << ": " << what << " (heroX "
            << int(state::movement.heroX) << ", hp " << state::hero.heroHp << "/"
            << state::hero.heroMaxHp << ", mana " << state::hero.heroMana << ", zone "
            << int(state::encounters.zone) << ", chain of " << chain_.size() << ")";
    failure_ = message.str();
    throw SoakFailure{};
  }

  // Follows the screen on view: a new screen is a door taken, the one before it on
  // the chain a return; anything else is a screen the maze cannot reach from here.
  void Follow(Screen shown) {
    if (chain_.empty()) {
      if (shown != Screen::kVillage) Fail("the world did not begin in the village");
      chain_.push_back(shown);
    }
    if (shown == chain_.back()) return;
    if (shown == Screen::kBattle) {
      if (chain_.back() == Screen::kVillage) Fail("a battle in the village");
      chain_.push_back(shown);
    } else {
      if (chain_.back() == Screen::kBattle) {
        chain_.pop_back();  // the move that started it may have gone through a door
        if (shown == chain_.back()) return;
      }
      if (chain_.size() >= 2 && shown == chain_[chain_.size() - 2]) {
        chain_.pop_back();
      } else if (LeadsTo(chain_.back(), shown)) {
        chain_.push_back(shown);
      } else {
        Fail("screen " + std::to_string(static_cast<int>(shown)) + " after " +
             std::to_string(static_cast<int>(chain_.back())));
      }
    }
    if (chain_.size() > kDeepestChain) Fail("screens nested deeper than the maze");
    if (chain_.size() > deepest_) deepest_ = chain_.size();
  }

  // Checks the frame whose picture is complete at this pause; returns what it shows.
  Screen Observe(std::uint32_t ms) {
    // Map frames pause 30 ms, the battle 30 and 5 ms; the rest are messages and stories.
    if (ms != 30 && ms != 5) return Screen::kUnknown;
    ++frames_;
    const Screen shown = Identify();
    if (shown == Screen::kUnknown) return shown;
    Follow(shown);

    const state::HeroState& hero = state::hero;
    if (hero.heroHp < 1 || hero.heroHp > hero.heroMaxHp) Fail("hit points out of range");
    if (hero.heroMana > 5) Fail("mana out of range");
    if (shown == Screen::kBattle) {
      ++battleFrames_;
      return shown;
    }
    // A frame that took a door drew nothing: the picture still shows the screen
    // before it, while the hero's column and the zone already are the next one's.
    if (afterUp_) return shown;
    // Between moves; a battle inside a move sees the column before the clamp.
    const std::uint8_t x = state::movement.heroX;
    if (x < 4 || x > 50) Fail("hero column out of range");
    if ((shown == Screen::kVillage || IsForest(shown)) &&
        state::encounters.zone != state::Zone::kForest) {
      Fail("zone not 0 in the village or forest");
    }
    return shown;
  }

  // Every pause: check the frame, then give the game its next key while the game's
  // budget lasts. When it is spent the script runs out and the game is over.
  void OnPause(std::uint32_t ms) {
    const Screen shown = Observe(ms);
    if (terminal().ChunksLeft() > 0 || budget_ <= 0) return;
    std::vector<std::string> next;
    if (ms >= 100) {
      next = {"", keys::kEnter};  // a story: its pause, then the Enter it waits for
    } else if (ms == 30 && shown != Screen::kBattle && shown != Screen::kUnknown) {
      next = {player_.MapKey(shown, state::movement.heroX)};
    } else if (ms == 30 || ms == 5) {
      next = {player_.BattleKey()};
    } else {
      next = {player_.AnyKey()};  // a message waiting for any key
    }
    afterUp_ = false;
    for (const std::string& chunk : next) {
      if (!chunk.empty()) ++presses_;
      if (chunk.find(keys::kUp) != std::string::npos ||
          chunk.find(keys::kAppUp) != std::string::npos) {
        afterUp_ = true;
      }
    }
    --budget_;
    appended_ = true;
    terminal().Append(std::move(next));

    // The captured output is of no use here; keep memory flat.
    if (terminal().output.size() > (1u << 20)) terminal().output.clear();
    if (terminal().sleeps.size() > 4096) terminal().sleeps.clear();
  }

  Player player_{20240611};
  std::vector<Screen> chain_;
  std::string failure_;
  int budget_ = 0;         // key presses the running game may still get
  bool appended_ = false;  // the game got past its opening script
  bool afterUp_ = false;   // the key just given may have taken a door
  int game_ = 0;
  long presses_ = 0;
  long frames_ = 0;
  long battleFrames_ = 0;
  std::size_t deepest_ = 0;
};

TEST_F(SoakTest, RandomKeysKeepTheGameInRange) {
  terminal().onSleep = [this](std::uint32_t ms) { OnPause(ms); };
  // A wait for a key outside a line: a map or a battle at rest, as one frame's pause,
  // or a message.
  terminal().onWait = [this](std::uint32_t) {
    if (console::testing::Screen().cursorVisible) return;
    OnPause(console::testing::Resting() ? 30 : 10);
  };

  while (presses_ < kKeyPresses) {
    ++game_;
    StartFresh();                // a fresh game: state, console and screen as at process start
    terminal().pending.clear();  // keys the last game left unread
    chain_.clear();
    afterUp_ = false;
    player_.NewGame();
    budget_ = 300 + player_.Below(6000);

    appended_ = false;
    const std::vector<std::string> opening = player_.TitleAndNaming();
    Script(opening);
    try {
      RunUntilExhausted(front::GameMain);
    } catch (const testsupport::ProcessExited& exited) {
      ASSERT_EQ(exited.code, 0) << "game " << game_;
    } catch (const SoakFailure&) {
      FAIL() << failure_;
    }
    // Of the opening, only what was read counts (EXIT on the title ends it early).
    const std::size_t read = appended_ ? opening.size() : opening.size() - terminal().ChunksLeft();
    for (std::size_t i = 0; i < read; ++i) {
      if (!opening[i].empty()) ++presses_;
    }
  }

  // The soak is only worth its time if it went where the invariants matter.
  EXPECT_GT(battleFrames_, 0) << "no battle was fought";
  EXPECT_EQ(deepest_, kDeepestChain) << "the deepest screens were never reached";
  std::printf("soak: %d games, %ld key presses, %ld frames (%ld in battle)\n", game_, presses_,
              frames_, battleFrames_);
}

}  // namespace
