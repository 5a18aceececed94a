// The route through the game that the browser tests play, by keys (game.test.mjs,
// reader.test.mjs) and by taps (touch.test.mjs): the rows and columns where its pictures
// are, what they show, and the walk by keys from the title to the first battle.
import assert from "node:assert/strict";
import { setTimeout as sleep } from "node:timers/promises";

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

// The story after the name, line by line.
export const STORY_LINES = [
  `${NAME}, you are just a villager`,
  "One day, you were kidnapped by Loser Grape",
  "You are in Village of Losers",
  "Try getting back to your village !!! (Enter to continue)",
];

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

// More than the page's wait before it takes a screen where nothing moves as at rest.
export const REST_MS = 1500;

export async function startInVillage(game) {
  await expectScreen(game, (s) => s.text(4, 1, 32) === "-".repeat(32), "the title", 5000);
  await game.press("z");
  await expectScreen(game, (s) => s.text(0, 2, 20) === "(within 8 letters) :", "the name prompt");
  await game.type(NAME);
  await game.press("Enter");

  // The story's lines come a second apart; the last one asks for Enter.
  const story = await expectScreen(
    game,
    (s) => s.text(0, 4, 56) === "Try getting back to your village !!! (Enter to continue)",
    "the intro story",
    6000,
  );
  assert.equal(story.text(0, 1, 35), `${NAME}, you are just a villager       `);
  assert.equal(story.text(0, 2, 42), "One day, you were kidnapped by Loser Grape");
  assert.equal(story.text(0, 3, 28), "You are in Village of Losers");
  await game.press("Enter");

  const village = await expectScreen(game, (s) => s.row(14) === padded(HELP), "the village");
  // Long enough for the village to come to rest, asleep in a wait with no deadline: the
  // walk then starts with keys that wake it.
  await sleep(REST_MS);
  assert.equal(village.row(12), padded(STATS_FIRST));
  assert.equal(village.row(13), padded(STATS_SECOND));
  assert.equal(village.text(38, 4, 11), "To forest |");
  assert.ok(heroAt(village, VILLAGE_START), `${village}`);
}

export async function walkIntoForest(game) {
  // A new game's first five presses only get the hero going.
  for (let press = 0; press < 5; ++press) await game.press("ArrowRight");
  for (let column = VILLAGE_START + 1; column <= FOREST_DOOR; ++column) {
    await game.press("ArrowRight");
    await expectScreen(game, (s) => heroAt(s, column), `the hero on column ${column}`);
  }
  await game.press("ArrowUp");
  return expectScreen(game, (s) => inForest1(s) && heroAt(s, FOREST_MIDDLE_DOOR), "Forest 1");
}

// Walking in the village drew nothing, so the forest's fifth move meets the Slime.
export async function walkIntoFirstBattle(game) {
  for (let column = FOREST_MIDDLE_DOOR + 1; column < FOREST_MIDDLE_DOOR + 5; ++column) {
    await game.press("ArrowRight");
    await expectScreen(game, (s) => heroAt(s, column) && inForest1(s), `forest column ${column}`);
  }
  await game.press("ArrowRight");
  return expectScreen(
    game,
    (s) => s.text(11, 2, 8) === "Slime   " && s.text(30, 7, 2) === "->" &&
           s.cellsWithBackground(4, 35, 44, HP_CELL) === 10,
    "the first battle",
  );
}
