// The small-window notice's words, shared by both routes to the player (the renderer
// on a byte terminal, the cell console's flush), so they say it word for word alike.
#pragma once

#include <cstddef>

#include "console/terminal.h"

namespace console {

// Below this the game cannot be shown: its widest text (the ending's last line) is
// 78 columns and its pictures need 18 rows.
inline constexpr int kNoticeColumns = 78;
inline constexpr int kNoticeRows = 18;

// Stands for the blanks inside each size ("78 x 18"), so a line never breaks there;
// it is drawn as a blank.
inline constexpr char kKeepTogether = '\x01';

// What the notice calls the place the game is shown in: on Windows the player has a
// console window; a terminal everywhere else, the page's widget too.
#if defined(_WIN32)
inline constexpr char kNoticeShownIn[] = "window";
#else
inline constexpr char kNoticeShownIn[] = "terminal";
#endif

// Room for the notice's text, whatever the window's size.
inline constexpr std::size_t kNoticeRoom = 96;

// The window cannot show the game: the notice stands in for the picture.
constexpr bool WindowTooSmall(WindowSize window) {
  return window.columns < kNoticeColumns || window.rows < kNoticeRows;
}

// The window size a notice is up for, so each route to the player shows it (and the
// layer says it) once for each size, not on every flush.
struct NoticeUp {
  bool up = false;
  WindowSize size{0, 0};  // the window size the notice names, while it is up

  // True when the notice for `window` is not up yet; from then on it is.
  bool Put(WindowSize window) {
    if (up && size.columns == window.columns && size.rows == window.rows) return false;
    up = true;
    size = window;
    return true;
  }
  void Take() { up = false; }
};

// "morvel needs a terminal of at least 78 x 18 (this one is 60 x 15)" into `text`
// ("a window" on Windows, kNoticeShownIn)
// (room for kNoticeRoom bytes); returns its length.
std::size_t NoticeText(WindowSize window, char* text);

// The length of the line that starts at text[from]: as many whole words as fit in
// `width`, or a piece of a word that is wider than the window.
std::size_t NoticeLine(const char* text, std::size_t length, std::size_t from, std::size_t width);

// The notice wrapped to a window of `rows` and `width`: `eachRow(row, line, count)`
// for every row, `count` the line's bytes at `line` (0 below the last line).
template <typename EachRow>
void WrapNotice(const char* text, std::size_t length, int rows, std::size_t width,
                EachRow eachRow) {
  std::size_t at = 0;
  for (int row = 0; row < rows; ++row) {
    while (at < length && text[at] == ' ') ++at;
    const std::size_t count = at < length ? NoticeLine(text, length, at, width) : 0;
    eachRow(row, text + at, count);
    at += count;
  }
}

}  // namespace console
