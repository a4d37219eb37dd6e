#pragma once
// The root of a user-interface tree. A root canvas fills the screen: its rectangle is the
// screen size divided by its scale factor, so elements are authored in canvas units against a
// reference resolution (1080 x 1920 portrait) and scale with the real screen, matching its
// width, its height or a blend of both (matchWidthOrHeight 0 = width, 1 = height). With
// ConstantPixelSize one canvas unit is scaleFactor pixels (the tutorial cursor's canvas works
// in screen pixels that way).
//
// The player's interface size (InterfaceScale, 1 = as authored) multiplies the scale factor of every
// canvas that scales with the screen: a larger interface has fewer canvas units across, and
// everything anchored to the canvas's edges is laid out again at the next layout pass.
//
// Screen-space overlay canvases draw over everything; camera-space canvases name the camera
// that shows them (worldCamera) and draw over that camera's picture, below overlay canvases.
// Both fill the screen, so layout and hit tests are the same for both. "Fill the screen" means
// its safe area: the insets of a notch or a system bar stay free of the interface.

#include <glm/glm.hpp>

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/render/SceneRenderer.h"
#include "engine/ui/RectTransform.h"

namespace engine::render {
class Camera;
}

namespace engine::ui {

class Graphic;
class LandscapeRect;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };
RP_ENUM_NAMES(RenderMode, "ScreenSpaceOverlay", "ScreenSpaceCamera")
enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
RP_ENUM_NAMES(ScaleMode, "ConstantPixelSize", "ScaleWithScreenSize")

class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<render::Camera> worldCamera;
  float planeDistance = 100.0f;
  int sortingOrder = 0;
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1080.0f, 1920.0f};
  float matchWidthOrHeight = 0.5f;
  float scaleFactor = 1.0f;  // ConstantPixelSize

  // Canvas units to screen pixels for the current screen, times the player's interface scale
  // when scaling with the screen.
  float ScaleFactor() const;
  // The part of the screen root canvases fill: the screen less its safe-area insets (pixels).
  static Rect SafeRect();
  // The insets a notch, a rounded corner or a system bar take from the screen, in pixels: left,
  // right, top, bottom. The scene still draws edge to edge; the interface keeps inside. Set by
  // the platform layer (the browser page); kept for the thread's engine, like the screen.
  static void SetSafeAreaInsets(glm::vec4 insets);
  static glm::vec4 SafeAreaInsets();
  // The player's interface size (1 = as authored; the text size setting raises it, clamped to
  // 0.5 .. 3), applied to every canvas that scales with the screen. Like the insets, it belongs to
  // the current engine: every engine starts at 1 with no insets.
  static void SetInterfaceScale(float scale);
  static float InterfaceScale();
  // A canvas with no canvas above it.
  bool IsRootCanvas() const;
  Canvas* RootCanvas();
  // Places the canvas and lays out every element below it.
  void UpdateLayout();
  // Places the root canvas only (its transform and rectangle), not the elements below.
  void UpdateLayoutRootOnly();

  // Active, enabled root canvases of the loaded scenes in drawing order: camera-space ones
  // first, then overlays, each by sortingOrder, then scene order.
  static std::vector<Canvas*> RootCanvasesInDrawOrder();
  // The same into a list the caller keeps (no allocation once it has grown).
  static void RootCanvasesInDrawOrder(std::vector<Canvas*>& out);
  // Lays out every root canvas: one top-down pass over each canvas's cached elements, in which
  // only elements whose fields, parent rectangle or position changed are placed again.
  static void LayoutAll();
  // Draws every root canvas in drawing order (the user-interface overlay pass).
  static void DrawAll(render::OverlayContext& context);

  static void Describe(data::Kind<Canvas>& k);
  const char* KindName() const override { return "Canvas"; }

 protected:
  void Awake() override;

 private:
  friend class EventSystem;
  // The elements below this canvas in hierarchy order (inactive ones too) and the graphics on
  // them in drawing order; collected again only when the scenes change shape.
  void RefreshElements();
  void LayoutPass();
  // Puts every element's rectangle for the screen's orientation in place (LandscapeRect).
  void ApplyOrientation();

  std::vector<RectTransform*> _elements;
  std::vector<Graphic*> _graphics;
  std::vector<LandscapeRect*> _landscape;
  unsigned long long _elementsVersion = ~0ull;
  mutable unsigned long long _rootVersion = ~0ull;
  mutable Canvas* _root = nullptr;
};

}  // namespace engine::ui
