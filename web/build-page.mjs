// Writes the game's one-file page: the template with the widget's style sheet, the
// page's own style, the game (the emscripten build, WebAssembly inlined) and the page's
// script with the widget's code in place of its import. Only Node's own modules: the
// page must build from what `npm ci` installs and nothing else.
//
//   node build-page.mjs --template page.html --style page.css --script page.js
//     --game morvel.js --xterm-js xterm.mjs --xterm-css xterm.css --out morvel.html
import { readFileSync, writeFileSync } from "node:fs";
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

const widget = widgetModule(inlinable(read(files["xterm-js"]), "xterm.mjs", "script"));
const page = fill(read(files.template), {
  "/*@xterm.css@*/": inlinable(read(files["xterm-css"]), "xterm.css", "style"),
  "/*@page.css@*/": inlinable(read(files.style), "page.css", "style"),
  "/*@game.js@*/": inlinable(read(files.game), "the game's JavaScript", "script"),
  "/*@page.js@*/": inlinable(pageScript(read(files.script), widget), "page.js", "script"),
});
writeFileSync(files.out, page);
