/*
 * Copies the balance into the label once, at OnSyncStart; if either reference is missing, the
 * authored text stays.
 */
#include "game/flow/MoneyText.h"

#include <string>

#include "engine/ui/Text.h"
#include "game/framework/InjectionTable.h"
#include "game/services/MoneySystem.h"

namespace game::flow {

void MoneyText::Describe(engine::data::Kind<MoneyText>& k) {
  framework::Injection(k).In("_money", &MoneyText::_money).Get("_text", &MoneyText::_text);
}

void MoneyText::OnSyncStart() {
  if (_text && _money) _text->SetText(std::to_string(_money->PlayerMoney()));
}

}  // namespace game::flow
