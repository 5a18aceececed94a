// A screen at rest costs the page nothing: on a map and on the battle's menu the game
// waits for a key with no timer of its own, so no timer callback runs in the tab until a
// key, a resize or the "Screen reader" control comes. Timers are counted from before the
// page's own script runs.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { launch, PAGE_URL } from "./browser.mjs";
import { GamePage } from "./game_page.mjs";
import { startInVillage, walkIntoForest, walkIntoFirstBattle } from "./route.mjs";

// How long the tab is watched at rest: several of a moving screen's frames, and more
// than the title's blink.
const WATCH_MS = 1000;

// Every timer, interval and animation frame whose callback runs, counted in the page.
function countTimers() {
  window.timerCallbacks = 0;
  const counted = (schedule) =>
    function (callback, ...rest) {
      if (typeof callback !== "function") return schedule.call(this, callback, ...rest);
      return schedule.call(this, (...args) => {
        window.timerCallbacks += 1;
        return callback(...args);
      }, ...rest);
    };
  window.setTimeout = counted(window.setTimeout);
  window.setInterval = counted(window.setInterval);
  window.requestAnimationFrame = counted(window.requestAnimationFrame);
}

async function openCounted(browser) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.evaluateOnNewDocument(countTimers);
  await page.goto(PAGE_URL);
  await page.waitForFunction(() => window.term !== undefined && window.morvel !== undefined);
  return { page, errors };
}

// The game is in one wait with no timer; then nothing runs while the tab is watched.
async function expectNoTimersAtRest(page, what) {
  await page.waitForFunction(
    () => window.morvel.waitDone !== null && window.morvel.waitTimer === 0,
    { timeout: 5000 },
  );
  const before = await page.evaluate(() => window.timerCallbacks);
  await sleep(WATCH_MS);
  const after = await page.evaluate(() => window.timerCallbacks);
  assert.equal(after - before, 0, `timer callbacks at rest on ${what}`);
}

describe("the page at rest", () => {
  let browser;
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
  });

  test("a map and the battle's menu run no timer until a key", async () => {
    const { page, errors } = await openCounted(browser);
    const game = new GamePage(page);
    await startInVillage(game);
    await expectNoTimersAtRest(page, "the village");
    await walkIntoForest(game);
    await walkIntoFirstBattle(game);
    await expectNoTimersAtRest(page, "the battle's menu");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
