// The console layer's own state and what its pieces share: the operations the game
// calls (console.cpp), the line editor (line_editor.cpp) and the game's words
// (spoken_words.cpp). One Layer holds everything of the layer apart from consoleState,
// so a fresh layer is one assignment; the game's include path does not reach it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/keys/key_decoder.h"
#include "console/keys/key_queue.h"
#include "console/notice.h"
#include "console/render/renderer.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"
#include "console/windows/cell_console.h"

namespace console {

// The large grids of the screen model, the renderer and a cell console: zeroed
// storage for the process (console.cpp), outside the Layer so that a fresh layer
// never copies them.
extern ScreenCells screenCells;
extern RendererStorage rendererStorage;
extern CellConsoleStorage cellConsoleStorage;

// The words gathered for a screen reader hold at most this many of the code page's
// bytes; the longest sentence the game says (a blow with the hit points after it) is
// about a hundred.
inline constexpr std::size_t kWordsCapacity = 256;

// Where a terminal's screen reader finds the game's words (speech_line.cpp): the rows
// below the game's 18, or its last row in a window of 18. What it shows and what is
// still to come.
struct SpeechLine {
  // A screen with a focus is up (SetFocus since the last ClearScreen): its words go
  // on the line. A text screen's words are its own text.
  bool up = false;
  // The sentences ended since the line last spoke, one blank between them.
  char due[kWordsCapacity] = {};
  std::size_t dueLength = 0;
  // What the line shows from (0, row) on, up to the cell after its last character,
  // where the cursor rests.
  int row = -1;  // -1: nothing said since it came up
  int endColumn = 0;
  int endRow = 0;
};

// Input is read in small pieces, and no more than this per call, so a flood of
// bytes cannot hold up a frame.
inline constexpr std::size_t kReadChunk = 256;
inline constexpr std::size_t kReadLimit = 4096;
// Pasted text is no key press, so a poll inside a paste goes on reading and dropping
// it up to this much: a 10 MB paste is gone in a few frames, not thousands, and the
// key typed after it acts at once. Bounded, so an endless flood still cannot hold a
// frame for ever.
inline constexpr std::size_t kPasteReadLimit = std::size_t{1} << 20;

// The layer's own state apart from consoleState, with its values at process start:
// a fresh layer is one assignment of a fresh Layer.
struct Layer {
  Terminal* installed = nullptr;          // from UseTerminal
  CellConsole* installedCells = nullptr;  // from UseCellConsole
  // Once ConsoleInit has run: the host in use, and the route the picture takes to
  // the player, exactly one of the two set.
  Host* host = nullptr;
  Terminal* terminal = nullptr;
  CellConsole* cells = nullptr;
  WindowSize window{kMinColumns, kMinRows};
  char numberText[13] = {};  // WriteUnsigned builds its digits here, from the right
  ScreenBuffer screen{screenCells};
  Renderer renderer{rendererStorage};
  CellPresenter presenter{cellConsoleStorage};
  // A byte terminal's bytes become keys here; an escape sequence or a character
  // only partly read waits in it for the rest.
  KeyDecoder decoder;
  // The complete keys not yet taken: the decoder's, or a cell console's records as
  // they come, so both routes' keys are taken alike.
  KeyQueue keys;
  // The game's words since BeginWords, as the code page's bytes, blanks run together.
  bool gatheringWords = false;
  char words[kWordsCapacity] = {};
  std::size_t wordsLength = 0;
  SpeechLine speech;
  // The window size whose small-window notice was last said.
  NoticeUp noticeSaid;
  // The focus the game last set, kept with the screen reader off too, so that turning
  // it on during a game finds the cursor's place at once, not at the game's next
  // SetFocus, which on a screen at rest comes only after a key. -1: none since the
  // last ClearScreen.
  int gameFocusColumn = -1;
  int gameFocusRow = -1;
  // A line is being read: its cursor is shown whatever the screen reader's state.
  bool readingLine = false;
  // The key guide the game set for its screen, and the one the host was last told
  // (key_guide.cpp): a message's wait shows its own and then the screen's again.
  KeyGuide keyGuide = KeyGuide::kNone;
  KeyGuide shownKeyGuide = KeyGuide::kNone;
  // The guide of the moment, the screen's or a message's: told again when the
  // small-window notice, which names none, gives way to the picture.
  KeyGuide wantedKeyGuide = KeyGuide::kNone;
  // The first picture looked for the terminal's answers already waiting (Present).
  bool lookedForAnswers = false;
  // The small-window notice stood in for the picture at the last look (Present): a key
  // read before the picture is back was pressed unseen.
  bool noticeShown = false;
  // A paste begun under the notice: its text is dropped to its end, however many reads
  // it takes, so none of it reaches a line typed after the picture is back.
  bool unseenPaste = false;
  // The PollKeys in a row that found no key press. A frame draws from the game's
  // variables and what the frame before left (the colour it ended in): after two
  // frames with no key the next draws what the last one drew (PauseFrames).
  std::uint32_t quietPolls = 0;
  // PauseFrames is resting until a key.
  bool resting = false;
  // The screen reader's mode or the still picture was switched (SetScreenReader,
  // SetStillPicture): a rest ends, so the screen composes its picture anew.
  bool settingsChanged = false;
};
extern constinit Layer layer;

// --- console.cpp ---

// Takes the host (ConsoleInit) unless the layer is ready.
void EnsureReady();

// Brings the terminal or the cell console in line with the model; the small-window
// notice is said once for each size, and the speech line speaks what is due.
void Present();

// A resumed or resized terminal: the model takes the window's new size and the next
// flush sends everything again.
void FollowWindow();

// One flush of the model to the player, by whichever route the host takes.
void Show();

// While the small-window notice shows the player sees no game, so no key acts: the
// keys read then are dropped, not kept for later. True when the notice is up, or the
// window, at the host's latest size (taken now), has just become too small for the
// game.
bool KeysUnseen();

// Drops the keys read while the player could not see the game; a paste still coming
// is dropped to its end.
void DropUnseenKeys();

// The next key in the layer's queue, less the rest of a paste begun under the notice.
bool TakeSeenKey(KeyRecord& key);

// How long a wait for input may last: no time at all, unless the decoder holds a
// sequence begun (a lone Escape so far) that only time can end.
std::uint32_t InputWaitLimit();

// Reads what is waiting, at most `limit` bytes (a cell console's keys: at most one
// chunk's worth of records), into the layer's key queue; returns the count.
std::size_t ReadWaiting(std::size_t limit = kReadLimit);

// --- key_guide.cpp ---

// Tells the host the guide if it is not the one it was last told (none while the
// small-window notice shows); nothing before the console is taken.
void ShowGuide(KeyGuide guide);

// While a message waits (WaitKey) the guide says any key; after it, the screen's again.
struct GuideDuringMessage {
  GuideDuringMessage();
  ~GuideDuringMessage();
  GuideDuringMessage(const GuideDuringMessage&) = delete;
  GuideDuringMessage& operator=(const GuideDuringMessage&) = delete;
};

// --- spoken_words.cpp ---

// A cursor move while words are gathered: one blank between words, none at the start
// and never two in a row.
void GatherBlank();

// Text the game writes while words are gathered: each byte as the glyph the screen
// shows for it, line breaks as blanks.
void GatherWords(const char* text);

// The small-window notice in words, once for each size it names.
void SayNotice();

// --- speech_line.cpp ---

// The game's words go on the speech line: the screen reader's mode on a host that
// does not read them aloud itself, on a screen with a focus.
bool SpeechLineShown();

// A sentence for the speech line, as the code page's bytes, shown at the next look at
// the screen (it joins any other not shown yet).
void QueueSentence(const char* bytes, std::size_t length);

// Present while the speech line is shown: a sentence that is due is spoken in two
// writes, the picture first and the sentence a moment later.
void PresentSpeech();

// The screen reader's mode turned off: the line's sentence goes, and nothing more
// comes to it.
void TakeDownSpeechLine();

// The terminal the renderer draws on: the host's own, or for a terminal's screen
// reader a view of it that never erases (speech_line.cpp says why).
Terminal& RendererTerminal();

}  // namespace console
