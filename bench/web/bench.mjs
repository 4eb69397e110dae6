// The web game's size and speed in Debian's chromium as a phone (390 x 844 CSS pixels at 3x,
// mobile, touch), served from build/web on 127.0.0.1. Measures:
// - the files' sizes, raw and gzipped;
// - a phone's first visit (a fresh browser profile, the CPU throttled 4x) from a plain static
//   host behind a slow link (shaped-host.mjs: 1.6 Mbps shared by every connection, 150 ms before
//   each response, no compression): from the page's navigation start, as the page's clock
//   reports it, the game's loading screen drawn (the end of the frame callback that drew the
//   first scene) and the board playable (the same for the game screen's first frame, before any
//   advertisement break it plays), and every byte the host sent for the visit, the service
//   worker's included (headers and bodies), until the worker has cached the build;
// - the loading screen drawn on a first visit from the project's local server, unthrottled,
//   and the bytes it sent;
// - frames drawn a second in real time with the board at rest and while a finger drags a bar;
// - the game's own work per frame (the frame callback, timed inside the page), with Chromium's
//   CPU throttled 4x and without, while the finger drags bars and while the moves' falls,
//   clears and combos play out, after the tutorial;
// - the heap: the wasm memory's size, the bytes malloc holds, and the JS heap.
// Prints a table, writes build/web-bench.json, and says whether each goal is met. A missed goal
// is reported, never a failure: the exit code is 1 only when the page fails to run.
//
// usage: node bench/web/bench.mjs [--visits N] [--only PARTS] [--web DIR] [--out FILE]
// (scripts/bench-web builds first). --only runs some of the parts, comma-separated: visits (the
// first visits, slow link and local), frames (at rest and dragging), work (the frame work,
// throttled) and work-unthrottled; the goals of the parts left out are not judged. --web
// measures another build folder than build/web. --first-visit-only is --only visits; --profile
// FILE writes Chromium's CPU profile of the first slow-link visit, from navigation to the board
// (a .cpuprofile, which DevTools' Performance panel opens).
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { barWithRoomOnTheRight, chromium, findChromium, phone, root, seed, sim, startServer,
         storeAtFirstLaunch, swipe as slideBar, tutorialDone,
         tutorialMoves as tutorial } from '../../tests/web/support.mjs';
import { startShapedHost } from './shaped-host.mjs';

const throttle = 4;  // a mid-range phone's CPU against this machine's

// The goals: a phone's first visit on the slow link (its loading screen, its board, its
// bytes), the loading screen from the local server, frames drawn at rest against those while
// dragging, the work per frame at the 95th percentile with the CPU throttled.
const goals = { loadingScreenMs: 2500, boardMs: 8000, downloadBytes: 1_300_000,
                firstFrameMs: 1000, restToDragging: 0.25, frameWorkP95Ms: 4 };
// A phone's "Slow 4G" link.
const link = { bytesPerSecond: 200_000, roundTripMs: 150 };
// How long the frames are counted at rest and while dragging, in real time.
const idleSeconds = 5;

// The tutorial's moves, then moves that clear rows and chain combos for this seed (found with
// bench/web/find_moves.py; run it again when the rules change what a seed brings): the bar over
// (row, col), moved by cells. The runner tells how long each takes to settle (at most this many
// frames), and the page is given that long and a little more.
const moves = [[0, 4, -2], [1, 4, -2], [0, 0, 2], [2, 5, -1], [1, 0, 2], [1, 3, 1], [2, 1, -1],
               [1, 1, 2], [1, 4, -1]];
const longestSettleFrames = 900;
const settleMarginSeconds = 0.5;

