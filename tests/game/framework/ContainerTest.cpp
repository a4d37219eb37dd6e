// The container: injection sources, registration, the two-pass start-up, late registration.

#include <gmock/gmock.h>

#include "game/framework/SingleMono.h"
#include "tests/game/framework/FrameworkFixture.h"

namespace game::framework::test {
namespace {

using ::testing::ElementsAre;

class ServiceA : public engine::Component {
 public:
  int id = 0;
};
class ServiceB : public ServiceA {};
class Holder : public SingleMono {
 public:
  const char* KindName() const override { return "Holder"; }
};

// Takes ServiceA, ServiceB and Holder by exact type.
class Consumer : public Probe {
 public:
  engine::Ref<ServiceA> a;
  engine::Ref<ServiceB> b;
  engine::Ref<Holder> holder;
  static void Describe(engine::data::Kind<Consumer>& k) {
    Injection(k).In("a", &Consumer::a).In("b", &Consumer::b).In("holder", &Consumer::holder);
  }
};

// Has a tagged handler and subscribes another one explicitly in step 1.
class Listener : public Probe {
 public:
  bool explicitSub = false;
  void OnSyncStart() override {
    Probe::OnSyncStart();
    if (explicitSub) SignalBus->Sub<&Listener::OnExplicit>(this);
  }
  static void Describe(engine::data::Kind<Listener>& k) { Injection(k).Sub<&Listener::OnTagged>("OnTagged"); }

 private:
  void OnTagged(FinishSignal) { Note(Name() + " tagged"); }
  void OnExplicit(const FinishSignal&) { Note(Name() + " explicit"); }
};

// A handler with two parameters cannot be bound.
class BadHandler : public Probe {
 public:
  engine::Ref<framework::WaitSystem> wait;
  static void Describe(engine::data::Kind<BadHandler>& k) {
    Injection(k).In("wait", &BadHandler::wait).Sub<&BadHandler::OnTwo>("OnTwo");
  }

 private:
  void OnTwo(FinishSignal, int) {}
};

struct ContainerTest : FrameworkFixture {
  ContainerTest() {
    auto& r = engine::data::ComponentRegistry::Instance();
    r.Add<ServiceA>("ServiceA");
    r.Add<ServiceB, ServiceA>("ServiceB");
    r.Add<Holder, SingleMono>("Holder");
    r.Add<Consumer, Probe>("Consumer");
    r.Add<Listener, Probe>("Listener");
    r.Add<BadHandler, Probe>("BadHandler");
  }
};

TEST_F(ContainerTest, InitCollectsSourcesInOrderAndTheFirstOfATypeWins) {
  // A Holder elsewhere in the scene, present before the container is first looked up.
  auto away = Detached("Away");
  Holder* awayHolder = away->AddComponent<Holder>();
  auto sys = Detached("System");
  auto* di = sys->AddComponent<MonoDI>();
  auto* wait = sys->AddComponent<WaitSystem>();
  auto* first = sys->AddComponent<ServiceA>();
  first->id = 1;
  auto child = Detached("Services");
  auto* second = child->AddComponent<ServiceA>();
  second->id = 2;
  auto off = Detached("Off");
  off->SetActive(false);
  off->AddComponent<ServiceB>();
  sys->AddChild(std::move(off));
  sys->AddChild(std::move(child));
  Place(std::move(away));
  Place(std::move(sys));

  // No injected component yet: the container is found and initialised now.
  ASSERT_EQ(MonoDI::Instance(), di);
  std::vector<engine::Object*> sources;
  for (auto& s : di->InjectionSources()) sources.push_back(s.Get());
  EXPECT_THAT(sources, ElementsAre(di, wait, first, second, awayHolder, &di->Bus()));

  auto* consumer = Spawn<Consumer>("Consumer");
  EXPECT_EQ(consumer->a.Get(), first);           // the first ServiceA collected
  EXPECT_EQ(consumer->b.Get(), nullptr);         // the only ServiceB sits on an inactive child
  EXPECT_EQ(consumer->holder.Get(), awayHolder);  // SingleMono anywhere in the active scene
  EXPECT_EQ(consumer->WaitSystem.Get(), wait);
  EXPECT_EQ(consumer->SignalBus.Get(), &di->Bus());
  EXPECT_EQ(consumer->SystemConfigs.Get(), nullptr);  // no such source here
}

TEST_F(ContainerTest, SingleMonoOnTheSystemObjectIsReportedAndCollectedTwice) {
  engine::LogCapture log;
  Holder* onSystem = nullptr;
  MakeSystem([&](engine::SceneObject& s) { onSystem = s.AddComponent<Holder>(); });
  MonoDI& di = Container();
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "SingleMono should not be put in System.protoset, please use regular Behavlet!"));
  int seen = 0;
  for (auto& s : di.InjectionSources()) seen += s.Get() == onSystem;
  EXPECT_EQ(seen, 2);
}

