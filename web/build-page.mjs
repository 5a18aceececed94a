// Writes the game's one-file page: the template with the widget's style sheet, the
// page's own style, the game (the emscripten build, WebAssembly inlined) and the page's
// script with the widget's code in place of its import. Only Node's own modules: the
// page must build from what `npm ci` installs and nothing else.
//
// Every copy of the page carries the game's licence and the widget's, whose MIT terms ask
// for their notice in every copy: both in a comment at its top, and in an About line on
// the page's own line below the picture that opens them. They are read from the
// project's LICENSE and from the LICENSE of the widget's package (the folder above its
// lib/).
//
//   node build-page.mjs --template page.html --style page.css --script page.js
//     --game morvel.js --xterm-js xterm.mjs --xterm-css xterm.css --out morvel.html
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const { values: files } = parseArgs({
  options: {
    template: { type: "string" },
    style: { type: "string" },
    script: { type: "string" },
    game: { type: "string" },
    "xterm-js": { type: "string" },
    "xterm-css": { type: "string" },
    out: { type: "string" },
  },
});
for (const name of ["template", "style", "script", "game", "xterm-js", "xterm-css", "out"]) {
  if (!files[name]) fail(`--${name} is missing`);
}

function fail(message) {
  console.error(`build-page: ${message}`);
  process.exit(1);
}

const read = (path) => readFileSync(path, "utf8");

// Text that would end the element it is inlined into, or put the HTML parser into its
// escaped script state, would break the page far from its cause: refuse it here.
function inlinable(text, what, element) {
  const closing = new RegExp(`</${element}`, "i");
  if (closing.test(text) || /<!--/.test(text)) fail(`${what} holds text that ends a <${element}>`);
  return text;
}

// The page's own script and style go without their comments, which explain them in
// the sources and would only make every copy of the page larger. Only whole-line
// comments of the script are taken out, so no string is cut; a template literal that
// spans lines, whose lines could look like comments, is refused.
function withoutLineComments(text, what) {
  if (text.split("\n").some((line) => (line.match(/`/g) ?? []).length % 2 === 1)) {
    fail(`${what} holds a template literal over several lines`);
  }
  return text.replace(/^[ \t]*\/\/.*\n/gm, "");
}

const withoutStyleComments = (text) => text.replace(/[ \t]*\/\*[\s\S]*?\*\/\n?/g, "");

// Every source map comment names a file that is not there.
const withoutSourceMap = (text) => text.replace(/\n?\/\/# sourceMappingURL=\S+\s*$/, "\n");

// The widget is an ES module with one export. Its code runs inside a function here,
// so none of its top-level names can meet the page's, and hands the class back.
function widgetModule(text) {
  const exports = text.match(/export\s*\{\s*([\w$]+)\s+as\s+Terminal\s*\};?/g) ?? [];
  if (exports.length !== 1 || /\bexport\b/.test(text.replace(exports[0], ""))) {
    fail("the widget's module no longer has the one export `Terminal`");
  }
  const name = exports[0].match(/\{\s*([\w$]+)/)[1];
  return `(() => {\n${withoutSourceMap(text).replace(exports[0], `return ${name};`)}\n})()`;
}

function pageScript(text, widget) {
  const imports = text.match(/^import \{ Terminal \} from "@xterm\/xterm";$/gm) ?? [];
  if (imports.length !== 1) fail("page.js must import Terminal from @xterm/xterm once");
  return text.replace(imports[0], () => `const Terminal = ${widget};`);
}

function fill(template, parts) {
  let page = template;
  for (const [mark, text] of Object.entries(parts)) {
    const pieces = page.split(mark);
    if (pieces.length !== 2) fail(`the template must hold ${mark} once`);
    page = pieces.join(text);
  }
  return page;
}

// The notices. A text that would end the comment it goes into is refused, as above.
const escapeHtml = (text) =>
  text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

function notices() {
  const gameLicense = read(join(dirname(fileURLToPath(import.meta.url)), "..", "LICENSE"));
  const widgetPackage = join(dirname(files["xterm-js"]), "..");
  const widgetLicense = read(join(widgetPackage, "LICENSE"));
  const widgetVersion = JSON.parse(read(join(widgetPackage, "package.json"))).version;
  for (const [what, text] of [["LICENSE", gameLicense], ["the widget's LICENSE", widgetLicense]]) {
    if (/--!?>|<!--/.test(text)) fail(`${what} holds text that ends an HTML comment`);
  }
  const comment =
    `<!--\nmorvel, a small role-playing game for the text terminal.\n\n${gameLicense.trim()}\n\n` +
    `This page carries xterm.js ${widgetVersion}, the terminal widget, under its own licence:\n\n` +
    `${widgetLicense.trim()}\n-->\n`;
  // Small and grey at the end of the page's own line below the picture (page.js moves
  // it there), out of the game's way; open, the texts over the whole page, above the
  // end-of-game bar, and inside the line's landmark.
  const style = `<style>
#about { font: 12px "DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace; color: #808080; }
#about summary { padding: 0.3em 0.6em; cursor: pointer; }
#about[open] { position: fixed; inset: 0; z-index: 3; background: #000; color: #c0c0c0;
  overflow: auto; padding: 0 1em 1em; box-sizing: border-box; }
#about[open] summary { text-align: right; }
#about pre { white-space: pre-wrap; }
</style>
`;
  // Closed again, it gives the keys back to the game's terminal.
  const about =
    `<details id="about">\n<summary>About</summary>\n` +
    `<p>morvel, a small role-playing game for the text terminal, is free software:</p>\n` +
    `<pre>${escapeHtml(gameLicense.trim())}</pre>\n` +
    `<p>The terminal widget is xterm.js ${escapeHtml(widgetVersion)}, under its own licence:</p>\n` +
    `<pre>${escapeHtml(widgetLicense.trim())}</pre>\n</details>\n` +
    `<script>\ndocument.getElementById("about").addEventListener("toggle", (event) => {\n` +
    `  if (!event.target.open) window.term?.focus();\n});\n</script>\n`;
  return { comment, style, about };
}

// The comment right after the template's doctype, the About's style at the end of its
// head and its line at the end of its body (before the parts are filled in, whose texts
// are not searched).
function withNotices(page) {
  const { comment, style, about } = notices();
  const doctype = page.match(/^<!DOCTYPE html>\n/i);
  if (!doctype) fail("the template must begin with <!DOCTYPE html>");
  const parts = page.slice(doctype[0].length).split(/(?=<\/head>)|(?=<\/body>)/);
  if (parts.length !== 3 || !parts[1].startsWith("</head>") || !parts[2].startsWith("</body>")) {
    fail("the template must hold </head> and </body> once each");
  }
  return doctype[0] + comment + parts[0] + style + parts[1] + about + parts[2];
}

const widget = widgetModule(inlinable(read(files["xterm-js"]), "xterm.mjs", "script"));
const page = fill(withNotices(read(files.template)), {
  "/*@xterm.css@*/": inlinable(read(files["xterm-css"]), "xterm.css", "style"),
  "/*@page.css@*/": inlinable(withoutStyleComments(read(files.style)), "page.css", "style"),
  "/*@game.js@*/": inlinable(read(files.game), "the game's JavaScript", "script"),
  "/*@page.js@*/": inlinable(pageScript(withoutLineComments(read(files.script), "page.js"), widget),
                             "page.js", "script"),
});
writeFileSync(files.out, page);
