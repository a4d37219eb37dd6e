#pragma once
// A named state of a StateMachine: a component that the machine enters, updates and exits.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace game::framework {

class StateMachine;

class State : public engine::Component {
 public:
  // The machine that owns this state; set by the machine at its creation.
  engine::Ref<framework::StateMachine> StateMachine;

  virtual void StateEnter() = 0;        // the state becomes active
  virtual void StateUpdate() = 0;       // once per frame while active
  virtual void StateFixedUpdate() = 0;  // once per physics step while active
  virtual void StateExit() = 0;         // the state is being left

  const char* KindName() const override { return "State"; }
};

}  // namespace game::framework
