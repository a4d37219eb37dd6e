/*
 * Steers a stuck player through the level's solution and keeps the count of lost tries. The start
 * signal resolves every move of the solution to scene objects, in vectors that share the move's
 * index; from then on each frame adds up winch pull time and idle time, then decides again which
 * buttons show. The next move is worked out afresh from that state whenever it is needed, and a
 * hint hands a copy of it to a looping task that drives the ghost. The finish signal ends play and
 * stores or clears the count.
 */
#include "game/level/HintUi.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Settings.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"
#include "game/character/AttachPoint.h"
#include "game/flow/LevelRating.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/Configs.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/level/Cursor.h"
#include "game/services/AnalyticsHandler.h"

namespace game::level {

using flow::SolutionMove;

std::string HintUi::FailsKey(int buildIndex) { return "LevelFails" + std::to_string(buildIndex); }

void HintUi::Describe(engine::data::Kind<HintUi>& k) {
  k.Field("_hintButton", &HintUi::_hintButton);
  k.Field("_skipButton", &HintUi::_skipButton);
  k.Field("_ghost", &HintUi::_ghost);
  k.Field("_idleSeconds", &HintUi::_idleSeconds).AtLeast(0.0f);
  k.Field("_failsForSkip", &HintUi::_failsForSkip).AtLeast(1);
  framework::Injection(k).Find("_rating", &HintUi::_rating).In("_analytics", &HintUi::_analytics);
}

int HintUi::BuildIndex() const {
  const engine::Scene* scene = GetSceneObject().GetScene();
  return scene ? scene->BuildIndex() : -1;
}

void HintUi::OnSyncStart() {
  // A level with no stored count reads as 0, and a negative stored value is raised to 0.
  _fails = std::max(0, engine::Engine::Get().GetSettings().GetInt(FailsKey(BuildIndex()), 0));
  engine::Ref<HintUi> self(this);
  if (_hintButton) _hintButton->AddListener([self] {
    if (self) self->ShowHint();
  });
  if (_skipButton) _skipButton->AddListener([self] {
    if (self) self->Skip();
  });
  // Play has not begun, so Offer hides both buttons until the start signal.
  HideGhost();
  Offer();
  SignalBus->Sub<&HintUi::OnStart>(this);
  SignalBus->Sub<&HintUi::OnFinish>(this);
}

void HintUi::OnStart(const framework::OnStartLevel&) {
  _playing = true;
  _idle = 0.0f;
  // What each move names, looked up once: the level's objects stay where they are.
  const flow::LevelSolution* solution = _rating ? _rating->Solution() : nullptr;
  // Without a solution every vector stays empty: no hint is ever offered, but the skip still works
  // from the count of failed tries.
  const size_t moves = solution ? solution->moves.size() : 0;
  _pulled.assign(moves, 0.0f);
  _wasPulling.assign(moves, false);
  _objects.assign(moves, {});
  _ontos.assign(moves, {});
  engine::Scene* scene = GetSceneObject().GetScene();
  for (size_t i = 0; i < moves && scene; ++i) {
    const SolutionMove& m = solution->moves[i];
    _objects[i] = engine::Ref<engine::SceneObject>(scene->Find(m.object));
    if (m.kind == SolutionMove::Kind::Drag) _ontos[i] = engine::Ref<engine::SceneObject>(scene->Find(m.onto));
    // A move that cannot be resolved keeps its slot, so that the indices still match the
    // solution's; NextMoveIndex passes over it.
    if (!_objects[i] || (m.kind == SolutionMove::Kind::Drag && !_ontos[i]))
      engine::Log::Warning("HintUi: the solution's move " + std::to_string(i + 1) + " names \"" +
                           (_objects[i] ? m.onto : m.object) + "\", which the level does not have; its hint is skipped");
  }
  Offer();
}

void HintUi::OnFinish(const framework::FinishSignal& signal) {
  // Only the first finish of a try counts, and one that arrives after a skip is ignored, because
  // Skip clears the flag too.
  if (!_playing) return;
  _playing = false;
  engine::Settings& settings = engine::Engine::Get().GetSettings();
  if (signal.IsWin) {
    settings.DeleteKey(FailsKey(BuildIndex()));
  } else {
    _fails = std::min(_fails + 1, 1000);
    settings.SetInt(FailsKey(BuildIndex()), _fails);
  }
  HideGhost();
  Offer();
}

std::optional<SolutionMove> HintUi::NextMove() const {
  const int i = NextMoveIndex();
  if (i < 0) return std::nullopt;
  // An index of 0 or more means NextMoveIndex has just found both the rating and its solution.
  return _rating->Solution()->moves[static_cast<size_t>(i)];
}

// Nothing records a move as done: a head taken off its limb makes its drag the next move again.
// Before the start signal the sizes differ for any solution with moves, which gives -1.
int HintUi::NextMoveIndex() const {
  const flow::LevelSolution* solution = _rating ? _rating->Solution() : nullptr;
  if (!solution || _objects.size() != solution->moves.size()) return -1;
  for (size_t i = 0; i < solution->moves.size(); ++i) {
    const SolutionMove& m = solution->moves[i];
    engine::SceneObject* object = _objects[i].Get();
    if (!object) continue;
    if (m.kind == SolutionMove::Kind::Drag) {
      auto* head = object->GetComponent<gameplay::RopeHead>();
      engine::SceneObject* onto = _ontos[i].Get();
      auto* point = onto ? onto->GetComponent<character::AttachPoint>() : nullptr;
      if (!head || !point) continue;
      if (head->AttachedPoint.Get() != point) return static_cast<int>(i);
    } else if (_pulled[i] < kHoldDone * static_cast<float>(m.seconds)) {
      // For a hold of 2 seconds the bar is 0.8 x 2 = 1.6 seconds of pulling; reaching it exactly
      // counts as done.
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool HintUi::HintOffered() const { return _hintButton && _hintButton->GetSceneObject().ActiveSelf(); }
bool HintUi::SkipOffered() const { return _skipButton && _skipButton->GetSceneObject().ActiveSelf(); }
bool HintUi::GhostShown() const { return _ghost && _ghost->GetSceneObject().ActiveSelf(); }

// With the default threshold of 2, one failed try offers the hint alone and the second adds the
// skip.
void HintUi::Offer() {
  const bool hint = _playing && (_fails >= 1 || _idleOffered) && NextMoveIndex() >= 0;
  if (_hintButton) _hintButton->GetSceneObject().SetActive(hint);
  if (_skipButton) _skipButton->GetSceneObject().SetActive(_playing && _fails >= _failsForSkip);
}

void HintUi::Update() {
  if (!_playing) return;
  const float dt = engine::Time::Get().deltaTime;
  for (size_t i = 0; i < _pulled.size(); ++i) {
    engine::SceneObject* object = _objects[i].Get();
    auto* winch = object ? object->GetComponent<gameplay::KatushkaHandler>() : nullptr;
    if (!winch) continue;
    if (winch->State == gameplay::KatushkaState::Pull) {
      // Time adds up over several pulls while the head stays on: 0.9 and then 0.7 seconds complete
      // a 2 second hold.
      _pulled[i] += dt;
      _wasPulling[i] = true;
    } else if (winch->State != gameplay::KatushkaState::Attached) {
      _pulled[i] = 0.0f;  // its head is off
      _wasPulling[i] = false;
    } else if (_wasPulling[i]) {
      // A pull the rope's limit ended: reeled in as far as it goes, the move is done.
      _wasPulling[i] = false;
      // Reached once per pull, on the first Attached frame after it, since the flag has just been
      // cleared.
      const auto* rope = object->GetComponent<gameplay::RopeHandler>();
      const float solutionHold = static_cast<float>(_rating->Solution()->moves[i].seconds);
      // Lifts the time exactly to the bar NextMoveIndex tests, and never lowers a longer one. With
      // a limit of 2, a strain of 1.96 is enough.
      if (rope && rope->RopeStrain() >= gameplay::GeneralOf(*this).MaxRopeStrain * kAtLimit)
        _pulled[i] = std::max(_pulled[i], kHoldDone * solutionHold);
    }
  }
  // A press restarts the idle count, which also stands still while the ghost is showing.
  if (engine::Engine::Get().GetInput().GetMouseButtonDown()) {
    _idle = 0.0f;
    HideGhost();
  } else if (!GhostShown()) {
    _idle += dt;
  }
  // Stays set once reached, so a later press does not take the hint button away again.
  if (!_idleOffered && _idle >= _idleSeconds) _idleOffered = true;
  Offer();
}

void HintUi::ShowHint() {
  if (!_playing) return;
  std::optional<SolutionMove> move = NextMove();
  // Leaves before anything is reported or marked, so a click with no move to show costs no star.
  if (!move) return;
  if (_analytics) _analytics->CustomEvent("hint");
  if (_rating) _rating->MarkHinted();
  _frameTask.Stop();
  _frameTask = StartTask(GhostCor(*move));
}

void HintUi::Skip() {
  if (!_playing || _fails < _failsForSkip) return;
  // Cleared before the scene change, so that a finish signal arriving meanwhile cannot store a new
  // failed try.
  _playing = false;
  HideGhost();
  engine::Engine::Get().GetSettings().DeleteKey(FailsKey(BuildIndex()));
  if (_analytics) _analytics->CustomEvent("skip");
  if (SceneProgression) SceneProgression->LoadNextScene(true);
  else engine::Log::Error("HintUi on \"" + GetSceneObject().Path() + "\": no SceneProgression to skip the level with");
}

void HintUi::HideGhost() {
  // The task goes first: left running, it would switch the ghost on again in its next round. The
  // tween moves the hand on its own and has to be killed separately.
  _frameTask.Stop();
  _moveTween.Kill();
  if (!_ghost) return;
  _ghost->ResetClick();
  _ghost->GetSceneObject().SetActive(false);
}

namespace {

// Where an object is on the screen, in the interface's pixels.
bool ScreenOf(const engine::SceneObject* o, glm::vec2& out) {
  const engine::render::Camera* camera = engine::render::Camera::Main();
  if (!camera || !o) return false;
  out = glm::vec2(camera->WorldToScreenPoint(o->GetTransform().Position()));
  return true;
}

}  // namespace

// Takes the move by value because the task outlives the call that started it. It loops until
// HideGhost stops it or an object it needs is gone; the ghost is fetched again after each timed
// step, as it may be destroyed during the wait.
engine::Task HintUi::GhostCor(SolutionMove move) {
  // The move's objects, found again each round: the camera may have moved.
  engine::SceneObject* from = nullptr;
  engine::SceneObject* to = nullptr;
  engine::Scene* scene = GetSceneObject().GetScene();
  if (scene) {
    from = scene->Find(move.object);
    if (move.kind == SolutionMove::Kind::Drag) to = scene->Find(move.onto);
  }
  engine::Ref<engine::SceneObject> fromRef(from), toRef(to);
  for (;;) {
    Cursor* ghost = _ghost.Get();
    glm::vec2 start, end;
    if (!ghost || !ScreenOf(fromRef.Get(), start)) co_return;
    ghost->GetSceneObject().SetActive(true);
    ghost->SetPosition(start);
    co_await engine::WaitSeconds(0.3);
    if ((ghost = _ghost.Get()) == nullptr) co_return;
    ghost->ClickDown();
    co_await engine::WaitSeconds(0.4);
    if ((ghost = _ghost.Get()) == nullptr) co_return;
    if (move.kind == SolutionMove::Kind::Drag) {
      if (!ScreenOf(toRef.Get(), end)) co_return;
      // Slower than the real drag so it can be followed: 2 seconds become 3, while 0.4 is raised
      // to the minimum of 1.
      const float seconds = std::max(1.0f, static_cast<float>(move.seconds) * 1.5f);
      _moveTween = engine::tween::Tweens::Move(ghost->GetTransform(), glm::vec3(end, 0.0f), seconds);
      // Waits as long as the tween runs, so the hand lets go on the limb and not on the way.
      co_await engine::WaitSeconds(seconds);
    } else {
      co_await engine::WaitSeconds(std::max(0.5, move.seconds));
    }
    if ((ghost = _ghost.Get()) == nullptr) co_return;
    ghost->ClickUp();
    co_await engine::WaitSeconds(0.8);
    co_await engine::NextFrame();
  }
}

}  // namespace game::level
