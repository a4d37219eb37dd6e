/*
 * Turns the character about a vertical axis with a task that advances once per frame and has no
 * exit of its own.
 */
#include "game/character/CharacterHandler.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "game/character/CharacterMid.h"
#include "game/framework/InjectionTable.h"
#include "game/gameplay/Configs.h"

namespace game::character {

void CharacterHandler::Describe(engine::data::Kind<CharacterHandler>& k) {
  framework::Injection(k).GetChild("_characterMid", &CharacterHandler::_characterMid);
}

void CharacterHandler::StartRotate() { StartTask(RotateCharacter()); }

engine::Task CharacterHandler::RotateCharacter() {
  // Read once before the loop, so the axis stays put even if the middle moves later. Without a
  // middle the character turns about its own position.
  const glm::vec3 middle = _characterMid ? _characterMid->GetTransform().Position() : GetTransform().Position();
  for (;;) {
    const float degrees = gameplay::GeneralOf(*this).FinalCharacterrotationSpoeed * engine::Time::Get().deltaTime;
    GetTransform().RotateAround(middle, glm::vec3(0.0f, 1.0f, 0.0f), degrees);
    co_await engine::NextFrame();
  }
}

}  // namespace game::character
