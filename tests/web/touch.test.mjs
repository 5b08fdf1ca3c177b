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

// Where the keys go: below the screen held upright, beside it held sideways.
const SIDEWAYS = { ...PHONE, width: PHONE.height, height: PHONE.width, isLandscape: true };
for (const [name, device] of [['a phone in portrait', PHONE], ['a phone held sideways', SIDEWAYS],
  ['a tablet', TABLET]]) {
  test(`${name}: the six keys, large enough, inside the window and off the screen`, async (t) => {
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
    if (device !== SIDEWAYS) {
      assert.ok(screen.width >= 0.9 * view.width, `the screen spans ${screen.width} of ${view.width} px`);
    }
    assert.ok(view.scrollWidth <= view.width && view.scrollHeight <= view.height, 'no scrolling');
    for (const [label] of CONTROLS) {
      const box = await (await button(page, label)).boundingBox();
      assert.ok(box.width >= 44 && box.height >= 44, `${label} is ${box.width}x${box.height}`);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width &&
        box.y + box.height <= view.height, `${label} inside the window`);
      const over = box.x < screen.right && box.x + box.width > screen.left &&
        box.y < screen.bottom && box.y + box.height > screen.top;
      assert.ok(!over, `${label} is not over the screen`);
      assert.ok(device === SIDEWAYS ? box.x >= screen.right : box.y >= screen.bottom,
        `${label} ${device === SIDEWAYS ? 'beside' : 'below'} the screen`);
    }
    if (screenshots && device === PHONE) await page.screenshot({ path: join(screenshots, 'phone.png') });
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
