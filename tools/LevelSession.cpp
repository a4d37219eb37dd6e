/*
 * Plays one level of the game headless from a script of steps and reports what came of it as a
 * SessionResult. Run loads the level, plays the steps, lets it settle and waits for the finish
 * screen; each engine step goes through Frame, which also reads the probe, the screens and the
 * motion into the result. Load must succeed before the other steps, since they use the engine and
 * scene it makes. The isolated runners fork a child per session and bring its result back through
 * a pipe as JSON, so a crash costs one result and not the whole run.
 */
#include "tools/LevelSession.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFile.h"
#include "engine/ik/FullBodyIK.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Window.h"
#include "engine/rope/Rope.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/flow/FinishView.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/level/LevelHelper.h"
#include "game/services/AdsSystem.h"
#include "game/services/AnalyticsSdkProvider.h"
#include "session/Bridges.h"
#include "session/RegisterAll.h"
#include "session/SolutionPlayer.h"

namespace tools {
namespace {

// Hears the level's finish signals on its bus.
class FinishProbe : public game::framework::InjectedMono {
 public:
  // In order of arrival. Observe takes the outcome from the first and compares the rest with it,
  // so nothing is dropped or merged here.
  std::vector<game::framework::FinishSignal> finishes;
  float maxStrain = 0.0f;  // highest rope strain seen at a fixed step before the first finish
  void OnSyncStart() override { SignalBus->Sub<&FinishProbe::OnFinish>(this); }
  // The ropes step at the fixed rate: strain is read there too, so a run drawn at 20 frames a
  // second and one at 144 are measured at the same moments.
  void FixedUpdate() override {
    // The first finish freezes maxStrain, whatever the ropes do afterwards.
    if (!finishes.empty()) return;
    engine::Scene* scene = GetScene();
    if (!scene) return;
    for (auto* rope : scene->ComponentsOfKind<game::gameplay::RopeHandler>())
      if (Judged(*rope)) maxStrain = std::max(maxStrain, rope->RopeStrain());
  }
  // The strain that counts: a cuffed rope's, held or pulled, which a pull judges and the rope's
  // colour and the winch's warning show. A dragged head's rope stretches freely while it is
  // short (it pays out only once it is longer than 1), and a rope reeling home hangs from its
  // winch; neither can tear anything or warns the player.
  static bool Judged(game::gameplay::RopeHandler& rope) {
    // An inactive rope, or one whose winch reference is empty, never counts.
    if (!rope.GetSceneObject().ActiveInHierarchy()) return false;
    const game::gameplay::KatushkaHandler* winch = rope.Katushka.Get();
    return winch && (winch->State == game::gameplay::KatushkaState::Attached ||
                     winch->State == game::gameplay::KatushkaState::Pull);
  }
  // Must stay equal to the name Load registers this kind under.
  const char* KindName() const override { return "tools.FinishProbe"; }

