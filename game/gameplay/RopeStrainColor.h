#pragma once
// RopeStrainColor: blinks a rope between its own colour and a red that deepens with its strain,
// once a second. The rope's renderer gets its own material, so ropes never change together.

#include <glm/vec4.hpp>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::render {
class Renderer;
}

namespace game::gameplay {

class RopeStrainColor : public framework::InjectedMono {
 public:
  void OnSyncStart() override;
  // Strain 1.2 and below keeps the rope's colour, 3 and above is opaque red, linear between.
  void UpdateColor(float strain);

  const glm::vec4& StartColor() const { return _startColor; }
  const glm::vec4& TargetColor() const { return _targetColor; }

  const char* KindName() const override { return "RopeStrainColor"; }
  static void Describe(engine::data::Kind<RopeStrainColor>& k);

 private:
  engine::Task PingPongColor();

  engine::Ref<engine::render::Renderer> _renderer;
  glm::vec4 _startColor{1.0f};
  glm::vec4 _targetColor{1.0f};
  engine::TaskHandle _frameTask;
};

}  // namespace game::gameplay
