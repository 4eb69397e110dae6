// The web build in Debian's chromium as a phone (390 x 844 CSS pixels at 3x, touch): the page
// loads with no console error, the loading screen passes, the tutorial's three moves are made
// by touch and leave the board the headless runner leaves for the same seed and moves, and a
// reload finds the tutorial finished and the saved game whole; the page is installable (its
// manifest and icons); the feedback form's page inputs take a tap and typing, and its comment
// reaches a local statistics server; with the network cut a reload still starts and plays
// (the service worker's cache); the reports reach the server with their exact paths; and a
// new build's worker replaces the cached files. A screenshot of each step is kept in
// build/web-test/shots/.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import http from 'node:http';
import { createRequire } from 'node:module';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'build/web-test/'));
const { chromium } = require('playwright-core');

const shots = path.join(root, 'build/web-test/shots');
const sim = path.join(root, 'build/release/apps/sim/zelvonic-sim');
const seed = 7;
const phone = { width: 390, height: 844 };
const designWidth = 720;  // world points across the screen on a phone taller than 16:9

// The tutorial's moves as the runner takes them: the bar over (row, col), moved by cells.
const moves = [[1, 0, 2], [3, 6, -2], [0, 0, 2]];
// Where a cell's centre is in world points (the board's left edge, its bottom row, 75 a cell).
const cellWorld = (row, col) => ({ x: 97.5 + 75 * col, y: 436 + 75 * row });
// World points (origin bottom left) to CSS pixels (origin top left).
const toCss = ({ x, y }) => {
  const scale = phone.width / designWidth;
  return { x: x * scale, y: phone.height - y * scale };
};

function findChromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        const candidate = path.join(dir, name);
        execFileSync('test', ['-x', candidate]);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on PATH (scripts/setup installs it)');
}

// The statistics server: every request's path as it arrives, answered with the CORS header
// a page from another origin needs.
function startStatsServer() {
  return new Promise(resolve => {
    const paths = [];
    const server = http.createServer((request, response) => {
      paths.push(request.url);
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' });
      response.end('ok');
    });
    server.listen(0, '127.0.0.1', () =>
      resolve({ server, paths, url: `http://127.0.0.1:${server.address().port}/stats` }));
  });
}

// Waits until the statistics server has a request whose path starts with `prefix`.
async function waitForReport(page, paths, prefix) {
  const end = Date.now() + 60000;
  for (;;) {
    const found = paths.find(p => p.startsWith(prefix));
    if (found) return found;
    assert.ok(Date.now() < end, `no report ${prefix} arrived; the server had ${paths.join(' ')}`);
    await page.waitForTimeout(100);
  }
}

// One finger down and up at a point in CSS pixels.
async function tap(touch, page, { x, y }) {
  const point = [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
  await page.waitForTimeout(80);
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

function startServer(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(root, 'scripts/serve-web.py'), folder, '0']);
    server.on('error', reject);
    server.stdout.on('data', chunk => {
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (found) resolve({ server, url: found[0] });
    });
    server.stderr.on('data', chunk => process.stderr.write(chunk));
  });
}

// The runner's state after the same moves.
function runnerDump() {
  const script = ['advance 6', ...moves.flatMap(([r, c, n]) => [`drag ${r} ${c} ${n}`, 'advance 3']),
                  'background', 'dump', ''].join('\n');
  const out = execFileSync(sim, ['--seed', String(seed)], { input: script }).toString();
  const dump = JSON.parse(out.trim().split('\n').filter(l => l.startsWith('{')).pop());
  return gameOf(dump);
}

const gameOf = s => s.board && { board: s.board, score: s.score, gameState: s.gameState,
                           tutorialFinished: s.tutorialFinished };

// The page's game time and game screen, through the shell's test hook.
const webState = page => page.evaluate(() => {
  if (!window.Module || !Module.calledRun) return { time: -1 };
  Module._zelvonic_test_state();
  return Module.testState;
});
const webGame = page => webState(page).then(gameOf);

// Waits until the game's own clock has run `seconds` past `since` (the page's frames are slow
// under a software renderer, so wall time says little).
async function waitForGameTime(page, since, seconds) {
  const end = Date.now() + 120000;
  for (;;) {
    const { time } = await webState(page);
    if (since >= 0 && time >= since + seconds) return time;
    if (since < 0 && time >= seconds) return time;
    assert.ok(Date.now() < end, `the game's clock stopped at ${time} s`);
    await page.waitForTimeout(100);
  }
}
const gameTime = page => webState(page).then(s => s.time);

const savedGame = store => Object.fromEntries(Object.entries(store)
  .filter(([k]) => k.startsWith('savedata') || k === 'savedScore' || k === 'highScore'));

async function webStore(page) {
  const text = await page.evaluate(() => localStorage.getItem('zelvonic.store'));
  if (!text) return {};
  const values = JSON.parse(text).values;
  return Object.fromEntries(Object.entries(values).map(([k, v]) => [k, Object.values(v)[0]]));
}

