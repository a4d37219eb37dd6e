#pragma once
// The player's balance in plain digits, set once when the level opens (a reward paid in this
// level shows from the next one on).

#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace engine::ui {
class Text;
}
namespace game::services {
class MoneySystem;
}

namespace game::flow {

class MoneyText : public framework::InjectedMono {
 public:
  void OnSyncStart() override;

  const char* KindName() const override { return "MoneyText"; }
  static void Describe(engine::data::Kind<MoneyText>& k);

 private:
  engine::Ref<services::MoneySystem> _money;
  engine::Ref<engine::ui::Text> _text;
};

}  // namespace game::flow
