// The page's own download of the game (390 x 844 CSS pixels at 3x, touch): from a plain static
// host that compresses nothing (the page decodes the gzipped files itself) and from
// scripts/serve-web.py, which sends them with their Content-Encoding; a download that stalls
// and then fails says so and finishes once the network is back, from where it stopped when
// the host takes a Range and from the start when it does not; the service worker keeps what
// the first visit downloaded, so that nothing is downloaded twice and a second visit
// downloads nothing, whatever validators the host sends. The game starts on its loading screen
// before the game screen's and the late resources have come: a stall of the one is said by
// the loading screen, which waits for it, and of the other by the page, while the game plays.
//
// Run by scripts/test: node --test tests/web/ (after scripts/build-web).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createReadStream, readFileSync, statSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

import { chromium, findChromium, phone, root, seed, sleep, startServer, waitForGameTime,
         webState } from './support.mjs';

const web = path.join(root, 'build/web');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// A plain static host: files as they are (a .gz as application/gzip), with an ETag and a
// Last-Modified that ask for revalidation each time, Range requests when `ranges` is on, and
// every request it gets in `requests`. While `cut` holds a file's name, that file's next
// response stops after half its bytes and hangs, and the requests for it after that are
// refused until `cut` is cleared. With `regzip`, it compresses the gzipped files once more and
// sends them with Content-Encoding: gzip, as a host that compresses every type does.
function startPlainHost({ ranges, regzip = false }) {
  const host = { requests: [], cut: null, sent: 0, cutAt: 0 };
  host.server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://host/');
    const name = url.pathname.slice(1) || 'index.html';
    host.requests.push({ name, range: request.headers.range || null });
    if (host.cut === name && host.cutAt) {
      request.socket.destroy();
      return;
    }
    let file;
    try {
      file = path.join(web, path.normalize(name));
      if (!file.startsWith(web + path.sep) || !statSync(file).isFile()) throw new Error();
    } catch {
      response.writeHead(404).end();
      return;
    }
    const stat = statSync(file);
    const etag = `"${stat.size}-${stat.mtimeMs}"`;
    const headers = { 'Content-Type': types[path.extname(name)] || 'application/gzip', ETag: etag,
                      'Last-Modified': stat.mtime.toUTCString(), 'Cache-Control': 'no-cache' };
    if (request.headers['if-none-match'] === etag) {
      response.writeHead(304, headers).end();
      return;
    }
    let start = 0;
    const asked = ranges && /^bytes=(\d+)-$/.exec(request.headers.range || '');
    if (asked && Number(asked[1]) < stat.size) {
      start = Number(asked[1]);
      headers['Content-Range'] = `bytes ${start}-${stat.size - 1}/${stat.size}`;
    }
    headers['Content-Length'] = stat.size - start;
    if (host.cut === name) {
      response.writeHead(start ? 206 : 200, headers);
      // Half of it, then nothing: a link that went away mid-file.
      host.cutAt = Math.floor(stat.size / 2);
      response.write(readFileSync(file).subarray(0, host.cutAt));
      host.sent += host.cutAt;
      return;
    }
    if (regzip && name.endsWith('.gz')) {
      const twice = zlib.gzipSync(readFileSync(file));
      delete headers['Content-Length'];
      response.writeHead(200, { ...headers, 'Content-Encoding': 'gzip' });
      host.sent += twice.length;
      response.end(twice);
      return;
    }
    host.sent += stat.size - start;
    response.writeHead(start ? 206 : 200, headers);
    createReadStream(file, { start }).pipe(response);
  });
  return new Promise(resolve => host.server.listen(0, '127.0.0.1', () => {
    host.url = `http://127.0.0.1:${host.server.address().port}/`;
    resolve(host);
  }));
}

