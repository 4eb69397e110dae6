// The service worker: every file of the build is cached under the build's content hash, so the
// game starts and plays with the network off after the first visit. A new build has a new
// hash: its worker caches the new files, takes over, and removes the old cache.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'zelvonic-' + VERSION;

self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(n => n.startsWith('zelvonic-') && n !== CACHE)
                                    .map(n => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// Our own files from the cache (the page with any query string is index.html); everything
// else, statistics reports included, goes to the network untouched.
self.addEventListener('fetch', event => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (name === '') name = 'index.html';
  if (name === null || !FILES.includes(name)) return;
  event.respondWith(caches.open(CACHE)
    .then(cache => cache.match(name))
    .then(cached => cached || fetch(event.request)));
});
