// The page in Debian's Firefox ESR, headless, as in Chromium: the game played by keys
// from the title to the first battle, and, once the keyboard is taken away, the line
// that says how to give it back shown above the widget's picture. And in a real
// Firefox window (an X server of the test's own), whose toolbar a Tab could wander
// into: Tab goes round the game and the page's controls and back to the game.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchFirefox, openGame, startXvfb } from "./browser.mjs";
import { GamePage, pagePixels } from "./game_page.mjs";
import { startInVillage, walkIntoFirstBattle, walkIntoForest } from "./route.mjs";

describe("the game's page in Firefox", () => {
  let browser;
  before(async () => {
    browser = await launchFirefox();
  });
  after(async () => {
    await browser?.close();
  });

  test("plays from the title to the first battle and shows the keyboard's line on top", async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await startInVillage(game);
    await walkIntoForest(game);
    await walkIntoFirstBattle(game);

    await page.keyboard.press("Tab");
    await page.waitForFunction(() => !document.getElementById("keys-hint").hidden);
    // Its yellow letters are what the screen shows along the line's middle, not the
    // widget's black canvas painted over them.
    const points = await page.evaluate(() => {
      const box = document.getElementById("keys-hint").getBoundingClientRect();
      const y = box.top + box.height / 2;
      return Array.from({ length: Math.floor(box.width / 2) }, (_, i) => [box.left + 2 * i, y]);
    });
    const yellow = (await pagePixels(page, points)).filter(([r, g, b]) => r > 150 && g > 150 && b < 100);
    assert.ok(yellow.length > 20, `${yellow.length} yellow pixels along the line`);
    assert.deepEqual(errors, []);
  });
});

describe("the game's page in a Firefox window", () => {
  let xvfb;
  let browser;
  before(async () => {
    xvfb = await startXvfb();
    browser = await launchFirefox(xvfb.display);
  });
  after(async () => {
    await browser?.close();
    await xvfb?.stop();
  });

  test("Tab from the game goes round the page's controls and back to the game, About open or not", async () => {
    const { page, errors } = await openGame(browser);
    const game = new GamePage(page);
    await game.waitFor((s) => s.contains("--START--"), 5000);
    const focused = () => page.evaluate(() => document.activeElement === window.term.textarea ? "game"
                                            : document.activeElement?.id || document.activeElement?.tagName);
    const after = async (key, shift, expected) => {
      if (shift) await page.keyboard.down("Shift");
      await page.keyboard.press(key);
      if (shift) await page.keyboard.up("Shift");
      await page.waitForFunction((want) => {
        const at = document.activeElement;
        return (at === window.term.textarea ? "game" : at?.id || at?.tagName) === want;
      }, { timeout: 3000 }, expected).catch(async () => {
        assert.fail(`after ${shift ? "Shift+" : ""}${key}: ${await focused()}, not ${expected}`);
      });
    };
    await page.waitForFunction(() => document.activeElement === window.term.textarea);
    const before = await game.counts();
    await after("Tab", false, "reader");
    await after("Tab", false, "SUMMARY");
    await after("Tab", false, "game");
    await after("Tab", true, "SUMMARY");
    await after("Tab", true, "reader");
    await after("Tab", true, "game");
    // About open: Tab from its line gives the game its keys and closes it, as Escape
    // does, so that no key acts behind it.
    await after("Tab", true, "SUMMARY");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("about").open);
    await after("Tab", false, "game");
    await page.waitForFunction(() => !document.getElementById("about").open);
    assert.deepEqual(await game.counts(), before, "a Tab reached the game");
    await game.press("z");
    await game.waitFor((s) => s.text(0, 2, 20) === "(within 8 letters) :", 3000);
    assert.deepEqual(errors, []);
  });
});
