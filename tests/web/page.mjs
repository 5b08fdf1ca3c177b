// Opening the page in the browser and reading its screen through the page's
// read-only view of what it draws (window.kubomatScreen).
import assert from 'node:assert/strict';

import { channels, cssRgb, readPalette } from '../../web/palette.mjs';

// Deadline for anything the page should show soon: generous, since a loaded
// machine may be slow; tests wait for what they expect, never for a time.
export const DEADLINE_MS = 20000;

// The text screen's colours as the page draws them, from the console's
// palette table.
export const COLOURS = readPalette().map(({ hex }) => cssRgb(hex));
// The same by name as [red, green, blue], for pixels read off a screenshot:
// PIXEL.light_green.
export const PIXEL = Object.fromEntries(readPalette().map(({ name, hex }) => [name, channels(hex)]));
export const BLACK = COLOURS[0];
export const BLUE = COLOURS[1];
export const GREEN = COLOURS[2];
export const CYAN = COLOURS[3];
export const RED = COLOURS[4];
export const MAGENTA = COLOURS[5];
export const LIGHT_BLUE = COLOURS[9];
export const LIGHT_GREEN = COLOURS[10];
export const LIGHT_RED = COLOURS[12];
export const YELLOW = COLOURS[14];

// Opens `url` in a new tab of `browser` at the given size, recording every
// request the tab makes and every error it reports.
export async function openPage(browser, url, { width = 960, height = 600 } = {}) {
  const page = await browser.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => errors.push(`page: ${error.message}`));
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  await page.setViewport({ width, height });
  await page.goto(url, { waitUntil: 'load' });
  return { page, requests, errors };
}

// Waits until `predicate` (run in the page, with `args`) is true; fails with
// `what` and the screen as the page shows it when the deadline passes.
export async function waitFor(page, what, predicate, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout: DEADLINE_MS, polling: 20 }, ...args);
  } catch (error) {
    const screen = await screenText(page).catch(() => ['(screen unreadable)']);
    throw new Error(`waited in vain for ${what}\n${screen.join('\n')}\n${error.message}`);
  }
}

export function screenText(page) {
  return page.evaluate(() => {
    const rows = [];
    for (let row = 1; row <= kubomatScreen.rows; row++) rows.push(kubomatScreen.text(row));
    return rows;
  });
}

// Every cell at once (one look, so the game cannot move in between):
// cells[row - 1][column - 1] = { char, color, background }.
export function screenCells(page) {
  return page.evaluate(() => {
    const cells = [];
    for (let row = 1; row <= kubomatScreen.rows; row++) {
      const line = [];
      for (let column = 1; column <= kubomatScreen.columns; column++) {
        line.push(kubomatScreen.cell(column, row));
      }
      cells.push(line);
    }
    return cells;
  });
}

// The colour of a text on the screen, or null when it is not there.
export function textColour(page, text, column, row) {
  return page.evaluate(
    (text, column, row) => {
      for (let i = 0; i < text.length; i++) {
        if (kubomatScreen.cell(column + i, row).char !== text[i]) return null;
      }
      return kubomatScreen.cell(column, row).color;
    },
    text, column, row,
  );
}

// The menu's entries, each with its colour.
export const MENU = [
  { text: 'Highscores (Not implemented!)', row: 16, colour: BLUE, selected: LIGHT_BLUE },
  { text: 'Start Game', row: 18, colour: GREEN, selected: LIGHT_GREEN },
  { text: 'Quit!', row: 20, colour: RED, selected: LIGHT_RED },
];
export const MENU_COLUMN = 33;

// Waits for the whole menu with `selected` (an entry's text) as the selection.
export function waitForMenu(page, selected) {
  const expected = MENU.map((e) => ({ ...e, want: e.text === selected ? e.selected : e.colour }));
  return waitFor(
    page,
    `the menu with "${selected}" selected`,
    (expected, column) =>
      kubomatScreen.state() === 'running' &&
      expected.every((e) =>
        [...e.text].every((c, i) => {
          const cell = kubomatScreen.cell(column + i, e.row);
          return cell.char === c && cell.color === e.want;
        })),
    expected, MENU_COLUMN,
  );
}

