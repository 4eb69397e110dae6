// The service worker: every file of the build is cached under the build's content hash, so the
// game starts and plays with the network off after the first visit. A new build has a new
// hash: its worker caches the new files, takes over, and removes the old cache.
const VERSION = '@VERSION@';
// Each file with the hash of its content.
const FILES = @FILES@;
const CACHE = 'zelvonic-' + VERSION;
// What the page downloaded itself before this worker came, under "NAME?h=HASH": taken as it is,
// so that a first visit downloads nothing twice, whatever validators the host sends.
const FETCHED = 'zelvonic-fetched';

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const fetched = await caches.open(FETCHED);
    await Promise.all(Object.keys(FILES).map(async name => {
      const key = new URL(name + '?h=' + FILES[name], self.registration.scope).href;
      let response = await fetched.match(key);
      if (!response) {
        // Asked by its hash, so that no cache on the way answers with another build's file.
        response = await fetch(key, { cache: 'no-cache' });
        if (response.status !== 200) throw new Error(`${name}: HTTP ${response.status}`);
      }
      await cache.put(name, response);
    }));
    await caches.delete(FETCHED);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(n => n.startsWith('zelvonic-') && n !== CACHE)
                                    .map(n => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// Our own files from the cache (the page with any query string is index.html; a file asked
// for by another build's hash is left to the network); everything else, statistics reports
// included, goes to the network untouched.
self.addEventListener('fetch', event => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (name === '') name = 'index.html';
  if (name === null || !Object.hasOwn(FILES, name)) return;
  const asked = name === 'index.html' ? null : url.searchParams.get('h');
  if (asked !== null && asked !== FILES[name]) return;
  event.respondWith(caches.open(CACHE)
    .then(cache => cache.match(name))
    .then(cached => cached || fetch(event.request)));
});
