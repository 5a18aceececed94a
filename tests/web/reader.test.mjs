// The page played with a screen reader and by keyboard alone: Tab and Shift+Tab between
// the game and the page's controls, the frame and the line that show who has the keys,
// the "Screen reader" control and morvel.html?screen-reader (the game's cursor on the
// focus, the widget's reader mode, the setting kept for the next visit), the game's
// words in the page's live region and in the accessibility tree, and Ctrl+V pasting a
// name.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { fileURLToPath } from "node:url";

import { launch, openGame, PAGE_PATH, PAGE_URL } from "./browser.mjs";
import { framesDrawn, GamePage, pagePixels } from "./game_page.mjs";
import {
  ENEMY_MESSAGE,
  REST_MS,
  STORY_LINES,
  TACKLE_MESSAGE,
  expectScreen,
  startInVillage,
  walkIntoFirstBattle,
  walkIntoForest,
} from "./route.mjs";

const READER_URL = `${PAGE_URL}?screen-reader`;
const GREY = [128, 128, 128];
const BLACK = [0, 0, 0];

const NAME_PROMPT = "What's your name ? input test to go test_mode (within 8 letters) :";

const titleShows = (s) => s.contains("--START--");
const promptShows = (s) => s.text(0, 2, 20) === "(within 8 letters) :";
// A message's sentence as the game says it: without the "> z <" that waits for a key.
const sentence = (message) => message.replace(/\s*> z <$/, "");
// What the game says on the way to the first battle, and after the enemy's blow what
// both fighters have left.
const ON_THE_WAY = [
  "Village of Losers. Door: Forest 1, 23 steps right.",
  "Door to Forest 1.",
  "Forest 1. Doors: Forest 2, 25 steps left; the village, here; Forest 3, 20 steps right.",
  "A battle begins: Slime.",
];
const STANDING = " HP 193 of 200. Mana 5 of 5. Slime HP 195 of 200.";

// Who has the keyboard, and what the page shows of it, once the page has shown it: a
// focus that goes nowhere (a blur) is shown by a task after the event.
async function keys() {
  await new Promise((resolve) => setTimeout(resolve));
  return {
    game: document.activeElement === window.term.textarea,
    focused: document.activeElement?.id || document.activeElement?.tagName,
    framed: document.body.classList.contains("playing"),
    hint: document.getElementById("keys-hint").hidden ? null
                                                     : document.getElementById("keys-hint").textContent,
  };
}

// The reader setting as the page and the game have it: the control's state, the widget's
// mode, and the game's cursor (shown, and where) with the widget's own live region, which
// must stay silent. Read once the widget has drawn all the game has written: it parses
// the bytes first and draws them at its next animation frame, so that a screen read
// from its buffer (the title) may still have the cursor of the frame before on the page.
// A frame asked for after the parse runs after the widget's own.
async function reader() {
  await new Promise((resolve) => window.term.write("", () => requestAnimationFrame(() => resolve())));
  const buffer = window.term.buffer.active;
  const widgetRegion = document.querySelector(".xterm-accessibility .live-region");
  return {
    pressed: document.getElementById("reader").getAttribute("aria-pressed"),
    widgetMode: window.term.options.screenReaderMode,
    widgetRegion: widgetRegion && widgetRegion.getAttribute("aria-live"),
    cursorShown: window.term.element.querySelector(".xterm-cursor") !== null,
    cursor: [buffer.cursorX, buffer.cursorY],
    address: location.search,
  };
}

const words = (page) => page.$$eval("#words p", (entries) => entries.map((p) => p.textContent));

// The frame's line beside the widget's cells, on its left and right, and a point on the
// page's black well away from it.
async function framePixels(page) {
  const points = await page.evaluate(() => {
    const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
    const middle = (box.top + box.bottom) / 2;
    return [[box.left - 2, middle], [box.right + 1, middle], [box.left + 1, box.bottom - 2]];
  });
  return pagePixels(page, points);
}

