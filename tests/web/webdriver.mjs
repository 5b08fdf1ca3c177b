// WebKitGTK for the page's tests: its WebDriver (WebKitWebDriver, the classic
// HTTP protocol on 127.0.0.1) driving its MiniBrowser under a virtual X
// display (xvfb-run), behind the few calls of puppeteer's browser and page
// that the tests use, so that a test reads the same in every engine.
//
// The density is the display's (GDK_SCALE), a whole number set when the
// browser starts. A page opened at a viewport smaller than MiniBrowser's
// window can be is opened in a frame of that size at the window's top left. What the protocol cannot do (touch, a script before the
// page's own, the browser's own network and console events) is not faked:
// errors and requests are read from the page itself (its error events and
// its resource timing), and the rest throws.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

// WebDriver's codes of the keys the tests press, by puppeteer's names.
const KEYS = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Escape: '\uE00C', ' ': '\uE00D', PageUp: '\uE00E', PageDown: '\uE00F',
  End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', Insert: '\uE016', Delete: '\uE017', Meta: '\uE03D',
};
for (let n = 1; n <= 12; n++) KEYS[`F${n}`] = String.fromCharCode(0xe031 + n - 1);
const keyCode = (name) => {
  if (KEYS[name]) return KEYS[name];
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver code for the key "${name}"`);
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's own record of its errors and requests, put in after each load:
// errors from then on, requests from the start (the resource timing keeps them).
function watchPage() {
  if (window.__kubomatDriver) return;
  const seen = { errors: [], consoleErrors: [], resources: 0 };
  window.__kubomatDriver = seen;
  window.addEventListener('error', (e) => seen.errors.push(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => seen.errors.push(String(e.reason)));
  const error = console.error.bind(console);
  console.error = (...args) => {
    seen.consoleErrors.push(args.map(String).join(' '));
    error(...args);
  };
}

// What happened in the page since the last look.
function drainPage() {
  const seen = window.__kubomatDriver;
  if (!seen) return null;
  const entries = performance.getEntriesByType('resource');
  const requests = entries.slice(seen.resources).map((e) => e.name);
  seen.resources = entries.length;
  const drained = { errors: seen.errors, consoleErrors: seen.consoleErrors, requests };
  seen.errors = [];
  seen.consoleErrors = [];
  return drained;
}

export function webkitDriverPath() {
  if (process.env.WEBKIT_WEBDRIVER) return process.env.WEBKIT_WEBDRIVER;
  try {
    return execFileSync('sh', ['-c', 'command -v WebKitWebDriver'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no WebKitWebDriver found: install Debian\'s "webkit2gtk-driver", or set WEBKIT_WEBDRIVER');
  }
}

// MiniBrowser, which WebKitGTK's driver starts unless told another.
export function miniBrowserPath() {
  if (process.env.WEBKIT_BROWSER) return process.env.WEBKIT_BROWSER;
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib', '/usr/libexec']) {
    for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const path = `${dir}/${api}/MiniBrowser`;
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no MiniBrowser found: install Debian\'s "webkit2gtk-driver", or set WEBKIT_BROWSER');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

class Driver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
  }

  async send(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok || reply.value?.error) {
      throw new Error(`WebDriver ${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    }
    return reply.value;
  }
}

class Element {
  constructor(page, name) {
    this.page = page;
    this.name = name;
  }

  async boundingBox() {
    return this.page.evaluate((name) => {
      const found = [...document.querySelectorAll('button, [role="button"]')].find((b) =>
        (b.getAttribute('aria-label') || b.textContent).trim() === name);
      if (!found) return null;
      const r = found.getBoundingClientRect();
      return r.width === 0 && r.height === 0 ? null : { x: r.left, y: r.top, width: r.width, height: r.height };
    }, this.name);
  }

