// The README's picture of the browser page (make web-screenshot): the real page,
// build/web/morvel.html, in Debian's headless Chromium at 1280 x 720, walked by keys
// into Forest 1 of a new game, as a PNG.
//
//   node tools/screenshots/web_page.mjs docs/web.png
import { setTimeout as sleep } from "node:timers/promises";

import { launch, openGame } from "../../tests/web/browser.mjs";
import { GamePage } from "../../tests/web/game_page.mjs";

const out = process.argv[2];
if (!out) {
  console.error("usage: web_page.mjs OUT.png");
  process.exit(1);
}

async function expect(game, predicate, what, timeoutMs = 3000) {
  const { ok, screen } = await game.waitFor(predicate, timeoutMs);
  if (!ok) throw new Error(`${what} did not show:\n${screen}`);
}

const heroAt = (screen, column) => screen.row(10).indexOf("A") === column;

const browser = await launch();
try {
  const { page } = await openGame(browser);
  const game = new GamePage(page);
  await expect(game, (s) => s.contains("--START--"), "the title", 5000);
  await game.press("z");
  await expect(game, (s) => s.contains("(within 8 letters) :"), "the name prompt");
  await game.type("Kim");
  await game.press("Enter");
  await expect(game, (s) => s.contains("(Enter to continue)"), "the story", 6000);
  await game.press("Enter");
  await expect(game, (s) => s.contains("To forest |"), "the village");
  // Five presses get the hero going, then one column a press to the door at 48.
  for (let press = 0; press < 5; ++press) await game.press("ArrowRight");
  for (let column = 26; column <= 48; ++column) {
    await game.press("ArrowRight");
    await expect(game, (s) => heroAt(s, column), `the hero on column ${column}`);
  }
  await game.press("ArrowUp");
  await expect(game, (s) => s.text(12, 3, 4) === "mmmm" && heroAt(s, 29), "Forest 1");
  // The buffer is ahead of the picture by up to a frame of the widget's drawing.
  await sleep(200);
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
}