// The page did not run (or the bench cannot start): reported, and the exit code is 1.
class Failure extends Error {}
function fail(message) {
  throw new Failure(message);
}

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const visits = Number(option('--visits', '3'));
// Another build to measure, to compare two.
const web = path.resolve(option('--web', path.join(root, 'build/web')));
const out = path.resolve(option('--out', path.join(root, 'build/web-bench.json')));
if (!Number.isInteger(visits) || visits < 1 || visits > 20) {
  console.error('bench-web: --visits takes 1 to 20');
  process.exit(2);
}
const allParts = ['visits', 'frames', 'work', 'work-unthrottled'];
const parts = new Set(args.includes('--first-visit-only') ? ['visits']
                      : option('--only', allParts.join(',')).split(','));
const profileFile = option('--profile', null);
for (const part of parts) {
  if (!allParts.includes(part)) {
    console.error(`bench-web: --only takes some of ${allParts.join(', ')}, not '${part}'`);
    process.exit(2);
  }
}

// A pass-through in front of the server that counts every byte it sends to the browser: the
// first visit's downloads as they went over the wire, whoever asked (the page, its worker).
function startCounter(serverUrl) {
  const target = new URL(serverUrl);
  const counter = { bytes: 0 };
  return new Promise(resolve => {
    counter.proxy = net.createServer(client => {
      const upstream = net.connect(Number(target.port), target.hostname);
      upstream.on('data', chunk => { counter.bytes += chunk.length; });
      client.pipe(upstream).pipe(client);
      client.on('error', () => upstream.destroy());
      upstream.on('error', () => client.destroy());
    });
    counter.proxy.listen(0, '127.0.0.1', () => {
      counter.url = `http://127.0.0.1:${counter.proxy.address().port}/`;
      resolve(counter);
    });
  });
}

// --- what the page tells ---------------------------------------------------------------------

// The frame work the shell keeps, from frame `from` on (Module.frameWork), or null before the
// game runs.
const frameWork = (page, from = 0) => page.evaluate(f => {
  if (!window.Module || !Module.calledRun) return null;
  Module._zelvonic_frame_work(f);
  return Module.frameWork;
}, from);
const framesSoFar = page => frameWork(page, 2 ** 31).then(w => w.count);

// The first frame of each scene the page has drawn: [{ ms, gameScreen }], ms since navigation
// began; the first is the loading screen.
const scenesShown = page => page.evaluate(() => (window.Module && Module.scenesShown) || []);
const loadingScreenMs = scenes => (scenes.length ? scenes[0].ms : null);
const boardMs = scenes => {
  const game = scenes.find(s => s.gameScreen);
  return game ? game.ms : null;
};

// Frames stepped and drawn so far, and the page's clock (ms).
const frameCounts = page => page.evaluate(() => ({
  ms: performance.now(), stepped: Module._zelvonic_frames_stepped(),
  drawn: Module._zelvonic_frames_drawn(),
}));

const gameState = page => page.evaluate(() => {
  if (!window.Module || !Module.calledRun) return { time: -1 };
  Module._zelvonic_test_state();
  return Module.testState;
});

// A promise that gives up after `seconds`.
const within = (seconds, promise) => Promise.race([promise, new Promise((_, reject) =>
  setTimeout(() => reject(new Error(`nothing after ${seconds} s`)), seconds * 1000).unref())]);

async function waitFor(what, seconds, check) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) fail(`the page did not run: ${what} within ${seconds} s`);
    await new Promise(r => setTimeout(r, 100));
  }
}

// Until the game's own clock has run `seconds` past `since` (-1: since the start).
const waitForGameTime = (page, since, seconds) => waitFor(
  `the game's clock to reach ${(Math.max(since, 0) + seconds).toFixed(1)} s`, 180,
  async () => {
    const { time } = await gameState(page);
    return time >= Math.max(since, 0) + seconds ? time : 0;
  });

// --- the finger --------------------------------------------------------------------------------

// One finger from a cell's centre, sideways by `cells`, then lifted. Returns the frames timed
// when it went down and when it lifted.
async function swipe(cdp, page, row, col, cells) {
  const down = await framesSoFar(page);
  await slideBar(cdp, page, row, col, cells);
  return { down, up: await framesSoFar(page) };
}

