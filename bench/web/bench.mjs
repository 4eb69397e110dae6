// The web game's size and speed in Debian's chromium as a phone (390 x 844 CSS pixels at 3x,
// mobile, touch), served from build/web on 127.0.0.1. Measures:
// - the files' sizes, raw and gzipped;
// - the first visit (a fresh browser profile): every byte it downloads, over all responses, the
//   service worker's included (headers and bodies as they came over the wire), and its first
//   frame: from the page's navigation start to the end of the game's first frame callback (the
//   loading screen drawn), as the page's clock reports it;
// - the game's own work per frame (the frame callback, timed inside the page), with Chromium's
//   CPU throttled 4x and without, while the finger drags bars and while the moves' falls,
//   clears and combos play out, after the tutorial;
// - the heap: the wasm memory's size, the bytes malloc holds, and the JS heap.
// Prints a table, writes build/web-bench.json, and says whether each goal is met. A missed goal
// is reported, never a failure: the exit code is 1 only when the page fails to run.
//
// usage: node bench/web/bench.mjs [--visits N] [--out FILE]   (scripts/bench-web builds first)
import { execFileSync } from 'node:child_process';
import net from 'node:net';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { chromium, findChromium, phone, root, seed, sim, startServer, swipe as slideBar,
         tutorialMoves as tutorial } from '../../tests/web/support.mjs';

const web = path.join(root, 'build/web');
const throttle = 4;  // a mid-range phone's CPU against this machine's

