/*
 * Looks up named properties, with a fallback for missing ones, and derives the blend state and
 * draw queue from them.
 */
#include "engine/render/Material.h"

namespace engine::render {

float Material::GetFloat(const std::string& property, float fallback) const {
  auto it = _floats.find(property);
  return it == _floats.end() ? fallback : it->second;
}

int Material::GetInt(const std::string& property, int fallback) const {
  auto it = _ints.find(property);
  return it == _ints.end() ? fallback : it->second;
}

glm::vec4 Material::GetVector(const std::string& property, glm::vec4 fallback) const {
  auto it = _vectors.find(property);
  return it == _vectors.end() ? fallback : it->second;
}

bool Material::HasProperty(const std::string& property) const {
  return _floats.count(property) || _ints.count(property) || _vectors.count(property);
}

BlendState Material::Blending() const {
  BlendState s;
  if (_blendMode == BlendMode::Transparent) s = {true, 5, 10, false};
  auto src = _ints.find("_SrcBlend"), dst = _ints.find("_DstBlend"), z = _ints.find("_ZWrite");
  if (src != _ints.end()) s.src = src->second;
  if (dst != _ints.end()) s.dst = dst->second;
  if (z != _ints.end()) s.zWrite = z->second != 0;
  // Whether to blend follows from the final factors, not the mode: 1 and 0 just replace the
  // target. A Transparent material whose "_SrcBlend" is 1 and "_DstBlend" is 0 therefore counts as
  // opaque and gets queue 2000.
  s.blend = !(s.src == 1 && s.dst == 0);
  return s;
}

int Material::RenderQueue() const {
  if (_renderQueue >= 0) return _renderQueue;
  return Blending().blend ? 3000 : 2000;
}

}  // namespace engine::render
