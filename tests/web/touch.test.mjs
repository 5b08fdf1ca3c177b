// The page on a phone and a tablet, played by taps alone: the on-screen keys
// found by their names, as a player or a screen reader finds them.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

import { ENGINE, launch, pageUrl, unable } from './browser.mjs';
import {
  CONTROLS, MAGENTA, PHONE, SQUARE, TABLET, button, filledCells, form, left, screenBox, top, waitFor,
  waitForMenu, waitForShape,
} from './page.mjs';

const screenshots = process.env.KUBOMAT_SCREENSHOTS;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A browser with a touch screen, started for the first test that needs it:
// Chromium emulates one per page, Firefox is told it has one.
let started = null;
const touchBrowser = () => (started ??= launch({ touch: true }));
after(async () => {
  await (await started?.catch(() => null))?.close();
});

// Opens the page on `device`; the test `t` is skipped where the engine has
// no touch input.
async function openOn(t, device) {
  if (unable(t, 'touch')) return null;
  const browser = await touchBrowser();
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  if (ENGINE === 'chromium') {
    await page.emulate({ viewport: device, userAgent: 'Mozilla/5.0 (Linux; Android 14; Mobile) KUBOMAT test' });
  } else {
    await page.setViewport({ width: device.width, height: device.height, deviceScaleFactor: device.deviceScaleFactor });
  }
  await page.goto(pageUrl(), { waitUntil: 'load' });
  return { page, errors };
}

// Where the keys go: for two thumbs, the moves on the left and Turn on the
// right, at the foot of an upright phone or beside the screen when held
// sideways; Esc and Enter apart from both.
const SIDEWAYS = { ...PHONE, width: PHONE.height, height: PHONE.width, isLandscape: true };
const TABLET_SIDEWAYS = { ...TABLET, width: TABLET.height, height: TABLET.width, isLandscape: true };
const MOVES = ['Left', 'Right', 'Down'];
const PLAYING = [...MOVES, 'Turn'];
// How far apart two boxes are (0 when they touch or overlap).
const apart = (a, b) => Math.hypot(Math.max(0, a.x - (b.x + b.width), b.x - (a.x + a.width)),
  Math.max(0, a.y - (b.y + b.height), b.y - (a.y + a.height)));
