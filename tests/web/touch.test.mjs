// The page on a phone and a tablet, in Chromium's emulation of them (a touch screen, a
// coarse pointer, three device pixels to the CSS pixel): the game played by taps alone,
// its controls, the hint to turn a phone held upright, and the page on a desktop, where
// none of that shows.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launch, openGame, PAGE_URL } from "./browser.mjs";
import { framesDrawn, GamePage } from "./game_page.mjs";
import {
  COLUMNS,
  ENEMY_MESSAGE,
  FOREST_DOOR,
  FOREST_MIDDLE_DOOR,
  HELP,
  HP_CELL,
  NAME,
  TACKLE_MESSAGE,
  VILLAGE_START,
  expectScreen,
  heroAt,
  inForest1,
  padded,
} from "./route.mjs";

const PHONE = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const UPRIGHT = { ...PHONE, width: 390, height: 844 };
const TABLET = { width: 1180, height: 820, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const TABLET_UPRIGHT = { ...TABLET, width: 820, height: 1180 };
const DESKTOP = { width: 1920, height: 1080 };

const KEY_LABELS = ["Left", "Up", "Down", "Right", "abc keyboard", "Enter", "Z"];
// The rows and columns the game's pictures use.
const PICTURE_COLUMNS = 78;
const PICTURE_ROWS = 18;
// The hero's column is kept within these.
const HERO_LAST = 50;

const titleShows = (s) => s.text(4, 1, 32) === "-".repeat(32) && s.contains("--START--");
const promptShows = (s) => s.text(0, 2, 20) === "(within 8 letters) :";
const startChosen = (s) => s.text(10, 10, 13) === "->  --START--";

async function open(browser, viewport) {
  const { page, errors } = await openGame(browser, PAGE_URL, viewport);
  return { page, errors, game: new GamePage(page) };
}

// Where things are on the page, in CSS pixels: the widget's cells, the controls, the hint.
function layout() {
  const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
  const cell = { width: box.width / window.term.cols, height: box.height / window.term.rows };
  const controls = [...document.querySelectorAll("#controls button")].map((button) => {
    const r = button.getBoundingClientRect();
    return {
      label: button.getAttribute("aria-label"),
      tag: button.tagName,
      tabIndex: button.tabIndex,
      touchAction: getComputedStyle(button).touchAction,
      left: r.left,
      top: r.top,
      right: r.right,
      bottom: r.bottom,
    };
  });
  return {
    columns: window.term.cols,
    rows: window.term.rows,
    fontSize: window.term.options.fontSize,
    left: box.left,
    top: box.top,
    cell,
    controlsShown: !document.getElementById("controls").hidden,
    controls,
    hintShown: !document.getElementById("turn").hidden,
    hint: document.getElementById("turn").textContent.replace(/\s+/g, " ").trim(),
    focused: document.activeElement === window.term.textarea,
    viewport: { width: window.innerWidth, height: window.innerHeight },
    about: (() => {
      const r = document.querySelector("#about summary").getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    })(),
  };
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe("the game's page on a phone and a tablet", () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  for (const [what, viewport, widthShare] of [
    ["a phone held sideways", PHONE, 0.8],
    ["a tablet", TABLET, 0.9],
    ["a tablet held upright", TABLET_UPRIGHT, 0.9],
  ]) {
    test(`${what}: the game's keys as named buttons for two thumbs, clear of a picture that fills the width`,
         async () => {
      const { page, errors, game } = await open(browser, viewport);
      await expectScreen(game, titleShows, "the title", 5000);
      const at = await page.evaluate(layout);
      const where = JSON.stringify(at);
      assert.equal(at.controlsShown, true, where);
      assert.equal(at.hintShown, false, where);
      assert.equal(at.columns, COLUMNS, where);
      assert.ok(at.rows >= 20 && at.rows <= 24, where);
      assert.ok(at.cell.height >= 9, `cells ${at.cell.height} px high`);
      const pictureRight = at.left + PICTURE_COLUMNS * at.cell.width;
      const pictureBottom = at.top + PICTURE_ROWS * at.cell.height;
      assert.ok(PICTURE_COLUMNS * at.cell.width >= widthShare * at.viewport.width, where);
      assert.ok(at.left >= 0 && pictureRight <= at.viewport.width, where);

      assert.deepEqual(at.controls.map((c) => c.label), KEY_LABELS);
      const named = Object.fromEntries(at.controls.map((c) => [c.label, c]));
      for (const control of at.controls) {
        const about = JSON.stringify(control);
        assert.equal(control.tag, "BUTTON", about);
        assert.equal(control.tabIndex, -1, about);
        assert.equal(control.touchAction, "none", about);
        assert.ok(control.right - control.left >= 44 && control.bottom - control.top >= 44, about);
        assert.ok(control.top >= pictureBottom, `${about} below the picture's rows`);
        assert.ok(control.left >= 0 && control.right <= at.viewport.width, about);
        assert.ok(control.bottom <= at.viewport.height, about);
        // The About line stays where a thumb on a control cannot hit it.
        assert.ok(!overlap(control, at.about), `${about} clear of About ${JSON.stringify(at.about)}`);
      }
      for (const arrow of ["Left", "Up", "Down", "Right"]) {
        assert.ok(named[arrow].right <= at.viewport.width / 2, `${arrow} at the left`);
      }
      for (const key of ["Z", "Enter"]) {
        assert.ok(named[key].left >= at.viewport.width / 2, `${key} at the right`);
      }

      // A tap neither takes the focus to the control nor gives it to the text box (on a
      // phone the one closes the keyboard, the other opens it).
      const focusAfterTap = async (label) => {
        await game.tap(label);
        return page.evaluate(() => document.activeElement === window.term.textarea ? "text box"
                                 : document.activeElement === document.body ? "none"
                                 : document.activeElement.outerHTML);
      };
      assert.equal(await focusAfterTap("Down"), "text box");
      await page.evaluate(() => window.term.textarea.blur());
      assert.equal(await focusAfterTap("Up"), "none");

      // The page around: the browser's bar black, an icon that is no request.
      const head = await page.evaluate(() => ({
        theme: document.querySelector('meta[name="theme-color"]')?.content,
        icon: document.querySelector('link[rel="icon"]')?.href,
        textBox: ["autocomplete", "autocorrect", "autocapitalize", "spellcheck"].map(
          (name) => window.term.textarea.getAttribute(name)),
      }));
      assert.equal(head.theme, "#000000");
      assert.match(head.icon, /^data:image\/svg\+xml,/);
      assert.deepEqual(head.textBox, ["off", "off", "off", "false"]);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("a whole play by taps on a phone held sideways: a name from its keyboard, a walk, " +
       "a battle with Tackle and Run Away", async () => {
    const { page, errors, game } = await open(browser, PHONE);
    await expectScreen(game, titleShows, "the title", 5000);
    await game.tap("Z");
    await expectScreen(game, promptShows, "the name prompt");

    // The keyboard control focuses the text box inside the tap, which opens a phone's
    // keyboard. It composes a word and hands it on when the word ends; Backspace and
    // Enter come as edits of the text box, as Android's keyboards send them.
    const keyboard = await game.controlAt("abc keyboard");
    await page.evaluate(() => window.term.textarea.blur());
    await page.touchscreen.tap(keyboard.x, keyboard.y);
    assert.equal(await page.evaluate(() => document.activeElement === window.term.textarea), true,
                 "the keyboard control focuses the text box");
    const cdp = await page.createCDPSession();
    const word = `${NAME}o`;
    for (let n = 1; n <= word.length; ++n) {
      await cdp.send("Input.imeSetComposition",
                     { text: word.slice(0, n), selectionStart: n, selectionEnd: n });
    }
    await cdp.send("Input.insertText", { text: word });
    await expectScreen(game, (s) => s.text(0, 2, 24) === `(within 8 letters) :${word}`,
                       "the composed word");
    const edit = (inputType, data = null) => page.evaluate((type, text) => {
      window.term.textarea.dispatchEvent(
        new InputEvent("beforeinput", { inputType: type, data: text, cancelable: true, bubbles: true }));
    }, inputType, data);
    await edit("deleteContentBackward");
    await expectScreen(game, (s) => s.text(0, 2, 24) === `(within 8 letters) :${NAME} `,
                       "the word less its last letter");
    await edit("insertLineBreak");
    const story = await expectScreen(game, (s) => s.contains("(Enter to continue)"), "the story", 6000);
    assert.equal(story.text(0, 1, 28), `${NAME}, you are just a villager`);
    await game.tap("Enter");
    await expectScreen(game, (s) => s.row(14) === padded(HELP) && heroAt(s, VILLAGE_START),
                       "the village");

    // Held, Right walks: one step, a pause, then steps until the hero stands at the
    // village's edge; every repeat is the key once more, as a held key's are.
    await page.evaluate(() => {
      window.controlKeys = [];
      window.addEventListener("keydown", (event) => {
        if (!event.isTrusted) window.controlKeys.push({ key: event.key, at: event.timeStamp });
      }, true);
    });
    const right = await game.controlAt("Right");
    await page.touchscreen.touchStart(right.x, right.y);
    await expectScreen(game, (s) => heroAt(s, HERO_LAST), "the hero walked to the edge", 8000);
    await page.touchscreen.touchEnd();
    const afterRelease = (await game.counts()).typed;
    await sleep(300);
    assert.equal((await game.counts()).typed, afterRelease, "no key after the control was let go");
    const keys = await page.evaluate(() => window.controlKeys);
    assert.ok(keys.every((k) => k.key === "ArrowRight"), JSON.stringify(keys));
    const gaps = keys.slice(1).map((k, i) => k.at - keys[i].at);
    assert.ok(gaps[0] >= 350, `the first repeat after a pause: ${gaps}`);
    const rest = gaps.slice(1).sort((a, b) => a - b);
    assert.ok(rest.length >= 5 && rest[Math.floor(rest.length / 2)] < 100,
              `then about thirty a second: ${gaps}`);

    for (let column = HERO_LAST - 1; column >= FOREST_DOOR; --column) {
      await game.tap("Left");
      await expectScreen(game, (s) => heroAt(s, column, "<"), `the hero on column ${column}`);
    }
    await game.tap("Up");
    await expectScreen(game, (s) => inForest1(s) && heroAt(s, FOREST_MIDDLE_DOOR, "<"), "Forest 1");
    for (let column = FOREST_MIDDLE_DOOR + 1; column < FOREST_MIDDLE_DOOR + 5; ++column) {
      await game.tap("Right");
      await expectScreen(game, (s) => heroAt(s, column) && inForest1(s), `forest column ${column}`);
    }
    await game.tap("Right");
    await expectScreen(
      game,
      (s) => s.text(11, 2, 8) === "Slime   " && s.text(30, 7, 2) === "->" &&
             s.cellsWithBackground(4, 35, 44, HP_CELL) === 10,
      "the first battle",
    );
    await game.tap("Z");
    await expectScreen(game, (s) => s.text(0, 11, 39) === TACKLE_MESSAGE, "the Tackle's message");
    await game.tap("Z");
    await expectScreen(game, (s) => s.text(0, 11, 47) === ENEMY_MESSAGE, "the enemy's message");
    await game.tap("Z");
    await expectScreen(game, (s) => s.text(30, 7, 2) === "->" && s.text(0, 11, 10) === padded("", 10),
                       "the actions again");
    await game.tap("Down");
    await expectScreen(game, (s) => s.text(30, 9, 2) === "->", "Purify");
    await game.tap("Right");
    await expectScreen(game, (s) => s.text(40, 9, 2) === "->", "Run Away");
    await game.tap("Z");
    const forest = await expectScreen(
      game, (s) => inForest1(s) && heroAt(s, FOREST_MIDDLE_DOOR + 5), "Forest 1 after running away");
    assert.equal(forest.contains("Slime"), false, `${forest}`);

    // No tap took the focus from the text box: a phone's keyboard stayed open.
    assert.equal(await page.evaluate(() => document.activeElement === window.term.textarea), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a word still being composed reaches the game before the Enter control's key", async () => {
    const { page, errors, game } = await open(browser, PHONE);
    await expectScreen(game, titleShows, "the title", 5000);
    await game.tap("Z");
    await expectScreen(game, promptShows, "the name prompt");
    const cdp = await page.createCDPSession();
    await cdp.send("Input.imeSetComposition", { text: NAME, selectionStart: 3, selectionEnd: 3 });
    await game.tap("Enter");
    const story = await expectScreen(game, (s) => s.contains("you are just a villager"), "the story", 6000);
    assert.equal(story.text(0, 1, 28), `${NAME}, you are just a villager`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // Headless Chromium shows no keyboard: the visual viewport a phone's keyboard leaves is
  // played by one that stands in for the browser's before the page starts.
  test("a phone's keyboard up: the picture and the controls above it, the game's window as it was",
       async () => {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.setViewport(PHONE);
    await page.evaluateOnNewDocument(() => {
      const view = new EventTarget();
      Object.assign(view, { width: innerWidth, height: innerHeight, scale: 1, offsetTop: 0, pageTop: 0 });
      Object.defineProperty(window, "visualViewport", { get: () => view });
      window.showKeyboard = (height, offsetTop = 0) => {
        Object.assign(view, { width: innerWidth, height, offsetTop, pageTop: offsetTop });
        view.dispatchEvent(new Event("resize"));
      };
    });
    await page.goto(PAGE_URL);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    await game.tap("Z");
    await expectScreen(game, promptShows, "the name prompt");
    const before = await page.evaluate(layout);

    for (const [height, offsetTop] of [[190, 0], [190, 40]]) {
      await page.evaluate((h, top) => window.showKeyboard(h, top), height, offsetTop);
      await framesDrawn(page);
      const at = await page.evaluate(layout);
      const where = JSON.stringify({ height, offsetTop, at });
      assert.deepEqual([at.columns, at.rows], [before.columns, before.rows], where);
      assert.ok(Math.abs(at.top - offsetTop) < 1, where);
      const pictureBottom = at.top + PICTURE_ROWS * at.cell.height;
      for (const control of at.controls) {
        assert.ok(control.top >= pictureBottom && control.bottom <= offsetTop + height + 0.5, where);
      }
    }
    await page.evaluate(() => window.showKeyboard(innerHeight));
    await framesDrawn(page);
    const after = await page.evaluate(layout);
    assert.deepEqual([after.columns, after.rows, after.fontSize, after.top],
                     [before.columns, before.rows, before.fontSize, before.top]);
    const screen = await game.screen();
    assert.ok(promptShows(screen) && !screen.contains("needs a terminal"), `${screen}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("held upright, the page asks to turn the phone and no key reaches the game; " +
       "turned, play goes on", async () => {
    const { page, errors, game } = await open(browser, UPRIGHT);
    await page.waitForFunction(() => !document.getElementById("turn").hidden);
    let at = await page.evaluate(layout);
    assert.match(at.hint, /Turn your device sideways to play/);
    assert.equal(at.controlsShown, true);
    // The hint covers the page: a tap anywhere meets it, and keys are dropped.
    const covered = await page.evaluate(() =>
      document.elementFromPoint(innerWidth / 2, innerHeight - 30)?.closest("#turn") !== null);
    assert.equal(covered, true, "the hint covers the controls");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("z");
    await page.touchscreen.tap(195, 800);
    assert.equal((await game.counts()).typed, 0, "a key reached the game");

    await page.setViewport(PHONE);
    // The arrow blinks: START is chosen once it shows beside it.
    await expectScreen(game, (s) => titleShows(s) && s.columns === COLUMNS && startChosen(s),
                       "the title after turning, START still chosen");
    at = await page.evaluate(layout);
    assert.equal(at.hintShown, false);
    await game.tap("Z");
    await expectScreen(game, promptShows, "the name prompt");
    // The tap on the hint took the focus from the text box, as on a phone: the keyboard
    // control gives it back.
    await game.page.touchscreen.tap(...Object.values(await game.controlAt("abc keyboard")));
    await game.type("Ki");

    // Turned upright in the middle of the name, and back: the name goes on where it was.
    await page.setViewport(UPRIGHT);
    await page.waitForFunction(() => !document.getElementById("turn").hidden);
    const before = await game.counts();
    await page.keyboard.press("m");
    await page.keyboard.press("Enter");
    assert.deepEqual(await game.counts(), before, "keys reached the game behind the hint");
    await page.setViewport(PHONE);
    await page.waitForFunction(() => document.getElementById("turn").hidden);
    await expectScreen(game, (s) => s.text(0, 2, 23) === "(within 8 letters) :Ki ",
                       "the name as it was");
    await game.press("m");
    await game.tap("Enter");
    const story = await expectScreen(game, (s) => s.contains("you are just a villager"), "the story", 6000);
    assert.equal(story.text(0, 1, 28), `${NAME}, you are just a villager`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("a desktop with a mouse: no controls, and the picture fills a 1920 x 1080 window",
       async () => {
    const { page, errors, game } = await open(browser, DESKTOP);
    await expectScreen(game, titleShows, "the title", 5000);
    await page.mouse.click(960, 540);
    const at = await page.evaluate(layout);
    const where = JSON.stringify(at);
    assert.equal(at.controlsShown, false, where);
    assert.equal(await page.evaluate(() => matchMedia("(pointer: coarse)").matches), false);
    assert.equal(at.columns, COLUMNS, where);
    const width = at.columns * at.cell.width;
    const height = at.rows * at.cell.height;
    assert.ok(width <= DESKTOP.width && height <= DESKTOP.height, where);
    assert.ok(width >= 0.95 * DESKTOP.width || height >= 0.95 * DESKTOP.height, where);
    assert.ok(PICTURE_COLUMNS * at.cell.width >= 0.9 * DESKTOP.width, where);
    assert.ok(PICTURE_ROWS * at.cell.height >= 0.7 * DESKTOP.height, where);
    await game.press("z");
    await expectScreen(game, promptShows, "the name prompt");

    // A touch on a desktop's screen brings the controls, below the picture's rows.
    await page.evaluate(() => window.dispatchEvent(new TouchEvent("touchstart")));
    await page.waitForFunction(() => !document.getElementById("controls").hidden);
    await framesDrawn(page);
    const touched = await page.evaluate(layout);
    const pictureBottom = touched.top + PICTURE_ROWS * touched.cell.height;
    for (const control of touched.controls) {
      assert.ok(control.top >= pictureBottom, JSON.stringify({ control, touched }));
    }
    assert.equal(touched.columns, COLUMNS);
    // A click of the mouse on one is its key, and the focus stays with the text box.
    const before = await game.counts();
    const enter = await game.controlAt("Enter");
    await page.mouse.click(enter.x, enter.y);
    await game.readAfter(before, "the click on Enter");
    assert.equal(await page.evaluate(() => document.activeElement === window.term.textarea), true);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
