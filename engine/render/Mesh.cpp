/*
 * Builds procedural meshes and keeps their bounds, normals and GPU copies in order. Flat shapes
 * come from AddFace grids; round ones from a profile of radius and height that AddLathe revolves
 * around the y axis, with AddCap closing cylinders. The helpers append to the mesh, offsetting
 * their indices by the vertices already there, so one shape can be put together from several
 * calls. Triangles are wound so that the cross product of their edges points outward.
 */
#include "engine/render/Mesh.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "engine/render/GlContext.h"

namespace engine::render {

void Bounds::Encapsulate(const glm::vec3& p) {
  min = glm::min(min, p);
  max = glm::max(max, p);
}

// Transforms the eight corners and boxes them again, so a rotated box can grow: a unit cube turned
// 45 degrees about y becomes about 1.414 wide in x and z. Each bit of i picks min or max on one
// axis; i = 5 takes max x, min y, max z.
Bounds Bounds::Transformed(const glm::mat4& m) const {
  Bounds out;
  out.min = glm::vec3(std::numeric_limits<float>::max());
  out.max = glm::vec3(-std::numeric_limits<float>::max());
  for (int i = 0; i < 8; ++i) {
    glm::vec3 c((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    out.Encapsulate(glm::vec3(m * glm::vec4(c, 1.0f)));
  }
  return out;
}

// The GPU handles are left out on purpose: each mesh releases its own in the destructor, and
// shared ones would be deleted under the other mesh.
Mesh::Mesh(const Mesh& other)
    : name(other.name),
      positions(other.positions),
      normals(other.normals),
      uvs(other.uvs),
      colors(other.colors),
      indices(other.indices),
      boneIndices(other.boneIndices),
      boneWeights(other.boneWeights),
      bindPoses(other.bindPoses) {}

Mesh::~Mesh() { GlContext::ReleaseMesh(gpu); }

Bounds Mesh::GetBounds() const {
  if (positions.empty()) return {};
  Bounds b{positions[0], positions[0]};
  for (auto& p : positions) b.Encapsulate(p);
  return b;
}

void Mesh::RecalculateNormals() {
  normals.assign(positions.size(), glm::vec3(0.0f));
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    auto a = indices[i], b = indices[i + 1], c = indices[i + 2];
    // The cross product is as long as twice the triangle's area, so larger triangles weigh more in
    // a shared vertex's normal.
    glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (auto& n : normals) {
    float l = glm::length(n);
    // Vertices with no triangle, or whose normals cancel out, get straight up instead of a
    // division by zero.
    n = l > 1e-12f ? n / l : glm::vec3(0, 1, 0);
  }
  MarkChanged();
}

namespace {

// A flat face with corners centre +- right +- up, wound so its front faces `normal`.
void AddFace(Mesh& m, glm::vec3 centre, glm::vec3 right, glm::vec3 up, glm::vec3 normal, int cells = 1) {
  // Flipping right reverses the winding but also mirrors u, which Quad has to undo.
  if (glm::dot(glm::cross(right, up), normal) < 0) right = -right;
  auto base = static_cast<uint32_t>(m.positions.size());
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) {
      float u = static_cast<float>(x) / cells, v = static_cast<float>(y) / cells;
      m.positions.push_back(centre + right * (u * 2 - 1) + up * (v * 2 - 1));
      m.normals.push_back(normal);
      m.uvs.push_back({u, v});
    }
  auto at = [&](int x, int y) { return base + static_cast<uint32_t>(y * (cells + 1) + x); };
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
}

struct ProfilePoint {
  float radius, y;
  glm::vec2 normal;  // (outward, up)
};

// Revolves a profile (bottom to top) around the y axis.
void AddLathe(Mesh& m, const std::vector<ProfilePoint>& profile, int segments) {
  auto base = static_cast<uint32_t>(m.positions.size());
  float yMin = profile.front().y, yMax = profile.back().y;
  for (size_t i = 0; i < profile.size(); ++i) {
    auto& p = profile[i];
    // The last column repeats the first one's positions with u = 1; sharing vertices there would
    // squeeze the whole texture backwards into the final segment.
    for (int j = 0; j <= segments; ++j) {
      float t = glm::two_pi<float>() * j / segments;
      float c = std::cos(t), s = std::sin(t);
      m.positions.push_back({p.radius * c, p.y, p.radius * s});
      m.normals.push_back(glm::normalize(glm::vec3(p.normal.x * c, p.normal.y, p.normal.x * s)));
      m.uvs.push_back({static_cast<float>(j) / segments, (p.y - yMin) / std::max(1e-6f, yMax - yMin)});
    }
  }
  auto at = [&](size_t i, int j) { return base + static_cast<uint32_t>(i * (segments + 1) + j); };
  for (size_t i = 0; i + 1 < profile.size(); ++i)
    for (int j = 0; j < segments; ++j) {
      m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
      m.indices.insert(m.indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
    }
}

void AddCap(Mesh& m, float radius, float y, bool top, int segments) {
  // The cap has its own rim vertices, since the side's normals point outward and sharing them
  // would smooth the sharp edge.
  auto centre = static_cast<uint32_t>(m.positions.size());
  glm::vec3 n(0, top ? 1.0f : -1.0f, 0);
  m.positions.push_back({0, y, 0});
  m.normals.push_back(n);
  m.uvs.push_back({0.5f, 0.5f});
  for (int j = 0; j <= segments; ++j) {
    float t = glm::two_pi<float>() * j / segments;
    m.positions.push_back({radius * std::cos(t), y, radius * std::sin(t)});
    m.normals.push_back(n);
    m.uvs.push_back({0.5f + 0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t)});
  }
  for (int j = 0; j < segments; ++j) {
    uint32_t a = centre + 1 + j, b = centre + 2 + j;
    if (top)
      m.indices.insert(m.indices.end(), {centre, b, a});
    else
      m.indices.insert(m.indices.end(), {centre, a, b});
  }
}

// Hemisphere rings from the equator (exclusive) to the pole, or pole to equator.
void AddHemisphere(std::vector<ProfilePoint>& out, float radius, float centreY, bool top, int rings, bool withEquator) {
  for (int i = 0; i <= rings; ++i) {
    if (!withEquator && ((top && i == 0) || (!top && i == rings))) continue;
    float t = static_cast<float>(i) / rings;  // 0..1 bottom to top of this hemisphere
    // The top half runs from 0 to 90 degrees and the bottom half from -90 to 0, so both add their
    // rings from bottom to top as AddLathe expects.
    float phi = top ? t * glm::half_pi<float>() : (t - 1.0f) * glm::half_pi<float>();
    // Poles sit exactly on the axis.
    float r = i == (top ? rings : 0) ? 0.0f : radius * std::cos(phi);
    out.push_back({r, centreY + radius * std::sin(phi), {std::cos(phi), std::sin(phi)}});
  }
}

std::vector<ProfilePoint> CapsuleProfile(float radius, float bottomY, float topY, int rings, int bodyRings) {
  std::vector<ProfilePoint> p;
  AddHemisphere(p, radius, bottomY, false, rings, true);
  // The hemispheres already supply both ends of the body, so only rings strictly between are
  // added: 4 body rings give them at 1/4, 1/2 and 3/4.
  for (int i = 1; i < bodyRings; ++i) {
    float t = static_cast<float>(i) / bodyRings;
    p.push_back({radius, bottomY + (topY - bottomY) * t, {1.0f, 0.0f}});
  }
  AddHemisphere(p, radius, topY, true, rings, true);
  return p;
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Box(glm::vec3 size) {
  auto m = std::make_shared<Mesh>();
  m->name = "Box";
  glm::vec3 h = size * 0.5f;
  AddFace(*m, {h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0}, {1, 0, 0});
  AddFace(*m, {-h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0}, {-1, 0, 0});
  AddFace(*m, {0, h.y, 0}, {h.x, 0, 0}, {0, 0, h.z}, {0, 1, 0});
  AddFace(*m, {0, -h.y, 0}, {h.x, 0, 0}, {0, 0, h.z}, {0, -1, 0});
  AddFace(*m, {0, 0, h.z}, {h.x, 0, 0}, {0, h.y, 0}, {0, 0, 1});
  AddFace(*m, {0, 0, -h.z}, {h.x, 0, 0}, {0, h.y, 0}, {0, 0, -1});
  return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int rings, int segments) {
  auto m = std::make_shared<Mesh>();
  m->name = "Sphere";
  std::vector<ProfilePoint> p;
  for (int i = 0; i <= rings; ++i) {
    float phi = (static_cast<float>(i) / rings - 0.5f) * glm::pi<float>();
    float r = (i == 0 || i == rings) ? 0.0f : radius * std::cos(phi);
    p.push_back({r, radius * std::sin(phi), {std::cos(phi), std::sin(phi)}});
  }
  AddLathe(*m, p, segments);
  return m;
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int rings, int segments) {
  auto m = std::make_shared<Mesh>();
  m->name = "Capsule";
  // The height includes the caps: radius 0.5 and height 2 give a body from -0.5 to 0.5 with poles
  // at -1 and 1. A height below the diameter yields a sphere of the given radius.
  float half = std::max(0.0f, height * 0.5f - radius);
  AddLathe(*m, CapsuleProfile(radius, -half, half, rings, 1), segments);
  return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
  auto m = std::make_shared<Mesh>();
  m->name = "Cylinder";
  float h = height * 0.5f;
  AddLathe(*m, {{radius, -h, {1, 0}}, {radius, h, {1, 0}}}, segments);
  AddCap(*m, radius, h, true, segments);
  AddCap(*m, radius, -h, false, segments);
  return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float size, int cells) {
  auto m = std::make_shared<Mesh>();
  m->name = "Plane";
  // At least one cell, because AddFace divides by the count.
  AddFace(*m, {0, 0, 0}, {size * 0.5f, 0, 0}, {0, 0, size * 0.5f}, {0, 1, 0}, std::max(1, cells));
  return m;
}

std::shared_ptr<Mesh> Mesh::Quad(float size) {
  auto m = std::make_shared<Mesh>();
  m->name = "Quad";
  AddFace(*m, {0, 0, 0}, {size * 0.5f, 0, 0}, {0, size * 0.5f, 0}, {0, 0, -1});
  // Texture x runs to the right as seen from the front.
  for (auto& uv : m->uvs) uv.x = 1.0f - uv.x;
  return m;
}

std::shared_ptr<Mesh> Mesh::Primitive(PrimitiveType type) {
  static std::mutex mutex;
  static std::map<PrimitiveType, std::shared_ptr<Mesh>> cache;
  // Callers on different threads may ask at once, so the lock covers both lookup and building.
  // They share one mesh per type, and a change made through one pointer shows up for the others.
  std::lock_guard lock(mutex);
  auto& slot = cache[type];
  if (!slot) {
    switch (type) {
      case PrimitiveType::Box: slot = Box(); break;
      case PrimitiveType::Sphere: slot = Sphere(); break;
      case PrimitiveType::Capsule: slot = Capsule(); break;
      case PrimitiveType::Cylinder: slot = Cylinder(); break;
      case PrimitiveType::Plane: slot = Plane(); break;
      case PrimitiveType::Quad: slot = Quad(); break;
      case PrimitiveType::None: return nullptr;
    }
  }
  return slot;
}

std::shared_ptr<Mesh> Mesh::SkinnedLimb(float radius, float length0, float length1, int rings, int segments) {
  auto m = std::make_shared<Mesh>();
  m->name = "SkinnedLimb";
  float total = length0 + length1;
  AddLathe(*m, CapsuleProfile(radius, 0.0f, total, 6, std::max(2, rings)), segments);
  // Skin weight moves smoothly from bone 0 to bone 1 around the joint at length0. With radius 0.1
  // and both lengths 0.5, blend is 0.1: bone 1 weighs 0 at y = 0.4, 0.5 at y = 0.5 and 1 from y =
  // 0.6 up. The two weights add up to 1.
  float blend = std::max(radius, 0.1f * total);
  for (auto& p : m->positions) {
    float t = glm::clamp((p.y - (length0 - blend)) / (2.0f * blend), 0.0f, 1.0f);
    float w1 = t * t * (3.0f - 2.0f * t);
    m->boneIndices.push_back({0, 1, 0, 0});
    m->boneWeights.push_back({1.0f - w1, w1, 0.0f, 0.0f});
  }
  // Bind poses take mesh space to bone space: bone 0 sits at the origin, and bone 1's inverse
  // subtracts length0 from y, so the joint becomes its origin.
  m->bindPoses = {glm::mat4(1.0f), glm::inverse(glm::mat4(1.0f) * glm::mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, length0, 0, 1))};
  return m;
}

}  // namespace engine::render
