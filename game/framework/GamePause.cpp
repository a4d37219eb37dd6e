/*
 * Keeps pause reasons as bits, changed through Set or by polling the focus on each Update, and
 * holds the engine's time scale at 0 while a bit remains.
 */
#include "game/framework/GamePause.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace game::framework {

void GamePause::Set(Reason reason, bool on) {
  const bool was = IsPaused();
  _reasons = on ? (_reasons | reason) : (_reasons & ~static_cast<unsigned>(reason));
  // Going from Settings (1) to Settings with Focus (5) returns here; otherwise the 0 already in
  // force would be saved as the scale to restore.
  if (was == IsPaused()) return;
  engine::Time& time = engine::Time::Get();
  if (IsPaused()) {
    _scaleBefore = time.timeScale;
    time.timeScale = 0.0f;
  } else {
    time.timeScale = _scaleBefore;
  }
}

GamePause* GamePause::Of(const engine::Component& component) {
  engine::Scene* scene = component.GetSceneObject().GetScene();
  return scene ? scene->FindFirst<GamePause>(true) : nullptr;
}

void GamePause::Awake() { FollowFocus(); }

void GamePause::Update() { FollowFocus(); }

void GamePause::FollowFocus() {
  if (engine::Engine* e = engine::Engine::Current()) Set(Focus, !e->GetInput().HasFocus());
}

void GamePause::OnDestroy() {
  // The time scale belongs to the engine, so without this it would stay 0 after the component is
  // gone.
  if (IsPaused() && engine::Engine::Current()) engine::Time::Get().timeScale = _scaleBefore;
  _reasons = 0;
}

}  // namespace game::framework
