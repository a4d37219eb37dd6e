#include "engine/platform/WebStorage.h"

#include <emscripten.h>

#include <cstdlib>

#include "engine/core/Log.h"

namespace engine::platform {
namespace {

// The page-side state lives on Module.rpStore: state (0 loading, 1 ready, 2 refused), problem,
// busy (a write in flight), mark (the folder's signature at the last write), syncs.
EM_JS(void, RpStoreMount, (const char* folder, int waitMs), {
  var dir = UTF8ToString(folder);
  var s = Module.rpStore = {state: 0, problem: "", busy: false, mark: "", syncs: 0, dir: dir};
  // The browser's own words for a refusal ("UnknownError: The user denied permission ..."),
  // kept on one line.
  var reasonOf = function(err) {
    if (!err) return "no reason given";
    var name = err.name || "", message = err.message || "";
    var text = name && message ? name + ": " + message : (name || message || String(err));
    var flat = "";  // no backslash escapes in here: the macro that carries this code eats them
    for (var i = 0; i < text.length; ++i) flat += text.charCodeAt(i) < 32 ? " " : text.charAt(i);
    return flat.trim();
  };
  var refuse = function(what, err) {
    if (s.state === 2) return;
    s.state = 2;
    s.problem = "Progress not saved: " + reasonOf(err);
    s.what = what;
    console.warn("ropepose storage: " + s.problem);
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
        if (FS.isDir(st.mode)) walk(p); else out.push(p + ":" + st.size + ":" + st.mtime.getTime());
      }
    };
    walk(dir);
    return out.join("|");
  };
  // Only the tab that holds the page's save lock writes back (window.rpTab, in index.html): a
  // second tab, or one whose lock another took over, never writes its older progress over it.
  s.owner = function() { return !window.rpTab || window.rpTab.role === "owner"; };
  s.sync = function() {
    if (s.state !== 1 || s.busy || !s.owner()) return;
    var mark = s.signature();
    if (mark === s.mark) return;
    s.busy = true;
    FS.syncfs(false, function(err) {
      s.busy = false;
      if (err) { refuse("refused", err); return; }
      s.mark = mark;
      s.syncs++;
    });
  };
  try {
    FS.mkdir(dir);
  } catch (e) {}
  // Storage that does not answer within waitMs counts as refused: the game starts without it.
  var timer = setTimeout(function() {
    refuse("did not answer", {name: "TimeoutError", message: "storage did not answer in " + (waitMs / 1000) + " s"});
  }, waitMs);
  var load = function() {
    try {
      FS.mount(IDBFS, {}, dir);
    } catch (e) {
      clearTimeout(timer);
      refuse("unavailable", e);
      return;
    }
    FS.syncfs(true, function(err) {
      clearTimeout(timer);
      if (s.state === 2) return;
      if (err) { refuse("unavailable", err); return; }
      s.state = 1;
      s.mark = s.signature();
    });
  };
  // A database of our own is opened first: its answer carries the browser's reason for a
  // refusal, which the folder's own open loses on the way.
  try {
    if (typeof indexedDB === "undefined" || !indexedDB) throw new Error("no IndexedDB in this browser");
    var probe = indexedDB.open("ropepose-probe", 1);
    if (!probe || typeof probe !== "object") throw new Error("IndexedDB gave no request");
    probe.onsuccess = function() {
      try { probe.result.close(); } catch (e) {}
      if (s.state === 0) load();
    };
    probe.onerror = function(e) {
      clearTimeout(timer);
      refuse("refused", probe.error);
      if (e && e.preventDefault) e.preventDefault();
    };
    probe.onblocked = function() {};
  } catch (e) {
    clearTimeout(timer);
    refuse("unavailable", e);
    return;
  }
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

void WebStorage::Mount() { RpStoreMount(kFolder, kAnswerWithinMs); }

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
