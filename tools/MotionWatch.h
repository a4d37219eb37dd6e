#pragma once
// MotionWatch: what a player would call a glitch in a level session, measured frame by frame.
//  - jump: the largest move of a rope head or of a rope's end in a single frame (a head that
//    snaps into its winch, an end yanked back to its rest length);
//  - depth: the deepest a free rope particle sits inside a collider on its rope's collide layers
//    (counting the rope's own thickness), that is a rope passing through a body or the ground;
//  - tear speed: the fastest character body in the half second after a tear (a flung ragdoll);
//  - settle time: from a tear until every character body moves slower than 0.02 units per second
//    for good (a ragdoll that never comes to rest), or until the fail screen covers the level:
//    the level plays on behind the card, where a body hanging on a rope may sway as long as it
//    likes. The torn-off limb does not count: cut loose and hanging on its rope it swings as a
//    pendulum does, which is no glitch.
// Everything it looks at is gathered once, when the level has loaded; each frame only reads
// positions. Objects of a level that has been left read as gone and are skipped.

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Ref.h"

namespace engine {
class Scene;
class Transform;
}  // namespace engine
namespace engine::physics {
class CharacterJoint;
class Collider;
class Rigidbody;
}  // namespace engine::physics
namespace engine::rope {
class Rope;
}

namespace tools {

struct MotionFigures {
  float maxJump = 0.0f;  // units in one frame
  std::string jumpWhat;
  long long jumpFrame = -1;
  float maxDepth = 0.0f;  // units
  std::string depthWhat;
  long long depthFrame = -1;
  bool torn = false;
  float tearSpeed = 0.0f;  // units per second, in the half second after the tear
  std::string tearWhat;
  float settleSeconds = 0.0f;  // from the tear until the last frame any body moved
  float watchedAfterTear = 0.0f;
  bool settled = true;  // watched long enough after the last move to call it rest
};

struct MotionLimits {
  float jump = 0.25f;
  float depth = 0.01f;
  float tearSpeed = 6.0f;
  float settleSeconds = 4.0f;
};

// The figures that break their limits, as one line of notes ("" when none does).
std::string MotionFailures(const MotionFigures& f, const MotionLimits& limits = {});

class MotionWatch {
 public:
  static constexpr float kTearWindow = 0.5f;  // seconds after a tear in which speeds count
  static constexpr float kRestSpeed = 0.02f;  // a body slower than this is at rest
  static constexpr float kRestProof = 1.0f;   // seconds of rest that prove a ragdoll has settled

  // Gathers the heads, ropes, character bodies and colliders of the level.
  void Gather(engine::Scene& scene);
  // One frame: `frame` is the session's frame number, `dt` the frame time; `torn` tells whether
  // the level has been lost to a tear by now; `covered`, whether its fail screen is open.
  void Observe(long long frame, float dt, bool torn, bool covered = false);
  // Seconds watched since the tear (0 before one).
  float SecondsSinceTear() const;
  // A torn level is watched on until this holds (or the caller's patience ends).
  bool RestProven() const;
  const MotionFigures& Figures() const { return _figures; }
  // Bumped whenever the figures change, so a caller copies them only then.
  unsigned long long FiguresVersion() const { return _figuresVersion; }

 private:
  struct Tracked {
    glm::vec3 last{0.0f};
    bool seen = false;
  };
  struct Head {
    engine::Ref<engine::Transform> transform;
    std::string name;
    Tracked track;
  };
  struct RopeEnds {
    engine::Ref<engine::rope::Rope> rope;
    std::string name;
    unsigned mask = 0;  // layers its particles collide with
    float radius = 0.0f;
    Tracked first, last;
  };
  struct Body {
    engine::Ref<engine::physics::Rigidbody> body;
    std::string name;
    Tracked track;
    engine::Ref<engine::physics::CharacterJoint> joint;  // what holds it to its parent, if anything
    bool jointed = false;                               // it was held when the level loaded
    bool cutLoose = false;                              // part of a limb torn off
  };
  // Marks the bodies of limbs whose joint has gone, and everything below them.
  void FindCutLoose();
  enum class Shape { Unknown, Capsule, Sphere, Box };
  struct Obstacle {
    engine::Ref<engine::physics::Collider> collider;
    int layer = 0;
    Shape shape = Shape::Unknown;
    // The collider's shape in world space this frame, and its box (for skipping far particles).
    bool present = false;  // enabled on an active object this frame
    unsigned transformVersion = 0;
    bool known = false;
    glm::vec3 center{0.0f};
    glm::vec4 fields{0.0f};  // the shape fields the world shape was worked out from
    glm::vec3 a{0.0f}, b{0.0f};  // capsule segment; sphere or box centre in `a`
    float radius = 0.0f;
    glm::quat toLocal{1.0f, 0.0f, 0.0f, 0.0f};  // box: world to box axes
    glm::vec3 half{0.0f};
    glm::vec3 lo{0.0f}, hi{0.0f};
  };

  void Jump(Tracked& t, const glm::vec3& now, long long frame, const std::string& what);
  void Depths(RopeEnds& r, long long frame);
  void PlaceObstacles();

  std::vector<Head> _heads;
  std::vector<RopeEnds> _ropes;
  std::vector<Body> _bodies;
  std::vector<Obstacle> _obstacles;
  std::vector<glm::vec3> _points;       // scratch: a rope's free particles in world space
  std::vector<const Obstacle*> _near;   // scratch: the obstacles near one rope
  bool _printJumps = false;
  unsigned _ropeMasks = 0;  // every layer some rope lies on
  unsigned long long _figuresVersion = 0;
  long long _tearFrame = -1;
  long long _lastMovingFrame = -1;
  long long _lastFrame = -1;
  float _dt = 1.0f / 60.0f;
  MotionFigures _figures;
};

}  // namespace tools