  async click() {
    await this.page.evaluate((name) => {
      [...document.querySelectorAll('button, [role="button"]')].find((b) =>
        (b.getAttribute('aria-label') || b.textContent).trim() === name)?.scrollIntoView({ block: 'nearest' });
    }, this.name);
    const box = await this.boundingBox();
    if (!box) throw new Error(`the button "${this.name}" is not shown`);
    await this.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  async tap() {
    throw new Error('WebKitGTK\'s WebDriver has no touch input');
  }
}

class Page {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    // (A request that failed is among the requests: the resource timing
    // keeps those too, so "requestfailed" has no events of its own.)
    this.handlers = { request: [], requestfailed: [], pageerror: [], console: [] };
    this.closed = false;
    this.loaded = false;
    this.wanted = null;
    this.framed = false; // the page in a frame of the viewport's size
    this.inFrame = false;
    this.keyboard = {
      press: (key) => this.keys([{ type: 'keyDown', value: keyCode(key) }, { type: 'keyUp', value: keyCode(key) }]),
      down: (key) => this.keys([{ type: 'keyDown', value: keyCode(key) }]),
      up: (key) => this.keys([{ type: 'keyUp', value: keyCode(key) }]),
    };
    this.mouse = {
      click: (x, y) => this.pointer([
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }]),
    };
  }

  on(type, handler) {
    if (!this.handlers[type]) throw new Error(`WebKitGTK's WebDriver reports no "${type}" events`);
    this.handlers[type].push(handler);
  }

  async command(method, path, body) {
    await this.browser.focus(this);
    return this.browser.driver.send(method, `/session/${this.browser.session}${path}`, body);
  }

  // Runs `fn(...args)` in the page; what the page reported meanwhile goes
  // to the handlers.
  async evaluate(fn, ...args) {
    const script = `const value = (${fn}).apply(null, arguments[0]);
      const drained = (${drainPage})();
      return Promise.resolve(value).then((value) => [value === undefined ? null : value, drained]);`;
    const [value, drained] = await this.command('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async () => { ${script} })().then(done, (e) => done([{ __error: String(e && e.stack || e) }, null]));`,
      args: [args],
    });
    if (drained) this.report(drained);
    if (value && typeof value === 'object' && '__error' in value && Object.keys(value).length === 1) {
      throw new Error(`in the page: ${value.__error}`);
    }
    return value;
  }

  report({ errors, consoleErrors, requests }) {
    for (const url of requests) for (const h of this.handlers.request) h({ url: () => url });
    for (const message of errors) for (const h of this.handlers.pageerror) h(new Error(message));
    for (const text of consoleErrors) {
      for (const h of this.handlers.console) h({ type: () => 'error', text: () => text });
    }
  }

  async waitForFunction(fn, { timeout = 30000, polling = 50 } = {}, ...args) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > deadline) throw new Error(`Waiting failed: ${timeout}ms exceeded`);
      await sleep(typeof polling === 'number' ? polling : 50);
    }
  }

  // Opens `url`: in the window itself, or, where the window cannot be as
  // small as the viewport asked for (MiniBrowser's toolbar keeps it 447 px
  // wide at least), in a frame of that size at the window's top left, the
  // commands then going to the frame.
  async goto(url) {
    if (this.framed) {
      await this.top();
      const { width, height } = this.wanted;
      const wrapper = join(this.browser.scratch, `frame-${++this.browser.frames}.html`);
      writeFileSync(wrapper, `<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin: 0; background: #000; overflow: hidden"><iframe src="${url}" allow="fullscreen"
style="position: absolute; left: 0; top: 0; border: 0; width: ${width}px; height: ${height}px"></iframe></body></html>`);
      await this.command('POST', '/url', { url: pathToFileURL(wrapper).href });
      await this.intoFrame();
      const deadline = Date.now() + 30000;
      while (!(await this.command('POST', '/execute/sync',
        { script: 'return document.readyState === "complete" && location.href === arguments[0]', args: [url] }))) {
        if (Date.now() > deadline) throw new Error(`the frame did not load ${url}`);
        await sleep(20);
      }
      // The keys go to the frame once it is clicked, as a player clicks a
      // page in a frame: at its top left corner.
      await this.mouse.click(1, 1);
    } else {
      await this.command('POST', '/url', { url });
    }
    this.loaded = true;
    for (const h of this.handlers.request) h({ url: () => url });
    await this.command('POST', '/execute/sync', { script: `(${watchPage})()`, args: [] });
  }

  async top() {
    await this.command('POST', '/frame', { id: null });
    this.inFrame = false;
  }

  async intoFrame() {
    await this.browser.driver.send('POST', `/session/${this.browser.session}/frame`, { id: 0 });
    this.inFrame = true;
  }

  // The viewport, by the window's size (the browser's own bar takes the
  // rest), or by the frame's.
  async setViewport({ width, height, deviceScaleFactor = this.browser.density }) {
    if (deviceScaleFactor !== this.browser.density) {
      throw new Error(`WebKitGTK sets its density when it starts: this one is at ${this.browser.density}x`);
    }
    this.wanted = { width, height };
    if (this.framed) {
      // The frame resized, from the window's document.
      await this.top();
      await this.command('POST', '/execute/sync', {
        script: 'const f = document.querySelector("iframe"); f.style.width = arguments[0] + "px"; f.style.height = arguments[1] + "px";',
        args: [width, height],
      });
      await this.intoFrame();
      return;
    }
    let inner = null;
    for (let tries = 0; tries < 3; tries++) {
      inner = await this.command('POST', '/execute/sync',
        { script: 'return [innerWidth, innerHeight, outerWidth, outerHeight]', args: [] });
      if (inner[0] === width && inner[1] === height) return;
      await this.command('POST', '/window/rect', {
        width: width + inner[2] - inner[0], height: height + inner[3] - inner[1],
      });
      await sleep(50);
    }
    const [w, h] = await this.command('POST', '/execute/sync', { script: 'return [innerWidth, innerHeight]', args: [] });
    if (w === width && h === height) return;
    if (!this.loaded && w >= width && h >= height) {
      this.framed = true;
      return;
    }
    throw new Error(`WebKitGTK's window gives ${w}x${h}, not ${width}x${height}` +
      (this.loaded ? ' (a page opened at a size the window holds cannot be made smaller than the window)' : ''));
  }

  // Screenshots: the viewport, in device pixels, as PNG; or written to `path`.
  async screenshot({ path, encoding } = {}) {
    const png = await this.command('GET', '/screenshot');
    if (path) {
      const { writeFileSync } = await import('node:fs');
      writeFileSync(path, Buffer.from(png, 'base64'));
    }
    return encoding === 'base64' ? png : Buffer.from(png, 'base64');
  }

  async $(selector) {
    const match = /^aria\/(.+)\[role="button"\]$/.exec(selector);
    if (!match) throw new Error(`only "aria/NAME[role="button"]" is looked up here, not ${selector}`);
    const element = new Element(this, match[1]);
    return (await element.boundingBox()) ? element : null;
  }

  keys(actions) {
    return this.command('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  pointer(actions) {
    return this.command('POST', '/actions', {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }],
    });
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    await this.browser.closePage(this);
  }
}

