/*
 * Runs tweens on a rectangle's size and on the opacity of an image and a canvas group, and checks
 * the values between engine frames. A new tween must go on from the current value after the old
 * one is killed.
 */
#include "engine/tween/UiTweens.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace engine::tween {
namespace {

// The tutorial ring: widening and fading on a press, killed and restarted by a release.
TEST(UiTweensTest, RingSizeAndOpacityTweensRestartFromWhereTheyAre) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto* ring = SceneObject::Create("Ring", nullptr, &scene);
  auto* rect = ring->AddComponent<ui::RectTransform>();
  auto* image = ring->AddComponent<ui::Image>();
  rect->sizeDelta = {100, 100};
  image->color = {1, 1, 1, 1};

  Tween size = Tweens::SizeDelta(*rect, {150, 150}, 0.4f).SetEase(Ease::Linear);
  Tween fade = Tweens::Fade(*image, 0.2f, 0.4f).SetEase(Ease::Linear);
  // Halfway through 0.4 s: the size goes from 100 to 125 and the opacity from 1 to 0.6.
  engine.Frame(0.2f);
  EXPECT_NEAR(rect->sizeDelta.x, 125.0f, 1e-3f);
  EXPECT_NEAR(image->color.a, 0.6f, 1e-5f);
  EXPECT_FLOAT_EQ(image->color.r, 1.0f);  // only the opacity moves

  // Both are stopped first, so that old and new tweens do not write the same value.
  size.Kill();
  fade.Kill();
  Tweens::SizeDelta(*rect, {100, 100}, 0.4f).SetEase(Ease::Linear);
  Tweens::Fade(*image, 1.0f, 0.4f).SetEase(Ease::Linear);
  // The new tweens start at 125 and 0.6, so halfway they read 112.5 and 0.8. Starting from 150 and
  // 0.2 would give 125 and 0.6.
  engine.Frame(0.2f);
  EXPECT_NEAR(rect->sizeDelta.x, 112.5f, 1e-3f);
  EXPECT_NEAR(image->color.a, 0.8f, 1e-5f);
  engine.Frame(0.2f);
  EXPECT_EQ(rect->sizeDelta, glm::vec2(100, 100));
  EXPECT_FLOAT_EQ(image->color.a, 1.0f);
}

TEST(UiTweensTest, CanvasGroupFades) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto* group = SceneObject::Create("Panel", nullptr, &scene)->AddComponent<ui::CanvasGroup>();
  group->alpha = 0.0f;
  Tweens::Fade(*group, 1.0f, 0.5f);
  // Thirty frames of 1/60 s make the full 0.5 s, so the end value is due in the last one.
  for (int i = 0; i < 30; ++i) engine.Frame(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(group->alpha, 1.0f);
}

}  // namespace
}  // namespace engine::tween
