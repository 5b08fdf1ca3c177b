// KUBOMAT's page in a real headless Chromium, opened from disk (and once from
// a web server on this machine), driven by real key events, its screen read
// as the page draws it.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launch, pagePath, pageUrl } from './browser.mjs';
import {
  BLACK, CONTROLS, CYAN, LIGHT_GREEN, MAGENTA, MENU, MENU_COLUMN, PIXEL, RED, SQUARE, YELLOW,
  button, decodePng, filledCells, form, left, openPage, screenBox, screenCells, textColour, top,
  waitFor, waitForMenu, waitForShape,
} from './page.mjs';

const screenshots = process.env.KUBOMAT_SCREENSHOTS;

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Opens the page for one test; the test ends with close(), which checks
// that the page asked for nothing but itself and reported no error.
async function open(options) {
  const url = options?.url ?? pageUrl();
  const opened = await openPage(browser, url, options);
  return {
    page: opened.page,
    async close() {
      await opened.page.close();
      assert.deepEqual(opened.errors, [], 'the page reported errors');
      assert.deepEqual(opened.requests, [url], 'the page made requests besides itself');
    },
  };
}

const press = (page, key) => page.keyboard.press(key);

// From now on, each key the page gets, as [key, whether the page took it
// from the browser]; keysSeen() gives them.
const recordKeys = (page) => page.evaluate(() => {
  window.seenKeys = [];
  window.addEventListener('keydown', (e) => window.seenKeys.push([e.key, e.defaultPrevented]));
});
const keysSeen = (page) => page.evaluate(() => window.seenKeys);

// The falling shape (cells of any colour but those in `except`).
async function fallingShape(page, except) {
  const cells = await filledCells(page, { except });
  assert.equal(cells.length, 4, `a shape has four cells: ${JSON.stringify(cells)}`);
  return cells;
}


describe('the menu', () => {
  test('appears with its entries, the frame and the banner, in their colours', async () => {
    const { page, close } = await open();
    await waitForMenu(page, 'Start Game');
    const cells = await screenCells(page);
    const at = (column, row) => cells[row - 1][column - 1];
    for (const [column, row, char] of [[1, 1, '╔'], [80, 1, '╗'], [1, 24, '╚'], [80, 24, '╝'],
      [40, 1, '═'], [40, 24, '═'], [1, 12, '║'], [80, 12, '║']]) {
      assert.deepEqual(at(column, row), { char, color: RED, background: BLACK }, `frame at ${column},${row}`);
    }
    const banner = cells[24].map((c) => c.char).join('');
    assert.match(banner, /^ ═+ KUBOMAT V1\.0 .+ ═+ $/);
    assert.ok(cells[24].slice(0, 79).every((c) => c.color === CYAN && c.background === BLACK));
    assert.equal(await page.evaluate(() => kubomatScreen.cursor().visible), false, 'no cursor');
    if (screenshots) await page.screenshot({ path: join(screenshots, 'menu.png') });
    await close();
  });

  test('Down and Up move the selection, wrapping at both ends', async () => {
    const { page, close } = await open();
    await waitForMenu(page, 'Start Game');
    for (const [key, selected] of [
      ['ArrowDown', 'Quit!'],
      ['ArrowDown', 'Highscores (Not implemented!)'],
      ['ArrowUp', 'Quit!'],
      ['ArrowUp', 'Start Game'],
      ['ArrowUp', 'Highscores (Not implemented!)'],
      ['Enter', 'Highscores (Not implemented!)'],
      ['ArrowLeft', 'Highscores (Not implemented!)'],
      ['ArrowDown', 'Start Game'],
    ]) {
      await press(page, key);
      await waitForMenu(page, selected);
    }
    // A held key repeats: each repeat moves the selection as a key typed again.
    await page.evaluate(() => {
      window.repeats = [];
      window.addEventListener('keydown', (e) => e.key === 'ArrowUp' && window.repeats.push(e.repeat));
    });
    await page.keyboard.down('ArrowUp');
    await page.keyboard.down('ArrowUp');
    await page.keyboard.up('ArrowUp');
    assert.deepEqual(await page.evaluate(() => window.repeats), [false, true]);
    await waitForMenu(page, 'Quit!');
    await close();
  });
});

