// Opening the page in the browser and reading its screen through the page's
// read-only view of what it draws (window.kubomatScreen).

// Deadline for anything the page should show soon: generous, since a loaded
// machine may be slow; tests wait for what they expect, never for a time.
export const DEADLINE_MS = 20000;

// The text screen's colours as the page draws them.
export const COLOURS = [
  'rgb(0, 0, 0)', 'rgb(0, 0, 170)', 'rgb(0, 170, 0)', 'rgb(0, 170, 170)',
  'rgb(170, 0, 0)', 'rgb(170, 0, 170)', 'rgb(170, 85, 0)', 'rgb(170, 170, 170)',
  'rgb(85, 85, 85)', 'rgb(85, 85, 255)', 'rgb(85, 255, 85)', 'rgb(85, 255, 255)',
  'rgb(255, 85, 85)', 'rgb(255, 85, 255)', 'rgb(255, 255, 85)', 'rgb(255, 255, 255)',
];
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
