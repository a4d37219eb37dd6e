#pragma once
// The game's signal records: small values fired on the scene's SignalBus.

#include <glm/vec3.hpp>

#include <cstdint>

#include "game/framework/ISignal.h"

namespace game::framework {

// A level ended: a win from the pose check {true, 22, true}, a torn-off limb {false, 0, false}.
struct FinishSignal : ISignal {
  bool IsWin = false;
  int32_t AmountOfPoints = 0;  // money reward of the level
  bool ShowPoints = false;     // whether the success screen shows the reward
  FinishSignal() = default;
  FinishSignal(bool isWin, int32_t amountOfPoints, bool showPoints)
      : IsWin(isWin), AmountOfPoints(amountOfPoints), ShowPoints(showPoints) {}
};

// The player tapped to start the level; its arrival is the message.
struct OnStartLevel : ISignal {};

// A rope head has just attached. Attach is always false as published.
struct OnAttachRope : ISignal {
  bool Attach = false;
  OnAttachRope() = default;
  explicit OnAttachRope(bool attach) : Attach(attach) {}
};

// Show (true) or hide (false) the click hint.
struct ClickTutorialSignal : ISignal {
  bool IsActive = false;
  ClickTutorialSignal() = default;
  explicit ClickTutorialSignal(bool isActive) : IsActive(isActive) {}
};

// Show or hide the click hint at a place in the interface layer's anchored coordinates (x, y used).
struct ClickTutorialAnchorPositionSignal : ISignal {
  bool IsActive = false;
  glm::vec3 Position{0.0f};
  ClickTutorialAnchorPositionSignal() = default;
  ClickTutorialAnchorPositionSignal(bool isActive, glm::vec3 position) : IsActive(isActive), Position(position) {}
};

}  // namespace game::framework