const loading = page => page.evaluate(() => {
  const box = document.getElementById('loading');
  return box && { percent: Number(box.getAttribute('aria-valuenow')),
                  status: box.querySelector('.status')?.textContent ?? box.textContent };
});
const packedFiles = ['zelvonic.js.gz', 'zelvonic.wasm.gz', 'zelvonic.data.gz',
                     'zelvonic-game.data.gz', 'zelvonic-late.data.gz'];
const downloads = JSON.parse(/var DOWNLOADS = (\{.*\});/.exec(
  readFileSync(path.join(web, 'index.html'), 'utf8'))[1]);

test('the page downloads the game on any host, and once', async t => {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  const browser = await chromium.launch({ executablePath: findChromium(), args });
  const hosts = [];
  t.after(async () => {
    await browser.close();
    for (const host of hosts) host.server.close ? host.server.close() : host.server.kill();
  });
  const newPhone = async () => {
    const context = await browser.newContext({
      viewport: phone, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(e.message));
    page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
    const encodings = {};
    page.on('response', r => {
      const name = new URL(r.url()).pathname.slice(1);
      if (packedFiles.includes(name)) encodings[name] = r.headers()['content-encoding'] || null;
    });
    return { context, page, errors, encodings };
  };

  await t.test('a plain host: decoded in the page, kept by the worker, a second visit from it',
    async () => {
      const host = await startPlainHost({ ranges: false });
      hosts.push(host);
      const { context, page, errors, encodings } = await newPhone();
      await page.goto(`${host.url}?seed=${seed}&no-ads&virtual-time`);
      await waitForGameTime(page, -1, 1);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller);
      assert.deepEqual(encodings, Object.fromEntries(packedFiles.map(n => [n, null])));
      // Each large file came once, gzipped; the worker's install asked for none of them.
      const big = host.requests.filter(r => /^zelvonic[.-]/.test(r.name)).map(r => r.name).sort();
      assert.deepEqual(big, [...packedFiles].sort());
      const packedBytes = Object.values(downloads).reduce((sum, d) => sum + d.gz, 0);
      // The small files (the page, the manifest, its icons and screenshot) may come twice: once
      // for the browser itself and once for the worker.
      const workerFiles = JSON.parse(/const FILES = (\{.*\});/.exec(
        readFileSync(path.join(web, 'sw.js'), 'utf8'))[1]);
      const smallBytes = Object.keys(workerFiles).filter(n => !packedFiles.includes(n))
        .reduce((sum, n) => sum + statSync(path.join(web, n)).size, 0);
      assert.ok(host.sent < packedBytes + 2 * smallBytes + 20000,
        `${host.sent} bytes for ${packedBytes} packed and ${smallBytes} in small files`);
      const cached = await page.evaluate(async () => caches.keys());
      assert.equal(cached.length, 1, `one cache, not ${cached.join(', ')}`);

      host.requests.length = 0;
      await page.goto(`${host.url}?seed=${seed}&no-ads&virtual-time`);
      await waitForGameTime(page, -1, 1);
      assert.deepEqual(host.requests, [], 'a second visit downloads nothing');
      assert.deepEqual(errors, []);
      await context.close();
    });

  await t.test('a compressing host: the browser decodes, the page takes the files as they are',
    async () => {
      const host = await startServer(web);
      hosts.push(host);
      const { context, page, errors, encodings } = await newPhone();
      await page.goto(`${host.url}?seed=${seed}&no-ads&virtual-time`);
      await waitForGameTime(page, -1, 1);
      assert.deepEqual(encodings, Object.fromEntries(packedFiles.map(n => [n, 'gzip'])));
      // What the worker keeps of it plays too.
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller);
      await page.reload();
      await waitForGameTime(page, -1, 1);
      assert.deepEqual(errors, []);
      await context.close();
    });

  await t.test('a host that compresses the gzipped files once more', async () => {
    const host = await startPlainHost({ ranges: false, regzip: true });
    hosts.push(host);
    const { context, page, errors, encodings } = await newPhone();
    await page.goto(`${host.url}?seed=${seed}&no-ads&virtual-time`);
    await waitForGameTime(page, -1, 1);
    assert.deepEqual(encodings, Object.fromEntries(packedFiles.map(n => [n, 'gzip'])));
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const ranges of [true, false]) {
    await t.test(`a download that stalls and fails says so and finishes when the network is ` +
                 `back (${ranges ? 'resumed by a Range' : 'again from the start'})`, async () => {
      const host = await startPlainHost({ ranges });
      hosts.push(host);
      host.cut = 'zelvonic.data.gz';
      const { context, page, errors } = await newPhone();
      const warnings = [];
      page.on('console', m => { if (m.type() === 'warning') warnings.push(m.text()); });
      await page.goto(`${host.url}?seed=${seed}&no-ads&virtual-time`);
      await page.waitForFunction(
        () => /Waiting for the network/.test(document.querySelector('#loading .status').textContent),
        null, { timeout: 30000 });
      const stuck = await loading(page);
      assert.ok(stuck.percent > 20 && stuck.percent < 100, `${stuck.percent}% came before the cut`);
      assert.ok(warnings.some(w => w.includes('zelvonic.data') && w.includes('nothing came')),
                warnings.join('\n'));
      host.cut = null;
      host.cutAt = 0;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await waitForGameTime(page, -1, 1);
      const data = host.requests.filter(r => r.name === 'zelvonic.data.gz');
      const last = data[data.length - 1];
      assert.equal(last.range, `bytes=${Math.floor(downloads['zelvonic.data'].gz / 2)}-`);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  await t.test('the resources that come under the loading screen stall, say so and come',
    async () => {
      const host = await startPlainHost({ ranges: true });
      hosts.push(host);
      host.cut = 'zelvonic-game.data.gz';
      const { context, page, errors } = await newPhone();
      const statusLine = () => page.evaluate(() => {
        const line = document.getElementById('zstatus');
        return line.hidden ? null : line.textContent;
      });
      const mounted = name => page.evaluate(n => JSON.parse(Module.pollArrivals(false))[n].mounted,
                                            name);
      await page.goto(`${host.url}?seed=${seed}&no-ads&virtual-time`);
      // The game screen's files stop halfway: the loading screen waits, says so, and the
      // page adds nothing.
      const until = async (what, test) => {
        const end = Date.now() + 60000;
        for (;;) {
          const value = await what();
          if (test(value)) return value;
          if (Date.now() > end) throw new Error(`still ${JSON.stringify(value)}`);
          await sleep(200);
        }
      };
      const stalled = await until(() => webState(page), s => s.arrivalLine === 'Waiting for the network...');
      assert.ok(!stalled.board, JSON.stringify(stalled));
      const past = await until(() => webState(page), s => s.time > 6);  // past the bar's 5.5 s
      assert.deepEqual([past.board, past.arrivalLine], [undefined, 'Waiting for the network...']);
      assert.equal(await statusLine(), null);
      // Back, and the late files stop halfway in their turn: the game opens without them, and
      // the page says they are stuck.
      host.cut = 'zelvonic-late.data.gz';
      host.cutAt = 0;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await until(() => webState(page), s => s.board);
      assert.equal(await mounted('zelvonic-late.data'), false);
      assert.equal(await until(statusLine, line => line !== null), 'Waiting for the network…');
      const game = host.requests.filter(r => r.name === 'zelvonic-game.data.gz');
      assert.equal(game[game.length - 1].range,
                   `bytes=${Math.floor(downloads['zelvonic-game.data'].gz / 2)}-`);
      // Back again: they come, the line goes, and the worker then keeps everything.
      host.cut = null;
      host.cutAt = 0;
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      await until(() => mounted('zelvonic-late.data'), Boolean);
      assert.equal(await until(statusLine, line => line === null), null);
      await page.evaluate(() => navigator.serviceWorker.ready);
      // The browser reports each refused try while the host is cut off.
      assert.deepEqual(errors.filter(e => !/^Failed to load resource: net::/.test(e)), []);
      await context.close();
    });
});
