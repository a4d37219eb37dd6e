#pragma once
// Draws a rope as a smooth round tube along a polyline of world points, in its material's
// colour. The points come each frame from a path source (the rope kit's world path), or from
// SetPoints. Without either, the renderer follows a rope component on the same object.
//
// The polyline is smoothed with a centripetal Catmull-Rom spline and swept with a circle whose
// frame is carried along the curve (parallel transport), so the tube never twists.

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
  const std::vector<glm::vec3>& Points() const { return _points; }

  // Builds the tube (world space) for the current points into `out`.
  void BuildTube(Mesh& out) const;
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
  Mesh _tube;
};

}  // namespace engine::render
