// The level check's rope depth: how deep a free rope particle sits in a collider on its rope's
// layers, for each collider shape, taken from the collider where it is in the frame watched.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/rope/Rope.h"
#include "tools/MotionWatch.h"

namespace {

using namespace engine;

TEST(MotionWatch, RopeDepthInEachShapeWhereItIsNow) {
  Log::SetStderrEnabled(false);
  const int ground = Layers::NameToLayer("Ground");
  struct Case {
    const char* what;
    std::function<void(SceneObject&)> add;
    float depth;  // of the rope's middle particle, which runs through the shape's centre
  };
  const Case cases[] = {
      {"box", [](SceneObject& o) { o.AddComponent<physics::BoxCollider>()->SetSize({1.0f, 1.0f, 1.0f}); }, 0.5f},
      {"sphere", [](SceneObject& o) { o.AddComponent<physics::SphereCollider>()->SetRadius(0.4f); }, 0.4f},
      {"capsule",
       [](SceneObject& o) {
         auto* c = o.AddComponent<physics::CapsuleCollider>();
         c->SetRadius(0.25f);
         c->SetDirection(physics::CapsuleDirection::Z);
       },
       0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    Scene& scene = engine.Scenes().CreateScene("t");
    // The shape starts clear of the rope, then moves onto it; a second one off the rope's layers
    // sits on the rope all along.
    SceneObject* shape = SceneObject::Create("Shape");
    shape->SetLayer(ground);
    shape->GetTransform().SetPosition({0, 3.0f, 0});
    c.add(*shape);
    SceneObject* other = SceneObject::Create("Other");
    other->GetTransform().SetPosition({1.0f, 0, 0});
    other->AddComponent<physics::BoxCollider>()->SetSize({1.0f, 1.0f, 1.0f});
    SceneObject* ropeObject = SceneObject::Create("Rope");
    auto* rope = ropeObject->AddComponent<rope::Rope>();
    rope->CollideLayers.value = 1u << ground;
    rope->Start = {-2.0f, 0, 0};
    rope->End = {2.0f, 0, 0};
    rope->InitialLength = 4.0f;
    rope->Solver();  // laid straight through the origin, never stepped

    tools::MotionWatch watch;
    watch.Gather(scene);
    watch.Observe(1, 1.0f / 60.0f, false);
    EXPECT_FLOAT_EQ(watch.Figures().maxDepth, 0.0f) << "nothing on the rope's layers touches it yet";
    shape->GetTransform().SetPosition({0, 0, 0});
    watch.Observe(2, 1.0f / 60.0f, false);
    EXPECT_NEAR(watch.Figures().maxDepth, c.depth + rope->Radius, 1e-4f);
    EXPECT_EQ(watch.Figures().depthFrame, 2);
    EXPECT_NE(watch.Figures().depthWhat.find("Shape"), std::string::npos) << watch.Figures().depthWhat;
  }
}

}  // namespace
