// The page's benchmark, in the system's headless Chromium: time from page
// load to the full menu, the processor time the page takes while the menu
// waits and during a game nobody touches (from Chromium's own performance
// metrics), how often the program's code wakes up meanwhile, the pace of
// the game as the page shows it, the time spent drawing the line characters,
// and the size of the page. Prints a table of figures against their targets;
// exits 1 when one is missed.
//
//   node bench/web/bench.mjs [--quick]
import { readFileSync, statSync } from 'node:fs';

import { launch, pagePath, pageUrl } from '../../tests/web/browser.mjs';

const quick = process.argv.includes('--quick');
const LOADS = quick ? 3 : 15;
const IDLE_MS = 5000;
const GAME_MS = quick ? 5000 : 10000;
const SETTLE_MS = 500;
const GRAVITY_MS = quick ? 2000 : 4000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Notes, in the page itself, when the full menu is first drawn: no polling,
// a look after each change of the screen.
function noteMenu() {
  const entries = [[16, 'Highscores (Not implemented!)'], [18, 'Start Game'], [20, 'Quit!']];
  const observer = new MutationObserver(() => {
    if (!window.kubomatScreen) return;
    const full = entries.every(([row, text]) => kubomatScreen.text(row).slice(32, 32 + text.length) === text);
    if (full && kubomatScreen.text(25).includes('KUBOMAT V1.0')) {
      window.menuShownAt = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { subtree: true, childList: true, characterData: true });
}

async function openMenu(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600 });
  await page.evaluateOnNewDocument(noteMenu);
  await page.goto(pageUrl(), { waitUntil: 'load' });
  await page.waitForFunction(() => window.menuShownAt !== undefined, { timeout: 30000, polling: 50 });
  return page;
}

// Processor time of the page's main thread over `ms`, as a share of a core,
// and the wake-ups of the program's code meanwhile.
async function cpuOver(page, ms) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metrics = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const wakeups = () => page.evaluate(() => kubomatScreen.wakeups());
  const linesTime = () => page.evaluate(() => (kubomatScreen.linesTime ? kubomatScreen.linesTime() : NaN));
  const before = await metrics();
  const woken = await wakeups();
  const drawn = await linesTime();
  const started = performance.now();
  await sleep(ms);
  const after = await metrics();
  const seconds = (performance.now() - started) / 1000;
  const woke = (await wakeups()) - woken;
  const lines = (await linesTime()) - drawn;
  await session.detach();
  return {
    task: (100 * (after.TaskDuration - before.TaskDuration)) / seconds,
    script: (100 * (after.ScriptDuration - before.ScriptDuration)) / seconds,
    wakeups: woke,
    lines: lines / (10 * seconds),
    seconds,
  };
}

const rows = [];
let missed = false;
function row(figure, measured, target = '', met = null) {
  if (met === false) missed = true;
  rows.push([figure, measured, target, met === null ? '-' : met ? 'yes' : 'NO']);
}

