#pragma once
// Draws a rope as a smooth round tube along a polyline of world points, in its material's
// colour. The points come each frame from a path source (the rope kit's world path), or from
// SetPoints. Without either, the renderer follows a rope component on the same object.
//
// The polyline is smoothed with a centripetal Catmull-Rom spline and swept with a circle whose
// frame is carried along the curve (parallel transport), so the tube never twists.
//
// A strained rope shows it by its shape as well as its colour: SetStrainLook (0 slack .. 1 at
// its limit) thickens the tube and rings it with bulges, deeper and closer together as the strain
// grows, that run along the rope (or stand still, for players who asked for less motion). The
// bulges follow the engine's scaled game time; they are drawing only and change nothing in play.
// Building the tube reuses the renderer's own buffers: no allocation once they have grown.

#include <functional>
#include <vector>

#include "engine/render/Renderer.h"

namespace engine::render {

class RopeRenderer : public Renderer {
 public:
  using PathSource = std::function<void(std::vector<glm::vec3>& worldPoints)>;

  float radius = 0.05f;   // authored
  int sides = 10;         // authored: corners of the tube's cross-section
  int smoothing = 4;      // authored: spline steps between two rope points

  void SetPathSource(PathSource source) { _source = std::move(source); }
  void SetPoints(std::vector<glm::vec3> worldPoints) { _points = std::move(worldPoints); }
  // `strain` 0 (slack, the plain tube) .. 1 (at its limit); `travelling` lets the bulges run.
  void SetStrainLook(float strain, bool travelling = true);
  float StrainLook() const { return _strainLook; }
  // The tube's radius at `along` world units from the rope's first point, at game time `time`.
  float RadiusAt(float along, float time) const;
  const std::vector<glm::vec3>& Points() const { return _points; }

  // Builds the tube (world space) for the current points into `out`.
  void BuildTube(Mesh& out) const { BuildTube(out, 0.0f); }
  void BuildTube(Mesh& out, float time) const;
  // Reads the path source (or the rope on this object) into Points().
  void RefreshPoints();

  void CollectDraws(DrawContext& context) override;
  bool WorldBounds(Bounds& out) override;

  static void Describe(data::Kind<RopeRenderer>& k);
  const char* KindName() const override { return "RopeRenderer"; }

  // How a renderer without a source finds its points; the app installs the rope kit's reader.
  using DefaultSource = std::function<bool(SceneObject& object, std::vector<glm::vec3>& worldPoints)>;
  static void SetDefaultSource(DefaultSource source);

 private:
  PathSource _source;
  std::vector<glm::vec3> _points;
  std::vector<glm::vec3> _read;  // the default source's points, swapped into _points
  mutable std::vector<glm::vec3> _clean, _curve;  // BuildTube's working lists
  Mesh _tube;
  float _strainLook = 0.0f;
  bool _travelling = true;
};

}  // namespace engine::render
