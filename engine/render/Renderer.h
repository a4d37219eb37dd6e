#pragma once
// Base of everything that draws in the 3D scene: mesh, skinned-mesh, rope and particle
// renderers. A renderer draws with its material: the shared one it was given (authored or set),
// until GetMaterial() is first asked, which gives the renderer its own copy so colour changes
// on one renderer never reach others that share the material.

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine::render {

class Camera;

RP_ENUM_NAMES(BlendMode, "Opaque", "Transparent")

// An authored material file: {"Color": "#ff8800", "Texture": "textures/wood.png",
// "Blend": "Opaque", "RenderQueue": -1}. Every renderer naming the same file shares one material.
struct MaterialAsset {
  glm::vec4 Color{1.0f};
  std::string Texture;
  BlendMode Blend = BlendMode::Opaque;
  int RenderQueue = -1;

  std::shared_ptr<Material> Shared() const;
  static void Describe(data::Fields<MaterialAsset>& f);

 private:
  mutable std::shared_ptr<Material> _material;
};

// One thing to draw this frame.
struct DrawItem {
  const Mesh* mesh = nullptr;
  glm::mat4 model{1.0f};
  const Material* material = nullptr;
  bool castShadows = true;
  bool receiveShadows = true;
  bool faceCamera = false;  // lit as facing the camera (particles)
};

struct DrawContext {
  const Camera* camera = nullptr;
  std::vector<DrawItem>* items = nullptr;
};

class Renderer : public Component {
 public:
  // Authored: a material file, or (without one) a colour and an optional texture.
  std::shared_ptr<const MaterialAsset> materialAsset;
  glm::vec4 color{1.0f};
  std::string texture;
  bool castShadows = true;
  bool receiveShadows = true;

  // The renderer's own material: a copy of the shared one, made on the first ask.
  Material* GetMaterial();
  // Makes `material` the renderer's own (not shared) material.
  void SetMaterial(std::shared_ptr<Material> material);
  // The shared material; never changed by GetMaterial().
  const std::shared_ptr<Material>& SharedMaterial();
  void SetSharedMaterial(std::shared_ptr<Material> material);
  bool HasOwnMaterial() const { return _own != nullptr; }
  // What this renderer draws with now.
  const Material* DrawMaterial();

  // Adds this frame's draws. Called by the scene renderer for active, enabled renderers.
  virtual void CollectDraws(DrawContext& context) = 0;
  // World-space box around what this renderer draws; false when it draws nothing.
  virtual bool WorldBounds(Bounds& out) = 0;

  static void Describe(data::Kind<Renderer>& k);

 protected:
  void EnsureShared();

 private:
  std::shared_ptr<Material> _shared;
  std::shared_ptr<Material> _own;
};

}  // namespace engine::render
