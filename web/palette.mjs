// The text screen's sixteen colours for the page, read from the console's
// palette table (console/include/console/colours.h), the one place their
// values are written: the page's build and its tests read them here.
import { readFileSync } from 'node:fs';

const header = new URL('../console/include/console/colours.h', import.meta.url);

// The sixteen entries in order, each { name, hex } ("light_grey", "#aaaaaa").
export function readPalette(path = header) {
  const text = readFileSync(path, 'utf8');
  const table = text.match(/palette\{\{([\s\S]*?)\}\};/);
  if (!table) throw new Error(`no palette table in ${path}`);
  const entries = [...table[1].matchAll(/\{\s*"([a-z_]+)"\s*,\s*0x([0-9A-Fa-f]{6})\s*\}/g)]
    .map(([, name, hex]) => ({ name, hex: `#${hex.toLowerCase()}` }));
  if (entries.length !== 16) {
    throw new Error(`the palette table in ${path} has ${entries.length} entries, not 16`);
  }
  return entries;
}

// The style sheet's custom properties: each colour by its name
// (--light-grey), and --palette, all sixteen in order, for the page's
// script.
export function paletteStyle(entries = readPalette()) {
  const named = entries.map(({ name, hex }) => `  --${name.replaceAll('_', '-')}: ${hex};`);
  const all = `  --palette: ${entries.map(({ hex }) => hex).join(' ')};`;
  return `:root {\n${named.join('\n')}\n${all}\n}\n`;
}

// A colour's red, green and blue, 0 to 255: [170, 85, 0].
export function channels(hex) {
  const value = Number.parseInt(hex.slice(1), 16);
  return [value >> 16, (value >> 8) & 0xff, value & 0xff];
}

// A colour as the browser gives a computed colour: "rgb(170, 85, 0)".
export function cssRgb(hex) {
  return `rgb(${channels(hex).join(', ')})`;
}
