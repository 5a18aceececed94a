// The flush's output: one buffer written to the terminal in one Write at the end of
// the flush, or in pieces where it fills up; a large flush goes out inside the
// synchronized-output marks with the cursor hidden. And the two things every drawing
// step sends before its glyphs: the cursor's move and the colours. The bottom of the
// renderer's parts: the rows, the trials and the entry call it, and it calls only the
// escape codes (escape_codes.h) and the terminal.
#include <cstring>

#include "console/render/render_flush.h"

namespace console::render {

namespace {

// A large flush is a new picture: it goes out inside the synchronized-output marks
// where the terminal knows them, and a cursor that is shown (a line being read) is
// out of sight while it is drawn.
bool StartsLarge(const Draft& draft) {
  return !draft.pieceSent && draft.used - kOutputHead > kSyncThreshold;
}

void Send(Flush& f) {
  Draft& d = f.draft;
  if (d.used == kOutputHead) return;
  std::size_t start = kOutputHead;
  if (StartsLarge(d)) {
    // A first piece is large by definition.
    if (f.known.cursorShown == 1) {
      start -= TextSize(kHideCursor);
      PutText(d.out + start, kHideCursor);
      f.known.cursorShown = 0;
    }
    if (d.capabilities.synchronizedOutput) {
      start -= TextSize(kSyncBegin);
      PutText(d.out + start, kSyncBegin);
    }
  }
  f.terminal.Write(d.out + start, d.used - start);
  d.used = kOutputHead;
  d.pieceSent = true;
}

}  // namespace

void Append(Flush& f, const char* data, std::size_t size) {
  Draft& d = f.draft;
  if (d.used + size > kOutputCapacity - TextSize(kSyncEnd)) {
    // What a second way drew may yet be taken back, so it never goes out: the rest of
    // that way is dropped instead, and its trial keeps the first.
    if (d.secondWays > 0) {
      d.secondWayFull = true;
    } else {
      Send(f);
    }
  }
  if (d.secondWayFull) return;
  std::memcpy(d.out + d.used, data, size);
  d.used += size;
}

void MoveTo(Flush& f, int column, int row) {
  Pen& pen = f.known.pen;
  if (pen.column == column && pen.row == row) return;
  char move[kEscapeRoom];
  Append(f, move, ShortestMove(pen.column, pen.row, column, row, move));
  pen.column = column;
  pen.row = row;
}

void SetAttribute(Flush& f, std::uint16_t attribute) {
  Pen& pen = f.known.pen;
  if (pen.attribute == attribute) return;
  char sgr[kEscapeRoom];
  Append(f, sgr, Sgr(pen.attribute, attribute, sgr));
  pen.attribute = attribute;
}

// The colours to send a blank in: only its background shows, so the foreground
// already set is kept when that makes the change shorter.
std::uint16_t BlankAttribute(const Pen& pen, std::uint16_t wanted) {
  if (pen.attribute < 0 || pen.attribute == kTerminalColours) return wanted;
  const auto kept = static_cast<std::uint16_t>((pen.attribute & 0x0F) | (wanted & 0xF0));
  if (kept == pen.attribute) return kept;
  char sgr[kEscapeRoom];
  return Sgr(pen.attribute, kept, sgr) < Sgr(pen.attribute, wanted, sgr) ? kept : wanted;
}

void SetColoursFor(Flush& f, const Cell& cell) {
  SetAttribute(
      f, IsBlank(cell.character) ? BlankAttribute(f.known.pen, cell.attribute) : cell.attribute);
}

void SendRest(Flush& f) {
  Draft& d = f.draft;
  if (d.capabilities.synchronizedOutput && (d.pieceSent || d.used - kOutputHead > kSyncThreshold)) {
    // Append keeps room for the closing mark, so it goes out in the same write.
    d.used += PutText(d.out + d.used, kSyncEnd);
  }
  Send(f);
}

}  // namespace console::render
