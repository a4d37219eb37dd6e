#pragma once
// A pressable element: a press and a release over it (the same button) runs its onClick
// callbacks in order. While held its target graphic is tinted with the pressed colour; when not
// interactable it is tinted with the disabled colour and ignores the pointer (it still covers
// what lies below it).

#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

class Button : public Component {
 public:
  using Callback = std::function<void()>;

  bool interactable = true;
  glm::vec4 normalColor{1.0f};
  glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
  glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  Ref<Graphic> targetGraphic;  // the graphic on the same object when unset
  std::vector<Callback> onClick;

  void AddListener(Callback callback) { onClick.push_back(std::move(callback)); }
  void RemoveAllListeners() { onClick.clear(); }
  // Runs the callbacks (a failing one is logged; the rest still run).
  void Click();

  bool IsInteractable() const;
  bool IsPressed() const { return _pressed; }
  void SetPressed(bool pressed);
  Graphic* TargetGraphic();
  // Tints the target graphic for the current state.
  void RefreshTint();

  static void Describe(data::Kind<Button>& k);
  const char* KindName() const override { return "Button"; }

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  bool _pressed = false;
};

// Opacity of a subtree, and whether it takes the pointer.
class CanvasGroup : public Component {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;

  static void Describe(data::Kind<CanvasGroup>& k);
  const char* KindName() const override { return "CanvasGroup"; }
};

}  // namespace engine::ui
