/*
 * Plays the game with random input drawn from a seed and keeps an account of the progress, level
 * numbers and reports that play should produce, until the steps run out or the two first differ.
 * One Session prepares stored progress, launches a headless engine, then alternates a random step
 * with CheckStep. After a frame, Observe turns button clicks, newly loaded scenes and finish
 * screens into changes of the account; CheckStep compares it with the settings, the texts on
 * screen and the analytics file. A probe placed in a scene records finish signals, and a scene
 * without one is taken as new. Clicks must be handled before the scene change they cause, and
 * buttons hooked before a step can tap them.
 */
#include "tools/RandomPlay.h"

// Sections: the dice; the probe in every scene; the session (launch and quit, frames, the
// pointer, the steps); what the session expects (the account kept beside the game, and the
// checks against it).

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/anim/ParticleSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Settings.h"
#include "engine/data/Assets.h"
#include "engine/data/Registry.h"
#include "engine/data/SceneFile.h"
#include "engine/platform/EventRecorder.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/character/AttachPoint.h"
#include "game/flow/FinishView.h"
#include "game/flow/LevelStars.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/SignalBus.h"
#include "game/level/StayStill.h"
#include "game/framework/Signals.h"
#include "game/gameplay/GeneralConfigs.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/gameplay/SystemConfigs.h"
#include "game/level/PlayWinParticles.h"
#include "game/services/AdsSystem.h"
#include "game/services/AnalyticsSdkProvider.h"
#include "session/Bridges.h"
#include "session/RegisterAll.h"
#include "session/SolutionPlayer.h"
#include "session/SolutionScript.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

// ---- the dice --------------------------------------------------------------------------------

// splitmix64: the same numbers for a seed on every machine and library.
class Dice {
 public:
  explicit Dice(uint64_t seed) : _state(seed) {}
  // The state advances by a fixed odd number and wraps at 64 bits, so it passes through all 2^64
  // values before it repeats. A session depends on the order of draws: one draw added or removed
  // changes everything a seed plays after it.
  uint64_t Next() {
    uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53. The result runs
  // from 0 up to 1 - 2^-53, so Chance(0) is false and Chance(1) is true.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // The upper end can come out: a Unit just under 1 rounds to 1.0f when it is narrowed to float.
  // One number is drawn even when lo equals hi.
  float Range(float lo, float hi) { return lo + static_cast<float>(Unit()) * (hi - lo); }
  // For n of 0 or less it returns 0 without drawing. Callers that use the result as an index
  // therefore have to rule out an empty list first.
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t _state;
};

// Level numbers are padded to four digits behind the sign: 7 gives "0007", -7 gives "-0007" and
// 12345 stays as it is. Widening to long long before the negation keeps the smallest int from
// overflowing.
std::string Code(int level) {
  std::string digits = std::to_string(level < 0 ? -static_cast<long long>(level) : level);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return (level < 0 ? "-" : "") + digits;
}

// ---- the probe in every scene ----------------------------------------------------------------

// Hears the level's finish signals as they are fired and, for a tear, reads the ropes at that
// very moment: the pulled rope must be at its limit and another near it.
class RandomPlayProbe : public game::framework::InjectedMono {
 public:
  struct Finish {
    bool win = false;
    int points = 0;
    // Stays true for a win; OnFinish works it out for a loss alone.
    bool tearAllowed = true;
    std::string ropes;  // the strains, for the report
  };
  // In the order the signals came. Entries are appended and not removed, so the session can keep
  // an index of how far it has read.
  std::vector<Finish> finishes;

  void OnSyncStart() override { SignalBus->Sub<&RandomPlayProbe::OnFinish>(this); }
  const char* KindName() const override { return "tools.RandomPlayProbe"; }

 private:
  void OnFinish(const game::framework::FinishSignal& s) {
    Finish f;
    f.win = s.IsWin;
    f.points = s.AmountOfPoints;
    if (!s.IsWin) {
      // Stands in when no configuration has been injected into the probe.
      float limit = 3.0f;
      if (SystemConfigs && SystemConfigs->GeneralConfigs) limit = SystemConfigs->GeneralConfigs->MaxRopeStrain;
      int atLimit = 0, near = 0;
      char buffer[48];
      for (auto* rope : GetScene()->ComponentsOfKind<game::gameplay::RopeHandler>()) {
        if (!rope->GetSceneObject().ActiveInHierarchy()) continue;
        const float strain = rope->RopeStrain();
        // The small tolerance absorbs float rounding at the limit: with a limit of 3, a strain of
        // about 2.999997 already counts as reached.
        if (strain >= limit * (1.0f - 1e-6f)) ++atLimit;
        // A rope at its limit is counted here as well, so two near ropes mean that one and at
        // least one more. With a limit of 3 the threshold is 2.7: strains of 3.0 and 2.8 allow a
        // tear, 3.0 and 2.5 do not.
        if (strain > 0.9f * limit) ++near;
        std::snprintf(buffer, sizeof buffer, "%s%s %.3f", f.ropes.empty() ? "" : ", ",
                      rope->GetSceneObject().Name().c_str(), strain);
        f.ropes += buffer;
      }
      std::snprintf(buffer, sizeof buffer, " (limit %.2f)", limit);
      f.ropes += buffer;
      // A character that had to stay still and was moved loses the level without a tear.
      bool stillMoved = false;
      for (auto* still : GetScene()->ComponentsOfKind<game::level::StayStill>()) stillMoved = stillMoved || still->HasMoved();
      if (stillMoved) f.ropes += ", a character that had to stay still was moved";
      f.tearAllowed = stillMoved || (atLimit >= 1 && near >= 2);
    }
    finishes.push_back(std::move(f));
  }
};

// Also the mark by which Observe tells a scene it has already taken up from a new one, so no other
// root object may carry this name.
constexpr const char* kProbeName = "Random Player Probe";

// ---- the session -----------------------------------------------------------------------------

class Session {
 public:
  // The multiplier is odd, so different seeds still give different starting states after the
  // product wraps at 64 bits; seed 0 starts from 17.
  Session(const RandomPlayOptions& options, const std::function<void(int)>& onStep)
      : _options(options), _onStep(onStep), _dice(options.seed * 0x2545F4914F6CDD1Dull + 17) {}
  // The button references go before the engine that owns the buttons. The log sink goes last, so
  // errors logged while the engine shuts down still find a living _errors; it has to go before the
  // session does, because it captures this.
  ~Session() {
    _hooked.clear();
    _engine.reset();
    engine::Log::RemoveSink(_sink);
  }

