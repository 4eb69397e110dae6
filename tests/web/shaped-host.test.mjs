// The web benchmark's slow host (bench/web/shaped-host.mjs): one link shared by every
// connection, a round trip before each answer, and what a plain static host answers (no
// compression, Last-Modified and 304, a single range, nothing outside its folder). Its figures
// are only as true as these.
//
// Run by scripts/test: node --test tests/web/.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startShapedHost } from '../../bench/web/shaped-host.mjs';

test('the slow host shares one link and answers as a plain static host', async t => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'zelvonic-shaped-'));
  const outside = mkdtempSync(path.join(os.tmpdir(), 'zelvonic-shaped-outside-'));
  const body = Buffer.alloc(30_000, 'a');
  writeFileSync(path.join(folder, 'a.data'), body);
  writeFileSync(path.join(folder, 'b.data'), body);
  writeFileSync(path.join(folder, 'index.html'), '<p>hi</p>');
  writeFileSync(path.join(outside, 'secret.txt'), 'no');
  const host = await startShapedHost(folder, { bytesPerSecond: 100_000, roundTripMs: 100 });
  t.after(async () => {
    await host.close();
    rmSync(folder, { recursive: true });
    rmSync(outside, { recursive: true });
  });

  // Two downloads at once share the link: 60 KB at 100 KB/s take 0.6 s together, not 0.3 s.
  const began = performance.now();
  const got = await Promise.all(['a.data', 'b.data'].map(async name => {
    const response = await fetch(host.url + name, { headers: { 'Accept-Encoding': 'gzip' } });
    return { response, bytes: (await response.arrayBuffer()).byteLength };
  }));
  const seconds = (performance.now() - began) / 1000;
  assert.ok(seconds >= 0.1 + 0.6 * 0.95, `two downloads together in ${seconds.toFixed(2)} s`);
  for (const { response, bytes } of got) {
    assert.equal(response.status, 200);
    assert.equal(bytes, body.length);
    assert.equal(response.headers.get('content-encoding'), null, 'nothing compressed');
  }
  assert.ok(host.bytesSent() > 2 * body.length, `${host.bytesSent()} bytes counted with headers`);
  assert.equal(host.inFlight(), 0);

  const modified = got[0].response.headers.get('last-modified');
  assert.ok(modified, 'a Last-Modified validator');
  const ask = (name, headers = {}) => fetch(host.url + name, { headers });
  const cases = [
    ['the same file again, not modified', 'a.data', { 'If-Modified-Since': modified }, 304],
    ['a validator from before', 'a.data',
     { 'If-Modified-Since': 'Thu, 01 Jan 1970 00:00:00 GMT' }, 200],
    ['the rest from a byte on', 'a.data', { Range: 'bytes=29000-' }, 206,
     'bytes 29000-29999/30000', 1000],
    ['a range past the end', 'a.data', { Range: 'bytes=40000-' }, 416],
    ['a folder, its index', '?seed=7', {}, 200, null, 9],
    ['a missing file', 'c.data', {}, 404],
    ['a file outside the folder', `..%2f${path.basename(outside)}%2fsecret.txt`, {}, 404],
    ['a broken escape', '%E0%A4%A', {}, 404],
  ];
  for (const [what, name, headers, status, range, length] of cases) {
    const response = await ask(name, headers);
    const bytes = (await response.arrayBuffer()).byteLength;
    assert.equal(response.status, status, what);
    if (range !== undefined) assert.equal(response.headers.get('content-range'), range, what);
    if (length !== undefined) assert.equal(bytes, length, what);
  }
  const log = host.log();
  assert.equal(log.length, 2 + cases.length, 'every request logged');
  assert.ok(log.every(e => e.doneMs - e.askedMs >= 100 * 0.95), 'a round trip before each answer');
});
