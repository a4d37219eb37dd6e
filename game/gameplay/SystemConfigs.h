#pragma once
// The level's holder of its tuning assets, on the system object. Every InjectedMono receives
// it in its SystemConfigs field and reads a value as SystemConfigs -> GeneralConfigs -> field
// when it needs it: no copies, so a replaced asset takes effect at the next read.
//
// CharacterPosition (the level's target pose) is a type of the level layer, above this one:
// the field is declared on the forward-declared type and its authored reader is added by the
// level layer with AddCharacterPositionField<CharacterPosition>() in its registration.

#include <memory>
#include <type_traits>

#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/gameplay/AnimationConfigs.h"
#include "game/gameplay/GeneralConfigs.h"

namespace game::level {
class CharacterPosition;
}

namespace game::gameplay {

class SystemConfigs : public framework::InjectedMono {
 public:
  std::shared_ptr<const gameplay::GeneralConfigs> GeneralConfigs;
  std::shared_ptr<const level::CharacterPosition> CharacterPosition;
  std::shared_ptr<const gameplay::AnimationConfigs> AnimationConfigs;

  const char* KindName() const override { return "SystemConfigs"; }
  static void Describe(engine::data::Kind<SystemConfigs>& k);

  // Adds the authored "CharacterPosition" field; call where the pose type is complete.
  template <class Pose>
  static void AddCharacterPositionField() {
    static_assert(std::is_same_v<Pose, level::CharacterPosition>, "The field holds game::level::CharacterPosition");
    auto& kind = engine::data::ComponentRegistry::Instance().Add<SystemConfigs, framework::InjectedMono>("SystemConfigs");
    for (auto& f : kind.fields)
      if (f.name == "CharacterPosition") return;
    engine::data::Fields<SystemConfigs> fields(kind.fields);
    // Keep the declared order: GeneralConfigs, CharacterPosition, AnimationConfigs.
    fields.Field("CharacterPosition", &SystemConfigs::CharacterPosition);
    auto added = std::move(kind.fields.back());
    kind.fields.pop_back();
    auto at = kind.fields.begin();
    while (at != kind.fields.end() && at->name != "AnimationConfigs") ++at;
    kind.fields.insert(at, std::move(added));
  }
};

}  // namespace game::gameplay