  RandomPlayResult Run();

 private:
  // What the player pressed that loads a scene.
  enum class Cause { None, Launch, Next, Retry, Card };
  enum class Kind { Progress, Replay };  // the level reached, or an earlier one picked again
  // The level on the screen, as this account has it.
  struct Playing {
    engine::Scene* scene = nullptr;
    int buildIndex = -1;
    // The number the player sees and the reports carry, which need not be the build index: past
    // the last level the labels count on while the scenes repeat. With 10 levels, label 14 may
    // stand on level 3.
    int label = 0;
    Kind kind = Kind::Progress;
    // While the engine's frame count still equals this, the level has not played a frame: its
    // label is not checked yet and its start report may still be outstanding.
    long long sinceFrame = 0;  // the frame it appeared in
    // Each turns true at most once per loaded level, so a finish screen that stays open for many
    // frames is counted a single time. A skip sets winCounted as well.
    bool successSeen = false, failSeen = false, winCounted = false;
    // Index of the first entry in the probe's list that Observe has not handled.
    size_t finishesSeen = 0;
  };

  // -- launch and quit
  void PrepareStore();
  bool Launch();
  void Quit();
  // -- frames
  float NextDt();
  void Frame();
  void PlaySeconds(float seconds);
  // A frame can raise a fault, so code that plays frames asks this before it goes on. Without an
  // engine it is true too, which keeps the frame loops from touching a null pointer.
  bool Stopped() const { return _fault.has_value() || !_engine; }
  engine::Scene* Active() { return _engine ? _engine->Scenes().GetActiveScene() : nullptr; }
  // Index 0 is the boot scene and -1 means that no scene has been taken up yet.
  bool InLevel() { return _playing.buildIndex >= 1; }
  // -- the pointer
  glm::vec2 ScreenOf(const glm::vec3& world);
  glm::vec2 RandomPoint();
  void Tap(glm::vec2 at);
  void Drag(glm::vec2 from, const std::function<glm::vec2()>& to, float seconds, float settle);
  void Hold(glm::vec2 at, float seconds);
  void Key(int key);
  // -- the steps
  void Step(int step);
  void TapButton(bool finishScreenOnly);
  void DragHead();
  void HoldWinch();
  void LoseFocus();
  void PlayScript(bool losing);
  // -- the account and the checks
  void Observe();
  void OnNewScene(engine::Scene& scene);
  void OnClick(const std::string& path);
  void HookButtons();
  void CheckStep();
  void CheckAnalytics(bool final);
  void Fail(const std::string& invariant, const std::string& detail);
  void Say(const std::string& text) {
    if (_options.verbose) std::printf("    %s\n", text.c_str());
  }
  // The build list counts the boot scene, so 11 scenes make 10 levels, numbered 1 to 10.
  int Levels() const { return _sceneCount - 1; }
  // The inner max keeps the upper bound from falling below 1, which std::clamp requires, even for
  // a list that holds nothing but the boot scene. With 10 levels, 11 becomes 10 and 0 becomes 1.
  int ClampLevel(int level) const { return std::clamp(level, 1, std::max(1, Levels())); }

  RandomPlayOptions _options;
  std::function<void(int)> _onStep;
  Dice _dice;
  std::unique_ptr<engine::Engine> _engine;
  int _sink = -1;
  std::vector<std::string> _errors;  // logged at error level since the last look
  std::optional<RandomPlayFault> _fault;
  RandomPlayResult _result;
  // Still 0 during the first launch, so a fault reported as step 0 happened before any step was
  // played.
  int _step = 0;
  int _sceneCount = 0;
  float _baseDt = 1.0f / 60.0f;

