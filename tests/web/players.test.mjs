// The page for every player: a hidden page pauses the game, a screen reader
// hears what changes, a forced-colours mode keeps the game's colours, and a
// browser that cannot run the game is told so in plain words.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { launch, pagePath, pageUrl, unable } from './browser.mjs';
import {
  BLACK, BOARD, COLOURS, filledCells, openPage, pixels, playUntilRowRemoved, screenBox, ticks,
  waitFor, waitForMenu,
} from './page.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startGame(page) {
  await waitForMenu(page, 'Start Game');
  await page.keyboard.press('Enter');
  await waitFor(page, 'a game', () => kubomatScreen.text(3).includes('Lines Crushed: 0'));
}

test('a hidden page pauses the game; shown again, it goes on where it was', async (t) => {
  if (unable(t, 'hiding')) return;
  const { page, errors } = await openPage(browser, pageUrl());
  await startGame(page);
  // Another tab in front, for several seconds: the page is really hidden.
  // (Firefox tells the page a little after the tab changes: the shape is
  // looked at once the page knows.)
  const other = await browser.newPage();
  await other.bringToFront();
  await waitFor(page, 'the page to be hidden', () => document.visibilityState === 'hidden');
  const shape = await filledCells(page);
  const woken = await page.evaluate(() => kubomatScreen.wakeups());
  await sleep(6000);
  assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
  assert.deepEqual(await filledCells(page), shape, 'the shape has not moved while hidden');
  assert.ok(await page.evaluate(() => kubomatScreen.wakeups()) <= woken + 1, 'no tick while hidden');
  await page.bringToFront();
  await other.close();
  await waitFor(page, 'the page to be shown', () => document.visibilityState === 'visible');
  assert.deepEqual(await filledCells(page), shape, 'the shape is where it was');
  // Gravity goes on.
  const row = Math.min(...shape.map((c) => c.row));
  await waitFor(page, 'the shape to fall again', (row, left, right) => {
    for (let r = row + 1; r <= 23; r++) if (kubomatScreen.text(r).slice(left - 1, right).includes('<')) return true;
    return false;
  }, row, BOARD.left, BOARD.right);
  assert.deepEqual(errors, []);
  await page.close();
});

