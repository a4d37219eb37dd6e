/*
 * Plays a looping hand demonstration: a drag from the rope head to the attach point, then, once a
 * rope is attached, a hold on the winch. OnSyncStart subscribes to the signals only if the
 * tutorial is due and can be placed. _frameTask refers to the demonstration on show, while
 * WaitForClick tasks run beside it and stop it on a press. Update brings the drag back after idle
 * time or after the settings panel closes, as long as no rope has been attached.
 */
#include "game/level/TutorialUi.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"
#include "game/framework/GamePause.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/level/Cursor.h"
#include "game/level/TutorialPoints.h"

namespace game::level {

void TutorialUi::Describe(engine::data::Kind<TutorialUi>& k) {
  k.Field("_cursor", &TutorialUi::_cursor);
  k.Field("_clickTime", &TutorialUi::_clickTime).AtLeast(0.0f);
  k.Field("_moveTime", &TutorialUi::_moveTime).AtLeast(0.0f);
  k.Field("_idleAgain", &TutorialUi::_idleAgain).AtLeast(0.0f);
  framework::Injection(k).Find("_tutorialPoints", &TutorialUi::_tutorialPoints);
}

bool TutorialUi::ShowTutorial() const {
  // Needs both the points in the scene and a key still at 0; StopHold sets the key to 1.
  return _tutorialPoints && engine::Engine::Get().GetSettings().GetInt(TutorialKey, 0) == 0;
}

void TutorialUi::OnSyncStart() {
  if (!ShowTutorial()) return;
  // A badly authored teaching level loses its tutorial, not the rest of its start-up.
  const engine::render::Camera* camera = engine::render::Camera::Main();
  const TutorialPoints& points = *_tutorialPoints;
  // Tested before the subscriptions, so after a failure no signal arrives, _started stays false
  // and Update does nothing.
  if (!camera || !points.StartPoint || !points.EndPointPoint || !points.ButtonPoint) {
    engine::Log::Error("TutorialUi on \"" + GetSceneObject().Path() + "\": " +
                       (camera ? "TutorialPoints on \"" + points.GetSceneObject().Path() + "\" needs all three points set"
                               : std::string("there is no main camera to place the hand with")) +
                       "; the tutorial is not shown");
    return;
  }
  // The screen positions are taken once, with the camera as it stands at start-up, and reused by
  // every round of the loops.
  _startPos = camera->WorldToScreenPoint(points.StartPoint->Position());
  _endPos = camera->WorldToScreenPoint(points.EndPointPoint->Position());
  _buttonPos = camera->WorldToScreenPoint(points.ButtonPoint->Position());
  SignalBus->Sub<&TutorialUi::OnStart>(this);
  SignalBus->Sub<&TutorialUi::OnAttach>(this);
}

void TutorialUi::OnStart(const framework::OnStartLevel&) {
  _started = true;
  _frameTask = StartTask(ShowTutorialCor());
  // The press of the tap that started the level, when it fell into this same frame, is the
  // start overlay's: the drag hint stays for the player's first press in the level.
  const engine::Input& input = engine::Engine::Get().GetInput();
  const bool startTapPress = input.GetMouseButtonDown() && input.GetMouseButtonUp();
  StartTask(WaitForClick([this] { StopDrag(); }, startTapPress));
}

void TutorialUi::OnAttach(const framework::OnAttachRope&) {
  _attached = true;
  _frameTask = StartTask(ShowClickCor());
  // The watcher from OnStart is still running, so a press from here on calls both StopDrag and
  // StopHold. That works because both stop the same task and hide the same hand.
  StartTask(WaitForClick([this] { StopHold(); }));
}

void TutorialUi::HideCursor() {
  if (_cursor) _cursor->GetSceneObject().SetActive(false);
}

void TutorialUi::StopDrag() {
  _dragStopped = true;
  _idle = 0.0f;
  _frameTask.Stop();
  HideCursor();
  // The tween moves the hand independently of the task, so stopping the task alone would leave it
  // moving. The click is reset because the stop can fall between ClickDown and ClickUp.
  _moveTween.Kill();
  if (_cursor) _cursor->ResetClick();
}

void TutorialUi::StopHold() {
  _frameTask.Stop();
  HideCursor();
  // Written only when a press ends the hold demonstration, so a player who leaves before that gets
  // the tutorial again.
  engine::Engine::Get().GetSettings().SetInt(TutorialKey, 1);
}

void TutorialUi::Update() {
  // An _idleAgain of 0 turns off both ways of bringing the drag back.
  if (!_started || _attached || !_dragStopped || _idleAgain <= 0.0f) return;
  const framework::GamePause* pause = framework::GamePause::Of(*this);
  if (pause && pause->Holds(framework::GamePause::Settings)) {
    _panelWasOpen = true;
    return;
  }
  // The first update after the panel closes shows the drag at once, without waiting for the idle
  // time.
  if (_panelWasOpen) {
    _panelWasOpen = false;
    ShowDragAgain();
    return;
  }
  // Holding the button counts as activity. With _idleAgain at 6, a press after 5 idle seconds
  // starts the count from 0 again.
  if (engine::Engine::Get().GetInput().GetMouseButton()) {
    _idle = 0.0f;
    return;
  }
  _idle += engine::Time::Get().deltaTime;
  if (_idle >= _idleAgain) ShowDragAgain();
}

void TutorialUi::ShowDragAgain() {
  // Keeps Update from restarting the drag while it is on show. No new watcher is needed, as the
  // one from OnStart still calls StopDrag on the next press.
  _dragStopped = false;
  _idle = 0.0f;
  _moveTween.Kill();
  if (_cursor) _cursor->ResetClick();
  _frameTask = StartTask(ShowTutorialCor());
}

// Runs the action on every press, not just the first, and has no end of its own. skipFirstFrame
// leaves out only the first pass.
engine::Task TutorialUi::WaitForClick(std::function<void()> action, bool skipFirstFrame) {
  for (bool first = true;; first = false) {
    if (!(first && skipFirstFrame) && engine::Engine::Get().GetInput().GetMouseButtonDown()) action();
    co_await engine::NextFrame();
  }
}

engine::Task TutorialUi::ShowTutorialCor() {
  for (;;) {
    Cursor* cursor = _cursor.Get();
    if (!cursor) co_return;
    cursor->GetSceneObject().SetActive(true);
    cursor->SetPosition(glm::vec2(_startPos));
    co_await engine::WaitSeconds(0.2);
    // The cursor may have gone during a wait, so it is fetched again after each one before use.
    if ((cursor = _cursor.Get()) == nullptr) co_return;
    cursor->ClickDown();
    co_await engine::WaitSeconds(_clickTime);
    if ((cursor = _cursor.Get()) == nullptr) co_return;
    // The handle is kept for StopDrag to kill, and the wait that follows lasts as long as the
    // move, so ClickUp comes at the end point.
    _moveTween = engine::tween::Tweens::Move(cursor->GetTransform(), _endPos, _moveTime);
    co_await engine::WaitSeconds(_moveTime);
    if ((cursor = _cursor.Get()) == nullptr) co_return;
    cursor->ClickUp();
    co_await engine::WaitSeconds(_clickTime);
    co_await engine::NextFrame();
  }
}

engine::Task TutorialUi::ShowClickCor() {
  for (;;) {
    co_await engine::NextFrame();
    Cursor* cursor = _cursor.Get();
    if (!cursor) co_return;
    cursor->GetSceneObject().SetActive(true);
    cursor->SetPosition(glm::vec2(_buttonPos));
    co_await engine::WaitSeconds(0.6);
    if ((cursor = _cursor.Get()) == nullptr) co_return;
    cursor->ClickDown();
    // The press lasts a fixed 2 seconds to read as a hold, where the drag waits _clickTime before
    // moving.
    co_await engine::WaitSeconds(2.0);
    if ((cursor = _cursor.Get()) == nullptr) co_return;
    cursor->ClickUp();
    co_await engine::WaitSeconds(_clickTime);
    co_await engine::NextFrame();
  }
}

}  // namespace game::level
