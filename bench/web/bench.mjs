// The page's benchmark, in each engine the tests run in (the system's
// Chromium, Firefox and WebKitGTK): time from page load to the full menu,
// the processor time of all the browser's processes while the menu waits
// and during a game nobody touches, beside a blank page's and a plain
// page's that redraws as many rows as often, how often the program's code
// wakes up meanwhile, the pace of the game as the page shows it, the time
// spent drawing the line characters, and the size of the page. Prints a
// table of figures against their targets, a column per engine; exits 1
// when one is missed.
//
//   node bench/web/bench.mjs [--quick] [--engines=chromium,firefox,webkit]
//
// Each engine is measured by a run of this script of its own (with
// KUBOMAT_BROWSER naming it), which prints its figures as JSON.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { ENGINE, ENGINES, launch, pagePath, pageUrl } from '../../tests/web/browser.mjs';

const quick = process.argv.includes('--quick');
const LOADS = quick ? 3 : 15;
const IDLE_MS = quick ? 3000 : 5000;
const GAME_MS = quick ? 5000 : 10000;
const SETTLE_MS = 500;
// After a game, Chromium's processes take a second or so to wind down what
// the game's redrawing left (2-3 % of a core, not the page's waiting).
const AFTER_GAME_MS = 2000;
const GRAVITY_MS = quick ? 2000 : 4000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// ---- Processor time of a browser: its process and all under it -----------

const TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

