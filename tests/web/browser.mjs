// Debian's Chromium and Firefox ESR, headless, driven through puppeteer-core, and the
// game's page in them: what the browser tests (tests/web/*.test.mjs), the page's
// benchmark (bench/web) and the README's screenshot share. The browsers are the
// system's own (CHROMIUM and FIREFOX name others); nothing here downloads a browser.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL, fileURLToPath } from "node:url";

import puppeteer from "puppeteer-core";

const root = resolve(fileURLToPath(new URL("../..", import.meta.url)));

// The page that `make web` builds, or the one MORVEL_PAGE names.
export const PAGE_PATH = resolve(process.env.MORVEL_PAGE ?? join(root, "build/web/morvel.html"));
export const PAGE_URL = pathToFileURL(PAGE_PATH).href;

// A window the size of a small laptop's screen, with a mouse and a keyboard.
export const WINDOW = { width: 1280, height: 720 };

export function findChromium() {
  const named = process.env.CHROMIUM;
  if (named) return named;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // not on PATH: try the next name
    }
  }
  throw new Error("no Chromium on PATH: apt-get install chromium, or set CHROMIUM");
}

// The browser whose close() also removes `profile`, the folder made for it, even when
// the browser fails to close.
function removingProfileOnClose(browser, profile) {
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// A fresh browser with its own profile, removed again by close().
export async function launch() {
  if (!existsSync(PAGE_PATH)) throw new Error(`${PAGE_PATH} is missing: run make web`);
  const profile = mkdtempSync(join(tmpdir(), "morvel-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-extensions",
    `--user-data-dir=${profile}`,
    `--window-size=${WINDOW.width},${WINDOW.height}`,
  ];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    // MORVEL_BROWSER_LOG=1 shows the browser's own output, for when it will not start.
    dumpio: process.env.MORVEL_BROWSER_LOG === "1",
    executablePath: findChromium(),
    headless: true,
    args,
    defaultViewport: WINDOW,
  });
  return removingProfileOnClose(browser, profile);
}

// Debian's Firefox ESR through the same driver (WebDriver BiDi), with a profile of its
// own; FIREFOX names another one. Headless, or given an X server's `display` (see
// startXvfb) in a real window, as a player has it: its own toolbar and address bar
// around the page, which a headless one lacks. Removed again by close().
export async function launchFirefox(display = undefined) {
  if (!existsSync(PAGE_PATH)) throw new Error(`${PAGE_PATH} is missing: run make web`);
  const profile = mkdtempSync(join(tmpdir(), "morvel-firefox-"));
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: process.env.FIREFOX ?? "/usr/bin/firefox-esr",
    headless: display === undefined,
    args: ["--profile", profile],
    ...(display === undefined ? {} : { env: { ...process.env, DISPLAY: display } }),
    defaultViewport: WINDOW,
  });
  return removingProfileOnClose(browser, profile);
}

// Opens the game's page (file:// unless told another address), in `viewport` when one
// is given (a phone's, say), and waits until its terminal shows the title. Errors of
// the page fail the test that looks at them.
export async function openGame(browser, url = PAGE_URL, viewport = undefined) {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  if (viewport) await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction(() => window.term !== undefined && window.morvel !== undefined);
  return { page, errors };
}

// An X server of its own for a browser in a real window, on the first free display:
// Xvfb writes the display's number once it takes connections, and that is waited for,
// up to a deadline. stop() ends it.
export async function startXvfb(deadlineMs = 20000) {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                       { stdio: ["ignore", "ignore", "pipe", "pipe"] });
  let errors = "";
  server.stderr.on("data", (chunk) => (errors += chunk));
  const display = await new Promise((resolve, reject) => {
    let written = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display in time: ${errors}`)), deadlineMs);
    server.stdio[3].on("data", (chunk) => {
      written += chunk;
      if (written.includes("\n")) {
        clearTimeout(timer);
        resolve(`:${written.trim()}`);
      }
    });
    server.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code}): ${errors}`));
    });
  });
  return {
    display,
    stop: () => new Promise((resolve) => {
      if (server.exitCode !== null) return resolve();
      server.removeAllListeners("exit");
      server.on("exit", () => resolve());
      server.kill();
    }),
  };
}
