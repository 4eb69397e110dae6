// What the browser tests and the web benchmark share: where things are, the phone, Debian's
// chromium, the local static server, the page's test state, a finger sliding a bar and the
// runner's game after the same moves.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// playwright-core as the lock file pins it, installed by scripts/setup into the build tree.
export const { chromium } = createRequire(path.join(root, 'build/web-test/'))('playwright-core');
export const sim = path.join(root, 'build/release/apps/sim/zelvonic-sim');
export const seed = 7;
// CSS pixels; the pages run at device scale 3, mobile, with touch.
export const phone = { width: 390, height: 844 };
// The tutorial's moves: the bar over (row, col), moved by cells.
export const tutorialMoves = [[1, 0, 2], [3, 6, -2], [0, 0, 2]];

export function findChromium() {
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

// scripts/serve-web.py on a free port; resolves with the process and its address.
export function startServer(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(root, 'scripts/serve-web.py'), folder, '0']);
    server.on('error', reject);
    server.on('exit', code => reject(new Error(`serve-web.py stopped (${code})`)));
    server.stdout.on('data', chunk => {
      const found = /http:\/\/127\.0\.0\.1:\d+\//.exec(String(chunk));
      if (found) resolve({ server, url: found[0] });
    });
    server.stderr.on('data', chunk => process.stderr.write(chunk));
  });
}

// A phone in chromium with the built game served: the browser, the server and a context of the
// phone's shape (with `extra` context options), closed when the test `t` ends.
export async function openPhone(t, extra = {}) {
  const { server, url } = await startServer(path.join(root, 'build/web'));
  // Chromium will not start as root without it; the project's users are not root.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: findChromium(), args });
  t.after(async () => {
    await browser.close();
    server.kill();
  });
  const context = await browser.newContext({
    viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true, ...extra,
  });
  return { browser, context, url };
}

// A new page of `context` whose console errors and uncaught errors are kept in `errors`, and
// a DevTools session for its touches.
export async function phonePage(context) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(e.message));
  const touch = await context.newCDPSession(page);
  return { page, errors, touch };
}

// A store of a first launch with the tutorial done, so that any bar may be taken.
export const tutorialDone = JSON.stringify({ format: 1, values: {
  hasOpen: { bool: true }, tutorialFinished: { bool: true },
  item_return: { int: 3 }, item_tip: { int: 3 } } });

// Puts `store` in the page's localStorage before the game loads, unless one is there.
export const storeAtFirstLaunch = (context, store) => context.addInitScript(value => {
  if (!localStorage.getItem('zelvonic.store')) localStorage.setItem('zelvonic.store', value);
}, store);

// The last cell of a bar with an empty cell to its right.
export function barWithRoomOnTheRight(board) {
  for (const [row, cells] of board.entries()) {
    for (let col = 0; col + 1 < cells.length; ++col) {
      if (cells[col] > 0 && cells[col + 1] === 0) return [row, col];
    }
  }
  throw new Error(`no bar can move right on ${JSON.stringify(board)}`);
}

// The part of a state (the page's or the runner's dump) that says which game it is.
export const gameOf = s => s.board && { board: s.board, score: s.score, gameState: s.gameState,
                                        tutorialFinished: s.tutorialFinished };

// The page's game time, game screen and cells, through the shell's test hook ({time: -1}
// until the game runs).
export const webState = page => page.evaluate(() => {
  if (!window.Module || !Module.calledRun) return { time: -1 };
  Module._zelvonic_test_state();
  return Module.testState;
});

// Plain waiting, the same whichever library drives the browser.
export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Waits until the game's own clock has run `seconds` past `since` (-1: from its start); the
// page's frames are slow under a software renderer, so wall time says little.
export async function waitForGameTime(page, since, seconds) {
  const end = Date.now() + 120000;
  for (;;) {
    const { time } = await webState(page);
    if (time >= Math.max(since, 0) + seconds) return time;
    if (Date.now() >= end) throw new Error(`the game's clock stopped at ${time} s`);
    await sleep(100);
  }
}

// One finger's path from a cell's centre, sideways by `cells`, in twelve steps; the page tells
// where its cells are.
export async function swipePath(page, row, col, cells) {
  const centres = (await webState(page)).cells;
  const [x, y] = centres[row][col];
  const toX = x + (centres[row][1][0] - centres[row][0][0]) * cells;
  const steps = 12;
  return [{ x, y }, ...Array.from({ length: steps }, (_, i) => ({ x: x + (toX - x) * (i + 1) / steps, y }))];
}

