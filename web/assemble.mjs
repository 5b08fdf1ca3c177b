// Writes the one self-contained page: the shell with its style, the
// program's module, its WebAssembly (in base64, as a data block the page
// script decodes) and the page script, each inline and each script and style
// allowed by its hash in the Content-Security-Policy, which lets nothing else
// in and no request out. The style begins with the text screen's colours,
// from the console's palette table (palette.mjs).
//
// With --site, also the folder for a web server: the same page as
// index.html, with a web app manifest, the icon and a worker that keeps the
// page for playing offline. Its policy allows those three of its own
// origin, and still nothing from anywhere else.
//
//   node assemble.mjs SHELL STYLE MODULE WASM PAGE OUTPUT [--site DIR MANIFEST WORKER ICON]
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { paletteStyle, readPalette } from './palette.mjs';

const [shellPath, stylePath, modulePath, wasmPath, pagePath, outputPath, ...rest] = process.argv.slice(2);
const site = rest[0] === '--site' ? rest.slice(1) : null;
if (!outputPath || (rest.length > 0 && (!site || site.length !== 4))) {
  console.error('usage: node assemble.mjs SHELL STYLE MODULE WASM PAGE OUTPUT [--site DIR MANIFEST WORKER ICON]');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
// The colours first, as custom properties the style and the script use.
const style = paletteStyle() + read(stylePath);
const module = read(modulePath);
const page = read(pagePath);
const wasm = readFileSync(wasmPath).toString('base64');
for (const [name, text] of [['module', module], ['page script', page]]) {
  if (/<\/script/i.test(text)) throw new Error(`the ${name} holds "</script", which would end it early`);
}
if (/<\/style/i.test(style)) throw new Error('the style holds "</style", which would end it early');

const hash = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const policy = (own) => [
  "default-src 'none'",
  `script-src ${hash(module)} ${hash(page)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  ...own,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// The page with its policy and the head's further lines (each ending in a
// newline, or none).
const html = (csp, head) => {
  const parts = { CSP: csp, STYLE: style, MODULE: module, WASM: wasm, PAGE: page };
  return read(shellPath).replace('@HEAD@\n', () => head)
    .replace(/@(CSP|STYLE|MODULE|WASM|PAGE)@/g, (_, name) => parts[name]);
};
writeFileSync(outputPath, html(policy([]), ''));

if (site) {
  const [dir, manifestPath, workerPath, iconPath] = site;
  mkdirSync(dir, { recursive: true });
  // The page's own black, from the palette, for the browser's frame and
  // the splash of an installed page.
  const black = readPalette().find(({ name }) => name === 'black').hex;
  const manifest = JSON.stringify(
    { ...JSON.parse(read(manifestPath)), background_color: black, theme_color: black }, null, 2) + '\n';
  const index = html(policy(["manifest-src 'self'", "img-src 'self'", "worker-src 'self'"]),
    '<link rel="manifest" href="kubomat.webmanifest">\n' +
    '<link rel="icon" href="kubomat.svg" type="image/svg+xml">\n' +
    `<meta name="theme-color" content="${black}">\n` +
    '<meta name="kubomat-worker" content="service-worker.js">\n');
  writeFileSync(join(dir, 'index.html'), index);
  // The worker keeps the files of this build: a new build, a new version.
  const version = createHash('sha256').update(index).update(manifest).update(read(iconPath))
    .digest('hex').slice(0, 16);
  writeFileSync(join(dir, 'service-worker.js'), read(workerPath).replace('@VERSION@', version));
  writeFileSync(join(dir, 'kubomat.webmanifest'), manifest);
  copyFileSync(iconPath, join(dir, 'kubomat.svg'));
}
