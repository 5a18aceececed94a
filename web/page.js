// The page around the game: the terminal widget, sized to the window, and the host the
// game's terminal (src/console/web_terminal.cpp) talks to. build-page.mjs puts the
// widget's code in place of the import and inlines all of it into morvel.html.
//
// window.term is the widget, for tests and for anyone who embeds the page; window.morvel
// is the host: bytesTyped counts the key bytes the widget gave the game, bytesRead those
// the game has taken (so a test knows when a key was read), and running tells whether a
// game is on.
import { Terminal } from "@xterm/xterm";

// The game's window: its pictures are 120 columns wide and at most 30 rows high.
const COLUMNS = 120;
const ROWS = 30;
// Below this the letters are no longer legible: a smaller window gets fewer cells
// instead, and below the game's least size the game shows its notice.
const MIN_FONT_PX = 10;
const FONT_FAMILY = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
// Key bytes kept for the game at most, as a terminal's input queue keeps a bounded
// amount; the game reads every frame, so only a paste of many pages could fill it.
const INPUT_CAPACITY = 64 * 1024;

// The classic PC console palette in the terminal's colour numbering (1 red, 4 blue):
// the colours the game's attributes were chosen for. The widget's own black is grey.
const CONSOLE_THEME = {
  background: "#000000",
  foreground: "#c0c0c0",
  cursor: "#c0c0c0",
  cursorAccent: "#000000",
  selectionBackground: "#808080",
  black: "#000000",
  red: "#800000",
  green: "#008000",
  yellow: "#808000",
  blue: "#000080",
  magenta: "#800080",
  cyan: "#008080",
  white: "#c0c0c0",
  brightBlack: "#808080",
  brightRed: "#ff0000",
  brightGreen: "#00ff00",
  brightYellow: "#ffff00",
  brightBlue: "#0000ff",
  brightMagenta: "#ff00ff",
  brightCyan: "#00ffff",
  brightWhite: "#ffffff",
};

// The resets a program leaves the terminal with; sent here when a game stops without
// ending (its instance aborted), as the game's own end sends them.
const RESTORE_TEXT = "\x1b[0m\x1b[?25h\x1b[?2026l\x1b[?2004l";

const screen = document.getElementById("screen");
const endedBox = document.getElementById("ended");
const endedText = document.getElementById("ended-text");
const againButton = document.getElementById("again");

const term = new Terminal({
  cols: COLUMNS,
  rows: ROWS,
  fontFamily: FONT_FAMILY,
  fontSize: 16,
  lineHeight: 1,
  // The game draws its own window and never scrolls it. One line rather than none: a
  // widget without scrollback loses a row of its buffer when it shrinks and grows back
  // with the cursor on its last row, and every write to that row then fails.
  scrollback: 1,
  cursorBlink: false,
  theme: CONSOLE_THEME,
});
window.term = term;

// Between the game and the widget: the widget's key bytes wait here for the game's
// reads, and the game's waits end with a key, a resize or their time.
class GameHost {
  constructor() {
    this.input = new Uint8Array(INPUT_CAPACITY);
    this.head = 0;
    this.count = 0;
    this.bytesTyped = 0;
    this.bytesRead = 0;
    this.resized = false;
    this.waitDone = null;
    this.waitForInput = false;
    this.waitKeyAfter = Infinity;
    this.waitTimer = 0;
    this.waitTimeUp = () => this.wake(0);
    this.running = false;
    this.onEnded = () => {};
  }

  // A fresh game: nothing typed before it is its input.
  begin() {
    this.drop();
    this.resized = false;
    this.waitDone = null;
    this.running = true;
  }

  // From the widget.

  keyBytes(bytes) {
    if (!this.running) return;
    const room = Math.min(bytes.length, INPUT_CAPACITY - this.count);
    for (let i = 0; i < room; ++i) {
      this.input[(this.head + this.count + i) % INPUT_CAPACITY] = bytes[i];
    }
    this.count += room;
    this.bytesTyped += room;
    if (room > 0) this.keyArrived();
  }

  resize() {
    this.resized = true;
    this.wake(2);
  }

  // From the game (see web_terminal.cpp).

  write(bytes) {
    term.write(bytes);
  }

  read(heap, at, max) {
    const n = Math.min(max, this.count);
    for (let i = 0; i < n; ++i) heap[at + i] = this.input[(this.head + i) % INPUT_CAPACITY];
    this.head = (this.head + n) % INPUT_CAPACITY;
    this.count -= n;
    this.bytesRead += n;
    return n;
  }

