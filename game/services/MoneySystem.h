#pragma once
// The player's soft-currency balance. It persists under "PlayerMoney" in the stored settings
// and every change is written through at once. A plain component on the system object;
// others receive it through an `In` field.

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/data/Registry.h"

namespace game::services {

class MoneySystem : public engine::Component {
 public:
  static constexpr const char* PlayerMoneyPrefsId = "PlayerMoney";

  // Loads the stored balance as it is (no clamp), 0 when absent.
  MoneySystem();

  int32_t PlayerMoney() const { return _playerMoney; }
  // A negative value is stored as 0.
  void SetPlayerMoney(int32_t value);

  // Adds a positive amount; false and no change for 0 or less.
  bool Add(int32_t money);
  // Takes the amount away when the balance covers it (0 or a negative amount always succeeds).
  bool Decrement(int32_t money);
  bool IsPurchasable(int32_t price) const { return _playerMoney >= price; }

  const char* KindName() const override { return "MoneySystem"; }
  static void Describe(engine::data::Kind<MoneySystem>&) {}

 private:
  int32_t _playerMoney = 0;
};

}  // namespace game::services