describe('a screen reader', () => {
  test('hears the menu entry selected, the score when a row goes, and the game-over texts', async (t) => {
    // The same shapes each time need the clock fixed before the page starts.
    if (unable(t, 'preload')) return;
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // The same shapes each time: the game seeds its shapes with the clock.
    await page.evaluateOnNewDocument(() => {
      Date.now = () => 1767225600000;
      window.heard = [];
      document.addEventListener('DOMContentLoaded', () => {
        const region = document.getElementById('announce');
        new MutationObserver(() => region.textContent && window.heard.push(region.textContent))
          .observe(region, { childList: true, characterData: true, subtree: true });
      });
    });
    await page.setViewport({ width: 960, height: 600 });
    await page.goto(pageUrl(), { waitUntil: 'load' });
    const region = await page.evaluate(() => {
      const r = document.getElementById('announce');
      return { live: r.getAttribute('aria-live'), screenRole: document.getElementById('screen').getAttribute('role'),
        screenLabel: document.getElementById('screen').getAttribute('aria-label') };
    });
    assert.deepEqual(region, { live: 'polite', screenRole: 'application', screenLabel: 'KUBOMAT, a falling-blocks game' });
    const heard = () => page.evaluate(() => window.heard.slice());
    const hears = (text) => waitFor(page, `"${text}" in the live region`, (text) => kubomatScreen.announced() === text, text);

    await hears('Menu: Start Game.');
    await page.keyboard.press('ArrowDown');
    await hears('Quit!');
    await page.keyboard.press('ArrowUp');
    await hears('Start Game.');
    await page.keyboard.press('Enter');
    await hears('Game started. Lines Crushed: 0.');
    // Shapes falling are not news.
    const before = (await heard()).length;
    await ticks(page, 30);
    assert.equal((await heard()).length, before, 'nothing is said per tick');

    await playUntilRowRemoved(page, (key) => page.keyboard.press(key));
    // One row, or more at once.
    const lines = await page.evaluate(() => /Lines Crushed: (\d+)/.exec(kubomatScreen.text(3))[1]);
    assert.ok(Number(lines) >= 1);
    await hears(`Lines Crushed: ${lines}.`);
    await page.keyboard.press('Escape');
    await hears(`Game over. CRASH! BOOM! BAM! Lines defeated: ${lines}.`);
    await page.keyboard.press('x');
    await hears('Menu: Start Game.');
    await page.keyboard.press('Escape');
    await hears('KUBOMAT has ended. Thanks for playing. Press a key or tap to play again.');
    // Each said once, in the order they came.
    assert.deepEqual((await heard()).slice(-4), [`Lines Crushed: ${lines}.`,
      `Game over. CRASH! BOOM! BAM! Lines defeated: ${lines}.`, 'Menu: Start Game.',
      'KUBOMAT has ended. Thanks for playing. Press a key or tap to play again.']);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('a screen reader reading the page', () => {
  // What the accessibility tree holds: every node a screen reader is given,
  // with its role, name and description.
  async function exposed(session) {
    const { nodes } = await session.send('Accessibility.getFullAXTree');
    return nodes.filter((n) => !n.ignored).map((n) => ({
      role: n.role?.value ?? '', name: String(n.name?.value ?? ''),
      description: String(n.description?.value ?? ''),
    }));
  }
  // The box-drawing characters and the solid blocks.
  const FRAME = /[\u2500-\u259f]/;

  test('finds no frame characters or runs of spaces, and on each screen its summary and the news', async (t) => {
    if (unable(t, 'cdp')) return;
    const { page, errors } = await openPage(browser, pageUrl());
    const session = await page.createCDPSession();
    const look = async (summary, news) => {
      // The summary, in the page and in the screen's description.
      await waitFor(page, `the summary "${summary}"`,
        (summary) => document.getElementById('summary').textContent === summary, summary);
      await waitFor(page, `"${news}" in the live region`, (news) => kubomatScreen.announced() === news, news);
      const nodes = await exposed(session);
      const texts = nodes.flatMap((n) => [n.name, n.description]).filter((t) => t !== '');
      assert.deepEqual(texts.filter((t) => FRAME.test(t)), [], 'no frame characters');
      assert.deepEqual(texts.filter((t) => /\s{2}/.test(t)), [], 'no runs of spaces');
      const names = nodes.map((n) => n.name);
      assert.ok(names.includes(summary), `the summary "${summary}" in the tree`);
      assert.ok(names.includes(news), `the live region's "${news}" in the tree`);
      const application = nodes.find((n) => n.role === 'application');
      assert.equal(application.name, 'KUBOMAT, a falling-blocks game');
      assert.ok(application.description.startsWith(`${summary} `), application.description);
      // The screen's own text is not read out as such.
      assert.ok(!texts.some((t) => t.includes('KUBOMAT V1.0')), 'the banner is not in the tree');
    };

    await waitForMenu(page, 'Start Game');
    await look('Menu: Start Game.', 'Menu: Start Game.');
    // The hint reads as sentences, each ended and apart from the next.
    const application = (await exposed(session)).find((n) => n.role === 'application');
    assert.equal(application.description, 'Menu: Start Game. Arrow keys, Enter and Esc play. Tab leaves the game.');
    await page.keyboard.press('ArrowDown');
    await look('Menu: Quit!', 'Quit!');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await look('In a game. Lines Crushed: 0.', 'Game started. Lines Crushed: 0.');
    await page.keyboard.press('Escape');
    await look('Game over. CRASH! BOOM! BAM! Lines defeated: 0.', 'Game over. CRASH! BOOM! BAM! Lines defeated: 0.');
    // The cells are still the page's text, for tests and for copy and paste.
    assert.match(await page.evaluate(() => document.getElementById('screen').textContent), /\*CRASH!\*  \*BOOM!\*/);
    await session.detach();
    assert.deepEqual(errors, []);
    await page.close();
  });
});

test('the screen with the focus has a mark around it, clear against the page', async (t) => {
  if (unable(t, 'window-focus')) return;
  const { page, errors } = await openPage(browser, pageUrl());
  await waitForMenu(page, 'Start Game');
  const screen = await screenBox(page);
  // Just outside the middle of each of the screen's four sides.
  const places = [[screen.left + screen.width / 2, screen.top - 1], [screen.left + screen.width / 2, screen.bottom + 0.5],
    [screen.left - 1, screen.top + screen.height / 2], [screen.right + 0.5, screen.top + screen.height / 2]]
    .map(([x, y]) => [Math.floor(x), Math.floor(y)]);
  const colours = async () => {
    const image = await pixels(page);
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    return places.map(([x, y]) => [x * ratio, y * ratio])
      .map(([x, y]) => [...image.data.slice(4 * (y * image.width + x), 4 * (y * image.width + x) + 3)]);
  };
  assert.equal(await page.evaluate(() => kubomatScreen.focused()), true);
  const focused = await colours();
  // Tab takes the focus to the page's buttons.
  await page.keyboard.press('Tab');
  await waitFor(page, 'the focus off the screen', () => !kubomatScreen.focused());
  const unfocused = await colours();
  // The contrast of each place with and without the mark.
  const luminance = ([r, g, b]) => [r, g, b].map((v) => v / 255)
    .map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  places.forEach((place, i) => {
    const [light, dark] = [luminance(focused[i]), luminance(unfocused[i])].sort((a, b) => b - a);
    const contrast = (light + 0.05) / (dark + 0.05);
    assert.ok(contrast >= 3, `at ${place}: ${focused[i]} with the focus, ${unfocused[i]} without: ${contrast.toFixed(2)}:1`);
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('in a forced-colours mode the screen keeps the game\'s colours', async (t) => {
  if (unable(t, 'cdp')) return;
  const { page, errors } = await openPage(browser, pageUrl());
  const session = await page.createCDPSession();
  await session.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
  assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
  await startGame(page);
  const shape = await filledCells(page);
  assert.equal(shape.length, 4);
  const image = await pixels(page);
  const screen = await screenBox(page);
  const rgb = (x, y) => image.data.slice(4 * (y * image.width + x), 4 * (y * image.width + x) + 3);
  // The shape's background colour fills most of its cells' pixels.
  const want = COLOURS.indexOf(shape[0].colour);
  const colour = [0, 1, 2].map((i) => Number(COLOURS[want].match(/\d+/g)[i]));
  let matching = 0;
  let total = 0;
  for (const cell of shape) {
    for (let dx = 0; dx < 2 * screen.cell; dx++) {
      for (let dy = 0; dy < 2 * screen.cell; dy++) {
        const x = Math.floor(screen.left + (cell.column - 1) * screen.cell + dx);
        const y = Math.floor(screen.top + (cell.row - 1) * 2 * screen.cell + dy);
        total++;
        if (rgb(x, y).every((v, i) => Math.abs(v - colour[i]) <= 24)) matching++;
      }
    }
  }
  assert.ok(matching > total / 2, `the shape in ${COLOURS[want]}: ${matching} of ${total} pixels`);
  assert.notEqual(shape[0].colour, BLACK);
  await session.detach();
  assert.deepEqual(errors, []);
  await page.close();
});

describe('a browser that cannot run the game', () => {
  // What shows on the page, and whether it fits the window.
  const visibleText = (page) => page.evaluate(() => ({
    text: document.body.innerText.trim(),
    fits: [...document.querySelectorAll('#page > *')].every((e) => {
      const r = e.getBoundingClientRect();
      return r.width === 0 || (r.left >= 0 && r.right <= innerWidth);
    }),
  }));

  test('without WebAssembly: a plain message, once, and no key to try again', async (t) => {
    if (unable(t, 'switches')) return;
    const jitless = await launch(['--js-flags=--jitless']);
    try {
      const { page, errors } = await openPage(jitless, pageUrl(), { width: 390, height: 700 });
      assert.equal(await page.evaluate(() => typeof WebAssembly), 'undefined');
      await waitFor(page, 'the message', () => !document.getElementById('failure').hidden);
      const shown = await visibleText(page);
      assert.equal(shown.text, 'This browser cannot run KUBOMAT: it needs WebAssembly, which this browser does not offer or has turned off.');
      assert.ok(shown.fits, 'the message is inside the page\'s width');
      for (const key of ['x', 'Enter', 'Escape']) await page.keyboard.press(key);
      await page.mouse.click(100, 100);
      await sleep(300);
      assert.deepEqual(await visibleText(page), shown, 'a key changes nothing');
      assert.deepEqual(errors, [], 'no uncaught error');
      await page.close();
    } finally {
      await jitless.close();
    }
  });

  test('with WebAssembly forbidden by the page\'s policy: a plain message', async () => {
    const html = readFileSync(pagePath());
    const server = createServer((request, response) => {
      // A policy that lets the scripts run but no WebAssembly be compiled.
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8',
        'content-security-policy': "script-src 'unsafe-inline'" });
      response.end(html);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const { page, errors } = await openPage(browser, `http://127.0.0.1:${server.address().port}/kubomat.html`);
      await waitFor(page, 'the message', () => !document.getElementById('failure').hidden);
      const shown = await visibleText(page);
      assert.match(shown.text, /^This browser cannot run KUBOMAT: it could not start the game's WebAssembly here/);
      assert.doesNotMatch(shown.text, /press a key/i);
      await page.keyboard.press('x');
      await sleep(300);
      assert.deepEqual(await visibleText(page), shown);
      // The browser reports the policy's refusal itself; the page adds no error of its own.
      assert.ok(errors.every((e) => /Content[- ]Security[- ]Policy|WebAssembly/i.test(e)), errors.join('\n'));
      await page.close();
    } finally {
      server.close();
    }
  });

  test('without JavaScript: only the page\'s own notice', async (t) => {
    if (unable(t, 'no-script')) return;
    const page = await browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(pageUrl(), { waitUntil: 'load' });
    assert.equal(await page.evaluate(() => document.body.innerText.trim()), 'KUBOMAT needs JavaScript and WebAssembly.');
    await page.close();
  });
});
