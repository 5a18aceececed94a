// The page's budgets, measured in Debian's headless Chromium (make bench-web):
//   size       build/web/morvel.html, raw and gzipped (budget: 150 KB gzipped)
//   load       navigation start to the first title frame drawn, in a desktop's window
//              and in the emulation of a phone held sideways (budget: 300 ms each)
//   key        a key's keydown to the frame that shows the hero moved (budget: median
//              within one game frame, 30 ms), walking and after the screen came to rest
//   tap        on the phone, a tap on the Right control (its pointerdown) to the frame
//              that shows the hero moved (budget: median 50 ms)
//   reader     the key's figure with the page's Screen reader control on
//              (morvel.html?screen-reader): the game's cursor on the hero, the widget's
//              rows kept for a screen reader (budget: as the key's)
//   idle CPU   the whole browser, every process, idle on the village screen, against
//              the same browser showing a page with the bare widget (budget: within one
//              point of a core)
// Figures, not pass or fail: it prints one table. docs/PERFORMANCE.md explains them.
//
//   node bench/web/measure.mjs [build/web/morvel.html]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { gzipSync } from "node:zlib";

import { launch, WINDOW } from "../../tests/web/browser.mjs";
import { GamePage } from "../../tests/web/game_page.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pagePath = resolve(process.argv[2] ?? join(root, "build/web/morvel.html"));
const pageUrl = pathToFileURL(pagePath).href;

const LOADS = 10;
const STEPS = 60;
const RESTED_STEPS = 8;
const REST_MS = 1500;
const IDLE_MS = 10000;
const IDLE_RUNS = 3;
const PHONE = { width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const ms = (value) => value.toFixed(1);

// Installed before the page's own script: when the page hands out its widget, every
// frame the widget draws is looked at, and the times of the first title frame and of
// each frame that shows the hero somewhere new are kept, with the last key's: the
// browser's keydown, or the pointerdown of a tap on a control (whose keydown the page
// makes itself).
function watchFrames() {
  const marks = { title: null, keyAt: null, heroColumn: -1, keyToHero: [] };
  window.benchMarks = marks;
  document.addEventListener("keydown", (event) => {
    if (event.isTrusted) marks.keyAt = event.timeStamp;
  }, true);
  document.addEventListener("pointerdown", (event) => {
    marks.keyAt = event.timeStamp;
  }, true);
  let term;
  Object.defineProperty(window, "term", {
    configurable: true,
    get: () => term,
    set: (value) => {
      term = value;
      term.onRender(() => {
        const buffer = term.buffer.active;
        const row = (y) => buffer.getLine(buffer.baseY + y)?.translateToString(false) ?? "";
        const now = performance.now();
        if (marks.title === null && row(1).includes("--------------------------------")) {
          marks.title = now;
        }
        const column = row(10).indexOf("A");
        if (column >= 0 && column !== marks.heroColumn) {
          if (marks.heroColumn >= 0 && marks.keyAt !== null) {
            marks.keyToHero.push(now - marks.keyAt);
            marks.keyAt = null;
          }
          marks.heroColumn = column;
        }
      });
    },
  });
}

function sizes() {
  const page = readFileSync(pagePath);
  return { raw: page.length, gzipped: gzipSync(page, { level: 9 }).length };
}

async function loads(viewport) {
  const browser = await launch();
  try {
    const times = [];
    for (let i = 0; i < LOADS; ++i) {
      const page = await browser.newPage();
      await page.setViewport(viewport);
      await page.evaluateOnNewDocument(watchFrames);
      await page.goto(pageUrl);
      await page.waitForFunction(() => window.benchMarks.title !== null, { timeout: 10000 });
      times.push(await page.evaluate(() => window.benchMarks.title));
      await page.close();
    }
    return times;
  } finally {
    await browser.close();
  }
}

async function intoVillage(game) {
  await game.waitFor((s) => s.contains("--START--"), 5000);
  await game.press("z");
  await game.waitFor((s) => s.contains("(within 8 letters) :"));
  await game.type("Kim");
  await game.press("Enter");
  await game.waitFor((s) => s.contains("(Enter to continue)"), 6000);
  await game.press("Enter");
  const { ok } = await game.waitFor((s) => s.contains("To forest |"));
  if (!ok) throw new Error("the village did not show");
}

// Steps to and fro along the village's ground, by keys or (tapping) by taps on the
// phone's controls; each waits for the frame that shows its step, so every step is one
// sample.
async function keyToHero(tapping, url = pageUrl) {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    if (tapping) await page.setViewport(PHONE);
    await page.evaluateOnNewDocument(watchFrames);
    await page.goto(url);
    const game = new GamePage(page);
    await intoVillage(game);
    const LABELS = { ArrowRight: "Right", ArrowLeft: "Left" };
    const move = (key) => (tapping ? game.tap(LABELS[key]) : game.press(key));
    // A new game's first five presses only get the hero going.
    for (let press = 0; press < 5; ++press) await move("ArrowRight");
    await sleep(100);
    await page.evaluate(() => {
      window.benchMarks.keyToHero.length = 0;
    });
    const step = async (key) => {
      const before = await page.evaluate(() => window.benchMarks.keyToHero.length);
      await move(key);
      await page.waitForFunction((n) => window.benchMarks.keyToHero.length > n, {}, before);
    };
    for (let i = 0; i < STEPS; ++i) {
      await step(Math.floor(i / 15) % 2 === 0 ? "ArrowRight" : "ArrowLeft");
      // The next key comes a little later, as a player's would, not on the frame's edge.
      await sleep(7 + (i * 13) % 23);
    }
    const walking = await page.evaluate(() => window.benchMarks.keyToHero.slice());
    // The first key after the screen came to rest, when the page sleeps longest.
    for (let i = 0; i < RESTED_STEPS; ++i) {
      await sleep(REST_MS + (i * 37) % 250);
      await step(i % 2 === 0 ? "ArrowRight" : "ArrowLeft");
    }
    const rested = await page.evaluate((n) => window.benchMarks.keyToHero.slice(n), walking.length);
    return { walking, rested };
  } finally {
    await browser.close();
  }
}

