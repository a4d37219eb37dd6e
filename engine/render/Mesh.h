#pragma once
// Triangle meshes: positions, normals, texture coordinates, triangle indices and, for skinned
// meshes, up to four bone weights per vertex with the bones' bind poses. Meshes are shared
// (std::shared_ptr): a mesh filter and a skinned renderer can draw the same one.
//
// Winding: seen from outside, the front of a triangle (a, b, c) is the side cross(b - a, c - a)
// points to. The renderer culls the other side.

#include "engine/data/EnumNames.h"
#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::render {

struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  glm::vec3 Center() const { return (min + max) * 0.5f; }
  glm::vec3 Size() const { return max - min; }
  void Encapsulate(const glm::vec3& p);
  // The axis-aligned box around this box carried through `m`.
  Bounds Transformed(const glm::mat4& m) const;
};

enum class PrimitiveType { None, Box, Sphere, Capsule, Cylinder, Plane, Quad };
RP_ENUM_NAMES(PrimitiveType, "None", "Box", "Sphere", "Capsule", "Cylinder", "Plane", "Quad")

class Mesh {
 public:
  std::string name;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uvs;
  std::vector<glm::vec4> colors;  // optional per-vertex colour (white when empty)
  std::vector<uint32_t> indices;
  // Skinning (empty for rigid meshes): four bone indices and weights per vertex, and per bone
  // the matrix that takes mesh space to that bone's space at bind time.
  std::vector<glm::ivec4> boneIndices;
  std::vector<glm::vec4> boneWeights;
  std::vector<glm::mat4> bindPoses;

  size_t VertexCount() const { return positions.size(); }
  Bounds GetBounds() const;
  // Fills in smooth normals from the triangles.
  void RecalculateNormals();
  // Call after changing vertex data so the GPU copy is refreshed.
  void MarkChanged() { ++_version; }
  unsigned Version() const { return _version; }

  // Unit primitives centred on the origin: a 1x1x1 box, a sphere of diameter 1, a capsule of
  // height 2 and diameter 1 along y, a cylinder of height 2 and diameter 1 along y, a 10x10
  // ground plane facing +y, a 1x1 quad facing -z (towards a camera looking along +z).
  static std::shared_ptr<Mesh> Box(glm::vec3 size = glm::vec3(1.0f));
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int rings = 16, int segments = 24);
  static std::shared_ptr<Mesh> Capsule(float radius = 0.5f, float height = 2.0f, int rings = 8, int segments = 20);
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 20);
  static std::shared_ptr<Mesh> Plane(float size = 10.0f, int cells = 10);
  static std::shared_ptr<Mesh> Quad(float size = 1.0f);
  // The shared instance of a primitive (built once per process).
  static std::shared_ptr<Mesh> Primitive(PrimitiveType type);

  // A limb skin: a capsule of `radius` along +y from 0 to length0 + length1, skinned to two
  // bones, the first at the origin and the second at y = length0 (the joint), blending over
  // the joint. Bind poses are the inverse bone positions in mesh space.
  static std::shared_ptr<Mesh> SkinnedLimb(float radius, float length0, float length1, int rings = 24,
                                           int segments = 16);

  // GPU copy, owned by the renderer (opaque here).
  struct Gpu {
    unsigned vao = 0, vbo = 0, ibo = 0;
    unsigned version = ~0u;
    unsigned context = 0;
    size_t vertexCapacity = 0, indexCapacity = 0;
  };
  mutable Gpu gpu;

  Mesh() = default;
  ~Mesh();
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh&) = delete;

 private:
  unsigned _version = 0;
};

}  // namespace engine::render
