// The offline copy of the game: the page and its files are kept on install, then every request
// of this site is answered from that copy first (address queries ignored, so ?level=3 is the same
// page) and from the network only for what it does not hold. A new build has a new cache name;
// activating it drops the old copy.
"use strict";
const CACHE = "ropepose-@BUILD_ID@";
const FILES = ["./", "index.html", "ropepose.js", "ropepose.wasm", "ropepose.data", "manifest.webmanifest",
               "icon-192.png", "icon-512.png", "icon-maskable-192.png", "icon-maskable-512.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("ropepose-") && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))));
});