// Nanoseconds on a CPU of every thread of the browser's processes so far.
function browserCpuNs(browserPid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const pending = [browserPid];
  while (pending.length > 0) {
    const pid = pending.pop();
    pending.push(...(children.get(pid) ?? []));
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      try {
        total += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, "utf8").split(" ")[0]);
      } catch {
        // gone meanwhile
      }
    }
  }
  return total;
}

async function idleCpu(url, prepare) {
  const results = [];
  for (let run = 0; run < IDLE_RUNS; ++run) {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.goto(url);
      await prepare(page);
      await sleep(1000);
      const pid = browser.process().pid;
      const start = browserCpuNs(pid);
      const startedAt = process.hrtime.bigint();
      await sleep(IDLE_MS);
      const used = browserCpuNs(pid) - start;
      const elapsed = Number(process.hrtime.bigint() - startedAt);
      results.push((100 * used) / elapsed);
    } finally {
      await browser.close();
    }
  }
  return results;
}

function barePage() {
  const folder = mkdtempSync(join(tmpdir(), "morvel-bare-"));
  const empty = join(folder, "empty.js");
  const out = join(folder, "bare.html");
  writeFileSync(empty, "");
  const xterm = join(root, "node_modules/@xterm/xterm");
  execFileSync(process.execPath, [
    join(root, "web/build-page.mjs"),
    "--template", join(root, "web/page.html"),
    "--style", join(root, "web/page.css"),
    "--script", join(root, "bench/web/bare-page.js"),
    "--game", empty,
    "--xterm-js", join(xterm, "lib/xterm.mjs"),
    "--xterm-css", join(xterm, "css/xterm.css"),
    "--out", out,
  ]);
  return { url: pathToFileURL(out).href, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

const size = sizes();
console.error("measuring page loads...");
const loadTimes = await loads(WINDOW);
const phoneLoadTimes = await loads(PHONE);
console.error("measuring key to hero...");
const { walking: keyTimes, rested: restedTimes } = await keyToHero(false);
console.error("measuring key to hero with the screen reader control on...");
const { walking: readerTimes } = await keyToHero(false, `${pageUrl}?screen-reader`);
console.error("measuring tap to hero...");
const { walking: tapTimes, rested: restedTapTimes } = await keyToHero(true);
console.error("measuring idle CPU (game page, the bare widget, the widget with a timer loop)...");
const gameIdle = await idleCpu(pageUrl, async (page) => intoVillage(new GamePage(page)));
const bare = barePage();
let bareIdle;
let loopIdle;
try {
  const shown = (page) => page.waitForFunction(() => window.pictureShown);
  bareIdle = await idleCpu(bare.url, shown);
  loopIdle = await idleCpu(`${bare.url}?tick=30`, shown);
} finally {
  bare.remove();
}

const gameCpu = median(gameIdle);
const bareCpu = median(bareIdle);
const loopCpu = median(loopIdle);
const runs = (values) => values.map((v) => v.toFixed(2)).join(", ");
console.log(`| figure | measured | budget |`);
console.log(`|---|--:|---|`);
console.log(`| morvel.html, raw / gzipped (KB) | ${(size.raw / 1000).toFixed(1)} / ${(size.gzipped / 1000).toFixed(1)} | 150 KB gzipped |`);
console.log(`| load to first title frame, ${WINDOW.width} x ${WINDOW.height} window, median / max of ${LOADS} (ms) | ${ms(median(loadTimes))} / ${ms(Math.max(...loadTimes))} | 300 ms |`);
console.log(`| the same, phone held sideways (${PHONE.width} x ${PHONE.height}), median / max of ${LOADS} (ms) | ${ms(median(phoneLoadTimes))} / ${ms(Math.max(...phoneLoadTimes))} | 300 ms |`);
console.log(`| key to redrawn hero, median / p90 / max of ${keyTimes.length} (ms) | ${ms(median(keyTimes))} / ${ms(percentile(keyTimes, 90))} / ${ms(Math.max(...keyTimes))} | median within 30 ms |`);
console.log(`| the same, first key after ${REST_MS / 1000} s at rest, median / max of ${restedTimes.length} (ms) | ${ms(median(restedTimes))} / ${ms(Math.max(...restedTimes))} | |`);
console.log(`| the same with ?screen-reader, median / p90 / max of ${readerTimes.length} (ms) | ${ms(median(readerTimes))} / ${ms(percentile(readerTimes, 90))} / ${ms(Math.max(...readerTimes))} | median within 30 ms |`);
console.log(`| tap on Right to redrawn hero, phone, median / p90 / max of ${tapTimes.length} (ms) | ${ms(median(tapTimes))} / ${ms(percentile(tapTimes, 90))} / ${ms(Math.max(...tapTimes))} | median 50 ms |`);
console.log(`| the same, first tap after ${REST_MS / 1000} s at rest, median / max of ${restedTapTimes.length} (ms) | ${ms(median(restedTapTimes))} / ${ms(Math.max(...restedTapTimes))} | |`);
console.log(`| idle CPU of the whole browser, village screen (% of a core, median of ${IDLE_RUNS}) | ${gameCpu.toFixed(2)} (${runs(gameIdle)}) | |`);
console.log(`| idle CPU of the whole browser, bare widget (% of a core, median of ${IDLE_RUNS}) | ${bareCpu.toFixed(2)} (${runs(bareIdle)}) | |`);
console.log(`| idle CPU of the whole browser, bare widget and an empty 30 ms timer loop | ${loopCpu.toFixed(2)} (${runs(loopIdle)}) | |`);
console.log(`| idle CPU, game above the bare widget (points) | ${(gameCpu - bareCpu).toFixed(2)} | within 1 point |`);
console.log(`| idle CPU, empty timer loop above the bare widget (points) | ${(loopCpu - bareCpu).toFixed(2)} | |`);