  // Calls done(end) once: 0 when the time is up, 1 for input, 2 for a resize. A wait for
  // input ends at the first key; a sleep ends after `longest` ms, or at a key once `ms`
  // have passed (web_terminal.cpp stretches the pauses of a screen at rest so). One wait
  // at a time, some thirty a second: nothing is made anew for each.
  wait(ms, longest, forInput, done) {
    if (forInput && this.count > 0) {
      done(1);
      return;
    }
    this.waitDone = done;
    this.waitForInput = forInput;
    this.waitKeyAfter = longest > ms ? performance.now() + ms : Infinity;
    this.waitTimer = setTimeout(this.waitTimeUp, longest);
  }

  // A key during a wait.
  keyArrived() {
    if (this.waitDone === null) return;
    if (this.waitForInput) {
      this.wake(1);
      return;
    }
    if (this.waitKeyAfter === Infinity) return;
    const left = this.waitKeyAfter - performance.now();
    this.waitKeyAfter = Infinity;
    if (left <= 0) {
      this.wake(0);
    } else {
      clearTimeout(this.waitTimer);
      this.waitTimer = setTimeout(this.waitTimeUp, left);
    }
  }

  wake(end) {
    const done = this.waitDone;
    if (done === null) return;
    clearTimeout(this.waitTimer);
    this.waitDone = null;
    done(end);
  }

  size() {
    return { columns: term.cols, rows: term.rows };
  }

  takeResize() {
    const resized = this.resized;
    this.resized = false;
    return resized;
  }

  ended(code) {
    this.stop();
    this.onEnded(code === 0 ? "morvel has ended." : `morvel has ended (status ${code}).`);
  }

  stop() {
    this.running = false;
    clearTimeout(this.waitTimer);
    this.waitDone = null;
    this.drop();
  }

  // Keys no game will read: bytesTyped keeps counting only what reached a game.
  drop() {
    this.bytesTyped -= this.count;
    this.head = 0;
    this.count = 0;
  }
}

const host = new GameHost();
window.morvel = host;

const encoder = new TextEncoder();
term.onData((text) => host.keyBytes(encoder.encode(text)));
term.onBinary((text) => host.keyBytes(Uint8Array.from(text, (c) => c.charCodeAt(0))));
term.onResize(() => host.resize());

// There are no signals in a page: Ctrl+C reaches the game as a key press, as every
// other key. With text selected it is the copy it is everywhere else: the widget lets
// the browser copy its selection when it does not take the key itself.
term.attachCustomKeyEventHandler((event) => {
  const copy = event.type === "keydown" && event.ctrlKey && !event.altKey && !event.metaKey &&
               !event.shiftKey && event.key.toLowerCase() === "c";
  return !(copy && term.hasSelection());
});

term.open(screen);

// The widget's cell in CSS pixels at its current font.
function cellSize() {
  const box = term.element.querySelector(".xterm-screen").getBoundingClientRect();
  return { width: box.width / term.cols, height: box.height / term.rows };
}

// The largest font that shows the whole window of the game in the browser's window;
// when even the smallest legible one cannot, as many cells as fit at that size.
function fit() {
  const width = window.innerWidth;
  const height = window.innerHeight;
  // The cell grows with the font: a first guess from the present one, then smaller
  // steps until the widget's own rounding of its cells fits too.
  let cell = cellSize();
  const scale = Math.min(width / (COLUMNS * cell.width), height / (ROWS * cell.height));
  let fontSize = scale * term.options.fontSize;
  fontSize = Math.max(MIN_FONT_PX, Math.floor(fontSize * 2) / 2);
  for (;;) {
    if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
    cell = cellSize();
    const fits = cell.width * COLUMNS <= width && cell.height * ROWS <= height;
    if (fits || fontSize <= MIN_FONT_PX) break;
    fontSize = Math.max(MIN_FONT_PX, fontSize - 0.5);
  }
  const columns = Math.max(1, Math.min(COLUMNS, Math.floor(width / cell.width)));
  const rows = Math.max(1, Math.min(ROWS, Math.floor(height / cell.height)));
  if (columns !== term.cols || rows !== term.rows) term.resize(columns, rows);
}

let fitPending = false;
window.addEventListener("resize", () => {
  if (fitPending) return;
  fitPending = true;
  requestAnimationFrame(() => {
    fitPending = false;
    fit();
  });
});
fit();

function showEnd(text) {
  endedText.textContent = text;
  endedBox.hidden = false;
  againButton.focus();
}

host.onEnded = showEnd;

function play() {
  endedBox.hidden = true;
  term.reset();
  host.begin();
  term.focus();
  createMorvel({
    host,
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    // A fault in the game: the widget is given back as at a normal end, and the page
    // says what happened.
    onAbort: () => {
      host.stop();
      term.write(RESTORE_TEXT);
      showEnd("morvel stopped by an internal error.");
    },
  });
}

againButton.addEventListener("click", play);
play();