// Each live process: its parent, its name, and its processor time in ticks.
function processes() {
  const found = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const command = stat.slice(stat.indexOf('(') + 1, close);
      const fields = stat.slice(close + 2).split(' ');
      found.set(Number(name), { parent: Number(fields[1]), command, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The processor time, in ticks, of `root` and each process under it but
// the virtual display's (WebKit's X server, which no other engine has), by
// process id.
function treeTicks(root) {
  const all = processes();
  const ticks = new Map();
  const stack = [root];
  while (stack.length > 0) {
    const pid = stack.pop();
    if (ticks.has(pid)) continue;
    const p = all.get(pid);
    ticks.set(pid, p && p.command !== 'Xvfb' ? p.ticks : 0);
    for (const [child, q] of all) if (q.parent === pid) stack.push(child);
  }
  return ticks;
}

// The browser's root process: puppeteer's, or WebKit's process group.
const rootOf = (browser) => (typeof browser.process === 'function' ? browser.process() : browser.process).pid;

// Share of one core that the browser's processes take over `ms`, as %: of
// each process there at the end, its time since the start (all of it for
// one started meanwhile; one that ended meanwhile is not seen).
async function browserCpu(browser, ms) {
  const root = rootOf(browser);
  const before = treeTicks(root);
  const started = performance.now();
  await sleep(ms);
  const seconds = (performance.now() - started) / 1000;
  let ticks = 0;
  for (const [pid, now] of treeTicks(root)) ticks += now - (before.get(pid) ?? 0);
  return (100 * ticks) / TICKS / seconds;
}

// The main thread's share from Chromium's own metrics (DevTools protocol).
async function mainThread(page, ms) {
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metrics = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const before = await metrics();
  const started = performance.now();
  await sleep(ms);
  const after = await metrics();
  const seconds = (performance.now() - started) / 1000;
  await session.detach();
  return { task: (100 * (after.TaskDuration - before.TaskDuration)) / seconds,
    script: (100 * (after.ScriptDuration - before.ScriptDuration)) / seconds };
}

// The page's CPU over `ms`: all processes, the wake-ups of the program, the
// rows drawn and the time drawing lines; and Chromium's main thread.
async function pageCpu(browser, page, ms) {
  const counters = () => page.evaluate(() => [kubomatScreen.wakeups(), kubomatScreen.rowsDrawn(),
    kubomatScreen.linesTime()]);
  const [woken, rows, lines] = await counters();
  const started = performance.now();
  const [all, main] = await Promise.all([browserCpu(browser, ms),
    ENGINE === 'chromium' ? mainThread(page, ms) : null]);
  const seconds = (performance.now() - started) / 1000;
  const [woken2, rows2, lines2] = await counters();
  return { all, main, seconds, wakeups: woken2 - woken, rows: (rows2 - rows) / seconds,
    lines: (lines2 - lines) / (10 * seconds) };
}

// A plain page: 25 rows of 80 characters in the same font at the same
// size, in runs of colour, of which it redraws `perSecond` rows a second
// in steps every `period` ms, as a falling shape would.
function plainPage(cell, perSecond, period) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><style>
  body { margin: 0; background: #000; }
  div { font: ${(cell * 2) / 1.17}px/${2 * cell}px "DejaVu Sans Mono", monospace; white-space: pre; color: #aaa; height: ${2 * cell}px; }
  .s { color: #ff5; background: #a0a; }
</style></head><body><script>
  const rows = [];
  for (let r = 0; r < 25; r++) {
    const d = document.createElement('div');
    d.textContent = '\\u2551' + ' '.repeat(78) + '\\u2551';
    document.body.appendChild(d);
    rows.push(d);
  }
  let step = 0;
  const perStep = Math.max(1, Math.round(${perSecond} * ${period} / 1000));
  setInterval(() => {
    step++;
    for (let k = 0; k < perStep; k++) {
      const r = (step + k) % 22 + 1;
      const at = (step * 7 + k * 3) % 70 + 2;
      const a = document.createElement('span');
      a.textContent = '\\u2551' + ' '.repeat(at - 1);
      const b = document.createElement('span');
      b.className = 's';
      b.textContent = '<><>';
      const c = document.createElement('span');
      c.textContent = ' '.repeat(78 - at - 3) + '\\u2551';
      rows[r].replaceChildren(a, b, c);
    }
  }, ${period});
</script></body></html>`;
}

async function openMenu(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 600 });
  await page.goto(pageUrl(), { waitUntil: 'load' });
  await page.waitForFunction(() => window.kubomatScreen && kubomatScreen.state() === 'running' &&
    kubomatScreen.text(18).includes('Start Game') && kubomatScreen.text(25).includes('KUBOMAT V1.0'),
  { timeout: 30000, polling: 20 });
  return page;
}

// One engine's figures.
async function measure() {
  const figures = {};
  const browser = await launch();
  const scratch = mkdtempSync(join(tmpdir(), 'kubomat-bench-'));
  try {
    figures.version = await browser.version();
    // Load to menu, a fresh tab each time: the menu is the last thing the
    // page draws before it waits for a key.
    const shown = [];
    for (let i = 0; i < LOADS; i++) {
      const page = await openMenu(browser);
      await sleep(100);
      shown.push(await page.evaluate(() => kubomatScreen.drawnAt()));
      await page.close();
    }
    figures.menu = { median: median(shown), max: Math.max(...shown) };

    // A blank page, for what the browser takes doing nothing.
    const blank = await browser.newPage();
    await blank.goto('about:blank');
    await sleep(2 * SETTLE_MS);
    figures.blank = await browserCpu(browser, IDLE_MS);
    await blank.close();

    // The menu waiting, then a game nobody touches.
    const page = await openMenu(browser);
    await sleep(SETTLE_MS);
    figures.idle = await pageCpu(browser, page, IDLE_MS);
    figures.cell = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width / 80);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => kubomatScreen.text(3).includes('Lines Crushed:'), { timeout: 30000, polling: 20 });
    await sleep(SETTLE_MS);
    figures.game = await pageCpu(browser, page, GAME_MS);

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
    figures.gaps = drops.slice(1).map((t, i) => (t === null || drops[i] === null ? null : t - drops[i]))
      .filter((gap) => gap !== null);

    // The game-over screen waiting for its key, then the page after the end.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => kubomatScreen.text(12).includes('*CRASH!*'), { timeout: 30000, polling: 20 });
    await sleep(AFTER_GAME_MS);
    figures.over = await pageCpu(browser, page, IDLE_MS);
    await page.keyboard.press('x');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => kubomatScreen.state() === 'ended', { timeout: 30000, polling: 20 });
    await sleep(SETTLE_MS);
    figures.done = await pageCpu(browser, page, IDLE_MS);
    await page.close();

    // A plain page redrawing as many rows a second as the game did, in the
    // game's steps of gravity.
    const plainFile = join(scratch, 'plain.html');
    writeFileSync(plainFile, plainPage(figures.cell, figures.game.rows, 250));
    const plain = await browser.newPage();
    await plain.setViewport({ width: 960, height: 600 });
    await plain.goto(pathToFileURL(plainFile).href);
    await sleep(SETTLE_MS);
    figures.plain = await browserCpu(browser, GAME_MS);
    await plain.close();
  } finally {
    await browser.close();
    rmSync(scratch, { recursive: true, force: true });
  }
  return figures;
}

// ---- One engine, on its own ------------------------------------------------

if (process.env.KUBOMAT_BENCH_ENGINE_RUN) {
  console.log(JSON.stringify(await measure()));
  process.exit(0);
}

// ---- Every engine, and the table -------------------------------------------

const chosen = (process.argv.find((a) => a.startsWith('--engines='))?.slice(10).split(',')) ?? ENGINES;
for (const engine of chosen) {
  if (!ENGINES.includes(engine)) throw new Error(`no engine "${engine}": ${ENGINES.join(', ')}`);
}

function runEngine(engine) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
      env: { ...process.env, KUBOMAT_BROWSER: engine, KUBOMAT_BENCH_ENGINE_RUN: '1' },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    let out = '';
    child.stdout.on('data', (data) => {
      out += data;
    });
    child.on('close', (status) => {
      try {
        resolve(status === 0 ? JSON.parse(out.trim().split('\n').pop()) : { failed: `exit ${status}` });
      } catch (error) {
        resolve({ failed: error.message });
      }
    });
  });
}

const results = {};
for (const engine of chosen) {
  console.error(`bench-web: measuring ${engine}`);
  results[engine] = await runEngine(engine);
}

const html = readFileSync(pagePath(), 'utf8');
const size = statSync(pagePath()).size;
const wasm = (html.match(/<script id="kubomat-wasm" type="application\/wasm">([^<]*)<\/script>/) || ['', ''])[1];

const rows = [];
let missed = false;
// A figure: its name, its target, and for each engine [shown, met or null].
function row(figure, target, each) {
  const cells = chosen.map((engine) => {
    const r = results[engine];
    if (r.failed) return 'failed';
    const [shown, met] = each(r);
    if (met === false) missed = true;
    return met === null || met === undefined ? shown : `${shown} ${met ? 'ok' : 'MISSED'}`;
  });
  rows.push([figure, target, ...cells]);
}
const pct = (x, digits = 2) => `${x.toFixed(digits)} %`;

rows.push(['page size, all in one file', '< 400 KB', ...chosen.map(() => `${(size / 1024).toFixed(1)} KiB`)]);
if (size >= 400 * 1000) missed = true;
rows.push(['of which the WebAssembly, in base64', '', ...chosen.map(() => `${(wasm.length / 1024).toFixed(1)} KiB`)]);
row(`page load to the full menu (median / max of ${LOADS})`, '< 300 ms',
  (r) => [`${r.menu.median.toFixed(1)} / ${r.menu.max.toFixed(1)} ms`, r.menu.median < 300]);
row('CPU, all processes: a blank page', '', (r) => [pct(r.blank)]);
row('CPU, all processes: the menu waiting', '< blank + 1 %', (r) => [pct(r.idle.all), r.idle.all < r.blank + 1]);
row('CPU, all processes: the game-over screen waiting', '< blank + 1 %', (r) => [pct(r.over.all), r.over.all < r.blank + 1]);
row('CPU, all processes: the ended page waiting', '< blank + 1 %', (r) => [pct(r.done.all), r.done.all < r.blank + 1]);
row('CPU, all processes: a game nobody touches', '< 2 x plain page', (r) => [pct(r.game.all), r.game.all < 2 * r.plain]);
row('CPU, all processes: a plain page redrawing as many rows', '', (r) => [pct(r.plain)]);
row('  rows drawn a second in the game (and the plain page)', '', (r) => [r.game.rows.toFixed(1)]);
row('CPU, main thread: the menu waiting (Chromium\'s metrics)', '< 1 %',
  (r) => (r.idle.main ? [pct(r.idle.main.task, 3), r.idle.main.task < 1] : ['n/a']));
row('CPU, main thread: a game (Chromium\'s metrics)', '< 5 %',
  (r) => (r.game.main ? [pct(r.game.main.task), r.game.main.task < 5] : ['n/a']));
row('  of which script', '', (r) => (r.game.main ? [pct(r.game.main.script)] : ['n/a']));
row('  of which drawing the line characters as geometry', '< 1 %', (r) => [pct(r.game.lines, 3), r.game.lines < 1]);
row('wake-ups of the program while the menu waits', '0', (r) => [String(r.idle.wakeups), r.idle.wakeups === 0]);
row('wake-ups of the program while the game-over screen waits', '0', (r) => [String(r.over.wakeups), r.over.wakeups === 0]);
row('wake-ups of the program per second of a game', '~20 (one a tick)', (r) => [(r.game.wakeups / r.game.seconds).toFixed(1)]);
row('gravity: one row every (median / max)', '250 ms and a little', (r) => (r.gaps.length > 0
  ? [`${median(r.gaps).toFixed(1)} / ${Math.max(...r.gaps).toFixed(1)} ms`, Math.abs(median(r.gaps) - 250) < 25]
  : ['no drop seen', false]));

const header = ['figure', 'target', ...chosen.map((engine) => results[engine].version ?? engine)];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (r) => `| ${r.map((c, i) => c.padEnd(widths[i])).join(' | ')} |`;
console.log(line(header));
console.log(`|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`);
for (const r of rows) console.log(line(r));
if (chosen.some((engine) => results[engine].failed)) missed = true;
process.exit(missed ? 1 : 0);
