// Keeps the installed page playable offline: its few files are kept when
// the worker is installed and served from there first; a new build (a new
// version below) replaces them. Nothing but this folder's own files is
// fetched or kept.
'use strict';

const CACHE = 'kubomat-@VERSION@';
const FILES = ['./', 'index.html', 'kubomat.webmanifest', 'kubomat.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('kubomat-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(request)));
});
