// The page's own line and controls around the game's picture: never over a cell the
// game draws, its small-window notice included, at every window size and zoom; the key
// guide for the screen in play; the title's arrow held still for reduced motion; the
// About line (Escape, its landmark, nothing of the game acting behind it); a finger
// sliding off an arrow; and the accessibility checker on the title, a battle, About open
// and a narrow window.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { launch, openGame, PAGE_URL } from "./browser.mjs";
import { GamePage } from "./game_page.mjs";
import { NAME, expectScreen, startInVillage, walkIntoFirstBattle, walkIntoForest } from "./route.mjs";

const TOUCH = { isMobile: true, hasTouch: true };
// Window sizes in CSS pixels; a zoom of the browser is a window of fewer CSS pixels at
// more device pixels to each (1280 x 720 at 300 % is 427 x 240 of them).
const VIEWPORTS = [
  ["a phone held sideways", { width: 844, height: 390, deviceScaleFactor: 3, ...TOUCH }],
  ["a phone held upright", { width: 390, height: 844, deviceScaleFactor: 3, ...TOUCH }],
  ["640 x 360", { width: 640, height: 360 }],
  ["a tablet", { width: 1180, height: 820, deviceScaleFactor: 2, ...TOUCH }],
  ["a tablet held upright", { width: 820, height: 1180, deviceScaleFactor: 2, ...TOUCH }],
  ["1280 x 720", { width: 1280, height: 720 }],
  ["1280 x 720 at 200 %", { width: 640, height: 360, deviceScaleFactor: 2 }],
  ["1280 x 720 at 300 %", { width: 427, height: 240, deviceScaleFactor: 3 }],
  ["1920 x 1080", { width: 1920, height: 1080 }],
];

const titleShows = (s) => s.contains("--START--");
const noticeShows = (s) => s.contains("needs a terminal");
const promptShows = (s) => s.text(0, 2, 20) === "(within 8 letters) :";
const guide = (page) => page.$eval("#guide", (line) => (line.hidden ? null : line.textContent));

// Every drawn cell of the widget (a glyph, or a background other than black) and every
// shown control or line of the page, as boxes in CSS pixels; the rows' text too.
function drawnAndControls() {
  const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
  const width = box.width / window.term.cols;
  const height = box.height / window.term.rows;
  const buffer = window.term.buffer.active;
  const cells = [];
  const rows = [];
  for (let y = 0; y < window.term.rows; ++y) {
    const line = buffer.getLine(buffer.baseY + y);
    rows.push(line ? line.translateToString(false) : "");
    for (let x = 0; x < window.term.cols; ++x) {
      const cell = line?.getCell(x);
      if (!cell) continue;
      const blank = cell.getChars().trim() === "" && (cell.isBgDefault() || cell.getBgColor() === 0);
      if (!blank) {
        cells.push({ x, y, left: box.left + x * width, top: box.top + y * height,
                     right: box.left + (x + 1) * width, bottom: box.top + (y + 1) * height });
      }
    }
  }
  const shown = (element) => !element.closest("[hidden]") && element.getClientRects().length > 0;
  const controls = [...document.querySelectorAll("button, summary, #guide, #keys-hint")].filter(shown).map((element) => {
    const r = element.getBoundingClientRect();
    return { what: element.id || element.getAttribute("aria-label") || element.textContent,
             left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });
  const hint = document.getElementById("turn");
  const turn = !hint.hidden;
  // Whether the hint to turn the device is what a finger or an eye finds at a control.
  const middle = (c) => [(c.left + c.right) / 2, (c.top + c.bottom) / 2];
  const inWindow = ([x, y]) => x >= 0 && y >= 0 && x < innerWidth && y < innerHeight;
  const underHint = controls.filter((c) => inWindow(middle(c)) &&
                                           !hint.contains(document.elementFromPoint(...middle(c))))
    .map((c) => c.what);
  return { cells, rows, controls, turn, underHint, window: [innerWidth, innerHeight],
           said: [...document.querySelectorAll("#words p")].map((p) => p.textContent) };
}

// Boxes that share more than a hair (a pixel's rounding) of area.
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                          Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

const AXE = fileURLToPath(new URL("../../node_modules/axe-core/axe.min.js", import.meta.url));

// The checker's violations on the page as it is. The picture's cells are the game's own
// palette on black (the art's dark blue, red and grey on black): their contrast is the
// game's and stays, so a colour-contrast finding on a cell of the widget's rows is left
// out, and only that; every other rule, and the contrast of everything else, counts.
async function axeViolations(page) {
  await page.addScriptTag({ path: AXE });
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { elementRef: true });
    const pictureCell = (rule, node) => rule.id === "color-contrast" && node.element.closest(".xterm-rows") !== null;
    return violations
      .map((rule) => ({ id: rule.id, nodes: rule.nodes.filter((node) => !pictureCell(rule, node)) }))
      .filter((rule) => rule.nodes.length > 0)
      .map((rule) => `${rule.id}: ${rule.nodes.map((node) => node.target.join(" ")).join(", ")}`);
  });
}

