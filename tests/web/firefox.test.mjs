// The web build in a second browser engine: Debian's firefox-esr, driven by puppeteer-core
// over WebDriver BiDi, as the same phone (390 x 844 CSS pixels at 3x, touch). The page loads
// with no console error, the tutorial's three moves are made by touch and leave the board and
// score the headless runner leaves for the same seed and moves, and the crown's sparkle, drawn
// in part over the frames before it, shows what the same frame drawn whole shows. Headless
// Firefox has no WebGL, so it runs in a window on an Xvfb of its own when no display is given.
// Screenshots are kept in build/web-test/shots/ as firefox-*.png.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web); skipped, saying so,
// only where firefox-esr is not installed (scripts/setup --web-test installs it).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { frameDecodedBothWays, frameDrawnBothWays, gameOf, largestDifference, phone, root,
         runnerGame, seed, sleep, startServer, swipePath, tutorialMoves as moves, waitForGameTime,
         waitForPartDrawn, webState } from './support.mjs';

const firefox = '/usr/bin/firefox-esr';
const shots = path.join(root, 'build/web-test/shots');

function isInstalled(file) {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// An X server on a free display, which Xvfb picks and writes to its standard output.
function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
    xvfb.on('error', e => reject(new Error(`Xvfb cannot start (${e.message}; scripts/setup installs it)`)));
    xvfb.on('exit', code => reject(new Error(`Xvfb stopped (${code})`)));
    let out = '';
    xvfb.stdout.on('data', chunk => {
      out += chunk;
      const found = /^(\d+)\n/.exec(out);
      if (found) resolve({ xvfb, display: `:${found[1]}` });
    });
  });
}

// The finger: puppeteer's touchscreen sends WebDriver BiDi pointer actions of type "touch",
// which Firefox turns into real touchstart, touchmove and touchend events on the canvas (and
// pointer events of type touch, with no mouse events after them), as a phone's finger does.
async function swipe(page, row, col, cells) {
  const [from, ...steps] = await swipePath(page, row, col, cells);
  await page.touchscreen.touchStart(from.x, from.y);
  await sleep(50);
  for (const p of steps) {
    await page.touchscreen.touchMove(p.x, p.y);
    await sleep(20);
  }
  await page.touchscreen.touchEnd();
}

const skip = !isInstalled(firefox) && `${firefox} is not installed (scripts/setup --web-test installs it)`;

test('the tutorial by touch in firefox-esr ends on the runner\'s board', { skip, timeout: 180000 },
     async t => {
  mkdirSync(shots, { recursive: true });
  const expected = runnerGame(moves);
  assert.equal(expected.tutorialFinished, true, 'the runner finishes the tutorial');

  // Undone last first: the browser closes before its X server goes.
  const cleanups = [];
  t.after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });
  const { server, url } = await startServer(path.join(root, 'build/web'));
  cleanups.push(() => server.kill());
  let display = process.env.DISPLAY;
  if (!display) {
    const x = await startXvfb();
    cleanups.push(() => x.xvfb.kill());
    display = x.display;
  }
  const puppeteer = createRequire(path.join(root, 'build/web-test/'))('puppeteer-core');
  // A fresh profile of puppeteer's own, removed when the browser closes; touch events on, as
  // a phone has them (desktop Firefox turns them on only with a touch screen attached).
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: firefox, headless: false,
    env: { ...process.env, DISPLAY: display },
    extraPrefsFirefox: { 'dom.w3c_touch_events.enabled': 1 },
  });
  cleanups.push(() => browser.close());
  const page = await browser.newPage();
  await page.setViewport({ ...phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(e.message));
  const shot = name => page.screenshot({ path: path.join(shots, `firefox-${name}.png`) });

  await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
  await waitForGameTime(page, -1, 6);  // as the runner's first advance
  const canvas = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return [c.width, c.height];
  });
  assert.deepEqual(canvas, [phone.width * 3, phone.height * 3], 'the canvas is at 3x');
  await shot('1-tutorial');

  for (const [row, col, cells] of moves) {
    await swipe(page, row, col, cells);
    await waitForGameTime(page, (await webState(page)).time, 3);
  }
  await shot('2-played');
  assert.deepEqual(gameOf(await webState(page)), expected);

  // The pictures Firefox decoded draw as the game's own decoding of their files, but for its
  // premultiplying, which rounds a level or two apart where a picture is see-through.
  const { byBrowser, byGame, pictures } = await frameDecodedBothWays(page, () => page.screenshot());
  assert.ok(pictures > 10, `Firefox decoded ${pictures} of the game's pictures`);
  const apart = await largestDifference(page, byBrowser, byGame);
  if (apart > 2) {
    writeFileSync(path.join(shots, 'firefox-pictures-by-browser.png'), byBrowser);
    writeFileSync(path.join(shots, 'firefox-pictures-by-game.png'), byGame);
    assert.fail(`the browser's pictures draw up to ${apart} levels from the game's decoding ` +
                '(both in build/web-test/shots/)');
  }

  // The sparkle, redrawn in part over the frames before, shows the pixels of that frame drawn
  // whole.
  for (let i = 0; i < 2; ++i) {
    await waitForPartDrawn(page, 2500);
    const { inPart, whole } = await frameDrawnBothWays(page, () => page.screenshot());
    if (!inPart.equals(whole)) {
      writeFileSync(path.join(shots, `firefox-sparkle-${i}-in-part.png`), inPart);
      writeFileSync(path.join(shots, `firefox-sparkle-${i}-whole.png`), whole);
      assert.fail(`sparkle ${i}: the frame drawn in part is not the frame drawn whole (both in ` +
                  'build/web-test/shots/)');
    }
    await waitForGameTime(page, (await webState(page)).time, 0.5);
  }
  assert.deepEqual(errors, []);
});
