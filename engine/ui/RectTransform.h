#pragma once
// The rectangle of a user-interface element, laid out inside its parent's rectangle.
//
// Anchors (fractions of the parent rectangle, min and max corner) fix a reference area in the
// parent; the element's size is that area's size plus sizeDelta; anchoredPosition places the
// element's pivot relative to the pivot-weighted point of the anchor area. With both anchors
// equal, sizeDelta is simply the size. Layout writes the object's Transform (local position),
// so children, tweens and the game read positions from the Transform as usual. Moving the
// Transform directly (the tutorial hand follows screen points that way) is taken back into
// anchoredPosition at the next layout.
//
// Units are canvas units: the root canvas scales them to screen pixels (origin bottom left).

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

namespace engine::ui {

class Canvas;

struct Rect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  glm::vec2 Size() const { return max - min; }
  glm::vec2 Center() const { return (min + max) * 0.5f; }
  float Width() const { return max.x - min.x; }
  float Height() const { return max.y - min.y; }
  bool Contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f};
  glm::vec2 anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};

  // The rectangle relative to the pivot, in the element's own units.
  Rect LocalRect();
  // The four corners on screen (pixels, origin bottom left): bottom-left, top-left, top-right,
  // bottom-right, as the element's transforms carry them.
  void GetWorldCorners(glm::vec3 corners[4]);
  // The screen box around the corners.
  Rect WorldRect();
  // The element's size in its own units.
  glm::vec2 Size() { return LocalRect().Size(); }
  // Sets the size along one axis (0 x, 1 y) keeping the anchors: sizeDelta absorbs the change.
  void SetSizeWithCurrentAnchors(int axis, float size);

  // Lays out this element and its ancestors (parents first) against the current screen.
  void UpdateLayout();
  // Layout of this element alone, assuming its parent is laid out.
  void ApplyLayout();

  RectTransform* ParentRect() const;
  Canvas* RootCanvas() const;

  // Marks the element for layout at the next pass even if none of its fields changed.
  void SetLayoutDirty() { _layoutDirty = true; }
  // The next layout places the element from its fields alone, dropping a move made to its
  // transform since the last one (its rectangle has been replaced as a whole).
  void ForgetPlacement() { _placed = false; _layoutDirty = true; }

  static void Describe(data::Kind<RectTransform>& k);
  const char* KindName() const override { return "RectTransform"; }

 private:
  friend class Canvas;
  friend class EventSystem;

  // What the last layout pass used; an element whose inputs are all the same is left alone.
  struct LayoutInputs {
    glm::vec2 anchorMin{0.0f}, anchorMax{0.0f}, pivot{0.0f}, anchoredPosition{0.0f}, sizeDelta{0.0f};
    glm::vec2 parentMin{0.0f}, parentMax{0.0f};
    bool operator==(const LayoutInputs&) const = default;
  };

  glm::vec2 AnchorReference(const Rect& parentRect) const;
  // Parent element and root canvas, looked up again only when the scenes change shape.
  void RefreshLinks() const;
  // Places the element in its parent's rectangle (the transform's local position).
  void Place(const Rect& parentRect);
  // One element of a canvas's top-down pass, the parent's rectangle already cached. Returns
  // whether the element's rectangle or position changed.
  bool LayoutCached();
  // The screen box of the cached rectangle under the element's current transforms.
  Rect CachedWorldRect() const;

  bool _placed = false;
  bool _layoutDirty = true;
  glm::vec2 _written{0.0f};  // local position the last layout wrote
  Rect _rect;                // the rectangle the last layout pass computed
  LayoutInputs _laidOut;
  mutable unsigned long long _linkVersion = ~0ull;
  mutable RectTransform* _parentRect = nullptr;
  mutable Canvas* _ownRootCanvas = nullptr;  // the canvas on this object when it is a root one
  mutable Canvas* _rootCanvas = nullptr;
};

}  // namespace engine::ui