describe('a game', () => {
  test('a shape falls, moves and turns; Esc ends the game and a key brings the menu back', async () => {
    const { page, close } = await open();
    await waitForMenu(page, 'Start Game');
    await press(page, 'Enter');
    await waitFor(page, 'the score panel', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));
    assert.equal(await textColour(page, 'Lines Crushed: 0', 41, 3), YELLOW);

    // The square looks the same in every direction: drop squares (they keep
    // their colour in the well) until another shape falls.
    let shape = await fallingShape(page, []);
    for (let dropped = 0; form(shape) === SQUARE; dropped++) {
      assert.ok(dropped < 20, 'only squares came');
      while ((await filledCells(page, { except: [MAGENTA] })).length === 0) {
        await press(page, 'ArrowDown');
      }
      shape = await fallingShape(page, [MAGENTA]);
    }
    const others = [MAGENTA];

    shape = await waitForShape(page, 'the shape to fall by itself', others,
      (cells) => top(cells) > top(shape));

    const before = left(shape);
    await press(page, 'ArrowLeft');
    shape = await waitForShape(page, 'the shape to move left', others,
      (cells) => left(cells) === before - 2);
    // A tick acts on the last key it read: one key, then its effect.
    await press(page, 'ArrowRight');
    shape = await waitForShape(page, 'the shape to move right', others,
      (cells) => left(cells) === before);
    await press(page, 'ArrowRight');
    shape = await waitForShape(page, 'the shape to move right again', others,
      (cells) => left(cells) === before + 2);
    const direction = form(shape);
    await press(page, 'ArrowUp');
    shape = await waitForShape(page, 'the shape to turn', others,
      (cells) => form(cells) !== direction);

    // Drop a few shapes, each moved aside first, for a game in progress. A
    // key pressed is acted on within two ticks (each tick wakes the program
    // once); a landing changes the number of filled cells.
    const ticks = async (n) => {
      const from = await page.evaluate(() => kubomatScreen.wakeups());
      await waitFor(page, `${n} ticks`, (until) => kubomatScreen.wakeups() >= until, from + n);
    };
    for (const moves of [['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft'],
      ['ArrowRight', 'ArrowRight', 'ArrowRight'], ['ArrowUp', 'ArrowLeft'], []]) {
      for (const key of moves) {
        await press(page, key);
        await ticks(2);
      }
      const filled = (await filledCells(page)).length;
      while ((await filledCells(page)).length === filled) {
        await press(page, 'ArrowDown');
        await ticks(1);
      }
    }
    await waitFor(page, 'landed shapes at the bottom of the well',
      () => [...kubomatScreen.text(23).slice(1, 39)].some((c) => c === '<'));
    if (screenshots) await page.screenshot({ path: join(screenshots, 'game.png') });

    await press(page, 'Escape');
    await waitFor(page, 'the game-over texts', () =>
      kubomatScreen.text(12).includes('*CRASH!*  *BOOM!*  *BAM!*') &&
      kubomatScreen.text(14).includes('Lines defeated: '));
    await press(page, 'x');
    await waitForMenu(page, 'Start Game');
    await close();
  });

  test('goes on while the screen has no focus; a click gives the focus back', async () => {
    const { page, close } = await open({ width: 1280, height: 720 });
    const hintShown = () => page.evaluate(() =>
      getComputedStyle(document.querySelector('#hint .away')).display !== 'none');
    await waitForMenu(page, 'Start Game');
    assert.equal(await page.evaluate(() => kubomatScreen.focused()), true);
    assert.equal(await hintShown(), false);
    await press(page, 'Enter');
    await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));
    const shape = await fallingShape(page, []);

    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await page.evaluate(() => kubomatScreen.focused()), false);
    // Keys go elsewhere meanwhile: the page takes none of them.
    await recordKeys(page);
    await press(page, 'ArrowDown');
    assert.deepEqual(await keysSeen(page), [['ArrowDown', false]]);
    assert.equal(await hintShown(), true);
    assert.match(await page.evaluate(() => document.getElementById('hint').innerText), /Click the screen to play/);
    // The hint has a place of its own: it covers no part of the screen.
    const [hint, screen] = await page.evaluate(() => ['hint', 'screen'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    }));
    assert.ok(hint.top >= screen.bottom || hint.left >= screen.right,
      `the hint ${JSON.stringify(hint)} is off the screen ${JSON.stringify(screen)}`);
    await waitForShape(page, 'the shape to fall while unfocused', [], (cells) => top(cells) > top(shape));

    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(box.x, box.y);
    assert.equal(await page.evaluate(() => kubomatScreen.focused()), true);
    assert.equal(await hintShown(), false);
    await close();
  });

  test('Tab moves the focus off the screen and Shift+Tab back; the game never sees it', async () => {
    const { page, close } = await open();
    await waitForMenu(page, 'Start Game');
    await recordKeys(page);
    await press(page, 'Tab');
    assert.equal(await page.evaluate(() => kubomatScreen.focused()), false, 'Tab leaves the screen');
    const focused = await page.evaluate(() => document.activeElement.textContent);
    assert.ok(focused.length > 0, 'the focus is on a control of the page');
    await page.keyboard.down('Shift');
    await press(page, 'Tab');
    await page.keyboard.up('Shift');
    assert.equal(await page.evaluate(() => kubomatScreen.focused()), true, 'Shift+Tab comes back');
    assert.deepEqual(await keysSeen(page), [['Tab', false], ['Shift', false], ['Tab', false]]);
    // The menu did not move: the keys were not the game's.
    await waitForMenu(page, 'Start Game');
    await press(page, 'ArrowDown');
    await waitForMenu(page, 'Quit!');
    await close();
  });
});