const browser = await launch();
try {
  // Size.
  const html = readFileSync(pagePath(), 'utf8');
  const size = statSync(pagePath()).size;
  const wasm = (html.match(/<script id="kubomat-wasm" type="application\/wasm">([^<]*)<\/script>/) || ['', ''])[1];
  row('page size, all in one file', `${(size / 1024).toFixed(1)} KiB`, '< 400 KB', size < 400 * 1000);
  row('of which the WebAssembly, in base64', `${(wasm.length / 1024).toFixed(1)} KiB`);

  // Load to menu, fresh tab each time.
  const shown = [];
  const loaded = [];
  for (let i = 0; i < LOADS; i++) {
    const page = await openMenu(browser);
    const times = await page.evaluate(() => ({
      menu: window.menuShownAt,
      load: performance.getEntriesByType('navigation')[0].loadEventEnd,
    }));
    shown.push(times.menu);
    loaded.push(times.load);
    await page.close();
  }
  const menuMedian = median(shown);
  row(`page load to the full menu (median / max of ${LOADS})`,
    `${menuMedian.toFixed(1)} / ${Math.max(...shown).toFixed(1)} ms`, '< 300 ms', menuMedian < 300);
  row('page load to its load event (median)', `${median(loaded).toFixed(1)} ms`);

  // The menu waiting, then a game nobody touches.
  const page = await openMenu(browser);
  await sleep(SETTLE_MS);
  const idle = await cpuOver(page, IDLE_MS);
  row(`CPU while the menu waits (${IDLE_MS / 1000} s, main thread)`, `${idle.task.toFixed(3)} %`, '< 1 %', idle.task < 1);
  row('  of which script', `${idle.script.toFixed(3)} %`);
  row('wake-ups of the program while the menu waits', String(idle.wakeups), '0', idle.wakeups === 0);

  await page.keyboard.press('Enter');
  await page.waitForFunction(() => kubomatScreen.text(3).includes('Lines Crushed:'), { timeout: 30000 });
  await sleep(SETTLE_MS);
  const game = await cpuOver(page, GAME_MS);
  row(`CPU during a game with no key pressed (${GAME_MS / 1000} s, main thread)`, `${game.task.toFixed(2)} %`, '< 5 %', game.task < 5);
  row('  of which script', `${game.script.toFixed(2)} %`);
  row('  of which drawing the line characters as geometry',
    Number.isNaN(game.lines) ? 'n/a' : `${game.lines.toFixed(3)} %`, '< 1 %',
    Number.isNaN(game.lines) ? null : game.lines < 1);
  row('wake-ups of the program per second of a game', (game.wakeups / game.seconds).toFixed(1), '~20 (one a tick)');
  row('tick period, from the wake-ups', `${((1000 * game.seconds) / game.wakeups).toFixed(1)} ms`, '50 ms and a little');

  // Gravity as the page shows it: when the falling shape's top row moves
  // down, noted in the page at each change of the screen.
  await page.evaluate(() => {
    window.drops = [];
    let last = null;
    const topRow = () => {
      for (let row = 2; row <= 23; row++) if (kubomatScreen.text(row).slice(1, 39).includes('<')) return row;
      return null;
    };
    new MutationObserver(() => {
      const now = topRow();
      if (last !== null && now === last + 1) window.drops.push(performance.now());
      // A new shape at the top starts a new run of drops.
      if (last !== null && now !== null && now < last) window.drops.push(null);
      last = now;
    }).observe(document.getElementById('screen'), { subtree: true, childList: true, characterData: true });
  });
  await sleep(GRAVITY_MS);
  const drops = await page.evaluate(() => window.drops);
  const gaps = drops.slice(1).map((t, i) => (t === null || drops[i] === null ? null : t - drops[i]))
    .filter((gap) => gap !== null);
  if (gaps.length > 0) {
    row(`gravity: one row every (median / max of ${gaps.length})`,
      `${median(gaps).toFixed(1)} / ${Math.max(...gaps).toFixed(1)} ms`, '250 ms and a little',
      Math.abs(median(gaps) - 250) < 25);
  } else {
    row('gravity: one row every', 'no drop seen', '250 ms', false);
  }

  // The game-over screen waiting for its key, then the page after the end.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => kubomatScreen.text(12).includes('*CRASH!*'), { timeout: 30000 });
  await sleep(SETTLE_MS);
  const over = await cpuOver(page, IDLE_MS);
  row(`CPU while the game-over screen waits (${IDLE_MS / 1000} s)`, `${over.task.toFixed(3)} %`, '< 1 %', over.task < 1);
  row('wake-ups of the program meanwhile', String(over.wakeups), '0', over.wakeups === 0);
  await page.keyboard.press('x');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => kubomatScreen.state() === 'ended', { timeout: 30000 });
  await sleep(SETTLE_MS);
  const done = await cpuOver(page, IDLE_MS);
  row(`CPU while the ended page waits (${IDLE_MS / 1000} s)`, `${done.task.toFixed(3)} %`, '< 1 %', done.task < 1);
  await page.close();
} finally {
  await browser.close();
}

const widths = [0, 1, 2, 3].map((i) => Math.max(...rows.map((r) => r[i].length), ['figure', 'measured', 'target', 'met?'][i].length));
const line = (r) => `| ${r.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
console.log(line(['figure', 'measured', 'target', 'met?']));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
for (const r of rows) console.log(line(r));
process.exit(missed ? 1 : 0);
