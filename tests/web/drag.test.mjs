// A drag the phone takes away: on a phone (390 x 844 CSS pixels at 3x, touch) a bar is taken
// and slid most of a cell, then the system cancels the touch (touchcancel, as a back swipe or
// the notification shade does), or the page is hidden under the finger (an app switch). Each
// time the bar goes back on the cells it was taken from, with nothing due, and the next touch
// moves the bar it touches. A screenshot of the held bar and of the board after the cancel is
// kept in build/web-test/shots/.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { chromium, findChromium, phone, root, seed, startServer, swipe, waitForGameTime,
         webState } from './support.mjs';

const shots = path.join(root, 'build/web-test/shots');

// A first launch with the tutorial done, so that any bar may be taken.
const tutorialDone = JSON.stringify({ format: 1, values: {
  hasOpen: { bool: true }, tutorialFinished: { bool: true },
  item_return: { int: 3 }, item_tip: { int: 3 } } });

// The last cell of a bar with an empty cell to its right.
function barWithRoomOnTheRight(board) {
  for (const [row, cells] of board.entries()) {
    for (let col = 0; col + 1 < cells.length; ++col) {
      if (cells[col] > 0 && cells[col + 1] === 0) return [row, col];
    }
  }
  throw new Error(`no bar can move right on ${JSON.stringify(board)}`);
}

test('a touch the phone takes away puts the bar back', async t => {
  mkdirSync(shots, { recursive: true });
  const { server, url } = await startServer(path.join(root, 'build/web'));
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: findChromium(), args });
  t.after(async () => {
    await browser.close();
    server.kill();
  });
  const context = await browser.newContext({
    viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  await context.addInitScript(store => {
    if (!localStorage.getItem('zelvonic.store')) localStorage.setItem('zelvonic.store', store);
  }, tutorialDone);
  const page = await context.newPage();
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(e.message));
  const touch = await context.newCDPSession(page);
  const shot = name => page.screenshot({ path: path.join(shots, name + '.png') });
  const board = async () => (await webState(page)).board;
  const settle = async seconds => waitForGameTime(page, (await webState(page)).time, seconds);
  const setHidden = isHidden => page.evaluate(hidden => {
    if (hidden) {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    } else {
      delete document.hidden;
      delete document.visibilityState;
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }, isHidden);

  await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
  await waitForGameTime(page, -1, 8);
  // The first rows in and every clearing done: the board stays as it is for a second.
  let before = await board();
  assert.ok(before, 'the game screen is open');
  for (let tries = 0; tries < 20; ++tries) {
    await settle(1);
    const now = await board();
    if (JSON.stringify(now) === JSON.stringify(before)) break;
    before = now;
  }
  const [row, col] = barWithRoomOnTheRight(before);
  const { cells } = await webState(page);
  const [x, y] = cells[row][col];
  const cell = cells[row][1][0] - cells[row][0][0];
  const finger = p => [{ x: p, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];

  // Taken and slid most of a cell to the right: let go here, it would land a cell over.
  const takeAndSlide = async () => {
    await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: finger(x) });
    for (let i = 1; i <= 8; ++i) {
      await page.waitForTimeout(20);
      await touch.send('Input.dispatchTouchEvent',
                       { type: 'touchMove', touchPoints: finger(x + cell * 0.8 * i / 8) });
    }
    await settle(0.1);
    assert.equal((await board())[row][col], 0, 'the held bar is off the grid');
  };
  const cutOffs = [
    ['touchcancel', async () => {
      await touch.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    }],
    ['the page hidden mid-drag', async () => {
      await setHidden(true);
      await setHidden(false);
      // The finger lifts later, on a page that has let it go.
      await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }],
  ];
  for (const [i, [what, cutOff]] of cutOffs.entries()) {
    await takeAndSlide();
    if (i === 0) await shot('drag-held');
    await cutOff();
    await settle(1);
    if (i === 0) await shot('drag-cancelled');
    assert.deepEqual(await board(), before, `after ${what} the bar is back and nothing came in`);
  }

  // The next touch is a touch of its own: the same slide, lifted, is a move.
  await swipe(touch, page, row, col, 1);
  await settle(1);
  assert.notDeepEqual(await board(), before, 'the slide after the cancels moved the bar');
  assert.deepEqual(errors, [], 'no console error');
});