describe('the keyboard', () => {
  test('the console\'s keys never reach the browser, its shortcuts still do', async () => {
    const { page, close } = await open();
    await waitForMenu(page, 'Start Game');
    await recordKeys(page);
    // In the menu, then (after Space) in a game, ended by Esc.
    const theGames = ['Backspace', 'PageDown', 'PageUp', 'Home', 'End', 'Insert', 'Delete',
      'F1', 'F10', 'a', 'Z', '1', 'ArrowLeft', 'ArrowRight', 'ArrowDown', 'ArrowUp', ' ',
      'ArrowDown', 'ArrowDown', 'Enter', 'Escape'];
    for (const key of theGames) await press(page, key);
    await waitFor(page, 'the game-over texts', () => kubomatScreen.text(12).includes('*CRASH!*'));
    // The browser's own: with Ctrl, a modifier alone, full screen and the
    // developer tools.
    await page.keyboard.down('Control');
    await press(page, 'a');
    await page.keyboard.up('Control');
    await press(page, 'Shift');
    await press(page, 'F11');
    await press(page, 'F12');
    const seen = await keysSeen(page);
    assert.deepEqual(seen, [...theGames.map((key) => [key, true]),
      ['Control', false], ['a', false], ['Shift', false], ['F11', false], ['F12', false]]);
    assert.deepEqual(await page.evaluate(() => [window.scrollX, window.scrollY]), [0, 0]);
    await close();
  });
});

describe('the end of a run', () => {
  for (const [how, keys] of [['Quit!', ['ArrowDown', 'Enter']], ['Esc', ['Escape']]]) {
    test(`${how} ends the program; a key starts a fresh run on "Start Game"`, async () => {
      const { page, close } = await open();
      await waitForMenu(page, 'Start Game');
      for (const key of keys) await press(page, key);
      await waitFor(page, 'the ended page', () => kubomatScreen.state() === 'ended');
      const ended = await page.evaluate(() => kubomatScreen.ended());
      assert.match(ended, /KUBOMAT has ended\./);
      assert.match(ended, /Thanks for playing\./);
      assert.match(ended, /Press a key or tap to play again\./);
      assert.doesNotMatch(ended, /status/i, 'the player is told no exit status');
      assert.equal(await page.evaluate(() => document.getElementById('ended-output').hidden), true,
        'a normal run writes nothing');
      // Shutdown leaves the cleared screen with the normal cursor at the top left.
      assert.deepEqual(await page.evaluate(() => {
        const { visible, column, row, shape } = kubomatScreen.cursor();
        return { visible, column, row, shape };
      }), { visible: true, column: 1, row: 1, shape: 'normal' });
      assert.equal(await page.evaluate(() => kubomatScreen.text(1).trim()), '');

      // A modifier alone starts nothing; a key does.
      await press(page, 'Shift');
      assert.equal(await page.evaluate(() => kubomatScreen.state()), 'ended');
      await press(page, 'x');
      await waitForMenu(page, 'Start Game');
      assert.equal(await page.evaluate(() => kubomatScreen.runs()), 2);
      assert.equal(await page.evaluate(() => kubomatScreen.ended()), null);
      await press(page, 'ArrowDown');
      await waitForMenu(page, 'Quit!');
      await close();
    });
  }
});