  // The stored progress as it should be.
  int _reached = 1, _count = 1, _money = 0;
  Playing _playing;
  // Set by a click or a launch and used up by OnNewScene when a level appears. It outlives the
  // boot scene, because one launch covers both the boot scene and the level after it.
  Cause _cause = Cause::None;
  int _causeCard = 0;
  std::string _causeButton;
  // A skipped level and the stars it had before: a skip gives none.
  std::optional<std::pair<int, int>> _skippedStars;
  // Filled by the button listeners while the engine runs its frame and emptied by Observe right
  // after it.
  std::vector<std::string> _clicks;  // buttons clicked in the frame just played
  std::vector<engine::Ref<engine::ui::Button>> _hooked;  // the buttons of this scene that tell it their clicks
  // Entries read like "start 0007". The account appends them as events happen, and CheckAnalytics
  // takes them off the front as the game's lines match.
  std::deque<std::string> _expected;  // progression reports due, in order
  // Byte offset just past the last complete line read. A relaunch does not reset it, so lines of
  // the earlier run are not read a second time.
  std::streamoff _analyticsRead = 0;
};

// Counts the scenes with a throwaway scene manager, since the stored progress has to be made up
// before the first engine exists. Then it launches, plays the steps and gathers a state hash after
// each one; two runs of the same seed can be compared by those hashes.
RandomPlayResult Session::Run() {
  _sink = engine::Log::AddSink([this](const engine::LogEntry& e) {
    if (e.level == engine::LogLevel::Error) _errors.push_back(e.message);
  });
  {
    engine::SceneManager list;
    std::string error;
    if (!list.LoadBuildList(_options.buildList, error)) {
      _result.fault = RandomPlayFault{0, "launch", error};
      return _result;
    }
    _sceneCount = list.SceneCountInBuildSettings();
  }
  // 60 stands in the list twice, so it comes up in two draws out of six. The rate holds for the
  // whole session, across relaunches.
  const float rates[] = {20.0f, 30.0f, 60.0f, 60.0f, 120.0f, 144.0f};
  _baseDt = 1.0f / rates[_dice.Below(6)];
  PrepareStore();
  if (Launch())
    for (_step = 1; _step <= _options.steps && !Stopped(); ++_step) {
      if (_onStep) _onStep(_step);
      Step(_step);
      if (!Stopped()) CheckStep();
      _result.steps = _step;
      // Taken after the check, and also for the step that raised the fault as long as an engine is
      // alive.
      if (_engine) _result.hashes.push_back(_engine->StateHash());
    }
  // The loop leaves _step one past the last step when it runs to its end. This sets it back, so a
  // fault found in the closing check names a step that was played.
  _step = _result.steps;
  if (!_fault && _engine) {
    PlaySeconds(0.1f);  // a level that has just appeared reports its start
    // The final check grants no delay: whatever is still due now counts as missing.
    if (!Stopped()) CheckAnalytics(true);
  }
  _result.fault = _fault;
  return _result;
}

// A player who has come some way already: fresh, part way through the levels, or past the last
// one, with some money and the tutorial seen or not.
void Session::PrepareStore() {
  fs::create_directories(_options.dataDir);
  const double roll = _dice.Unit();
  // A fresh player, in 35 of 100 sessions. Nothing is written, and the account keeps its initial
  // 1, 1 and 0, the same defaults CheckStep reads for absent settings.
  if (roll < 0.35) return;
  engine::Settings settings;
  settings.Open((fs::path(_options.dataDir) / "settings.db").string());
  if (roll < 0.8) {
    // The next 45 of 100 stand on some level from 1 to the last, with the count equal to the level
    // reached.
    _reached = _count = 1 + _dice.Below(std::max(1, Levels()));
  } else {
    // Past the end, the level reached is one more than the last index. With 11 scenes that is 11,
    // which Launch will expect to be clamped to 10, while the count lies between 11 and 40.
    _reached = _sceneCount;
    _count = _sceneCount + _dice.Below(30);
  }
  _money = _dice.Below(2000);
  settings.SetInt("CurrentScene", _reached);
  settings.SetInt("TotalFinishedScenes", _count);
  settings.SetInt("PlayerMoney", _money);
  if (_dice.Chance(0.7)) settings.SetInt("Tutorial", 1);
}

// Starts a new engine on the same data folder and plays until the boot scene has handed over to a
// level. The account of progress is carried over, so a relaunch also tests that the progress was
// stored.
bool Session::Launch() {
  ++_result.launches;
  // These resets clear state that lives outside the engine object, which would otherwise carry
  // over from the run before.
  engine::platform::Platform::Reset();
  game::services::AnalyticsSdkProvider::ResetRun();
  game::services::AdsSystem::ResetRun();
  engine::EngineConfig config;
  config.dataDir = _options.dataDir;
  config.headless = true;
  // Each launch gets an engine seed of its own, derived from the session's seed and the launch
  // number, so a replayed session repeats them all.
  config.seed = _options.seed * 1000003ull + static_cast<uint64_t>(_result.launches);
  const glm::ivec2 sizes[] = {{540, 960}, {540, 960}, {600, 1300}, {720, 1520}, {768, 1024}};
  config.screenSize = sizes[_options.seed % 5];
  config.fixedDeltaTime = session::kGameFixedDeltaTime;
  _engine = std::make_unique<engine::Engine>(config);
  session::RegisterAllKinds();
  // Registered beside the game's own kinds so that OnNewScene can add the probe to a scene.
  engine::data::ComponentRegistry::Instance().Add<RandomPlayProbe, game::framework::InjectedMono>("tools.RandomPlayProbe");
  session::InstallBridges();
  session::InstallLayerCollisions();
  engine::data::Assets::SetRoot(fs::path(_options.buildList).parent_path());
  std::string error;
  if (!_engine->Scenes().LoadBuildList(_options.buildList, error)) {
    Fail("launch", error);
    return false;
  }
  engine::data::InstallSceneLoader();
  _playing = Playing{};
  // Has to be set before the boot scene is observed, because OnNewScene accepts scene 0 for this
  // cause alone.
  _cause = Cause::Launch;
  _engine->Scenes().LoadScene(0);
  if (!_engine->LoadPendingScene()) {
    Fail("launch", "the boot scene did not load");
    return false;
  }
  Observe();
  // The boot scene hands over within a few frames.
  for (int i = 0; i < 8 && !Stopped() && !InLevel(); ++i) Frame();
  if (!Stopped() && !InLevel()) Fail("loaded level", "the boot scene loaded no level");
  return !Stopped();
}

// Ends the engine without touching the progress in the account. The caller checks the step first,
// since the settings are read through the engine that goes away here.
void Session::Quit() {
  Say("quit");
  // A level quit before its first frame never began: its start is not reported.
  if (InLevel() && static_cast<long long>(_engine->GetTime().frameCount) == _playing.sinceFrame && !_expected.empty() &&
      _expected.back().starts_with("start "))
    _expected.pop_back();
  _hooked.clear();
  _engine.reset();
  _playing = Playing{};
}

// Out of 100 frames about 3 are stalls of 0.05 to 0.33 seconds, 12 stray around the session's rate
// and 85 keep it. At 60 frames per second the stray ones last between 0.01 and 0.025 seconds.
float Session::NextDt() {
  const double roll = _dice.Unit();
  if (roll < 0.03) return _dice.Range(1.0f / 20.0f, 1.0f / 3.0f);  // a stall
  if (roll < 0.15) return _baseDt * _dice.Range(0.6f, 1.5f);
  return _baseDt;
}

// Observe must follow each engine frame directly: it relates the clicks of that frame to the scene
// that is active after it. PlayScript, which needs the frame time for its player, repeats these
// steps itself.
void Session::Frame() {
  if (Stopped()) return;
  _engine->Frame(NextDt());
  ++_result.frames;
  Observe();
}

// Measured in unscaled time, so the wait also ends while the game's own clock is slowed or
// stopped. Zero seconds play no frame; otherwise the wait may overrun by part of the last frame.
void Session::PlaySeconds(float seconds) {
  const double until = _engine ? _engine->GetTime().unscaledTime + seconds : 0.0;
  while (!Stopped() && _engine->GetTime().unscaledTime < until) Frame();
}

// With no main camera there is nothing to project through, so the pointer goes to a random point,
// which costs two draws.
glm::vec2 Session::ScreenOf(const glm::vec3& world) {
  engine::render::Camera* camera = engine::render::Camera::Main();
  if (!camera) return RandomPoint();
  const glm::vec3 s = camera->WorldToScreenPoint(world);
  return {s.x, s.y};
}

glm::vec2 Session::RandomPoint() {
  const glm::vec2 size = _engine ? glm::vec2(_engine->ScreenSize()) : glm::vec2(540, 960);
  // Inside braces the two draws are made from left to right, so a seed gives the same x and y
  // everywhere.
  return {_dice.Range(0.0f, size.x), _dice.Range(0.0f, size.y)};
}

// Press and release go into separate frames, so the game runs one frame with the pointer down.
// After a fault in the first frame the release is left out, as the session is over.
void Session::Tap(glm::vec2 at) {
  _engine->GetInput().QueuePress(at);
  Frame();
  if (Stopped()) return;
  _engine->GetInput().QueueRelease(at);
  Frame();
}

// Moves in a straight line for the given seconds, then stays on the target for the settle time.
// The target is asked for again in each frame, because a limb may move while the head travels.
// With 1 second and 0.5 settle, the pointer is a quarter of the way at 0.25 and on the target from
// 1.0 until the release at 1.5.
void Session::Drag(glm::vec2 from, const std::function<glm::vec2()>& to, float seconds, float settle) {
  _engine->GetInput().QueuePress(from);
  Frame();
  const double start = Stopped() ? 0.0 : _engine->GetTime().unscaledTime;
  glm::vec2 at = from;
  while (!Stopped()) {
    const float elapsed = static_cast<float>(_engine->GetTime().unscaledTime - start);
    if (elapsed >= seconds + settle) break;
    // A duration of 0 would divide by zero, so the pointer jumps straight to the target instead.
    at = glm::mix(from, to(), seconds > 0.0f ? std::min(1.0f, elapsed / seconds) : 1.0f);
    _engine->GetInput().QueueMove(at);
    Frame();
  }
  if (Stopped()) return;
  // Released where the last move put it, not at a newly computed target.
  _engine->GetInput().QueueRelease(at);
  Frame();
}

void Session::Hold(glm::vec2 at, float seconds) {
  _engine->GetInput().QueuePress(at);
  Frame();
  const double until = Stopped() ? 0.0 : _engine->GetTime().unscaledTime + seconds;
  while (!Stopped() && _engine->GetTime().unscaledTime < until) {
    // Sends a move to the same spot in each frame, so the pointer keeps producing events while it
    // is held.
    _engine->GetInput().QueueMove(at);
    Frame();
  }
  if (Stopped()) return;
  _engine->GetInput().QueueRelease(at);
  Frame();
}

void Session::Key(int key) {
  _engine->GetInput().Queue({engine::InputEvent::Type::KeyDown, {}, key});
  Frame();
  if (Stopped()) return;
  _engine->GetInput().Queue({engine::InputEvent::Type::KeyUp, {}, key});
  Frame();
}

// One roll picks the action; the thresholds are cumulative, so the share of an action is the
// difference to the one before. Dragging a head runs from 0.20 to 0.42 and gets 22 in 100, and
// what is left above 0.93, 7 in 100, quits and launches again.
void Session::Step(int step) {
  HookButtons();
  if (_options.verbose)
    std::printf("step %d: level %d (label %d, %s) stored reached %d count %d money %d\n", step, _playing.buildIndex,
                _playing.label, _playing.kind == Kind::Progress ? "progress" : "replay", _reached, _count, _money);
  const bool finishShown = _playing.successSeen || _playing.failSeen;
  // With a finish screen open, half of the steps go straight for its buttons; otherwise sessions
  // would linger on finished levels.
  if (finishShown && _dice.Chance(0.5)) return TapButton(true);
  const double roll = _dice.Unit();
  if (roll < 0.20) return TapButton(false);
  if (roll < 0.42) return DragHead();
  if (roll < 0.57) return HoldWinch();
  if (roll < 0.62) {
    const glm::vec2 at = RandomPoint();
    Say("tap at " + std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y)));
    return Tap(at);
  }
  if (roll < 0.70) {
    const float seconds = _dice.Range(0.0f, 3.0f);
    Say("wait " + std::to_string(seconds));
    return PlaySeconds(seconds);
  }
  if (roll < 0.74) return LoseFocus();
  if (roll < 0.77) {
    Say("back key");
    return Key(_dice.Chance(0.5) ? engine::Key::Escape : engine::Key::AndroidBack);
  }
  if (roll < 0.86) return PlayScript(false);
  if (roll < 0.93) return PlayScript(true);
  // Quit on whatever screen is up, and launch again on the same data.
  CheckStep();
  if (Stopped()) return;
  Quit();
  // The result can be ignored here: a failed launch has recorded its fault, which ends the loop in
  // Run.
  Launch();
}

