// The terminal of the browser page behind console::Terminal, built instead of the
// POSIX one for WebAssembly. The page (web/page.js) owns the terminal widget and hands
// the game a small host object as Module.host: it takes the game's output bytes, keeps
// the key bytes the widget produces until the game reads them, reports the widget's
// size and its changes, and is told when the game ends. A host that has a `say` is also
// handed the game's words for a screen reader (console::EndWords), for a live region.
//
// The game's loops block (Pause, WaitKey, ReadLine), and a page must never block its
// one thread: every wait here is an asynchronous call that suspends the game (Asyncify
// unwinds the WebAssembly stack), lets the browser handle keys and draw, and resumes
// the game when a key, a resize or the time has come. It runs on the page's main
// thread, so the page needs no worker and no special headers from its server.
//
// A page has no signals: Ctrl+C and Ctrl+Z arrive as key bytes like any other, and the
// key decoder makes them key presses as the console reports them: Ctrl+C is a key the
// game does not use, Ctrl+Z the Z key with Ctrl held. There is no shell to give a screen
// back to either, so no alternate screen.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/process_host.h"
#include "console/render/escape_codes.h"
#include "console/restore_text.h"
#include "console/run_game.h"
#include "console/terminal.h"

// The page's side, as JavaScript run in the page. Each call finds the host the page
// passed to this instance of the game, so a new game after an ended one talks to the
// same widget through a fresh instance. The bodies are JavaScript, which the C++
// formatter would break.
// clang-format off

// Copies the bytes: the widget parses its input later, and the game's output buffer
// is filled again by then.
EM_JS(void, morvel_host_write, (const char* data, std::size_t size), {
  Module["host"]["write"](HEAPU8.slice(data, data + size));
});

// Moves at most `max` waiting key bytes to `buffer`; returns how many.
EM_JS(std::size_t, morvel_host_read, (unsigned char* buffer, std::size_t max), {
  return Module["host"]["read"](HEAPU8, buffer, max);
});

// Suspends the game. A wait for input (`forInput`) ends when input is waiting, the widget
// is resized, or `ms` have passed; with console::kNoDeadline no time ends it, and the page
// sets no timer at all: a screen at rest costs the tab nothing until a key, a resize or
// the "Screen reader" control. A sleep ends when the widget is resized or `ms` have
// passed. 0: time up, 1: input waiting, 2: resized. A callback and no promise: a moving
// screen waits some thirty times a second, and each wait should cost the page as little
// as it can.
EM_JS(int, morvel_host_wait, (std::uint32_t ms, int forInput), {
  return Asyncify.handleSleep(
      (wakeUp) => Module["host"]["wait"](ms >>> 0, forInput != 0, wakeUp));
});

// The widget's size in cells, columns in the high half.
EM_JS(std::uint32_t, morvel_host_size, (), {
  const size = Module["host"]["size"]();
  return ((size.columns << 16) | size.rows) >>> 0;
});

// True once after every change of the widget's size.
EM_JS(int, morvel_host_take_resize, (), {
  return Module["host"]["takeResize"]() ? 1 : 0;
});

// The game is over: the page says so and offers another.
EM_JS(void, morvel_host_ended, (int code), {
  Module["host"]["ended"](code);
});

// The game's words to be read aloud, `size` bytes of UTF-8, for the page's live region:
// handed to the host's `say` when the page gives it one, else dropped.
EM_JS(void, morvel_host_say, (const char* words, std::size_t size), {
  const host = Module["host"];
  if (typeof host["say"] === "function") {
    host["say"](new TextDecoder().decode(HEAPU8.subarray(words, words + size)));
  }
});

// The keys the screen in play takes (console::KeyGuide's number), for the page's key
// guide line: handed to the host's `guide` when the page gives it one.
EM_JS(void, morvel_host_guide, (int guide), {
  const host = Module["host"];
  if (typeof host["guide"] === "function") host["guide"](guide);
});

// Whether the page asks for a still picture (the browser's reduced-motion setting)
// as the game starts.
EM_JS(int, morvel_host_still, (), {
  return Module["host"]["still"] ? 1 : 0;
});

// Never comes back: an ended game stays suspended for good, so nothing of it runs
// again and the page may drop it.
EM_JS(void, morvel_host_park, (), {
  Asyncify.handleSleep(() => {});
});
// clang-format on

