#pragma once
// Base of the elements that draw: a colour, whether the element catches the pointer
// (raycastTarget), and a draw step. An element shows while its scene object is active in the
// hierarchy and the graphic is enabled; canvas groups above it multiply its opacity.

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"
#include "engine/render/SceneRenderer.h"

namespace engine::ui {

class RectTransform;
class Canvas;

class Graphic : public Component {
 public:
  glm::vec4 color{1.0f};
  bool raycastTarget = true;

  RectTransform* GetRectTransform() const;
  Canvas* GetCanvas() const;
  // Opacity of the canvas groups above (and on) this element's object.
  float GroupAlpha() const;
  // False when a canvas group above turns raycasts off.
  bool GroupBlocksRaycasts() const;
  // Colour as drawn: the colour times the button tint times the group opacity.
  glm::vec4 DrawColor() const;

  // A tint a button lays over its target graphic (the colour itself is left alone).
  void SetTint(const glm::vec4& tint) { _tint = tint; }
  const glm::vec4& Tint() const { return _tint; }

  // Draws the element with the current layout; `screenHeight` turns bottom-left pixels into
  // the draw list's top-left ones.
  virtual void Draw(render::OverlayContext& context) = 0;

  static void Describe(data::Kind<Graphic>& k);

 protected:
  void Awake() override;

 private:
  glm::vec4 _tint{1.0f};
};

}  // namespace engine::ui
