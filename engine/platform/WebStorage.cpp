/*
 * Keeps a folder of the in-memory file system in step with IndexedDB through state held on the
 * page. Mount starts an asynchronous load, and writes are let through once that load has
 * succeeded. Poll then compares a signature of the folder with the one last written and starts a
 * write when they differ.
 */
#include "engine/platform/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/core/Log.h"

namespace engine::platform {
namespace {

// The page-side state lives on Module.rpStore: state (0 loading, 1 ready, 2 refused), problem,
// busy (a write in flight), mark (the folder's signature at the last write), syncs.
EM_JS(void, RpStoreMount, (const char* folder), {
  var dir = UTF8ToString(folder);
  var s = Module.rpStore = {state: 0, problem: "", busy: false, mark: "", syncs: 0, dir: dir};
  var refuse = function(what, err) {
    // The first refusal wins, so its reason is not overwritten by a later one.
    if (s.state === 2) return;
    s.state = 2;
    var why = (err && (err.name || err.message)) ? (err.name || "") + (err.message ? " " + err.message : "") : String(err);
    s.problem = "Progress is not saved in this browser: storage " + what + " (" + why.trim() + ")";
  };
  s.signature = function() {
    var out = [];
    var walk = function(path) {
      var names;
      try { names = FS.readdir(path); } catch (e) { return; }
      names.sort();
      for (var i = 0; i < names.length; ++i) {
        if (names[i] === "." || names[i] === "..") continue;
        var p = path + "/" + names[i];
        var st = FS.stat(p);
        // Size and modification time stand in for the content, so a rewrite of equal length still
        // shows through its time.
        if (FS.isDir(st.mode)) walk(p); else out.push(p + ":" + st.size + ":" + st.mtime.getTime());
      }
    };
    walk(dir);
    return out.join("|");
  };
  s.sync = function() {
    // Writing before the load is done would replace the stored files with a folder that is still
    // empty.
    if (s.state !== 1 || s.busy) return;
    var mark = s.signature();
    if (mark === s.mark) return;
    s.busy = true;
    FS.syncfs(false, function(err) {
      s.busy = false;
      if (err) { refuse("refused", err); return; }
      // The signature taken before the write is kept, so a file changed while it was in flight
      // differs again and goes out with the next sync.
      s.mark = mark;
      s.syncs++;
    });
  };
  try {
    FS.mkdir(dir);
  } catch (e) {}
  try {
    if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB");
    FS.mount(IDBFS, {}, dir);
  } catch (e) {
    refuse("unavailable", e);
    return;
  }
  FS.syncfs(true, function(err) {
    if (err) { refuse("unavailable", err); return; }
    s.state = 1;
    // Marks the loaded files as already stored, or the first sync would write them straight back.
    s.mark = s.signature();
  });
  var hide = function() { s.sync(); };
  document.addEventListener("visibilitychange", function() { if (document.visibilityState === "hidden") hide(); });
  window.addEventListener("pagehide", hide);
});

EM_JS(int, RpStoreState, (), { return Module.rpStore ? Module.rpStore.state : 0; });
EM_JS(int, RpStoreSyncs, (), { return Module.rpStore ? Module.rpStore.syncs : 0; });
EM_JS(void, RpStoreSync, (), { if (Module.rpStore) Module.rpStore.sync(); });
// The text is copied into a malloc'd buffer, one byte longer for the terminator; the caller owns
// it, and Problem frees it.
EM_JS(char*, RpStoreProblem, (), {
  var text = Module.rpStore ? Module.rpStore.problem : "";
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

bool gReported = false;

}  // namespace

void WebStorage::Mount() { RpStoreMount(kFolder); }

WebStorage::State WebStorage::GetState() {
  switch (RpStoreState()) {
    case 1: return State::Ready;
    case 2: return State::Refused;
    default: return State::Loading;
  }
}

std::string WebStorage::Problem() {
  char* text = RpStoreProblem();
  std::string out = text ? text : "";
  std::free(text);
  return out;
}

// Runs per frame; a refusal is logged once and ends the syncing.
void WebStorage::Poll() {
  if (GetState() == State::Refused) {
    if (!gReported) {
      gReported = true;
      Log::Warning(Problem());
    }
    return;
  }
  RpStoreSync();
}

void WebStorage::Sync() { RpStoreSync(); }

int WebStorage::SyncCount() { return RpStoreSyncs(); }

}  // namespace engine::platform
