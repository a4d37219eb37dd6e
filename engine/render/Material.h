#pragma once
// Surface settings of a renderer: a main colour, an optional texture, named float, integer and
// vector properties, shader keywords, a render queue and a blend mode.
//
// Blending follows the material's properties the way the game's render-mode helper sets them:
// integer "_SrcBlend" / "_DstBlend" (0 zero, 1 one, 5 source alpha, 10 one minus source alpha,
// the usual numbering) and "_ZWrite". Without those properties the blend mode decides: Opaque
// draws with depth writes and no blending, Transparent blends by alpha without depth writes.
// Materials drawn in a render queue of 2500 or more are drawn after the opaque ones, far to near.

#include <glm/glm.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace engine::render {

class Texture;

enum class BlendMode { Opaque, Transparent };

struct BlendState {
  bool blend = false;
  int src = 1, dst = 0;  // factor numbers as above
  bool zWrite = true;
};

class Material {
 public:
  Material() = default;
  explicit Material(glm::vec4 color, std::string name = {}) : name(std::move(name)), _color(color) {}
  // Copying a material copies every property (renderers copy their shared material this way).
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

  std::string name;

  const glm::vec4& Color() const { return _color; }
  void SetColor(const glm::vec4& color) { _color = color; }
  const std::shared_ptr<Texture>& MainTexture() const { return _texture; }
  void SetMainTexture(std::shared_ptr<Texture> texture) { _texture = std::move(texture); }

  float GetFloat(const std::string& property, float fallback = 0.0f) const;
  void SetFloat(const std::string& property, float value) { _floats[property] = value; }
  int GetInt(const std::string& property, int fallback = 0) const;
  void SetInt(const std::string& property, int value) { _ints[property] = value; }
  glm::vec4 GetVector(const std::string& property, glm::vec4 fallback = glm::vec4(0.0f)) const;
  void SetVector(const std::string& property, const glm::vec4& value) { _vectors[property] = value; }
  bool HasProperty(const std::string& property) const;

  void EnableKeyword(const std::string& keyword) { _keywords.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { _keywords.erase(keyword); }
  bool IsKeywordEnabled(const std::string& keyword) const { return _keywords.count(keyword) > 0; }
  const std::set<std::string>& Keywords() const { return _keywords; }

  // -1 means the default queue: 2000 when opaque, 3000 when transparent.
  int RenderQueue() const;
  void SetRenderQueue(int queue) { _renderQueue = queue; }
  int RawRenderQueue() const { return _renderQueue; }

  BlendMode Blend() const { return _blendMode; }
  void SetBlendMode(BlendMode mode) { _blendMode = mode; }
  // What the renderer does with this material.
  BlendState Blending() const;
  bool IsTransparent() const { return RenderQueue() >= 2500; }

 private:
  glm::vec4 _color{1.0f};
  std::shared_ptr<Texture> _texture;
  std::map<std::string, float> _floats;
  std::map<std::string, int> _ints;
  std::map<std::string, glm::vec4> _vectors;
  std::set<std::string> _keywords;
  int _renderQueue = -1;
  BlendMode _blendMode = BlendMode::Opaque;
};

}  // namespace engine::render