// The board: columns 2 to 39, rows 2 to 23. Each cell of a shape is "<>" on
// the shape's colour.
export const BOARD = { left: 2, right: 39, top: 2, bottom: 23 };

// The filled cells of the board, as [column, row] of their '<', from one look.
export async function filledCells(page, { except = [] } = {}) {
  const cells = await screenCells(page);
  const filled = [];
  for (let row = BOARD.top; row <= BOARD.bottom; row++) {
    for (let column = BOARD.left; column <= BOARD.right; column++) {
      const cell = cells[row - 1][column - 1];
      if (cell.char === '<' && cell.background !== BLACK && !except.includes(cell.background)) {
        filled.push({ column, row, colour: cell.background });
      }
    }
  }
  return filled;
}

// A shape's cells moved to the top-left corner: equal for equal shapes in
// equal directions, wherever they are.
export function form(cells) {
  const left = Math.min(...cells.map((c) => c.column));
  const top = Math.min(...cells.map((c) => c.row));
  return cells.map((c) => `${c.column - left},${c.row - top}`).sort().join(' ');
}

// Waits until the falling shape (the board's four cells of any colour but
// those in `except`) satisfies `predicate(cells)`; returns its cells.
export async function waitForShape(page, what, except, predicate) {
  const deadline = Date.now() + DEADLINE_MS;
  for (;;) {
    const cells = await filledCells(page, { except });
    if (cells.length === 4 && predicate(cells)) return cells;
    if (Date.now() > deadline) assert.fail(`waited in vain for ${what}: ${JSON.stringify(cells)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// A shape's top row and left column; the square's form.
export const top = (cells) => Math.min(...cells.map((c) => c.row));
export const left = (cells) => Math.min(...cells.map((c) => c.column));
export const SQUARE = '0,0 0,1 2,0 2,1';

// Devices with a touch screen, as the browser is told to be them.
export const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
export const TABLET = { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// The names of the on-screen keys, and the keyboard keys they stand for.
export const CONTROLS = [['Left', 'ArrowLeft'], ['Right', 'ArrowRight'], ['Turn', 'ArrowUp'],
  ['Down', 'ArrowDown'], ['Enter', 'Enter'], ['Esc', 'Escape']];

// The button a player or a screen reader knows by `name`.
export async function button(page, name) {
  const found = await page.$(`aria/${name}[role="button"]`);
  if (!found) throw new Error(`no button named "${name}"`);
  return found;
}

// A screenshot's pixels, decoded in a page of its own: { width, height, data }
// with four bytes (RGBA) a pixel.
export async function decodePng(browser, png) {
  const decoder = await browser.newPage();
  try {
    return await decoder.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, image.width, image.height).data;
      return { width: image.width, height: image.height, data: Array.from(data) };
    }, png);
  } finally {
    await decoder.close();
  }
}

// The screen's place on the page, in CSS pixels, with its cell width.
export function screenBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, right: r.right,
      bottom: r.bottom, cell: r.width / 80 };
  });
}

// Waits until the program has woken `n` more times (a tick wakes it once).
export async function ticks(page, n) {
  const from = await page.evaluate(() => kubomatScreen.wakeups());
  await waitFor(page, `${n} ticks`, (until) => kubomatScreen.wakeups() >= until, from + n);
}

// Plays a game until a row is removed: for each shape, every turn and place
// is tried on a copy of the well read off the screen, and the shape is put
// where it fills most rows, lies lowest and leaves the fewest holes. `press`
// sends one key. Returns the number of shapes it took.
export async function playUntilRowRemoved(page, press, { maxShapes = 40 } = {}) {
  const WIDTH = 19;
  const DEPTH = 22;
  const score = () => page.evaluate(() => Number(/Lines Crushed: (\d+)/.exec(kubomatScreen.text(3))?.[1]));
  const well = async () => (await filledCells(page)).map((c) => ({ x: (c.column - BOARD.left) / 2, y: c.row - BOARD.top }));
  const key = (c) => `${c.x},${c.y}`;
  const relative = (cells) => {
    const x0 = Math.min(...cells.map((c) => c.x));
    const y0 = Math.min(...cells.map((c) => c.y));
    return cells.map((c) => ({ x: c.x - x0, y: c.y - y0 }));
  };
  const formOf = (cells) => relative(cells).map(key).sort().join(' ');
  const poll = async (look, ok, ms = 3000) => {
    const deadline = Date.now() + ms;
    for (;;) {
      const result = await look();
      if (ok(result) || Date.now() > deadline) return result;
      await new Promise((resolve) => setTimeout(resolve, 15));
    }
  };

  for (let shapes = 1; shapes <= maxShapes; shapes++) {
    // A new shape near the top; the rest is the well's.
    const start = await poll(well, (cells) => cells.filter((c) => c.y < 8).length === 4, 10000);
    const landed = new Set(start.filter((c) => c.y >= 8).map(key));
    const falling = async () => {
      const cells = (await well()).filter((c) => !landed.has(key(c)));
      return cells.length === 4 ? cells : null;
    };
    const before = await score();

    // Each direction the shape turns to, in the order Up gives them.
    const forms = [];
    let cells = await falling();
    for (let turn = 0; turn < 4 && cells; turn++) {
      forms.push(relative(cells));
      await press('ArrowUp');
      const from = formOf(cells);
      cells = await poll(falling, (now) => now === null || formOf(now) !== from, 400);
    }
    if (!cells) continue;

    // The best place on the well as it is.
    const free = (x, y) => x >= 0 && x < WIDTH && y < DEPTH && !landed.has(`${x},${y}`);
    let best = null;
    forms.forEach((form, turn) => {
      const width = Math.max(...form.map((c) => c.x)) + 1;
      for (let x = 0; x + width <= WIDTH; x++) {
        let y = 0;
        if (!form.every((c) => free(x + c.x, c.y))) continue;
        while (form.every((c) => free(x + c.x, y + 1 + c.y))) y++;
        const placed = new Set(form.map((c) => `${x + c.x},${y + c.y}`));
        const rows = new Set(form.map((c) => y + c.y));
        let full = 0;
        for (const row of rows) {
          let n = 0;
          for (let column = 0; column < WIDTH; column++) {
            if (placed.has(`${column},${row}`) || landed.has(`${column},${row}`)) n++;
          }
          if (n === WIDTH) full++;
        }
        const holes = form.filter((c) => {
          const below = `${x + c.x},${y + c.y + 1}`;
          return y + c.y + 1 < DEPTH && !placed.has(below) && !landed.has(below);
        }).length;
        const low = form.reduce((sum, c) => sum + y + c.y, 0);
        const value = 1000 * full + low - 8 * holes;
        if (!best || value > best.value) best = { value, turn, x, form: formOf(form) };
      }
    });

    // There: turned, moved, dropped.
    for (let turn = 0; turn < best.turn && cells; turn++) {
      await press('ArrowUp');
      const from = formOf(cells);
      cells = await poll(falling, (now) => now === null || formOf(now) !== from, 400);
    }
    for (let moves = 0; moves < WIDTH && cells; moves++) {
      const left = Math.min(...cells.map((c) => c.x));
      if (left === best.x) break;
      await press(left > best.x ? 'ArrowLeft' : 'ArrowRight');
      cells = await poll(falling, (now) => now === null || Math.min(...now.map((c) => c.x)) !== left, 400);
    }
    while ((await falling()) !== null && (await score()) === before) {
      await press('ArrowDown');
      await ticks(page, 1);
    }
    if ((await score()) > before) return shapes;
  }
  throw new Error(`no row removed after ${maxShapes} shapes`);
}
