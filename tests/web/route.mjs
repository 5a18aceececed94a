// The route through the game that the browser tests play, by keys (game.test.mjs) and by
// taps (touch.test.mjs): the rows and columns where its pictures are, and what they show.
import assert from "node:assert/strict";

export const NAME = "Kim";
export const STATS_FIRST = "      Lv: 1     Atk: 15     Def: 3";
export const STATS_SECOND = "     Exp: 0     To Level up: 5";
export const HELP = "left & right to move, UP to enter another map, Z to select and make action. ";

export const HEAD_ROW = 9;
export const BODY_ROW = 10;
export const VILLAGE_START = 25;
export const FOREST_DOOR = 48;
export const FOREST_MIDDLE_DOOR = 29;

// Palette indexes as the terminal numbers them: light green for the forest, light
// magenta for the hero; dark red behind HP cells, light blue behind filled mana cells.
export const FOREST_COLOUR = 10;
export const HERO_COLOUR = 13;
export const HP_CELL = 1;
export const MANA_CELL = 12;

export const TACKLE_MESSAGE = "You cause 5 damage to the enemy.  > z <";
export const ENEMY_MESSAGE = "Enemy attack you ! cause 7 damage to you. > z <";

// The page's window is 80 columns wide; the game's rows are padded to it.
export const COLUMNS = 80;
export const padded = (text, columns = COLUMNS) => text.padEnd(columns, " ");

export function heroAt(screen, column, facing = ">") {
  const body = screen.row(BODY_ROW);
  return screen.text(column, HEAD_ROW, 1) === facing && body.indexOf("A") === column &&
         body.indexOf("A", column + 1) === -1;
}

// Forest screen 1: the trees, one depth mark, nothing after it on row 3.
export const inForest1 = (screen) =>
  screen.text(12, 3, 4) === "mmmm" &&
  screen.text(26, 3, COLUMNS - 26) === padded("@", COLUMNS - 26);

export async function expectScreen(game, predicate, what, timeoutMs) {
  const { ok, screen } = await game.waitFor(predicate, timeoutMs);
  assert.ok(ok, `${what}\n${screen}`);
  return screen;
}
