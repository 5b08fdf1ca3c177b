import { launch, pageUrl } from './browser.mjs';
const browser = await launch();
const cases = [['desk', 960, 600, 1, false], ['wide', 1280, 720, 1, false], ['phone', 390, 844, 3, true], ['land', 844, 390, 3, true], ['tablet', 768, 1024, 2, true]];
for (const [name, width, height, dpr, touch] of cases) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.emulate({ viewport: { width, height, deviceScaleFactor: dpr, isMobile: touch, hasTouch: touch }, userAgent: touch ? 'Mozilla/5.0 (Linux; Android 14) Mobile Chrome' : (await browser.userAgent()) });
  await page.goto(pageUrl());
  await page.waitForFunction(() => window.kubomatScreen && kubomatScreen.text(18).includes('Start Game'), { timeout: 10000 }).catch(e => errors.push('timeout'));
  await page.screenshot({ path: `/tmp/webwork/${name}.png` });
  console.log(name, errors, await page.evaluate(() => kubomatScreen.announced()));
  await page.close();
}
await browser.close();
