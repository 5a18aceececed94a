// The licences in every copy of the page: the game's and the terminal widget's, whose MIT
// terms ask for their notice in all copies, in a comment at the top of the page and in
// its About line, which opens them over the game and gives the keys back when closed.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { launch, openGame, PAGE_PATH } from "./browser.mjs";

const read = (relative) => readFileSync(fileURLToPath(new URL(relative, import.meta.url)), "utf8");
const GAME_LICENSE = read("../../LICENSE").trim();
const WIDGET_LICENSE = read("../../node_modules/@xterm/xterm/LICENSE").trim();

test("the page begins with a comment holding both licences whole", () => {
  const page = readFileSync(PAGE_PATH, "utf8");
  const comment = page.match(/^<!DOCTYPE html>\n<!--([\s\S]*?)-->/i);
  assert.ok(comment, "no comment after the doctype");
  assert.ok(comment[1].includes(GAME_LICENSE), "the game's LICENSE is not in the comment");
  assert.ok(comment[1].includes(WIDGET_LICENSE), "xterm.js's LICENSE is not in the comment");
});

describe("the About line", () => {
  let browser;
  let page;

  before(async () => {
    browser = await launch();
    ({ page } = await openGame(browser));
  });
  after(async () => browser?.close());

  test("shows in the window, opens both licences and gives the keys back when closed", async () => {
    const line = await page.$eval("#about summary", (summary) => {
      const box = summary.getBoundingClientRect();
      return { text: summary.textContent, inside: box.width > 0 && box.height > 0 &&
               box.right <= window.innerWidth && box.bottom <= window.innerHeight };
    });
    assert.deepEqual(line, { text: "About", inside: true });

    await page.click("#about summary");
    const shown = await page.$eval("#about", (about) => ({ open: about.open,
                                                           text: about.innerText }));
    assert.equal(shown.open, true);
    // innerText of the texts as laid out: compare them line by line.
    for (const license of [GAME_LICENSE, WIDGET_LICENSE]) {
      for (const row of license.split("\n").filter((row) => row !== "")) {
        assert.ok(shown.text.includes(row), `the About text lacks: ${row}`);
      }
    }

    await page.click("#about summary");
    await page.waitForFunction(() => !document.getElementById("about").open);
    await page.waitForFunction(() => window.term.textarea === document.activeElement);
  });
});