describe('the screen', () => {
  test('keeps its 80x25 grid and aspect, in whole device pixels, as large as the window allows', async () => {
    const { page, close } = await open();
    await waitForMenu(page, 'Start Game');
    for (const [width, height, scale] of [[960, 600, 1], [1280, 720, 1], [500, 900, 1],
      [1920, 1080, 1], [333, 222, 1], [800, 500, 2], [1001, 601, 1.5],
      // The density alone changes (a window moved to another display).
      [1001, 601, 2], [1001, 601, 3]]) {
      const at = `${width}x${height} at ${scale}x`;
      await page.setViewport({ width, height, deviceScaleFactor: scale });
      // A frame drawn, as a display draws one: headless Chromium draws none
      // unless asked, and a change of density alone is seen by the page
      // only when the media queries are looked at again for a frame.
      await page.screenshot();
      await waitFor(page, `the page laid out for ${at}`, (width, height, scale) => {
        const fitted = kubomatScreen.fitted();
        return fitted.width === width && fitted.height === height && fitted.ratio === scale;
      }, width, height, scale);
      // The screen and the bar under or beside it fit the window; the
      // screen is as large as fits beside the bar: less than a cell's worth
      // of device pixels is left over across or down.
      await waitFor(page, `the screen to fit ${at}`, (width, height, scale) => {
        const r = document.getElementById('screen').getBoundingClientRect();
        const b = document.getElementById('bar').getBoundingClientRect();
        const below = b.top >= r.bottom - 0.5;
        const across = (below ? width : width - b.width) - r.width;
        const down = (below ? height - b.height : height) - r.height;
        return r.right <= width && r.bottom <= height && b.right <= width + 0.5 && b.bottom <= height + 0.5 &&
          (across < 80 / scale + 1 || down < 50 / scale + 1);
      }, width, height, scale);
      // The screen, and where the characters of its middle row end up.
      const box = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        const b = document.getElementById('bar').getBoundingClientRect();
        const row = document.querySelectorAll('#screen > .r')[17];
        const text = row.textContent;
        const range = document.createRange();
        const ends = [];
        let column = 0;
        for (const run of row.children) {
          for (let i = 0; i < run.firstChild.length; i++, column++) {
            range.setStart(run.firstChild, i);
            range.setEnd(run.firstChild, i + 1);
            if (text[column] !== ' ') ends.push([column, range.getBoundingClientRect().left - r.left]);
          }
        }
        return { left: r.left, top: r.top, width: r.width, height: r.height, bottom: r.bottom,
          right: r.right, bar: { left: b.left, top: b.top, right: b.right, bottom: b.bottom },
          rowHeight: row.getBoundingClientRect().height, rowWidth: row.scrollWidth, ends };
      });
      const cell = box.width / 80;
      assert.ok(Math.abs(cell * scale - Math.round(cell * scale)) < 1e-3, `whole device pixels in ${at}`);
      for (const edge of [box.left, box.top]) {
        assert.ok(Math.abs(edge * scale - Math.round(edge * scale)) < 0.05, `on a device pixel in ${at}`);
      }
      // (Layout works in 64ths of a pixel.)
      assert.ok(Math.abs(box.rowHeight - 2 * cell) < 0.02, `cells twice as high as wide in ${at}`);
      assert.ok(Math.abs(box.height - 50 * cell) < 0.05, at);
      assert.ok(Math.abs(box.rowWidth - box.width) <= 1, `80 characters fill a row in ${at}`);
      assert.ok(box.ends.length > 10);
      for (const [column, x] of box.ends) {
        assert.ok(Math.abs(x - column * cell) <= Math.max(1, cell / 8), `column ${column + 1} in place in ${at}`);
      }
      const b = box.bar;
      assert.ok(b.top >= box.bottom - 0.5 || b.left >= box.right - 0.5, `the bar off the screen in ${at}`);
      if (b.top >= box.bottom - 0.5) {
        assert.ok(Math.abs(box.left - (width - box.width - box.left)) <= 1, `centred across in ${at}`);
        const group = b.bottom - box.top;
        assert.ok(Math.abs(box.top - (height - group - box.top)) <= 1, `centred down in ${at}`);
      }
    }
    await close();
  });

  test('a screenshot of the menu shows the frame red, the banner cyan, the selection bright', async () => {
    const { page, close } = await open({ width: 1940, height: 1230 });
    await waitForMenu(page, 'Start Game');
    const png = await page.screenshot({ encoding: 'base64' });
    const screen = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { left: r.left, top: r.top, cell: r.width / 80, banner: kubomatScreen.text(25) };
    });
    const pixels = await decodePng(browser, png);

    const rgb = (x, y) => pixels.data.slice(4 * (y * pixels.width + x), 4 * (y * pixels.width + x) + 3);
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 24);
    // How many pixels of a cell are (nearly) the colour.
    const count = (column, row, colour) => {
      let n = 0;
      const x0 = Math.round(screen.left + (column - 1) * screen.cell);
      const y0 = Math.round(screen.top + (row - 1) * 2 * screen.cell);
      for (let y = y0; y < y0 + 2 * screen.cell; y++) {
        for (let x = x0; x < x0 + screen.cell; x++) if (near(rgb(x, y), colour)) n++;
      }
      return n;
    };
    const kubomat = screen.banner.indexOf('KUBOMAT') + 1;
    for (const [what, column, row, colour] of [
      ['the frame\'s top line', 40, 1, PIXEL.red],
      ['the frame\'s side', 1, 12, PIXEL.red],
      ['the banner', kubomat, 25, PIXEL.cyan],
      ['the selected entry', MENU_COLUMN, 18, PIXEL.light_green],
      ['"Quit!", not selected', MENU_COLUMN, 20, PIXEL.red],
    ]) {
      assert.ok(count(column, row, colour) >= 6, `${what} in rgb(${colour})`);
    }
    assert.equal(count(MENU_COLUMN, 18, PIXEL.green), 0, 'the selected entry is not in the dim colour');
    assert.equal(count(MENU_COLUMN, 20, PIXEL.light_red), 0, '"Quit!" is not in the bright colour');
    assert.deepEqual(rgb(2, 2), PIXEL.black, 'the page is black');
    assert.equal(count(40, 10, PIXEL.black), 2 * screen.cell * screen.cell, 'an empty cell is black');
    await close();
  });
});

