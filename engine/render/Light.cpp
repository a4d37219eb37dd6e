/*
 * Picks the light by searching the loaded scenes in order on each call, without a cache, and
 * describes the light's data fields with their ranges.
 */
#include "engine/render/Light.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"

namespace engine::render {

Light* Light::Main() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  // Inactive or disabled lights are passed over, so a later scene can supply the light.
  for (auto& scene : engine->Scenes().LoadedScenes())
    for (Light* l : scene->FindAll<Light>())
      if (l->IsActiveAndEnabled()) return l;
  return nullptr;
}

void Light::Describe(data::Kind<Light>& k) {
  k.Field("Color", &Light::color);
  k.Field("Intensity", &Light::intensity).Range(0.0f, 100.0f);
  k.Field("AmbientColor", &Light::ambientColor);
  k.Field("Shadows", &Light::shadows);
  k.Field("ShadowStrength", &Light::shadowStrength).Range(0.0f, 1.0f);
}

}  // namespace engine::render
