/*
 * Describe binds the prefix flag and the text, and OnSyncStart then writes the number from
 * SceneProgression::LevelPlayed into it.
 */
#include "game/flow/LevelText.h"

#include <string>

#include "engine/ui/Text.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/InjectionTable.h"

namespace game::flow {

void LevelText::Describe(engine::data::Kind<LevelText>& k) {
  k.Field("_usePrefix", &LevelText::_usePrefix);
  framework::Injection(k).Get("_text", &LevelText::_text);
}

void LevelText::OnSyncStart() {
  // Without a text or a progression, nothing is written.
  if (!_text || !SceneProgression) return;
  const std::string number = std::to_string(SceneProgression->LevelPlayed());
  _text->SetText(_usePrefix ? "LEVEL " + number : number);
}

}  // namespace game::flow