 private:
  void OnFinish(const game::framework::FinishSignal& s) { finishes.push_back(s); }
};

}  // namespace

// Its presence is what tells SaveScreenshot that a window is open; EnableDrawing drops it again
// when opening fails.
struct LevelSession::Drawing {
  engine::render::Window window;
};

LevelSession::LevelSession(SessionOptions options) : _options(std::move(options)) {}
// The window goes first because it was opened on the engine and must not outlive it.
LevelSession::~LevelSession() {
  _drawing.reset();
  _engine.reset();
}

// Builds the engine, registers the component kinds and loads the level. The kinds and bridges come
// before the scene, which is made from them. Returns false with `error` set when the build list or
// the level fails to load; the probe and the motion watch do not exist then.
bool LevelSession::Load(std::string& error) {
  // Run-wide state of the outside services starts over with every session.
  engine::platform::Platform::Reset();
  game::services::AnalyticsSdkProvider::ResetRun();
  game::services::AdsSystem::ResetRun();
  std::filesystem::create_directories(_options.dataDir);
  engine::EngineConfig config;
  config.dataDir = _options.dataDir;
  config.headless = true;
  config.screenSize = {_options.width, _options.height};
  config.fixedDeltaTime = session::kGameFixedDeltaTime;
  _engine = std::make_unique<engine::Engine>(config);
  session::RegisterAllKinds();
  // Registered on top of the game's own kinds, so that the probe is also found when components are
  // asked for by kind or by their InjectedMono base.
  engine::data::ComponentRegistry::Instance().Add<FinishProbe, game::framework::InjectedMono>("tools.FinishProbe");
  session::InstallBridges();
  session::InstallLayerCollisions();
  // The assets root is the folder the build list lies in: "assets/build.json" gives "assets".
  engine::data::Assets::SetRoot(std::filesystem::path(_options.buildList).parent_path());
  if (!_engine->Scenes().LoadBuildList(_options.buildList, error)) return false;
  engine::data::InstallSceneLoader();
  // Asking for a picture is enough to turn drawing on. A window that fails to open does not fail
  // the load: the session plays on, and each picture wanted later ends up in the result's errors.
  if (_options.draw || !_options.screenshotAtEnd.empty() || !_options.screenshotAfterTear.empty()) EnableDrawing();
  _engine->Scenes().LoadScene(_options.level);
  if (!_engine->LoadPendingScene()) {
    error = "level " + std::to_string(_options.level) + " did not load";
    return false;
  }
  engine::Scene* scene = _engine->Scenes().GetActiveScene();
  // With the goal disabled the level's helpers are taken out before the first frame is played.
  if (_options.disableGoal)
    for (auto* helper : scene->FindAll<game::level::LevelHelper>(true)) _engine->Destroy(helper);
  // The probe is added to the loaded scene itself and not to the level's data, before any frame of
  // the session runs.
  engine::SceneObject::Create("Finish Probe", nullptr, scene)->AddComponent<FinishProbe>();
  _motion = std::make_unique<MotionWatch>();
  _motion->Gather(*scene);
  return true;
}

// Reads the state after a frame into the result. The flags only ever go from false to true here,
// so something seen for a single frame is still reported at the end. Without an active scene, or
// with one that lacks the probe, the finish and strain figures stay as they were.
void LevelSession::Observe(SessionResult& r) {
  engine::Scene* scene = _engine->Scenes().GetActiveScene();
  if (!scene) return;
  // The scene keeps its components listed by kind, so watching every frame searches nothing.
  // The highest strain a player meets: while the level is being played, not from the frame its
  // end was decided on (the ropes let go then).
  // It is read at every fixed step, where the ropes and the pulls step (see FinishProbe).
  auto* finishProbe = scene->ComponentsOfKind<FinishProbe>().First();
  if (finishProbe) r.maxStrain = std::max(r.maxStrain, finishProbe->maxStrain);
  // A negative finishFrame means no finish yet, so this block runs once. The frame is the engine's
  // own count, not r.frames, and the seconds already include the frame just played.
  if (auto* probe = finishProbe; probe && !probe->finishes.empty() && r.finishFrame < 0) {
    r.finishFrame = static_cast<long long>(_engine->GetTime().frameCount);
    r.finishSeconds = r.seconds;
    r.won = probe->finishes.front().IsWin;
    r.lost = !r.won;
  }
  // Needs at least two signals, and sets the flag only when they disagree: win and win leaves it
  // false, win and loss sets it.
  if (finishProbe && !r.wonAndLost && finishProbe->finishes.size() > 1) {
    bool win = false, loss = false;
    for (const auto& f : finishProbe->finishes) (f.IsWin ? win : loss) = true;
    r.wonAndLost = win && loss;
  }
  for (auto* view : scene->ComponentsOfKind<game::flow::FinishView>()) {
    if (!view->IsShown()) continue;
    const std::string& name = view->GetSceneObject().Name();
    // The two screens share one class and are told apart by a part of their object's name, so
    // renaming those objects would break the detection.
    if (name.find("Success") != std::string::npos) r.successShown = true;
    if (name.find("Fail") != std::string::npos) r.failShown = true;
  }
  // A body solver that is switched off is taken as the sign of a torn limb, and one is enough.
  for (auto* ik : scene->ComponentsOfKind<engine::ik::FullBodyIK>())
    if (!ik->Enabled()) r.limbTorn = true;
  // Zero turns the trace off. Frame has already raised r.frames, so a value of 30 prints at frames
  // 30, 60, 90 and not at 0.
  if (_options.traceEvery > 0 && r.frames % _options.traceEvery == 0) {
    std::printf("  frame %lld:", r.frames);
    for (auto* k : scene->FindAll<game::gameplay::KatushkaHandler>()) {
      auto* rope = k->GetComponent<game::gameplay::RopeHandler>();
      std::printf(" [%s %d %.2f", k->GetSceneObject().Name().c_str(), static_cast<int>(k->State),
                  rope ? rope->RopeStrain() : 0.0f);
      // This `r` is the rope and hides the result of the same name inside the if.
      if (auto* r = k->GetSceneObject().GetComponentInChildren<engine::rope::Rope>())
        std::printf(" len %.2f rest %.2f", r->CurrentLength(), r->RestLength());
      if (auto* head = k->GetSceneObject().GetComponentInChildren<game::gameplay::RopeHead>()) {
        const glm::vec3 h = head->GetTransform().Position();
        std::printf(" head (%.2f,%.2f)", h.x, h.y);
      }
      std::printf("]");
    }
    for (auto* c : scene->FindAll<game::character::IKHandler>())
      for (auto* p : c->AttachPoints()) {
        glm::vec3 w = p->Position();
        std::printf(" %d:(%.2f,%.2f,%.2f)", static_cast<int>(p->Type), w.x, w.y, w.z);
      }
    std::printf("\n");
  }
}

// The one way the session moves forward. The counters go up before the two watchers run, as both
// read them, and Observe runs before WatchMotion, which needs this frame's lost, limbTorn and
// failShown.
void LevelSession::Frame(SessionResult& r, float dt) {
  _engine->Frame(dt);
  ++r.frames;
  r.seconds += dt;
  Observe(r);
  WatchMotion(r, dt);
}

void LevelSession::WatchMotion(SessionResult& r, float dt) {
  if (!_motion) return;
  _motion->Observe(r.frames, dt, r.lost && r.limbTorn, r.failShown);
  // The figures hold strings, so they are copied only when their version has moved on, not on
  // every frame.
  if (_motion->FiguresVersion() != _motionCopied) {
    r.motion = _motion->Figures();
    _motionCopied = _motion->FiguresVersion();
  }
  // Taken once, on the first frame at least tearShotSeconds after the tear. The flag is set before
  // saving, so a failed picture gives one error and not one per frame.
  if (!_options.screenshotAfterTear.empty() && !_tearShotTaken && r.motion.torn &&
      _motion->SecondsSinceTear() >= _options.tearShotSeconds) {
    _tearShotTaken = true;
    if (!SaveScreenshot(_options.screenshotAfterTear)) r.errors.push_back("no picture at " + _options.screenshotAfterTear);
  }
}

// Plays on after a loss with a torn limb until the body is proven at rest or watchAfterTear
// seconds have gone by since the tear. Time since the tear moves on through Frame, which is what
// ends the loop when rest never comes.
void LevelSession::WatchRagdoll(SessionResult& r) {
  if (!_motion || _options.watchAfterTear <= 0.0f) return;
  while (r.lost && r.limbTorn && !_motion->RestProven() && _motion->SecondsSinceTear() < _options.watchAfterTear)
    Frame(r);
}

// Plays the script until it is done or maxSeconds of session time are used up, whichever is first;
// a script cut short this way is not itself noted as an error.
void LevelSession::PlaySteps(SessionResult& r) {
  session::SolutionPlayer player(_options.steps);
  // The largest size_t matches no step, so the first step, index 0, can stall too.
  size_t stalledStep = static_cast<size_t>(-1);
  while (!player.Done() && r.seconds < _options.maxSeconds) {
    float dt = _options.dt;
    // The stall comes half-way through a step and ends before the step does, so the script's
    // presses and releases keep their times.
    const float left = player.StepSeconds() - player.StepElapsed();
    // At most one stall per step. With a stall of 0.3 s and frames of 0.02 s, a 1 s step stalls at
    // 0.5 s, as 0.5 left is more than 0.32, and goes on at 0.8 s. A 0.5 s step never stalls: at
    // its half only about 0.25 s are left.
    if (_options.stallSeconds > 0.0f && stalledStep != player.StepIndex() &&
        player.StepElapsed() >= 0.5f * player.StepSeconds() && left > _options.stallSeconds + _options.dt) {
      dt = _options.stallSeconds;
      stalledStep = player.StepIndex();
      ++r.stalls;
    }
    // Player and engine get the same dt, long or short, which keeps the script's clock and the
    // game's together.
    player.Tick(*_engine, dt);
    Frame(r, dt);
  }
  for (auto& e : player.Errors()) r.errors.push_back(e);
  // A head still being dragged once every step is played means a release was lost on the way.
  if (engine::Scene* scene = _engine->Scenes().GetActiveScene())
    for (auto* k : scene->FindAll<game::gameplay::KatushkaHandler>())
      if (k->State == game::gameplay::KatushkaState::Move) r.headsInMove.push_back(k->GetSceneObject().Path());
}

// A failed load returns at once with `loaded` false and the reason in errors. The order below
// matters: money is read before the next level can be entered, pictures are taken before the next
// button is pressed, and the scene is read last.
SessionResult LevelSession::Run() {
  SessionResult r;
  std::string error;
  if (!Load(error)) {
    r.errors.push_back(error);
    return r;
  }
  r.loaded = true;
  r.moneyBefore = _engine->GetSettings().GetInt("PlayerMoney", 0);
  PlaySteps(r);
  // Rounded down to whole frames: 0.6 s at 0.25 s a frame is 2 frames.
  long long settle = static_cast<long long>(_options.settleSeconds / _options.dt);
  for (long long i = 0; i < settle; ++i) Frame(r);
  // Waits for a finish screen only when a finish was signalled, and stops on the first one shown,
  // so finishSeconds is an upper bound.
  if (r.finishFrame >= 0) {
    long long wait = static_cast<long long>(_options.finishSeconds / _options.dt);
    for (long long i = 0; i < wait && !r.successShown && !r.failShown; ++i) Frame(r);
  }
  r.moneyAfter = _engine->GetSettings().GetInt("PlayerMoney", 0);
  if (r.successShown || r.failShown) Frames(r, 30);  // the screen's own appearance
  WatchRagdoll(r);
  if (!_options.screenshotAtEnd.empty() && !SaveScreenshot(_options.screenshotAtEnd))
    r.errors.push_back("no picture at " + _options.screenshotAtEnd);
  if (_options.pressNext && r.successShown) {
    r.nextPressed = TapButton(r, "Success/");
    Frames(r, 5);
  }
  // Read after the press and its five frames, so it tells which scene the button led to; without a
  // press it is the scene active at the end.
  if (engine::Scene* s = _engine->Scenes().GetActiveScene()) r.sceneAfter = s->BuildIndex();
  return r;
}

void LevelSession::Frames(SessionResult& r, int n) {
  for (int i = 0; i < n; ++i) Frame(r);
}

// One frame runs between press and release so that the game sees the button held. The release is
// only queued here: the caller has to play at least one more frame for it to take effect.
bool LevelSession::TapButton(SessionResult& result, const std::string& pathContains) {
  glm::vec2 at;
  if (!session::PressButton(*_engine, pathContains, at)) return false;
  Frame(result);
  _engine->GetInput().QueueRelease(at);
  return true;
}

// Safe to call again: an open window is kept. A video driver already chosen in the environment
// wins; otherwise SDL's offscreen one is used, which needs no display.
bool LevelSession::EnableDrawing() {
  if (_drawing) return true;
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  _drawing = std::make_unique<Drawing>();
  engine::render::WindowConfig wc;
  wc.size = {_options.width, _options.height};
  wc.hidden = true;
  std::string why;
  if (!_drawing->window.Open(*_engine, wc, why)) {
    engine::Log::Warning("no pictures: " + why);
    _drawing.reset();
    return false;
  }
  return true;
}

bool LevelSession::SaveScreenshot(const std::string& path) {
  if (!_drawing) return false;
  return engine::render::SaveScreenshot(path);
}

namespace {
nlohmann::json MotionToJson(const MotionFigures& m) {
  return {{"maxJump", m.maxJump}, {"jumpWhat", m.jumpWhat}, {"jumpFrame", m.jumpFrame}, {"maxDepth", m.maxDepth},
          {"depthWhat", m.depthWhat}, {"depthFrame", m.depthFrame}, {"torn", m.torn}, {"tearSpeed", m.tearSpeed},
          {"tearWhat", m.tearWhat}, {"settleSeconds", m.settleSeconds}, {"watchedAfterTear", m.watchedAfterTear},
          {"settled", m.settled}};
}
// Reads what MotionToJson writes, so the keys must match on both sides: a misspelt one silently
// gives the default. Anything but an object gives untouched figures.
MotionFigures MotionFromJson(const nlohmann::json& j) {
  MotionFigures m;
  if (!j.is_object()) return m;
  m.maxJump = j.value("maxJump", 0.0f);
  m.jumpWhat = j.value("jumpWhat", "");
  // The default's type decides what is read, so LL keeps the frame number from being narrowed to
  // int.
  m.jumpFrame = j.value("jumpFrame", -1LL);
  m.maxDepth = j.value("maxDepth", 0.0f);
  m.depthWhat = j.value("depthWhat", "");
  m.depthFrame = j.value("depthFrame", -1LL);
  m.torn = j.value("torn", false);
  m.tearSpeed = j.value("tearSpeed", 0.0f);
  m.tearWhat = j.value("tearWhat", "");
  m.settleSeconds = j.value("settleSeconds", 0.0f);
  m.watchedAfterTear = j.value("watchedAfterTear", 0.0f);
  m.settled = j.value("settled", true);
  return m;
}
// A new field of SessionResult has to be added here and in FromJson, or it is lost whenever a
// session runs in a child process.
nlohmann::json ToJson(const SessionResult& r) {
  return {{"motion", MotionToJson(r.motion)}, {"loaded", r.loaded}, {"won", r.won}, {"lost", r.lost}, {"wonAndLost", r.wonAndLost}, {"finishFrame", r.finishFrame},
          {"maxStrain", r.maxStrain}, {"successShown", r.successShown}, {"failShown", r.failShown},
          {"limbTorn", r.limbTorn}, {"moneyBefore", r.moneyBefore}, {"moneyAfter", r.moneyAfter},
          {"nextPressed", r.nextPressed}, {"sceneAfter", r.sceneAfter}, {"frames", r.frames}, {"seconds", r.seconds},
          {"finishSeconds", r.finishSeconds}, {"stalls", r.stalls}, {"errors", r.errors},
          {"headsInMove", r.headsInMove}};
}
SessionResult FromJson(const nlohmann::json& j) {
  SessionResult r;
  r.loaded = j.value("loaded", false);
  r.won = j.value("won", false);
  r.lost = j.value("lost", false);
  r.wonAndLost = j.value("wonAndLost", false);
  r.finishFrame = j.value("finishFrame", -1LL);
  r.maxStrain = j.value("maxStrain", 0.0f);
  r.successShown = j.value("successShown", false);
  r.failShown = j.value("failShown", false);
  r.limbTorn = j.value("limbTorn", false);
  r.moneyBefore = j.value("moneyBefore", 0);
  r.moneyAfter = j.value("moneyAfter", 0);
  r.nextPressed = j.value("nextPressed", false);
  r.sceneAfter = j.value("sceneAfter", -1);
  r.frames = j.value("frames", 0LL);
  r.seconds = j.value("seconds", 0.0);
  r.finishSeconds = j.value("finishSeconds", -1.0);
  r.stalls = j.value("stalls", 0);
  if (j.contains("motion")) r.motion = MotionFromJson(j["motion"]);
  if (j.contains("errors")) r.errors = j["errors"].get<std::vector<std::string>>();
  if (j.contains("headsInMove")) r.headsInMove = j["headsInMove"].get<std::vector<std::string>>();
  return r;
}
}  // namespace

namespace {

// A pipe may take only part of the text at a time, hence the loop. Any error but an interruption
// ends it early; the reader then gets cut-off JSON, which ResultOf turns into an error.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// In the child: plays the session and writes its result to `fd`, then leaves without running
// the parent's exit handlers.
[[noreturn]] void RunChild(const SessionOptions& options, int fd) {
  // The inner block destroys the session, and its engine with it, before the result is sent,
  // because _exit will run no destructors.
  std::string text;
  {
    LevelSession session(options);
    text = ToJson(session.Run()).dump();
  }
  WriteAll(fd, text);
  close(fd);
  engine::platform::EventRecorder::Flush();  // _exit runs no exit handlers
  // _exit does not flush stdio either, so text still in the buffer would be lost.
  std::fflush(stdout);
  _exit(0);
}

SessionResult ResultOf(const std::string& text, int status) {
  // Parsing without exceptions gives a discarded value for empty or cut-off text, and that is not
  // an object. The status is the raw one of waitpid: on Linux a child killed by signal 9 shows 9,
  // one that left with code 1 shows 256.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) {
    SessionResult r;
    r.errors.push_back("the session's process ended without a result (status " + std::to_string(status) + ")");
    return r;
  }
  return FromJson(j);
}

}  // namespace