for (const [name, device] of [['a phone in portrait', PHONE], ['a phone held sideways', SIDEWAYS],
  ['a tablet', TABLET], ['a tablet held sideways', TABLET_SIDEWAYS]]) {
  test(`${name}: the keys where the thumbs are, large enough, inside the window and off the screen`, async (t) => {
    const opened = await openOn(t, device);
    if (!opened) return;
    const { page, errors } = opened;
    await waitForMenu(page, 'Start Game');
    const screen = await screenBox(page);
    const view = await page.evaluate(() => ({
      width: innerWidth, height: innerHeight,
      scrollWidth: document.scrollingElement.scrollWidth,
      scrollHeight: document.scrollingElement.scrollHeight,
    }));
    if (device === PHONE || device === TABLET) {
      assert.ok(screen.width >= 0.9 * view.width, `the screen spans ${screen.width} of ${view.width} px`);
    }
    assert.ok(view.scrollWidth <= view.width && view.scrollHeight <= view.height, 'no scrolling');
    const boxes = {};
    for (const label of [...CONTROLS.map(([label]) => label), 'Touch keys', 'Full screen']) {
      boxes[label] = await (await button(page, label)).boundingBox();
    }
    for (const [label] of CONTROLS) {
      const box = boxes[label];
      assert.ok(box.width >= 48 && box.height >= 48, `${label} is ${box.width}x${box.height}`);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width &&
        box.y + box.height <= view.height, `${label} inside the window`);
      const over = box.x < screen.right && box.x + box.width > screen.left &&
        box.y < screen.bottom && box.y + box.height > screen.top;
      assert.ok(!over, `${label} is not over the screen`);
      for (const [other] of CONTROLS) {
        if (other !== label) assert.ok(apart(box, boxes[other]) >= 8, `${label} apart from ${other}`);
      }
    }
    // Split: the moves under the left thumb, Turn under the right.
    const key = boxes.Left.width;
    const middle = view.width / 2;
    for (const label of MOVES) {
      assert.ok(boxes[label].x + boxes[label].width <= middle, `${label} on the left`);
    }
    assert.ok(boxes.Turn.x >= middle, 'Turn on the right');
    if (view.width > view.height) {
      // At the sides of the window, where thumbs hold it.
      for (const label of MOVES) {
        assert.ok(boxes[label].x + boxes[label].width <= view.width / 3, `${label} at the left side`);
      }
      assert.ok(boxes.Turn.x >= (2 * view.width) / 3, 'Turn at the right side');
    } else {
      // At the foot, across the width the screen leaves them.
      for (const label of PLAYING) {
        assert.ok(boxes[label].y >= view.height / 2, `${label} in the lower half`);
      }
      assert.ok(boxes.Turn.x + boxes.Turn.width - boxes.Left.x >= 0.9 * view.width,
        'the keys use the width of the window');
    }
    // Esc and Enter, and the page's own buttons, apart from the playing keys.
    for (const label of ['Esc', 'Enter']) {
      for (const playing of PLAYING) {
        assert.ok(apart(boxes[label], boxes[playing]) >= key - 0.5,
          `${label} is ${apart(boxes[label], boxes[playing])} px from ${playing}, less than a key (${key})`);
      }
    }
    for (const tool of ['Touch keys', 'Full screen']) {
      for (const playing of PLAYING) {
        assert.ok(apart(boxes[tool], boxes[playing]) >= 24, `"${tool}" apart from ${playing}`);
      }
    }
    if (screenshots && device === PHONE) await page.screenshot({ path: join(screenshots, 'phone.png') });
    if (screenshots && device === SIDEWAYS) {
      await (await button(page, 'Enter')).tap();
      await waitForShape(page, 'a shape', [], () => true);
      await page.screenshot({ path: join(screenshots, 'phone-sideways.png') });
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

for (const [name, device] of [['a phone in portrait', PHONE], ['a tablet', TABLET]]) {
  describe(name, () => {
    test('a game is played, ended and started anew by taps alone', async (t) => {
      const opened = await openOn(t, device);
      if (!opened) return;
      const { page, errors } = opened;
      const tap = async (label) => (await button(page, label)).tap();
      await waitForMenu(page, 'Start Game');
      await tap('Enter');
      await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));

      // Down drops the shape; squares, which look the same when turned,
      // are dropped to the bottom until another shape comes.
      let shape = await waitForShape(page, 'a shape', [], () => true);
      for (let dropped = 0; form(shape) === SQUARE; dropped++) {
        assert.ok(dropped < 20, 'only squares came');
        while ((await filledCells(page, { except: [MAGENTA] })).length === 0) await tap('Down');
        shape = await waitForShape(page, 'the next shape', [MAGENTA], () => true);
      }
      const others = [MAGENTA];
      const from = left(shape);
      await tap('Left');
      shape = await waitForShape(page, 'the shape to move left', others, (c) => left(c) === from - 2);
      await tap('Right');
      shape = await waitForShape(page, 'the shape to move right', others, (c) => left(c) === from);
      const direction = form(shape);
      await tap('Turn');
      shape = await waitForShape(page, 'the shape to turn', others, (c) => form(c) !== direction);
      const row = top(shape);
      await tap('Down');
      shape = await waitForShape(page, 'the shape to drop', others, (c) => top(c) > row);

      await tap('Esc');
      await waitFor(page, 'the game-over texts', () => kubomatScreen.text(12).includes('*CRASH!*'));
      await tap('Enter');
      await waitForMenu(page, 'Start Game');
      await tap('Esc');
      await waitFor(page, 'the end of the program', () => kubomatScreen.state() === 'ended');
      // A tap on the screen starts a new run.
      const screen = await screenBox(page);
      await page.touchscreen.tap(screen.left + screen.width / 2, screen.top + screen.height / 2);
      await waitForMenu(page, 'Start Game');
      assert.equal(await page.evaluate(() => kubomatScreen.runs()), 2);
      assert.deepEqual(errors, []);
      await page.close();
    });
  });
}

test('a held key repeats until it is let go; a tap is one key', async (t) => {
  const opened = await openOn(t, PHONE);
  if (!opened) return;
  const { page, errors } = opened;
  await waitForMenu(page, 'Start Game');
  const box = await (await button(page, 'Down')).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  // Held: the selection goes round the menu more than once.
  await page.touchscreen.touchStart(x, y);
  for (const entry of ['Quit!', 'Highscores (Not implemented!)', 'Start Game', 'Quit!']) {
    await waitForMenu(page, entry);
  }
  await page.touchscreen.touchEnd();
  const settled = await page.evaluate(() => kubomatScreen.text(18) + kubomatScreen.announced());
  await new Promise((resolve) => setTimeout(resolve, 600));
  assert.equal(await page.evaluate(() => kubomatScreen.text(18) + kubomatScreen.announced()), settled,
    'the repeat stops when the key is let go');
  // A tap: one step.
  const at = await page.evaluate(() => kubomatScreen.announced());
  const next = { 'Start Game.': 'Quit!', 'Quit!': 'Highscores (Not implemented!)',
    'Highscores (Not implemented!)': 'Start Game' }[at.replace(/^Menu: /, '')];
  assert.ok(next, `a menu entry is announced: "${at}"`);
  await (await button(page, 'Down')).tap();
  await waitForMenu(page, next);
  await new Promise((resolve) => setTimeout(resolve, 600));
  await waitForMenu(page, next);
  assert.deepEqual(errors, []);
  await page.close();
});

// The page in a window of `device`'s size, for the keyboard (in the same
// browser); the test `t` is skipped where the engine sends no key repeats.
async function openDesk(t, device) {
  if (unable(t, 'key-repeat')) return null;
  const browser = await touchBrowser();
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport(device);
  await page.goto(pageUrl(), { waitUntil: 'load' });
  return { page, errors };
}

// A key held through the end of a game: the game-over screen stays until a
// new press, which leads to the menu as any key does (Down moving its
// selection); held on, that key moves the selection no further.
describe('a key held down through the end of a game', () => {
  const gameOver = () => kubomatScreen.text(12).includes('*CRASH!*');
  const HOLDS = [
    ['an on-screen key', PHONE, async (page) => {
      const box = await (await button(page, 'Down')).boundingBox();
      const at = [box.x + box.width / 2, box.y + box.height / 2];
      return {
        start: () => page.touchscreen.touchStart(...at),
        hold: async () => {},
        end: () => page.touchscreen.touchEnd(),
        press: async () => (await button(page, 'Down')).tap(),
        enter: async () => (await button(page, 'Enter')).tap(),
      };
    }],
    ['a keyboard key', { width: 960, height: 600 }, async (page) => ({
      start: () => page.keyboard.down('ArrowDown'),
      // The keyboard's own repeat: the key reported down again and again.
      hold: () => page.keyboard.down('ArrowDown'),
      end: () => page.keyboard.up('ArrowDown'),
      press: () => page.keyboard.press('ArrowDown'),
      enter: () => page.keyboard.press('Enter'),
    })],
  ];
  for (const [name, device, keys] of HOLDS) {
    test(`${name}: the game-over screen stays until a new press`, async (t) => {
      const opened = device === PHONE ? await openOn(t, device) : await openDesk(t, device);
      if (!opened) return;
      const { page, errors } = opened;
      const key = await keys(page);
      await waitForMenu(page, 'Start Game');
      await key.enter();
      await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));
      // Held from the start, Down drops every shape straight down, until
      // the well is full to the top.
      await key.start();
      const holding = { on: true };
      const held = (async () => {
        while (holding.on) {
          await key.hold();
          await sleep(30);
        }
      })();
      await page.waitForFunction(gameOver, { timeout: 120000, polling: 20 });
      // Held for longer than many repeats would take.
      for (let look = 0; look < 15; look++) {
        await sleep(100);
        assert.equal(await page.evaluate(gameOver), true, 'the game-over screen stays while the key is held');
      }
      holding.on = false;
      await held;
      await key.end();
      assert.equal(await page.evaluate(gameOver), true, 'the game-over screen stays when the key is let go');
      // A new press: the menu, its selection moved down by that press alone.
      await key.start();
      await waitForMenu(page, 'Quit!');
      for (let look = 0; look < 10; look++) {
        await key.hold();
        await sleep(60);
      }
      await waitForMenu(page, 'Quit!');
      await key.end();
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
