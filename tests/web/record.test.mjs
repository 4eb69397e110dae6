// A game recorded on the web page (?record) and played again by the runner: on a phone
// (390 x 844 CSS pixels at 3x, touch) on real frame times, the tutorial's three moves and two
// more, the last with the phone turned sideways, are made by touch, each followed by a trip
// to the background; the recording is
// downloaded with the page's button and the release build's zelvonic-sim plays it with a dump
// at every trip, which must show the board, score and state the page had there. The recording
// is kept as build/web-test/zelvonic-7.txt.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web and the release build).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { gameOf, openPhone, phone, phonePage, root, seed, sim, swipe, tutorialMoves as tutorial,
         waitForGameTime, webState } from './support.mjs';

// A move on a board: the last cell of a run of bars with an empty cell to its right, one
// cell right (cells hold the width of the bar over them, 0 when empty).
function moveOn(board) {
  for (const [row, cells] of board.entries()) {
    for (let col = 0; col + 1 < cells.length; ++col) {
      if (cells[col] > 0 && cells[col + 1] === 0) return [row, col, 1];
    }
  }
  throw new Error(`no bar can move right on ${JSON.stringify(board)}`);
}

// The runner's game at every `background` line of a recording (its own seed line overrides the
// runner's).
function replay(script) {
  const lines = script.split('\n').flatMap(l => (l === 'background' ? [l, 'dump'] : [l]));
  const out = execFileSync(sim, ['--seed', '1'], { input: lines.join('\n') + '\n' }).toString();
  return out.trim().split('\n').filter(l => l.startsWith('{')).map(l => gameOf(JSON.parse(l)));
}

test('a game recorded on the page plays again in the runner, move for move', async t => {
  const { context, url } = await openPhone(t, { acceptDownloads: true });
  const { page, errors, touch } = await phonePage(context);

  await page.goto(`${url}?seed=${seed}&no-ads&record`);
  await waitForGameTime(page, -1, 6);
  assert.ok(gameOf(await webState(page)), 'the game screen is open');

  // After each move, once the board has settled, a trip to the background: the recording
  // marks the place, and the page's game there is what the runner must have. The last move
  // is made with the phone turned sideways.
  const seen = [];
  const sideways = tutorial.length + 1;
  for (let i = 0; i <= sideways; ++i) {
    if (i === sideways) {
      await page.setViewportSize({ width: phone.height, height: phone.width });
      await waitForGameTime(page, (await webState(page)).time, 0.5);
      // Laid out again as a resized window: the board in the middle of the wide screen.
      const { cells } = await webState(page);
      assert.ok(Math.abs((cells[0][0][0] + cells[0][7][0]) / 2 - phone.height / 2) < 1,
                `the board's bottom row runs from ${cells[0][0][0]} to ${cells[0][7][0]}`);
    }
    const move = i < tutorial.length ? tutorial[i] : moveOn(gameOf(await webState(page)).board);
    await swipe(touch, page, ...move);
    await waitForGameTime(page, (await webState(page)).time, 3);
    await page.evaluate(() => window.dispatchEvent(new Event('pagehide')));
    seen.push(gameOf(await webState(page)));
    await page.evaluate(() => window.dispatchEvent(new Event('pageshow')));
    if (i > 0) assert.notDeepEqual(seen[i].board, seen[i - 1].board, `move ${i + 1} moved a bar`);
  }
  assert.equal(seen[tutorial.length - 1].tutorialFinished, true, 'the tutorial was played');
  await page.setViewportSize(phone);

  const [download] = await Promise.all([page.waitForEvent('download'), page.tap('#recording')]);
  assert.equal(download.suggestedFilename(), `zelvonic-${seed}.txt`);
  const file = path.join(root, 'build/web-test', download.suggestedFilename());
  await download.saveAs(file);
  const script = readFileSync(file, 'utf8');
  const frames = script.split('\n').filter(l => l.startsWith('frame '));
  assert.ok(frames.some(l => l !== 'frame 0.016667'), 'the frames have their real lengths');
  assert.match(script, /^start 1170x2532$/m, 'the screen at start, in device pixels');
  assert.match(script, /^frame-size 2532x1170$/m, 'the phone turned sideways');

  assert.deepEqual(replay(script), seen);
  assert.deepEqual(errors, [], 'no console error');
});