// Taps the middle of a randomly chosen button through the pointer, as a player would. The account
// is left alone here, since another element may lie on top and take the tap; what counts is the
// click that a button's listener reports.
void Session::TapButton(bool finishScreenOnly) {
  engine::Scene* scene = Active();
  if (!scene) return;
  std::vector<engine::ui::Button*> buttons;
  for (auto* b : scene->FindAll<engine::ui::Button>()) {
    // Without a rectangle there is no place on the screen to tap.
    if (!b->interactable || !b->GetComponent<engine::ui::RectTransform>()) continue;
    const std::string path = b->GetSceneObject().Path();
    if (finishScreenOnly && path.find("Success/") == std::string::npos && path.find("Fail/") == std::string::npos) continue;
    buttons.push_back(b);
  }
  // Also reached when a finish screen was asked for and shows no usable button yet; some time
  // passes so that it can appear.
  if (buttons.empty()) return PlaySeconds(_dice.Range(0.1f, 1.0f));
  engine::ui::Button* b = buttons[static_cast<size_t>(_dice.Below(static_cast<int>(buttons.size())))];
  Say("tap button " + b->GetSceneObject().Path());
  const engine::ui::Rect box = b->GetComponent<engine::ui::RectTransform>()->WorldRect();
  Tap((box.min + box.max) * 0.5f);
  if (!Stopped()) PlaySeconds(_dice.Range(0.0f, 0.5f));
}