// --- figures -----------------------------------------------------------------------------------

const percentile = (values, p) => {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(p / 100 * sorted.length) - 1))];
};
const summary = values => ({
  frames: values.length,
  p50Ms: percentile(values, 50),
  p95Ms: percentile(values, 95),
  maxMs: values.length ? Math.max(...values) : null,
  meanMs: values.length ? values.reduce((a, b) => a + b, 0) / values.length : null,
});
const median = values => percentile(values, 50);

function fileSizes() {
  const files = {};
  for (const name of readdirSync(web).sort()) {
    const bytes = readFileSync(path.join(web, name));
    files[name] = { bytes: bytes.length, gzipBytes: zlib.gzipSync(bytes, { level: 9 }).length };
  }
  return files;
}

// What the runner's game does with the same moves, frame by frame: how long each move takes to
// settle (its falls, clears, combos and the new row, until nothing on the board moves), its
// points, combo and rows, and the board at the end.
function runnerGame() {
  try {
    execFileSync('test', ['-x', sim]);
  } catch {
    fail(`no runner at ${path.relative(root, sim)} (scripts/bench-web builds it)`);
  }
  const lines = ['advance 6'];
  for (const [r, c, n] of tutorial) lines.push(`drag ${r} ${c} ${n}`, 'advance 3');
  lines.push('dump');
  for (const [r, c, n] of moves) {
    lines.push(`drag ${r} ${c} ${n}`);
    for (let i = 0; i < longestSettleFrames; ++i) lines.push('frame', 'dump');
  }
  const text = execFileSync(sim, ['--seed', String(seed)], {
    input: lines.join('\n') + '\n', maxBuffer: 1 << 30,
  });
  const dumps = String(text).split('\n').filter(l => l.startsWith('{')).map(l => JSON.parse(l));
  const board = d => JSON.stringify([d.board, d.blocks, d.score, d.isAddingPreData]);
  let before = dumps[0];
  const played = moves.map((move, m) => {
    const frames = dumps.slice(1 + m * longestSettleFrames, 1 + (m + 1) * longestSettleFrames);
    let settled = 0;
    frames.forEach((d, i) => {
      if (d.blocks.some(b => b.isMoving) || board(d) !== board(i ? frames[i - 1] : before)) {
        settled = i + 1;
      }
    });
    const end = frames[Math.min(settled, frames.length - 1)];
    const result = { move, settleFrames: settled, points: end.score - before.score,
                     combo: end.comboCount, rows: end.eliminateRowCount };
    before = frames.at(-1);
    return result;
  });
  return { moves: played, board: before.board, score: before.score };
}

// --- the browser -------------------------------------------------------------------------------

