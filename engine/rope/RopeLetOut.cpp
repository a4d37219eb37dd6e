// RopeSolver::LetOutStrain: a stretched rope given its current length as rest length, in place.
//
// Paying out a lot of rope at the cursor would put all the new particles next to the cursor and
// leave the old segments stretched; the chain would then even itself out within a step, whipping
// the new rope out of the cursor and pulling on whatever hangs at the far end. Instead the chain is
// laid out again along the path it has now: every particle, old or new, takes the position and
// velocity the old chain had at its distance along the rope. The rope's shape and motion stay as
// they were and every segment sits at its rest length.

#include <algorithm>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/rope/RopeSolver.h"

namespace engine::rope {

void RopeSolver::LetOutStrain() {
  if (!Built() || _chain.size() < 2) return;
  const int n = static_cast<int>(_chain.size());
  // The scratch arrays have the rope's room reserved, so letting out asks nothing of the heap.
  std::vector<glm::vec3>& path = _scratch.path;
  std::vector<glm::vec3>& velocity = _scratch.pathVelocity;
  std::vector<float>& along = _scratch.along;
  path.resize(n);
  velocity.resize(n);
  along.assign(n, 0.0f);
  for (int k = 0; k < n; ++k) {
    path[k] = _x[_chain[k]];
    velocity[k] = _v[_chain[k]];
    if (k > 0) along[k] = along[k - 1] + glm::distance(path[k - 1], path[k]);
  }
  const float length = along.back();
  if (!(length > _restLength)) return;

  ChangeLength(length);
  _steppedRestLength = _restLength;
  _relaxLeft = 0.0f;
  _relaxFactor = 0.0f;
  std::fill(_relaxExtra.begin(), _relaxExtra.end(), 0.0f);

  // Rest distance of every new chain position from the first end, stretched to the path's length
  // (they agree up to the clamping of the cursor segment).
  const int m = static_cast<int>(_chain.size());
  std::vector<float>& rest = _scratch.rest;
  rest.assign(m, 0.0f);
  for (int k = 1; k < m; ++k) rest[k] = rest[k - 1] + _restToNext[_chain[k - 1]];
  const float scale = rest.back() > 0.0f ? length / rest.back() : 0.0f;
  int segment = 0;
  for (int k = 0; k < m; ++k) {
    const int i = _chain[k];
    const float s = k == m - 1 ? length : rest[k] * scale;
    while (segment + 1 < n - 1 && along[segment + 1] < s) ++segment;
    const float span = along[segment + 1] - along[segment];
    const float t = span > 0.0f ? std::clamp((s - along[segment]) / span, 0.0f, 1.0f) : 0.0f;
    _x[i] = glm::mix(path[segment], path[segment + 1], t);
    _prev[i] = _x[i];
    _v[i] = glm::mix(velocity[segment], velocity[segment + 1], t);
  }
}

}  // namespace engine::rope
