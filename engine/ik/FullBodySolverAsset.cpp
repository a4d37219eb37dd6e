/*
 * Binds JSON keys to the solver settings the asset inherits, then checks what a per-field range
 * cannot express. Describe pairs each key with the member it fills, and Validate looks at the two
 * filled directions together, throwing an error whose path is the given pointer plus the offending
 * key.
 */
#include "engine/ik/FullBodySolverAsset.h"

#include <glm/geometric.hpp>

#include "engine/data/FieldCodec.h"

namespace engine::ik {
namespace {

// The settings' members seen as members of the asset, for the field table.
template <class V>
V FullBodySolverAsset::*Own(V FullBodySolverSettings::*member) {
  // A pointer to an inherited member keeps the base class in its type, so the cast is what makes
  // the asset the owner.
  return static_cast<V FullBodySolverAsset::*>(member);
}

}  // namespace

void FullBodySolverAsset::Describe(data::Fields<FullBodySolverAsset>& f) {
  using S = FullBodySolverSettings;
  f.Field("Forward", Own(&S::Forward));
  f.Field("Up", Own(&S::Up));
  f.Field("ElbowBend", Own(&S::ElbowBend));
  f.Field("KneeBend", Own(&S::KneeBend));
  f.Field("BodyIterations", Own(&S::BodyIterations)).Range(0, 32);
  f.Field("SpineReachStart", Own(&S::SpineReachStart)).Range(0.0f, 1.0f);
  f.Field("SpineShare", Own(&S::SpineShare)).Range(0.0f, 1.0f);
  f.Field("ChestShare", Own(&S::ChestShare)).Range(0.0f, 1.0f);
  f.Field("ShoulderShare", Own(&S::ShoulderShare)).Range(0.0f, 1.0f);
  f.Field("SpineMaxAngle", Own(&S::SpineMaxAngle)).Range(0.0f, 180.0f);
  f.Field("ChestMaxAngle", Own(&S::ChestMaxAngle)).Range(0.0f, 180.0f);
  f.Field("ShoulderMaxAngle", Own(&S::ShoulderMaxAngle)).Range(0.0f, 180.0f);
}

void FullBodySolverAsset::Validate(const std::string& pointer) const {
  float forward = glm::length(Forward);
  float up = glm::length(Up);
  if (forward < 1e-6f) throw data::DataError(pointer + "/Forward", "the facing direction has no length");
  if (up < 1e-6f) throw data::DataError(pointer + "/Up", "the up direction has no length");
  // The cross product of two unit vectors has the sine of their angle as its length, so parallel
  // and opposite directions both fail, within about 0.06 degrees. The divisions need the length
  // checks above.
  if (glm::length(glm::cross(Forward / forward, Up / up)) < 1e-3f)
    throw data::DataError(pointer + "/Up", "the up direction lies along the facing direction");
}

}  // namespace engine::ik
