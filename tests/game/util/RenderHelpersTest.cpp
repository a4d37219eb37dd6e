#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Image.h"
#include "game/util/ColorExtensionMethods.h"
#include "game/util/MaterialExtensionMethods.h"
#include "game/util/RendererExtensionMethods.h"
#include "game/util/RoundMesh.h"
#include "game/util/RoundMeshV2.h"
#include "game/util/ShaderExtensionMethods.h"

using namespace game::util;
using engine::render::Material;
using Mode = ShaderExtensionMethods::BlendMode;

TEST(ChangeRenderMode, SetsEachModesPropertiesAndTheRendererFollows) {
  struct Case {
    Mode mode;
    int src, dst, zWrite;
    bool test, blend, premultiply;
    int rawQueue, queue;
    bool blends;
  };
  // Run every mode on one material, so leftovers of the previous mode would show.
  Material material;
  for (const Case& c : {Case{Mode::Fade, 5, 10, 0, false, true, false, 3000, 3000, true},
                        Case{Mode::Cutout, 1, 0, 1, true, false, false, 2450, 2450, false},
                        Case{Mode::Transparent, 1, 10, 0, false, false, true, 3000, 3000, true},
                        Case{Mode::Opaque, 1, 0, 1, false, false, false, -1, 2000, false}}) {
    ShaderExtensionMethods::ChangeRenderMode(material, c.mode);
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(material.GetFloat("_Mode", -1), static_cast<float>(c.mode));
    EXPECT_EQ(material.GetInt("_SrcBlend", -1), c.src);
    EXPECT_EQ(material.GetInt("_DstBlend", -1), c.dst);
    EXPECT_EQ(material.GetInt("_ZWrite", -1), c.zWrite);
    EXPECT_EQ(material.IsKeywordEnabled("_ALPHATEST_ON"), c.test);
    EXPECT_EQ(material.IsKeywordEnabled("_ALPHABLEND_ON"), c.blend);
    EXPECT_EQ(material.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"), c.premultiply);
    EXPECT_EQ(material.RawRenderQueue(), c.rawQueue);
    EXPECT_EQ(material.RenderQueue(), c.queue);
    const engine::render::BlendState drawn = material.Blending();
    EXPECT_EQ(drawn.blend, c.blends);
    EXPECT_EQ(drawn.src, c.src);
    EXPECT_EQ(drawn.dst, c.dst);
    EXPECT_EQ(drawn.zWrite, c.zWrite != 0);
  }
}

TEST(ChangeRenderMode, UnknownModeChangesNothing) {
  Material material;
  ShaderExtensionMethods::ChangeRenderMode(material, Mode::Fade);
  ShaderExtensionMethods::ChangeRenderMode(material, static_cast<Mode>(7));
  EXPECT_EQ(material.GetFloat("_Mode"), 2.0f);
  EXPECT_EQ(material.GetInt("_SrcBlend"), 5);
  EXPECT_TRUE(material.IsKeywordEnabled("_ALPHABLEND_ON"));
  EXPECT_EQ(material.RawRenderQueue(), 3000);
}

TEST(AlphaAndColour, SetAlphaAndRandomColours) {
  Material material(glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
  MaterialExtensionMethods::SetAlpha(material, 0.25f);
  EXPECT_EQ(material.Color(), glm::vec4(0.2f, 0.4f, 0.6f, 0.25f));
  MaterialExtensionMethods::SetAlpha(material, -3.0f);
  EXPECT_EQ(material.Color().a, 0.0f);

  engine::Engine engine;
  engine.Scenes().CreateScene("t");
  auto* sprite = engine::SceneObject::Create("sprite")->AddComponent<engine::ui::Image>();
  sprite->color = {1, 0, 0, 1};
  RendererExtensionMethods::SetAlpha(*sprite, 1.5f);  // sprites take the value as given
  EXPECT_EQ(sprite->color, glm::vec4(1, 0, 0, 1.5f));

  // Channels are 3 × a unit-sphere coordinate, clamped: at least one reaches 1 or its floor
  // unless all three coordinates are small, and the sum of squares of the raw coordinates is 1.
  for (int i = 0; i < 200; ++i) {
    const glm::vec4 c = ColorExtensionMethods::MakeRandomColor(glm::vec4(0), 0.2f);
    EXPECT_EQ(c.a, 1.0f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(c[k], 0.2f);
      EXPECT_LE(c[k], 1.0f);
    }
    // A point on the unit sphere has a coordinate of magnitude ≥ 1/√3, so some channel is at a bound.
    const bool atBound = c.r == 1.0f || c.g == 1.0f || c.b == 1.0f || c.r == 0.2f || c.g == 0.2f || c.b == 0.2f;
    EXPECT_TRUE(atBound);
  }
}

namespace {

class VisibilityScene : public ::testing::Test {
 protected:
  VisibilityScene() {
    engine.Scenes().CreateScene("t");
    camera = engine::SceneObject::Create("Camera")->AddComponent<engine::render::Camera>();
    camera->fieldOfView = 60;
    camera->nearClipPlane = 0.3f;
    camera->farClipPlane = 100;
    auto* o = engine::SceneObject::Create("Box");
    o->AddComponent<engine::render::MeshFilter>()->SetSharedMesh(engine::render::Mesh::Box());
    box = o->AddComponent<engine::render::MeshRenderer>();
  }
  bool VisibleAt(glm::vec3 p) {
    box->GetTransform().SetPosition(p);
    return RendererExtensionMethods::IsVisibleFrom(*box, *camera);
  }
  engine::Engine engine;
  engine::render::Camera* camera = nullptr;
  engine::render::MeshRenderer* box = nullptr;
};

}  // namespace

TEST_F(VisibilityScene, InsideAndOutsideTheView) {
  // The camera at the origin looks along +z; the screen is taller than wide (540 x 960), so
  // the half-angle across is about 18 degrees: at 10 units ahead the edge is x ≈ 3.25.
  EXPECT_TRUE(VisibleAt({0, 0, 10}));
  EXPECT_TRUE(VisibleAt({3.5f, 0, 10}));   // the centre is out, the near half of the box still in
  EXPECT_FALSE(VisibleAt({5, 0, 10}));     // off to the right
  EXPECT_FALSE(VisibleAt({0, 8, 10}));     // above
  EXPECT_FALSE(VisibleAt({0, 0, -10}));    // behind
  EXPECT_FALSE(VisibleAt({0, 0, 101}));    // beyond the far plane
  EXPECT_TRUE(VisibleAt({0, 0, 100.2f}));  // straddling it

  // Turning the camera round brings the box behind it into view.
  box->GetTransform().SetPosition({0, 0, -10});
  camera->GetTransform().SetEulerAngles({0, 180, 0});
  EXPECT_TRUE(RendererExtensionMethods::IsVisibleFrom(*box, *camera));

  // A renderer with nothing to draw is never visible.
  box->GetSceneObject().GetComponent<engine::render::MeshFilter>()->SetSharedMesh(nullptr);
  EXPECT_FALSE(RendererExtensionMethods::IsVisibleFrom(*box, *camera));
}

TEST(RoundMeshFeeders, PassCentreDirectionPowerAndOffsetEachFrame) {
  engine::Engine engine;
  engine.Scenes().CreateScene("t");
  auto* parent = engine::SceneObject::Create("Parent");
  parent->GetTransform().SetPosition({10, 0, 0});
  auto* center = engine::SceneObject::Create("Center", &parent->GetTransform());
  center->GetTransform().SetLocalPosition({1, 2, 3});

  auto asset = std::make_shared<engine::render::MaterialAsset>();
  auto* bend = engine::SceneObject::Create("Bend")->AddComponent<RoundMesh>();
  bend->Center = &center->GetTransform();
  bend->Material = asset;
  bend->Power = 0.7f;
  bend->Direction = {0, 1, 0};
  auto asset2 = std::make_shared<engine::render::MaterialAsset>();
  auto* bend2 = engine::SceneObject::Create("Bend2")->AddComponent<RoundMeshV2>();
  bend2->Center = &center->GetTransform();
  bend2->Material = asset2;
  bend2->Power = 2.0f;
  bend2->Offset = -0.5f;
  engine.Frame(1.0f / 60);

  const Material& m = *asset->Shared();
  EXPECT_EQ(m.GetVector("_Center"), glm::vec4(1, 2, 3, 0));  // local, not world
  EXPECT_EQ(m.GetVector("_Direction"), glm::vec4(0, 1, 0, 0));
  EXPECT_EQ(m.GetFloat("_Power"), 0.7f);
  const Material& m2 = *asset2->Shared();
  EXPECT_EQ(m2.GetVector("_Center"), glm::vec4(1, 2, 3, 0));
  EXPECT_EQ(m2.GetFloat("_Power"), 2.0f);
  EXPECT_EQ(m2.GetFloat("_Offset"), -0.5f);

  center->GetTransform().SetLocalPosition({4, 5, 6});
  bend->Power = 0.1f;
  engine.Frame(1.0f / 60);
  EXPECT_EQ(m.GetVector("_Center"), glm::vec4(4, 5, 6, 0));
  EXPECT_EQ(m.GetFloat("_Power"), 0.1f);
}
