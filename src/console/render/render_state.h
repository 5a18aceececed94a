// What the renderer keeps and what one flush builds, as plain data: the storage, the
// pen, what the terminal is known to show and the flush's draft. The renderer's entry
// (renderer.h) holds them, and its parts (render_flush.h and the headers that build
// on it) work on them; neither includes the other, both include this.
#pragma once

#include <cstddef>

#include "console/notice.h"
#include "console/render/escape_codes.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"

namespace console {

// A flush longer than this is a new picture and could tear: it is sent inside the
// synchronized-output marks.
inline constexpr std::size_t kSyncThreshold = 256;
inline constexpr std::size_t kOutputCapacity = 64 * 1024;

// Room kept free at the head of each flush's output for what a large flush starts
// with: the synchronized-output mark and the hidden cursor.
inline constexpr std::size_t kOutputHead = TextSize(kSyncBegin) + TextSize(kHideCursor);

// The renderer's large parts, 1 MB and 64 KB: apart from its small state so that
// they stay zeroed storage (no initialised data in the program, no pages until
// touched) and are never copied.
struct RendererStorage {
  // What the terminal shows; `written` false means unknown. Only the window's part is
  // kept: every change of the window clears the terminal. A blank shows only its
  // background, so a blank here may hold any foreground: the model's, once the
  // terminal shows what the model has (then a row that did not change compares
  // equal as a whole).
  Cell sent[kMaxRows][kMaxColumns];
  // The output of one flush, from kOutputHead on.
  char out[kOutputCapacity];
};

// Where the terminal's cursor is and the colours it draws in (-1: unknown), and the
// lowest row drawn so far (-1: none): what drawing a change moves on, and what a
// second way of drawing the same change starts over from.
struct Pen {
  int column = -1;
  int row = -1;
  int attribute = -1;
  int lowestRow = -1;
};

// What the terminal is known to show, kept from one flush to the next.
struct KnownTerminal {
  explicit constexpr KnownTerminal(Cell (*rows)[kMaxColumns]) : sent(rows) {}

  Cell (*sent)[kMaxColumns];  // the storage's rows
  Pen pen;                    // the cursor, the colours, the lowest row drawn
  int cursorShown = -1;       // 1 shown, 0 hidden, -1 unknown
  bool clearFirst = true;     // the next flush starts by clearing the terminal
  NoticeUp notice;            // the "too small" notice is up instead of the picture
  int exitRow = -1;           // last row given to Terminal::SetExitRow (-1 none)
  // The blank under the shown cursor that the last flush wrote as a space (-1: none).
  int spaceColumn = -1;
  int spaceRow = -1;
};

// The flush under construction: each flush starts a new one.
struct Draft {
  explicit constexpr Draft(char* output) : out(output) {}

  char* out;                            // the storage's output
  std::size_t used = kOutputHead;       // the end of the output
  bool pieceSent = false;               // part of the output already went out
  TerminalCapabilities capabilities{};  // what the terminal can do beyond the safe set
  // Where the model's blank tail begins: from (tailRow, tailColumn) to the window's
  // end every cell of the model is a blank in background tailBackground, so one erase
  // below clears it all. tailRow -1: no such tail, or none an erase can clear (no
  // back-colour erase, or a model smaller than the window). Looked for once per
  // flush, when the first changed row is drawn (tailKnown).
  int tailRow = -1;
  int tailColumn = 0;
  int tailBackground = 0;
  bool tailKnown = false;
  // The second ways of the trials being drawn (render_trials.cpp). A second way may
  // yet be taken back, so none of it goes out: where it would fill the output, the
  // rest of its bytes are dropped (secondWayFull) and its trial keeps the first way.
  int secondWays = 0;
  bool secondWayFull = false;
};

}  // namespace console