describe('the bar', () => {
  test('"Touch keys" shows the six keys on any device, off the screen; "Full screen" takes the screen', async () => {
    const { page, close } = await open({ width: 1280, height: 720 });
    await waitForMenu(page, 'Start Game');
    const shown = () => page.evaluate(() => !document.getElementById('controls').hidden);
    assert.equal(await shown(), false, 'no touch keys at a desk');
    await (await button(page, 'Touch keys')).click();
    assert.equal(await shown(), true);
    const screen = await screenBox(page);
    for (const [label] of CONTROLS) {
      const box = await (await button(page, label)).boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44 && box.x + box.width <= 1280 && box.y + box.height <= 720, label);
      assert.ok(box.x >= screen.right || box.y >= screen.bottom, `${label} is off the screen`);
    }
    // A click on a key is one key press, as the keyboard's.
    await (await button(page, 'Down')).click();
    await waitForMenu(page, 'Quit!');
    await (await button(page, 'Touch keys')).click();
    assert.equal(await shown(), false);

    await (await button(page, 'Full screen')).click();
    await waitFor(page, 'full screen', () => document.fullscreenElement !== null);
    await (await button(page, 'Leave full screen')).click();
    await waitFor(page, 'the window again', () => document.fullscreenElement === null);
    await waitForMenu(page, 'Quit!');
    await close();
  });
});

test('the page works when a web server serves it', async () => {
  const html = readFileSync(pagePath());
  const server = createServer((request, response) => {
    if (request.url === '/kubomat.html') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(html);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const url = `http://127.0.0.1:${server.address().port}/kubomat.html`;
    const { page, close } = await open({ url });
    await waitForMenu(page, 'Start Game');
    await press(page, 'ArrowUp');
    await waitForMenu(page, MENU[0].text);
    await close();
  } finally {
    server.close();
  }
});
