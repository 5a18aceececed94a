// The bottom of the renderer's parts: the flush context every step of a flush takes,
// the two cell comparisons every step makes, and the output (render_output.cpp) the
// steps above build: the bytes, the cursor's moves and the colours. The rows
// (render_rows.h) and the trials (render_trials.h) build on it; it sees neither of
// them, nor the entry (renderer.h). Only the renderer's files include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/render/escape_codes.h"
#include "console/render/render_state.h"
#include "console/screen_buffer.h"
#include "console/terminal.h"

namespace console::render {

// One flush: what the terminal is known to show and the output being built, and the
// model and the terminal it is built for.
struct Flush {
  KnownTerminal& known;  // brought up to date as the output is built
  Draft& draft;
  const ScreenBuffer& screen;
  Terminal& terminal;
  WindowSize window;
  int rows;  // the part of the model the window shows
  int columns;
};

// --- The cells ---

// A cell that shows nothing but its background (0x00 is drawn as a blank too).
inline bool IsBlank(std::uint8_t character) {
  return character == ' ' || character == 0;
}

// Two cells the player cannot tell apart: a blank shows only its background.
inline bool LooksSame(const Cell& a, const Cell& b) {
  if (a == b) return true;
  return a.written && b.written && IsBlank(a.character) && IsBlank(b.character) &&
         (a.attribute >> 4) == (b.attribute >> 4);
}

// --- The output (render_output.cpp) ---

// Adds bytes to the flush's output; a full output goes out first as a piece of the
// flush.
void Append(Flush& f, const char* data, std::size_t size);

template <std::size_t N>
void Append(Flush& f, const char (&text)[N]) {
  Append(f, text, TextSize(text));
}

// The end of the output: the synchronized-output mark closed where the flush is
// large (and the terminal knows the marks), and what is left sent.
void SendRest(Flush& f);

// The cursor brought to (column, row) the shortest way.
void MoveTo(Flush& f, int column, int row);
// The colours set to `attribute`.
void SetAttribute(Flush& f, std::uint16_t attribute);
// The colours to send a blank of attribute `wanted` in: only its background shows,
// so the foreground already set is kept when that makes the change shorter.
std::uint16_t BlankAttribute(const Pen& pen, std::uint16_t wanted);
// The colours set to those `cell` is sent in (a blank needs only its background).
void SetColoursFor(Flush& f, const Cell& cell);

}  // namespace console::render
