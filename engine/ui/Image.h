#pragma once
// A picture element: a sprite texture (or plain colour when none) tinted by its colour.

#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class Image : public Graphic {
 public:
  std::string sprite;           // authored: texture path
  bool preserveAspect = false;  // fit the picture inside the rectangle

  const std::shared_ptr<render::Texture>& Sprite();
  void SetSprite(std::shared_ptr<render::Texture> texture) { _texture = std::move(texture); _loaded = true; }

  void Draw(render::OverlayContext& context) override;
  static void Describe(data::Kind<Image>& k);
  const char* KindName() const override { return "Image"; }

 private:
  std::shared_ptr<render::Texture> _texture;
  bool _loaded = false;
};

// A texture element: shows any texture (the level's target-pose picture), with a uv rectangle.
class RawImage : public Graphic {
 public:
  std::string texturePath;           // authored
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height in texture space (v up)

  const std::shared_ptr<render::Texture>& Texture();
  void SetTexture(std::shared_ptr<render::Texture> texture) { _texture = std::move(texture); _loaded = true; }

  void Draw(render::OverlayContext& context) override;
  static void Describe(data::Kind<RawImage>& k);
  const char* KindName() const override { return "RawImage"; }

 private:
  std::shared_ptr<render::Texture> _texture;
  bool _loaded = false;
};

// Draws a textured quad over an element's corners (shared by images).
void DrawQuad(render::OverlayContext& context, RectTransform& rect, const render::Texture* texture, glm::vec4 uv,
              const glm::vec4& color, bool preserveAspect);

}  // namespace engine::ui
