// The page around the game: the terminal widget, sized to the window, the host the
// game's terminal (src/console/web/web_terminal.cpp) talks to, and the game's keys as
// buttons for a touch screen. build-page.mjs puts the widget's code in place of the
// import and inlines all of it into morvel.html.
//
// window.term is the widget, for tests and for anyone who embeds the page; window.morvel
// is the host: bytesTyped counts the key bytes the widget gave the game, bytesRead those
// the game has taken (so a test knows when a key was read), running tells whether a
// game is on, and games counts the games begun (a change of the "Screen reader" control
// goes on with the same one).
//
// For a screen reader the page has a control, "Screen reader" (kept for the next visit,
// or morvel.html?screen-reader), that starts the game with --screen-reader, or turns
// that on or off in a game being played, whose cursor stays on what has the focus, and
// turns on the widget's own screen reader mode; and,
// whether it is on or not, a polite live region that holds the game's words as the game
// says them. Tab and Shift+Tab leave the game for the page's controls and come back.
//
// Below the picture the page's own line names the keys of the screen in play, as the
// game tells them (host.guide), for a player who has not learnt them yet.
import { Terminal } from "@xterm/xterm";

// The game's window. Its pictures use the first 78 columns and 18 rows (its frame leaves
// the cursor on row 17): the page gives it 80 columns and 20 to 24 rows, whichever lets
// the letters grow largest, so that the picture fills the page rather than a corner of
// a window of 120 x 30 cells, most of which the game leaves black.
const COLUMNS = 80;
const MOST_ROWS = 24;
const FEWEST_ROWS = 20;
const PICTURE_ROWS = 18;
// Below this the letters are no longer legible: a smaller window gets fewer cells
// instead, and below the game's least size the game shows its notice. A phone held
// upright, whose width cannot show the columns at this size, is asked to turn instead.
const MIN_FONT_PX = 10;
// While a phone's keyboard covers part of the page the window keeps its cells, and its
// letters may shrink below MIN_FONT_PX until the keyboard goes.
const KEYBOARD_FONT_PX = 5;
// A visual viewport this much shorter than the page, unzoomed, has a keyboard below it.
const KEYBOARD_PX = 80;
// The touch controls' height (page.css), below the rows the game draws on.
const CONTROLS_PX = 60;
// The keys each screen takes, by the number the game gives its screen (console::KeyGuide
// in the game's console.h: none, the title, a story, a map, a battle, a message, the
// name prompt), as the keyboard and the touch controls name them.
const GUIDES = [
  null,
  { keys: "Keys: Up and Down choose, Z confirms", touch: "\u25B2 \u25BC choose, Z confirms" },
  { keys: "Keys: Enter goes on", touch: "Enter goes on" },
  { keys: "Keys: Left and Right walk, Up at a door goes in",
    touch: "\u25C0 \u25B6 walk, \u25B2 at a door goes in" },
  { keys: "Keys: arrows choose, Z does it", touch: "Arrows choose, Z does it" },
  { keys: "Keys: any key goes on", touch: "Z goes on" },
  { keys: "Keys: type a name, then Enter", touch: "abc: type a name, then Enter" },
];
const FONT_FAMILY = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
// Key bytes kept for the game at most, as a terminal's input queue keeps a bounded
// amount; the game reads every frame, so only a paste of many pages could fill it.
const INPUT_CAPACITY = 64 * 1024;
// A held control repeats as a held key does: once, then after a pause about thirty
// times a second, so that holding Right walks.
const REPEAT_DELAY_MS = 400;
const REPEAT_MS = 33;
// The margin around the picture where the frame that shows the game has the keyboard is
// drawn (page.css: a line of 2 pixels, 1 pixel off the cells). Not on a touch screen,
// whose controls play without the keyboard and whose every pixel the picture needs.
const FRAME_PX = 3;
// The game's words kept in the live region: a screen reader's user may read back the
// last few messages there; older ones go.
const WORDS_KEPT = 40;
// Where the "Screen reader" setting is kept between visits, and the address that turns
// it on.
const READER_KEY = "morvel.screenReader";
const READER_PARAMETER = "screen-reader";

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

