// The named-state machine: delayed entry, unknown and repeated names, updates.

#include <gmock/gmock.h>

#include "engine/data/SceneFile.h"
#include "game/framework/StateMachine.h"
#include "tests/game/framework/FrameworkFixture.h"

namespace game::framework::test {
namespace {

using ::testing::ElementsAre;

// Journals entering and leaving under its label. Updates come every frame and would swamp the
// exact line lists, so they are noted only on request.
class NotedState : public State {
 public:
  std::string label;
  bool noteUpdates = false;
  void StateEnter() override { Note(label + " enter"); }
  void StateUpdate() override {
    if (noteUpdates) Note(label + " update");
  }
  void StateFixedUpdate() override {}
  void StateExit() override { Note(label + " exit"); }
  // The label is described so that scene text can set it; noteUpdates is not, and is switched on
  // from code.
  static void Describe(engine::data::Kind<NotedState>& k) { k.Field("label", &NotedState::label); }
};

struct StateMachineTest : FrameworkFixture {
  StateMachine* machine = nullptr;
  NotedState* idle = nullptr;
  NotedState* run = nullptr;

  StateMachineTest() {
    // The kind has to be registered before the text below is instantiated, because the text names
    // it.
    engine::data::ComponentRegistry::Instance().Add<NotedState, State>("NotedState");
    // Authored the way a scene does it: states referenced by object id.
    engine::SceneObject* o = engine::data::InstantiateText(R"({
      "name": "Machine",
      "components": [{"kind": "StateMachine", "states": [
          {"Name": "Idle", "Component": {"$ref": "idle"}},
          {"Name": "Run", "Component": {"$ref": "run"}},
          {"Name": "Walk", "Component": {"$ref": "walk"}}]}],
      "children": [
        {"id": "idle", "name": "Idle", "components": [{"kind": "NotedState", "label": "idle"}]},
        {"id": "run", "name": "Run", "components": [{"kind": "NotedState", "label": "run"}]},
        {"id": "walk", "name": "Walk", "components": [{"kind": "NotedState", "label": "walk"}]}]})");
    machine = o->GetComponent<StateMachine>();
    // Takes the first NotedState found below the machine, which relies on Idle being the first
    // child. Run is looked up by name instead.
    idle = o->GetComponentInChildren<NotedState>();
    run = o->GetTransform().Find("Run")->Owner().GetComponent<NotedState>();
  }
};

TEST_F(StateMachineTest, EntryHappensInALaterFrameEvenWithoutDelay) {
  ASSERT_TRUE(machine && idle && run);
  // The states in the machine's list hold a reference back to it.
  EXPECT_EQ(idle->StateMachine.Get(), machine);
  machine->SetState("Idle");
  // The name changes inside the call, while the active state stays null until the entry happens in
  // a later frame.
  EXPECT_EQ(machine->ActiveStateName(), "Idle");
  EXPECT_EQ(machine->ActiveState(), nullptr);
  EXPECT_TRUE(journal.lines.empty());
  Frames(1);
  EXPECT_EQ(machine->ActiveState(), idle);
  EXPECT_THAT(journal.lines, ElementsAre("idle enter"));

  // During a delay the state that was left keeps its updates while the name already changed.
  idle->noteUpdates = true;
  journal.lines.clear();
  machine->SetState("Run", 0.1f);
  EXPECT_EQ(machine->ActiveStateName(), "Run");
  // Two frames of 1/60 s are about 0.03 s, well within the delay of 0.1 s; the ten that follow
  // bring it to 0.2 s.
  Frames(2);
  EXPECT_THAT(journal.lines, ElementsAre("idle exit", "idle update", "idle update"));
  Frames(10);
  EXPECT_EQ(machine->ActiveState(), run);
  // Counts one line instead of matching the whole list, because idle went on noting an update per
  // frame until run was entered.
  EXPECT_EQ(std::count(journal.lines.begin(), journal.lines.end(), "run enter"), 1);
}

TEST_F(StateMachineTest, UnknownAndActiveNamesChangeNothing) {
  machine->SetState("Idle");
  Frames(1);
  journal.lines.clear();
  engine::LogCapture log;
  machine->SetState("Fly");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "State does not exist"));
  // Repeating the active name must not leave and enter the state again.
  machine->SetState("Idle");  // already active: not even an exit
  EXPECT_TRUE(journal.lines.empty());
  EXPECT_EQ(machine->ActiveStateName(), "Idle");
}

TEST_F(StateMachineTest, ASecondSwitchDuringTheWaitExitsTheLeftStateAgainAndRestartsTheWait) {
  machine->SetState("Idle");
  Frames(1);
  journal.lines.clear();
  machine->SetState("Run", 0.2f);
  Frames(6);  // 0.1 s into the wait
  // Run has not been entered yet, so the state to leave is still idle, which gets a second exit.
  machine->SetState("Walk", 0.2f);
  EXPECT_EQ(machine->ActiveState(), idle);  // still the state that was left
  EXPECT_THAT(journal.lines, ElementsAre("idle exit", "idle exit"));
  Frames(9);  // 0.25 s since Run was asked for, 0.15 s since Walk: the wait started over
  EXPECT_EQ(machine->ActiveState(), idle);
  // Makes 19 frames since Walk was asked for, about 0.32 s and past its 0.2 s. Run is never
  // entered.
  Frames(10);
  EXPECT_EQ(machine->ActiveState(), machine->GetSceneObject().GetTransform().Find("Walk")->Owner().GetComponent<NotedState>());
  EXPECT_THAT(journal.lines, ElementsAre("idle exit", "idle exit", "walk enter"));
}

// No state is active at either call, so there is no exit to note, and the second call replaces the
// first one's pending entry.
TEST_F(StateMachineTest, TwoQuickSwitchesEnterOnlyTheLast) {
  machine->SetState("Idle", 0.2f);
  machine->SetState("Run", 0.2f);
  Frames(30);
  EXPECT_THAT(journal.lines, ElementsAre("run enter"));
  EXPECT_EQ(machine->ActiveState(), run);
}

}  // namespace
}  // namespace game::framework::test
