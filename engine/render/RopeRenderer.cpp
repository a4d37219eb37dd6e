/*
 * Turns a line of world points into a capped tube mesh and queues it for drawing. Each
 * CollectDraws refreshes _points, and BuildTube then drops repeats, runs a spline through the rest
 * and places a ring of vertices at each curve point. RadiusAt sets the size of each ring from the
 * strain look, so strain alters only the mesh and never the points. The working lists belong to
 * the renderer, so two builds on one renderer must not overlap.
 */
#include "engine/render/RopeRenderer.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"

namespace engine::render {

namespace {

// One slot serves every rope renderer; being a function-local static, it is constructed on first
// use, whatever the start-up order.
RopeRenderer::DefaultSource& DefaultSourceSlot() {
  static RopeRenderer::DefaultSource source;
  return source;
}

glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3, float t) {
  // Centripetal parameterisation: no loops or cusps where particles bunch up.
  auto knot = [](float ti, const glm::vec3& a, const glm::vec3& b) {
    // Knots are spaced by the square root of the distance: points 4 units apart get a gap of 2.
    // The floor keeps neighbouring knots distinct, so the divisions below never divide by zero.
    return ti + std::sqrt(std::max(glm::length(b - a), 1e-5f));
  };
  float t0 = 0.0f, t1 = knot(t0, p0, p1), t2 = knot(t1, p1, p2), t3 = knot(t2, p2, p3);
  float u = t1 + (t2 - t1) * t;
  glm::vec3 a1 = (t1 - u) / (t1 - t0) * p0 + (u - t0) / (t1 - t0) * p1;
  glm::vec3 a2 = (t2 - u) / (t2 - t1) * p1 + (u - t1) / (t2 - t1) * p2;
  glm::vec3 a3 = (t3 - u) / (t3 - t2) * p2 + (u - t2) / (t3 - t2) * p3;
  glm::vec3 b1 = (t2 - u) / (t2 - t0) * a1 + (u - t0) / (t2 - t0) * a2;
  glm::vec3 b2 = (t3 - u) / (t3 - t1) * a2 + (u - t1) / (t3 - t1) * a3;
  return (t2 - u) / (t2 - t1) * b1 + (u - t1) / (t2 - t1) * b2;
}

}  // namespace

void RopeRenderer::SetDefaultSource(DefaultSource source) { DefaultSourceSlot() = std::move(source); }

void RopeRenderer::RefreshPoints() {
  if (_source) {
    // The source appends to an emptied list, so a source that adds nothing leaves no rope.
    _points.clear();
    _source(_points);
  } else if (DefaultSourceSlot()) {
    // Read into a spare list: when the default source returns false, the previous points stay.
    _read.clear();
    if (DefaultSourceSlot()(GetSceneObject(), _read)) std::swap(_points, _read);
  }
}

void RopeRenderer::SetStrainLook(float strain, bool travelling) {
  // NaN would pass through clamp and spoil every vertex, so a non-finite strain draws the plain
  // tube.
  _strainLook = std::isfinite(strain) ? std::clamp(strain, 0.0f, 1.0f) : 0.0f;
  _travelling = travelling;
}

float RopeRenderer::RadiusAt(float along, float time) const {
  const float t = _strainLook;
  if (t <= 0.0f) return radius;
  // Up to half as thick again at the limit, with bulges up to 45 % deep on top; the bulges come
  // closer (a wavelength of 0.5 down to 0.25 units) and run faster (1 to 3 a second).
  const float wavelength = 0.5f - 0.25f * t;
  // Waves per second times wavelength gives units per second: at full strain 3 * 0.25 = 0.75.
  const float speed = _travelling ? (1.0f + 2.0f * t) * wavelength : 0.0f;
  const float phase = glm::two_pi<float>() * (along - speed * time) / wavelength;
  const float bulge = 0.45f * t * (0.5f + 0.5f * std::cos(phase));
  // At full strain a crest reaches 1.5 * 1.45 = 2.175 times the radius; WorldBounds repeats these
  // factors, so change both together.
  return radius * (1.0f + 0.5f * t) * (1.0f + bulge);
}

