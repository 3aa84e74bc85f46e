// Keeps the whole site after the first visit, so the page opens and runs a
// session with no network. The build writes the site's version (a hash of
// its files) below; a changed version makes this a new worker, which fetches
// the new site into a cache of its own and waits: it takes over only once
// no page of the old version is open, so a session is never changed under
// way, and the next visit gets the new site.
'use strict';

const VERSION = '@KALMIR_SITE_VERSION@';
const CACHE = 'kalmir-' + VERSION;
const FILES = ['./', 'index.html', 'page.js', 'kalmir.js', 'kalmir.wasm', 'tone-worklet.js',
               'tone-synth.wasm', 'manifest.webmanifest', 'kalmir.svg', 'kalmir-128.png',
               'kalmir-48.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
      names.filter((name) => name.startsWith('kalmir-') && name !== CACHE)
          .map((name) => caches.delete(name)))));
});

// The kept copy first: it is the version the open pages run.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then((cache) =>
      cache.match(event.request, {ignoreSearch: true}).then((kept) => kept || fetch(event.request))));
});
