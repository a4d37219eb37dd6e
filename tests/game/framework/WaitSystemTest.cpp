// The wait service: delays, one-frame waits, switching and stopping, failing callbacks.

#include <gmock/gmock.h>

#include "tests/game/framework/FrameworkFixture.h"

namespace game::framework::test {
namespace {

using ::testing::ElementsAre;

// Has no receiver, so the wait service is expected to drop it without running it.
void FreeCallback() { Note("free callback ran"); }

// A receiver that can be destroyed while a callback bound to it is still waiting.
class Asker : public engine::Component {
 public:
  void Poke() { Note("poked"); }
};

struct WaitSystemTest : FrameworkFixture {
  WaitSystem* wait = nullptr;
  WaitSystemTest() {
    wait = MakeSystem()->GetComponent<WaitSystem>();
    Frames(1);
  }
};

TEST_F(WaitSystemTest, ZeroSecondsRunsInTheNextFrameNotDuringTheCall) {
  wait->WaitRoutine(0.0f, [] { Note("zero"); });
  wait->WaitFrameRoutine([] { Note("frame"); });
  // 0.05 s is three frames of 1/60 s, so this must be absent after one frame and present after
  // four.
  wait->WaitRoutine(0.05f, [] { Note("later"); });
  EXPECT_TRUE(journal.lines.empty());
  Frames(1);
  EXPECT_THAT(journal.lines, ElementsAre("zero", "frame"));
  Frames(3);
  EXPECT_THAT(journal.lines, ElementsAre("zero", "frame", "later"));
}

// Delays count scaled time. With a scale of 0 even a wait of zero seconds is held, and it ends in
// the first frame after time runs again.
TEST_F(WaitSystemTest, PausedTimeHoldsADelay) {
  engine.GetTime().timeScale = 0.0f;
  wait->WaitRoutine(0.0f, [] { Note("ran"); });
  Frames(5);
  EXPECT_TRUE(journal.lines.empty());
  engine.GetTime().timeScale = 1.0f;
  Frames(1);
  EXPECT_THAT(journal.lines, ElementsAre("ran"));
}

TEST_F(WaitSystemTest, SwitchRoutineStopsTheOldTaskBeforeItsCallbackAndBeforeTheNewStarts) {
  // Would end within the 20 frames run below, so its missing line shows that it was cancelled.
  engine::TaskHandle handle = wait->WaitRoutine(0.1f, [] { Note("old callback"); });
  // The new task starts inside this call, before handle is assigned, so it looks at a copy of the
  // old one. The copy lives in the lambda, not in the coroutine, and is read only before the first
  // co_await.
  handle = wait->SwitchRoutine(handle, [&, old = handle]() -> engine::Task {
    Note(old.IsRunning() ? "new starts while old runs" : "new starts after old stopped");
    co_await engine::WaitSeconds(0.0);
    Note("new resumed");
  });
  EXPECT_TRUE(handle.IsRunning());
  Frames(20);
  EXPECT_THAT(journal.lines, ElementsAre("new starts after old stopped", "new resumed"));

  // With no handle it only starts the new task.
  journal.lines.clear();
  wait->SwitchRoutine(engine::TaskHandle{}, []() -> engine::Task {
    Note("started");
    co_return;
  });
  EXPECT_THAT(journal.lines, ElementsAre("started"));
}

TEST_F(WaitSystemTest, StopRoutineCancelsAndIgnoresAnEmptyHandle) {
  // Left alone, this would run in the very next frame.
  auto h = wait->WaitRoutine(0.0f, [] { Note("stopped one ran"); });
  wait->StopRoutine(h);
  wait->StopRoutine(engine::TaskHandle{});
  Frames(2);
  EXPECT_TRUE(journal.lines.empty());
}

TEST_F(WaitSystemTest, ReceiverLessFailingAndOrphanedCallbacks) {
  engine::LogCapture log;
  auto* asker = Spawn<Asker>("Asker");
  auto* gone = Spawn<Asker>("Gone");
  wait->WaitRoutine(0.0f, &FreeCallback);  // no receiver: dropped silently
  wait->WaitRoutine(0.0f, [] { throw engine::Error("callback is broken"); });
  wait->WaitRoutine(0.0f, Callback::Bind<&Asker::Poke>(gone));  // receiver destroyed before the wait ends
  wait->WaitRoutine(0.0f, Callback::Bind<&Asker::Poke>(asker));
  // The requester's destruction does not cancel its delay: the wait service hosts it.
  wait->WaitRoutine(0.0f, [] { Note("survived its requester"); });
  // Here only the component is destroyed, and in the next line the asker's whole object; both must
  // count as a destroyed receiver.
  engine::Destroy(gone);
  engine::Destroy(&asker->GetSceneObject());
  Frames(1);
  EXPECT_THAT(journal.lines, ElementsAre("survived its requester"));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 3);  // broken, and two destroyed receivers
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "callback is broken"));
}

TEST_F(WaitSystemTest, TasksEndWithTheWaitService) {
  wait->WaitRoutine(0.0f, [] { Note("ran"); });
  // Destroys the service's component alone, which is enough to end the tasks it hosts.
  engine::Destroy(wait);
  Frames(2);
  EXPECT_TRUE(journal.lines.empty());
}

}  // namespace
}  // namespace game::framework::test