void RopeRenderer::BuildTube(Mesh& out, float time) const {
  out.positions.clear();
  out.normals.clear();
  out.uvs.clear();
  out.indices.clear();
  // Drop repeated points, which have no direction.
  std::vector<glm::vec3>& pts = _clean;
  pts.clear();
  for (auto& p : _points)
    if (pts.empty() || glm::length(p - pts.back()) > 1e-5f) pts.push_back(p);
  if (pts.size() < 2) {
    // The emptied mesh still counts as a change; CollectDraws sees no indices and skips it.
    out.MarkChanged();
    return;
  }
  std::vector<glm::vec3>& curve = _curve;
  curve.clear();
  int steps = std::max(1, smoothing);
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    // The ends lack an outer neighbour, so one is mirrored: points at 0 and 1 give -1 before and 2
    // after.
    glm::vec3 p0 = i > 0 ? pts[i - 1] : pts[i] * 2.0f - pts[i + 1];
    glm::vec3 p3 = i + 2 < pts.size() ? pts[i + 2] : pts[i + 1] * 2.0f - pts[i];
    // Each span stops short of its end point, which the next span supplies; three points with 4
    // steps give 2 * 4 + 1 = 9 curve points.
    for (int s = 0; s < steps; ++s) curve.push_back(CatmullRom(p0, pts[i], pts[i + 1], p3, static_cast<float>(s) / steps));
  }
  curve.push_back(pts.back());

  int n = std::max(3, sides);
  glm::vec3 tangent = glm::normalize(curve[1] - curve[0]);
  // Near vertical, the cross product with y would shrink towards zero, so x is used instead.
  glm::vec3 normal = std::abs(tangent.y) < 0.9f ? glm::cross(tangent, glm::vec3(0, 1, 0)) : glm::cross(tangent, glm::vec3(1, 0, 0));
  normal = glm::normalize(normal);
  float along = 0.0f;
  for (size_t i = 0; i < curve.size(); ++i) {
    glm::vec3 t = i + 1 < curve.size() ? curve[i + 1] - curve[i] : curve[i] - curve[i - 1];
    if (i > 0 && i + 1 < curve.size()) t = curve[i + 1] - curve[i - 1];
    float tl = glm::length(t);
    glm::vec3 newTangent = tl > 1e-8f ? t / tl : tangent;
    // Carry the frame along: remove the part of the normal that lies along the new tangent.
    normal = normal - newTangent * glm::dot(normal, newTangent);
    float nl = glm::length(normal);
    normal = nl > 1e-6f ? normal / nl : glm::normalize(glm::cross(newTangent, glm::vec3(0.3f, 1, 0.1f)));
    tangent = newTangent;
    glm::vec3 binormal = glm::cross(tangent, normal);
    if (i > 0) along += glm::length(curve[i] - curve[i - 1]);
    const float r = RadiusAt(along, time);
    // The last vertex repeats the first one's position with u = 1 instead of 0, so the texture
    // does not run backwards across the seam.
    for (int j = 0; j <= n; ++j) {
      float a = glm::two_pi<float>() * j / n;
      glm::vec3 dir = normal * std::cos(a) + binormal * std::sin(a);
      out.positions.push_back(curve[i] + dir * r);
      out.normals.push_back(dir);
      out.uvs.push_back({static_cast<float>(j) / n, along});
    }
  }
  // Relies on the rings being stored first, n + 1 vertices each: with 10 sides, at(2, 3) is 2 * 11
  // + 3 = 25.
  auto at = [&](size_t i, int j) { return static_cast<uint32_t>(i * (n + 1) + j); };
  for (size_t i = 0; i + 1 < curve.size(); ++i)
    for (int j = 0; j < n; ++j) {
      // Front faces outward: cross(along the curve, around the circle) must point out; around
      // the circle turns from normal to binormal = cross(tangent, normal), so the outward
      // order is (i, j), (i, j + 1), (i + 1, j).
      out.indices.insert(out.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
      out.indices.insert(out.indices.end(), {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
    }
  // Round-ish end caps: close each end with a fan.
  for (int end = 0; end < 2; ++end) {
    size_t ring = end == 0 ? 0 : curve.size() - 1;
    glm::vec3 dir = end == 0 ? -glm::normalize(curve[1] - curve[0])
                             : glm::normalize(curve[ring] - curve[ring - 1]);
    auto centre = static_cast<uint32_t>(out.positions.size());
    // The centre sits half a radius beyond the end ring, making a shallow cone.
    out.positions.push_back(curve[ring] + dir * RadiusAt(end == 0 ? 0.0f : along, time) * 0.5f);
    out.normals.push_back(dir);
    out.uvs.push_back({0.5f, along * end});
    for (int j = 0; j < n; ++j) {
      uint32_t a = at(ring, j), b = at(ring, j + 1);
      // The two caps face opposite ways, so their winding is reversed to keep both fronts outward.
      if (end == 0)
        out.indices.insert(out.indices.end(), {centre, b, a});
      else
        out.indices.insert(out.indices.end(), {centre, a, b});
    }
  }
  out.MarkChanged();
}

void RopeRenderer::CollectDraws(DrawContext& context) {
  RefreshPoints();
  BuildTube(_tube, static_cast<float>(Time::Get().time));
  if (_tube.indices.empty()) return;
  DrawItem item;
  // The item points at this renderer's own mesh, which must stay alive and unchanged until drawn;
  // its model matrix stays identity because the vertices are already in world space.
  item.mesh = &_tube;
  item.material = DrawMaterial();
  item.castShadows = castShadows;
  item.receiveShadows = receiveShadows;
  context.items->push_back(item);
}

bool RopeRenderer::WorldBounds(Bounds& out) {
  // Uses the points as last stored, without refreshing them.
  if (_points.empty()) return false;
  out = {_points[0], _points[0]};
  for (auto& p : _points) out.Encapsulate(p);
  const float widest = radius * 1.5f * 1.45f;  // the thickest a strained rope gets
  out.min -= glm::vec3(widest);
  out.max += glm::vec3(widest);
  return true;
}

void RopeRenderer::Describe(data::Kind<RopeRenderer>& k) {
  k.Field("Radius", &RopeRenderer::radius).Range(0.0001f, 10.0f);
  k.Field("Sides", &RopeRenderer::sides).Range(3, 64);
  k.Field("Smoothing", &RopeRenderer::smoothing).Range(1, 16);
}

}  // namespace engine::render
