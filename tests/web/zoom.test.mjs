// Reflow and zoom: at 400 % (a 320x180 CSS px window at density 4) and in
// other small windows, every control of the page can be reached (scrolled
// into view, it is inside the window and nothing covers it) and the screen,
// shrunk to fit, clips no character.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';

import { browsersByDensity, pageUrl, unable } from './browser.mjs';
import { button, gridFaults, openPage, waitFor, waitForMenu } from './page.mjs';

const browsers = browsersByDensity();
after(() => browsers.close());

// The page's buttons that show, each scrolled into view: those not inside
// the window then, or covered there by something else.
function unreachable() {
  const faults = [];
  for (const b of document.querySelectorAll('#page button')) {
    if (b.closest('[hidden]')) continue;
    b.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = b.getBoundingClientRect();
    const name = b.getAttribute('aria-label') || b.textContent.trim();
    const view = document.documentElement;
    const inside = r.left >= -0.5 && r.top >= -0.5 && r.right <= view.clientWidth + 0.5 &&
      r.bottom <= view.clientHeight + 0.5;
    const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!inside) faults.push(`"${name}" at ${r.left},${r.top} to ${r.right},${r.bottom} of ${view.clientWidth}x${view.clientHeight}`);
    else if (!hit || !b.contains(hit)) faults.push(`"${name}" is covered by ${hit?.id || hit?.tagName}`);
  }
  window.scrollTo(0, 0);
  return faults;
}

const ALL_ROWS = Array.from({ length: 25 }, (_, i) => i + 1);

// The screen inside the window, and at least half as large as the window
// would hold it alone: shrunk to fit, not to nothing.
function screenFits() {
  const r = document.getElementById('screen').getBoundingClientRect();
  const view = document.documentElement;
  const largest = Math.min(view.clientWidth / 80, view.clientHeight / 50);
  return r.left >= 0 && r.top >= 0 && r.right <= view.clientWidth + 0.5 && r.bottom <= view.clientHeight + 0.5 &&
    r.width / 80 >= largest / 2 - 1 / devicePixelRatio;
}

for (const [what, width, height, scale] of [
  ['at 400 % zoom (320x180 at density 4)', 320, 180, 4],
  ['in a 320x180 window', 320, 180, 1],
  ['in a small window at density 1.25', 400, 300, 1.25],
  ['in a small window at density 1.5', 360, 240, 1.5],
  ['in a small window at density 2', 480, 270, 2],
]) {
  test(`${what}: every control reachable, no character clipped`, async (t) => {
    if (!Number.isInteger(scale) && unable(t, 'fractional-density')) return;
    const browser = await browsers.at(scale);
    const { page, errors } = await openPage(browser, pageUrl(), { width, height, scale });
    await waitForMenu(page, 'Start Game');
    // (Less the scroll bar's width, where one shows.)
    await waitFor(page, 'the page laid out', (width, height, scale) => {
      const fitted = kubomatScreen.fitted();
      return fitted.width === document.documentElement.clientWidth && fitted.width <= width &&
        fitted.height === height && fitted.ratio === scale;
    }, width, height, scale);
    assert.ok(await page.evaluate(screenFits), 'the screen fits the window');
    assert.deepEqual(await page.evaluate(gridFaults, ALL_ROWS, false), [], 'characters off their cells or clipped');
    assert.deepEqual(await page.evaluate(unreachable), [], 'controls out of reach');
    // With the on-screen keys shown too.
    await (await button(page, 'Touch keys')).click();
    await waitFor(page, 'the on-screen keys', () => !document.getElementById('controls').hidden);
    assert.deepEqual(await page.evaluate(unreachable), [], 'controls out of reach with the keys shown');
    assert.ok(await page.evaluate(screenFits), 'the screen fits the window with the keys shown');
    assert.deepEqual(await page.evaluate(gridFaults, ALL_ROWS, false), [], 'characters clipped with the keys shown');
    // They still play: Down moves the selection.
    await (await button(page, 'Down')).click();
    await waitForMenu(page, 'Quit!');
    assert.deepEqual(errors, []);
    await page.close();
  });
}
