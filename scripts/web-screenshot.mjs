// Takes the install dialog's picture of the game (apps/web/screenshot-phone.jpg): the web game
// of build/web on a phone in Debian's chromium, the tutorial played by touch, at 1.5x so the
// file stays small. Run it after scripts/build-web; the next build copies the new picture.
import path from 'node:path';

import { chromium, findChromium, phone, root, seed, startServer, swipe, tutorialMoves,
         waitForGameTime, webState } from '../tests/web/support.mjs';

const out = path.join(root, 'apps/web/screenshot-phone.jpg');
const { server, url } = await startServer(path.join(root, 'build/web'));
const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
const browser = await chromium.launch({ executablePath: findChromium(), args });
try {
  const context = await browser.newContext({ viewport: phone, deviceScaleFactor: 1.5,
                                             isMobile: true, hasTouch: true });
  const page = await context.newPage();
  const touch = await context.newCDPSession(page);
  await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
  let time = await waitForGameTime(page, -1, 6);
  for (const [row, col, cells] of tutorialMoves) {
    await swipe(touch, page, row, col, cells);
    time = await waitForGameTime(page, (await webState(page)).time, 3);
  }
  await page.screenshot({ path: out, type: 'jpeg', quality: 80 });
  console.log(`wrote ${out} at game time ${time.toFixed(1)} s`);
} finally {
  await browser.close();
  server.kill();
}
