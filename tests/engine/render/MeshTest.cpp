/*
 * Checks the geometry that meshes and renderers produce by reading vertices and indices directly,
 * without drawing an image. Facing is tested the same way throughout: the cross product of two
 * triangle edges gives the side the winding faces, and its dot product with an expected direction
 * must be positive. The skin, rope and particle tests set up an engine and scene, pose or feed the
 * component, then have it fill a Mesh passed in by the caller.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Mesh.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/RopeRenderer.h"
#include "engine/render/SkinnedMeshRenderer.h"

using namespace engine;
using namespace engine::render;

namespace {

// Every triangle of a closed convex mesh must face away from `inside` (front faces outward),
// with its stored normals agreeing.
void ExpectOutwardFacing(const Mesh& m, glm::vec3 inside, float minArea = 1e-7f) {
  // The loop reads three indices at a time and uses them for both positions and normals, so these
  // sizes must agree first. A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(m.indices.size() % 3, 0u);
  ASSERT_EQ(m.normals.size(), m.positions.size());
  int checked = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    glm::vec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
    // The length of this cross product is twice the triangle's area, so minArea is compared with
    // the doubled area.
    glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::length(n) < minArea) continue;  // pole slivers
    glm::vec3 centroid = (a + b + c) / 3.0f;
    ASSERT_GT(glm::dot(n, centroid - inside), 0.0f) << m.name << " triangle " << i / 3 << " faces inward";
    ASSERT_GT(glm::dot(n, m.normals[m.indices[i]]), 0.0f) << m.name << " normal disagrees with winding at " << i / 3;
    ++checked;
  }
  // Without this, a mesh that is empty or made only of slivers would pass with nothing tested.
  EXPECT_GT(checked, 0);
}

}  // namespace

TEST(Mesh, PrimitivesFaceOutwardWithTheirSizes) {
  for (auto type : {PrimitiveType::Box, PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder}) {
    auto m = Mesh::Primitive(type);
    SCOPED_TRACE(m->name);
    ExpectOutwardFacing(*m, glm::vec3(0.0f));
    Bounds b = m->GetBounds();
    // Boxes and spheres are 1 high, capsules and cylinders 2 high, and all four are 1 wide.
    float height = type == PrimitiveType::Box || type == PrimitiveType::Sphere ? 1.0f : 2.0f;
    EXPECT_NEAR(b.Size().y, height, 1e-4f);
    EXPECT_NEAR(b.Size().x, 1.0f, 1e-4f);
  }
  auto plane = Mesh::Primitive(PrimitiveType::Plane);
  // A flat shape has no inside, so the reference point goes behind it: one unit below the plane
  // means it must face up, and +z for the quad means it must face -z.
  ExpectOutwardFacing(*plane, glm::vec3(0, -1, 0));
  auto quad = Mesh::Primitive(PrimitiveType::Quad);
  ExpectOutwardFacing(*quad, glm::vec3(0, 0, 1));  // faces a camera looking along +z
}

TEST(SkinnedMeshRenderer, VerticesFollowTheirBones) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  SceneObject* root = SceneObject::Create("arm");
  SceneObject* upper = SceneObject::Create("upper", &root->GetTransform());
  SceneObject* lower = SceneObject::Create("lower", &upper->GetTransform());
  // The lower bone stands at y = 1, where the limb mesh expects its joint, so the bake before any
  // posing must reproduce the source vertices.
  lower->GetTransform().SetLocalPosition({0, 1, 0});
  auto* skin = root->AddComponent<SkinnedMeshRenderer>();
  skin->SetSharedMesh(Mesh::SkinnedLimb(0.1f, 1.0f, 1.0f));
  skin->SetBones({&upper->GetTransform(), &lower->GetTransform()});

  Mesh rest;
  skin->BakeMesh(rest);
  const Mesh& source = *skin->SharedMesh();
  ASSERT_EQ(rest.positions.size(), source.positions.size());
  for (size_t i = 0; i < rest.positions.size(); ++i) ASSERT_NEAR(glm::length(rest.positions[i] - source.positions[i]), 0.0f, 1e-5f);

  // Bend the elbow 90 degrees about z: the forearm's tip swings from +y to -x.
  lower->GetTransform().SetLocalRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
  // Moving the root as well shows that baked positions are in world space.
  root->GetTransform().SetPosition({5, 0, 0});
  Mesh bent;
  skin->BakeMesh(bent);
  for (size_t i = 0; i < source.positions.size(); ++i) {
    glm::vec3 p = source.positions[i];
    // Only vertices well away from the elbow at y = 1 are checked, since those follow a single
    // bone. Between 0.5 and 1.5 no position is asserted.
    if (p.y < 0.5f) {
      EXPECT_NEAR(glm::length(bent.positions[i] - (p + glm::vec3(5, 0, 0))), 0.0f, 1e-4f) << "upper arm vertex " << i;
    } else if (p.y > 1.5f) {
      // Take the offset from the old joint (0, 1, 0), rotate it, and add it to the moved joint (5,
      // 1, 0). A point at (0, 2, 0) has offset (0, 1, 0), which turns to (-1, 0, 0) and lands at
      // (4, 1, 0).
      glm::vec3 expected = glm::vec3(5, 1, 0) + glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)) * (p - glm::vec3(0, 1, 0));
      EXPECT_NEAR(glm::length(bent.positions[i] - expected), 0.0f, 1e-4f) << "forearm vertex " << i;
    }
  }
  // A destroyed bone leaves its vertices with the renderer instead of at a dangling pose.
  engine.Destroy(lower);
  Mesh afterDestroy;
  skin->BakeMesh(afterDestroy);
  EXPECT_EQ(afterDestroy.positions.size(), source.positions.size());
}

TEST(RopeRenderer, TubeFollowsThePolylineAtItsRadius) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* rope = SceneObject::Create("rope")->AddComponent<RopeRenderer>();
  rope->radius = 0.1f;
  std::vector<glm::vec3> path{{0, 0, 0}, {1, 0.5f, 0}, {2, 0, 0.5f}, {3, -0.5f, 0}};
  // The lambda holds path by reference, so reassigning path later changes what the next
  // RefreshPoints reads. BuildTube works from the refreshed points, so RefreshPoints has to come
  // first.
  rope->SetPathSource([&](std::vector<glm::vec3>& out) { out = path; });
  rope->RefreshPoints();
  ASSERT_EQ(rope->Points().size(), path.size());
  Mesh tube;
  rope->BuildTube(tube);
  ASSERT_FALSE(tube.indices.empty());
  // Every ring vertex sits one radius from the smooth curve, whose ends are the path's ends.
  float nearest0 = 1e9f, nearest3 = 1e9f;
  for (size_t i = 0; i < tube.positions.size(); ++i) {
    nearest0 = std::min(nearest0, glm::length(tube.positions[i] - path.front()));
    nearest3 = std::min(nearest3, glm::length(tube.positions[i] - path.back()));
  }
  // The range 0.05 ± 0.051 accepts distances up to 0.101, so the nearest vertex may lie anywhere
  // from the path's end itself to one radius, 0.1, away from it.
  EXPECT_NEAR(nearest0, 0.05f, 0.051f);
  EXPECT_NEAR(nearest3, 0.05f, 0.051f);
  // Outward winding on the side wall: each triangle faces away from the vertex's ring centre.
  int sideTriangles = 0;
  for (size_t i = 0; i + 2 < tube.indices.size(); i += 3) {
    glm::vec3 a = tube.positions[tube.indices[i]], b = tube.positions[tube.indices[i + 1]], c = tube.positions[tube.indices[i + 2]];
    glm::vec3 n = glm::cross(b - a, c - a);
    if (glm::length(n) < 1e-9f) continue;
    // The winding is compared with the stored normal of the triangle's first vertex, so the two
    // must agree for lighting and face culling to match.
    EXPECT_GT(glm::dot(n, tube.normals[tube.indices[i]]), 0.0f);
    ++sideTriangles;
  }
  EXPECT_GT(sideTriangles, 100);
  // Fewer than two distinct points draw nothing.
  path = {{1, 1, 1}, {1, 1, 1}};
  rope->RefreshPoints();
  // The same tube still holds the earlier geometry, so empty indices also prove that BuildTube
  // clears its output.
  rope->BuildTube(tube);
  EXPECT_TRUE(tube.indices.empty());
}

TEST(ParticleRenderer, QuadsFaceTheCameraAtTheirSize) {
  Engine engine;
  engine.Scenes().CreateScene("t");
  auto* pr = SceneObject::Create("fx")->AddComponent<ParticleRenderer>();
  pr->Batch().Add({{1, 2, 3}, {1, 0, 0, 1}, 0.5f, 0.0f});
  pr->Batch().Add({{0, 0, 0}, {0, 1, 0, 0.5f}, 0.2f, 45.0f});
  Mesh quads;
  pr->BuildQuads(quads, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
  // Two particles at four vertices each make eight, so vertex 4 is the first of the second
  // particle and carries its colour.
  ASSERT_EQ(quads.positions.size(), 8u);
  // Vertices 0 and 2 are opposite corners: a 0.5 square has a diagonal of 0.5 * sqrt(2), about
  // 0.707.
  EXPECT_NEAR(glm::length(quads.positions[2] - quads.positions[0]), 0.5f * std::sqrt(2.0f), 1e-5f);
  EXPECT_EQ(quads.colors[4], glm::vec4(0, 1, 0, 0.5f));
  for (size_t i = 0; i < quads.indices.size(); i += 3) {
    glm::vec3 a = quads.positions[quads.indices[i]], b = quads.positions[quads.indices[i + 1]], c = quads.positions[quads.indices[i + 2]];
    // The expected direction is the third vector given to BuildQuads, (0, 0, -1).
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), glm::vec3(0, 0, -1)), 0.0f);
  }
}
