// A Terminal for tests: scripted input released one chunk each time the game lets
// time pass, a virtual clock, and every output byte kept. GameTest installs one;
// a screen loop runs until the script is used up and ScriptExhausted is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace testsupport {

// Thrown by Sleep or WaitInput when no chunk is left: the scripted run is over. A
// WaitInput with no deadline lets no virtual time pass: it ends with the next chunk.
// Not a std::exception, so no handler in the game can swallow it by accident.
struct ScriptExhausted {};

// Thrown by Exit: the game ended the process with `code`.
struct ProcessExited {
  int code;
};

class ScriptedTerminal : public console::Terminal {
 public:
  explicit ScriptedTerminal(std::uint16_t columns = 120, std::uint16_t rows = 30);

  // Replaces the remaining input with these chunks of raw terminal bytes. Each Sleep
  // and each WaitInput releases the next chunk into the pending input.
  void Script(std::vector<std::string> chunks);
  // Adds chunks behind the ones not yet released.
  void Append(std::vector<std::string> chunks);
  // Chunks not yet released.
  std::size_t ChunksLeft() const { return chunks_.size() - next_; }
  // From now on, a Sleep or WaitInput with no chunk left finds the terminal gone:
  // WaitInput reports input and Read delivers none (end of input).
  void HangUp() { hungUp_ = true; }
  // A new window size; the next TakeRepaint reports it, as after SIGWINCH.
  void Resize(std::uint16_t columns, std::uint16_t rows);
  // Asks for a repaint as a resume after suspend does.
  void RequestRepaint() { repaint_ = true; }

  void Write(const char* data, std::size_t size) override;
  std::size_t Read(unsigned char* buffer, std::size_t max) override;
  bool WaitInput(std::uint32_t ms) override;
  bool Sleep(std::uint32_t ms) override;
  std::uint64_t NowMs() override { return clock; }
  console::WindowSize Size() override { return size_; }
  bool TakeRepaint() override;
  void SetExitRow(std::uint16_t row) override { exitRow = row; }
  [[noreturn]] void Exit(int code) override;
  // With `asks`, as the POSIX terminal's: what `capabilities` describes, as far as
  // the answers scripted among the input confirm it; without, `capabilities`.
  console::TerminalCapabilities Capabilities() override;
  void Answered(const console::TerminalAnswers& found) override;
  bool AwaitsAnswers() override { return asks && !answers.hasAttributes; }
  void Say(const char* words) override {
    if (onSay) onSay(words);
  }
  bool ReadsWordsAloud() override { return readsWordsAloud; }
  void ShowKeyGuide(std::uint8_t guide) override { keyGuides.push_back(guide); }

  std::string output;                 // every byte written, in order
  std::size_t writeCalls = 0;         // how many Write calls made it
  std::string pending;                // released input not yet read
  std::uint64_t clock = 0;            // virtual milliseconds
  std::vector<std::uint32_t> sleeps;  // every Sleep's length, in order
  // Every WaitInput's time limit, in order (console::kNoDeadline: none); with `sleeps`
  // the timed wakes a screen asks for.
  std::vector<std::uint32_t> waits;
  int exitRow = -1;                            // last SetExitRow
  console::TerminalCapabilities capabilities;  // what the renderer may send (none)
  // The terminal asked the questions the POSIX terminal asks, and what came of them.
  bool asks = false;
  console::TerminalAnswers answers;
  // Called by every Sleep before it releases a chunk, with the pause's length: the
  // moment a frame's picture is complete, for tests that watch every frame. A Resize
  // or RequestRepaint made here cuts the sleep short, as a signal would.
  std::function<void(std::uint32_t)> onSleep;
  // Called by every WaitInput before it releases a chunk, with its time limit; a
  // Resize or RequestRepaint made here comes during the wait.
  std::function<void(std::uint32_t)> onWait;
  // Called after every Read that delivered bytes: input that arrives right then.
  std::function<void()> onRead;
  // Called with the game's words for a screen reader (console::EndWords).
  std::function<void(const char*)> onSay;
  // Called with the bytes of every Write, after they are kept in `output`.
  std::function<void(std::string_view)> onWrite;
  // Whether Say reaches a reader, as on the page (then no speech line is shown).
  bool readsWordsAloud = false;
  // Every key guide the layer told, in order (console::KeyGuide's numbers).
  std::vector<std::uint8_t> keyGuides;

 private:
  void Release();

  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
  console::WindowSize size_;
  bool repaint_ = false;
  bool hungUp_ = false;
};

}  // namespace testsupport