void Session::DragHead() {
  engine::Scene* scene = Active();
  if (!scene) return;
  auto winches = scene->FindAll<game::gameplay::KatushkaHandler>();
  auto limbs = scene->FindAll<game::character::AttachPoint>();
  if (winches.empty()) return PlaySeconds(0.2f);
  auto* winch = winches[static_cast<size_t>(_dice.Below(static_cast<int>(winches.size())))];
  auto* head = winch->GetRopeHead();
  if (!head) return PlaySeconds(0.2f);
  const glm::vec2 from = ScreenOf(head->GetTransform().Position()) + glm::vec2(_dice.Range(-6, 6), _dice.Range(-6, 6));
  const float seconds = _dice.Range(0.05f, 1.5f), settle = _dice.Range(0.0f, 0.8f);
  if (!limbs.empty() && _dice.Chance(0.8)) {
    // Held by reference because the level can change during the drag and take the limb with it.
    // The target then falls back to the point where the limb was when the drag began.
    engine::Ref<game::character::AttachPoint> limb(limbs[static_cast<size_t>(_dice.Below(static_cast<int>(limbs.size())))]);
    Say("drag " + winch->GetSceneObject().Name() + "'s head onto " + limb->GetSceneObject().Path());
    const glm::vec2 last = ScreenOf(limb->Position());
    Drag(from, [this, limb, last] { return limb ? ScreenOf(limb->Position()) : last; }, seconds, settle);
  } else {
    const glm::vec2 to = RandomPoint();
    Say("drag " + winch->GetSceneObject().Name() + "'s head into the air");
    Drag(from, [to] { return to; }, seconds, settle);
  }
}

void Session::HoldWinch() {
  engine::Scene* scene = Active();
  if (!scene) return;
  auto winches = scene->FindAll<game::gameplay::KatushkaHandler>();
  if (winches.empty()) return PlaySeconds(0.2f);
  auto* winch = winches[static_cast<size_t>(_dice.Below(static_cast<int>(winches.size())))];
  // About a third of the holds are short presses under 0.3 seconds; the others last up to 4
  // seconds, long enough to pull a rope a good way.
  const float seconds = _dice.Chance(0.3) ? _dice.Range(0.0f, 0.3f) : _dice.Range(0.3f, 4.0f);
  Say("hold " + winch->GetSceneObject().Name() + " " + std::to_string(seconds) + " s");
  Hold(ScreenOf(winch->GetTransform().Position()), seconds);
}

// The window goes to the background for a while, sometimes in the middle of a hold.
void Session::LoseFocus() {
  engine::Input& input = _engine->GetInput();
  const bool holding = _dice.Chance(0.5);
  glm::vec2 at = RandomPoint();
  if (holding) {
    if (engine::Scene* scene = Active()) {
      auto winches = scene->FindAll<game::gameplay::KatushkaHandler>();
      if (!winches.empty())
        at = ScreenOf(
            winches[static_cast<size_t>(_dice.Below(static_cast<int>(winches.size())))]->GetTransform().Position());
    }
    // The press comes before the focus is lost, so the game has to deal with a pointer that is
    // still down when the window goes away.
    input.QueuePress(at);
    PlaySeconds(_dice.Range(0.0f, 1.0f));
    if (Stopped()) return;
  }
  Say(holding ? "focus lost during a press" : "focus lost");
  input.QueueFocus(false);
  Frame();
  if (Stopped()) return;
  // The release arrives while the window is in the background, so the press does not last into the
  // time after the focus returns.
  if (holding) input.QueueRelease(at);
  PlaySeconds(_dice.Range(0.0f, 2.0f));
  if (Stopped()) return;
  input.QueueFocus(true);
  Frame();
}

