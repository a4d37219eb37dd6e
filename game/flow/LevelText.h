#pragma once
// The level number of the level screen: "LEVEL 7" (or the bare "7" without the prefix), from
// the player's count of levels played, set once when the level opens. It keeps counting past
// the last level of the build list. An earlier level played again shows its own number.

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::ui {
class Text;
}

namespace game::flow {

class LevelText : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  const char* KindName() const override { return "LevelText"; }
  static void Describe(engine::data::Kind<LevelText>& k);

 private:
  bool _usePrefix = true;
  engine::Ref<engine::ui::Text> _text;
};

}  // namespace game::flow
