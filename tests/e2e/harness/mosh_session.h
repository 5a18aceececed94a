// A program played through mosh, as a player on a flaky connection plays the game:
// mosh-server on the loopback address runs it on a terminal of mosh's own, and
// mosh-client, in a PtySession, draws what mosh's terminal shows. Everything the
// program writes goes through mosh's terminal emulator, which answers its questions
// itself and draws only what it knows; what the client draws is read back through the
// harness's emulator, as from any PtySession.
//
//   MoshSession mosh(MORVEL_BINARY, {.server = "/usr/bin/mosh-server", ...});
//   mosh.Client().WaitForTextAnywhere("...", 5s);   // the screen mosh-client drew
//   mosh.SendAndAwaitRead(keys);                    // typed, and read by the program
//
// mosh-server starts the program only when the client connects, and detaches from
// its starter: the session becomes the reaper of its orphans so that the server, and
// the program after it, are ended and reaped by their ids when the session goes.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harness/pty_session.h"

namespace e2e {

struct MoshOptions {
  std::string server = "/usr/bin/mosh-server";
  std::string client = "/usr/bin/mosh-client";
  std::vector<std::string> args;  // the program's, after its argv[0]
  // mosh-client's window, which mosh-server gives the program's terminal.
  int columns = 120;
  int rows = 30;
};

class MoshSession {
 public:
  // Starts the server and connects the client; throws with the server's words when it
  // does not start (no UTF-8 locale, no mosh installed).
  explicit MoshSession(const std::string& program, MoshOptions options = {});
  ~MoshSession();
  MoshSession(const MoshSession&) = delete;
  MoshSession& operator=(const MoshSession&) = delete;

  // mosh-client on its pseudo-terminal: its screen, and where keys are typed.
  PtySession& Client() { return *client_; }
  pid_t Server() const { return server_; }
  // The program, once mosh-server has started it for the client (waiting up to
  // `timeout` for that); -1 when it has not.
  pid_t Program(milliseconds timeout = milliseconds(5000));
  // Types a key into the client and waits until the program has read it (its count of
  // bytes read, as PtySession::SendAndAwaitRead).
  bool SendAndAwaitRead(std::string_view key, milliseconds timeout = milliseconds(3000));

 private:
  pid_t server_ = -1;
  pid_t program_ = -1;
  std::unique_ptr<PtySession> client_;
};

}  // namespace e2e
