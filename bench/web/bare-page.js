// The yardstick of the page's idle CPU: the same widget with the same look and a
// picture of the same size, and no game behind it. bench/web/measure.mjs builds it into
// one file with web/build-page.mjs, as the game's page is built. With ?tick=MS it also
// runs an empty timer loop of that period: what any frame loop paced by the browser's
// timers costs before it does any work.
import { Terminal } from "@xterm/xterm";

// The game's page in the benchmark's 1280 x 720 window: 80 x 23 cells at 26 pixels, inside
// the margin the page keeps for its frame.
const COLUMNS = 80;
const ROWS = 23;
const term = new Terminal({
  cols: COLUMNS,
  rows: ROWS,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace',
  fontSize: 26,
  lineHeight: 1,
  scrollback: 1,
  cursorBlink: false,
  theme: { background: "#000000", foreground: "#c0c0c0" },
});
window.term = term;
term.open(document.getElementById("screen"));
term.focus();

// A window of text in a few colours, the cursor hidden, as a map screen of the game.
let picture = "\x1b[?25l\x1b[H";
for (let row = 0; row < ROWS; ++row) {
  const colour = 90 + (row % 8);
  picture += `\x1b[${row + 1}H\x1b[${colour};40m${"-=|A> ".repeat(14).slice(0, COLUMNS)}`;
}
term.write(picture, () => {
  window.pictureShown = true;
});

const tick = Number(new URLSearchParams(location.search).get("tick"));
if (tick > 0) {
  const again = () => setTimeout(again, tick);
  again();
}