const terminalBox = document.getElementById("terminal");
const endedBox = document.getElementById("ended");
const endedText = document.getElementById("ended-text");
const againButton = document.getElementById("again");
const controls = document.getElementById("controls");
const keyboardButton = document.getElementById("keyboard");
const turnHint = document.getElementById("turn");
const readerButton = document.getElementById("reader");
const keysHint = document.getElementById("keys-hint");
const bar = document.getElementById("bar");
// A pointer is down on the page's line (see showKeys).
let barPressed = false;
const guideLine = document.getElementById("guide");
// The About line (build-page.mjs puts it at the end of the page) goes at the end of
// the page's own line, inside its landmark, after the game in the order of the focus.
const about = document.getElementById("about");
if (about) bar.append(about);
const aboutOpen = () => about?.open === true;
const stillQuery = window.matchMedia("(prefers-reduced-motion: reduce)");
const wordsRegion = document.getElementById("words");

// The "Screen reader" setting: on by the address or as the last visit left it. Storage
// may be refused (a private window, a sandbox): the setting then lasts the visit.
function storedReader() {
  try {
    return localStorage.getItem(READER_KEY) === "on";
  } catch {
    return false;
  }
}

function storeReader(on) {
  try {
    localStorage.setItem(READER_KEY, on ? "on" : "off");
  } catch {
    // kept for this visit only
  }
}

let readerOn = new URLSearchParams(location.search).has(READER_PARAMETER) || storedReader();

const term = new Terminal({
  cols: COLUMNS,
  rows: MOST_ROWS,
  fontFamily: FONT_FAMILY,
  fontSize: 16,
  lineHeight: 1,
  // The game draws its own window and never scrolls it. One line rather than none: a
  // widget without scrollback loses a row of its buffer when it shrinks and grows back
  // with the cursor on its last row, and every write to that row then fails.
  scrollback: 1,
  cursorBlink: false,
  theme: CONSOLE_THEME,
  screenReaderMode: readerOn,
});
window.term = term;