async function pressShiftTab(page) {
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
}

// Every text the accessibility tree holds, and the polite live regions' texts.
async function accessibilityTexts(page) {
  const cdp = await page.createCDPSession();
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const property = (node, name) => node.properties?.find((p) => p.name === name)?.value?.value;
  const textsUnder = (node) => {
    if (node.ignored) return [];
    if (node.role?.value === "StaticText") return [node.name.value];
    return (node.childIds ?? []).flatMap((id) => (byId.has(id) ? textsUnder(byId.get(id)) : []));
  };
  const shown = nodes.filter((node) => !node.ignored);
  return {
    texts: shown.filter((node) => node.role?.value === "StaticText").map((node) => node.name.value),
    polite: shown.filter((node) => property(node, "live") === "polite" && property(node, "atomic") !== true &&
                                   node.role?.value === "log")
                 .map((node) => textsUnder(node)),
    assertive: shown.filter((node) => property(node, "live") === "assertive").length,
    listItems: shown.filter((node) => node.role?.value === "listitem").length,
  };
}

// The accessibility checker, run inside the page: the rules it breaks, with the elements.
const AXE = fileURLToPath(new URL("../../node_modules/axe-core/axe.min.js", import.meta.url));
async function axeViolations(page) {
  await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document);
    return violations.map((rule) => `${rule.id}: ${rule.nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
}

// The widget's rows for a screen reader: one for each of its rows, how many can take the focus, whether
// they lie over the picture's cells, and every element from a row up to the document
// that listens for the mouse (what makes a browser show a row as something to click).
async function readerRows(page) {
  const rows = await page.evaluate(() => {
    const list = [...document.querySelectorAll(".xterm-accessibility-tree > div")];
    const first = list[0]?.getBoundingClientRect();
    const cells = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
    return {
      all: list.length === window.term.rows,
      focusable: list.filter((row) => row.tabIndex >= 0 || row.hasAttribute("tabindex")).length,
      overCells: first !== undefined && Math.abs(first.left - cells.left) < 1 && Math.abs(first.top - cells.top) < 1,
    };
  });
  const cdp = await page.createCDPSession();
  const listening = [];
  const { result } = await cdp.send("Runtime.evaluate", {
    expression: "document.querySelector('.xterm-accessibility-tree > div')",
  });
  let objectId = result.objectId;
  while (objectId) {
    const { listeners } = await cdp.send("DOMDebugger.getEventListeners", { objectId });
    const mouse = listeners.filter((listener) => ["click", "mousedown", "mouseup"].includes(listener.type));
    const { result: name } = await cdp.send("Runtime.callFunctionOn", {
      objectId,
      functionDeclaration: "function () { return this.id || this.className || this.nodeName; }",
      returnByValue: true,
    });
    if (mouse.length > 0 && name.value !== "#document") listening.push(name.value);
    const { result: parent } = await cdp.send("Runtime.callFunctionOn", {
      objectId,
      functionDeclaration: "function () { return this.parentNode; }",
    });
    objectId = parent.subtype === "null" ? undefined : parent.objectId;
  }
  await cdp.detach();
  return { ...rows, listening };
}

describe("the page with a screen reader and by keyboard alone", () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  for (const [what, url] of [["the page", PAGE_URL], ["the page in screen reader mode", READER_URL]]) {
    test(`${what}: Tab leaves the game and Shift+Tab comes back; the frame and the line show which has the keys`,
         async () => {
      const { page, errors } = await openGame(browser, url);
      const game = new GamePage(page);
      await expectScreen(game, titleShows, "the title", 5000);
      assert.deepEqual(await page.evaluate(keys), { game: true, focused: "TEXTAREA", framed: true, hint: null });
      const [left, right, inside] = await framePixels(page);
      assert.deepEqual([left, right, inside], [GREY, GREY, BLACK], "the frame around the game's cells");
      const before = await game.counts();

      // Tab: to the Screen reader control on the page's line after the game; no Tab byte
      // reaches the game.
      await page.keyboard.press("Tab");
      let at = await page.evaluate(keys);
      assert.deepEqual(at, { game: false, focused: "reader", framed: false, hint: "Click or press a key to play" });
      assert.deepEqual(await framePixels(page), [BLACK, BLACK, BLACK], "no frame without the keys");
      await pressShiftTab(page);
      assert.deepEqual(await page.evaluate(keys), { game: true, focused: "TEXTAREA", framed: true, hint: null });

      // Shift+Tab: round to the About line, the last of the page's controls.
      await pressShiftTab(page);
      at = await page.evaluate(keys);
      assert.deepEqual(at, { game: false, focused: "SUMMARY", framed: false, hint: "Click or press a key to play" });
      await sleep(200);
      assert.deepEqual(await game.counts(), before, "a Tab reached the game");
      // And Tab from the last control comes back to the game.
      await page.keyboard.press("Tab");
      assert.equal((await page.evaluate(keys)).game, true);

      // The line's promise: from the control, or from nowhere, a key plays and gives the
      // game the keyboard back (Enter and Space stay the control's).
      await page.keyboard.press("Tab");
      await game.press("ArrowDown");
      await expectScreen(game, (s) => s.contains("->  --EX IT--"), "EXIT chosen from the control");
      assert.equal((await page.evaluate(keys)).game, true);
      await page.evaluate(() => document.activeElement.blur());
      assert.equal((await page.evaluate(keys)).hint, "Click or press a key to play");
      await game.press("ArrowUp");
      await game.press("z");
      await expectScreen(game, promptShows, "the name prompt");
      assert.deepEqual(await page.evaluate(keys), { game: true, focused: "TEXTAREA", framed: true, hint: null });
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("the Screen reader control: the game's cursor on the focus and the widget's mode, kept for the next visit",
       async () => {
    const context = await browser.createBrowserContext();
    const { page, errors } = await openGame(context, PAGE_URL);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    let state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursorShown], ["false", false, false],
                     JSON.stringify(state));

    // Turned on at the title, the game goes on (no new game, no question): the cursor
    // comes on START at once and the focus stays on the control.
    const dialogs = [];
    page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      dialog.accept();
    });
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.term.element.querySelector(".xterm-cursor") !== null);
    state = await page.evaluate(reader);
    assert.deepEqual(state, { pressed: "true", widgetMode: true, widgetRegion: "off", cursorShown: true,
                              cursor: [16, 10], address: "" });
    assert.equal(await page.evaluate(() => window.morvel.games), 1, "the same game goes on");
    assert.equal(await page.evaluate(() => document.activeElement.id), "reader");
    assert.deepEqual(dialogs, []);
    assert.equal((await words(page)).at(-1), "Screen reader mode on.");

    // Kept for the next visit.
    await page.reload();
    await page.waitForFunction(() => window.term.element.querySelector(".xterm-cursor") !== null);
    await expectScreen(game, titleShows, "the title after a reload", 5000);
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursor], ["true", true, [16, 10]]);
    await game.press("ArrowDown");
    await page.waitForFunction(() => window.term.buffer.active.cursorY === 13);
    // The arrow stays lit: a title at rest writes nothing.
    const sent = await page.evaluate(() => window.morvel.bytesRead);
    await page.evaluate(() => {
      window.written = 0;
      const write = window.morvel.write.bind(window.morvel);
      window.morvel.write = (bytes) => {
        window.written += bytes.length;
        write(bytes);
      };
    });
    await sleep(1000);
    assert.equal(await page.evaluate(() => window.written), 0, "the title at rest wrote");
    assert.equal(await page.evaluate(() => window.morvel.bytesRead), sent);

    // Further on, turned off while a name is typed: the name goes on, its cursor stays
    // where the typing goes until the line is read, and the widget's mode is off.
    await game.press("ArrowUp");
    await game.press("z");
    await expectScreen(game, promptShows, "the name prompt");
    await page.evaluate(() => window.term.focus());
    await game.type("K");
    await page.waitForFunction(() => window.term.buffer.active.cursorX === 21);
    await page.click("#reader");
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursorShown, state.cursor],
                     ["false", false, true, [21, 2]], JSON.stringify(state));
    await page.evaluate(() => window.term.focus());
    await game.type("im");
    await expectScreen(game, (s) => s.text(0, 2, 23) === "(within 8 letters) :Kim", "the name goes on");
    await game.press("Enter");
    await expectScreen(game, (s) => s.text(0, 4, 56) === "Try getting back to your village !!! (Enter to continue)",
                       "the intro story", 6000);
    await game.press("Enter");
    const village = (s) => s.row(14).startsWith("left & right to move");
    await expectScreen(game, village, "the village");
    await page.waitForFunction(() => window.term.element.querySelector(".xterm-cursor") === null);

    // Turned on on the map at rest, the cursor comes to the hero's head without a key,
    // and follows him as he walks.
    await sleep(REST_MS);
    await page.click("#reader");
    await page.waitForFunction(() => window.term.element.querySelector(".xterm-cursor") !== null);
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursor], ["true", true, [25, 9]],
                     JSON.stringify(state));
    await page.evaluate(() => window.term.focus());
    await game.press("ArrowLeft");
    await expectScreen(game, (s) => s.text(24, 9, 1) === "<", "the hero a step to the left");
    await page.waitForFunction(() => window.term.buffer.active.cursorX === 24);

    // Off again: the cursor goes, and the walk goes on.
    await page.click("#reader");
    await page.waitForFunction(() => window.term.element.querySelector(".xterm-cursor") === null);
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursorShown], ["false", false, false]);
    await page.evaluate(() => window.term.focus());
    await game.press("ArrowRight");
    await expectScreen(game, (s) => s.text(25, 9, 1) === ">", "the hero back to the right");
    assert.equal(await page.evaluate(() => window.morvel.games), 1, "the same game all along");
    assert.deepEqual(dialogs, []);

    // Kept off for the next visit: the title's arrow blinks and the cursor is hidden.
    await page.reload();
    await expectScreen(game, titleShows, "the title after a reload", 5000);
    await expectScreen(game, (s) => !s.contains("->  --START--"), "the arrow blinking off", 2000);
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursorShown], ["false", false, false]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("morvel.html?screen-reader turns it on; turned off, the address no longer does", async () => {
    const context = await browser.createBrowserContext();
    const { page, errors } = await openGame(context, READER_URL);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    let state = await page.evaluate(reader);
    assert.deepEqual(state, { pressed: "true", widgetMode: true, widgetRegion: "off", cursorShown: true,
                              cursor: [16, 10], address: "?screen-reader" });
    await page.click("#reader");
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.address], ["false", false, ""]);
    await page.reload();
    await expectScreen(game, titleShows, "the title after a reload", 5000);
    state = await page.evaluate(reader);
    assert.deepEqual([state.pressed, state.widgetMode, state.cursorShown], ["false", false, false]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  // The live region is there with the mode off as on: a screen reader hears the game
  // before its user has found the control.
  test("the live region says the story and each battle message once, and never the picture's art",
       async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await startInVillage(game);
    await walkIntoForest(game);
    await walkIntoFirstBattle(game);
    const region = await page.$eval("#words", (box) => ({
      live: box.getAttribute("aria-live"),
      role: box.getAttribute("role"),
      width: box.getBoundingClientRect().width,
    }));
    assert.deepEqual(region, { live: "polite", role: "log", width: 1 });

    await game.press("z");
    await expectScreen(game, (s) => s.text(0, 11, 39) === TACKLE_MESSAGE, "the Tackle's message");
    await page.waitForFunction((text) => document.querySelector("#words p:last-child")?.textContent === text,
                               {}, sentence(TACKLE_MESSAGE));
    // At rest while the message waits: nothing more is said.
    await sleep(REST_MS);
    await game.press("z");
    await expectScreen(game, (s) => s.text(0, 11, 47) === ENEMY_MESSAGE, "the enemy's message");
    await page.waitForFunction((text) => document.querySelector("#words p:last-child")?.textContent === text,
                               {}, sentence(ENEMY_MESSAGE) + STANDING);
    // Each sentence once, in the order said; nothing of the battle's picture.
    const said = await words(page);
    assert.deepEqual(said, [NAME_PROMPT, ...STORY_LINES, ...ON_THE_WAY, sentence(TACKLE_MESSAGE),
                            sentence(ENEMY_MESSAGE) + STANDING]);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("in screen reader mode the accessibility tree holds the story's lines, in the live region and the rows",
       async () => {
    const { page, errors } = await openGame(browser, READER_URL);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    await game.press("z");
    await expectScreen(game, promptShows, "the name prompt");
    await game.type("Kim");
    await game.press("Enter");
    await expectScreen(game, (s) => s.contains(STORY_LINES.at(-1)), "the story", 6000);
    await page.waitForFunction((text) => document.querySelector("#words p:last-child")?.textContent === text,
                               {}, STORY_LINES.at(-1));
    // The widget's rows follow its picture, at most once a second.
    await page.waitForFunction((lines) => {
      const rows = [...document.querySelectorAll(".xterm-accessibility-tree [role=listitem]")];
      return lines.every((line) => rows.some((row) => row.textContent.trimEnd() === line));
    }, {}, STORY_LINES);
    const tree = await accessibilityTexts(page);
    assert.equal(tree.polite.length, 1, "one polite log");
    assert.deepEqual(tree.polite[0].slice(-STORY_LINES.length), STORY_LINES);
    for (const line of STORY_LINES) {
      assert.ok(tree.texts.some((text) => text.trimEnd() === line), `the row "${line}" is not in the tree`);
    }
    assert.ok(tree.listItems >= 20, `${tree.listItems} rows of the widget`);
    assert.equal(tree.assertive, 0, "a live region that would say the picture");
    assert.ok(tree.texts.includes("Screen reader"), "the control");
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The clipboard wants an origin, which a page from disk does not have.
  test("Ctrl+V pastes a name as Ctrl+Shift+V does; a pasted line break ends nothing", async () => {
    const html = readFileSync(PAGE_PATH);
    const server = createServer((request, response) => {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(html);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const url = `http://127.0.0.1:${server.address().port}/`;
    try {
      await browser.defaultBrowserContext().overridePermissions(url, ["clipboard-read", "clipboard-sanitized-write"]);
      const { page, errors } = await openGame(browser, url);
      const game = new GamePage(page);
      await expectScreen(game, titleShows, "the title", 5000);
      await game.press("z");
      await expectScreen(game, promptShows, "the name prompt");
      await page.evaluate(() => {
        window.typedText = "";
        const keyBytes = window.morvel.keyBytes.bind(window.morvel);
        window.morvel.keyBytes = (bytes) => {
          window.typedText += String.fromCharCode(...bytes);
          keyBytes(bytes);
        };
      });
      for (const [modifiers, text, name] of [[["Control"], "Ro\rb", "Rob"], [["Control", "Shift"], "in", "Robin"]]) {
        await page.evaluate((text) => navigator.clipboard.writeText(text), text);
        for (const key of modifiers) await page.keyboard.down(key);
        await game.press("v");
        for (const key of modifiers.reverse()) await page.keyboard.up(key);
        await expectScreen(game, (s) => s.text(0, 2, 20 + name.length + 1) === `(within 8 letters) :${name} `,
                           `${name} pasted`);
      }
      assert.equal(await page.evaluate(() => window.typedText), "\x1b[200~Ro\rb\x1b[201~\x1b[200~in\x1b[201~");
      await game.press("Enter");
      const story = await expectScreen(game, (s) => s.contains("you are just a villager"), "the story", 6000);
      assert.equal(story.text(0, 1, 30), "Robin, you are just a villager");
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      server.close();
    }
  });

  // A screen reader says a live region's name before each sentence in it: the region
  // has none, and its heading is what finds it.
  test("the game's words: a log without a name of its own, under its heading; the checker finds nothing",
       async () => {
    for (const url of [PAGE_URL, READER_URL]) {
      const { page, errors } = await openGame(browser, url);
      const game = new GamePage(page);
      await expectScreen(game, titleShows, "the title", 5000);
      const region = await page.$eval("#words", (log) => ({
        named: log.hasAttribute("aria-label") || log.hasAttribute("aria-labelledby") || log.hasAttribute("title"),
        heading: log.closest("section")?.querySelector("h2")?.textContent,
        section: document.getElementById(log.closest("section")?.getAttribute("aria-labelledby"))?.textContent,
      }));
      assert.deepEqual(region, { named: false, heading: "The game's words", section: "The game's words" }, url);
      const cdp = await page.createCDPSession();
      const { nodes } = await cdp.send("Accessibility.getFullAXTree");
      await cdp.detach();
      const logs = nodes.filter((node) => !node.ignored && node.role?.value === "log");
      assert.deepEqual(logs.map((node) => node.name?.value ?? ""), [""], url);
      assert.deepEqual(await axeViolations(page), [], url);
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  // Browsers show a row that takes the focus under an element that listens for the mouse
  // as something to click, and a screen reader then says so after every row.
  test("the widget's rows take no focus and lie under no mouse listener, over the cells, as the window changes",
       async () => {
    const { page, errors } = await openGame(browser, READER_URL);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    const outOfTheWay = { all: true, focusable: 0, overCells: true, listening: [] };
    assert.deepEqual(await readerRows(page), outOfTheWay);
    // A window of another shape has another number of rows: those it gains are new.
    const rows = await page.evaluate(() => window.term.rows);
    await page.setViewport({ width: 1280, height: 600 });
    await page.waitForFunction((rows) => window.term.rows !== rows, {}, rows);
    await page.setViewport({ width: 1280, height: 720 });
    await page.waitForFunction((rows) => window.term.rows === rows, {}, rows);
    await framesDrawn(page);
    assert.deepEqual(await readerRows(page), outOfTheWay);
    // Off and on again: the widget's list made anew, as out of the way.
    await page.click("#reader");
    await page.click("#reader");
    await page.waitForFunction(() => document.querySelector(".xterm-accessibility-tree") !== null);
    assert.deepEqual(await readerRows(page), outOfTheWay);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A phone's keyboard that sends no keys, and dictation, give the text box text alone.
  for (const [what, url] of [["the page", PAGE_URL], ["the page in screen reader mode", READER_URL]]) {
    test(`${what}: text put in without a key is typed, once, and keys around it too`, async () => {
      const { page, errors } = await openGame(browser, url);
      const game = new GamePage(page);
      await expectScreen(game, titleShows, "the title", 5000);
      await game.press("z");
      await expectScreen(game, promptShows, "the name prompt");
      const before = await game.counts();
      await page.keyboard.sendCharacter("H");
      await game.readAfter(before, "the text H");
      await game.type("im");
      await page.keyboard.sendCharacter("my");
      await expectScreen(game, (s) => s.text(0, 2, 26) === "(within 8 letters) :Himmy ", "the name Himmy");
      await game.press("Enter");
      const story = await expectScreen(game, (s) => s.contains("you are just a villager"), "the story", 6000);
      assert.equal(story.text(0, 1, 30), "Himmy, you are just a villager");
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
