/*
 * Exposes the three points as authored fields and sets up an injection table without entries of
 * its own.
 */
#include "game/level/TutorialPoints.h"

#include "game/framework/InjectionTable.h"

namespace game::level {

void TutorialPoints::Describe(engine::data::Kind<TutorialPoints>& k) {
  k.Field("ButtonPoint", &TutorialPoints::ButtonPoint);
  k.Field("StartPoint", &TutorialPoints::StartPoint);
  k.Field("EndPointPoint", &TutorialPoints::EndPointPoint);
  (void)framework::Injection(k);
}

}  // namespace game::level