namespace console {
namespace {

// Before the widget reports a size (it always does once it is open).
constexpr WindowSize kFallbackSize{120, 30};

// What morvel_host_wait reports.
enum WaitEnd : int { kTimeUp = 0, kInput = 1, kResized = 2 };

class WebTerminal final : public Terminal {
 public:
  WebTerminal() {
    ReadSize();
    // Pasted text marked as such, so that a paste never acts as key presses. The
    // widget shows no other screen, so there is no alternate screen to enter.
    Write(kPasteMarksOn, TextSize(kPasteMarksOn));
  }

  void Write(const char* data, std::size_t size) override {
    if (size == 0) return;
    morvel_host_write(data, size);
  }

  std::size_t Read(unsigned char* buffer, std::size_t max) override {
    const std::size_t got = max == 0 ? 0 : morvel_host_read(buffer, max);
    return got;
  }

  bool WaitInput(std::uint32_t ms) override { return morvel_host_wait(ms, 1) == kInput; }

  bool Sleep(std::uint32_t ms) override { return morvel_host_wait(ms, 0) != kResized; }

  std::uint64_t NowMs() override { return static_cast<std::uint64_t>(emscripten_get_now()); }

  WindowSize Size() override { return size_; }

  bool TakeRepaint() override {
    if (morvel_host_take_resize() == 0) return false;
    ReadSize();
    return true;
  }

  // The widget has no terminfo description to ask, and nothing to be asked: it is the
  // project's own. It fills the erases the renderer sends (ED, EL, ECH) with the
  // current background, repeats a glyph with CSI n b, and holds a picture back inside
  // the synchronized-output marks; the browser tests check the first two on the page's
  // own widget.
  TerminalCapabilities Capabilities() override {
    return {.backColourErase = true, .repeat = true, .synchronizedOutput = true};
  }

  void SetExitRow(std::uint16_t row) override { exitRow_ = row; }

  void Say(const char* words) override { morvel_host_say(words, TextLength(words)); }

  void ShowKeyGuide(std::uint8_t guide) override { morvel_host_guide(guide); }

  // The page's live region reads the words aloud: its picture needs no speech line.
  bool ReadsWordsAloud() override { return true; }

  // The widget is left as a terminal is when a program ends: its own colours, the cursor
  // shown at the start of the row below the picture, synchronized output and bracketed
  // paste off. Then the page takes over.
  [[noreturn]] void Exit(int code) override {
    char text[kRestoreTextSize];
    const char* const end = AppendRestoreText(text, exitRow_, size_, "", true);
    Write(text, static_cast<std::size_t>(end - text));
    morvel_host_ended(code);
    for (;;) morvel_host_park();
  }

 private:
  void ReadSize() {
    const std::uint32_t packed = morvel_host_size();
    const auto columns = static_cast<std::uint16_t>(packed >> 16);
    const auto rows = static_cast<std::uint16_t>(packed & 0xFFFF);
    size_ = columns > 0 && rows > 0 ? WindowSize{columns, rows} : kFallbackSize;
  }

  WindowSize size_ = kFallbackSize;
  int exitRow_ = -1;  // none given yet: the cursor stays where it is
};

}  // namespace

ProcessRoute ProcessHost() {
  static WebTerminal terminal;
  return {&terminal, nullptr};
}

// Nothing to give back before the end: the page resets its widget itself when a game
// stops without ending (web/page.js).
void RestoreProcessTerminal() noexcept {}

// The page's RunGame below catches nothing and never asks for this.
void RestoreOnTerminate() {}

// No safety net of exceptions: the WebAssembly build has exception catching off, so
// the page's handler of an aborted instance (web/page.js) restores the widget and
// says that the game stopped.
void RunGame(void (*game)()) {
  consoleState.stillPicture = morvel_host_still() != 0;
  game();
  ExitProcess(0);
}

}  // namespace console

// The page's "Screen reader" control, turned while a game is on: the page calls it
// between two of the game's waits (Module._morvel_set_screen_reader), never during
// one of its flushes, and then wakes the game so that the next flush shows it.
extern "C" EMSCRIPTEN_KEEPALIVE void morvel_set_screen_reader(int on) {
  console::SetScreenReader(on != 0);
}

// The browser's reduced-motion setting, changed while a game is on: called as the
// Screen reader control's change is, between two of the game's waits.
extern "C" EMSCRIPTEN_KEEPALIVE void morvel_set_still_picture(int on) {
  console::SetStillPicture(on != 0);
}
