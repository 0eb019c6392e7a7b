// Keeps the site for use without a network: every file of this version in a
// cache of its own, and whatever else the page fetches from here (the
// diagram's code) once it has been used. A new version waits, as service
// workers do, until no tab of the old one is open; then it takes over and
// drops the old caches. The build fills in the version and the files.
const VERSION = '@VERSION@';
const FILES = [@FILES@];
const CACHE = `tmsim-${VERSION}`;
const HOME = new URL('./', self.location).href;

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((cache) => cache.addAll([HOME, ...FILES])));
});

// Active at last (no old tab open): the tab of a first visit is taken at
// once, so that the diagram's code is kept when that tab first uses it.
self.addEventListener('activate', (e) => {
  e.waitUntil(caches.keys().then((keys) => Promise.all(
    keys.filter((k) => k.startsWith('tmsim-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

async function answer(request) {
  const cache = await caches.open(CACHE);
  // A page opened with a share link or from index.html is the one page.
  const key = request.mode === 'navigate' ? HOME : request;
  const kept = await cache.match(key, { ignoreSearch: true });
  if (kept) return kept;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

self.addEventListener('fetch', (e) => {
  const { request } = e;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  e.respondWith(answer(request));
});