// The goals: bytes of the first visit, its first frame, the work per frame at the 95th
// percentile with the CPU throttled.
const goals = { downloadBytes: 4_000_000, firstFrameMs: 1000, frameWorkP95Ms: 4 };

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
const out = path.resolve(option('--out', path.join(root, 'build/web-bench.json')));
if (!Number.isInteger(visits) || visits < 1 || visits > 20) {
  console.error('bench-web: --visits takes 1 to 20');
  process.exit(2);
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

// A first visit: every response the page and its service worker receive until the worker has
// cached the build, and the first frame.
async function firstVisit(browser, counter, cpuRate) {
  const url = counter.url;
  const sentBefore = counter.bytes;
  console.error(`bench-web: a first visit, CPU ${cpuRate}x slower`);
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
  const work = await waitFor('a first frame', 60, async () => {
    const w = await frameWork(page, 2 ** 31);
    return w && w.firstFrameMs !== null ? w : null;
  });
  await within(60, page.evaluate(() => navigator.serviceWorker.ready.then(() => true)))
    .catch(e => fail(`the service worker did not start: ${e.message}`));
  await page.waitForTimeout(500);  // the last responses
  checkRunning(problems, 'the first visit');
  const got = await within(30, Promise.all(responses)).catch(() => []);
  await context.close();
  return {
    firstFrameMs: work.firstFrameMs,
    downloadBytes: counter.bytes - sentBefore,
    responses: got,
    consoleErrors: problems.consoleErrors,
  };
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
  console.log('\nFiles of build/web');
  row('file', 'bytes', 'gzipped');
  for (const [name, f] of Object.entries(r.files)) row(name, kb(f.bytes), kb(f.gzipBytes));
  console.log(`\nFirst visit (${r.firstVisits.length} fresh profiles, no throttling)`);
  row('downloaded, all responses', mb(r.firstVisits[0].downloadBytes),
      `${r.firstVisits[0].responses.length} responses`);
  row('first frame (median)', `${r.firstFrameMs.toFixed(0)} ms`,
      r.firstVisits.map(v => v.firstFrameMs.toFixed(0)).join(', ') + ' ms');
  row(`first frame, CPU ${throttle}x slower`, `${r.firstVisitThrottled.firstFrameMs.toFixed(0)} ms`);
  for (const p of [r.throttled, r.unthrottled]) {
    console.log(`\nWork per frame, CPU ${p.cpuThrottling > 1 ? `throttled ${p.cpuThrottling}x` : 'not throttled'}` +
                ` (${moves.length} moves after the tutorial, virtual time)`);
    row('frames', 'count', 'p50 ms', 'p95 ms', 'max ms', 'mean ms');
    for (const [name, s] of [['drags and combos', p.all], ['finger down', p.dragging],
                             ['after the lift (falls, clears)', p.settling]]) {
      row(name, s.frames, f2(s.p50Ms), f2(s.p95Ms), f2(s.maxMs), f2(s.meanMs));
    }
  }
  console.log('\nHeap (CPU throttled, after the moves)');
  row('wasm memory', mb(r.throttled.wasmMemoryBytes));
  row('malloc in use', mb(r.throttled.mallocInUseBytes));
  row('JS heap used / total', mb(r.throttled.jsHeapUsedBytes), mb(r.throttled.jsHeapTotalBytes));
  console.log('\nThe moves, as the runner plays them');
  row('move (row col cells)', 'points', 'combo', 'rows', 'settles in');
  for (const m of r.runner.moves) {
    row(m.move.join(' '), m.points, m.combo, m.rows, `${m.settleFrames} frames`);
  }
  console.log(r.combosVerified ? 'The page\'s board and score after the moves are the runner\'s.'
                               : 'WARNING: the page\'s board after the moves is not the runner\'s: ' +
                                 'the drags did not make the combos they were chosen for.');
  console.log('\nGoals');
  for (const g of r.goals) console.log(`  ${g.met ? 'met    ' : 'MISSED '} ${g.what}: ${g.measured}`);
}

async function main() {
  const files = fileSizes();
  for (const name of ['index.html', 'zelvonic.js', 'zelvonic.wasm', 'zelvonic.data']) {
    if (!files[name]) fail(`no ${name} in build/web (scripts/build-web makes it)`);
  }
  const runner = runnerGame();
  const { server, url } = await startServer(web);
  const counter = await startCounter(url);
  const browser = await launch();
  try {
    const firstVisits = [];
    for (let i = 0; i < visits; ++i) firstVisits.push(await firstVisit(browser, counter, 1));
    const firstVisitThrottled = await firstVisit(browser, counter, throttle);
    const throttled = await play(browser, url, throttle, runner);
    const unthrottled = await play(browser, url, 1, runner);
    const firstFrameMs = median(firstVisits.map(v => v.firstFrameMs));
    const downloadBytes = Math.max(...firstVisits.map(v => v.downloadBytes));
    const isRunners = p => JSON.stringify(p.board) === JSON.stringify(runner.board) &&
                           p.score === runner.score;
    const combosVerified = isRunners(throttled) && isRunners(unthrottled);
    const report = {
      date: new Date().toISOString(), chromium: browser.version(), seed, moves,
      phone: { ...phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
      files, firstVisits, firstFrameMs, firstVisitThrottled, throttled, unthrottled, runner,
      combosVerified,
      goals: [
        { what: `first visit downloads under ${mb(goals.downloadBytes)}`, measured: mb(downloadBytes),
          met: downloadBytes < goals.downloadBytes },
        { what: `first frame under ${goals.firstFrameMs} ms on localhost`,
          measured: `${firstFrameMs.toFixed(0)} ms`, met: firstFrameMs < goals.firstFrameMs },
        { what: `work per frame under ${goals.frameWorkP95Ms} ms at p95, CPU throttled ${throttle}x, ` +
                'during drags and combos',
          measured: `${f2(throttled.all.p95Ms)} ms`, met: throttled.all.p95Ms < goals.frameWorkP95Ms },
      ],
    };
    printReport(report);
    mkdirSync(path.dirname(out), { recursive: true });
    writeFileSync(out, JSON.stringify(report, null, 2) + '\n');
    console.log(`\nWritten to ${path.relative(process.cwd(), out) || out}`);
  } finally {
    await browser.close();
    counter.proxy.close();
    server.kill();
  }
}

main().catch(e => {
  console.error(`bench-web: ${e instanceof Failure ? e.message : e.stack || e}`);
  process.exitCode = 1;
});