// That finger in chromium (through its DevTools session `touch`): down, the steps, lifted.
export async function swipe(touch, page, row, col, cells) {
  const [from, ...steps] = await swipePath(page, row, col, cells);
  const point = p => [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await touch.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  await sleep(50);
  for (const p of steps) {
    await touch.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await sleep(20);
  }
  await touch.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The runner's game after the tutorial's wait and `moves`, each followed by three seconds, as
// the pages play them; sent to the background at the end, as a page's save is.
export function runnerGame(moves) {
  const script = ['advance 6', ...moves.flatMap(([r, c, n]) => [`drag ${r} ${c} ${n}`, 'advance 3']),
                  'background', 'dump', ''].join('\n');
  const out = execFileSync(sim, ['--seed', String(seed)], { input: script }).toString();
  return gameOf(JSON.parse(out.trim().split('\n').filter(l => l.startsWith('{')).pop()));
}

// The page's frame as it stands, drawn in part over the frames before it, against the same frame
// drawn again whole (virtual time only): the game holds still on it, `shoot` takes the page's
// picture (a PNG, in any browser library) both ways, then the game goes on. The two pictures'
// bytes, to compare.
export async function frameDrawnBothWays(page, shoot) {
  const frames = () => page.evaluate(() => new Promise(resolve =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
  await page.evaluate(() => Module._zelvonic_test_hold(1));
  await frames();
  const inPart = Buffer.from(await shoot());
  await page.evaluate(() => Module._zelvonic_test_draw_whole());
  await frames();
  const whole = Buffer.from(await shoot());
  await page.evaluate(() => Module._zelvonic_test_hold(0));
  return { inPart, whole };
}

// The page's frame drawn whole with the pictures the browser decoded (the page's own, the
// first time), against the same frame drawn whole again with every texture decoded by the
// game itself (virtual time only), as `frameDrawnBothWays` takes them, and how many pictures
// the browser's decoding gave the game.
export async function frameDecodedBothWays(page, shoot) {
  const frames = () => page.evaluate(() => new Promise(resolve =>
    requestAnimationFrame(() => requestAnimationFrame(() => resolve()))));
  await page.evaluate(() => Module._zelvonic_test_hold(1));
  await page.evaluate(() => Module._zelvonic_test_draw_whole());
  await frames();
  const byBrowser = Buffer.from(await shoot());
  const pictures = await page.evaluate(() => Module.picturesUploaded || 0);
  await page.evaluate(() => Module._zelvonic_test_draw_whole_decoded());
  await frames();
  const byGame = Buffer.from(await shoot());
  await page.evaluate(() => Module._zelvonic_test_hold(0));
  return { byBrowser, byGame, pictures };
}

// The largest difference of any colour channel between two screenshots of the same size, as
// the page decodes them.
export function largestDifference(page, a, b) {
  return page.evaluate(async ([one, two]) => {
    const pixels = async data => {
      const image = await createImageBitmap(new Blob([new Uint8Array(data)]));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      return g.getImageData(0, 0, image.width, image.height).data;
    };
    const [p, q] = [await pixels(one), await pixels(two)];
    if (p.length !== q.length) return 255;
    let largest = 0;
    for (let i = 0; i < p.length; ++i) largest = Math.max(largest, Math.abs(p[i] - q[i]));
    return largest;
  }, [[...a], [...b]]);
}

// Waits until the page has drawn a frame since `drawn` frames (at rest, only the crown's
// sparkle draws, and only in part).
export async function waitForFrameDrawn(page, drawn) {
  const end = Date.now() + 60000;
  while (await page.evaluate(() => Module._zelvonic_frames_drawn()) <= drawn) {
    if (Date.now() >= end) throw new Error(`no frame drawn after frame ${drawn}`);
    await sleep(20);
  }
}

// Waits until the page draws a frame that redraws at least `least` pixels and under a quarter
// of its canvas, calling `poke` before each frame waited for (a finger's move); returns the
// pixels it redrew.
export async function waitForPartDrawn(page, least, poke = async () => {}) {
  const drawn = () => page.evaluate(() => ({
    frames: Module._zelvonic_frames_drawn(), pixels: Module._zelvonic_pixels_redrawn(),
    canvas: Module.canvas.width * Module.canvas.height }));
  for (let tries = 0; tries < 400; ++tries) {
    const before = await drawn();
    await poke();
    await waitForFrameDrawn(page, before.frames);
    const now = await drawn();
    if (now.pixels >= least && now.pixels < now.canvas / 4) return now.pixels;
  }
  throw new Error(`no frame redrew between ${least} pixels and a quarter of the canvas`);
}
