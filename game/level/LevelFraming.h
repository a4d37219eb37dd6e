#pragma once
// LevelFraming: fits the level into the part of the screen that its interface leaves free, at
// any screen size and aspect. The free area is the screen less a margin, less the band at the
// top down to the lowest KeepClear element there (and the band at the bottom up to the highest
// one there, if any). At creation, placed after the level's contents, the component takes the
// rest extent of every winch, rope head and character, then moves the main camera along its
// own axes (same rotation, same field of view) so that all of them lie inside the free area,
// centred in it, as close as they fit (they fill the free area's width or its height; on a
// portrait screen no closer than the camera was authored). On a
// landscape screen the elements at the sides take columns, not bands, so the scene keeps the
// whole height. Among the places that fit, the camera takes one from which no winch box hides
// an attach point, a character's head, a rope head or another winch's button (nearest the
// centre of the free area, backing off a little when it must). The fit is repeated when the
// screen's size, its safe-area insets or the interface's size change (a resize, a rotation, the
// text size setting), as long as the camera is still where the last fit put it (the win's
// close-up moves it itself).

#include <glm/glm.hpp>

#include <vector>

#include "engine/data/Registry.h"
#include "engine/ui/RectTransform.h"
#include "engine/core/Component.h"

namespace engine {
class Scene;
}
namespace engine::render {
class Camera;
}

namespace game::level {

class LevelFraming : public engine::Component {
 public:
  float Margin = 0.04f;  // of the screen's smaller side, around the free area and the contents

  // The free area of the screen, in pixels (origin bottom left), for the scene's KeepClear
  // elements at the engine's current screen size.
  static engine::ui::Rect FreeArea(engine::Scene& scene, float margin);
  // World-space boxes of the level's contents at rest: winches, rope heads, characters.
  static std::vector<std::pair<glm::vec3, glm::vec3>> ContentBoxes(engine::Scene& scene);
  // What the player must see: a point and the box (index into the occluders) that belongs with
  // it and so cannot hide it, or -1.
  struct Sight {
    glm::vec3 point;
    int own = -1;
  };
  using Box = std::pair<glm::vec3, glm::vec3>;
  // Whether the box lies on the line of sight from `eye` to `point` (what merely touches the
  // point does not hide it).
  static bool Hides(const glm::vec3& eye, const glm::vec3& point, const Box& box);
  // The level's sights (attach points, characters' heads, rope heads, winch buttons) and the
  // boxes that may hide them (the winches').
  static void Sights(engine::Scene& scene, std::vector<Sight>& sights, std::vector<Box>& occluders);
  // Places the camera so every point lies in `area` (pixels), where it can, with no sight
  // hidden; false when nothing fits.
  static bool Fit(engine::render::Camera& camera, const std::vector<glm::vec3>& points, engine::ui::Rect area,
                  glm::vec3 authoredPosition, const std::vector<Sight>& sights = {}, const std::vector<Box>& occluders = {});

  void Refit();

  const char* KindName() const override { return "LevelFraming"; }
  static void Describe(engine::data::Kind<LevelFraming>& k);

 protected:
  void Awake() override;
  void Update() override;

 private:
  std::vector<glm::vec3> _points;
  std::vector<Sight> _sights;
  std::vector<Box> _occluders;
  glm::vec3 _authored{0.0f};
  glm::vec3 _fitted{0.0f};
  glm::ivec2 _fittedSize{0};
  glm::vec4 _fittedInsets{0.0f};
  float _fittedScale = 1.0f;
};

}  // namespace game::level
