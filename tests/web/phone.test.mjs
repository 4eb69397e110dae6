// The web build in Debian's chromium as a phone (390 x 844 CSS pixels at 3x, touch): the page
// loads with no console error, the loading screen passes, the tutorial's three moves are made
// by touch and leave the board the headless runner leaves for the same seed and moves, and a
// reload finds the tutorial finished and the saved game whole; the page is installable (its
// manifest and icons); the feedback form's page inputs take a tap and typing, and its comment
// reaches a local statistics server; with the network cut a reload still starts and plays
// (the service worker's cache); the reports reach the server with their exact paths; and a
// new build's worker replaces the cached files. Music and effects stop while the page is
// hidden and go on when it shows again; a full localStorage is logged once while the game
// plays on; the store page opens in a new tab with no opener, on the store host the page was
// given (a bad one is refused); and every phone shape from 3:4 to 9:21, and a phone turned
// sideways, shows the whole game on a sharp canvas. A screenshot of each step is kept in
// build/web-test/shots/.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { chromium, findChromium, gameOf, phone, root, runnerGame, seed, startServer, swipe,
         tutorialMoves as moves, waitForGameTime, webState } from './support.mjs';

const shots = path.join(root, 'build/web-test/shots');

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

const webGame = page => webState(page).then(gameOf);
// The boxes of nodes ("layout path", as the runner's press names them) in CSS pixels
// [left, top, width, height], with the visible area's and the board's cells'.
const webRects = (page, names) => page.evaluate(asked => {
  Module.testRects = asked;
  Module._zelvonic_test_state();
  Module.testRects = [];
  const { rects, visible, boardCells } = Module.testState;
  return { ...rects, visible, boardCells };
}, names);
const centre = ([x, y, w, h]) => ({ x: x + w / 2, y: y + h / 2 });

// The sound as Web Audio has it: the context's state and clock, the effects started so far,
// and whether the music has its source.
const webAudio = page => page.evaluate(() => {
  const a = Module.zAudio;
  return { state: a.ctx.state, clock: a.ctx.currentTime, effects: a.nextId - 1,
           music: !!(a.music && a.music.source && a.music.playing) };
});

