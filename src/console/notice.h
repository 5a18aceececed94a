// The small-window notice's words, shared by both ways to the player (the renderer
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

// Room for the notice's text, whatever the window's size.
inline constexpr std::size_t kNoticeRoom = 96;

// "morvel needs a terminal of at least 78 x 18 (this one is 60 x 15)" into `text`
// (room for kNoticeRoom bytes); returns its length.
std::size_t NoticeText(WindowSize window, char* text);

// The length of the line that starts at text[from]: as many whole words as fit in
// `width`, or a piece of a word that is wider than the window.
std::size_t NoticeLine(const char* text, std::size_t length, std::size_t from, std::size_t width);

}  // namespace console
