// A board at rest on a phone (390 x 844 CSS pixels at 3x, touch): the game steps on every
// animation frame but draws only the frames that change what shows (the crown's sparkle, now
// and then), the canvas keeps showing the board meanwhile, a page made visible again draws, and
// a drag draws on every frame. The frames drawn in part (the sparkle, a bar dragged) show the
// pixels a whole redraw of the same frame shows, and the pictures the browser decoded show the
// pixels of the game's own decoding. Screenshots of the board at rest and after the page came
// back are kept in build/web-test/shots/.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { barWithRoomOnTheRight, frameDecodedBothWays, frameDrawnBothWays, openPhone, phonePage,
         root, seed, storeAtFirstLaunch, tutorialDone, waitForGameTime, waitForPartDrawn,
         webState } from './support.mjs';

const shots = path.join(root, 'build/web-test/shots');

test('a board at rest draws only what changes', async t => {
  mkdirSync(shots, { recursive: true });
  const { context, url } = await openPhone(t);
  await storeAtFirstLaunch(context, tutorialDone);
  const { page, errors, touch } = await phonePage(context);
  const frames = () => page.evaluate(() => ({
    stepped: Module._zelvonic_frames_stepped(), drawn: Module._zelvonic_frames_drawn() }));
  // Frames stepped and drawn over `seconds` of game time.
  const over = async (seconds, during = async () => {}) => {
    const from = await frames();
    const since = (await webState(page)).time;
    await during();
    await waitForGameTime(page, since, seconds);
    const to = await frames();
    return { stepped: to.stepped - from.stepped, drawn: to.drawn - from.drawn };
  };
  // The share of the canvas's pixels that are not black, from a screenshot.
  const lit = async name => {
    const png = await page.screenshot({ path: path.join(shots, name + '.png') });
    return page.evaluate(async data => {
      const image = await createImageBitmap(new Blob([new Uint8Array(data)]));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const px = g.getImageData(0, 0, image.width, image.height).data;
      let shown = 0;
      for (let i = 0; i < px.length; i += 4) shown += px[i] + px[i + 1] + px[i + 2] > 30;
      return shown / (px.length / 4);
    }, [...png]);
  };

  await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
  await waitForGameTime(page, -1, 12);
  assert.ok((await webState(page)).board, 'the game screen is open');

  const rest = await over(4);
  assert.ok(rest.stepped >= 200, `${rest.stepped} frames stepped in 4 s of game`);
  assert.ok(rest.drawn < rest.stepped / 2,
            `at rest ${rest.drawn} of ${rest.stepped} frames drawn (the sparkle's only)`);
  assert.ok(await lit('rest') > 0.5, 'the canvas still shows the board at rest');

  // Hidden and shown again: the page draws in the frames that follow.
  const shownAgain = await page.evaluate(() => new Promise(resolve => {
    const before = Module._zelvonic_frames_drawn();
    Object.defineProperty(document, 'hidden', { value: true, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
    const after = () => resolve(Module._zelvonic_frames_drawn() - before);
    requestAnimationFrame(() => requestAnimationFrame(after));
  }));
  assert.ok(shownAgain >= 1, 'a page made visible draws');
  assert.ok(await lit('rest-shown-again') > 0.5, 'the canvas shows the board again');

  // A bar held and moved to and fro draws on (nearly) every frame it moves.
  const { board, cells } = await webState(page);
  const [row, col] = barWithRoomOnTheRight(board);
  const [x, y] = cells[row][col];
  const finger = p => [{ x: p, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: finger(x) });
  let moves = 0;
  const drag = await over(0.5, async () => {
    for (let i = 0; i < 30; ++i, ++moves) {
      await touch.send('Input.dispatchTouchEvent',
                       { type: 'touchMove', touchPoints: finger(x + (i % 2 ? 20 : 0)) });
      await page.waitForTimeout(30);
    }
  });
  await touch.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  t.diagnostic(`at rest ${rest.drawn}/${rest.stepped} frames drawn, dragging ` +
               `${drag.drawn}/${drag.stepped} (${moves} moves)`);
  assert.ok(drag.drawn >= moves / 2, `a drag of ${moves} moves drew ${drag.drawn} frames`);
  assert.deepEqual(errors, [], 'no console error');
});

test('frames drawn in part show what a whole redraw shows', async t => {
  mkdirSync(shots, { recursive: true });
  const { context, url } = await openPhone(t);
  await storeAtFirstLaunch(context, tutorialDone);
  const { page, errors, touch } = await phonePage(context);
  // The frame now on the canvas, made of parts, against the same frame drawn whole.
  const check = async what => {
    const { inPart, whole } = await frameDrawnBothWays(page, () => page.screenshot());
    if (!inPart.equals(whole)) {
      writeFileSync(path.join(shots, `${what}-in-part.png`), inPart);
      writeFileSync(path.join(shots, `${what}-whole.png`), whole);
      assert.fail(`${what}: the frame drawn in part is not the frame drawn whole (both in ` +
                  'build/web-test/shots/)');
    }
  };
  await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
  await waitForGameTime(page, -1, 12);
  // The pictures the browser decoded draw as the game's own decoding of their files.
  const { byBrowser, byGame, pictures } = await frameDecodedBothWays(page, () => page.screenshot());
  assert.ok(pictures > 10, `the browser decoded ${pictures} of the game's pictures`);
  if (!byBrowser.equals(byGame)) {
    writeFileSync(path.join(shots, 'pictures-by-browser.png'), byBrowser);
    writeFileSync(path.join(shots, 'pictures-by-game.png'), byGame);
    assert.fail('the browser\'s pictures do not draw as the game decodes them (both in ' +
                'build/web-test/shots/)');
  }
  // The sparkle, twice at a size that shows.
  for (let i = 0; i < 2; ++i) {
    await waitForPartDrawn(page, 2500);
    await check(`sparkle-${i}`);
    await waitForGameTime(page, (await webState(page)).time, 0.5);
  }
  // A bar held and moved: its row redrawn, the rest of the board kept.
  const { board, cells } = await webState(page);
  const [row, col] = barWithRoomOnTheRight(board);
  const [x, y] = cells[row][col];
  const finger = p => [{ x: p, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: finger(x) });
  let step = 0;
  const move = () => touch.send('Input.dispatchTouchEvent',
                                { type: 'touchMove', touchPoints: finger(x + 5 + (++step % 4) * 6) });
  for (let i = 0; i < 3; ++i) {
    await waitForPartDrawn(page, 1000, move);
    await waitForPartDrawn(page, 1000, move);
    await check(`drag-${i}`);
  }
  await touch.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
  assert.deepEqual(errors, [], 'no console error');
});
