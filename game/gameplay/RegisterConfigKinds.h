#pragma once

namespace game::gameplay {

// Registers the configuration holder's kind (and the framework's, which it builds on); idempotent.
void RegisterConfigKinds();

}  // namespace game::gameplay
