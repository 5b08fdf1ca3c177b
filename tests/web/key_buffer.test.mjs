// The page's keys go into the console's keyboard buffer, the same as the
// terminal's: fifteen keys, a key typed into the full buffer in place of its
// newest one, so that the last key typed is the one kept.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch, pageUrl } from './browser.mjs';
import { filledCells, left, openPage, ticks, waitFor, waitForMenu, waitForShape } from './page.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// Seventeen keys in one go, while the game sleeps between its ticks: fifteen
// letters, then Right twice. The buffer keeps fourteen letters and the last
// Right; the tick's key drain reads them all and the shape moves one column.
// (A buffer that kept every key would leave the two Rights for two ticks,
// and the shape would move twice.)
test('seventeen keys typed at once: the buffer keeps fifteen, the last typed in place of the fifteenth', async () => {
  const url = pageUrl();
  const { page, errors, requests } = await openPage(browser, url);
  await waitForMenu(page, 'Start Game');
  await page.evaluate(() => document.getElementById('screen').focus());
  await page.keyboard.press('Enter');
  await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));
  const shape = await waitForShape(page, 'the first shape', [], () => true);
  const before = left(shape);

  const taken = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const keys = [...Array(15).fill('a'), 'ArrowRight', 'ArrowRight'];
    return keys.map((key) => !screen.dispatchEvent(
      new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
  });
  assert.deepEqual(taken, Array(17).fill(true), 'the page takes every key from the browser');

  await waitForShape(page, 'the shape one column to the right', [],
    (cells) => left(cells) === before + 2);
  await ticks(page, 6);
  const cells = await filledCells(page);
  assert.equal(cells.length, 4, 'the first shape still falls');
  assert.equal(left(cells), before + 2, 'the shape moved once');

  await page.close();
  assert.deepEqual(errors, [], 'the page reported errors');
  assert.deepEqual(requests.filter((request) => request !== url), [],
    'the page made requests besides itself');
});