describe("the page's own line and controls around the game", () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  for (const [what, viewport] of VIEWPORTS) {
    test(`${what}: no control or line of the page over a cell the game draws; the notice whole`, async () => {
      const { page, errors } = await openGame(browser, PAGE_URL, viewport);
      const game = new GamePage(page);
      await expectScreen(game, (s) => titleShows(s) || noticeShows(s), "the title or the notice", 5000);
      // The guide's line is in, with the fit it may ask for, and the game's picture after it.
      await expectScreen(game, (s) => titleShows(s) || noticeShows(s), "the title or the notice");
      await page.waitForFunction(() => document.getElementById("guide").textContent !== "" ||
                                       !document.getElementById("turn").hidden ||
                                       document.getElementById("words").textContent.includes("needs a"));
      await page.waitForFunction(() => new Promise((resolve) => requestAnimationFrame(() => resolve(true))));
      await expectScreen(game, (s) => titleShows(s) || noticeShows(s), "the title or the notice after the fit");
      const at = await page.evaluate(drawnAndControls);
      const where = `${what}\n${at.rows.map((row) => `|${row}|`).join("\n")}`;
      if (at.turn) {
        // A phone held upright shows only the hint to turn it, over everything.
        assert.equal(viewport.height > viewport.width, true, where);
        assert.deepEqual(at.underHint, [], `controls over the hint to turn the device\n${where}`);
      } else {
        assert.ok(at.cells.length > 0, where);
        for (const control of at.controls) {
          const under = at.cells.find((cell) => overlap(cell, control));
          assert.equal(under, undefined, `${JSON.stringify(control)} over ${JSON.stringify(under)}\n${where}`);
          assert.ok(control.left >= 0 && control.right <= at.window[0] + 0.5 &&
                    control.bottom <= at.window[1] + 0.5, `${JSON.stringify(control)} outside\n${where}`);
        }
        const text = at.rows.join(" ").replace(/\s+/g, " ");
        if (text.includes("needs a terminal")) {
          // The notice as the game says it, every word of it in the rows.
          const notice = at.said.findLast((words) => words.includes("needs a terminal"));
          assert.ok(notice !== undefined, where);
          assert.ok(text.includes(notice.replace(/\s+/g, " ").trim()), `${notice}\n${where}`);
        }
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test("the key guide names the keys of the screen in play, by keyboard and by touch, outside the live region",
       async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    await page.waitForFunction(() => document.getElementById("guide").textContent !== "");
    assert.equal(await guide(page), "Keys: Up and Down choose, Z confirms");
    await game.press("z");
    await expectScreen(game, promptShows, "the name prompt");
    await page.waitForFunction(() => document.getElementById("guide").textContent.includes("name"));
    assert.equal(await guide(page), "Keys: type a name, then Enter");
    await game.type(NAME);
    await game.press("Enter");
    await page.waitForFunction(() => document.getElementById("guide").textContent.includes("Enter goes"));
    assert.equal(await guide(page), "Keys: Enter goes on");
    await page.close();

    // A game that has ended takes no keys: no guide names any.
    const ended = await openGame(browser);
    const title = new GamePage(ended.page);
    await expectScreen(title, titleShows, "the title", 5000);
    await title.press("ArrowDown");
    await expectScreen(title, (s) => s.contains("->  --EX IT--"), "EXIT chosen");
    await title.press("z");
    await ended.page.waitForFunction(() => !document.getElementById("ended").hidden);
    assert.equal(await guide(ended.page), null);
    await ended.page.close();

    const played = await openGame(browser);
    const route = new GamePage(played.page);
    await startInVillage(route);
    assert.equal(await guide(played.page), "Keys: Left and Right walk, Up at a door goes in");
    await walkIntoForest(route);
    await walkIntoFirstBattle(route);
    assert.equal(await guide(played.page), "Keys: arrows choose, Z does it");
    await route.press("z");
    await expectScreen(route, (s) => s.contains("> z <"), "the Tackle's message");
    assert.equal(await guide(played.page), "Keys: any key goes on");
    // Never in the live region, so never said as the game's words.
    const said = await played.page.$$eval("#words p", (entries) => entries.map((p) => p.textContent));
    assert.equal(said.some((words) => words.startsWith("Keys:")), false, said.join("\n"));

    // A touch names the touch controls.
    await played.page.evaluate(() => window.dispatchEvent(new TouchEvent("touchstart")));
    await played.page.waitForFunction(() => document.getElementById("guide").textContent === "Z goes on");
    assert.deepEqual([...errors, ...ended.errors, ...played.errors], []);
    await played.page.close();
  });

  test("with reduced motion the title's arrow stays lit, and is told to a game on when it changes", async () => {
    const page = await browser.newPage();
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    await page.goto(PAGE_URL);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    // The arrow blinks off within a cycle of about half a second: with reduced motion
    // every frame for two cycles has it.
    const arrowAlways = async () => {
      const deadline = Date.now() + 1200;
      let frames = 0;
      while (Date.now() < deadline) {
        if (!(await game.screen()).contains("->  --START--")) return false;
        ++frames;
      }
      return frames > 10;
    };
    assert.equal(await arrowAlways(), true, "the arrow went dark");
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "no-preference" }]);
    const dark = await game.waitFor((s) => titleShows(s) && !s.contains("->  --START--"), 3000);
    assert.ok(dark.ok, `the arrow never blinked once motion was allowed\n${dark.screen}`);
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    await game.waitFor((s) => s.contains("->  --START--"), 3000);
    assert.equal(await arrowAlways(), true, "the arrow went dark again");
    await page.close();
  });

  test("About: Escape closes it and gives the game its keys; open, its text is in a landmark, " +
       "no line asks for a key and no touch control acts", async () => {
    const { page, errors } = await openGame(browser, PAGE_URL,
                                            { width: 844, height: 390, deviceScaleFactor: 3, ...TOUCH });
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    await page.click("#about summary");
    await page.waitForFunction(() => document.getElementById("about").open);
    const open = await page.evaluate(() => ({
      landmark: document.getElementById("about").closest("footer, main, aside, nav, [role=region]")?.tagName,
      hint: !document.getElementById("keys-hint").hidden,
    }));
    assert.deepEqual(open, { landmark: "FOOTER", hint: false });
    const before = await game.counts();
    await page.touchscreen.tap(...Object.values(await game.controlAt("Down")));
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await game.counts(), before, "a key reached the game behind About");

    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("about").open &&
                                     document.activeElement === window.term.textarea);
    assert.deepEqual(await game.counts(), before, "the Escape reached the game");
    await game.tap("Down");
    await expectScreen(game, (s) => s.contains("->  --EX IT--"), "EXIT chosen after About");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an arrow held stops when the finger slides off it, as when it is lifted", async () => {
    const { page, errors } = await openGame(browser, PAGE_URL,
                                            { width: 844, height: 390, deviceScaleFactor: 3, ...TOUCH });
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    const arrow = await page.$('#controls button[aria-label="Right"]');
    // A finger down on the arrow, held until it repeats; then it leaves the control.
    await arrow.evaluate((button) => button.dispatchEvent(
      new PointerEvent("pointerdown", { pointerId: 7, pointerType: "touch", bubbles: true, cancelable: true })));
    await page.waitForFunction(() => document.querySelector('#controls button[aria-label="Right"]')
      .classList.contains("held"));
    await arrow.evaluate((button) => button.dispatchEvent(
      new PointerEvent("pointerleave", { pointerId: 7, pointerType: "touch" })));
    const letGo = (await game.counts()).typed;
    // Held on, it would repeat some thirty times a second: a key more within this
    // deadline is the fault.
    const repeated = await page.waitForFunction((typed) => window.morvel.bytesTyped > typed,
                                                { timeout: 500 }, letGo).then(() => true, () => false);
    assert.equal(repeated, false, "the arrow went on after the finger left it");
    assert.equal(await arrow.evaluate((button) => button.classList.contains("held")), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A press on About takes the focus from the game, and the line asking for a key takes
  // the guide's place: in a narrow window that moves About, and the click must still
  // land on it.
  test("in a narrow window a click on About opens it, from the village", async () => {
    const { page, errors } = await openGame(browser, PAGE_URL, { width: 480, height: 700 });
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    await game.press("z");
    await expectScreen(game, (s) => s.contains("within 8 letters"), "the name prompt");
    await game.type(NAME);
    await game.press("Enter");
    await expectScreen(game, (s) => s.contains("Enter to continue"), "the story", 6000);
    await game.press("Enter");
    await expectScreen(game, (s) => s.contains("left & right to move"), "the village");
    await page.click("#about summary");
    await page.waitForFunction(() => document.getElementById("about").open, { timeout: 3000 });
    assert.deepEqual(errors, []);
    await page.close();
  });

  // The checker leaves a name it cannot judge (a short word such as "abc") to a person:
  // here each control's name begins with the words it shows, so that a voice saying
  // what it sees finds it. A glyph (an arrow) is no word.
  test("on a touch screen every control of the page takes a thumb and is named as it reads; " +
       "the upright tablet's keys are by the picture", async () => {
    for (const viewport of [{ width: 844, height: 390, deviceScaleFactor: 3, ...TOUCH },
                            { width: 820, height: 1180, deviceScaleFactor: 2, ...TOUCH }]) {
      const { page, errors } = await openGame(browser, PAGE_URL, viewport);
      await expectScreen(new GamePage(page), titleShows, "the title", 5000);
      const sizes = await page.evaluate(() => {
        const box = window.term.element.querySelector(".xterm-screen").getBoundingClientRect();
        const pictureBottom = box.top + (18 * box.height) / window.term.rows;
        const controls = [...document.querySelectorAll("button, summary")]
          .filter((element) => !element.closest("[hidden]") && element.getClientRects().length > 0)
          .map((element) => {
            const r = element.getBoundingClientRect();
            const shown = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE ||
                                                                   node.getAttribute("aria-hidden") !== "true")
              .map((node) => node.textContent).join("").trim();
            const name = (element.getAttribute("aria-label") ?? shown).toLowerCase();
            return { what: element.id || element.getAttribute("aria-label"), width: r.width, height: r.height,
                     gap: r.top - pictureBottom, named: !/\p{L}/u.test(shown) || name.startsWith(shown.toLowerCase()) };
          });
        return controls;
      });
      for (const control of sizes) {
        assert.ok(control.width >= 44 && control.height >= 44, JSON.stringify(control));
        assert.ok(control.gap >= 0 && control.gap < 60, `${JSON.stringify(control)} far from the picture`);
        assert.ok(control.named, `${JSON.stringify(control)}: its name is not what it shows`);
      }
      // The end's Play again, too.
      const game = new GamePage(page);
      await game.tap("Down");
      await expectScreen(game, (s) => s.contains("->  --EX IT--"), "EXIT chosen");
      await game.tap("Z");
      await page.waitForFunction(() => !document.getElementById("ended").hidden);
      const again = await page.$eval("#again", (button) => {
        const r = button.getBoundingClientRect();
        return { width: r.width, height: r.height };
      });
      assert.ok(again.width >= 44 && again.height >= 44, JSON.stringify(again));
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test("the accessibility checker finds nothing on the title, a battle, About open, a narrow window " +
       "and a phone's controls, the picture's own palette aside", async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await expectScreen(game, titleShows, "the title", 5000);
    assert.deepEqual(await axeViolations(page), [], "the title");
    await page.click("#about summary");
    await page.waitForFunction(() => document.getElementById("about").open);
    // The game lacks the keys, but no line asks for one once About has opened: they are
    // About's.
    await page.waitForFunction(() => document.getElementById("keys-hint").hidden, { timeout: 3000 });
    assert.deepEqual(await axeViolations(page), [], "About open");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement === window.term.textarea);
    await startInVillage(game);
    await walkIntoForest(game);
    await walkIntoFirstBattle(game);
    assert.deepEqual(await axeViolations(page), [], "a battle");
    await page.setViewport({ width: 427, height: 240, deviceScaleFactor: 3 });
    await expectScreen(game, noticeShows, "the small-window notice");
    assert.deepEqual(await axeViolations(page), [], "the narrow window");
    assert.deepEqual(errors, []);
    await page.close();

    const phone = await openGame(browser, PAGE_URL, { width: 844, height: 390, deviceScaleFactor: 3, ...TOUCH });
    await expectScreen(new GamePage(phone.page), titleShows, "the title on a phone", 5000);
    assert.deepEqual(await axeViolations(phone.page), [], "a phone's controls");
    assert.deepEqual(phone.errors, []);
    await phone.page.close();
  });
});
