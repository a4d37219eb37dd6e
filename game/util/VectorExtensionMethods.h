#pragma once
// Small operations on vectors, written as free-standing helpers whose first argument is the value
// they work on: v.SetY(0) reads VectorExtensionMethods::SetY(v, 0).

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <stdexcept>
#include <vector>

#include "engine/core/Transform.h"

namespace game::util {

class VectorExtensionMethods {
 public:
  // (x, y); z is dropped.
  static glm::vec2 ToVector2(const glm::vec3& v) { return {v.x, v.y}; }
  // (x, y, z).
  static glm::vec3 ToVector3(const glm::vec2& v, float z) { return {v.x, v.y, z}; }

  // The vector with one component replaced.
  static glm::vec3 SetX(glm::vec3 v, float x) {
    v.x = x;
    return v;
  }
  static glm::vec3 SetY(glm::vec3 v, float y) {
    v.y = y;
    return v;
  }
  static glm::vec3 SetZ(glm::vec3 v, float z) {
    v.z = z;
    return v;
  }
  static glm::vec2 SetX(glm::vec2 v, float x) {
    v.x = x;
    return v;
  }
  static glm::vec2 SetY(glm::vec2 v, float y) {
    v.y = y;
    return v;
  }

  // The vector with the value added to one component.
  static glm::vec3 AddX(glm::vec3 v, float x) {
    v.x += x;
    return v;
  }
  static glm::vec3 AddY(glm::vec3 v, float y) {
    v.y += y;
    return v;
  }
  static glm::vec3 AddZ(glm::vec3 v, float z) {
    v.z += z;
    return v;
  }
  static glm::vec2 AddX(glm::vec2 v, float x) {
    v.x += x;
    return v;
  }
  static glm::vec2 AddY(glm::vec2 v, float y) {
    v.y += y;
    return v;
  }

  static glm::vec3 GetMidPoint(const glm::vec3& a, const glm::vec3& b) { return (a + b) * 0.5f; }
  static float GetDistanceTo(const glm::vec3& a, const glm::vec3& b) { return glm::distance(a, b); }

  // The negated up, right and forward directions of a transform.
  static glm::vec3 down(const engine::Transform& t) { return -t.Up(); }
  static glm::vec3 left(const engine::Transform& t) { return -t.Right(); }
  static glm::vec3 backward(const engine::Transform& t) { return -t.Forward(); }

  // The position in `positions` nearest to `position`; of several equally near, the first.
  // Throws std::invalid_argument when there is nothing to choose from.
  static glm::vec3 GetClosest(const glm::vec3& position, const std::vector<glm::vec3>& positions) {
    if (positions.empty()) throw std::invalid_argument("GetClosest: the collection of positions is empty");
    const glm::vec3* best = &positions.front();
    float bestSq = SquaredDistance(position, *best);
    for (const glm::vec3& p : positions) {
      const float d = SquaredDistance(position, p);
      if (d < bestSq) {
        bestSq = d;
        best = &p;
      }
    }
    return *best;
  }

 private:
  static float SquaredDistance(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d);
  }
};

}  // namespace game::util
