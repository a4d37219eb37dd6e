/*
 * Checks which material a renderer draws with and how a material's blend state follows from its
 * properties. The renderer tests set up an engine and a scene, give a shared material or an
 * authored colour, then edit through GetMaterial and confirm that the shared material did not
 * change. The last test needs no renderer: it sets properties on bare materials and reads back the
 * derived state.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;
using namespace engine::render;

TEST(Material, RendererCopyLeavesSharedMaterialUntouched) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto shared = std::make_shared<Material>(glm::vec4(0, 1, 0, 1), "rope");
  shared->SetFloat("_Glossiness", 0.3f);
  auto* a = SceneObject::Create("a")->AddComponent<MeshRenderer>();
  auto* b = SceneObject::Create("b")->AddComponent<MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);
  // Compares addresses, not values: until GetMaterial is called the renderer draws with the shared
  // object itself.
  EXPECT_EQ(a->DrawMaterial(), shared.get());

  // The first GetMaterial call makes the copy, and from then on DrawMaterial returns it while
  // SharedMaterial still returns the original. The edits below must therefore show on a and not on
  // b, which never asked for a copy.
  Material* own = a->GetMaterial();
  ASSERT_NE(own, shared.get());
  EXPECT_EQ(a->GetMaterial(), own) << "the copy is made once";
  EXPECT_FLOAT_EQ(own->GetFloat("_Glossiness"), 0.3f) << "the copy carries every property";
  own->SetColor({1, 0, 0, 1});
  own->SetInt("_ZWrite", 0);

  EXPECT_EQ(shared->Color(), glm::vec4(0, 1, 0, 1));
  EXPECT_FALSE(shared->HasProperty("_ZWrite"));
  EXPECT_EQ(a->SharedMaterial(), shared);
  EXPECT_EQ(a->DrawMaterial(), own);
  EXPECT_EQ(b->DrawMaterial(), shared.get());
  EXPECT_EQ(b->DrawMaterial()->Color(), glm::vec4(0, 1, 0, 1));

  // A new shared material replaces the renderer's own copy.
  auto other = std::make_shared<Material>(glm::vec4(0, 0, 1, 1));
  // The own pointer is not used after this call, because the renderer no longer holds that copy.
  a->SetSharedMaterial(other);
  EXPECT_FALSE(a->HasOwnMaterial());
  EXPECT_EQ(a->DrawMaterial(), other.get());
}

TEST(Material, AuthoredColourBuildsASharedMaterial) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* r = SceneObject::Create("a")->AddComponent<MeshRenderer>();
  r->color = {0.2f, 0.4f, 0.6f, 1.0f};
  EXPECT_EQ(r->SharedMaterial()->Color(), r->color);
  // GetMaterial gives the renderer a copy even when the shared material was built from the colour
  // field, so turning the copy white leaves the authored colour readable.
  r->GetMaterial()->SetColor({1, 1, 1, 1});
  EXPECT_EQ(r->SharedMaterial()->Color(), glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
}

TEST(Material, BlendingFollowsRenderModeProperties) {
  struct Case {
    const char* name;
    int src, dst, zWrite, queue;
    bool blend, transparent;
  };
  // The four render modes the game's helper sets: opaque, cutout, fade, transparent.
  for (const Case& c : {Case{"Opaque", 1, 0, 1, -1, false, false}, Case{"Cutout", 1, 0, 1, 2450, false, false},
                        Case{"Fade", 5, 10, 0, 3000, true, true}, Case{"Transparent", 1, 10, 0, 3000, true, true}}) {
    SCOPED_TRACE(c.name);
    // A fresh material for each case keeps properties from leaking between modes. Opaque and
    // Transparent share source 1 and differ in destination, 0 against 10, so the source factor
    // alone cannot decide whether to blend.
    Material m;
    m.SetInt("_SrcBlend", c.src);
    m.SetInt("_DstBlend", c.dst);
    m.SetInt("_ZWrite", c.zWrite);
    m.SetRenderQueue(c.queue);
    BlendState s = m.Blending();
    EXPECT_EQ(s.blend, c.blend);
    EXPECT_EQ(s.src, c.src);
    EXPECT_EQ(s.dst, c.dst);
    EXPECT_EQ(s.zWrite, c.zWrite != 0);
    EXPECT_EQ(m.IsTransparent(), c.transparent);
  }
  Material plain;
  EXPECT_FALSE(plain.Blending().blend);
  EXPECT_EQ(plain.RenderQueue(), 2000);
  // One call has to change blending, depth writing and the queue together: 2000 before, 3000
  // after.
  plain.SetBlendMode(BlendMode::Transparent);
  EXPECT_TRUE(plain.Blending().blend);
  EXPECT_FALSE(plain.Blending().zWrite);
  EXPECT_EQ(plain.RenderQueue(), 3000);
  plain.EnableKeyword("_ALPHABLEND_ON");
  EXPECT_TRUE(plain.IsKeywordEnabled("_ALPHABLEND_ON"));
  plain.DisableKeyword("_ALPHABLEND_ON");
  EXPECT_FALSE(plain.IsKeywordEnabled("_ALPHABLEND_ON"));
}
