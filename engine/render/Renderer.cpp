/*
 * Decides which material a renderer draws with. The shared material is built lazily, from the
 * material asset if there is one, otherwise from the renderer's own colour and texture. A
 * renderer's own material, once made or set, wins over the shared one until SetSharedMaterial
 * drops it.
 */
#include "engine/render/Renderer.h"

#include "engine/render/Texture.h"

namespace engine::render {

std::shared_ptr<Material> MaterialAsset::Shared() const {
  // Built once and cached, so later edits to the asset's fields don't reach a material already
  // handed out.
  if (!_material) {
    _material = std::make_shared<Material>(Color);
    // The full qualification is needed because the member Texture hides the class of that name
    // here.
    if (!Texture.empty()) _material->SetMainTexture(engine::render::Texture::LoadCached(Texture));
    _material->SetBlendMode(Blend);
    _material->SetRenderQueue(RenderQueue);
  }
  return _material;
}

void MaterialAsset::Describe(data::Fields<MaterialAsset>& f) {
  f.Field("Color", &MaterialAsset::Color);
  f.Field("Texture", &MaterialAsset::Texture);
  f.Field("Blend", &MaterialAsset::Blend);
  f.Field("RenderQueue", &MaterialAsset::RenderQueue).Range(-1, 5000);
}

void Renderer::EnsureShared() {
  if (_shared) return;
  if (materialAsset) {
    _shared = materialAsset->Shared();
  } else {
    _shared = std::make_shared<Material>(color);
    if (!texture.empty()) _shared->SetMainTexture(Texture::LoadCached(texture));
  }
}

Material* Renderer::GetMaterial() {
  if (!_own) {
    EnsureShared();
    _own = std::make_shared<Material>(*_shared);
  }
  return _own.get();
}

// Passing null removes the own material, and drawing falls back to the shared one.
void Renderer::SetMaterial(std::shared_ptr<Material> material) { _own = std::move(material); }

const std::shared_ptr<Material>& Renderer::SharedMaterial() {
  EnsureShared();
  return _shared;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> material) {
  // After a null here, the next EnsureShared builds the material again from the authored fields.
  _shared = std::move(material);
  _own.reset();
}

const Material* Renderer::DrawMaterial() {
  if (_own) return _own.get();
  EnsureShared();
  return _shared.get();
}

void Renderer::Describe(data::Kind<Renderer>& k) {
  k.Field("Material", &Renderer::materialAsset);
  k.Field("Color", &Renderer::color);
  k.Field("Texture", &Renderer::texture);
  k.Field("CastShadows", &Renderer::castShadows);
  k.Field("ReceiveShadows", &Renderer::receiveShadows);
}

}  // namespace engine::render
