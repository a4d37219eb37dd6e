#pragma once
// One configured state of a StateMachine: its name and its State component.
// Authored as {"Name": "Idle", "Component": {"$ref": "idle"}}.

#include <string>

#include "engine/core/Ref.h"
#include "engine/data/FieldCodec.h"
#include "game/framework/State.h"

namespace game::framework {

struct StateData {
  std::string Name;
  engine::Ref<State> Component;

  static void Describe(engine::data::Fields<StateData>& f) {
    f.Field("Name", &StateData::Name);
    f.Field("Component", &StateData::Component);
  }
};

}  // namespace game::framework

namespace engine::data {

template <>
struct FieldCodec<game::framework::StateData> {
  static void Read(game::framework::StateData& out, const json& v, LoadContext& ctx, const std::string& p) {
    if (!v.is_object()) throw DataError(p, "expected a state {\"Name\": ..., \"Component\": ...}, found " + TypeName(v));
    std::vector<FieldInfo> fields;
    Fields<game::framework::StateData> f(fields);
    game::framework::StateData::Describe(f);
    ReadFields(&out, fields, v, ctx, p);
  }
};

}  // namespace engine::data
