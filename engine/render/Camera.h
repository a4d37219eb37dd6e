#pragma once
// A perspective camera. The view looks along the object's +z with +x to the right and +y up;
// screen points are pixels with the origin at the bottom left of the screen (the engine's
// screen size), and a screen point's z is the distance in front of the camera along its
// forward axis. The conversions need no window, so headless runs aim and pick the same way.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

namespace engine::render {

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0, 0, 1};
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

enum class CameraClear { Sky, SolidColor, DepthOnly };
RP_ENUM_NAMES(CameraClear, "Sky", "SolidColor", "DepthOnly")

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  CameraClear clearFlags = CameraClear::Sky;
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  // The soft sky: a vertical blend from the horizon colour at the bottom to the top colour.
  glm::vec4 skyTopColor{0.45f, 0.68f, 0.92f, 1.0f};
  glm::vec4 skyHorizonColor{0.86f, 0.91f, 0.96f, 1.0f};
  float depth = 0.0f;                 // cameras draw by ascending depth
  data::LayerMask cullingMask;        // layers this camera draws

  // The first active, enabled camera tagged "MainCamera" in the loaded scenes, or nullptr.
  static Camera* Main();

  // Screen size in pixels (the engine's) and its aspect ratio.
  static glm::vec2 ScreenSize();
  float Aspect() const;

  glm::mat4 ViewMatrix() const;        // world to view (GL convention: looking along -z)
  glm::mat4 ProjectionMatrix() const;  // view to clip
  glm::mat4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }

  // World point to (x, y) pixels and z = distance along the camera's forward axis.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // (x, y) pixels and z depth in front of the camera to a world point.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  // A ray from the near plane through the pixel, pointing away from the camera.
  Ray ScreenPointToRay(const glm::vec2& screen) const;
  // Viewport coordinates (0..1 across the screen) to a world point at depth z.
  glm::vec3 ViewportToWorldPoint(const glm::vec3& viewport) const;
  glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;

  static void Describe(data::Kind<Camera>& k);
  const char* KindName() const override { return "Camera"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  // Camera-space direction (z = 1) through a viewport point.
  glm::vec3 ViewportDirection(glm::vec2 viewport) const;
};

}  // namespace engine::render
