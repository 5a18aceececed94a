// The renderer's entry, the top of its files: each flush started and ended here, the
// terminal cleared, the small-window notice shown, and the picture handed to the
// trials (render_trials.cpp) below, which draw it through the rows
// (render_rows.cpp) and the output (render_output.cpp). Nothing below calls back up.
#include "console/render/renderer.h"

#include <algorithm>

#include "console/notice.h"
#include "console/render/escape_codes.h"
#include "console/render/render_flush.h"
#include "console/render/render_rows.h"
#include "console/render/render_trials.h"

namespace console {

namespace {

using render::AdvanceCursor;
using render::Append;
using render::DrawChanges;
using render::DrawNewPicture;
using render::Flush;
using render::IsBlank;
using render::kFewCells;
using render::MarkDrawn;
using render::MoveTo;
using render::RowChanged;
using render::SendRest;
using render::SetAttribute;
using render::SetColoursFor;

// Every cell of the window unknown, so every written one is sent again.
void ForgetAll(Flush& f) {
  for (int row = 0; row < f.rows; ++row) {
    for (int column = 0; column < f.columns; ++column) f.known.sent[row][column].written = false;
  }
}

// Starts from a known terminal. Where an erase fills with the current background, it
// is cleared in the start attribute, so the window is the console's black at once;
// elsewhere it is cleared in its own colours (which may be a light theme's white)
// and the game's black blanks are then painted as cells like any other.
void ClearTerminal(Flush& f) {
  Cell blank{' ', true, kTerminalColours};
  if (f.draft.capabilities.backColourErase) {
    Append(f, kClearInBlack);
    blank = kBlankCell;
  } else {
    Append(f, kClearInOwnColours);
  }
  f.known.pen.attribute = blank.attribute;
  f.known.pen.column = 0;
  f.known.pen.row = 0;
  // Only the window's cells: a larger window comes with another clear.
  const int rows = std::min<int>(f.window.rows, kMaxRows);
  const int columns = std::min<int>(f.window.columns, kMaxColumns);
  for (int row = 0; row < rows; ++row) {
    std::fill(f.known.sent[row], f.known.sent[row] + columns, blank);
  }
}

// The picture cannot be shown: the notice instead, wrapped to the window, on the
// console's black over the whole window.
void ShowNotice(Flush& f) {
  KnownTerminal& known = f.known;
  const WindowSize window = f.window;
  if (!known.notice.Put(window)) return;
  ClearTerminal(f);
  SetAttribute(f, kStartAttribute);
  char text[kNoticeRoom];
  const std::size_t len = NoticeText(window, text);
  const std::size_t width = window.columns;
  // Where the clear was in the console's black, only the notice's words are left to
  // write; elsewhere every blank of the window is painted black too.
  const bool clearedBlack = f.draft.capabilities.backColourErase;
  Pen& pen = known.pen;
  WrapNotice(text, len, std::min<int>(window.rows, kMaxRows), width,
             [&](int row, const char* line, std::size_t count) {
               if (count > 0) pen.lowestRow = std::max(pen.lowestRow, row);
               const std::size_t written = clearedBlack ? count : width;
               if (written > 0) MoveTo(f, 0, row);
               for (std::size_t column = 0; column < written; ++column) {
                 const char c =
                     column < count && line[column] != kKeepTogether ? line[column] : ' ';
                 Append(f, &c, 1);
               }
               if (written == width) {
                 // Pending wrap after the last column: where the cursor is depends on
                 // the terminal.
                 pen.column = -1;
                 pen.row = -1;
               } else if (written > 0) {
                 pen.column = static_cast<int>(written);
               }
             });
  known.clearFirst = true;  // the picture comes back on a clean terminal
}

// A flush that changes this many rows or more may be a new picture (a battle's, the
// forest's again), and then clearing the window first and drawing only what is not
// blank can be shorter than mending the old picture row by row.
constexpr int kNewPictureRows = 4;

// How many rows of the window the terminal does not show as the model has them: the
// one look at every row an unchanged frame costs.
int ChangedRows(const Flush& f) {
  int changed = 0;
  for (int row = 0; row < f.rows; ++row) {
    if (RowChanged(f, row)) ++changed;
  }
  return changed;
}

// The blank under the shown cursor, written as a space in its colours: a cell left by
// an erase holds the terminal's idea of a blank, on which some terminals (alacritty)
// draw the cursor in their own colour rather than the one the game set, and a light
// theme's dark cursor vanishes on the game's black. Written whenever the cursor comes
// to a blank, and again after any flush that drew, which may have erased it.
void WriteSpaceUnderCursor(Flush& f, int column, int row, bool drew) {
  KnownTerminal& known = f.known;
  const Cell& cell = f.screen.cells[row][column];
  if (!cell.written || !IsBlank(cell.character)) {
    known.spaceColumn = -1;
    return;
  }
  if (!drew && known.spaceColumn == column && known.spaceRow == row) return;
  MoveTo(f, column, row);
  SetColoursFor(f, cell);
  Append(f, " ");
  AdvanceCursor(f, 1, column + 1);
  known.sent[row][column] = cell;
  MarkDrawn(f, cell, row);
  known.spaceColumn = column;
  known.spaceRow = row;
}

// The picture: every written cell of the model that the terminal does not show yet,
// then, where the cursor is shown, the cursor where the model has it (a hidden cursor
// stays where the drawing left it: the next flush starts from there).
void DrawPicture(Flush& f, bool cursorWanted, bool fullRepaint, bool spaceUnderCursor) {
  KnownTerminal& known = f.known;
  known.notice.Take();
  const bool cleared = known.clearFirst;
  if (known.clearFirst) {
    ClearTerminal(f);
    known.clearFirst = false;
  }
  if (fullRepaint) ForgetAll(f);
  // Most frames change nothing: one look at each row, and nothing is drawn.
  const int changed = ChangedRows(f);
  const bool newPicture = f.draft.capabilities.backColourErase && !fullRepaint && !cleared &&
                          f.rows == f.window.rows && f.columns == f.window.columns &&
                          changed >= kNewPictureRows;
  if (newPicture) {
    DrawNewPicture(f, changed);
  } else if (changed > 0) {
    DrawChanges(f, changed <= kFewCells);
  }
  if (cursorWanted) {
    const int column = std::min(ShownCursorColumn(f.screen), f.columns - 1);
    const int row = std::min(ShownCursorRow(f.screen), f.rows - 1);
    if (spaceUnderCursor) WriteSpaceUnderCursor(f, column, row, cleared || changed > 0);
    MoveTo(f, column, row);
  }
}

// The end of a flush: the cursor shown where a line is read, the synchronized-output
// mark closed, everything sent, and the terminal told the row below the picture.
void EndFlush(Flush& f, bool cursorWanted) {
  KnownTerminal& known = f.known;
  Draft& d = f.draft;
  // The cursor marks where the line being read goes on. A large flush hides it at its
  // head (Send), so it is shown again at the end.
  if (cursorWanted && (known.cursorShown != 1 || d.pieceSent ||
                       d.used - kOutputHead + TextSize(kShowCursor) > kSyncThreshold)) {
    Append(f, kShowCursor);
  }
  SendRest(f);
  if (cursorWanted) known.cursorShown = 1;
  const int lowestRow = known.pen.lowestRow;
  if (lowestRow + 1 != known.exitRow && lowestRow >= 0) {
    known.exitRow = lowestRow + 1;
    f.terminal.SetExitRow(static_cast<std::uint16_t>(known.exitRow));
  }
}

}  // namespace

void ForgetTerminal(Renderer& renderer) {
  KnownTerminal& known = renderer.known;
  known.clearFirst = true;
  known.notice.Take();
  known.pen.column = -1;
  known.pen.row = -1;
  known.pen.attribute = -1;
  known.cursorShown = -1;
  known.spaceColumn = -1;
  known.spaceRow = -1;
}

void FlushScreen(Renderer& renderer, const ScreenBuffer& screen, Terminal& terminal,
                 WindowSize window) {
  Draft& draft = renderer.draft;
  draft.capabilities = terminal.Capabilities();
  draft.used = kOutputHead;
  draft.pieceSent = false;
  draft.tailKnown = false;
  Flush f{renderer.known,
          draft,
          screen,
          terminal,
          window,
          std::min<int>(screen.rows, window.rows),
          std::min<int>(screen.columns, window.columns)};
  const bool tooSmall = WindowTooSmall(window);
  const bool cursorWanted = screen.cursorVisible && !tooSmall;
  if (!cursorWanted && f.known.cursorShown != 0) {
    // Out of sight before anything is drawn.
    Append(f, kHideCursor);
    f.known.cursorShown = 0;
  }
  if (tooSmall) {
    ShowNotice(f);
  } else {
    DrawPicture(f, cursorWanted, renderer.fullRepaint, renderer.spaceUnderCursor);
  }
  EndFlush(f, cursorWanted);
}

}  // namespace console
