/*
 * Keeps one animation step per engine and the lists of animators and particle systems it advances.
 * Of finds or creates the system, Add records a member's list position in its slot, and leaving
 * uses that position to remove the member without a search. The engine's registered callback owns
 * the system, while the list here and the slots hold weak references, so a member may outlive it.
 */
#include "engine/anim/AnimationSystem.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Engine.h"

namespace engine::anim {
namespace {

struct Installed {
  Engine* engine;
  std::weak_ptr<AnimationSystem> system;
};
thread_local std::vector<Installed> gInstalled;

}  // namespace

AnimationSystem& AnimationSystem::Of(Engine& engine) {
  for (size_t i = 0; i < gInstalled.size();) {
    // Expired entries are dropped before the address is compared, so a new engine at a reused
    // address cannot match a dead system.
    if (gInstalled[i].system.expired()) {
      gInstalled[i] = gInstalled.back();
      gInstalled.pop_back();
      continue;
    }
    if (gInstalled[i].engine == &engine) return *gInstalled[i].system.lock();
    ++i;
  }
  // The engine's frame system owns it, so it goes with the engine.
  auto system = std::make_shared<AnimationSystem>();
  engine.AddSystem(Phase::AfterTasks, kSystemOrder, kSystemName,
                   [system, &engine] { system->Step(engine.GetTime().frameDeltaTime); });
  gInstalled.push_back({&engine, system});
  return *system;
}

void AnimationSystem::Slot::Leave() {
  if (auto system = _system.lock()) system->Remove(*this);
  _system.reset();
}

void AnimationSystem::Add(Animator& animator) {
  Slot& slot = animator._slot;
  if (slot.Joined()) return;
  slot._system = weak_from_this();
  slot._index = _animators.size();
  slot._particles = false;
  _animators.push_back(&animator);
}

void AnimationSystem::Add(ParticleSystem& particles) {
  Slot& slot = particles._slot;
  if (slot.Joined()) return;
  slot._system = weak_from_this();
  slot._index = _particles.size();
  slot._particles = true;
  _particles.push_back(&particles);
}

void AnimationSystem::Remove(Slot& slot) {
  size_t i = slot._index;
  if (slot._particles) {
    if (i >= _particles.size()) return;
    // The last member fills the gap and takes its index: removing index 1 from A, B, C leaves A, C
    // with C at 1.
    _particles[i] = _particles.back();
    _particles[i]->_slot._index = i;
    _particles.pop_back();
  } else {
    if (i >= _animators.size()) return;
    _animators[i] = _animators.back();
    _animators[i]->_slot._index = i;
    _animators.pop_back();
  }
}

void AnimationSystem::Step(float dt) {
  // Members do not run game code here, so the lists cannot change while they are walked.
  for (Animator* a : _animators)
    if (!a->IsDestroyed()) a->Evaluate(dt);
  for (ParticleSystem* p : _particles)
    if (!p->IsDestroyed()) p->Simulate(dt);
}

}  // namespace engine::anim
