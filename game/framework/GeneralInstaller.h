#pragma once
// Fills an injected component's tagged fields (In, Get, GetChild, Find) from its kind's
// injection tables, base kinds first. For each field only its first tag acts:
//   In        the first non-empty source in `injection` whose exact type is the field's type;
//             nothing found leaves the field as it was (arrays never match)
//   Get       own object: first component of the type (or derived) / all of them
//   GetChild  single: own object, then depth first below it, inactive objects included;
//             array: own object and its active descendants, in hierarchy order
//   Find      active components in the loaded scenes: one / all
// Get, GetChild and Find always overwrite (none, or an empty array) and are skipped once the
// component has been destroyed. Nothing reports a missing value.

#include <vector>

#include "engine/core/Ref.h"

namespace game::framework {

class InjectedMono;

class GeneralInstaller {
 public:
  void Inject(InjectedMono& to, const std::vector<engine::Ref<engine::Object>>& injection) const;
};

}  // namespace game::framework
