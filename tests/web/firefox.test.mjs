// The page in Debian's Firefox ESR, headless, as in Chromium: the game played by keys
// from the title to the first battle, and, once the keyboard is taken away, the line
// that says how to give it back shown above the widget's picture.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchFirefox, openGame } from "./browser.mjs";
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
