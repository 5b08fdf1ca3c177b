// The two forms of the page and what each promises. The single file
// (kubomat.html) works alone, from disk or any server, and asks for
// nothing (kubomat.test.mjs). The folder for a web server (site/) is the
// same page, installable: it names a manifest, the game's icon and a worker
// that keeps its files, asks its own server for those alone and nothing of
// any other, and once kept plays on after the server has gone.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { can, launch, pagePath, unable } from './browser.mjs';
import { browsersOwn, waitFor, waitForMenu } from './page.mjs';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

const site = () => join(dirname(pagePath()), 'site');
const FILES = {
  '/index.html': 'text/html; charset=utf-8',
  '/kubomat.webmanifest': 'application/manifest+json',
  '/kubomat.svg': 'image/svg+xml',
  '/service-worker.js': 'text/javascript; charset=utf-8',
};

// A server on this machine alone, on a port the system chooses: the
// folder's files and nothing else; every request it is asked recorded.
async function serve(files) {
  const asked = [];
  const server = createServer((request, response) => {
    asked.push(request.url);
    const path = request.url === '/' ? '/index.html' : request.url.split('?')[0];
    if (request.method !== 'GET' || !files[path]) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'content-type': files[path] });
    response.end(readFileSync(join(site(), path)));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    asked,
    origin: `http://127.0.0.1:${server.address().port}`,
    stop: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

test('the folder for a web server: installable, its own files alone, and playable offline once kept', async (t) => {
  if (unable(t, 'service-worker')) return;
  const server = await serve(FILES);
  // Another origin, which the page must never reach.
  const other = await serve({ '/probe.svg': 'image/svg+xml' });
  try {
    const page = await browser.newPage();
    const errors = [];
    // The policy's refusals of the other origin are expected; nothing else.
    const expected = (text) => browsersOwn(text) || text.includes(other.origin);
    page.on('pageerror', (error) => expected(error.message) || errors.push(error.message));
    page.on('console', (message) => {
      if (message.type() === 'error' && !expected(message.text())) errors.push(message.text());
    });
    await page.setViewport({ width: 960, height: 600 });
    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    await waitForMenu(page, 'Start Game');

    // The manifest, as the page names it and the server gives it.
    const named = await page.evaluate(() => ({
      manifest: document.querySelector('link[rel="manifest"]')?.getAttribute('href'),
      icon: document.querySelector('link[rel="icon"]')?.getAttribute('href'),
      policy: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
    }));
    assert.deepEqual([named.manifest, named.icon], ['kubomat.webmanifest', 'kubomat.svg']);
    const manifest = await (await fetch(`${server.origin}/${named.manifest}`)).json();
    assert.equal(manifest.name, 'KUBOMAT');
    assert.equal(manifest.start_url, './');
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
    for (const icon of manifest.icons) {
      const response = await fetch(new URL(icon.src, `${server.origin}/`));
      assert.equal(response.status, 200, icon.src);
      assert.equal(response.headers.get('content-type'), icon.type);
    }
    // The policy: requests to its own origin for these alone, nothing else.
    const directives = Object.fromEntries(named.policy.split(';').map((d) => d.trim().split(/\s+/))
      .map(([name, ...values]) => [name, values]));
    assert.deepEqual(directives['default-src'], ["'none'"]);
    for (const name of ['manifest-src', 'img-src', 'worker-src']) assert.deepEqual(directives[name], ["'self'"], name);
    assert.equal(directives['connect-src'], undefined, 'no fetch from the page itself');

    // The worker, running and in charge of the page, with the files kept.
    await waitFor(page, 'the worker in charge of the page', () => navigator.serviceWorker.controller !== null);
    const kept = await page.evaluate(async () => {
      const names = await caches.keys();
      const cache = await caches.open(names[0]);
      return { names, files: (await cache.keys()).map((r) => new URL(r.url).pathname).sort() };
    });
    assert.equal(kept.names.length, 1);
    assert.deepEqual(kept.files, ['/', '/index.html', '/kubomat.svg', '/kubomat.webmanifest']);
    if (can('cdp')) {
      // Chromium's own verdict: the manifest read without error, the page installable.
      const session = await page.createCDPSession();
      const read = await session.send('Page.getAppManifest');
      assert.deepEqual(read.errors, []);
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      await session.detach();
    }

    // The policy keeps the page from any other origin, whatever it tries.
    await page.evaluate((origin) => {
      const image = new Image();
      image.src = `${origin}/probe.svg`;
      document.body.appendChild(image);
      fetch(`${origin}/probe.svg`).catch(() => {});
    }, other.origin);
    // Its own server, for its own files alone.
    const own = new Set(['/', ...Object.keys(FILES)]);
    assert.deepEqual(server.asked.filter((url) => !own.has(url)), [], 'only the folder\'s files asked for');

    // The server gone: the page comes back from what the worker kept, and plays.
    await server.stop();
    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    await waitForMenu(page, 'Start Game');
    await page.keyboard.press('ArrowDown');
    await waitForMenu(page, 'Quit!');
    assert.deepEqual(other.asked, [], 'nothing asked of another origin');
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await server.stop().catch(() => {});
    await other.stop();
  }
});
