// The same picture in every engine: at each density and window size, every
// character of the frame's rows, the menu, the banner and the score panel
// stands on its cell of the grid worked out from the screen's box, inside
// its row (no glyph clipped), and the panel meets the frame.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { browsersByDensity, pageUrl, unable } from './browser.mjs';
import { fitTo, gridFaults, openPage, waitFor, waitForMenu } from './page.mjs';

const browsers = browsersByDensity();
after(() => browsers.close());

const MENU_ROWS = [1, 2, 16, 18, 20, 24, 25];
const GAME_ROWS = [1, 2, 3, 12, 23, 24, 25];

// The page at each size in turn: the menu's rows, then a game's.
async function checkSizes(t, scale, sizes) {
  if (!Number.isInteger(scale) && unable(t, 'fractional-density')) return;
  const browser = await browsers.at(scale);
  const [width, height] = sizes[0];
  const { page, errors } = await openPage(browser, pageUrl(), { width, height, scale });
  await waitForMenu(page, 'Start Game');
  const faults = [];
  for (const [width, height] of sizes) {
    await fitTo(page, width, height, scale);
    const banner = await page.evaluate(() => kubomatScreen.text(25));
    assert.match(banner, /KUBOMAT V1\.0 Written by the KUBOMAT crew\./);
    for (const fault of await page.evaluate(gridFaults, MENU_ROWS, false)) {
      faults.push(`the menu at ${width}x${height} at ${scale}x: ${fault}`);
    }
  }
  await page.keyboard.press('Enter');
  await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));
  for (const [width, height] of sizes) {
    await fitTo(page, width, height, scale);
    for (const fault of await page.evaluate(gridFaults, GAME_ROWS, true)) {
      faults.push(`a game at ${width}x${height} at ${scale}x: ${fault}`);
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
  await page.close();
}

const WINDOWS = [[800, 600], [1024, 768], [1280, 720], [1366, 768], [1600, 900], [1920, 1080], [500, 900]];
const NARROW = [[320, 568], [320, 480], [360, 640]];

for (const scale of [1, 1.5, 2, 3]) {
  test(`every character on its cell, the panel on the frame, at density ${scale} from 500x900 to 1920x1080`,
    (t) => checkSizes(t, scale, WINDOWS));
  test(`every character on its cell, the panel on the frame, at density ${scale} in windows 320 to 360 px wide`,
    (t) => checkSizes(t, scale, NARROW));
}