// The level's own solution (or its losing script), played from wherever the level stands: wins
// and tears come often enough to take the flow through its screens.
void Session::PlayScript(bool losing) {
  // The script belongs to a level's scene file, so there is none to look up outside a level.
  if (!InLevel()) return PlaySeconds(0.2f);
  const auto& list = _engine->Scenes().BuildList();
  const std::string scenePath = (engine::data::Assets::Root() / list[static_cast<size_t>(_playing.buildIndex)]).string();
  std::string error;
  auto script = session::SolutionScript::Load(session::SolutionScript::PathFor(scenePath), error);
  if (!script) return PlaySeconds(0.2f);
  // A level without a losing script plays its solution instead. The reference points into the
  // loaded script, which has to stay alive as long as the player uses it.
  const std::vector<session::SolutionStep>& steps = losing && !script->lose.empty() ? script->lose : script->steps;
  Say(std::string("play the level's ") + (losing && !script->lose.empty() ? "losing script" : "solution"));
  session::SolutionPlayer player(steps);
  engine::Scene* scene = Active();
  // Stops as soon as another scene is active, since the remaining steps belong to the level that
  // was left. The cap of 20000 frames ends a script whose steps never complete.
  for (int i = 0; i < 20000 && !Stopped() && !player.Done() && Active() == scene; ++i) {
    const float dt = NextDt();
    // The player acts before the frame and with the same frame time, so its input is ready for the
    // frame it was meant for.
    player.Tick(*_engine, dt);
    _engine->Frame(dt);
    ++_result.frames;
    Observe();
  }
  if (!Stopped()) PlaySeconds(_dice.Range(0.0f, 3.0f));
}

// ---- the account and the checks -------------------------------------------------------------

void Session::Fail(const std::string& invariant, const std::string& detail) {
  // The first fault is kept: later ones are often mere consequences of it.
  if (_fault) return;
  _fault = RandomPlayFault{_step, invariant, detail};
}

void Session::HookButtons() {
  engine::Scene* scene = Active();
  if (!scene) return;
  // References to destroyed buttons read as empty and are dropped, so the list does not grow with
  // them.
  std::erase_if(_hooked, [](const engine::Ref<engine::ui::Button>& b) { return !b; });
  for (auto* b : scene->FindAll<engine::ui::Button>(true)) {
    // A second listener on the same button would report one click twice, and the account would
    // then expect two reports.
    if (std::any_of(_hooked.begin(), _hooked.end(), [b](const auto& h) { return h.Get() == b; })) continue;
    _hooked.emplace_back(b);
    std::string path = b->GetSceneObject().Path();
    // The path is copied into the listener now, because the click may load another scene and the
    // button may be gone when Observe reads it.
    b->AddListener([this, path] { _clicks.push_back(path); });
  }
}

// Works out from the button's path which scene load the click should cause, and books what the
// game should store and report for it. It runs while _playing still describes the level being
// left, whose label the report needs.
void Session::OnClick(const std::string& path) {
  auto has = [&](const char* text) { return path.find(text) != std::string::npos; };
  Cause cause = Cause::None;
  int card = 0;
  const bool skip = has("PlayAids/Skip");
  if ((has("Success/") && path.ends_with("/Button")) || skip) {
    cause = Cause::Next;
  } else if ((has("Fail/") && path.ends_with("/Button")) || has("GameScreen/View/Replay")) {
    cause = Cause::Retry;
  } else if (auto at = path.find("LevelSelect/View/Grid/Level"); at != std::string::npos) {
    cause = Cause::Card;
    // Reads the digits right after the prefix and stops at the first other character:
    // ".../Level12/Button" gives 12.
    card = std::atoi(path.c_str() + at + std::string("LevelSelect/View/Grid/Level").size());
  }
  // Other buttons load no scene and leave the account as it is.
  if (cause == Cause::None) return;
  Say("clicked " + path);
  if (skip) {
    // As if won, without the reward: the level reached counts as left, an earlier one counts
    // nothing, and its stars stay what they were.
    if (_playing.kind == Kind::Progress && !_playing.winCounted) {
      _count = _count == std::numeric_limits<int>::max() ? _count : _count + 1;
      _reached = std::max(_reached, _playing.buildIndex + 1);
      _playing.winCounted = true;
    }
    // Kept until the next CheckStep, which compares the stored stars with this number.
    _skippedStars.emplace(_playing.buildIndex,
                          _engine->GetSettings().GetInt(game::flow::LevelStars::Key(_playing.buildIndex), 0));
  }
  _cause = cause;
  _causeCard = card;
  // A retry or a card counts as a fail of the level left. A lost level that is then retried thus
  // owes two fail reports, one from its fail screen and one from this click.
  _causeButton = path;
  // The report of the level being left is sent by the click itself.
  _expected.push_back((cause == Cause::Next ? "complete " : "fail ") + Code(_playing.label));
}

