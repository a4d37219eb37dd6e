// ropepose in the browser. The page calls main with the options its address asks for (level,
// autoplay, seed); main mounts the data folder on IndexedDB and hands the frame loop to the
// browser's animation frames. Each animation frame runs one engine frame, never blocking:
// while the folder loads nothing starts, then the game is set up and plays. The page shows one
// line of notice when storage is refused or the graphics context is lost.
//
// Console lines the page's tests read: "ropepose: first frame <ms>", every event-log line
// ("analytics.jsonl {...}"), and "frame-times {...}" with each level's median frame figures when
// --frame-times is given (see FrameTimes.h).

#include <emscripten.h>
#include <emscripten/html5.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/AppOptions.h"
#include "app/Autoplay.h"
#include "app/FrameTimes.h"
#include "app/GameRun.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/data/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/WebStorage.h"
#include "engine/render/Window.h"
#include "engine/ui/Canvas.h"

namespace {

using engine::platform::WebStorage;

EM_JS(void, RpNotice, (const char* text), {
  var line = UTF8ToString(text);
  var el = document.getElementById("notice");
  if (el) {
    el.textContent = line;
    el.style.display = line ? "block" : "none";
  }
  if (line) console.warn("ropepose notice: " + line);
});

EM_JS(double, RpNow, (), { return performance.now(); });

// One of the page's safe-area insets in CSS pixels: 0 left, 1 right, 2 top, 3 bottom.
EM_JS(double, RpSafeInset, (int side), {
  var s = window.rpSafeArea;
  if (!s) return 0;
  var v = [s.left, s.right, s.top, s.bottom][side];
  return typeof v === "number" && isFinite(v) && v > 0 ? v : 0;
});

// Hands the page's safe-area insets to the interface, in the canvas's drawing pixels.
void ReadSafeArea(const engine::Engine& e) {
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  if (cssW <= 0 || cssH <= 0) return;
  const glm::vec2 perCss = glm::vec2(e.ScreenSize()) / glm::vec2(static_cast<float>(cssW), static_cast<float>(cssH));
  engine::ui::Canvas::SetSafeAreaInsets(glm::vec4(RpSafeInset(0) * perCss.x, RpSafeInset(1) * perCss.x,
                                                  RpSafeInset(2) * perCss.y, RpSafeInset(3) * perCss.y));
}

struct WebRun {
  app::AppOptions options;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<engine::render::Window> window;
  std::unique_ptr<app::Autoplay> autoplay;
  engine::audio::AudioDevice audio;
  bool started = false, failed = false, drewFirst = false;
  bool storageNoticed = false;
  bool graphicsLost = false;
  app::FrameTimes frameTimes;
  double lastBegin = -1.0;  // when the last animation frame began (ms), for the interval between frames
};

WebRun* gRun = nullptr;

void Notice(const std::string& text) { RpNotice(text.c_str()); }

EM_BOOL OnContextLost(int, const void*, void*) {
  if (gRun && gRun->window) gRun->window->LoseGraphics();
  if (gRun) gRun->graphicsLost = true;
  Notice("The graphics were reset by the browser; the game goes on and draws again in a moment.");
  return EM_TRUE;  // asks the browser to restore the context
}

EM_BOOL OnContextRestored(int, const void*, void*) {
  if (gRun && gRun->window) gRun->window->RestoreGraphics();
  if (gRun) gRun->graphicsLost = false;
  Notice(gRun && !gRun->storageNoticed ? "" : WebStorage::Problem());
  return EM_TRUE;
}

bool Start() {
  WebRun& r = *gRun;
  r.engine = std::make_unique<engine::Engine>(app::EngineConfigFor(r.options));
  if (r.options.autoplay) r.autoplay = std::make_unique<app::Autoplay>(r.options.noShots ? std::string() : r.options.dataDir);
  if (app::PrepareGame(*r.engine, r.options) != 0) {
    Notice("The game could not start: see the console.");
    return false;
  }
  // The browser lets sound play only after a gesture: the page resumes it on the first touch.
  std::string audioError;
  if (!r.audio.Open(engine::data::Assets::Root() / "sounds", audioError))
    engine::Log::Warning("audio: " + audioError + "; playing silent");
  if (!app::StartFirstScene(*r.engine, r.options)) {
    Notice("The game could not start: see the console.");
    return false;
  }
  r.window = std::make_unique<engine::render::Window>();
  engine::render::WindowConfig config;
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  config.size = {std::max(1, static_cast<int>(cssW)), std::max(1, static_cast<int>(cssH))};
  std::string error;
  if (!r.window->Open(*r.engine, config, error)) {
    Notice("This browser cannot draw the game (WebGL 2 is needed): " + error);
    return false;
  }
  emscripten_set_webglcontextlost_callback("#canvas", nullptr, EM_FALSE, OnContextLost);
  emscripten_set_webglcontextrestored_callback("#canvas", nullptr, EM_FALSE, OnContextRestored);
  return true;
}

void Tick() {
  WebRun& r = *gRun;
  if (r.failed) return;
  if (!r.started) {
    if (WebStorage::GetState() == WebStorage::State::Loading) return;
    r.started = true;
    if (WebStorage::GetState() == WebStorage::State::Refused && r.options.dataDir == WebStorage::kFolder)
      r.options.dataDir = WebStorage::kUnsavedFolder;
    if (!Start()) {
      r.failed = true;
      return;
    }
  }
  if (!r.storageNoticed && WebStorage::GetState() == WebStorage::State::Refused) {
    r.storageNoticed = true;
    Notice(WebStorage::Problem());  // one line: the browser's reason is what matters
  }
  engine::Engine& e = *r.engine;
  const double begin = RpNow();
  float dt = r.window->BeginFrame();
  ReadSafeArea(e);
  if (r.autoplay) r.autoplay->Tick(e, dt);
  const double frameBegin = RpNow();
  e.Frame(dt);
  // As the desktop counts them: the engine frame, and the work of events, game frame and draw
  // calls. The browser draws the calls' picture after this callback returns, so only the interval
  // between animation frames holds the drawing.
  app::FrameTimes::Sample sample;
  sample.frameMs = RpNow() - frameBegin;
  sample.workMs = RpNow() - begin;
  if (r.lastBegin >= 0.0) sample.intervalMs = begin - r.lastBegin;
  r.lastBegin = begin;
  if (r.autoplay) r.autoplay->AfterFrame(e);
  r.window->EndFrame();
  WebStorage::Poll();
  if (!r.drewFirst && !r.graphicsLost) {
    r.drewFirst = true;
    std::printf("ropepose: first frame %.1f\n", RpNow());
    std::fflush(stdout);
  }
  engine::Scene* scene = e.Scenes().GetActiveScene();
  int index = scene ? scene->BuildIndex() : -1;
  if (r.options.frameTimes) r.frameTimes.Add(index, sample);
  if (r.autoplay && r.autoplay->Finished()) {
    r.autoplay->PrintReport();
    if (r.options.frameTimes) r.frameTimes.ReportAll();
    r.autoplay.reset();
  }
}

}  // namespace

extern "C" void rp_page_functions();  // web/library.js

int main(int argc, char** argv) {
  rp_page_functions();
  static WebRun run;
  gRun = &run;
  if (auto code = app::ParseOptions(argc, argv, run.options)) return *code;
  if (run.options.dataDir.empty()) run.options.dataDir = WebStorage::kFolder;
  WebStorage::Mount();
  emscripten_set_main_loop(Tick, 0, 0);
  return 0;
}