const launch = () => chromium.launch({
  executablePath: findChromium(),
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

// A fresh phone: a new profile, with the page's errors collected.
async function newPhone(browser, cpuRate) {
  const context = await browser.newContext({
    viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  if (cpuRate > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuRate });
  const problems = { errors: [], consoleErrors: [] };
  page.on('pageerror', e => problems.errors.push(e.message));
  page.on('console', m => {
    if (m.type() === 'error') problems.consoleErrors.push(m.text());
  });
  return { context, page, cdp, problems };
}

function checkRunning(problems, what) {
  if (problems.errors.length) fail(`the page failed during ${what}: ${problems.errors.join('; ')}`);
}

// A first visit from the project's local server: every response the page and its service worker
// receive until the worker has cached the build, and the loading screen's first frame.
async function firstVisit(browser, counter, cpuRate) {
  const url = counter.url;
  const sentBefore = counter.bytes;
  console.error(`bench-web: a first visit from the local server, CPU ${cpuRate}x slower`);
  const phone = await newPhone(browser, cpuRate);
  const { context, page, problems } = phone;
  // Each response as Chromium reports it, for the breakdown (a worker gone by the time its
  // sizes are asked for leaves them unknown); the total is the counter's.
  const responses = [];
  context.on('requestfinished', request => responses.push((async () => {
    const sizes = await within(5, request.sizes()).catch(() => null);
    return {
      url: request.url().slice(url.length - 1), byWorker: !!request.serviceWorker(),
      bytes: sizes ? sizes.responseBodySize + sizes.responseHeadersSize : null,
    };
  })()));
  context.on('requestfailed', request => problems.errors.push(`request failed: ${request.url()}`));
  await page.goto(`${url}?seed=${seed}&no-ads`);
  const firstFrameMs = await waitFor('the loading screen', 60,
                                     async () => loadingScreenMs(await scenesShown(page)));
  await within(60, page.evaluate(() => navigator.serviceWorker.ready.then(() => true)))
    .catch(e => fail(`the service worker did not start: ${e.message}`));
  await page.waitForTimeout(500);  // the last responses
  checkRunning(problems, 'the first visit');
  const got = await within(30, Promise.all(responses)).catch(() => []);
  await context.close();
  return {
    firstFrameMs,
    downloadBytes: counter.bytes - sentBefore,
    responses: got,
    consoleErrors: problems.consoleErrors,
  };
}

// A phone's first visit from the plain host on the slow link, the CPU throttled: when the
// loading screen and the board were first drawn, and every byte the host sent until the service
// worker has cached the build and the link is quiet. The page is as a player opens it (its
// advertisements too; the board's time is its game screen's first frame, before the opening
// advertisement's break).
async function shapedVisit(browser, host, profile = null) {
  console.error(`bench-web: a first visit on the slow link, CPU ${throttle}x slower`);
  const sentBefore = host.bytesSent();
  const asked = host.log().length;
  const { context, page, cdp, problems } = await newPhone(browser, throttle);
  if (profile) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
  }
  context.on('requestfailed', request => problems.errors.push(`request failed: ${request.url()}`));
  await page.goto(`${host.url}?seed=${seed}`, { waitUntil: 'commit' });
  const scenes = await waitFor('the board', 180, async () => {
    const shown = await scenesShown(page);
    return boardMs(shown) !== null ? shown : null;
  });
  if (profile) {
    const { profile: taken } = await cdp.send('Profiler.stop');
    writeFileSync(profile, JSON.stringify(taken));
    console.error(`bench-web: the visit's CPU profile is in ${path.relative(process.cwd(), profile)}`);
  }
  await within(120, page.evaluate(() => navigator.serviceWorker.ready.then(() => true)))
    .catch(e => fail(`the service worker did not start: ${e.message}`));
  // Quiet: nothing asked of the host for two seconds (what streams after the board included).
  let quietSince = Date.now();
  await waitFor('the link to be quiet', 120, async () => {
    if (host.inFlight() > 0) quietSince = Date.now();
    return Date.now() - quietSince >= 2000;
  });
  checkRunning(problems, 'the first visit on the slow link');
  // The page's own marks (each download's start and end, the program compiled and started,
  // main() called), ms since navigation, to tell where the time before the loading screen goes.
  const marks = await page.evaluate(() => performance.getEntriesByType('mark')
    .map(m => ({ name: m.name, ms: Math.round(m.startTime) })));
  await context.close();
  const requests = host.log().slice(asked);
  const start = requests.length ? requests[0].askedMs : 0;
  return {
    loadingScreenMs: loadingScreenMs(scenes),
    boardMs: boardMs(scenes),
    downloadBytes: host.bytesSent() - sentBefore,
    requests: requests.map(r => ({
      path: r.path, status: r.status, bytes: r.bytes,
      askedMs: Math.round(r.askedMs - start), doneMs: Math.round((r.doneMs ?? NaN) - start),
    })),
    marks,
    consoleErrors: problems.consoleErrors,
  };
}

// Frames a second in real time, the CPU not throttled, on the game screen of a player who has
// done the tutorial: with the board at rest, and while a finger slides a bar to and fro without
// lifting (a touch the browser cancels then puts it back).
async function idle(browser, url) {
  console.error('bench-web: frames at rest and while dragging, in real time');
  const { context, page, cdp, problems } = await newPhone(browser, 1);
  await storeAtFirstLaunch(context, tutorialDone);
  await page.goto(`${url}?seed=${seed}&no-ads`);
  await waitFor('the board', 60, async () => boardMs(await scenesShown(page)) !== null);
  // The board's opening (its rows coming in, drawn whole) played out on the game's own clock,
  // which runs behind real time while those frames are slow: after it the board is at rest.
  await waitForGameTime(page, (await gameState(page)).time, 4);
  await page.waitForTimeout(500);
  const rate = (a, b) => ({
    seconds: (b.ms - a.ms) / 1000,
    steppedPerSecond: (b.stepped - a.stepped) * 1000 / (b.ms - a.ms),
    drawnPerSecond: (b.drawn - a.drawn) * 1000 / (b.ms - a.ms),
    shareDrawn: (b.drawn - a.drawn) / Math.max(1, b.stepped - a.stepped),
  });
  const restFrom = await frameCounts(page);
  await page.waitForTimeout(idleSeconds * 1000);
  const atRest = rate(restFrom, await frameCounts(page));

  // The finger on a bar with room on its right, sliding by up to a cell and back each second,
  // moved once a frame as a phone's touch screen reports it (touch events made in the page: the
  // DevTools protocol's take longer than a frame each).
  const state = await gameState(page);
  const [row, col] = barWithRoomOnTheRight(state.board);
  const [x, y] = state.cells[row][col];
  const cell = state.cells[row][1][0] - state.cells[row][0][0];
  const drag = await page.evaluate(({ x, y, cell, seconds }) => new Promise(resolve => {
    const canvas = document.getElementById('canvas');
    const send = (type, px) => {
      const touch = new Touch({ identifier: 1, target: canvas, clientX: px, clientY: y,
                                radiusX: 4, radiusY: 4, force: 1 });
      const held = type === 'touchcancel' ? [] : [touch];
      canvas.dispatchEvent(new TouchEvent(type, { bubbles: true, cancelable: true, touches: held,
                                                  targetTouches: held, changedTouches: [touch] }));
    };
    const counts = () => ({ ms: performance.now(), stepped: Module._zelvonic_frames_stepped(),
                            drawn: Module._zelvonic_frames_drawn() });
    send('touchstart', x);
    let started = null;
    let moves = 0;
    let from = null;
    const step = now => {
      started ??= now;
      const phase = (now - started) / 1000;
      const px = x + cell * 0.9 * (1 - Math.cos(2 * Math.PI * phase)) / 2;
      if (phase >= seconds + 0.5) {
        const to = counts();
        send('touchcancel', px);
        resolve({ from, to, moves: moves - from.moves });
        return;
      }
      send('touchmove', px);
      ++moves;
      // Counted from half a second in, the bar well under way.
      if (!from && phase >= 0.5) from = { ...counts(), moves };
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }), { x, y, cell, seconds: idleSeconds });
  const dragging = rate(drag.from, drag.to);
  dragging.touchMovesPerSecond = drag.moves / dragging.seconds;
  checkRunning(problems, 'the frames at rest and while dragging');
  await context.close();
  return { atRest, dragging, restToDragging: atRest.drawnPerSecond / dragging.drawnPerSecond };
}

// The tutorial by touch, then the combo moves; the frames' work while the finger is down and
// while each move settles.
async function play(browser, url, cpuRate, runner) {
  console.error(`bench-web: playing, CPU ${cpuRate}x slower`);
  const { context, page, cdp, problems } = await newPhone(browser, cpuRate);
  // On virtual time (1/60 s a frame, as the runner): the frames are the ones a phone at 60 fps
  // plays, however slowly this machine's software renderer shows them, and the same drags make
  // the same combos, which the runner's board checks at the end.
  await page.goto(`${url}?seed=${seed}&no-ads&virtual-time`);
  await waitForGameTime(page, -1, 6);
  for (const [row, col, cells] of tutorial) {
    await swipe(cdp, page, row, col, cells);
    await waitForGameTime(page, (await gameState(page)).time, 3);
  }
  const spans = [];
  for (const [i, [row, col, cells]] of moves.entries()) {
    const { down, up } = await swipe(cdp, page, row, col, cells);
    await waitForGameTime(page, (await gameState(page)).time,
                          runner.moves[i].settleFrames / 60 + settleMarginSeconds);
    spans.push({ down, up, settled: await framesSoFar(page) });
    checkRunning(problems, 'the drags');
  }
  const work = await frameWork(page, spans[0].down);
  if (work.from > spans[0].down) fail('the page\'s ring of frame times overflowed');
  const ms = (from, to) => work.ms.slice(from - work.from, to - work.from);
  const drag = spans.flatMap(s => ms(s.down, s.up));
  const settle = spans.flatMap(s => ms(s.up, s.settled));
  const state = await gameState(page);
  const jsHeap = await cdp.send('Runtime.getHeapUsage');
  const result = {
    cpuThrottling: cpuRate,
    all: summary([...drag, ...settle]),
    dragging: summary(drag),
    settling: summary(settle),
    perMove: spans.map((s, i) => ({ move: moves[i], ...summary(ms(s.down, s.settled)) })),
    wasmMemoryBytes: work.wasmMemory,
    mallocInUseBytes: work.heapInUse,
    jsHeapUsedBytes: jsHeap.usedSize,
    jsHeapTotalBytes: jsHeap.totalSize,
    board: state.board, score: state.score,
    consoleErrors: problems.consoleErrors,
  };
  await context.close();
  return result;
}

// --- the report --------------------------------------------------------------------------------

const kb = n => `${(n / 1024).toFixed(1)} KiB`;
const mb = n => `${(n / 1e6).toFixed(3)} MB`;
const f2 = n => (n === null ? '-' : n.toFixed(2));

function printReport(r) {
  const row = (...cells) => console.log(cells.map((c, i) => String(c).padEnd(i ? 14 : 34)).join(''));
  console.log(`\nFiles of ${path.relative(root, web) || web}`);
  row('file', 'bytes', 'gzipped');
  for (const [name, f] of Object.entries(r.files)) row(name, kb(f.bytes), kb(f.gzipBytes));
  const s = r.slowLink;
  if (s) {
    console.log(`\nA phone's first visit (${s.visits.length} fresh profiles, ` +
                `CPU throttled ${throttle}x, a plain host on ${(link.bytesPerSecond * 8 / 1e6).toFixed(1)} Mbps, ` +
                `${link.roundTripMs} ms round trip)`);
    row('', 'median', 'each visit');
    const each = (key, unit) => s.visits.map(v => unit(v[key])).join(', ');
    const sec = ms => (ms / 1000).toFixed(2) + ' s';
    row('loading screen drawn', sec(s.loadingScreenMs), each('loadingScreenMs', sec));
    row('board playable', sec(s.boardMs), each('boardMs', sec));
    row('downloaded, all responses', mb(s.downloadBytes), each('downloadBytes', mb) +
        ` (${s.visits[0].requests.length} requests)`);
    s.visits.forEach((v, i) => {
      console.log(`  visit ${i + 1}'s marks: ` + v.marks.map(m => `${m.name} ${m.ms}`).join(', '));
    });
    console.log(`\nFirst visit from the local server (${r.firstVisits.length} fresh profiles, ` +
                'no throttling)');
    row('downloaded, all responses', mb(r.firstVisits[0].downloadBytes),
        `${r.firstVisits[0].responses.length} responses`);
    row('loading screen drawn (median)', `${r.firstFrameMs.toFixed(0)} ms`,
        r.firstVisits.map(v => v.firstFrameMs.toFixed(0)).join(', ') + ' ms');
  }
  if (r.idle) {
    console.log(`\nFrames a second in real time (${idleSeconds} s each, no throttling)`);
    row('', 'drawn', 'stepped', 'steps drawn');
    const pct = n => `${(100 * n).toFixed(0)}%`;
    row('board at rest', r.idle.atRest.drawnPerSecond.toFixed(1),
        r.idle.atRest.steppedPerSecond.toFixed(1), pct(r.idle.atRest.shareDrawn));
    row('finger dragging a bar', r.idle.dragging.drawnPerSecond.toFixed(1),
        r.idle.dragging.steppedPerSecond.toFixed(1), pct(r.idle.dragging.shareDrawn),
        `${r.idle.dragging.touchMovesPerSecond.toFixed(0)} touch moves a second`);
    console.log('(While dragging, this machine\'s software renderer sets the pace; a phone\'s ' +
                'is its display\'s.)');
  }
  for (const p of [r.throttled, r.unthrottled].filter(Boolean)) {
    console.log(`\nWork per frame, CPU ${p.cpuThrottling > 1 ? `throttled ${p.cpuThrottling}x` : 'not throttled'}` +
                ` (${moves.length} moves after the tutorial, virtual time)`);
    row('frames', 'count', 'p50 ms', 'p95 ms', 'max ms', 'mean ms');
    for (const [name, s] of [['drags and combos', p.all], ['finger down', p.dragging],
                             ['after the lift (falls, clears)', p.settling]]) {
      row(name, s.frames, f2(s.p50Ms), f2(s.p95Ms), f2(s.maxMs), f2(s.meanMs));
    }
  }
  const played = r.throttled || r.unthrottled;
  if (played) {
    console.log(`\nHeap (CPU ${played.cpuThrottling > 1 ? 'throttled' : 'not throttled'}, after the moves)`);
    row('wasm memory', mb(played.wasmMemoryBytes));
    row('malloc in use', mb(played.mallocInUseBytes));
    row('JS heap used / total', mb(played.jsHeapUsedBytes), mb(played.jsHeapTotalBytes));
    console.log('\nThe moves, as the runner plays them');
    row('move (row col cells)', 'points', 'combo', 'rows', 'settles in');
    for (const m of r.runner.moves) {
      row(m.move.join(' '), m.points, m.combo, m.rows, `${m.settleFrames} frames`);
  }
  console.log(r.combosVerified ? 'The page\'s board and score after the moves are the runner\'s.'
                               : 'WARNING: the page\'s board after the moves is not the runner\'s: ' +
                                 'the drags did not make the combos they were chosen for.');
  }
  console.log('\nGoals');
  for (const g of r.goals) console.log(`  ${g.met ? 'met    ' : 'MISSED '} ${g.what}: ${g.measured}`);
}

async function main() {
  const began = Date.now();
  const files = fileSizes();
  for (const name of ['index.html', 'zelvonic.js', 'zelvonic.wasm', 'zelvonic.data', 'zelvonic-game.data',
                      'zelvonic-late.data']) {
    if (!files[name]) fail(`no ${name} in build/web (scripts/build-web makes it)`);
  }
  const isPlaying = parts.has('work') || parts.has('work-unthrottled');
  const runner = isPlaying ? runnerGame() : null;
  const host = await startShapedHost(web, link);
  const { server, url } = await startServer(web);
  const counter = await startCounter(url);
  const browser = await launch();
  try {
    let slowLink = null;
    let firstVisits = null;
    let firstFrameMs = null;
    if (parts.has('visits')) {
      const shaped = [];
      for (let i = 0; i < visits; ++i) {
        const profile = i === 0 && profileFile ? path.resolve(profileFile) : null;
        shaped.push(await shapedVisit(browser, host, profile));
      }
      slowLink = {
        visits: shaped,
        loadingScreenMs: median(shaped.map(v => v.loadingScreenMs)),
        boardMs: median(shaped.map(v => v.boardMs)),
        downloadBytes: median(shaped.map(v => v.downloadBytes)),
      };
      firstVisits = [];
      for (let i = 0; i < visits; ++i) firstVisits.push(await firstVisit(browser, counter, 1));
      firstFrameMs = median(firstVisits.map(v => v.firstFrameMs));
    }
    const frames = parts.has('frames') ? await idle(browser, url) : null;
    const throttled = parts.has('work') ? await play(browser, url, throttle, runner) : null;
    const unthrottled = parts.has('work-unthrottled') ? await play(browser, url, 1, runner) : null;
    const isRunners = p => !p || (JSON.stringify(p.board) === JSON.stringify(runner.board) &&
                                  p.score === runner.score);
    const combosVerified = isPlaying ? isRunners(throttled) && isRunners(unthrottled) : null;
    const goalsJudged = [];
    if (slowLink) {
      goalsJudged.push(
        { what: `loading screen drawn within ${goals.loadingScreenMs / 1000} s on the slow link`,
          measured: `${(slowLink.loadingScreenMs / 1000).toFixed(2)} s`,
          met: slowLink.loadingScreenMs < goals.loadingScreenMs },
        { what: `board playable within ${goals.boardMs / 1000} s on the slow link`,
          measured: `${(slowLink.boardMs / 1000).toFixed(2)} s`,
          met: slowLink.boardMs < goals.boardMs },
        { what: `first visit downloads under ${mb(goals.downloadBytes)}`,
          measured: mb(slowLink.downloadBytes), met: slowLink.downloadBytes < goals.downloadBytes },
        { what: `loading screen drawn within ${goals.firstFrameMs} ms from the local server`,
          measured: `${firstFrameMs.toFixed(0)} ms`, met: firstFrameMs < goals.firstFrameMs });
    }
    if (frames) {
      goalsJudged.push(
        { what: `frames drawn at rest under ${goals.restToDragging} of those while dragging`,
          measured: `${frames.atRest.drawnPerSecond.toFixed(1)} against ` +
                    `${frames.dragging.drawnPerSecond.toFixed(1)} a second ` +
                    `(${frames.restToDragging.toFixed(2)})`,
          met: frames.restToDragging < goals.restToDragging });
    }
    if (throttled) {
      goalsJudged.push(
        { what: `work per frame under ${goals.frameWorkP95Ms} ms at p95, CPU throttled ${throttle}x, ` +
                'during drags and combos',
          measured: `${f2(throttled.all.p95Ms)} ms`, met: throttled.all.p95Ms < goals.frameWorkP95Ms });
    }
    const report = {
      date: new Date().toISOString(), chromium: browser.version(), seed, moves,
      parts: allParts.filter(p => parts.has(p)),
      phone: { ...phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      cpuThrottling: throttle, link,
      files, slowLink, firstVisits, firstFrameMs, idle: frames, throttled, unthrottled, runner,
      combosVerified,
      goals: goalsJudged,
    };
    report.benchSeconds = Math.round((Date.now() - began) / 1000);
    printReport(report);
    console.log(`\nThe bench took ${report.benchSeconds} s.`);
    mkdirSync(path.dirname(out), { recursive: true });
    writeFileSync(out, JSON.stringify(report, null, 2) + '\n');
    console.log(`\nWritten to ${path.relative(process.cwd(), out) || out}`);
  } finally {
    await browser.close();
    counter.proxy.close();
    server.kill();
    await host.close();
  }
}

main().catch(e => {
  console.error(`bench-web: ${e instanceof Failure ? e.message : e.stack || e}`);
  process.exitCode = 1;
});
