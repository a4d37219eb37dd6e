/*
 * Tweens a renderer's colour and a camera's field of view by running engine frames, then checks
 * the values and the tween's lifetime. The colour tween must work on the renderer's own material,
 * because two renderers share one.
 */
#include "engine/tween/RenderTweens.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

namespace engine::tween {
namespace {

TEST(RenderTweensTest, ColourOfARendererLeavesTheSharedMaterialAlone) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto shared = std::make_shared<render::Material>(glm::vec4(1, 1, 1, 1));
  auto* a = SceneObject::Create("RopeA", nullptr, &scene)->AddComponent<render::MeshRenderer>();
  auto* b = SceneObject::Create("RopeB", nullptr, &scene)->AddComponent<render::MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);
  Tween t = Tweens::Color(*a, glm::vec4(1, 0, 0, 1), 0.5f).SetEase(Ease::Linear);
  // Half of the 0.5 s has passed, so green has gone linearly from 1 to 0.5.
  engine.Frame(0.25f);
  EXPECT_NEAR(a->GetMaterial()->Color().g, 0.5f, 1e-5f);
  engine.Frame(0.25f);
  EXPECT_EQ(a->GetMaterial()->Color(), glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(shared->Color(), glm::vec4(1, 1, 1, 1));
  // The second renderer was not tweened, so it must still use the shared material.
  EXPECT_FALSE(b->HasOwnMaterial());
}

TEST(RenderTweensTest, FieldOfViewReachesItsTargetAndDiesWithTheCamera) {
  Engine engine;
  auto& scene = engine.Scenes().CreateScene("t");
  auto* object = SceneObject::Create("Camera", nullptr, &scene);
  auto* camera = object->AddComponent<render::Camera>();
  camera->fieldOfView = 60.0f;
  bool done = false;
  Tweens::FieldOfView(*camera, 10.0f, 2.0f).OnComplete([&] { done = true; });
  // 120 frames of 1/60 s add up to the tween's full 2 s.
  for (int i = 0; i < 120; ++i) engine.Frame(1.0f / 60.0f);
  EXPECT_TRUE(done);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 10.0f);

  Tween again = Tweens::FieldOfView(*camera, 60.0f, 2.0f);
  engine.Frame(0.1f);
  // Destroys the component and not its scene object, so the tween has to be tied to the camera
  // itself.
  Destroy(camera);
  engine.Frame(0.1f);
  EXPECT_FALSE(again.IsActive());
}

}  // namespace
}  // namespace engine::tween
