// The signal bus and handler discovery.

#include <gmock/gmock.h>

#include "game/framework/SubMethodsUtils.h"
#include "tests/game/framework/FrameworkFixture.h"

namespace game::framework::test {
namespace {

using ::testing::ElementsAre;

// A plain receiver that notes what it got.
struct Ear : engine::Object {
  std::string name;
  SignalBus* bus = nullptr;
  // Run by OnFinish after it has noted its line, so a test can act on the bus in the middle of a
  // delivery.
  std::function<void()> extra;
  explicit Ear(std::string n, SignalBus* b = nullptr) : name(std::move(n)), bus(b) {}
  void OnFinish(FinishSignal s) {
    Note(name + " finish " + std::to_string(s.AmountOfPoints));
    if (extra) extra();
  }
  void OnStart(const OnStartLevel&) { Note(name + " start"); }
  // Only marks the object: the Ear itself lives on in the test's scope, so the bus still holds a
  // valid pointer to a receiver that counts as destroyed.
  void Die() { MarkDestroyed(); }
  void OnAttach(const OnAttachRope&) { Note(name + " attach"); }
  // Throws before noting anything, so a call shows up in the log and not in the journal.
  void Fails(FinishSignal) { throw engine::Error(name + " is broken"); }
  // The signal comes by value, so the -1 stays in this copy and handlers after it still get the
  // value as fired.
  void Mutates(FinishSignal s) {
    s.AmountOfPoints = -1;
    Note(name + " changed its copy to " + std::to_string(s.AmountOfPoints));
  }
};

// No test expects this line: if it turns up in a journal, a handler without a receiver was called.
void FreeFinish(const FinishSignal&) { Note("free handler called"); }

struct SignalBusTest : ::testing::Test {
  Journal journal;
  SignalBus bus;
  SignalBusTest() { Journal::Current() = &journal; }
  ~SignalBusTest() override { Journal::Current() = nullptr; }
};

TEST_F(SignalBusTest, FiringAnUnsubscribedTypeCreatesItsEmptyList) {
  // Asked before the firing, because Fire itself makes the list.
  EXPECT_FALSE(bus.HasList<OnStartLevel>());
  bus.Fire(OnStartLevel{});
  EXPECT_TRUE(bus.HasList<OnStartLevel>());
  EXPECT_EQ(bus.Count<OnStartLevel>(), 0u);
}

TEST_F(SignalBusTest, DuplicatesAreCalledTwiceAndAnEqualHandlerRemovesOne) {
  Ear a("a"), b("b");
  // The same handler stands on both sides of b, so the order left after a removal tells which of
  // the two went.
  bus.Sub<&Ear::OnFinish>(&a).Sub<&Ear::OnFinish>(&b).Sub<&Ear::OnFinish>(&a);
  bus.Fire(FinishSignal(true, 22, true));
  EXPECT_THAT(journal.lines, ElementsAre("a finish 22", "b finish 22", "a finish 22"));

  // A handler built anew with the same receiver and operation is equal and removes the first.
  bus.UnSub(Handler<FinishSignal>::Bind<&Ear::OnFinish>(&a));
  // Not equal: another operation, another receiver, a free operation.
  bus.UnSub(Handler<FinishSignal>::Bind<&Ear::Fails>(&a));
  Ear c("c");
  bus.UnSub<&Ear::OnFinish>(&c);
  bus.UnSub(Handler<FinishSignal>::Free<&FreeFinish>());
  journal.lines.clear();
  bus.Fire(FinishSignal(false, 0, false));
  // From a, b, a the first a is gone. Had the last one been removed, the order would be a, b.
  EXPECT_THAT(journal.lines, ElementsAre("b finish 0", "a finish 0"));
}

TEST_F(SignalBusTest, UnSubRemovesTheMatchingHandlerWhereverItStands) {
  // Each removal leaves the others called, in their order, each on its own receiver.
  struct Case {
    std::vector<const char*> removed;
    std::vector<std::string> expected;
  };
  // One removal from the middle, one from the end, and two made in the opposite order to the
  // subscriptions.
  const Case cases[] = {
      {{"b"}, {"a finish 1", "c finish 1", "d finish 1"}},
      {{"d"}, {"a finish 1", "b finish 1", "c finish 1"}},
      {{"c", "a"}, {"b finish 1", "d finish 1"}},
  };
  for (const Case& c : cases) {
    // A bus for each case, so no handler is left over from an earlier case whose receivers have
    // gone out of scope.
    SignalBus local;
    Ear a("a"), b("b"), cc("c"), d("d");
    Ear* ears[] = {&a, &b, &cc, &d};
    for (Ear* e : ears) local.Sub<&Ear::OnFinish>(e);
    for (const char* name : c.removed)
      for (Ear* e : ears)
        if (e->name == name) local.UnSub<&Ear::OnFinish>(e);
    journal.lines.clear();
    local.Fire(FinishSignal(true, 1, true));
    EXPECT_EQ(journal.lines, c.expected);
    // The entries have really left the list and are not just passed over: 3, 3 and 2 remain.
    EXPECT_EQ(local.Count<FinishSignal>(), 4u - c.removed.size());
  }
}

TEST_F(SignalBusTest, FailingWrongAndReceiverLessEntriesAreSkipped) {
  engine::LogCapture log;
  Ear a("a"), broken("broken"), z("z");
  // Six entries, of which only the last two can be delivered. The typeid form takes the list's
  // type apart from the handler, which lets an OnStartLevel handler and an empty one into the
  // FinishSignal list.
  bus.Sub<&Ear::Fails>(&broken)
      .Sub(Handler<FinishSignal>::Free<&FreeFinish>())
      .Sub(typeid(Handler<FinishSignal>), Handler<OnStartLevel>::Bind<&Ear::OnStart>(&a).Erased())
      .Sub(typeid(Handler<FinishSignal>), AnyHandler{})
      .Sub<&Ear::Mutates>(&a)
      .Sub<&Ear::OnFinish>(&z);
  for (int firing = 0; firing < 2; ++firing) bus.Fire(FinishSignal(true, 5, true));
  // Every firing reaches the good handlers, each with the value as fired.
  EXPECT_THAT(journal.lines, ElementsAre("a changed its copy to -1", "z finish 5", "a changed its copy to -1", "z finish 5"));
  // The failing handler and the wrong entry are logged each time, the trace without the message.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4);
  EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "is broken"));
  // Skipping an entry does not unsubscribe it: after two firings all six are still there.
  EXPECT_EQ(bus.Count<FinishSignal>(), 6u);
}

