// The page build/web/morvel.html in headless Chromium, played as the native game is in
// its pseudo-terminal (tests/e2e/game_e2e_test.cpp): the same keys, the same rows and
// cell colours, here read back from the widget's buffer. Plus what only the page does:
// its window of 80 columns that fills the browser's window in the console's colours, the
// fit to a small window and back, and its end of a game with another one offered. The
// page on a phone and a tablet: touch.test.mjs.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launch, openGame, PAGE_PATH, WINDOW } from "./browser.mjs";
import { GamePage, pagePixels } from "./game_page.mjs";
import {
  NAME,
  STATS_FIRST,
  STATS_SECOND,
  HELP,
  HEAD_ROW,
  BODY_ROW,
  FOREST_MIDDLE_DOOR,
  FOREST_COLOUR,
  HERO_COLOUR,
  HP_CELL,
  MANA_CELL,
  TACKLE_MESSAGE,
  ENEMY_MESSAGE,
  COLUMNS,
  padded,
  heroAt,
  inForest1,
  expectScreen,
  REST_MS,
  startInVillage,
  walkIntoForest,
  walkIntoFirstBattle,
} from "./route.mjs";

// What the console's colours look like on the page, as [r, g, b].
const BLACK = [0, 0, 0];
const DARK_RED = [128, 0, 0];
const LIGHT_BLUE = [0, 0, 255];

// The colours of the page where the given cells are drawn, as [r, g, b], at the middle
// of each cell.
async function cellPixels(page, cells) {
  const points = await page.evaluate((cells) => {
    const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
    const width = box.width / window.term.cols;
    const height = box.height / window.term.rows;
    return cells.map(([x, y]) => [(x + 0.5) * width + box.left, (y + 0.5) * height + box.top]);
  }, cells);
  return pagePixels(page, points);
}

