/*
 * Awake indexes the authored states by name; SetState looks one up there and hands it to a delayed
 * coroutine, which alone changes the activeState that both update methods read.
 */
#include "game/framework/StateMachine.h"

#include "engine/core/Log.h"

namespace game::framework {

void StateMachine::Describe(engine::data::Kind<StateMachine>& k) { k.Field("states", &StateMachine::states); }

void StateMachine::Awake() {
  for (const StateData& entry : states) {
    stateDict[entry.Name] = entry;
    if (State* s = entry.Component.Get()) s->StateMachine = engine::Ref<StateMachine>(this);
  }
}

void StateMachine::SetState(const std::string& state, float waitTime) {
  auto it = stateDict.find(state);
  if (it == stateDict.end()) {
    engine::Log::Error("State does not exist");
    return;
  }
  // Compares components, not names: a second name for the active State changes nothing, not even
  // activeStateName.
  if (it->second.Component == activeState) return;
  activeStateName = state;
  if (State* current = activeState.Get()) current->StateExit();
  // Ends a wait still running, so SetState("A", 2) followed a second later by SetState("B", 1)
  // enters only B.
  _transition.Stop();
  _transition = StartTask(Transition(it->second.Component, waitTime));
}

engine::Task StateMachine::Transition(engine::Ref<State> next, float waitTime) {
  co_await engine::WaitSeconds(waitTime);
  activeState = next;
  if (State* s = activeState.Get()) s->StateEnter();
}

void StateMachine::Update() {
  if (State* s = activeState.Get()) s->StateUpdate();
}

void StateMachine::FixedUpdate() {
  if (State* s = activeState.Get()) s->StateFixedUpdate();
}

}  // namespace game::framework