// One finger from a cell's centre, sideways by `cells`, a frame or so a step, then lifted.
async function swipe(touch, page, row, col, cells) {
  const from = toCss(cellWorld(row, col));
  const to = toCss({ x: cellWorld(row, col).x + 75 * cells, y: cellWorld(row, col).y });
  const point = p => [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  await page.waitForTimeout(50);
  const steps = 12;
  for (let i = 1; i <= steps; ++i) {
    const p = { x: from.x + (to.x - from.x) * i / steps, y: from.y };
    await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await page.waitForTimeout(20);
  }
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

test('the game on a phone, by touch', async t => {
  mkdirSync(shots, { recursive: true });
  const expected = runnerDump();
  assert.equal(expected.tutorialFinished, true, 'the runner finishes the tutorial');

  // A copy of the build is served, so that a step can put a new build in its place.
  const served = mkdtempSync(path.join(root, 'build/web-test/served-'));
  cpSync(path.join(root, 'build/web'), served, { recursive: true });
  const { server, url } = await startServer(served);
  const stats = await startStatsServer();
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: findChromium(), args });
  t.after(async () => {
    await browser.close();
    server.kill();
    stats.server.close();
    rmSync(served, { recursive: true, force: true });
  });
  const context = await browser.newContext({
    viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  const errors = [];
  // With the network cut, the reports the game sends fail as they should.
  let isOffline = false;
  const isReport = text => isOffline && text.includes(stats.url);
  page.on('console', m => {
    if (m.type() === 'error' && !isReport(m.text() + ' ' + m.location().url)) errors.push(m.text());
    if (m.type() === 'warning' && !m.text().startsWith('[.WebGL')) console.log('  page:', m.text());
  });
  page.on('pageerror', e => errors.push(e.message));
  page.on('requestfailed', r => {
    if (!isReport(r.url())) errors.push(`request failed: ${r.url()}`);
  });
  const touch = await context.newCDPSession(page);
  const shot = name => page.screenshot({ path: path.join(shots, name + '.png') });
  const save = () => page.evaluate(() => window.dispatchEvent(new Event('pagehide')));

  await t.test('the page loads and the loading screen passes', async () => {
    await page.goto(`${url}?seed=${seed}&no-ads&virtual-time&stats-url=${encodeURIComponent(stats.url)}`);
    await page.waitForTimeout(1500);
    await shot('01-loading');
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return [c.width, c.height];
    });
    assert.deepEqual(canvas, [phone.width * 3, phone.height * 3], 'the canvas is at 3x');
    // Turned sideways and back: the canvas follows the viewport each time.
    for (const size of [{ width: 844, height: 390 }, phone]) {
      await page.setViewportSize(size);
      await page.waitForTimeout(300);
      const turned = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return [c.width, c.height];
      });
      assert.deepEqual(turned, [size.width * 3, size.height * 3]);
    }
    await waitForGameTime(page, -1, 6);  // as the runner's first advance
    assert.ok(await webGame(page), 'the game screen is open');
    assert.equal((await webStore(page)).hasOpen, true);
    await shot('02-tutorial');
  });

  await t.test('the page is installable: its manifest parses and its icons load', async () => {
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const answer = await fetch(link.href);
      const json = await answer.json();
      const icons = await Promise.all(json.icons.map(icon => new Promise(resolve => {
        const image = new Image();
        image.onload = () => resolve({ ...icon, width: image.naturalWidth, height: image.naturalHeight });
        image.onerror = () => resolve({ ...icon, width: 0, height: 0 });
        image.src = new URL(icon.src, link.href).href;
      })));
      return { ...json, icons, type: answer.headers.get('content-type') };
    });
    assert.equal(manifest.type, 'application/manifest+json');
    assert.equal(manifest.name, 'Zelvonic');
    assert.ok(manifest.short_name);
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    for (const size of [192, 512]) {
      const icon = manifest.icons.find(i => i.sizes === `${size}x${size}`);
      assert.ok(icon, `an icon of ${size} pixels`);
      assert.deepEqual([icon.width, icon.height], [size, size], `${icon.src} is ${size} pixels`);
    }
  });

  await t.test('the tutorial is played by touch and the board is the runner\'s', async () => {
    for (const [i, [row, col, cells]] of moves.entries()) {
      await swipe(touch, page, row, col, cells);
      await waitForGameTime(page, await gameTime(page), 3);
      await shot(`0${3 + i}-move-${i + 1}`);
    }
    const sound = await page.evaluate(() => Module.zAudio && Module.zAudio.ctx &&
                                             [Module.zAudio.ctx.state, Module.zAudio.nextId - 1]);
    assert.equal(sound[0], 'running', 'sound runs after the first touch');
    assert.ok(sound[1] > 0, 'effects were played');
    assert.deepEqual(await webGame(page), expected);
    await save();
    assert.equal((await webStore(page)).tutorialFinished, true);
  });

  await t.test('a reload finds the tutorial finished and the game whole', async () => {
    const playing = 5;  // GAME_PLAYING
    await page.reload();
    await waitForGameTime(page, -1, 7);
    await shot('06-reloaded');
    const game = await webGame(page);
    assert.equal(game.tutorialFinished, true);
    assert.equal(game.gameState, playing);
    // Left at the background: the saved game is in localStorage, and a reload finds it there
    // as it was written and plays on from it.
    await save();
    const saved = savedGame(await webStore(page));
    assert.equal(Object.keys(saved).length, 10 * 8 + 2, 'the board and the score were saved');
    assert.equal(saved.savedScore, game.score);
    await page.reload();
    assert.deepEqual(savedGame(await webStore(page)), saved);
    await waitForGameTime(page, -1, 7);
    await shot('07-reloaded-again');
    const again = await webGame(page);
    assert.equal(again.gameState, playing);
    assert.ok(again.score >= saved.savedScore, 'the score goes on from the saved one');
  });

  await t.test('the feedback form: a tap on a field, typing, and the comment is sent', async () => {
    const stars = 2;
    await page.evaluate(s => Module._zelvonic_test_open_feedback(s), stars);
    await waitForGameTime(page, await gameTime(page), 1);  // the form has come in
    const fields = page.locator('input.zfield');
    assert.equal(await fields.count(), 2, 'a page input over each of the form\'s two fields');
    await shot('08-feedback');
    const typed = [['Too hard, but fun é', 'me@example.org']];
    for (const [i, text] of typed[0].entries()) {
      const box = await fields.nth(i).boundingBox();
      await tap(touch, page, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
      assert.equal(await page.evaluate(() => document.activeElement.id), `zfield-${i}`,
                   'the tap puts the keyboard on the field');
      await page.keyboard.type(text);
    }
    await shot('09-feedback-typed');
    const { sendButton } = await webState(page);
    assert.ok(sendButton, 'the form shows its send button');
    await tap(touch, page, { x: sendButton[0], y: sendButton[1] });
    const [comment, email] = typed[0].map(encodeURIComponent);
    const report = await waitForReport(page, stats.paths, '/stats/app/comment.php');
    assert.equal(report, `/stats/app/comment.php?app_type=18&version=1.0.0&star=${stars}` +
                         `&comment=${comment}&email=${email}`);
    await waitForGameTime(page, await gameTime(page), 2);  // the "sent" animation, then gone
    await shot('10-feedback-sent');
    assert.equal(await fields.count(), 0, 'the inputs go with the form');
  });

  await t.test('with the network cut, a reload starts and plays', async () => {
    const version = await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      return registration.active.scriptURL;
    });
    assert.match(version, /sw\.js$/);
    isOffline = true;
    await context.setOffline(true);
    await page.reload();
    await waitForGameTime(page, -1, 7);
    await shot('11-offline');
    const game = await webGame(page);
    assert.equal(game.gameState, 5);
    await context.setOffline(false);
    isOffline = false;
  });

  await t.test('statistics reports reach their server with their exact paths', async () => {
    // With the house ads on: a page back from the background after a while shows one, and
    // the game reports it.
    await page.goto(`${url}?seed=${seed}&virtual-time&stats-url=${encodeURIComponent(stats.url)}`);
    await waitForGameTime(page, -1, 7);
    await save();
    await page.waitForTimeout(3500);  // the wall clock's whole seconds: more than two
    await page.evaluate(() => window.dispatchEvent(new Event('pageshow')));
    const report = await waitForReport(page, stats.paths, '/stats/app/AdShow.php');
    await shot('12-house-ad');
    const device = (await webStore(page)).platform_device_id;
    assert.ok(device, 'the device has its id');
    assert.equal(report, `/stats/app/AdShow.php?app_type=18&virtual_device_id=` +
                         `${encodeURIComponent(device)}&version=1.0.0`);
    // Every report went to the server's own paths, none doubled its slashes or lost its query.
    for (const path of stats.paths) assert.match(path, /^\/stats\/app\/[A-Za-z]+\.php\?[^?#]+$/);
  });

  await t.test('an update replaces the old files', async () => {
    const cached = () => page.evaluate(async () => {
      const names = await caches.keys();
      const page = names.length === 1 &&
                   await (await caches.open(names[0])).match(new URL('index.html', location.href));
      return { names, page: page ? await page.text() : '' };
    });
    const before = await cached();
    assert.equal(before.names.length, 1, 'one build is cached');
    // A new build: another page, and its worker stamped with the new contents.
    const marker = '<!-- a new build -->';
    const index = path.join(served, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8') + marker + '\n');
    const files = JSON.parse(/const FILES = (\[.*\]);/.exec(readFileSync(path.join(served, 'sw.js'), 'utf8'))[1]);
    execFileSync('python3', [path.join(root, 'apps/web/stamp_offline.py'),
                             path.join(root, 'apps/web/sw.js'), served, ...files]);
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    const end = Date.now() + 30000;
    let after;
    for (;;) {
      after = await cached();
      if (after.names.length === 1 && after.names[0] !== before.names[0]) break;
      assert.ok(Date.now() < end, `the caches are ${after.names.join(', ')}`);
      await page.waitForTimeout(200);
    }
    assert.ok(after.page.includes(marker), 'the new page is cached');
    assert.ok(!before.page.includes(marker));
  });

  assert.deepEqual(errors, [], 'no console error');
});
