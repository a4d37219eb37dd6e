#pragma once
// The animation step: once per frame, after the tweens and before LateUpdate (so IK, which
// solves after LateUpdate, starts from the animated pose), every active, enabled animator plays
// its motion and every playing particle system moves its particles, with the frame's scaled time.
//
// One per engine, installed with the first animator or particle system. Components join when
// they are enabled and leave when they are disabled or destroyed; the lists only grow to the
// largest number enabled at once, so a running level allocates nothing here.

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::anim {

class Animator;
class ParticleSystem;

class AnimationSystem : public std::enable_shared_from_this<AnimationSystem> {
 public:
  static constexpr const char* kSystemName = "animation";
  // After the tween manager (order 0) in the same phase: an animated bone shows the animation.
  static constexpr int kSystemOrder = 50;

  // A component's membership; leaving is automatic when the member goes.
  class Slot {
   public:
    Slot() = default;
    ~Slot() { Leave(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    void Leave();
    bool Joined() const { return !_system.expired(); }

   private:
    friend class AnimationSystem;
    std::weak_ptr<AnimationSystem> _system;
    size_t _index = 0;
    bool _particles = false;
  };

  static AnimationSystem& Of(Engine& engine);

  void Add(Animator& animator);
  void Add(ParticleSystem& particles);
  // Plays every member for dt seconds.
  void Step(float dt);

  size_t AnimatorCount() const { return _animators.size(); }
  size_t ParticleSystemCount() const { return _particles.size(); }

 private:
  void Remove(Slot& slot);

  std::vector<Animator*> _animators;
  std::vector<ParticleSystem*> _particles;
};

}  // namespace engine::anim
