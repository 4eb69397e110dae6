// A plain static host behind a phone's slow link, for the web benchmark's first visits: it
// compresses nothing, sends Last-Modified and answers If-Modified-Since with 304, takes single
// Range requests, as a default nginx does, and waits a round trip before each response. Every
// byte it sends, headers included, goes through one token bucket shared by all connections: a
// phone has one link, and the page's fetches and its service worker's share it (DevTools'
// network emulation would slow only the page's).
//
//   const host = await startShapedHost('build/web', { bytesPerSecond: 200_000, roundTripMs: 150 });
//   host.url, host.bytesSent(), host.requests(), host.inFlight(), host.log(), await host.close()
import { createReadStream, statSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.gz': 'application/gzip', '.json': 'application/json',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml', '.css': 'text/css', '.txt': 'text/plain',
};
const chunkBytes = 16384;

const sleep = ms => new Promise(resolve => setTimeout(resolve, Math.max(0, ms)));

// The file a request path names inside `folder`, or null for one outside it or none at all.
function fileFor(folder, urlPath) {
  let name;
  try {
    name = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (name.includes('\0')) return null;
  if (name.endsWith('/')) name += 'index.html';
  const file = path.resolve(folder, '.' + path.posix.normalize('/' + name));
  if (!file.startsWith(folder + path.sep)) return null;
  try {
    const stat = statSync(file);
    return stat.isFile() ? { file, stat } : null;
  } catch {
    return null;
  }
}

// The one range of "bytes=A-B", "bytes=A-" or "bytes=-N" within `size`: { start, end } (end
// included), 'unsatisfiable', or null when the header asks for nothing this host serves as a
// range (several ranges, other units), which gets the whole file.
function rangeOf(header, size) {
  const m = /^bytes=(\d*)-(\d*)$/.exec(header || '');
  if (!m || (m[1] === '' && m[2] === '')) return null;
  let start;
  let end;
  if (m[1] === '') {
    start = Math.max(0, size - Number(m[2]));
    end = size - 1;
  } else {
    start = Number(m[1]);
    end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  }
  return start >= size || start > end ? 'unsatisfiable' : { start, end };
}

export function startShapedHost(folder, { bytesPerSecond = 200_000, roundTripMs = 150 } = {}) {
  const root = path.resolve(folder);
  let linkFreeAt = 0;  // when the link has sent everything asked of it so far (performance.now)
  let closedBytes = 0;
  let requests = 0;
  let inFlight = 0;
  const sockets = new Set();
  const log = [];

  // Waits until the shared link has carried `bytes` more.
  const carry = bytes => {
    const start = Math.max(performance.now(), linkFreeAt);
    linkFreeAt = start + bytes * 1000 / bytesPerSecond;
    return sleep(linkFreeAt - performance.now());
  };

  async function sendBody(response, file, start, end) {
    const stream = createReadStream(file, { start, end, highWaterMark: chunkBytes });
    try {
      for await (const chunk of stream) {
        await carry(chunk.length);
        if (response.destroyed) return;
        if (!response.write(chunk)) {
          await new Promise(resolve => {
            const go = () => {
              response.off('drain', go);
              response.off('close', go);
              resolve();
            };
            response.on('drain', go);
            response.on('close', go);
          });
        }
      }
    } finally {
      stream.destroy();
    }
    response.end();
  }

  // The status line and headers as they go out, for the link's share.
  const headBytes = (response, status) =>
    `HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n`.length + 2 +
    Object.entries(response.getHeaders())
      .reduce((sum, [name, value]) => sum + name.length + String(value).length + 4, 0);

  async function answer(request, response) {
    const entry = { path: request.url, askedMs: performance.now(), status: 0, bytes: 0 };
    log.push(entry);
    response.on('close', () => { entry.doneMs = performance.now(); });
    await sleep(roundTripMs);
    const reply = async (status, headers = {}) => {
      for (const [name, value] of Object.entries(headers)) response.setHeader(name, value);
      const head = headBytes(response, status);
      await carry(head);
      response.writeHead(status);
      entry.status = status;
      const length = Number(response.getHeader('Content-Length') || 0);
      entry.bytes = head + (request.method === 'HEAD' ? 0 : length);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      await reply(405, { Allow: 'GET, HEAD', 'Content-Length': 0 });
      return response.end();
    }
    const found = fileFor(root, new URL(request.url, 'http://host').pathname);
    if (!found) {
      await reply(404, { 'Content-Length': 0 });
      return response.end();
    }
    const { file, stat } = found;
    const modified = stat.mtime.toUTCString();
    const base = { 'Last-Modified': modified, 'Accept-Ranges': 'bytes',
                   'Content-Type': types[path.extname(file)] || 'application/octet-stream' };
    const since = Date.parse(request.headers['if-modified-since'] || '');
    if (!Number.isNaN(since) && Math.floor(stat.mtimeMs / 1000) * 1000 <= since) {
      await reply(304, { 'Last-Modified': modified });
      return response.end();
    }
    const range = rangeOf(request.headers.range, stat.size);
    if (range === 'unsatisfiable') {
      await reply(416, { 'Content-Range': `bytes */${stat.size}`, 'Content-Length': 0 });
      return response.end();
    }
    const { start, end } = range || { start: 0, end: stat.size - 1 };
    await reply(range ? 206 : 200, {
      ...base, 'Content-Length': end - start + 1,
      ...(range ? { 'Content-Range': `bytes ${start}-${end}/${stat.size}` } : {}),
    });
    if (request.method === 'HEAD' || end < start) return response.end();
    await sendBody(response, file, start, end);
  }

  const server = http.createServer((request, response) => {
    ++requests;
    ++inFlight;
    let done = false;
    const finish = () => {
      if (!done) --inFlight;
      done = true;
    };
    response.on('close', finish);
    answer(request, response).catch(() => response.destroy()).finally(finish);
  });
  server.on('connection', socket => {
    sockets.add(socket);
    socket.on('close', () => {
      closedBytes += socket.bytesWritten;
      sockets.delete(socket);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      // Every byte sent so far, headers and bodies, over all connections.
      bytesSent: () => [...sockets].reduce((sum, s) => sum + s.bytesWritten, closedBytes),
      requests: () => requests,
      inFlight: () => inFlight,
      // Each request so far: its path, status, bytes (headers and the body asked for), and
      // when it was asked and done (performance.now of this process).
      log: () => log.map(e => ({ ...e })),
      close: () => new Promise(done => {
        for (const socket of sockets) socket.destroy();
        server.close(() => done());
      }),
    }));
  });
}
