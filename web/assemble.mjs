// Writes the one self-contained page: the shell with its style, the
// program's module, its WebAssembly (in base64, as a data block the page
// script decodes) and the page script, each inline and each script and style
// allowed by its hash in the Content-Security-Policy, which lets nothing else
// in and no request out. The style begins with the text screen's colours,
// from the console's palette table (palette.mjs).
//
//   node assemble.mjs SHELL STYLE MODULE WASM PAGE OUTPUT
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

import { paletteStyle } from './palette.mjs';

const [shellPath, stylePath, modulePath, wasmPath, pagePath, outputPath] = process.argv.slice(2);
if (!outputPath) {
  console.error('usage: node assemble.mjs SHELL STYLE MODULE WASM PAGE OUTPUT');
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
const policy = [
  "default-src 'none'",
  `script-src ${hash(module)} ${hash(page)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const parts = { CSP: policy, STYLE: style, MODULE: module, WASM: wasm, PAGE: page };
const html = read(shellPath).replace(/@(CSP|STYLE|MODULE|WASM|PAGE)@/g, (_, name) => parts[name]);
writeFileSync(outputPath, html);
