// Two tabs of the game in one browser (390 x 844 CSS pixels at 3x, touch): the first plays and
// saves; the second says the game is open in another tab and saves nothing, even on its way to
// the background. Its "Play here" moves the game: the first tab saves, says the game is
// elsewhere and saves nothing more, and the second loads again, playing the saved game.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web and the release build).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { gameOf, openPhone, root, seed, waitForGameTime, webState } from './support.mjs';

const shots = path.join(root, 'build/web-test/shots');
const stored = page => page.evaluate(() => localStorage.getItem('zelvonic.store'));
const noteShows = page => page.evaluate(() => !document.getElementById('elsewhere').hidden);
const hide = page => page.evaluate(() => window.dispatchEvent(new Event('pagehide')));

test('one tab plays and saves; another can take the game over', async t => {
  mkdirSync(shots, { recursive: true });
  const { context, url } = await openPhone(t);
  const address = `${url}?seed=${seed}&no-ads&virtual-time`;
  const errors = [];
  const open = async () => {
    const page = await context.newPage();
    page.on('pageerror', e => errors.push(e.message));
    await page.goto(address);
    return page;
  };

  const first = await open();
  await waitForGameTime(first, -1, 7);
  assert.equal(await noteShows(first), false, 'the first tab plays');
  await hide(first);
  const saved = await stored(first);
  assert.ok(saved, 'the playing tab saves');
  await first.evaluate(() => window.dispatchEvent(new Event('pageshow')));

  const second = await open();
  await second.waitForFunction(() => window.Module && Module.calledRun, null, { timeout: 120000 });
  assert.equal(await noteShows(second), true, 'the second tab says where the game is');
  assert.match(await second.textContent('#elsewhere'), /open in another tab/);
  await second.screenshot({ path: path.join(shots, 'tabs-1-elsewhere.png') });
  await hide(second);
  assert.equal(await stored(second), saved, 'a tab that is not playing saves nothing');

  // The game moves to the second tab.
  await second.tap('#play-here');
  await first.waitForFunction(() => !document.getElementById('elsewhere').hidden, null,
                              { timeout: 30000 });
  await second.waitForFunction(() => window.Module && Module.calledRun && Module.isPlayingTab,
                               null, { timeout: 120000 });
  assert.equal(await noteShows(second), false, 'the second tab plays now');
  const handed = gameOf(await webState(first));
  await waitForGameTime(second, -1, 7);
  assert.deepEqual(gameOf(await webState(second)).board, handed.board,
                   'it plays on from the game the first tab saved');
  await first.screenshot({ path: path.join(shots, 'tabs-2-moved.png') });
  await hide(second);
  const now = await stored(second);
  await hide(first);
  assert.equal(await stored(first), now, 'the tab the game left saves nothing more');
  assert.deepEqual(errors, []);
});
