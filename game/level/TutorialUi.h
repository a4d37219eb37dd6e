#pragma once
// The rope tutorial of a teaching level (one with TutorialPoints), shown until the player has
// done both moves once. From the tap to start a hand loops the drag demonstration (rope head
// onto limb) until the player's first press; after every rope attachment it loops the hold
// demonstration (press and hold the winch) until the next press. That press stores "Tutorial"
// = 1, and from the next level load on the tutorial stays off.
//
// Every click watcher started (one at the level start, one per attachment) keeps running for the
// rest of the level and acts on every later press.
//
// With `_idleAgain` above 0, the drag demonstration comes back until the first rope is on: after
// that many seconds of play without a press, and as soon as the settings panel closes (a tap on
// the menu button stopped it, and a player who opened the menu has not done the move yet).

#include <functional>

#include <glm/vec3.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "engine/tween/Tween.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::level {

class Cursor;
class TutorialPoints;

class TutorialUi : public framework::InjectedMono {
 public:
  static constexpr const char* TutorialKey = "Tutorial";

  // A teaching level whose tutorial has not been seen.
  bool ShowTutorial() const;

  void OnSyncStart() override;

  const char* KindName() const override { return "TutorialUi"; }

 protected:
  void Update() override;

 public:
  static void Describe(engine::data::Kind<TutorialUi>& k);

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnAttach(const framework::OnAttachRope& signal);
  void StopDrag();
  void StopHold();
  void HideCursor();
  void ShowDragAgain();

  engine::Task ShowTutorialCor();
  engine::Task ShowClickCor();
  // Runs `action` on every press from this frame on; with skipFirstFrame, from the next one.
  engine::Task WaitForClick(std::function<void()> action, bool skipFirstFrame = false);

  engine::Ref<TutorialPoints> _tutorialPoints;
  engine::Ref<Cursor> _cursor;
  float _clickTime = 0.5f;
  float _moveTime = 2.0f;
  engine::TaskHandle _frameTask;
  glm::vec3 _startPos{0.0f};
  glm::vec3 _endPos{0.0f};
  glm::vec3 _buttonPos{0.0f};
  engine::tween::Tween _moveTween;
  float _idleAgain = 0.0f;
  bool _started = false, _attached = false, _dragStopped = false, _panelWasOpen = false;
  float _idle = 0.0f;
};

}  // namespace game::level
