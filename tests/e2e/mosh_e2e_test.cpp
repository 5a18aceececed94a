// The game played through mosh itself (Debian's mosh): mosh-server on the loopback
// address runs the built game with TERM=xterm-256color, mosh-client in a
// pseudo-terminal draws what mosh's own terminal shows. That terminal answers the
// game's questions itself and draws no repeat, so the rows with long runs of one glyph
// show whether the game believed TERM or asked.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "harness/mosh_session.h"
#include "harness/route.h"

namespace {

using namespace std::chrono_literals;
using e2e::PtySession;

using namespace e2e::route;

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Waits until `whole` holds on the client's screen; else the rows it drew instead.
::testing::AssertionResult DrawnWhole(PtySession& client, const std::function<bool()>& whole,
                                      std::initializer_list<int> rows) {
  if (client.WaitFor(whole, 2s)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (int row : rows) failure << "\n  row " << row << " |" << Trimmed(client.Row(row)) << "|";
  return failure;
}

TEST(MoshEndToEnd, TitleVillageAndBattleDrawnWhole) {
  e2e::MoshOptions options;
  options.server = MORVEL_MOSH_SERVER;
  options.client = MORVEL_MOSH_CLIENT;
  e2e::MoshSession mosh(MORVEL_BINARY, options);
  PtySession& client = mosh.Client();

  ASSERT_TRUE(client.WaitForTextAnywhere("EX IT", 10s)) << client.Screen();
  EXPECT_TRUE(DrawnWhole(client,
                         [&] {
                           return client.Text(4, kTitleTopRow, 32) == kTitleEdge &&
                                  client.Text(4, kTitleBottomRow, 32) == kTitleEdge &&
                                  client.Text(14, kTitleUnderlineRow, 9) == kTitleUnderline;
                         },
                         {kTitleTopRow, kTitleBottomRow, kTitleUnderlineRow}))
      << "the title box";

  ASSERT_TRUE(mosh.SendAndAwaitRead(kZ));
  ASSERT_TRUE(client.WaitForTextAnywhere("(within 8 letters) :", 3s)) << client.Screen();
  client.Send(std::string(kName) + "\r");
  ASSERT_TRUE(client.WaitForTextAnywhere("(Enter to continue)", 5s)) << client.Screen();
  client.Send("\r");

  ASSERT_TRUE(client.WaitForTextAnywhere("To forest", 3s)) << client.Screen();
  EXPECT_TRUE(DrawnWhole(client, [&] { return Trimmed(client.Row(kBodyRow)) == kVillageGround; },
                         {kBodyRow}))
      << "the village's ground";

  // To the forest's door and into Forest 1, then on to the first battle: each key
  // read by the game before the next is typed, whatever the screen shows.
  const int presses = kStartUpPresses + (kForestDoor - kVillageStart);
  for (int press = 0; press < presses; ++press) ASSERT_TRUE(mosh.SendAndAwaitRead(kRight));
  ASSERT_TRUE(mosh.SendAndAwaitRead(kUp));
  for (int column = kForestMiddleDoor + 1; column <= kFirstBattleColumn; ++column) {
    ASSERT_TRUE(mosh.SendAndAwaitRead(kRight));
  }
  ASSERT_TRUE(client.WaitForTextAnywhere("Slime", 3s)) << client.Screen();
  EXPECT_TRUE(DrawnWhole(client,
                         [&] {
                           return BarCells(client.Shown(), kEnemyHp) == "##########" &&
                                  BarCells(client.Shown(), kHeroHp) == "##########";
                         },
                         {kEnemyHp.row, kHeroHp.row}))
      << "the HP bars: the Slime's " << BarCells(client.Shown(), kEnemyHp) << ", the hero's "
      << BarCells(client.Shown(), kHeroHp);
}

}  // namespace
