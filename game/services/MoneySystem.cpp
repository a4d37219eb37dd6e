#include "game/services/MoneySystem.h"

#include <algorithm>
#include <limits>

#include "engine/core/Engine.h"

namespace game::services {
namespace {

// A sum past the 32-bit range would be undefined in C++: it stops at the largest balance.
int32_t Saturated(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

MoneySystem::MoneySystem() {
  if (engine::Engine* e = engine::Engine::Current()) _playerMoney = e->GetSettings().GetInt(PlayerMoneyPrefsId, 0);
}

void MoneySystem::SetPlayerMoney(int32_t value) {
  if (value < 0) value = 0;
  _playerMoney = value;
  engine::Engine::Get().GetSettings().SetInt(PlayerMoneyPrefsId, value);
}

bool MoneySystem::Add(int32_t money) {
  if (money <= 0) return false;
  SetPlayerMoney(Saturated(int64_t{_playerMoney} + money));
  return true;
}

bool MoneySystem::Decrement(int32_t money) {
  if (_playerMoney < money) return false;
  SetPlayerMoney(Saturated(int64_t{_playerMoney} - money));
  return true;
}

}  // namespace game::services
