// The game's page as the browser tests see it: rows and cell colours read back from the
// widget's buffer (window.term), keys pressed through the browser's keyboard or tapped on
// the page's touch controls one at a time, each after the game has read the one before
// (window.morvel counts the bytes), as the pty harness of the native end-to-end tests
// does.
import { setTimeout as sleep } from "node:timers/promises";

const POLL_MS = 10;

// A colour as the widget keeps it: a palette index, or -1 for the terminal's own.
function readScreen() {
  const buffer = window.term.buffer.active;
  const rows = [];
  const fg = [];
  const bg = [];
  for (let y = 0; y < window.term.rows; ++y) {
    // The rows the game writes to, from the top of the widget's screen. While the
    // widget resizes, a row may not be there yet.
    const line = buffer.getLine(buffer.baseY + y);
    rows.push(line ? line.translateToString(false) : "");
    const fgRow = [];
    const bgRow = [];
    for (let x = 0; x < window.term.cols; ++x) {
      const cell = line?.getCell(x);
      if (!cell) {
        fgRow.push(-1);
        bgRow.push(-1);
        continue;
      }
      fgRow.push(cell.isFgDefault() ? -1 : cell.isFgPalette() ? cell.getFgColor() : -2);
      bgRow.push(cell.isBgDefault() ? -1 : cell.isBgPalette() ? cell.getBgColor() : -2);
    }
    fg.push(fgRow);
    bg.push(bgRow);
  }
  return { columns: window.term.cols, rows, fg, bg, ended: !document.getElementById("ended").hidden };
}

export class Screen {
  constructor(snapshot) {
    Object.assign(this, snapshot);
  }

  row(y) {
    return this.rows[y];
  }

  text(x, y, length) {
    return this.rows[y].slice(x, x + length);
  }

  contains(text) {
    return this.rows.some((row) => row.includes(text));
  }

  // Cells of row `y` from `first` to `last` whose background is palette colour `colour`.
  cellsWithBackground(y, first, last, colour) {
    let count = 0;
    for (let x = first; x <= last; ++x) if (this.bg[y][x] === colour) ++count;
    return count;
  }

  toString() {
    return this.rows.map((row) => `|${row}|`).join("\n");
  }
}

export class GamePage {
  constructor(page) {
    this.page = page;
  }

  async screen() {
    return new Screen(await this.page.evaluate(readScreen));
  }

  // Polls the widget until `predicate(screen)` holds; the last screen either way.
  async waitFor(predicate, timeoutMs = 3000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const screen = await this.screen();
      if (predicate(screen)) return { ok: true, screen };
      if (Date.now() > deadline) return { ok: false, screen };
      await sleep(POLL_MS);
    }
  }

  async counts() {
    return this.page.evaluate(() => ({
      typed: window.morvel.bytesTyped,
      read: window.morvel.bytesRead,
    }));
  }

  // Presses one key (a name of puppeteer's keyboard: "ArrowRight", "z", "Enter") and
  // waits until the widget has passed its bytes on and the game has read them all.
  async press(key, options = {}) {
    const before = await this.counts();
    await this.page.keyboard.press(key, options);
    await this.readAfter(before, `the key ${key}`);
  }

  // The middle of the touch control named `label` ("Left", "Z", "abc keyboard"), in CSS
  // pixels of the page.
  async controlAt(label) {
    const box = await this.page.$eval(`#controls button[aria-label="${label}"]`, (button) => {
      const { left, top, width, height } = button.getBoundingClientRect();
      return { left, top, width, height };
    });
    return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
  }

  // Taps the control named `label` and waits until the game has read its key.
  async tap(label) {
    const before = await this.counts();
    const { x, y } = await this.controlAt(label);
    await this.page.touchscreen.tap(x, y);
    await this.readAfter(before, `the tap on ${label}`);
  }

  // Waits until the widget has passed on bytes since `before` and the game has read them.
  async readAfter(before, what) {
    const deadline = Date.now() + 3000;
    for (;;) {
      const now = await this.counts();
      if (now.typed > before.typed && now.read >= now.typed) return;
      if (Date.now() > deadline) {
        throw new Error(`the game did not read ${what} (${JSON.stringify(now)})\n` +
                        (await this.screen()));
      }
      await sleep(POLL_MS);
    }
  }

  async pressWith(modifier, key) {
    await this.page.keyboard.down(modifier);
    try {
      await this.press(key);
    } finally {
      await this.page.keyboard.up(modifier);
    }
  }

  async type(text) {
    for (const key of text) await this.press(key);
  }
}

// The colours of the page at the given points (CSS pixels), as [r, g, b]: a screenshot
// read back through a canvas of the page itself.
export async function pagePixels(page, points) {
  const shot = await page.screenshot({ encoding: "base64" });
  return page.evaluate(
    async (png, points) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      return points.map(([x, y]) =>
        [...context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)]);
    },
    shot,
    points,
  );
}

// Waits until the page has drawn two more frames: what a resize or a layout change set
// going in the page's handlers has been laid out and painted by then.
export async function framesDrawn(page) {
  await page.evaluate(() => new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(resolve))));
}
