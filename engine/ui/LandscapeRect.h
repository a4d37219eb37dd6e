#pragma once
// LandscapeRect: the rectangle an element takes when the window is wider than tall (a phone
// turned sideways, a tablet, a desktop window). Beside the element's RectTransform it holds a
// second set of anchors, pivot, position, size and scale; the canvas's layout pass puts the set that
// fits the screen's orientation into the RectTransform whenever the orientation changes (the
// portrait set is the RectTransform's own, kept from before the first switch). Moving the element
// in between (a tween) is undone at the next switch, which a rotation expects.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

namespace engine::ui {

class RectTransform;

class LandscapeRect : public Component {
 public:
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};
  float scale = 1.0f;  // of the element and its children (a panel too tall for a landscape screen)

  // Whether the canvas's safe area is wider than tall.
  static bool IsLandscape();
  // Puts the set for the orientation into the element's RectTransform if it is not there yet.
  void Apply(bool landscape);
  // The scale the set in place asks for: `scale` in landscape, 1 in portrait (or before the first
  // layout pass). A FitInsideParent beside it fits the element from this scale, not from 1.
  float AppliedScale() const { return _applied == 1 ? scale : 1.0f; }

  static void Describe(data::Kind<LandscapeRect>& k);
  const char* KindName() const override { return "LandscapeRect"; }

 private:
  struct Set {
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    glm::vec3 scale;
  };
  static Set Read(const RectTransform& r);
  static void Write(RectTransform& r, const Set& s);

  int _applied = -1;  // 0 portrait, 1 landscape, -1 not yet
  Set _portrait{};
};

}  // namespace engine::ui
