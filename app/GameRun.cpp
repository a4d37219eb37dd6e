#include "app/GameRun.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/Autoplay.h"
#include "app/FrameTimes.h"
#include "app/StopSignals.h"
#include "engine/audio/AudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Window.h"
#include "session/Bridges.h"
#include "session/RegisterAll.h"

namespace app {
namespace {

// Opens the sound output. A headless run stays silent unless an audio driver is named through
// SDL_AUDIODRIVER (tests name the dummy driver); a run without a usable device plays silent too.
// Either way one line in the log says so.
void OpenAudio(engine::audio::AudioDevice& audio, const AppOptions& o) {
  if (o.headless && !std::getenv("SDL_AUDIODRIVER")) {
    engine::Log::Info("audio: headless run, playing silent (set SDL_AUDIODRIVER to hear it)");
    return;
  }
  std::string error;
  if (!audio.Open(engine::data::Assets::Root() / "sounds", error)) engine::Log::Warning("audio: " + error + "; playing silent");
}

// The effects the mixer started during the run, for whoever checks the run from outside.
void PrintAudio(const engine::audio::AudioDevice& audio) {
  if (!audio.IsOpen()) return;
  const engine::audio::AudioDevice::Peaks peaks = audio.OutputPeaks();
  std::printf("audio started=%lld %s\n", static_cast<long long>(audio.StartedCount()), audio.StartedSummary().c_str());
  // How loud the mix got, and how many of its samples the limiter kept from clipping.
  std::printf("audio peak mixed=%.3f out=%.3f over-full-scale=%lld out-at-full-scale=%lld\n", peaks.mixed, peaks.out,
              static_cast<long long>(peaks.overFullScale), static_cast<long long>(peaks.outAtFullScale));
}

void PrintSummary(engine::Engine& e) {
  engine::Scene* scene = e.Scenes().GetActiveScene();
  // The hash is padded to 16 hex digits, so lines from two runs can be compared as text. Without
  // an active scene the line says none and -1.
  std::printf("frames=%llu scene=%s index=%d time=%.3f hash=%016" PRIx64 "\n", e.GetTime().frameCount,
              scene ? scene->Name().c_str() : "none", scene ? scene->BuildIndex() : -1, e.GetTime().time, e.StateHash());
}

// Opens an invisible window on SDL's offscreen driver, for screenshots of headless runs.
bool OpenOffscreen(engine::Engine& e, engine::render::Window& window, const AppOptions& o) {
  // A driver already named in the environment wins over the offscreen one.
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  engine::render::WindowConfig config;
  config.size = {o.width, o.height};
  config.hidden = true;
  std::string error;
  if (!window.Open(e, config, error)) {
    std::fprintf(stderr, "ropepose: no screenshot: %s\n", error.c_str());
    return false;
  }
  return true;
}

int RunHeadless(engine::Engine& e, const AppOptions& o, Autoplay* autoplay) {
  long long frames = o.frames >= 0 ? o.frames : 600;
  float dt = static_cast<float>(o.dt);
  engine::render::Window window;
  // Screenshots need drawing: an autoplay run asked for pictures draws every frame and keeps a
  // picture of each level; otherwise only the last frame is drawn.
  if (autoplay && !o.screenshot.empty()) OpenOffscreen(e, window, o);
  FrameTimes times;
  for (long long i = 0; i < frames && !e.QuitRequested() && !StopSignal(); ++i) {
    if (!o.screenshot.empty() && i == frames - 1 && !window.IsOpen()) OpenOffscreen(e, window, o);
    if (autoplay) autoplay->Tick(e, dt);
    const auto begin = std::chrono::steady_clock::now();
    e.Frame(dt);
    if (o.frameTimes) {
      // The engine's frame alone: there are no events to take in and nothing is presented.
      FrameTimes::Sample sample;
      sample.frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
      engine::Scene* scene = e.Scenes().GetActiveScene();
      times.Add(scene ? scene->BuildIndex() : -1, sample);
    }
    if (autoplay && window.IsOpen()) autoplay->AfterFrame(e);
    if (autoplay && autoplay->Finished()) break;
  }
  times.ReportAll();
  if (!o.screenshot.empty() && window.IsOpen()) {
    if (engine::render::SaveScreenshot(o.screenshot))
      std::printf("screenshot %s\n", o.screenshot.c_str());
    else
      std::fprintf(stderr, "ropepose: could not write %s\n", o.screenshot.c_str());
  }
  if (autoplay) autoplay->PrintReport();
  PrintSummary(e);
  return 0;
}

int RunWindowed(engine::Engine& e, const AppOptions& o, Autoplay* autoplay) {
  engine::render::Window window;
  engine::render::WindowConfig config;
  config.size = {o.width, o.height};
  config.fullscreen = o.fullscreen;
  std::string error;
  if (!window.Open(e, config, error)) {
    std::fprintf(stderr, "ropepose: cannot open a window (%s); use --headless\n", error.c_str());
    return 1;
  }
  long long frame = 0;
  FrameTimes times;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  Clock::time_point lastBegin{};
  while (!e.QuitRequested() && !StopSignal() && (o.frames < 0 || frame < o.frames)) {
    const auto begin = Clock::now();
    float dt = window.BeginFrame();
    if (o.dtGiven) dt = static_cast<float>(o.dt);
    if (autoplay) autoplay->Tick(e, dt);
    if (!o.screenshot.empty() && o.frames >= 0 && frame == o.frames - 1) window.RequestScreenshot(o.screenshot);
    const auto frameBegin = Clock::now();
    e.Frame(dt);
    if (o.frameTimes) {
      // The frame's work is events, game frame and draw calls; presenting and the frame-rate hold
      // are not part of it, but they are part of the interval between frames.
      const auto end = Clock::now();
      FrameTimes::Sample sample;
      sample.frameMs = ms(end - frameBegin);
      sample.workMs = ms(end - begin);
      if (frame > 0) sample.intervalMs = ms(begin - lastBegin);
      engine::Scene* scene = e.Scenes().GetActiveScene();
      times.Add(scene ? scene->BuildIndex() : -1, sample);
    }
    lastBegin = begin;
    if (autoplay) autoplay->AfterFrame(e);
    window.EndFrame();
    ++frame;
  }
  times.ReportAll();
  if (!o.screenshot.empty() && o.frames < 0) {
    engine::render::SaveScreenshot(o.screenshot);
  }
  PrintSummary(e);
  return 0;
}

}  // namespace

engine::EngineConfig EngineConfigFor(const AppOptions& o) {
  engine::EngineConfig config;
  config.dataDir = o.dataDir;
  config.headless = o.headless;
  config.seed = o.seed;
  config.screenSize = {o.width, o.height};
  config.fixedDeltaTime = session::kGameFixedDeltaTime;
  return config;
}

int PrepareGame(engine::Engine& e, const AppOptions& o) {
  session::RegisterAllKinds();
  session::InstallBridges();
  session::InstallLayerCollisions();

  if (!o.assetDir.empty()) engine::data::Assets::SetRoot(o.assetDir);
  std::string buildList = o.buildList.empty() ? (engine::data::Assets::Root() / "build.json").string() : o.buildList;
  if (!o.buildList.empty()) engine::data::Assets::SetRoot(std::filesystem::path(buildList).parent_path());
  std::string error;
  if (!e.Scenes().LoadBuildList(buildList, error)) {
    std::fprintf(stderr, "ropepose: %s\n", error.c_str());
    return 1;
  }
  engine::data::InstallSceneLoader();
  if (o.level >= e.Scenes().SceneCountInBuildSettings()) {
    std::fprintf(stderr, "ropepose: --level %d is outside the build list (%d scenes)\n", o.level,
                 e.Scenes().SceneCountInBuildSettings());
    return 2;
  }
  if (!o.inputFile.empty()) {
    auto script = engine::InputScript::Load(o.inputFile, error);
    if (!script) {
      std::fprintf(stderr, "ropepose: %s\n", error.c_str());
      return 2;
    }
    e.GetInput().SetScript(std::move(*script));
  }
  return 0;
}

bool StartFirstScene(engine::Engine& e, const AppOptions& o) {
  // LoadScene only asks for the scene; LoadPendingScene carries the request out and reports
  // whether it worked, so the first frame already has a scene.
  e.Scenes().LoadScene(o.level);
  return e.LoadPendingScene();
}

int Run(const AppOptions& o) {
  std::error_code ec;
  std::filesystem::create_directories(o.dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "ropepose: cannot create the data folder %s: %s\n", o.dataDir.c_str(), ec.message().c_str());
    return 1;
  }
  engine::Engine e(EngineConfigFor(o));
  if (int code = PrepareGame(e, o)) return code;
  std::unique_ptr<Autoplay> autoplay;
  if (o.autoplay) autoplay = std::make_unique<Autoplay>(o.noShots ? std::string() : o.dataDir);
  engine::audio::AudioDevice audio;
  OpenAudio(audio, o);
  InstallStopSignals();
  if (!StartFirstScene(e, o)) return 1;
  int code = o.headless ? RunHeadless(e, o, autoplay.get()) : RunWindowed(e, o, autoplay.get());
  PrintAudio(audio);
  if (const int signal = StopSignal()) {
    // The settings store is closed, with its last commit, as the engine goes at the end of Run.
    engine::Log::Info(std::string("stopped by ") + StopSignalName(signal) + " after frame " +
                      std::to_string(e.GetTime().frameCount) + "; saving and closing");
    code = 128 + signal;
  }
  return code;
}

}  // namespace app
