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

import { barWithRoomOnTheRight, openPhone, phonePage, root, seed, storeAtFirstLaunch, swipe,
         tutorialDone, waitForGameTime, webState } from './support.mjs';

const shots = path.join(root, 'build/web-test/shots');

test('a touch the phone takes away puts the bar back', async t => {
  mkdirSync(shots, { recursive: true });
  const { context, url } = await openPhone(t);
  await storeAtFirstLaunch(context, tutorialDone);
  const { page, errors, touch } = await phonePage(context);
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