TEST_F(SignalBusTest, ReceiversOfOneOperationAreEachCheckedAndEachFailureIsTheirOwn) {
  // One operation on many receivers is delivered as a run: a receiver destroyed by an earlier
  // handler of the run is skipped with its error, one that throws is logged, and the run goes on.
  engine::LogCapture log;
  Ear a("a"), gone("gone"), thrower("thrower"), d("d");
  // a is called first, so gone is destroyed after the firing began but before its own turn.
  a.extra = [&] { gone.Die(); };
  // OnFinish notes its line before it runs this, so thrower appears in the journal although it
  // fails.
  thrower.extra = [] { throw engine::Error("winch jammed"); };
  for (Ear* e : {&a, &gone, &thrower, &d}) bus.Sub<&Ear::OnFinish>(e);
  bus.Fire(FinishSignal(true, 4, true));
  EXPECT_THAT(journal.lines, ElementsAre("a finish 4", "thrower finish 4", "d finish 4"));
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "destroyed receiver"));
}

TEST_F(SignalBusTest, NestedFireCompletesBeforeTheOuterWalkGoesOn) {
  Ear first("first"), second("second"), inner("inner");
  // second listens to both signals, so its start line coming before its finish line shows that the
  // inner firing ran at once and was not queued.
  first.extra = [&] { bus.Fire(OnStartLevel{}); };
  bus.Sub<&Ear::OnFinish>(&first).Sub<&Ear::OnFinish>(&second);
  bus.Sub<&Ear::OnStart>(&inner).Sub<&Ear::OnStart>(&second);
  bus.Fire(FinishSignal(true, 1, true));
  EXPECT_THAT(journal.lines, ElementsAre("first finish 1", "inner start", "second start", "second finish 1"));
}