class Browser {
  constructor(driver, session, density, process) {
    this.driver = driver;
    this.session = session;
    this.density = density;
    this.process = process;
    this.current = null;
    this.pages = [];
    this.free = null; // the session's first window, until a page takes it
    this.scratch = mkdtempSync(join(tmpdir(), 'kubomat-webkit-'));
    this.frames = 0;
  }

  async focus(page) {
    if (this.current === page.handle) return;
    await this.driver.send('POST', `/session/${this.session}/window`, { handle: page.handle });
    this.current = page.handle;
    if (page.inFrame) await page.intoFrame();
  }

  async newPage() {
    let handle = this.free;
    this.free = null;
    if (handle === null) {
      ({ handle } = await this.driver.send('POST', `/session/${this.session}/window/new`, { type: 'window' }));
    }
    const page = new Page(this, handle);
    this.pages.push(page);
    await page.command('POST', '/url', { url: 'about:blank' });
    return page;
  }

  // The last window cannot close without ending the session: it is kept
  // blank for the next page.
  async closePage(page) {
    if (page.inFrame) await page.top();
    this.pages = this.pages.filter((p) => p !== page);
    if (this.pages.length === 0 && this.free === null) {
      await page.command('POST', '/url', { url: 'about:blank' });
      this.free = page.handle;
      return;
    }
    await page.command('DELETE', '/window');
    // A new window is opened from the current one: one that is open.
    const next = this.pages[0]?.handle ?? this.free;
    await this.driver.send('POST', `/session/${this.session}/window`, { handle: next });
    this.current = next;
  }

  async version() {
    return `WebKitGTK ${this.browserVersion}`;
  }

  async close() {
    try {
      await this.driver.send('DELETE', `/session/${this.session}`);
    } catch {
      // the browser is gone already
    }
    stopGroup(this.process);
    rmSync(this.scratch, { recursive: true, force: true });
  }
}

function stopGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // ended meanwhile
  }
}

// A fresh MiniBrowser under its own virtual display, at a whole `density`.
export async function launchWebKit({ density = 1 } = {}) {
  if (!Number.isInteger(density)) throw new Error(`WebKitGTK runs at whole densities only, not ${density}`);
  const driverPath = webkitDriverPath();
  const binary = miniBrowserPath();
  const port = await freePort();
  // Its own process group, so that the display, the driver and the
  // browser all stop together.
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 2400x1600x24 -nolisten tcp', driverPath, `--port=${port}`], {
    detached: true,
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, GDK_SCALE: String(density), GDK_DPI_SCALE: '1', LIBGL_ALWAYS_SOFTWARE: '1' },
  });
  let stderr = '';
  child.stderr.on('data', (data) => {
    stderr = (stderr + data).slice(-2000);
  });
  const driver = new Driver(port);
  const deadline = Date.now() + 60000;
  try {
    for (;;) {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${stderr.trim()}`);
      try {
        const status = await driver.send('GET', '/status');
        if (status.ready !== false) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start listening');
      await sleep(100);
    }
    const { sessionId, capabilities } = await driver.send('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
    });
    const browser = new Browser(driver, sessionId, density, child);
    browser.browserVersion = capabilities.browserVersion;
    browser.free = await driver.send('GET', `/session/${sessionId}/window`);
    await driver.send('POST', `/session/${sessionId}/timeouts`, { script: 60000 });
    return browser;
  } catch (error) {
    stopGroup(child);
    throw error;
  }
}
