// The frame's double lines and the banner's join without a seam at every
// pixel density and window size: screenshots of the corners and the sides,
// with each line's pixels checked to be one unbroken piece.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch, pageUrl } from './browser.mjs';
import { PIXEL, decodePng, openPage, screenBox, waitFor, waitForMenu } from './page.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const RED = PIXEL.red;
const CYAN = PIXEL.cyan;

// The pieces a colour's pixels make in an image (4-connected), each with
// the edges of the image it touches.
function pieces({ width, height, data }, colour) {
  const near = (i) => Math.abs(data[4 * i] - colour[0]) + Math.abs(data[4 * i + 1] - colour[1]) +
    Math.abs(data[4 * i + 2] - colour[2]) < 90;
  const seen = new Uint8Array(width * height);
  const found = [];
  for (let start = 0; start < width * height; start++) {
    if (seen[start] || !near(start)) continue;
    const piece = { pixels: 0, left: false, right: false, top: false, bottom: false };
    const stack = [start];
    seen[start] = 1;
    while (stack.length > 0) {
      const i = stack.pop();
      const x = i % width;
      const y = (i - x) / width;
      piece.pixels++;
      piece.left ||= x === 0;
      piece.right ||= x === width - 1;
      piece.top ||= y === 0;
      piece.bottom ||= y === height - 1;
      for (const [nx, ny] of [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]]) {
        const n = ny * width + nx;
        if (nx >= 0 && ny >= 0 && nx < width && ny < height && !seen[n] && near(n)) {
          seen[n] = 1;
          stack.push(n);
        }
      }
    }
    found.push(piece);
  }
  return found;
}

// Each part of the screen looked at: its cells (first and last column and
// row), the colour of its lines, and the edges of the picture each of its
// two lines must reach unbroken.
const PARTS = [
  ['the top left corner', [1, 3, 1, 3], RED, ['right', 'bottom']],
  ['the top right corner', [78, 80, 1, 3], RED, ['left', 'bottom']],
  ['the bottom left corner', [1, 3, 22, 24], RED, ['right', 'top']],
  ['the bottom right corner', [78, 80, 22, 24], RED, ['left', 'top']],
  ['the top side', [30, 50, 1, 1], RED, ['left', 'right']],
  ['the bottom side', [30, 50, 24, 24], RED, ['left', 'right']],
  ['the left side', [1, 1, 4, 21], RED, ['top', 'bottom']],
  ['the right side', [80, 80, 4, 21], RED, ['top', 'bottom']],
  ['the banner\'s left line', [4, 17, 25, 25], CYAN, ['left', 'right']],
];

test('the double lines have no seam at densities 1, 1.5, 2 and 3 and at several window sizes', async () => {
  const { page, errors } = await openPage(browser, pageUrl());
  await waitForMenu(page, 'Start Game');
  const faults = [];
  for (const scale of [1, 1.5, 2, 3]) {
    for (const [width, height] of [[960, 600], [1001, 601], [500, 900], [1366, 768]]) {
      const at = `${width}x${height} at ${scale}x`;
      await page.setViewport({ width, height, deviceScaleFactor: scale });
      // A frame drawn, as a display would, for the page to see the change.
      await page.screenshot();
      await waitFor(page, `the screen refitted for ${at}`, (width, height, scale) => {
        const fitted = kubomatScreen.fitted();
        return fitted.width === width && fitted.height === height && fitted.ratio === scale;
      }, width, height, scale);
      const screen = await screenBox(page);
      for (const [what, [first, last, top, bottom], colour, reach] of PARTS) {
        // Whole device pixels: the screen and its cells are on them.
        const clip = {
          x: screen.left + (first - 1) * screen.cell,
          y: screen.top + (top - 1) * 2 * screen.cell,
          width: (last - first + 1) * screen.cell,
          height: (bottom - top + 1) * 2 * screen.cell,
        };
        const png = await page.screenshot({ encoding: 'base64', clip, captureBeyondViewport: false });
        const image = await decodePng(browser, png);
        const lines = pieces(image, colour).filter((p) => p.pixels > 2);
        const whole = lines.filter((p) => reach.every((edge) => p[edge]));
        if (lines.length !== 2 || whole.length !== 2) {
          faults.push(`${what} in ${at}: ${lines.length} pieces, ${whole.length} reaching ${reach.join(' and ')}`);
        }
      }
    }
  }
  assert.deepEqual(faults, [], 'lines broken into pieces');
  assert.deepEqual(errors, []);
  await page.close();
});
