#include "game/util/ColorExtensionMethods.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "game/util/UtilRandom.h"

namespace game::util {

glm::vec4 ColorExtensionMethods::MakeRandomColor(const glm::vec4& /*color*/, float minClamp) {
  engine::Random& random = UtilRandom();
  // Uniform on the sphere: z uniform in -1 … 1, the angle round it uniform.
  const float z = random.Range(-1.0f, 1.0f);
  const float angle = random.Range(0.0f, 6.28318530718f);
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  const glm::vec3 p(r * std::cos(angle), r * std::sin(angle), z);
  auto channel = [minClamp](float v) { return glm::clamp(3.0f * v, minClamp, 1.0f); };
  return {channel(p.x), channel(p.y), channel(p.z), 1.0f};
}

}  // namespace game::util