struct ListChange {
  // Becomes the end of the test's name, so it must be unique and fit for a googletest name.
  const char* name;
  int changer;  // index of the handler that changes its own signal's list
  bool removes;
  // The lines up to and including the changer's own, which is noted before the change is made.
  std::vector<std::string> expected;
};

class SignalBusListChange : public SignalBusTest, public ::testing::WithParamInterface<ListChange> {};

// A handler's own exception is logged and the walk goes on, but a change to the list being walked
// comes out of Fire as an error. With changer 1, e0 and e1 are noted and e2 is never reached. With
// changer 2 nobody is left to call, and Fire still throws.
TEST_P(SignalBusListChange, IsRaisedToTheFirerAndStopsTheWalk) {
  const ListChange& c = GetParam();
  Ear e0("e0"), e1("e1"), e2("e2"), late("late");
  Ear* ears[] = {&e0, &e1, &e2};
  for (Ear* e : ears) bus.Sub<&Ear::OnFinish>(e);
  ears[c.changer]->extra = [&, removes = c.removes] {
    // Removes e0, which has already had its call, so even a change behind the current position
    // counts.
    if (removes) bus.UnSub<&Ear::OnFinish>(&e0);
    else bus.Sub<&Ear::OnFinish>(&late);
  };
  EXPECT_THROW(bus.Fire(FinishSignal(true, 3, true)), engine::Error);
  EXPECT_EQ(journal.lines, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalBusListChange,
    ::testing::Values(ListChange{"AddInFirst", 0, false, {"e0 finish 3"}},
                      ListChange{"RemoveInMiddle", 1, true, {"e0 finish 3", "e1 finish 3"}},
                      ListChange{"AddInLast", 2, false, {"e0 finish 3", "e1 finish 3", "e2 finish 3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignalBusTest, ChangingAnotherSignalsListDuringDeliveryIsHarmless) {
  Ear a("a"), b("b");
  // Both signals have no list yet, so new lists are made while the FinishSignal list is being
  // walked.
  a.extra = [&] { bus.Sub<&Ear::OnAttach>(&a).Sub<&Ear::OnStart>(&b); };
  bus.Sub<&Ear::OnFinish>(&a).Sub<&Ear::OnFinish>(&b);
  EXPECT_NO_THROW(bus.Fire(FinishSignal(true, 2, true)));
  EXPECT_THAT(journal.lines, ElementsAre("a finish 2", "b finish 2"));
}

TEST_F(SignalBusTest, ClearDropsEveryList) {
  Ear a("a");
  bus.Sub<&Ear::OnFinish>(&a).Sub<&Ear::OnStart>(&a);
  bus.Clear();
  EXPECT_FALSE(bus.HasList<FinishSignal>());
  bus.Fire(FinishSignal{}).Fire(OnStartLevel{});
  EXPECT_TRUE(journal.lines.empty());
}

// Discovery rules over a small hierarchy of kinds.
class BaseKind : public InjectedMono {
 public:
  static void Describe(engine::data::Kind<BaseKind>& k) {
    // The access is stated by hand next to each handler, and BasePrivate relies on the default.
    // Discovery goes by it: BasePublic is tagged like the others but is left out.
    Injection(k)
        .Sub<&BaseKind::BasePrivate>("BasePrivate")
        .Sub<&BaseKind::BaseProtected>("BaseProtected", Access::Protected)
        .Sub<&BaseKind::BaseOverridden>("BaseOverridden", Access::Protected)
        .Sub<&BaseKind::BasePublic>("BasePublic", Access::Public);
  }
  void BasePublic(FinishSignal) { Note("BasePublic"); }

 protected:
  void BaseProtected(OnStartLevel) { Note("BaseProtected"); }
  virtual void BaseOverridden(OnAttachRope) { Note("BaseOverridden"); }

 private:
  void BasePrivate(FinishSignal) { Note("BasePrivate"); }
};

class DerivedKind : public BaseKind {
 public:
  static void Describe(engine::data::Kind<DerivedKind>& k) {
    // BaseOverridden is named as overridden without being tagged again, so neither version is
    // subscribed for this kind. NoParameter has no signal to listen for and is passed over without
    // an error.
    Injection(k)
        .Sub<&DerivedKind::OwnPrivate>("OwnPrivate")
        .Sub<&DerivedKind::NoParameter>("NoParameter")
        .Overrides("BaseOverridden");
  }

 protected:
  void BaseOverridden(OnAttachRope) override { Note("DerivedOverride"); }

 private:
  void OwnPrivate(const ClickTutorialSignal&) { Note("OwnPrivate"); }
  void NoParameter() {}
};

// Fine could be bound, but Answer makes the whole GetActions call throw.
class ReturnsValue : public InjectedMono {
 public:
  static void Describe(engine::data::Kind<ReturnsValue>& k) {
    Injection(k).Sub<&ReturnsValue::Fine>("Fine").Sub<&ReturnsValue::Answer>("Answer");
  }

 private:
  void Fine(FinishSignal) {}
  int Answer(FinishSignal) { return 1; }
};

TEST(SubMethodsUtilsTest, FindsNonPublicTaggedHandlersAsInheritanceAllows) {
  engine::Engine engine;
  Journal journal;
  Journal::Current() = &journal;
  RegisterKinds();
  auto& r = engine::data::ComponentRegistry::Instance();
  r.Add<BaseKind, InjectedMono>("BaseKind");
  r.Add<DerivedKind, BaseKind>("DerivedKind");
  r.Add<ReturnsValue, InjectedMono>("ReturnsValue");
  engine::SceneObject holder("Holder");  // detached: no lifecycle
  auto* base = holder.AddComponent<BaseKind>();
  auto* derived = holder.AddComponent<DerivedKind>();

  SignalBus bus;
  for (auto* c : {static_cast<engine::Component*>(base), static_cast<engine::Component*>(derived)}) {
    for (const AnyHandler& h : SubMethodsUtils::GetActions(*c)) bus.Sub(h.HandlerType(), h);
    bus.Fire(FinishSignal{}).Fire(OnStartLevel{}).Fire(OnAttachRope{}).Fire(ClickTutorialSignal{});
    // Without this the base component's handlers would answer again in the derived component's
    // round.
    bus.Clear();
    Note("|");
  }
  // The derived round lacks BasePrivate, which is private to the base, and any line for
  // OnAttachRope, whose handler was overridden untagged. BaseProtected is inherited.
  EXPECT_THAT(journal.lines, ElementsAre("BasePrivate", "BaseProtected", "BaseOverridden", "|",  //
                                         "BaseProtected", "OwnPrivate", "|"));

  // Rediscovered handlers equal the subscribed ones, so they remove them.
  for (const AnyHandler& h : SubMethodsUtils::GetActions(*derived)) bus.Sub(h.HandlerType(), h);
  for (const AnyHandler& h : SubMethodsUtils::GetActions(*derived)) bus.UnSub(h.HandlerType(), h);
  EXPECT_EQ(bus.Count<OnStartLevel>() + bus.Count<ClickTutorialSignal>(), 0u);

  auto* bad = holder.AddComponent<ReturnsValue>();
  try {
    SubMethodsUtils::GetActions(*bad);
    ADD_FAILURE() << "a handler with a result was bound";
  } catch (const engine::Error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("ReturnsValue::Answer cannot be bound: it returns a value"));
  }
  // There is no fixture here to do this, and the journal is a local that Note must not reach after
  // the test.
  Journal::Current() = nullptr;
}

}  // namespace
}  // namespace game::framework::test
