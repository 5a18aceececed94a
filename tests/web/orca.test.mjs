// The page in Firefox ESR with Orca listening, on a desktop of its own: the route of a
// new game in the page's screen reader mode, key by key, and what Orca must say at each
// step (tests/orca/listen.py and its table, route.py, which the game in gnome-terminal
// plays too). What Orca said is printed step by step.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { test } from "node:test";

import { PAGE_PATH } from "./browser.mjs";

const LISTEN = fileURLToPath(new URL("../orca/listen.py", import.meta.url));

test("Orca says the page's route in Firefox, and never a region's name or a row to click",
     { timeout: 600_000 }, async (t) => {
  // Debian's Python, whose modules Orca's are.
  const listener = spawn("/usr/bin/python3", [LISTEN, "page", PAGE_PATH], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  listener.stdout.on("data", (chunk) => (output += chunk));
  listener.stderr.on("data", (chunk) => (output += chunk));
  const code = await new Promise((resolve) => listener.on("close", resolve));
  for (const line of output.trimEnd().split("\n")) t.diagnostic(line);
  assert.equal(code, 0, output);
});
