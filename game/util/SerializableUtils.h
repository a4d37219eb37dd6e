#pragma once
// Plain records for vectors and rotations in saved data. Each converts to and from the engine's
// glm type component by component, and writes itself as "[x, y, z]" / "[x, y, z, w]" with the
// numbers in their shortest invariant form ("[0.5, 1, -2.25]").

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace game::util {

class SerializableUtils {
 public:
  struct SerializableVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    SerializableVector3() = default;
    SerializableVector3(float x, float y, float z) : x(x), y(y), z(z) {}
    SerializableVector3(const glm::vec3& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: converts implicitly
    operator glm::vec3() const { return {x, y, z}; }                   // NOLINT: converts implicitly

    std::string ToString() const;
  };

  struct SerializableQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    SerializableQuaternion() = default;
    SerializableQuaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    SerializableQuaternion(const glm::quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}  // NOLINT
    operator glm::quat() const { return glm::quat(w, x, y, z); }                  // glm takes w first

    std::string ToString() const;
  };
};

}  // namespace game::util
