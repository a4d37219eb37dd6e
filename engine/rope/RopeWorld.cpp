#include "engine/rope/RopeWorld.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/rope/Rope.h"

namespace engine::rope {

RopeWorld& RopeWorld::Of(Scene& scene) { return scene.Extra<RopeWorld>(); }

void RopeWorld::InstallSystem(Engine& engine) {
  if (engine.HasSystem(kSystemName)) return;
  Engine* owner = &engine;
  engine.AddSystem(Phase::FixedStep, kFixedStepOrder, kSystemName, [owner] {
    const float dt = owner->GetTime().fixedDeltaTime;
    for (const auto& scene : owner->Scenes().LoadedScenes())
      if (RopeWorld* world = scene->FindExtra<RopeWorld>()) world->Step(dt);
  });
  engine.AddSystem(Phase::AfterLateUpdate, kPlaceEndsOrder, kPlaceEndsName, [owner] {
    for (const auto& scene : owner->Scenes().LoadedScenes())
      if (RopeWorld* world = scene->FindExtra<RopeWorld>()) world->PlaceEnds();
  });
}

void RopeWorld::PlaceEnds() {
  for (std::size_t i = 0; i < _ropes.size(); ++i) {
    Rope* rope = _ropes[i].Get();
    if (rope != nullptr && rope->IsActiveAndEnabled()) rope->PlaceEnds();
  }
}

void RopeWorld::Add(Rope* rope) {
  if (std::none_of(_ropes.begin(), _ropes.end(), [&](const Ref<Rope>& r) { return r.Get() == rope; }))
    _ropes.emplace_back(rope);
}

void RopeWorld::Remove(Rope* rope) {
  std::erase_if(_ropes, [&](const Ref<Rope>& r) { return r.Get() == rope || !r; });
}

void RopeWorld::Step(float dt) {
  // A rope may be destroyed or disabled by a FixedUpdate; those read as none or inactive here.
  for (std::size_t i = 0; i < _ropes.size(); ++i) {
    Rope* rope = _ropes[i].Get();
    if (rope != nullptr && rope->IsActiveAndEnabled()) rope->FixedStep(dt);
  }
  std::erase_if(_ropes, [](const Ref<Rope>& r) { return !r; });
}

int RopeWorld::RopeCount() const {
  return static_cast<int>(std::count_if(_ropes.begin(), _ropes.end(), [](const Ref<Rope>& r) { return static_cast<bool>(r); }));
}

}  // namespace engine::rope