// Takes up a scene seen for the first time: places the probe, works out from the cause which level
// should have appeared and under which label, and books its start report.
void Session::OnNewScene(engine::Scene& scene) {
  engine::SceneObject::Create(kProbeName, nullptr, &scene)->AddComponent<RandomPlayProbe>();
  _hooked.clear();
  // Copied before the reset, because a retry is judged by the level that was left.
  const Playing left = _playing;
  _playing = Playing{};
  _playing.scene = &scene;
  _playing.buildIndex = scene.BuildIndex();
  _playing.sinceFrame = static_cast<long long>(_engine->GetTime().frameCount);
  const int b = _playing.buildIndex;
  if (b == 0) {
    if (_cause != Cause::Launch) Fail("loaded level", "the boot scene loaded during play");
    return;  // the launch goes on to the level reached
  }
  ++_result.levelsLoaded;
  int expected = -1;  // -1: any level (a random one after the last)
  const std::string why = _causeButton.empty() ? "" : " (after " + _causeButton + ")";
  switch (_cause) {
    case Cause::None:
      Fail("loaded level", "level " + std::to_string(b) + " loaded with nothing pressed that loads one");
      return;
    case Cause::Launch:
      // The clamped value also becomes the one CheckStep expects in the settings. A stored 11 with
      // 10 levels must read 10 after the launch.
      _reached = ClampLevel(_reached);
      expected = _reached;
      _playing.label = _count;
      break;
    case Cause::Next:
      // The level reached is always next, also after a replay. With 11 scenes, a value of 10
      // demands level 10; 11 lies past the end, so whichever level comes is accepted.
      expected = _reached < _sceneCount ? _reached : -1;
      _playing.label = _count;
      break;
    case Cause::Retry:
      if (left.kind == Kind::Replay || left.winCounted) {
        // The same level again; once won and counted it is a level behind the one reached.
        expected = left.buildIndex;
        _playing.kind = Kind::Replay;
        _playing.label = left.label;
      } else {
        _reached = ClampLevel(_reached);
        expected = _reached;
        _playing.label = _count;
      }
      break;
    case Cause::Card:
      _reached = ClampLevel(_reached);
      expected = _causeCard;
      // Picking the card of the level reached is ordinary progress under the running count. An
      // earlier card is a replay labelled with its own number, and winning it does not move the
      // progress.
      _playing.kind = _causeCard == _reached ? Kind::Progress : Kind::Replay;
      _playing.label = _playing.kind == Kind::Progress ? _count : _causeCard;
      break;
  }
  if (expected >= 0 && b != expected)
    Fail("loaded level", "level " + std::to_string(b) + " loaded, level " + std::to_string(expected) + " expected" + why);
  _expected.push_back("start " + Code(_playing.label));
  // Cleared so that a further load with no click behind it is noticed.
  _cause = Cause::None;
  _causeButton.clear();
  Say("level " + std::to_string(b) + " on the screen, as level " + std::to_string(_playing.label));
}

// Brings the account up to date with the frame just played: logged errors first, then clicks, then
// a change of scene, and last the finish signals and screens of the level. Calling it again
// without a frame in between changes nothing more, since the flags and counters remember what has
// been handled.
void Session::Observe() {
  if (!_errors.empty()) {
    Fail("no error", "logged: " + _errors.front());
    _errors.clear();
  }
  std::vector<std::string> clicks;
  clicks.swap(_clicks);
  // Comes before the look at the scene: the cause of a load must be known when the new level is
  // judged.
  for (const auto& c : clicks) OnClick(c);
  engine::Scene* scene = Active();
  if (!scene) return;
  if (!scene->FindRoot(kProbeName)) {
    OnNewScene(*scene);
    // A level that has just appeared has played no frame, so it has no finish to look at yet.
    if (_playing.buildIndex >= 1) return;
  } else if (_cause != Cause::None && _cause != Cause::Launch) {
    // The click was handled above and the scene is still the old one, so the load did not happen
    // in the frame of the click.
    Fail("loaded level", _causeButton + " was clicked and no level loaded");
    return;
  }
  if (!InLevel()) return;

  auto* probe = scene->FindRoot(kProbeName)->GetComponent<RandomPlayProbe>();
  // Goes on from the last handled entry, so a finish is judged once although the list stays in the
  // probe.
  for (; probe && _playing.finishesSeen < probe->finishes.size(); ++_playing.finishesSeen) {
    const auto& f = probe->finishes[_playing.finishesSeen];
    const auto& first = probe->finishes.front();
    // Compared with the first outcome, which decides the level. A repeated tear passes here, but
    // is counted in the tears again.
    if (f.win != first.win)
      Fail("one outcome", std::string("a ") + (f.win ? "win" : "tear") + " came after a " + (first.win ? "win" : "tear") +
                              " in level " + std::to_string(_playing.buildIndex));
    if (!f.win) {
      ++_result.tears;
      if (!f.tearAllowed) Fail("tear", "a limb tore without the pulled rope at its limit and another near it: " + f.ropes);
    }
  }
  const bool lostFirst = probe && !probe->finishes.empty() && !probe->finishes.front().win;
  for (auto* view : scene->ComponentsOfKind<game::flow::FinishView>()) {
    if (!view->IsShown()) continue;
    const std::string& name = view->GetSceneObject().Name();
    if (name.find("Success") != std::string::npos && !_playing.successSeen) {
      _playing.successSeen = true;
      ++_result.wins;
      if (lostFirst || !probe || probe->finishes.empty())
        Fail("one outcome", "the success screen opened for a level that was not won");
      if (_playing.failSeen) Fail("one outcome", "the success screen opened after the fail screen");
      // The points come from the first finish signal and are paid for replays too, unlike the
      // progress below.
      _money += probe && !probe->finishes.empty() ? probe->finishes.front().points : 0;
      if (_playing.kind == Kind::Progress) {
        // Stops at the largest int instead of overflowing.
        _count = _count == std::numeric_limits<int>::max() ? _count : _count + 1;
        // Winning level 4 makes 5 the level reached. The max keeps a win on a repeated level past
        // the end from lowering it: with 11 stored, a win on level 3 leaves 11.
        _reached = std::max(_reached, _playing.buildIndex + 1);
        _playing.winCounted = true;
      }
      Say("success screen");
    }
    if (name.find("Fail") != std::string::npos && !_playing.failSeen) {
      _playing.failSeen = true;
      if (!lostFirst) Fail("one outcome", "the fail screen opened for a level that was not lost");
      if (_playing.successSeen) Fail("one outcome", "the fail screen opened after the success screen");
      // The level reached carries its stored index; a level picked again carries its own, like
      // its start and its complete.
      _expected.push_back("fail " + Code(_playing.kind == Kind::Replay ? _playing.buildIndex : _reached));
      Say("fail screen");
    }
  }
  // Looked at in each frame after a loss, since the effect could start at some later moment while
  // the fail screen is open.
  if (lostFirst)
    for (auto* confetti : scene->ComponentsOfKind<game::level::PlayWinParticles>())
      for (auto* particles : confetti->GetSceneObject().GetComponentsInChildren<engine::anim::ParticleSystem>(true))
        if (particles->IsPlaying()) Fail("one outcome", "the win's confetti plays after a tear");
}

