#pragma once
// A level's solution, written in world terms: which rope head to drag onto which limb, which
// winch to hold and for how long. The player turns it into pointer events through the main
// camera, so a solution plays through the same input path as a player's finger.
//
//   {"steps": [
//     {"tap": [0.5, 0.3]},                                   viewport point (0..1), e.g. the start overlay
//     {"drag": "Rig A/RopeHead", "onto": "Hero/Hips/.../LeftHandPoint", "seconds": 0.6, "settle": 0.4},
//     {"drag": "Rig B/RopeHead", "to": [1.0, 2.5, 0.0]},     a world point instead of an object
//     {"drag": ..., "onto": ..., "via": [[x, y, z], ...]},    passing these world points on the way
//     {"hold": "Rig A/Winch", "seconds": 2.0},
//     {"wait": 1.0}
//   ],
//   "lose": [ ... ]}                                         optional: a script that loses the level
//
// Objects are named by their scene path from a root object ("Root/Child/Grandchild").

#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace session {

struct SolutionStep {
  enum class Kind { Tap, Drag, Hold, Wait };
  Kind kind = Kind::Wait;
  std::string object;           // drag: the head; hold: the winch
  std::string onto;             // drag: object whose position is the drop point
  std::optional<glm::vec3> to;  // drag: a world drop point
  std::vector<glm::vec3> via;   // drag: world points the finger passes through, in order (a rope led round a peg)
  glm::vec2 viewport{0.5f};     // tap
  float seconds = 0.5f;         // drag: travel time; hold: hold time; wait: duration
  float settle = 0.4f;          // drag: time held at the drop point before release
};

struct SolutionScript {
  std::vector<SolutionStep> steps;
  std::vector<SolutionStep> lose;

  static std::optional<SolutionScript> Parse(const std::string& text, const std::string& fileName, std::string& error);
  static std::optional<SolutionScript> Load(const std::string& path, std::string& error);
  // The solution file that belongs to a scene file: "levels/level03.json" -> "levels/level03.solution.json".
  static std::string PathFor(const std::string& scenePath);
};

}  // namespace session
