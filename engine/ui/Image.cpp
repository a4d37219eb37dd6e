/*
 * Draws textured rectangles into the ImGui draw list. Image and RawImage load their texture on
 * first use and pass it, with their rectangle and DrawColor, to DrawQuad, which fits, flips and
 * emits the quad. Image shows the whole texture and can keep its proportions; RawImage shows the
 * part chosen by uvRect.
 */
#include "engine/ui/Image.h"

#include <imgui.h>

#include "engine/ui/RectTransform.h"

namespace engine::ui {

namespace {

ImU32 ToColor(const glm::vec4& c) {
  // Adding 0.5 makes the cast round to nearest: 0.78 gives 199.4, so 199. Clamping first keeps the
  // result within 0..255.
  glm::vec4 v = glm::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f;
  return IM_COL32(static_cast<int>(v.r), static_cast<int>(v.g), static_cast<int>(v.b), static_cast<int>(v.a));
}

}  // namespace

void DrawQuad(render::OverlayContext& context, RectTransform& rect, const render::Texture* texture, glm::vec4 uv,
              const glm::vec4& color, bool preserveAspect) {
  if (color.a <= 0.0f) return;
  glm::vec3 c[4];
  // Corners run bottom left, top left, top right, bottom right.
  rect.GetWorldCorners(c);
  if (preserveAspect && texture && texture->Width() > 0 && texture->Height() > 0) {
    // Shrink towards the centre along the longer side so the picture keeps its proportions.
    glm::vec3 centre = (c[0] + c[2]) * 0.5f;
    glm::vec3 right = (c[3] - c[0]) * 0.5f, up = (c[1] - c[0]) * 0.5f;
    float w = glm::length(right), h = glm::length(up);
    float aspect = static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
    if (w > 0 && h > 0) {
      // Both lengths are half sizes. A square texture in a 200 x 100 rectangle has w = 100 and h =
      // 50, so right is halved and the picture becomes 100 x 100.
      if (w / h > aspect) right *= (h * aspect) / w; else up *= (w / aspect) / h;
    }
    c[0] = centre - right - up;
    c[1] = centre - right + up;
    c[2] = centre + right + up;
    c[3] = centre + right - up;
  }
  float H = context.screenSize.y;
  auto P = [&](const glm::vec3& p) { return ImVec2(p.x, H - p.y); };
  // Without a texture, white leaves the plain colour.
  const render::Texture* tex = texture ? texture : render::Texture::White().get();
  void* id = context.textureId(*tex);
  // Textures store v upwards; the element's bottom edge shows v = uv.y.
  ImVec2 uvBL(uv.x, uv.y), uvTL(uv.x, uv.y + uv.w), uvTR(uv.x + uv.z, uv.y + uv.w), uvBR(uv.x + uv.z, uv.y);
  // Points and texture coordinates must be listed in the same order, here clockwise from the top
  // left.
  context.drawList->AddImageQuad(reinterpret_cast<ImTextureID>(id), P(c[1]), P(c[2]), P(c[3]), P(c[0]), uvTL, uvTR, uvBR, uvBL,
                                 ToColor(color));
}

const std::shared_ptr<render::Texture>& Image::Sprite() {
  if (!_loaded) {
    // Set before loading, so an empty path or a load that returns null is not tried again on every
    // draw.
    _loaded = true;
    if (!sprite.empty()) _texture = render::Texture::LoadCached(sprite);
  }
  return _texture;
}

void Image::Draw(render::OverlayContext& context) {
  if (auto* rect = GetRectTransform()) DrawQuad(context, *rect, Sprite().get(), {0, 0, 1, 1}, DrawColor(), preserveAspect);
}

void Image::Describe(data::Kind<Image>& k) {
  k.Field("Sprite", &Image::sprite);
  k.Field("PreserveAspect", &Image::preserveAspect);
}

const std::shared_ptr<render::Texture>& RawImage::Texture() {
  if (!_loaded) {
    _loaded = true;
    if (!texturePath.empty()) _texture = render::Texture::LoadCached(texturePath);
  }
  return _texture;
}

void RawImage::Draw(render::OverlayContext& context) {
  if (auto* rect = GetRectTransform()) DrawQuad(context, *rect, Texture().get(), uvRect, DrawColor(), false);
}

void RawImage::Describe(data::Kind<RawImage>& k) {
  k.Field("Texture", &RawImage::texturePath);
  k.Field("UvRect", &RawImage::uvRect);
}

}  // namespace engine::ui
