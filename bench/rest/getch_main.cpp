// The yardstick of a terminal program at rest: a curses program that blocks in getch
// until a key, as an editor or a pager does. Bench only; the game never links curses.
#include <curses.h>

int main() {
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  mvaddstr(0, 0, "getch loop: q ends it");
  refresh();
  while (getch() != 'q') {
  }
  endwin();
  return 0;
}
