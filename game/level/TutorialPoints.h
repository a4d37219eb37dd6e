#pragma once
// The three places a teaching level's hand demonstration uses: the winch it presses and holds
// (ButtonPoint), the rope head it drags from (StartPoint) and the attach point it drags onto
// (EndPointPoint). Placed only in levels that teach.

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::level {

class TutorialPoints : public framework::InjectedMono {
 public:
  engine::Ref<engine::Transform> ButtonPoint;
  engine::Ref<engine::Transform> StartPoint;
  engine::Ref<engine::Transform> EndPointPoint;

  const char* KindName() const override { return "TutorialPoints"; }
  static void Describe(engine::data::Kind<TutorialPoints>& k);
};

}  // namespace game::level