// The page hidden or shown as a phone hides it (another app in front, the screen off):
// document.hidden says so and visibilitychange fires, once for each state given, in a row.
const setHidden = (page, ...states) => page.evaluate(list => {
  for (const isHidden of list) {
    if (isHidden) {
      Object.defineProperty(document, 'hidden', { value: true, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    } else {
      delete document.hidden;
      delete document.visibilityState;
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }
}, states);

const gameTime = page => webState(page).then(s => s.time);

const savedGame = store => Object.fromEntries(Object.entries(store)
  .filter(([k]) => k.startsWith('savedata') || k === 'savedScore' || k === 'highScore'));

async function webStore(page) {
  const text = await page.evaluate(() => localStorage.getItem('zelvonic.store'));
  if (!text) return {};
  const values = JSON.parse(text).values;
  return Object.fromEntries(Object.entries(values).map(([k, v]) => [k, Object.values(v)[0]]));
}

// The rating pop-up given three stars by touch, then its rate button: the store page's tab
// (its address, whether it has an opener) and what window.open was given.
async function rateForTheStore(page, context, touch) {
  await page.evaluate(() => {
    const open = window.open;
    window.openedWith = [];
    window.open = (...args) => {
      window.openedWith.push(args);
      return open.apply(window, args);
    };
  });
  await page.evaluate(() => Module._zelvonic_test_open_rating());
  await waitForGameTime(page, await gameTime(page), 0.1);
  const [star, rate] = ['rate Node_1/Node_2/Button_3', 'rate Node_1/Node_2/btn_rate_fivestar'];
  const rects = await webRects(page, [star, rate]);
  assert.ok(rects[star] && rects[rate], 'the rating pop-up has its buttons');
  await tap(touch, page, centre(rects[star]));
  await waitForGameTime(page, await gameTime(page), 0.1);
  const opened = context.waitForEvent('page', { timeout: 30000 });
  await tap(touch, page, centre(rects[rate]));
  const tab = await opened;
  await tab.waitForLoadState();
  const result = { url: tab.url(), hasOpener: await tab.evaluate(() => window.opener !== null),
                   openedWith: await page.evaluate(() => window.openedWith) };
  await tab.close();
  return result;
}

test('the game on a phone, by touch', async t => {
  mkdirSync(shots, { recursive: true });
  const expected = runnerGame(moves);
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
  // The store's pages, wherever a rating sends the player.
  await context.route(/^https:\/\/(store\.test|play\.google\.com)\//, route =>
    route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>store</title>' }));
  const page = await context.newPage();
  const errors = [];
  const logs = [];  // the page's console lines
  // With the network cut, the reports the game sends fail as they should.
  let isOffline = false;
  const isReport = text => isOffline && text.includes(stats.url);
  page.on('console', m => {
    logs.push(m.text());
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
  const show = () => page.evaluate(() => window.dispatchEvent(new Event('pageshow')));

  await t.test('the page loads and the loading screen passes', async () => {
    await page.goto(`${url}?seed=${seed}&no-ads&virtual-time&stats-url=${encodeURIComponent(stats.url)}` +
                    '&store-host=store.test');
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
      // Each picture's size and its top left pixel's alpha, or zeros if it does not load.
      const load = picture => new Promise(resolve => {
        const image = new Image();
        image.onload = () => {
          const canvas = document.createElement('canvas');
          canvas.width = canvas.height = 1;
          canvas.getContext('2d').drawImage(image, 0, 0);
          const corner = canvas.getContext('2d').getImageData(0, 0, 1, 1).data[3];
          resolve({ ...picture, width: image.naturalWidth, height: image.naturalHeight, corner });
        };
        image.onerror = () => resolve({ ...picture, width: 0, height: 0 });
        image.src = new URL(picture.src, link.href).href;
      });
      const icons = await Promise.all(json.icons.map(load));
      const screenshots = await Promise.all((json.screenshots || []).map(load));
      return { ...json, icons, screenshots, type: answer.headers.get('content-type') };
    });
    assert.equal(manifest.type, 'application/manifest+json');
    assert.equal(manifest.name, 'Zelvonic');
    assert.ok(manifest.short_name);
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.equal(manifest.id, './');
    // One icon for each purpose and size: a launcher's mask cuts the maskable one, which is
    // opaque to its corners, and shows the other as it is, transparent around its tile.
    for (const purpose of ['any', 'maskable']) {
      for (const size of [192, 512]) {
        const icon = manifest.icons.find(i => i.sizes === `${size}x${size}` && i.purpose === purpose);
        assert.ok(icon, `a ${purpose} icon of ${size} pixels`);
        assert.deepEqual([icon.width, icon.height], [size, size], `${icon.src} is ${size} pixels`);
        assert.equal(icon.corner, purpose === 'maskable' ? 255 : 0, `${icon.src}'s corner alpha`);
      }
    }
    const narrow = manifest.screenshots.filter(s => s.form_factor === 'narrow');
    assert.ok(narrow.length >= 1, 'a phone screenshot');
    for (const s of manifest.screenshots) {
      assert.equal(`${s.width}x${s.height}`, s.sizes, `${s.src} is as large as it says`);
      assert.ok(s.label, `${s.src} has a label`);
    }
    // The worker keeps every file the manifest names for the next visit.
    const files = JSON.parse(/const FILES = (\{.*\});/.exec(readFileSync(path.join(served, 'sw.js'), 'utf8'))[1]);
    for (const { src } of [...manifest.icons, ...manifest.screenshots]) {
      assert.ok(Object.hasOwn(files, src), `the worker caches ${src}`);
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
    // Music on from here, as the pause menu's switch stores it (a first start turns it off);
    // the page is in the background, so nothing writes over it before the reload.
    await page.evaluate(() => {
      const store = JSON.parse(localStorage.getItem('zelvonic.store'));
      store.values.isMute_music = { bool: false };
      localStorage.setItem('zelvonic.store', JSON.stringify(store));
    });
    await page.reload();
    assert.deepEqual(savedGame(await webStore(page)), saved);
    await waitForGameTime(page, -1, 7);
    await shot('07-reloaded-again');
    const again = await webGame(page);
    assert.equal(again.gameState, playing);
    assert.ok(again.score >= saved.savedScore, 'the score goes on from the saved one');
  });

  await t.test('music and effects stop while the page is hidden and go on when it shows', async () => {
    // The first touch starts the sound (below the board, where a finger plays nothing).
    await tap(touch, page, { x: phone.width / 2, y: phone.height - 20 });
    const end = Date.now() + 30000;
    while (!(await webAudio(page)).music) {
      assert.ok(Date.now() < end, 'the music starts after the first touch');
      await page.waitForTimeout(100);
    }
    // It loops round the loop its file names, from a tenth of a second in, sixteen seconds
    // long: not over the whole decoded buffer, whose ends hold the encoder's delay and padding.
    const loop = await page.evaluate(() => {
      const source = Module.zAudio.music.source;
      return { loop: source.loop, start: source.loopStart, end: source.loopEnd,
               duration: source.buffer.duration };
    });
    assert.ok(loop.loop, 'the music loops');
    assert.ok(Math.abs(loop.start - 0.1) < 1e-9, `the loop starts at ${loop.start} s`);
    assert.ok(Math.abs(loop.end - loop.start - 16) < 1e-9, `the loop ends at ${loop.end} s`);
    assert.ok(loop.end < loop.duration, `the loop ends inside the ${loop.duration} s decoded`);
    await page.evaluate(() => { window.musicSource = Module.zAudio.music.source; });
    const ticking = async () => {
      const before = await webAudio(page);
      await page.waitForTimeout(300);
      return (await webAudio(page)).clock > before.clock;
    };
    assert.ok(await ticking(), 'the music plays');
    await setHidden(page, true);
    await page.waitForFunction(() => Module.zAudio.ctx.state === 'suspended');
    const hidden = await webAudio(page);
    const hiddenAt = await gameTime(page);
    await page.waitForTimeout(500);
    assert.deepEqual(await webAudio(page), hidden,
                     'the sound clock stands still and no effect starts');
    assert.equal(await gameTime(page), hiddenAt, 'the game stands still');
    await setHidden(page, false);
    await page.waitForFunction(() => Module.zAudio.ctx.state === 'running');
    assert.ok(await ticking(), 'the music goes on');
    // A glance at another app: hidden and shown again at once. The standard (and Firefox)
    // tells a suspend in the context's state only a moment later; Chromium tells it at once,
    // so here the state reads as before for a while after each suspend.
    await page.evaluate(() => {
      const ctx = Module.zAudio.ctx;
      const state = Object.getOwnPropertyDescriptor(BaseAudioContext.prototype, 'state').get;
      const suspend = ctx.suspend.bind(ctx);
      let told = true;
      Object.defineProperty(ctx, 'state', { get: () => told ? state.call(ctx) : 'running',
                                            configurable: true });
      ctx.suspend = () => {
        told = false;
        setTimeout(() => { told = true; }, 100);
        return suspend();
      };
    });
    await setHidden(page, true, false);
    await page.waitForTimeout(500);
    assert.equal((await webAudio(page)).state, 'running', 'the sound runs after a quick glance');
    assert.ok(await ticking());
    assert.ok(await page.evaluate(() => Module.zAudio.music.source === window.musicSource),
              'the same music goes on, not started again');
    assert.ok(await gameTime(page) > hiddenAt, 'the game goes on');
  });

  await t.test('the feedback form: a tap on a field, typing, and the comment is sent', async () => {
    const stars = 2;
    await page.evaluate(s => Module._zelvonic_test_open_feedback(s), stars);
    await waitForGameTime(page, await gameTime(page), 1);  // the form has come in
    const fields = page.locator('.zfield');
    assert.equal(await fields.count(), 2, 'a page input over each of the form\'s two fields');
    // The comment wraps and scrolls as a text area does; the address opens the phone's
    // keyboard for e-mail addresses.
    assert.deepEqual(await fields.evaluateAll(list => list.map(f => [f.tagName, f.type, f.inputMode])),
                     [['TEXTAREA', 'textarea', ''], ['INPUT', 'email', 'email']]);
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

  await t.test('a full storage is logged once and the game plays on from memory', async () => {
    const stored = await page.evaluate(() => localStorage.getItem('zelvonic.store'));
    await page.evaluate(() => {
      window.setItemAsBuilt = Storage.prototype.setItem;
      Storage.prototype.setItem = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    const refusals = () => logs.filter(l => l.includes('refused to save')).length;
    const before = await webGame(page);
    const effects = (await webAudio(page)).effects;
    await save();
    await show();
    // A move: the rightmost cell of a bar with room on its right, one cell on.
    const row = before.board.findIndex(r => r.some((v, c) => v > 0 && r[c + 1] === 0));
    const col = before.board[row].findIndex((v, c) => v > 0 && before.board[row][c + 1] === 0);
    await swipe(touch, page, row, col, 1);
    const end = Date.now() + 60000;
    while (JSON.stringify((await webGame(page)).board) === JSON.stringify(before.board)) {
      assert.ok(Date.now() < end, 'the move changes the board');
      await page.waitForTimeout(100);
    }
    await waitForGameTime(page, await gameTime(page), 1.5);  // the new row has come in
    await save();
    await show();
    await shot('11-storage-full');
    const after = await webGame(page);
    assert.equal(after.gameState, 5, 'the game plays on');
    assert.notDeepEqual(after.board, before.board, 'the move was made');
    assert.ok((await webAudio(page)).effects > effects, 'with its sounds');
    assert.equal(refusals(), 1, 'one line says the store is full, however many saves fail');
    assert.equal(await page.evaluate(() => localStorage.getItem('zelvonic.store')), stored,
                 'the last game written stays whole');
    await page.evaluate(() => { Storage.prototype.setItem = window.setItemAsBuilt; });
    await save();
    assert.equal((await webStore(page)).savedScore, (await webGame(page)).score,
                 'with room again, the game in memory is saved');
    await show();
  });

  await t.test('the store page opens in a new tab without an opener, on the store host', async () => {
    const store = await rateForTheStore(page, context, touch);
    const address = 'https://store.test/store/apps/details?id=com.game.zelvonic';
    assert.equal(store.url, address);
    assert.equal(store.hasOpener, false);
    assert.deepEqual(store.openedWith, [[address, '_blank', 'noopener,noreferrer']]);
    await shot('12-rated');
  });

  await t.test('every phone shape shows the whole game on a sharp canvas', async () => {
    const shapes = [['3x4', 390, 520], ['9x16', 390, 693], ['9x19.5', 390, 845],
                    ['9x21', 390, 910], ['sideways', 844, 390]];
    const nodes = ['root ZZ/top_right/btn_pause', 'root ZZ/top_center/Sprite_12',
                   'root ZZ/backGround2_26', 'root ZZ/btn_return', 'root ZZ/btn_tip'];
    const inside = (box, [x, y, w, h], what) => {
      const slack = 1;  // rounding to CSS pixels
      assert.ok(box, `${what} is there`);
      assert.ok(box[0] >= x - slack && box[1] >= y - slack && box[0] + box[2] <= x + w + slack &&
                box[1] + box[3] <= y + h + slack, `${what} ${box} is inside ${[x, y, w, h]}`);
    };
    for (const [name, width, height] of shapes) {
      await page.setViewportSize({ width, height });
      await waitForGameTime(page, await gameTime(page), 0.05);  // drawn at the new size
      await shot(`13-shape-${name}`);
      const canvas = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        const box = c.getBoundingClientRect();
        return { pixels: [c.width, c.height], box: [box.left, box.top, box.width, box.height],
                 ratio: window.devicePixelRatio };
      });
      assert.deepEqual(canvas.box, [0, 0, width, height], `${name}: the canvas fills the page`);
      assert.deepEqual(canvas.pixels, [width * canvas.ratio, height * canvas.ratio],
                       `${name}: one canvas pixel a device pixel`);
      const rects = await webRects(page, nodes);
      inside([0, 0, width, height], rects.visible, `${name}: the page`);
      inside(rects.visible, [0, 0, width, height], `${name}: the visible area`);
      for (const node of [...nodes, 'boardCells']) {
        inside(rects[node], rects.visible, `${name}: ${node}`);
      }
      const topBar = rects['root ZZ/backGround2_26'];
      assert.ok(topBar[1] + topBar[3] <= rects.boardCells[1] + 1,
                `${name}: the top bar is above the board`);
      if (width > height) {
        const pause = rects['root ZZ/top_right/btn_pause'];
        assert.ok(pause[2] >= 44 && pause[3] >= 44, `${name}: the pause button ${pause} takes a finger`);
      }
    }
    await page.setViewportSize(phone);
    await waitForGameTime(page, await gameTime(page), 0.05);
  });

  await t.test('a notch and a home bar: the game and the page\'s boxes keep clear of them', async () => {
    // No browser fakes the insets, so the page's own names for them are set as a notched
    // phone would; the canvas and every box must move with them.
    const notches = [['upright', phone, { top: 47, right: 0, bottom: 34, left: 0 }],
                     ['sideways', { width: 844, height: 390 }, { top: 0, right: 47, bottom: 21, left: 47 }]];
    for (const [name, size, insets] of notches) {
      await page.evaluate(values => {
        for (const [side, px] of Object.entries(values)) {
          document.documentElement.style.setProperty(`--safe-${side}`, `${px}px`);
        }
        window.dispatchEvent(new Event('resize'));  // as a phone turning tells the page
      }, insets);
      await page.setViewportSize(size);
      await waitForGameTime(page, await gameTime(page), 0.05);
      const safe = [insets.left, insets.top, size.width - insets.left - insets.right,
                    size.height - insets.top - insets.bottom];
      const inside = (box, what) => {
        assert.ok(box && box[0] >= safe[0] - 1 && box[1] >= safe[1] - 1 &&
                  box[0] + box[2] <= safe[0] + safe[2] + 1 && box[1] + box[3] <= safe[1] + safe[3] + 1,
                  `${name}: ${what} ${box} is inside ${safe}`);
      };
      const pause = 'root ZZ/top_right/btn_pause';
      const rects = await webRects(page, [pause]);
      inside(rects.visible, 'the game');
      inside(rects[pause], 'the pause button');
      // The page's own boxes: a notice, the leaderboard and the other tab's note.
      const boxes = await page.evaluate(() => {
        const box = element => {
          const r = element.getBoundingClientRect();
          return [r.left, r.top, r.width, r.height];
        };
        Module.notice('A notice to read');
        Module.showLeaderboard([]);
        const note = document.getElementById('elsewhere');
        note.hidden = false;
        const found = { notice: box(document.getElementById('znotice')),
                        leaderboard: box(document.querySelector('#zboard > div')),
                        note: box(note.querySelector('p')), button: box(note.querySelector('button')) };
        note.hidden = true;
        document.getElementById('zboard').remove();
        document.getElementById('znotice').remove();
        return found;
      });
      for (const [what, box] of Object.entries(boxes)) inside(box, what);
      // A finger lands where the game drew: the pause button opens the menu, which closes.
      await shot(`13-notch-${name}`);
      const seen = logs.length;
      await tap(touch, page, centre(rects[pause]));
      await waitForGameTime(page, await gameTime(page), 0.5);
      const close = 'pause nod_middle/btn_close';
      const menu = await webRects(page, [close]);
      assert.ok(logs.slice(seen).some(l => l.includes('btn_pause')), `${name}: the pause button was pressed`);
      await tap(touch, page, centre(menu[close]));
      await waitForGameTime(page, await gameTime(page), 0.5);
    }
    await page.evaluate(() => document.documentElement.removeAttribute('style'));
    await page.setViewportSize(phone);
    await waitForGameTime(page, await gameTime(page), 0.05);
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
    await shot('14-offline');
    const game = await webGame(page);
    assert.equal(game.gameState, 5);
    await context.setOffline(false);
    isOffline = false;
  });

  await t.test('statistics reports reach their server with their exact paths', async () => {
    // With the house ads on: a page back from the background after a while shows one, and
    // the game reports it.
    await page.goto(`${url}?seed=${seed}&virtual-time&stats-url=${encodeURIComponent(stats.url)}` +
                    '&store-host=evil.example%2Fx');
    await waitForGameTime(page, -1, 7);
    // A store host that is no host name is refused, as the desktop refuses it: the page says
    // so, and a rating opens the store's own host.
    assert.ok(logs.some(l => l.includes("store-host takes a host name, not 'evil.example/x'")),
              'the page names the bad setting');
    const store = await rateForTheStore(page, context, touch);
    assert.equal(store.url, 'https://play.google.com/store/apps/details?id=com.game.zelvonic');
    await save();
    await page.waitForTimeout(3500);  // the wall clock's whole seconds: more than two
    await page.evaluate(() => window.dispatchEvent(new Event('pageshow')));
    const report = await waitForReport(page, stats.paths, '/stats/app/AdShow.php');
    await shot('15-house-ad');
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
    const files = Object.keys(JSON.parse(
      /const FILES = (\{.*\});/.exec(readFileSync(path.join(served, 'sw.js'), 'utf8'))[1]));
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

  await t.test('the result panel shares the score and shows the best games on this device', async () => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: url });
    await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
    await waitForGameTime(page, -1, 7);
    const { score } = await webGame(page);
    await page.evaluate(() => Module._zelvonic_test_end_game());
    await waitForGameTime(page, await gameTime(page), 2);  // the result panel has come in
    const [share, rank] = ['gameover nod_middle/btn_share', 'gameover nod_middle/btn_rank'];
    const rects = await webRects(page, [share, rank]);
    assert.ok(rects[share] && rects[rank], 'the result panel has its buttons');
    const address = new URL(url).origin + new URL(url).pathname;
    // With a share sheet, the score and the page's address go to it.
    await page.evaluate(() => {
      window.shared = [];
      navigator.share = data => { window.shared.push(data); return Promise.resolve(); };
    });
    await tap(touch, page, centre(rects[share]));
    await waitForGameTime(page, await gameTime(page), 0.2);
    assert.deepEqual(await page.evaluate(() => window.shared),
                     [{ title: 'Zelvonic', text: `I scored ${score} points in Zelvonic!`, url: address }]);
    // Without one, the line is copied and the page says so.
    await page.evaluate(() => { delete navigator.share; });
    await tap(touch, page, centre(rects[share]));
    const line = `I scored ${score} points in Zelvonic! ${address}`;
    await page.waitForSelector('#znotice');
    assert.equal(await page.textContent('#znotice'), `Copied, ready to share: ${line}`);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), line);
    await shot('17-shared');
    // The leaderboard: this game among the best on this device, until it is closed.
    await tap(touch, page, centre(rects[rank]));
    await page.waitForSelector('#zboard');
    await shot('18-leaderboard');
    const scores = await page.locator('#zboard li b').allTextContents();
    assert.ok(scores.includes(String(score)), `the list ${scores} has the game's ${score}`);
    await page.click('#zboard button');
    assert.equal(await page.locator('#zboard').count(), 0, 'closed');
  });

  assert.deepEqual(errors, [], 'no console error');
});