TEST_F(ContainerTest, StepOneRunsOnEveryComponentBeforeAnyStepTwo) {
  MakeSystem();
  Spawn("A");
  Spawn("B");
  Spawn("C");
  EXPECT_TRUE(journal.lines.empty());  // pending until the container's first frame
  EXPECT_EQ(Container().PendingCount(), 3u);
  Frames(1);
  EXPECT_THAT(journal.lines, ElementsAre("A.1", "B.1", "C.1", "A.2", "A.3", "B.2", "B.3", "C.2", "C.3"));
  EXPECT_TRUE(Container().WasStart());
  EXPECT_EQ(Container().PendingCount(), 0u);
  journal.lines.clear();
  Frames(1);
  EXPECT_THAT(journal.lines, ElementsAre("A.3end", "B.3end", "C.3end"));
}

TEST_F(ContainerTest, LateRegistrationRunsAllThreeStepsInsideCreation) {
  auto* wait = MakeSystem()->GetComponent<WaitSystem>();
  Frames(1);
  Note("before");
  auto* late = Spawn<Consumer>("Late");
  Note("after");
  EXPECT_THAT(journal.lines, ElementsAre("before", "Late.1", "Late.2", "Late.3", "after"));
  EXPECT_EQ(late->WaitSystem.Get(), wait);  // from the sources collected at Init
}

TEST_F(ContainerTest, SingleMonoCreatedAfterInitIsNoSource) {
  MakeSystem();
  Spawn("First");  // the first injected component initialises the container
  Frames(1);
  Spawn<Holder>("LateHolder");
  auto* consumer = Spawn<Consumer>("Consumer");
  EXPECT_EQ(consumer->holder.Get(), nullptr);
}

TEST_F(ContainerTest, ComponentsCreatedDuringStartUpJoinItOrRunAtOnce) {
  MakeSystem();
  Spawn("A", [&](Probe& a) {
    a.onStep1 = [&](Probe&) { Spawn("FromStep1"); };
    a.onStep2 = [&](Probe&) { Spawn("FromStep2"); };
  });
  Spawn("B");
  Frames(1);
  // Made in step 1: joins pass 1 at the end of the list, then pass 2 in order.
  // Made in step 2: runs its three steps at once, inside A's step 2.
  EXPECT_THAT(journal.lines, ElementsAre("A.1", "B.1", "FromStep1.1", "A.2", "FromStep2.1", "FromStep2.2",
                                         "FromStep2.3", "A.3", "B.2", "B.3", "FromStep1.2", "FromStep1.3"));
}

