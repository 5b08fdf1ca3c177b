// The page played with a game controller of the standard layout, scripted:
// the test page's navigator.getGamepads gives a controller whose buttons
// and stick the test sets, and the page is told it has connected.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launch, pageUrl, unable } from './browser.mjs';
import {
  BOARD, MAGENTA, SQUARE, form, left, waitFor, waitForMenu, waitForShape,
} from './page.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The standard layout's buttons the game uses.
const A = 0;
const BACK = 8;
const START = 9;
const UP = 12;
const DOWN = 13;
const LEFT = 14;
const RIGHT = 15;

// Before the page's script runs: a controller that is not yet connected,
// and a count of the frames the page asks for.
function scriptController() {
  window.controller = {
    id: 'A scripted controller', index: 0, connected: true, mapping: 'standard', timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  window.controllerPlugged = false;
  navigator.getGamepads = () => [window.controllerPlugged ? window.controller : null, null, null, null];
  window.framesAsked = 0;
  const ask = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.framesAsked++;
    return ask(callback);
  };
}

test('a controller plays a round from the menu to the game-over screen and back', async (t) => {
  if (unable(t, 'preload')) return;
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.evaluateOnNewDocument(scriptController);
  await page.setViewport({ width: 960, height: 600 });
  await page.goto(pageUrl(), { waitUntil: 'load' });
  const set = (button, pressed) => page.evaluate((button, pressed) => {
    Object.assign(window.controller.buttons[button], { pressed, value: pressed ? 1 : 0 });
  }, button, pressed);
  const stick = (x, y) => page.evaluate((x, y) => {
    window.controller.axes[0] = x;
    window.controller.axes[1] = y;
  }, x, y);
  const press = async (button) => {
    await set(button, true);
    await sleep(100);
    await set(button, false);
    await sleep(50);
  };
  const frames = () => page.evaluate(() => window.framesAsked);

  await waitForMenu(page, 'Start Game');
  // No controller: the page does not look for one.
  await sleep(300);
  assert.equal(await frames(), 0, 'no frames asked for without a controller');
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#hint .pad')).display), 'none');

  await page.evaluate(() => {
    window.controllerPlugged = true;
    const event = new Event('gamepadconnected');
    Object.defineProperty(event, 'gamepad', { value: window.controller });
    window.dispatchEvent(event);
  });
  // The hint, and a screen reader, say how it plays.
  const hint = await page.evaluate(() => {
    const span = document.querySelector('#hint .pad');
    return { shown: getComputedStyle(span).display !== 'none', text: span.textContent };
  });
  assert.ok(hint.shown, 'the hint tells of the controller');
  assert.match(hint.text, /controller/);
  assert.equal(await page.evaluate(() => kubomatScreen.announced()), hint.text);

  // The menu: the d-pad moves the selection, Start chooses.
  await press(DOWN);
  await waitForMenu(page, 'Quit!');
  await press(UP);
  await waitForMenu(page, 'Start Game');
  await press(START);
  await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));

  // Squares, which look the same when turned, are dropped to the bottom
  // (the d-pad's Down held) until another shape comes.
  let shape = await waitForShape(page, 'a shape', [], () => true);
  for (let dropped = 0; form(shape) === SQUARE; dropped++) {
    assert.ok(dropped < 20, 'only squares came');
    await set(DOWN, true);
    await waitFor(page, 'the square to land', (magenta) => {
      for (let row = 2; row <= 23; row++) {
        for (let column = 2; column <= 39; column++) {
          const cell = kubomatScreen.cell(column, row);
          if (cell.char === '<' && cell.background === magenta) return true;
        }
      }
      return false;
    }, MAGENTA);
    await set(DOWN, false);
    shape = await waitForShape(page, 'the next shape', [MAGENTA], () => true);
  }
  const others = [MAGENTA];
  // The stick pushed left and let go: one column.
  const from = left(shape);
  await stick(-1, 0.2);
  await sleep(100);
  await stick(0, 0);
  shape = await waitForShape(page, 'the shape to move left', others, (c) => left(c) === from - 2);
  await press(RIGHT);
  shape = await waitForShape(page, 'the shape to move right', others, (c) => left(c) === from);
  const direction = form(shape);
  await press(A);
  shape = await waitForShape(page, 'the shape to turn', others, (c) => form(c) !== direction);
  // The d-pad's Left held: the shape goes on to the wall.
  await set(LEFT, true);
  shape = await waitForShape(page, 'the shape at the left wall', others, (c) => left(c) === BOARD.left);
  await set(LEFT, false);

  // Down held fills the well to the top; the game-over screen stays while
  // it is held, and after.
  await set(DOWN, true);
  const gameOver = () => kubomatScreen.text(12).includes('*CRASH!*');
  await page.waitForFunction(gameOver, { timeout: 120000, polling: 20 });
  for (let look = 0; look < 15; look++) {
    await sleep(100);
    assert.equal(await page.evaluate(gameOver), true, 'the game-over screen stays while Down is held');
  }
  await set(DOWN, false);
  await sleep(100);
  assert.equal(await page.evaluate(gameOver), true);
  // Back there leads to the menu, as any key does.
  await press(BACK);
  await waitForMenu(page, 'Start Game');
  assert.equal(await page.evaluate(() => kubomatScreen.state()), 'running');

  // Unplugged: the page stops looking.
  await page.evaluate(() => {
    window.controllerPlugged = false;
    window.dispatchEvent(new Event('gamepaddisconnected'));
  });
  await sleep(200);
  const stopped = await frames();
  await sleep(300);
  assert.equal(await frames(), stopped, 'no frames asked for once the controller is gone');
  assert.ok(stopped > 0);
  assert.deepEqual(errors, []);
  await page.close();
});