// A wait of the game's that no time ends (console::kNoDeadline).
const NO_DEADLINE = 0xffffffff;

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
    this.waitTimer = 0;
    this.waitTimeUp = () => this.wake(0);
    this.running = false;
    // The game's instance once it has loaded, to be told of the "Screen reader" control.
    this.game = null;
    // Counts the games begun, so that an instance loaded late knows it is not this one.
    this.games = 0;
    // While the page asks for the device to be turned, no key reaches the game.
    this.blocked = false;
    // The browser asks for less motion: the game's picture holds still (its title's
    // arrow stays lit). Read by the game as it starts, told of changes after.
    this.still = stillQuery.matches;
    this.onEnded = () => {};
  }

  // A fresh game: nothing typed before it is its input.
  begin() {
    this.drop();
    this.resized = false;
    this.waitDone = null;
    this.game = null;
    this.games += 1;
    this.running = true;
  }

  // The "Screen reader" control turned while this game is on (web_terminal.cpp): the
  // game is between two waits, and the one it is in ends as a resize would, so that it
  // shows the cursor on its focus, or hides it, at once and not after a resting pause.
  // No new size is reported: the game only looks at its screen again.
  setReader(on) {
    if (this.game === null) return;
    this.game._morvel_set_screen_reader(on ? 1 : 0);
    this.wake(2);
  }

  // The browser's reduced-motion setting changed: told to the game as the Screen
  // reader control is.
  setStill(on) {
    this.still = on;
    if (this.game === null) return;
    this.game._morvel_set_still_picture(on ? 1 : 0);
    this.wake(2);
  }

  // From the widget.

  keyBytes(bytes) {
    if (!this.running || this.blocked) return;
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
  // input ends at the first key; a sleep lets keys wait until its `ms` are over. One wait
  // at a time, some thirty a second on a moving screen: nothing is made anew for each.
  wait(ms, forInput, done) {
    if (forInput && this.count > 0) {
      done(1);
      return;
    }
    this.waitDone = done;
    this.waitForInput = forInput;
    // A screen at rest waits with no deadline: no timer, nothing runs until it ends.
    this.waitTimer = ms === NO_DEADLINE ? 0 : setTimeout(this.waitTimeUp, ms);
  }

  // A key during a wait.
  keyArrived() {
    if (this.waitDone !== null && this.waitForInput) this.wake(1);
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

  // The game's words, a sentence at a time (the name prompt, a story's line, a battle's
  // message, the small-window notice), for the live region.
  say(text) {
    sayOnPage(text);
  }

  // The keys of the screen the game is in, for the page's key guide line.
  guide(screen) {
    showGuide(screen);
  }

  ended(code) {
    this.stop();
    this.onEnded(code === 0 ? "morvel has ended." : `morvel has ended (status ${code}).`);
  }

  stop() {
    this.running = false;
    clearTimeout(this.waitTimer);
    this.waitDone = null;
    this.game = null;
    this.drop();
    // No game takes keys now: no screen's keys are named.
    showGuide(0);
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

// Each sentence is an entry of its own, so that a screen reader says each once, as it
// comes, a repeated message too.
function sayOnPage(text) {
  const entry = document.createElement("p");
  entry.textContent = text;
  wordsRegion.append(entry);
  while (wordsRegion.childElementCount > WORDS_KEPT) wordsRegion.firstElementChild.remove();
}

const encoder = new TextEncoder();
term.onData((text) => host.keyBytes(encoder.encode(text)));
term.onBinary((text) => host.keyBytes(Uint8Array.from(text, (c) => c.charCodeAt(0))));
term.onResize(() => host.resize());

// There are no signals in a page: Ctrl+C reaches the game as a key press, as every
// other key. With text selected it is the copy it is everywhere else: the widget lets
// the browser copy its selection when it does not take the key itself.
//
// A control's key (pressKey below) comes up at once; the widget would answer that by
// focusing its text box, which on a phone opens the keyboard.
//
// The game has no use for Tab: Tab and Shift+Tab are the browser's, and move the focus
// to the page's controls and back as on any page. Ctrl+V pastes as Ctrl+Shift+V does,
// through the browser's paste into the text box, which the widget sends on bracketed
// while the game asks for that: a paste never acts as keys.
term.attachCustomKeyEventHandler((event) => {
  if (event.type === "keyup" && !event.isTrusted) return false;
  const plain = !event.altKey && !event.metaKey;
  if (event.key === "Tab" && plain && !event.ctrlKey) return false;
  const ctrlLetter = (letter) => event.ctrlKey && plain && !event.shiftKey &&
                                 event.key.toLowerCase() === letter;
  if (event.type === "keydown" && ctrlLetter("v")) return false;
  return !(event.type === "keydown" && ctrlLetter("c") && term.hasSelection());
});

// The widget's cell in CSS pixels at its current font.
function cellSize() {
  const box = term.element.querySelector(".xterm-screen").getBoundingClientRect();
  return { width: box.width / term.cols, height: box.height / term.rows };
}

// Set once the page is used by touch: the controls show, and the picture leaves room
// for them below the rows the game draws on.
let touchMode = false;

// The part of the page the player sees: the window, less a phone's keyboard, and less
// the frame's margin all round on a desktop. A pinch zooms the visual viewport; a
// keyboard makes it shorter at the same scale.
function visibleArea() {
  const width = window.innerWidth;
  const height = window.innerHeight;
  const view = window.visualViewport;
  const frame = touchMode ? 0 : 2 * FRAME_PX;
  if (!touchMode || !view || view.height * view.scale >= height - KEYBOARD_PX) {
    return { width: width - frame, height: height - frame, pageTop: 0, below: 0, keyboard: false };
  }
  return {
    width: Math.min(width, view.width) - frame,
    height: view.height - frame,
    pageTop: view.pageTop,
    below: Math.max(0, height - view.offsetTop - view.height),
    keyboard: true,
  };
}

// The key guide for the screen in play, on the page's line: plain text outside the
// live region, so that a screen reader finds it on the page and never hears it told.
let guideShown = 0;
function showGuide(screen) {
  guideShown = screen;
  const guide = GUIDES[screen] ?? null;
  guideLine.textContent = guide === null ? "" : touchMode ? guide.touch : guide.keys;
  showKeys();
  // A longer guide may take another line of a narrow window's page line.
  fitSoon();
}

// The page's own line's height on a desktop: the band below the game's picture that it
// needs. On a touch screen the line is the middle of the controls' band.
function barHeight() {
  return touchMode ? CONTROLS_PX : Math.ceil(bar.getBoundingClientRect().height);
}

// The page's line (and on a touch screen the game's keys) right below the rows the
// game's pictures use, or below the whole window of a small one, where the game's
// notice may use every row; with a phone's keyboard up, at the foot of the part of the
// page above it.
function placeBar(area) {
  const root = document.documentElement.style;
  if (area.keyboard) {
    root.setProperty("--bar-top", "auto");
    root.setProperty("--bar-bottom", `${area.below}px`);
    return;
  }
  const box = term.element.querySelector(".xterm-screen").getBoundingClientRect();
  const rows = Math.min(term.rows, PICTURE_ROWS);
  const top = box.top + (rows * box.height) / term.rows + (touchMode ? 0 : FRAME_PX);
  root.setProperty("--bar-top", `${top}px`);
  root.setProperty("--bar-bottom", "auto");
}

// Whether the widget's cells at this font, `rows` of them, fit the area with the
// controls below the game's picture.
function fitsAt(area, rows, cell, band) {
  return cell.width * COLUMNS <= area.width && cell.height * rows <= area.height &&
         cell.height * PICTURE_ROWS + band <= area.height;
}

function setFont(fontSize) {
  if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
  return cellSize();
}

// The font's cell for each pixel of its size, from a long run of letters at a large
// size: the widget's cell is this, rounded to the device's pixels. Measured once, so
// that a fit comes to the same font whatever the font was before.
const cellPerPx = (() => {
  const probe = document.createElement("span");
  probe.style.cssText = "position: absolute; visibility: hidden; white-space: pre; " +
                        `font: 100px ${FONT_FAMILY}; line-height: normal`;
  probe.textContent = "W".repeat(50);
  document.body.appendChild(probe);
  const box = probe.getBoundingClientRect();
  probe.remove();
  return { width: box.width / 5000, height: box.height / 100 };
})();

// The largest font that shows the game's window in the browser's window, with the rows
// that allow the largest; when even the smallest legible font cannot, as many cells as
// fit at that size. A phone held upright gets the hint to turn it and keeps its window
// as it was; with a phone's keyboard up the window keeps its cells and only the font
// follows the part of the page above the keyboard.
// The rows and the largest font for the area by the font's own measure, to half a
// pixel, and whether it is a phone held upright.
function planFor(area, band) {
  const largest = (rows) => Math.floor(2 * Math.min(
    area.width / (COLUMNS * cellPerPx.width),
    area.height / (rows * cellPerPx.height),
    (area.height - band) / (PICTURE_ROWS * cellPerPx.height))) / 2;
  let rows = area.keyboard ? term.rows : MOST_ROWS;
  if (!area.keyboard) {
    for (let fewer = MOST_ROWS - 1; fewer >= FEWEST_ROWS; --fewer) {
      if (largest(fewer) > largest(rows)) rows = fewer;
    }
  }
  const least = area.keyboard ? KEYBOARD_FONT_PX : MIN_FONT_PX;
  const upright = touchMode && !area.keyboard && area.height > area.width &&
                  largest(rows) < MIN_FONT_PX;
  return { rows, fontSize: Math.max(least, largest(rows)), least, upright };
}

let lastFit = "";
function fit() {
  const area = visibleArea();
  const band = barHeight();
  // Each change of the font has the widget measure and redraw: none for the same page.
  const fitFor = `${area.width} ${area.height} ${area.pageTop} ${area.keyboard} ${band}`;
  if (fitFor === lastFit) return;
  lastFit = fitFor;
  const root = document.documentElement.style;
  root.setProperty("--view-top", `${area.pageTop}px`);
  const plan = planFor(area, band);
  showTurnHint(plan.upright);
  if (plan.upright) return;

  // Smaller steps from the plan's font until the widget's own rounding of its cells
  // fits too.
  let { rows, fontSize } = plan;
  const least = plan.least;
  let cell = setFont(fontSize);
  while (!fitsAt(area, rows, cell, band) && fontSize > least) {
    fontSize = Math.max(least, fontSize - 0.5);
    cell = setFont(fontSize);
  }
  if (area.keyboard) {
    placeBar(area);
    return;
  }
  let columns = COLUMNS;
  // Too small a window: the cells that fit above the page's line, where the game shows
  // its notice whole.
  if (!fitsAt(area, rows, cell, band)) {
    columns = Math.max(1, Math.min(COLUMNS, Math.floor(area.width / cell.width)));
    rows = Math.max(1, Math.min(MOST_ROWS, Math.floor((area.height - band) / cell.height)));
  }
  if (columns !== term.cols || rows !== term.rows) term.resize(columns, rows);
  placeBar(area);
}

function showTurnHint(show) {
  if (turnHint.hidden === !show) return;
  turnHint.hidden = !show;
  host.blocked = show;
  showKeys();
}

let fitPending = false;
function fitSoon() {
  if (fitPending) return;
  fitPending = true;
  requestAnimationFrame(() => {
    fitPending = false;
    fit();
  });
}
window.addEventListener("resize", fitSoon);
window.visualViewport?.addEventListener("resize", fitSoon);
window.visualViewport?.addEventListener("scroll", fitSoon);

// The widget opens at the size its first fit would give it: every change of its font
// or size after it is open costs a measure and a drawing.
const coarse = window.matchMedia("(pointer: coarse)");
touchMode = coarse.matches;
controls.hidden = !touchMode;
document.body.classList.toggle("touch", touchMode);
{
  const plan = planFor(visibleArea(), barHeight());
  if (!plan.upright) {
    term.options.fontSize = plan.fontSize;
    term.resize(COLUMNS, plan.rows);
  }
}
term.open(terminalBox);

// The game's keys for a touch screen. Each control sends its key down the path of the
// physical one, a keydown on the widget's text box, so the widget makes the same bytes
// of it (the cursor keys' two forms included) and first hands on a word a phone's
// keyboard is still composing. The text box never loses the focus to a control: on a
// phone that would close its keyboard.
const KEYS = {
  ArrowLeft: 37,
  ArrowUp: 38,
  ArrowRight: 39,
  ArrowDown: 40,
  Enter: 13,
  Backspace: 8,
  z: 90,
};

function pressKey(key) {
  const keyCode = KEYS[key];
  const code = key === "z" ? "KeyZ" : key;
  const init = { key, code, keyCode, which: keyCode, bubbles: true, cancelable: true };
  term.textarea.dispatchEvent(new KeyboardEvent("keydown", init));
  term.textarea.dispatchEvent(new KeyboardEvent("keyup", init));
}

// The controls held down now, by pointer: each repeats its key until it is let go.
const held = new Map();

function hold(pointer, button) {
  release(pointer);
  // Behind the open About nothing of the game acts.
  if (aboutOpen()) return;
  const key = button.dataset.key;
  const repeat = () => {
    button.classList.add("held");
    pressKey(key);
    entry.timer = setTimeout(repeat, REPEAT_MS);
  };
  const entry = { button, timer: setTimeout(repeat, REPEAT_DELAY_MS) };
  held.set(pointer, entry);
  pressKey(key);
}

function release(pointer) {
  const entry = held.get(pointer);
  if (entry === undefined) return;
  clearTimeout(entry.timer);
  entry.button.classList.remove("held");
  held.delete(pointer);
}

function useTouch() {
  if (touchMode) return;
  touchMode = true;
  controls.hidden = false;
  document.body.classList.add("touch");
  showGuide(guideShown);
  fitSoon();
}

for (const button of controls.querySelectorAll("button[data-key]")) {
  // No focus, no emulated mouse, no zoom, no menu of a long press: only the key.
  button.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    hold(event.pointerId, button);
  });
  button.addEventListener("touchstart", (event) => event.preventDefault(), { passive: false });
  // A finger that slides off the control lets it go, as one lifted does.
  for (const type of ["pointerup", "pointercancel", "pointerleave", "lostpointercapture"]) {
    button.addEventListener(type, (event) => release(event.pointerId));
  }
  button.addEventListener("contextmenu", (event) => event.preventDefault());
}

// The phone's own keyboard, for the name: the text box focused inside the tap (a
// browser opens its keyboard only so), and first blurred, so that a keyboard closed
// with the text box still focused comes up again.
keyboardButton.addEventListener("pointerdown", (event) => event.preventDefault());
keyboardButton.addEventListener("click", () => {
  term.textarea.blur();
  term.focus();
});

// A phone's keyboard offers no words, capitals or corrections for what is typed here:
// the name is the player's, letter by letter.
term.textarea.setAttribute("autocomplete", "off");
term.textarea.setAttribute("autocorrect", "off");
term.textarea.setAttribute("autocapitalize", "off");
term.textarea.setAttribute("spellcheck", "false");

// Android's keyboards send Enter and Backspace as edits of the text box (a line break,
// a new line typed, a deletion) with no key the widget knows: they are sent on as the
// keys, after any word still being composed.
term.textarea.addEventListener("beforeinput", (event) => {
  if (event.isComposing || !event.cancelable) return;
  const type = event.inputType;
  const newLine = type === "insertText" && (event.data === "\n" || event.data === "\r");
  const key = newLine || type === "insertLineBreak" || type === "insertParagraph" ? "Enter"
            : type === "deleteContentBackward" ? "Backspace" : null;
  if (key === null) return;
  event.preventDefault();
  pressKey(key);
});

// Text that comes without a key (a phone's keyboard that sends none, dictation) is the
// game's as typed keys are. The widget sends it on itself, except in its screen reader
// mode, where it leaves each typed letter in the text box for the screen reader to echo
// and takes the letter from its key instead: there the page sends on what the widget
// would, the text of an input that no key went down for.
let keyIsDown = false;
term.textarea.addEventListener("keydown", () => {
  keyIsDown = true;
});
term.textarea.addEventListener("keyup", () => {
  keyIsDown = false;
});
term.textarea.addEventListener("blur", () => {
  keyIsDown = false;
});
term.textarea.addEventListener("input", (event) => {
  if (!term.options.screenReaderMode || keyIsDown || event.isComposing) return;
  if (event.inputType !== "insertText" || !event.data) return;
  term.input(event.data);
});

coarse.addEventListener("change", () => {
  if (coarse.matches) useTouch();
});
window.addEventListener("touchstart", useTouch, { capture: true, passive: true });
fit();

// The game left its cursor shown, as a program leaves a terminal; no game reads the
// widget now, so the page hides it rather than leave it unfocused as a hollow box.
function showEnd(text) {
  term.write("\x1b[?25l");
  endedText.textContent = text;
  endedBox.hidden = false;
  againButton.focus();
  showKeys();
}

host.onEnded = showEnd;

// A new game, with the "Screen reader" setting as it is now; the game's keyboard, unless
// the player is busy with a control of the page (`focusGame` false).
function play(focusGame = true) {
  endedBox.hidden = true;
  term.reset();
  host.begin();
  if (focusGame) term.focus();
  showKeys();
  const startedOn = readerOn;
  const number = host.games;
  createMorvel({
    host,
    arguments: startedOn ? ["--screen-reader"] : [],
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    // A fault in the game: the widget is given back as at a normal end, and the page
    // says what happened.
    onAbort: () => {
      host.stop();
      term.write(RESTORE_TEXT);
      showEnd("morvel stopped by an internal error.");
    },
  }).then((game) => {
    if (host.games !== number || !host.running) return;
    host.game = game;
    // Turned while the game was loading: it started with the control as it was.
    if (readerOn !== startedOn) host.setReader(readerOn);
  });
}

againButton.addEventListener("click", () => play());

// Whether the game has the keyboard: its frame when it has, and the line that says how
// to give it back when it has not (not on a touch screen, whose controls need no
// keyboard, nor while the page asks for the device to be turned or a game has ended).
// The About open holds the keys for its text (Escape closes it): then no line asks for
// a key. The key guide gives way to the line, whose keys come first.
function showKeys() {
  if (barPressed) return;
  const playing = document.activeElement === term.textarea;
  document.body.classList.toggle("playing", playing);
  keysHint.hidden = playing || touchMode || !host.running || host.blocked || aboutOpen();
  guideLine.hidden = !keysHint.hidden || guideLine.textContent === "";
}
document.addEventListener("focusin", showKeys);
document.addEventListener("focusout", () => setTimeout(showKeys));

// A press on the page's line holds the line as it is until it is let go: the focus
// leaving the game would otherwise put the line asking for a key in the guide's place
// under the pointer, and a narrow window's controls would move before the click lands.
bar.addEventListener("pointerdown", () => {
  barPressed = true;
});
for (const type of ["pointerup", "pointercancel"]) {
  document.addEventListener(type, () => {
    if (!barPressed) return;
    barPressed = false;
    // After the click that the release makes.
    setTimeout(showKeys);
  }, true);
}

// A key pressed while the game lacks the keyboard gives it back, and is the game's: the
// same key down the path of the physical one (as the touch controls' keys go). Tab,
// the modifiers and the browser's shortcuts stay the browser's, and so do a control's
// own keys (Enter and Space on a button) and every key while the About is open, whose
// text the arrows scroll (Escape closes it).
const PAGE_KEYS = new Set(["Tab", "Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock",
                           "NumLock", "ScrollLock", "ContextMenu", "Dead", "Unidentified"]);
document.addEventListener("keydown", (event) => {
  const target = event.target;
  if (aboutOpen()) {
    if (event.key === "Escape") {
      event.preventDefault();
      about.open = false;
    }
    return;
  }
  if (target === term.textarea || !host.running || host.blocked || !endedBox.hidden) return;
  if (event.ctrlKey || event.altKey || event.metaKey || event.isComposing) return;
  if (PAGE_KEYS.has(event.key)) return;
  const control = target.closest?.("button, summary, a[href], input, select, textarea");
  if (control && (event.key === "Enter" || event.key === " ")) return;
  event.preventDefault();
  term.focus();
  term.textarea.dispatchEvent(new KeyboardEvent("keydown", {
    key: event.key,
    code: event.code,
    keyCode: event.keyCode,
    which: event.which,
    shiftKey: event.shiftKey,
    bubbles: true,
    cancelable: true,
  }));
});

// A click on the page around the game gives it the keyboard, on a desktop; on a touch
// screen that would open the phone's keyboard, which is the abc control's to do.
document.addEventListener("click", (event) => {
  if (touchMode || !host.running || host.blocked) return;
  if (event.target.closest?.("button, summary, a[href], #about, #ended")) return;
  if (!term.element.contains(event.target)) term.focus();
});

// The widget's own screen reader mode shows its rows to a screen reader as a list, and
// says everything the game writes to it in a live region of its own: the picture's art
// too, every time a cell changes. The game's words come through the page's region
// instead, so the widget's stays silent.
//
// A screen reader says "clickable" after a row that can take the focus and lies inside
// something that listens for clicks. The widget makes its rows focusable (to scroll its
// history as they are read, which the game's window has none of), and listens for the
// mouse on its own element: Firefox counts that element, Chromium the document itself.
// So the list goes beside the widget, over the same cells, and its rows, new ones as the
// window grows too, out of the focus's way.
const rowsObserver = new MutationObserver((changes) => {
  for (const change of changes) {
    for (const row of change.addedNodes) row.removeAttribute?.("tabindex");
  }
});

function useWidgetReader(on) {
  term.options.screenReaderMode = on;
  rowsObserver.disconnect();
  const reader = term.element.querySelector(".xterm-accessibility");
  if (reader === null) return;
  terminalBox.append(reader);
  for (const region of reader.querySelectorAll("[aria-live]")) {
    region.setAttribute("aria-live", "off");
    region.setAttribute("aria-hidden", "true");
  }
  const rows = reader.querySelector(".xterm-accessibility-tree");
  for (const row of rows.children) row.removeAttribute("tabindex");
  rowsObserver.observe(rows, { childList: true });
}

function showReader() {
  readerButton.setAttribute("aria-pressed", readerOn ? "true" : "false");
}

// The game takes the change at once, on whatever screen it is (its cursor goes to the
// focus, or out of sight), and goes on; after its end it applies from the next game.
readerButton.addEventListener("click", () => {
  const on = !readerOn;
  readerOn = on;
  storeReader(on);
  showReader();
  // The address no longer turns it on for the next visit once it is turned off.
  const address = new URL(location.href);
  if (!on && address.searchParams.has(READER_PARAMETER)) {
    address.searchParams.delete(READER_PARAMETER);
    history.replaceState(history.state, "", address);
  }
  useWidgetReader(on);
  if (host.running) host.setReader(on);
  sayOnPage(`Screen reader mode ${on ? "on" : "off"}.`);
});

// About: opened, its text holds the keys; closed (by its line or Escape), the game has
// them back (build-page.mjs gives it the focus).
about?.addEventListener("toggle", () => {
  for (const pointer of [...held.keys()]) release(pointer);
  document.body.classList.toggle("about-open", aboutOpen());
  showKeys();
});

// The game given the keys while About is open (Tab from its line, a click) closes it:
// no key acts behind it unseen.
term.textarea.addEventListener("focus", () => {
  if (aboutOpen()) about.open = false;
});

// The browser's reduced-motion setting, changed during a game.
stillQuery.addEventListener("change", () => host.setStill(stillQuery.matches));

// Tab and Shift+Tab go round the game and the page's controls, in the page's order (the
// game, then its line's controls): past the last control Tab comes back to the game, as
// Shift+Tab from the game goes to the last, and never out to the browser's own bar,
// where some browsers leave it for good.
function tabStops() {
  return [...document.querySelectorAll("textarea, button, summary")].filter(
    (element) => element.tabIndex >= 0 && !element.closest("[hidden]") &&
                 element.getClientRects().length > 0);
}
document.addEventListener("keydown", (event) => {
  if (event.key !== "Tab" || event.ctrlKey || event.altKey || event.metaKey) return;
  const stops = tabStops();
  if (stops.length === 0) return;
  const first = stops[0];
  const last = stops[stops.length - 1];
  const at = document.activeElement;
  const goTo = event.shiftKey ? (at === first || !stops.includes(at) ? last : null)
                              : (at === last || !stops.includes(at) ? first : null);
  if (goTo === null) return;
  event.preventDefault();
  goTo.focus();
}, { capture: true });

showReader();
useWidgetReader(readerOn);
play();
