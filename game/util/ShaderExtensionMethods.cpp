/*
 * Looks up one row of settings for the requested mode, then writes the whole row to the material.
 */
#include "game/util/ShaderExtensionMethods.h"

#include "engine/render/Material.h"

namespace game::util {

namespace {

// Blend factor numbers.
constexpr int kZero = 0, kOne = 1, kSrcAlpha = 5, kOneMinusSrcAlpha = 10;

struct ModeSettings {
  int src, dst, zWrite;
  bool alphaTest, alphaBlend, alphaPremultiply;
  int renderQueue;  // -1: the shader's own
};

void SetKeyword(engine::render::Material& m, const char* keyword, bool on) {
  if (on)
    m.EnableKeyword(keyword);
  else
    m.DisableKeyword(keyword);
}

}  // namespace

void ShaderExtensionMethods::ChangeRenderMode(engine::render::Material& material, BlendMode mode) {
  ModeSettings s{};
  switch (mode) {
    case BlendMode::Opaque: s = {kOne, kZero, 1, false, false, false, -1}; break;
    case BlendMode::Cutout: s = {kOne, kZero, 1, true, false, false, 2450}; break;
    // Fade scales the source by its alpha: at alpha 0.25 the result is 0.25 source plus 0.75
    // background. Transparent, below, adds the source unscaled, as its colour is expected to be
    // premultiplied.
    case BlendMode::Fade: s = {kSrcAlpha, kOneMinusSrcAlpha, 0, false, true, false, 3000}; break;
    case BlendMode::Transparent: s = {kOne, kOneMinusSrcAlpha, 0, false, false, true, 3000}; break;
    // Returning before the first write keeps the material from being left half switched.
    default: return;
  }
  material.SetFloat("_Mode", static_cast<float>(static_cast<int>(mode)));
  material.SetInt("_SrcBlend", s.src);
  material.SetInt("_DstBlend", s.dst);
  material.SetInt("_ZWrite", s.zWrite);
  // Keywords are switched off as well as on, so none lingers from the previous mode.
  SetKeyword(material, "_ALPHATEST_ON", s.alphaTest);
  SetKeyword(material, "_ALPHABLEND_ON", s.alphaBlend);
  SetKeyword(material, "_ALPHAPREMULTIPLY_ON", s.alphaPremultiply);
  material.SetRenderQueue(s.renderQueue);
}

}  // namespace game::util
