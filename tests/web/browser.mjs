// Starts a browser for the page's tests and benchmark: the engine that
// KUBOMAT_BROWSER names (chromium, the default; firefox; webkit), the
// system's own build of it, headless or on a virtual display.
//   Chromium  through puppeteer-core over the DevTools protocol
//   Firefox   through puppeteer-core over WebDriver BiDi
//   WebKit    WebKitGTK's MiniBrowser through its WebDriver (webdriver.mjs)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { launchWebKit, miniBrowserPath, webkitDriverPath } from './webdriver.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export const ENGINES = ['chromium', 'firefox', 'webkit'];
export const ENGINE = process.env.KUBOMAT_BROWSER || 'chromium';
if (!ENGINES.includes(ENGINE)) {
  throw new Error(`KUBOMAT_BROWSER is "${ENGINE}": it names one of ${ENGINES.join(', ')}`);
}

// What a test may need that not every engine's automation offers, and why
// each engine without it lacks it. A test that needs one of them in an
// engine without it is skipped there, by name (see `unable`).
const LACKS = {
  firefox: {
    cdp: 'Firefox has no DevTools protocol (forced colours, the performance metrics)',
    switches: 'Chromium\'s command-line switches (no JIT, so no WebAssembly) are Chromium\'s own',
    'no-script': 'Firefox\'s WebDriver BiDi here cannot turn JavaScript off for a page',
  },
  webkit: {
    cdp: 'WebKitGTK has no DevTools protocol (forced colours, the performance metrics)',
    switches: 'Chromium\'s command-line switches (no JIT, so no WebAssembly) are Chromium\'s own',
    touch: 'WebKitGTK\'s WebDriver has no touch input and no touch-screen emulation',
    preload: 'WebDriver classic runs no script before the page\'s own',
    hiding: 'MiniBrowser\'s windows on a virtual display without a window manager are never hidden',
    'no-script': 'WebKitGTK\'s WebDriver cannot turn JavaScript off for a page',
    'density-change': 'WebKitGTK sets its density when it starts (GDK_SCALE), not for a page',
    'fractional-density': 'WebKitGTK on X11 has whole densities only (GDK_SCALE)',
    'key-repeat': 'WebKitGTK\'s WebDriver sends a key held down again as a new press, not a repeat',
    'shift-tab': 'WebKitGTK\'s WebDriver sends Tab with Shift held as an unidentified key',
    fullscreen: 'MiniBrowser on a virtual display without a window manager does not leave full screen',
    'window-focus': 'MiniBrowser\'s window on a virtual display without a window manager never has the focus, so nothing in it matches :focus',
  },
};

// Skips the test `t` when this engine lacks `feature`, saying why; true then.
export function unable(t, feature) {
  const reason = LACKS[ENGINE]?.[feature];
  if (!reason) return false;
  t.skip(`${ENGINE}: ${reason}`);
  return true;
}

// Whether this engine can do `feature`.
export const can = (feature) => !LACKS[ENGINE]?.[feature];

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

function onPath(names) {
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

// Chromium: CHROMIUM if set, else the first of the usual names on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  const found = onPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);
  if (found) return found;
  throw new Error('no Chromium found: install Debian\'s "chromium", or set CHROMIUM to a Chromium or Chrome');
}

// Firefox: FIREFOX if set, else Debian's ESR or another on PATH.
export function firefoxPath() {
  if (process.env.FIREFOX) return process.env.FIREFOX;
  const found = onPath(['firefox-esr', 'firefox']);
  if (found) return found;
  throw new Error('no Firefox found: install Debian\'s "firefox-esr", or set FIREFOX to a Firefox');
}

// The engine's program, for messages.
export function browserPath() {
  if (ENGINE === 'firefox') return firefoxPath();
  if (ENGINE === 'webkit') return `${webkitDriverPath()} with ${miniBrowserPath()}`;
  return chromiumPath();
}

async function launchChromium(extraArgs) {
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

// Firefox with a fresh profile of puppeteer's, fetching nothing of its own.
// `touch` makes it a touch screen (for every page it opens).
async function launchFirefox({ touch }) {
  const executablePath = firefoxPath();
  const prefs = {
    'app.update.enabled': false,
    'browser.safebrowsing.malware.enabled': false,
    'browser.safebrowsing.phishing.enabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'extensions.getAddons.cache.enabled': false,
  };
  if (touch) prefs['dom.maxtouchpoints.testing.value'] = 5;
  try {
    return await puppeteer.launch({ browser: 'firefox', executablePath, headless: true, timeout: 60000,
      extraPrefsFirefox: prefs });
  } catch (error) {
    throw new Error(`Firefox (${executablePath}) could not be started: ${error.message}`);
  }
}

// A fresh browser of this engine with its own empty profile; close() ends
// it and removes the profile.
//   switches  further Chromium switches (an array, or the whole argument)
//   density   WebKit's pixel density, fixed at start (the others set it per page)
//   touch     Firefox as a touch screen (Chromium emulates one per page)
export async function launch(options = {}) {
  const { switches = [], density = 1, touch = false } = Array.isArray(options) ? { switches: options } : options;
  if (ENGINE === 'firefox') return launchFirefox({ touch });
  if (ENGINE === 'webkit') {
    try {
      return await launchWebKit({ density });
    } catch (error) {
      throw new Error(`WebKit (${browserPath()}) could not be started: ${error.message}`);
    }
  }
  return launchChromium(switches);
}

// Browsers for pages at several densities: where a page sets its own
// density (Chromium, Firefox), one browser for all; where the engine fixes
// it at start (WebKit), one for each density, started when first asked for.
// close() ends them all.
export function browsersByDensity() {
  const started = new Map();
  return {
    at(density) {
      const key = can('density-change') ? 'any' : density;
      if (!started.has(key)) started.set(key, launch({ density }));
      return started.get(key);
    },
    async close() {
      for (const browser of started.values()) await (await browser.catch(() => null))?.close();
      started.clear();
    },
  };
}

// Run on its own: says whether the browser starts, and which it is.
if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  try {
    const browser = await launch();
    console.log(`browser: ${browserPath()}, ${await browser.version()}`);
    await browser.close();
  } catch (error) {
    console.error(error.message);
    process.exit(1);
  }
}