describe("the game's page in a browser", () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  test("a 1280 x 720 window shows the titled page's 80 columns whole and filled, keys work at once",
       async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await expectScreen(game, (s) => s.contains("--START--"), "the title", 5000);
    const layout = await page.evaluate(() => {
      const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
      const root = document.scrollingElement;
      return {
        title: document.title,
        columns: window.term.cols,
        rows: window.term.rows,
        box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
        scrolls: root.scrollWidth > window.innerWidth || root.scrollHeight > window.innerHeight,
        focused: document.activeElement === window.term.textarea,
        pageColour: getComputedStyle(document.body).backgroundColor,
      };
    });
    assert.equal(layout.title, "morvel");
    assert.equal(layout.columns, COLUMNS);
    assert.ok(layout.rows >= 20 && layout.rows <= 24, `${layout.rows} rows`);
    assert.ok(layout.box.left >= 0 && layout.box.top >= 0, JSON.stringify(layout.box));
    assert.ok(layout.box.right <= WINDOW.width && layout.box.bottom <= WINDOW.height,
              JSON.stringify(layout.box));
    assert.ok(layout.box.right - layout.box.left > WINDOW.width * 0.95,
              `the picture uses the window's width: ${JSON.stringify(layout.box)}`);
    assert.ok(layout.box.bottom - layout.box.top > WINDOW.height * 0.9,
              `the picture uses the window's height: ${JSON.stringify(layout.box)}`);
    assert.equal(layout.scrolls, false);
    assert.equal(layout.focused, true, "the terminal has the focus on load");
    assert.equal(layout.pageColour, "rgb(0, 0, 0)");
    // No click first: the first key reaches the game.
    await game.press("z");
    await expectScreen(game, (s) => s.text(0, 2, 20) === "(within 8 letters) :", "the name prompt");
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The page's terminal tells the renderer that it may erase blanks and repeat glyphs
  // (web_terminal.cpp): a widget of the page's own kind must fill every erase the
  // renderer sends with the current background, and repeat the glyph before CSI n b.
  test("the widget erases in the current background and repeats; the game's frames use both",
       async () => {
    const { page, errors } = await openGame(browser);
    const cells = await page.evaluate(async () => {
      const Terminal = window.term.constructor;
      const box = document.createElement("div");
      document.body.appendChild(box);
      const widget = new Terminal({ cols: 12, rows: 5, scrollback: 1 });
      widget.open(box);
      const write = (text) => new Promise((done) => widget.write(text, done));
      await write("\x1b[0;37;40m\x1b[H\x1b[2J");  // the renderer's clear: all black
      await write("\x1b[0;37;44m\x1b[H\x1b[2J");  // and once more in blue
      await write("\x1b[2;5H\x1b[0;97;101m\x1b[K");  // the rest of row 2, light red
      await write("\x1b[3;3H\x1b[0;37;42m\x1b[3X");  // three cells of row 3, green
      await write("\x1b[4;2H\x1b[0;93;45mx\x1b[4b");  // x and four more, on magenta
      await write("\x1b[5;1H\x1b[0;37;46m\x1b[J");  // row 5 to the end, cyan
      const buffer = widget.buffer.active;
      const rows = [];
      for (let y = 0; y < 5; ++y) {
        const line = buffer.getLine(buffer.baseY + y);
        let row = "";
        for (let x = 0; x < 12; ++x) {
          const cell = line.getCell(x);
          row += `${cell.getChars() || " "}${cell.isBgPalette() ? cell.getBgColor().toString(16) : "?"}`;
        }
        rows.push(row);
      }
      widget.dispose();
      box.remove();
      return rows;
    });
    const row = (...runs) => runs.map(([text, colour]) => [...text].map((c) => c + colour).join("")).join("");
    assert.deepEqual(cells, [
      row(["            ", "4"]),
      row(["    ", "4"], ["        ", "9"]),
      row(["  ", "4"], ["   ", "2"], ["       ", "4"]),
      row([" ", "4"], ["xxxxx", "5"], ["      ", "4"]),
      row(["            ", "6"]),
    ]);

    // The game's own frames, as the page sends them to the widget: the repaint after a
    // resize repeats the title's dashes, and the name prompt erases the title.
    const game = new GamePage(page);
    await expectScreen(game, (s) => s.contains("--START--"), "the title", 5000);
    await page.evaluate(() => {
      const host = window.morvel;
      const write = host.write.bind(host);
      const decoder = new TextDecoder();
      window.sentText = "";
      host.write = (bytes) => {
        window.sentText += decoder.decode(bytes);
        write(bytes);
      };
    });
    await page.setViewport({ width: 400, height: 300 });
    await expectScreen(game, (s) => s.contains("needs a terminal"), "the notice");
    // A Z under the notice, read by the game, starts nothing: the title comes back.
    await game.press("z");
    await page.setViewport(WINDOW);
    const title = await expectScreen(game, (s) => s.columns === COLUMNS && s.contains("--START--"),
                                     "the title after the resize");
    assert.equal(title.text(4, 1, 32), "-".repeat(32));
    assert.match(await page.evaluate(() => window.sentText), /-\x1b\[\d+b/, "a repeat");
    await page.evaluate(() => {
      window.sentText = "";
    });
    await game.press("z");
    const prompt = await expectScreen(game, (s) => s.text(0, 2, 20) === "(within 8 letters) :",
                                      "the name prompt");
    assert.match(await page.evaluate(() => window.sentText), /\x1b\[\d*[XKJ]/, "an erase");
    assert.equal(prompt.contains("START"), false, `${prompt}`);
    for (let y = 0; y < prompt.rows.length; ++y) {
      assert.equal(prompt.cellsWithBackground(y, 0, COLUMNS - 1, 0), COLUMNS, `row ${y} all black`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("title, naming, intro, village, Forest 1 and back to the village", async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await startInVillage(game);
    const forest = await walkIntoForest(game);

    assert.equal(forest.row(14), padded(""), "the help line stays beside the forest");
    assert.equal(forest.row(12), padded(STATS_FIRST));
    assert.equal(forest.row(13), padded(STATS_SECOND));
    for (const column of [12, 13, 14, 15]) {
      assert.equal(forest.fg[3][column], FOREST_COLOUR, `tree top at column ${column}`);
    }
    for (const row of [HEAD_ROW, BODY_ROW]) {
      assert.equal(forest.fg[row][FOREST_MIDDLE_DOOR], HERO_COLOUR, `hero on row ${row}`);
    }

    // The middle door leads back; the village keeps the hero on that door's column.
    await game.press("ArrowUp");
    const village = await expectScreen(
      game,
      (s) => s.row(14) === padded(HELP) && heroAt(s, FOREST_MIDDLE_DOOR),
      "back in the village",
    );
    assert.equal(village.text(38, 4, 11), "To forest |");
    assert.equal(village.text(26, 3, COLUMNS - 26), padded("", COLUMNS - 26),
                 "a depth mark left in the village");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the first battle: its colours, a Tackle and its messages, a resize, Run Away",
       async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await startInVillage(game);
    await walkIntoForest(game);
    const battle = await walkIntoFirstBattle(game);
    assert.equal(battle.text(6, 7, 3), NAME);
    assert.equal(battle.cellsWithBackground(7, 18, 27, HP_CELL), 10, "the hero's bar, 200 of 200");
    assert.equal(battle.cellsWithBackground(8, 23, 27, MANA_CELL), 5, "five mana cells");
    // The console's colours as the page draws them: a black window, not the widget's grey.
    assert.deepEqual(await cellPixels(page, [[35, 4], [23, 8], [70, 17], [0, battle.rows.length - 1]]),
                     [DARK_RED, LIGHT_BLUE, BLACK, BLACK]);

    // Tackle: 15 attack against the Slime's 10 defense, then its 10 against our 3.
    await game.press("z");
    const tackle = await expectScreen(game, (s) => s.text(0, 11, 39) === TACKLE_MESSAGE,
                                      "the Tackle's message");
    assert.equal(tackle.cellsWithBackground(4, 35, 44, HP_CELL), 9, "the Slime at 195 of 200");

    // While the message waits for its key, at rest, a window too small for the game
    // shows the game's notice, and the picture comes back with the window's size.
    await sleep(REST_MS);
    await page.setViewport({ width: 400, height: 300 });
    const notice = await expectScreen(game, (s) => s.contains("needs a terminal"), "the notice");
    assert.ok(notice.columns < 78, `${notice.columns} columns in a 400 pixel window`);
    await page.setViewport(WINDOW);
    await expectScreen(
      game,
      (s) => s.columns === COLUMNS && s.text(0, 11, 39) === TACKLE_MESSAGE &&
             s.text(11, 2, 5) === "Slime" && !s.contains("needs a terminal"),
      "the battle after the resize",
    );

    await game.press("z");
    const enemy = await expectScreen(game, (s) => s.text(0, 11, 47) === ENEMY_MESSAGE,
                                     "the enemy's message");
    assert.equal(enemy.cellsWithBackground(7, 18, 27, HP_CELL), 9, "the hero at 193 of 200");
    await game.press("z");

    // Down to Purify, Right to Run Away, each shown before the next key.
    await expectScreen(game, (s) => s.text(30, 7, 2) === "->" && s.text(0, 11, 10) === padded("", 10),
                       "the actions again");
    await game.press("ArrowDown");
    await expectScreen(game, (s) => s.text(30, 9, 2) === "->" && s.text(30, 7, 2) === "  ", "Purify");
    await game.press("ArrowRight");
    await expectScreen(game, (s) => s.text(40, 9, 2) === "->" && s.text(30, 9, 2) === "  ",
                       "Run Away");
    await game.press("z");

    // Back in Forest 1 where the battle began, the statistics untouched by a flight.
    const forest = await expectScreen(
      game,
      (s) => inForest1(s) && heroAt(s, FOREST_MIDDLE_DOOR + 5),
      "Forest 1 after running away",
    );
    assert.equal(forest.contains("Slime"), false, `${forest}`);
    assert.equal(forest.row(12), padded(STATS_FIRST));
    assert.equal(forest.row(13), padded(STATS_SECOND));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("Ctrl+C and Ctrl+Z are keys; EXIT ends the game, the page says so and plays again",
       async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await expectScreen(game, (s) => s.contains("--START--"), "the title", 5000);
    await game.press("ArrowDown");
    const exitChosen = (s) => s.text(10, 13, 13) === "->  --EX IT--";
    await expectScreen(game, exitChosen, "EXIT chosen");
    // No signals in a page: Ctrl+C is a key the title does not use, and Ctrl+Z is the
    // Z key with Ctrl held, as the console reports it, so it confirms EXIT.
    await game.pressWith("Control", "c");
    await expectScreen(game, exitChosen, "EXIT still chosen after Ctrl+C");
    assert.equal((await game.screen()).ended, false);

    await game.pressWith("Control", "z");
    const ended = await expectScreen(game, (s) => s.ended, "the page's end notice");
    assert.ok(ended.contains("--EX IT--"), "the title stays on screen");
    // No game reads the widget now: no cursor is left, as the widget draws it unfocused.
    await page.waitForFunction(() => window.term.element.querySelector(".xterm-cursor") === null);
    const notice = await page.evaluate(() => ({
      text: document.getElementById("ended").textContent,
      running: window.morvel.running,
      focused: document.activeElement?.id,
    }));
    assert.match(notice.text, /morvel has ended\./);
    assert.match(notice.text, /Play again/);
    assert.equal(notice.running, false);

    // The offer has the focus: Enter takes it, and a new game starts at its title.
    assert.equal(notice.focused, "again");
    await page.keyboard.press("Enter");
    await expectScreen(game, (s) => !s.ended && s.contains("--START--") && !s.contains("->  --EX IT--"),
                       "a new title", 5000);
    await game.press("z");
    await expectScreen(game, (s) => s.text(0, 2, 20) === "(within 8 letters) :", "the new game's prompt");
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The clipboard wants an origin, which a page from disk does not have.
  test("plays from a static server as from disk, asks it for nothing else; Ctrl+C copies a selection there",
       async () => {
    const html = readFileSync(PAGE_PATH);
    const requests = [];
    const server = createServer((request, response) => {
      requests.push(request.url);
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(html);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const url = `http://127.0.0.1:${server.address().port}/`;
    try {
      await browser.defaultBrowserContext().overridePermissions(url, ["clipboard-read"]);
      const { page, errors } = await openGame(browser, url);
      const game = new GamePage(page);
      await expectScreen(game, (s) => s.contains("--START--"), "the title", 5000);

      // Selected text is copied, and the game does not see the key.
      await page.evaluate(() => window.term.select(4, 3, 20));
      const before = await game.counts();
      await page.keyboard.down("Control");
      await page.keyboard.press("c");
      await page.keyboard.up("Control");
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied, "|   Project         ");
      assert.deepEqual(await game.counts(), before, "Ctrl+C with a selection reached the game");

      await page.evaluate(() => window.term.clearSelection());
      await game.press("z");
      await expectScreen(game, (s) => s.text(0, 2, 20) === "(within 8 letters) :", "the name prompt");
      // Not even an icon: the page's own is inline.
      assert.deepEqual(requests, ["/"]);
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      server.close();
    }
  });
});
