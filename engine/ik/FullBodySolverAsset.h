#pragma once
// Authored solver settings: a JSON asset (or an inline object) read into FullBodySolverSettings.
//
//   {"Forward": [0, 0, 1], "ElbowBend": [-1, -1, 0.25], "BodyIterations": 3, "SpineMaxAngle": 20}
//
// Every key is optional; a value left out keeps the kit's default.

#include <string>

#include "engine/ik/FullBodySolver.h"

namespace engine::data {
template <class Owner>
class Fields;
}

namespace engine::ik {

struct FullBodySolverAsset : FullBodySolverSettings {
  static void Describe(data::Fields<FullBodySolverAsset>& fields);
  // Rejects a facing or up direction of zero length, or the two along one line.
  void Validate(const std::string& pointer) const;
};

}  // namespace engine::ik