// Plays one session in a child and waits for it. If no pipe or child can be made, the session runs
// in this process instead, without the isolation.
SessionResult RunIsolated(const SessionOptions& options) {
  int fds[2];
  if (pipe(fds) != 0) return LevelSession(options).Run();
  // Emptied before the fork, or text waiting in the buffer would be copied into the child and
  // printed twice.
  std::fflush(stdout);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return LevelSession(options).Run();
  }
  if (pid == 0) {
    EndWithParent(parent);
    close(fds[0]);
    RunChild(options, fds[1]);
  }
  // The parent must give up its write end, otherwise the read loop below never meets the end of
  // the file.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Only after the pipe is read dry: waiting first could hang on a child blocked on a full pipe.
  waitpid(pid, &status, 0);
  return ResultOf(text, status);
}

// Counts the cores this process may run on, which an affinity mask can make fewer than the machine
// has. The count of online processors is the fallback, and the answer is at least 1.
int AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// To be called in the child with the process id the parent read before the fork. Linux sends the
// signal when the thread that forked ends, so that thread has to outlive its children.
void EndWithParent(int parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before prctl took effect, and no signal would come then; a changed
  // parent id shows it.
  if (getppid() != parent) _exit(1);
}

// Makes a new, uniquely named folder under the system's temporary one. Returns an empty string
// with `error` set on failure. Nothing here removes the folder.
std::string FreshWorkFolder(const std::string& tool, std::string& error) {
  std::error_code ec;
  std::string dir = (std::filesystem::temp_directory_path(ec) / ("ropepose-" + tool + "-XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so `dir` holds the real path afterwards.
  // It is not tried when the temporary folder could not be found.
  if (ec || mkdtemp(dir.data()) == nullptr) {
    error = "cannot make a work folder " + dir + ": " + (ec ? ec.message() : std::string(std::strerror(errno)));
    return {};
  }
  return dir;
}

// JOBS can lower the number of jobs but not raise it past the cores. On 8 cores, "3" gives 3 and
// "64" gives 8; unset, empty, "0" and "4x" all give 8.
int DefaultJobs() {
  const int cores = AvailableCores();
  const char* env = std::getenv("JOBS");
  if (env == nullptr || *env == '\0') return cores;
  char* end = nullptr;
  const long jobs = std::strtol(env, &end, 10);
  if (*end != '\0' || jobs < 1) return cores;
  return static_cast<int>(std::min<long>(jobs, cores));
}

// Runs up to `jobs` children at once and calls `done` once per session, in the order of `sessions`
// and on the calling thread. A session that ends early is held back until those before it are in.
// While `done` runs no pipe is read, so a slow one can make children wait on full pipes.
void RunIsolatedSessions(const std::vector<SessionOptions>& sessions, int jobs,
                         const std::function<void(std::size_t, const SessionResult&, const std::string&)>& done) {
  struct Child {
    pid_t pid = -1;
    int result = -1, output = -1;  // read ends: the result, and what the child printed
    std::string resultText, printed;
    bool finished = false;
    SessionResult r;
  };
  // Sized once and never grown, because `owners` keeps pointers to the descriptors inside these
  // elements.
  std::vector<Child> children(sessions.size());
  size_t next = 0;      // the next session to start
  size_t delivered = 0;  // sessions handed to `done` so far
  int running = 0;
  jobs = std::max(jobs, 1);

  // Starts session i in a child with two pipes. When a pipe or the fork fails, the session is
  // played here and now: it is finished on return, does not count as running, and what it prints
  // goes straight to stdout instead of into `printed`.
  auto start = [&](size_t i) {
    Child& c = children[i];
    int result[2], output[2];
    if (pipe(result) != 0) {
      c.r = LevelSession(sessions[i]).Run();
      c.finished = true;
      return;
    }
    if (pipe(output) != 0) {
      close(result[0]);
      close(result[1]);
      c.r = LevelSession(sessions[i]).Run();
      c.finished = true;
      return;
    }
    std::fflush(stdout);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {result[0], result[1], output[0], output[1]}) close(fd);
      c.r = LevelSession(sessions[i]).Run();
      c.finished = true;
      return;
    }
    if (pid == 0) {
      EndWithParent(parent);
      // The read ends of every running sibling stay with the parent alone.
      for (const Child& other : children)
        for (int fd : {other.result, other.output})
          if (fd >= 0) close(fd);
      // A read end left open in any child would keep a pipe alive after the parent closed it, and
      // a writer blocked on it would not be woken.
      close(result[0]);
      close(output[0]);
      dup2(output[1], STDOUT_FILENO);
      close(output[1]);
      RunChild(sessions[i], result[1]);
    }
    // Closed before the next child is forked, so no later sibling inherits them. The end of each
    // pipe then comes when its own child lets go.
    close(result[1]);
    close(output[1]);
    c.pid = pid;
    c.result = result[0];
    c.output = output[0];
    ++running;
  };

  // Called once both pipes are closed, so the wait is only for the process itself to end.
  auto finish = [&](Child& c) {
    int status = 0;
    while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
    }
    c.r = ResultOf(c.resultText, status);
    c.resultText.clear();
    c.finished = true;
    --running;
  };

  std::vector<pollfd> polled;
  std::vector<std::pair<size_t, int*>> owners;  // per polled descriptor: its child and which of its ends
  char buffer[4096];
  while (delivered < sessions.size()) {
    while (running < jobs && next < sessions.size()) start(next++);
    // Hand over, in order, every session that is in.
    while (delivered < sessions.size() && children[delivered].finished) {
      Child& c = children[delivered];
      done(delivered, c.r, c.printed);
      c.printed.clear();
      c.printed.shrink_to_fit();
      ++delivered;
    }
    // Everything started has finished and been handed over. Polling an empty list without a
    // timeout would block forever.
    if (running == 0) continue;
    polled.clear();
    owners.clear();
    for (size_t i = 0; i < children.size(); ++i)
      for (int* fd : {&children[i].result, &children[i].output})
        if (*fd >= 0) {
          polled.push_back({*fd, POLLIN, 0});
          owners.emplace_back(i, fd);
        }
    if (poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t k = 0; k < polled.size(); ++k) {
      if ((polled[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Child& c = children[owners[k].first];
      int* fd = owners[k].second;
      // One read of at most 4096 bytes per ready descriptor and round; what is left makes the next
      // poll return at once. A hang-up is read as well, since data may still be waiting, and only
      // a read of 0 or an error closes the end.
      const ssize_t n = read(*fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        (fd == &c.result ? c.resultText : c.printed).append(buffer, static_cast<size_t>(n));
        continue;
      }
      close(*fd);
      *fd = -1;
      // Either pipe may end first; the child is reaped when the second one does.
      if (c.result < 0 && c.output < 0) finish(c);
    }
  }
  // Only reached early, when poll itself failed: every child is waited for and every session not
  // handed over yet is, with what came of it.
  for (Child& c : children) {
    // Skips sessions already done and those that never got a process.
    if (c.finished || c.pid <= 0) continue;
    // Closing the read ends first makes a child blocked on writing fail and end, so the wait in
    // finish cannot hang on it.
    for (int fd : {c.result, c.output})
      if (fd >= 0) close(fd);
    c.result = c.output = -1;
    finish(c);
  }
  // Goes on from the last index handed over, so `done` still gets every session exactly once and
  // in order.
  for (; delivered < sessions.size(); ++delivered) {
    Child& c = children[delivered];
    if (!c.finished) c.r.errors.push_back("the session was never started (waiting for the others failed)");
    done(delivered, c.r, c.printed);
  }
}

}  // namespace tools
