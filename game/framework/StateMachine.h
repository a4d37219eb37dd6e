#pragma once
// A named-state machine: holds named State components, keeps one active, forwards the frame's
// and the physics step's updates to it, and switches by name with an optional delay.
//
// SetState names the new state at once (ActiveStateName) and exits the old one, but the new
// state is entered by a transition frame task after the delay, in a later frame even for 0 s;
// until then the old state keeps its updates. A second SetState during the wait compares with
// the state that was left, exits it again and restarts the wait for the new name.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/StateData.h"

namespace game::framework {

class StateMachine : public engine::Component {
 public:
  // The configured states, authored in the scene; a later entry replaces an earlier one of the
  // same name.
  std::vector<StateData> states;

  void SetState(const std::string& state, float waitTime = 0.0f);
  // The name most recently switched to, or none.
  const std::optional<std::string>& ActiveStateName() const { return activeStateName; }
  // The state receiving updates, or nullptr.
  State* ActiveState() const { return activeState.Get(); }

  const char* KindName() const override { return "StateMachine"; }
  static void Describe(engine::data::Kind<StateMachine>& k);

 protected:
  void Awake() override;
  void Update() override;
  void FixedUpdate() override;

 private:
  engine::Task Transition(engine::Ref<State> next, float waitTime);

  std::unordered_map<std::string, StateData> stateDict;
  engine::Ref<State> activeState;
  std::optional<std::string> activeStateName;
  engine::TaskHandle _transition;
};

}  // namespace game::framework
