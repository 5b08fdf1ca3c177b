// Starts the system's Chromium, headless, for the page's tests and benchmark.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

// The page as built by the web preset, or where KUBOMAT_PAGE says.
export function pagePath() {
  const path = resolve(process.env.KUBOMAT_PAGE || join(root, 'build/web/kubomat.html'));
  if (!existsSync(path)) {
    throw new Error(`no page at ${path}: build it with "cmake --workflow --preset web"`);
  }
  return path;
}

export function pageUrl() {
  return pathToFileURL(pagePath()).href;
}

// The browser: CHROMIUM if set, else the first of the usual names on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no Chromium found: install Debian\'s "chromium", or set CHROMIUM to a Chromium or Chrome');
}

// A fresh headless browser with its own empty profile; close() removes it.
// `extraArgs` are further Chromium switches (say, to turn a feature off).
export async function launch(extraArgs = []) {
  const executablePath = chromiumPath();
  const profile = mkdtempSync(join(tmpdir(), 'kubomat-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    `--user-data-dir=${profile}`,
    ...extraArgs,
  ];
  // Chromium's sandbox refuses to run as root; nobody else needs this.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, args, headless: true, timeout: 60000 });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw new Error(`Chromium (${executablePath}) could not be started: ${error.message}`);
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Run on its own: says whether the browser starts, and which it is.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const browser = await launch();
    console.log(`browser: ${chromiumPath()}, ${await browser.version()}`);
    await browser.close();
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