// Reads the lines added since the last call and matches the progression reports one by one, in
// order, with those due. If the file cannot be opened nothing is matched, and reports that are due
// then show up as missing.
void Session::CheckAnalytics(bool final) {
  engine::platform::EventRecorder::Flush();  // lines queued by the game reach the file first
  std::ifstream in(fs::path(_options.dataDir) / "analytics.jsonl", std::ios::binary);
  if (in) {
    in.seekg(_analyticsRead);
    std::string line;
    while (std::getline(in, line)) {
      // Leaving before the offset is advanced makes the next call read the unfinished line again
      // from its beginning.
      if (in.eof()) break;  // a line not finished yet is read next time
      _analyticsRead = in.tellg();
      // Parsing without exceptions yields a value that is no object when the line is broken, and
      // the next test skips it along with calls of other types.
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_object() || j.value("call", "") != "progression") continue;
      const std::string got = j.value("status", "") + " " + j.value("progression", "");
      Say("reported " + got);
      if (_expected.empty()) return Fail("analytics", "reported \"" + got + "\" when nothing was due");
      if (got != _expected.front())
        return Fail("analytics", "reported \"" + got + "\" where \"" + _expected.front() + "\" was due");
      _expected.pop_front();
    }
  }
  // A level's start is reported in its first frame; anything else is sent with what caused it.
  const bool young = _engine && _playing.buildIndex >= 1 &&
                     static_cast<long long>(_engine->GetTime().frameCount) == _playing.sinceFrame;
  // While the level has not played its first frame the whole queue may wait; the next check or the
  // final one then demands it.
  if (!_expected.empty() && (final || !young)) Fail("analytics", "\"" + _expected.front() + "\" was never reported");
}

void Session::CheckStep() {
  // Picks up errors and clicks that came in since the last frame, so the comparison starts from a
  // current account.
  Observe();
  if (Stopped()) return;
  engine::Settings& settings = _engine->GetSettings();
  // The defaults match the account's initial values, so a store that has not been written yet
  // compares as equal.
  const int reached = settings.GetInt("CurrentScene", 1), count = settings.GetInt("TotalFinishedScenes", 1),
            money = settings.GetInt("PlayerMoney", 0);
  char buffer[200];
  if (_skippedStars) {
    const int stars = settings.GetInt(game::flow::LevelStars::Key(_skippedStars->first), 0);
    if (stars != _skippedStars->second)
      return Fail("stars", "level " + std::to_string(_skippedStars->first) + " was skipped and its stars went from " +
                               std::to_string(_skippedStars->second) + " to " + std::to_string(stars));
    // One check per skip; a later win may change the stars of that level again.
    _skippedStars.reset();
  }
  if (reached != _reached || count != _count || money != _money) {
    std::snprintf(buffer, sizeof buffer,
                  "stored CurrentScene %d TotalFinishedScenes %d PlayerMoney %d, expected %d %d %d (level %d as level %d)",
                  reached, count, money, _reached, _count, _money, _playing.buildIndex, _playing.label);
    return Fail("stored progress", buffer);
  }
  engine::Scene* scene = Active();
  // The label is compared once the level has played a frame, which gives the game the chance to
  // fill it in.
  if (InLevel() && scene && static_cast<long long>(_engine->GetTime().frameCount) > _playing.sinceFrame) {
    // Gives null both for a missing object and for one without a text, so callers need a single
    // test.
    auto textAt = [&](const char* path) -> const engine::ui::Text* {
      engine::SceneObject* o = scene->Find(path);
      return o ? o->GetComponent<engine::ui::Text>() : nullptr;
    };
    const std::string level = std::to_string(_playing.buildIndex), label = std::to_string(_playing.label);
    const engine::ui::Text* hud = textAt("GameScreens/LevelText");
    if (!hud) return Fail("level label", "level " + level + " has no HUD label at GameScreens/LevelText");
    if (hud->GetText() != "LEVEL " + label)
      return Fail("level label",
                  "the HUD reads \"" + hud->GetText() + "\" on level " + level + ", \"LEVEL " + label + "\" expected");
    if (_playing.successSeen) {
      // Holds for replays as well: a level whose success screen has opened must have at least one
      // star stored.
      const int stars = settings.GetInt(game::flow::LevelStars::Key(_playing.buildIndex), 0);
      if (stars < 1 || stars > game::flow::LevelStars::kMax)
        return Fail("stars", "level " + level + " was won and keeps " + std::to_string(stars) + " stars");
      const engine::ui::Text* title = textAt("GameScreens/Success/View/Card/Title");
      if (!title) return Fail("level label", "level " + level + "'s success screen has no title at Success/View/Card/Title");
      if (title->GetText() != "Level " + label)
        return Fail("level label", "the success screen reads \"" + title->GetText() + "\" on level " + level + ", \"Level " +
                                       label + "\" expected");
    }
  }
  // Comes last, so a wrong store or label is reported in preference to a wrong report.
  CheckAnalytics(false);
}

}  // namespace

// Runs one session from launch to final check. The callback may be empty; otherwise it gets the
// number of a step before that step is played. The engine is torn down when the session object
// goes out of scope, after the result has been made.
RandomPlayResult PlayRandomSession(const RandomPlayOptions& options, const std::function<void(int)>& onStep) {
  Session session(options, onStep);
  return session.Run();
}

}  // namespace tools