TEST_F(ContainerTest, FailureInStepOneEndsStartUpAndIsNotCaughtByTheContainer) {
  engine::LogCapture log;
  MakeSystem();
  Spawn("A");
  Spawn("B", [](Probe& b) { b.failInStep1 = true; });
  Spawn("C");
  bool reachedFrameLoop = false;
  try {
    Frames(1);
  } catch (const engine::Error& e) {
    reachedFrameLoop = std::string(e.what()).find("B failed in step 1") != std::string::npos;
  }
  EXPECT_TRUE(reachedFrameLoop || log.Contains(engine::LogLevel::Error, "B failed in step 1"));
  EXPECT_THAT(journal.lines, ElementsAre("A.1", "B.1"));
  EXPECT_FALSE(Container().WasStart());
  EXPECT_EQ(Container().PendingCount(), 3u);
  // Later components queue up and are never started.
  Spawn("D");
  Frames(2);
  EXPECT_THAT(journal.lines, ElementsAre("A.1", "B.1"));
  EXPECT_EQ(Container().PendingCount(), 4u);
}

TEST_F(ContainerTest, FailureInALateRegistrationEndsThatCreation) {
  MakeSystem();
  Frames(1);
  // The engine reports the failed creation hook with its trace; the creator goes on.
  engine::LogCapture capture;
  EXPECT_NO_THROW(Spawn("Late", [](Probe& p) { p.failInStep1 = true; }));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Late failed in step 1"));
  Frames(2);
  EXPECT_THAT(journal.lines, ElementsAre("Late.1"));
}

TEST_F(ContainerTest, TagDiscoveredHandlersRunBeforeOnSyncStartSubscriptions) {
  MonoDI* di = MakeSystem()->GetComponent<MonoDI>();
  // The explicit subscriber is created first; tagged handlers still come first.
  Spawn<Listener>("First", [](Listener& l) { l.explicitSub = true; });
  Spawn<Listener>("Second", [](Listener& l) { l.explicitSub = true; });
  Frames(1);
  journal.lines.clear();
  di->Bus().Fire(FinishSignal(true, 22, true));
  EXPECT_THAT(journal.lines, ElementsAre("First tagged", "Second tagged", "First explicit", "Second explicit"));
}

TEST_F(ContainerTest, DestroyRemovesTaggedHandlersOnly) {
  MonoDI* di = MakeSystem()->GetComponent<MonoDI>();
  auto* gone = Spawn<Listener>("Gone", [](Listener& l) { l.explicitSub = true; });
  Spawn<Listener>("Stays");
  Frames(1);
  EXPECT_EQ(di->Bus().Count<FinishSignal>(), 3u);
  engine::Destroy(gone);
  Frames(1);
  // The tagged one left with the component; the explicit one stays, and its destroyed
  // receiver is skipped with an error instead of being called.
  EXPECT_EQ(di->Bus().Count<FinishSignal>(), 2u);
  engine::LogCapture log;
  journal.lines.clear();
  di->Bus().Fire(FinishSignal{});
  EXPECT_THAT(journal.lines, ElementsAre("Stays tagged"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "destroyed receiver"));
}

TEST_F(ContainerTest, UnbindableHandlerStopsRegistration) {
  engine::LogCapture log;
  MakeSystem();
  auto* bad = Spawn<BadHandler>("Bad");
  Frames(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "OnTwo cannot be bound"));
  EXPECT_EQ(bad->wait.Get(), nullptr);      // not injected
  EXPECT_EQ(bad->WaitSystem.Get(), nullptr);
  EXPECT_TRUE(journal.lines.empty());       // not started
  EXPECT_EQ(Container().Bus().Count<FinishSignal>(), 0u);
}

TEST_F(ContainerTest, ANewSceneFindsAndInitialisesItsOwnContainer) {
  MonoDI* first = MakeSystem()->GetComponent<MonoDI>();
  EXPECT_EQ(MonoDI::Instance(), first);
  engine::Destroy(&first->GetSceneObject());
  Frames(1);
  EXPECT_EQ(MonoDI::Instance(), nullptr);
  MonoDI* second = MakeSystem()->GetComponent<MonoDI>();
  EXPECT_EQ(MonoDI::Instance(), second);
  EXPECT_FALSE(second->InjectionSources().empty());
}

}  // namespace
}  // namespace game::framework::test
