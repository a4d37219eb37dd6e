// Field injection: Get, GetChild and Find, single and array, the first-tag rule, base fields.

#include <gmock/gmock.h>

#include "game/framework/SceneObjectUtils.h"
#include "game/framework/TypeHelperExtensions.h"
#include "tests/game/framework/FrameworkFixture.h"

namespace game::framework::test {
namespace {

using ::testing::ElementsAre;

// The label lets a test tell which instance was injected and in what order, which a bare pointer
// check would not show.
class Part : public engine::Component {
 public:
  std::string label;
};
class SpecialPart : public Part {};
// Never registered and never added to an object, so a Find for it has nothing to match.
class Absent : public engine::Component {};

// One level is peeled off at a time: a vector of Refs yields Ref<Part>, a lone Ref yields Part,
// and a type that is neither yields void.
static_assert(std::is_same_v<TypeHelperExtensions::GetEnumeratedType<std::vector<engine::Ref<Part>>>, engine::Ref<Part>>);
static_assert(std::is_same_v<TypeHelperExtensions::GetEnumeratedType<Part[3]>, Part>);
static_assert(std::is_same_v<TypeHelperExtensions::GetEnumeratedType<engine::Ref<Part>>, Part>);
static_assert(std::is_same_v<TypeHelperExtensions::GetEnumeratedType<Part>, void>);

// A private field in a base kind.
class Gatherer : public Probe {
 public:
  engine::Ref<Part> BaseOwn() const { return _ownPart; }
  // The member pointer is formed inside the class because the field is private. FullGatherer does
  // not list this field again, so a filled BaseOwn() on a FullGatherer proves that the base kind's
  // tags are applied too.
  static void Describe(engine::data::Kind<Gatherer>& k) { Injection(k).Get("_ownPart", &Gatherer::_ownPart); }

 private:
  engine::Ref<Part> _ownPart;
};

class FullGatherer : public Gatherer {
 public:
  engine::Ref<Part> getOne, childOne, findOne, both, inOnly;
  // findNone is deliberately left out of Describe, as the control for a field that injection must
  // not touch.
  std::vector<engine::Ref<Part>> getAll, childAll, findAll, findNone;
  std::vector<engine::Ref<SpecialPart>> inArray;
  engine::Ref<Absent> findMissing;
  static void Describe(engine::data::Kind<FullGatherer>& k) {
    Injection(k)
        .Get("getOne", &FullGatherer::getOne)
        .Get("getAll", &FullGatherer::getAll)
        .GetChild("childOne", &FullGatherer::childOne)
        .GetChild("childAll", &FullGatherer::childAll)
        .Find("findOne", &FullGatherer::findOne)
        .Find("findAll", &FullGatherer::findAll)
        .Find("findMissing", &FullGatherer::findMissing)
        .Tagged("both", &FullGatherer::both, {Tag::In, Tag::Get})
        .In("inOnly", &FullGatherer::inOnly)
        .In("inArray", &FullGatherer::inArray);
  }
};

std::vector<std::string> Labels(const std::vector<engine::Ref<Part>>& parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.push_back(p ? p->label : "<none>");
  return out;
}

struct InjectionTest : FrameworkFixture {
  InjectionTest() {
    auto& r = engine::data::ComponentRegistry::Instance();
    r.Add<Part>("Part");
    r.Add<SpecialPart, Part>("SpecialPart");
    r.Add<Gatherer, Probe>("Gatherer");
    r.Add<FullGatherer, Gatherer>("FullGatherer");
  }
  template <class T = Part>
  static T* AddPart(engine::SceneObject& o, const std::string& label) {
    T* p = o.AddComponent<T>();
    p->label = label;
    return p;
  }
};

TEST_F(InjectionTest, TagsFillSingleAndArrayFieldsByTheirRules) {
  // A system object without any Part: In fields find nothing of their exact type.
  MakeSystem();
  // Elsewhere: an active and an inactive Part, found or not by Find.
  auto other = Detached("Other");
  AddPart(*other, "elsewhere");
  auto hidden = Detached("Hidden");
  hidden->SetActive(false);
  AddPart(*hidden, "hidden");
  Place(std::move(other));
  Place(std::move(hidden));

  // The gatherer's object: own Parts, an inactive child with a Part, an active child with two.
  auto self = Detached("Self");
  auto* gatherer = self->AddComponent<FullGatherer>();
  AddPart<SpecialPart>(*self, "own special");
  AddPart(*self, "own plain");
  auto off = Detached("OffChild");
  off->SetActive(false);
  AddPart(*off, "inactive child");
  auto on = Detached("OnChild");
  AddPart(*on, "child a");
  AddPart(*on, "child b");
  // The inactive child goes in ahead of the active one, so a search that ignored activity would
  // list "inactive child" before "child a".
  self->AddChild(std::move(off));
  self->AddChild(std::move(on));
  // Injection runs inside this call, with no frame needed, so the parts and children must all be
  // attached by now.
  Place(std::move(self));

  EXPECT_EQ(gatherer->BaseOwn()->label, "own special");  // base kind's private field, derived types count
  EXPECT_EQ(gatherer->getOne->label, "own special");
  EXPECT_THAT(Labels(gatherer->getAll), ElementsAre("own special", "own plain"));
  EXPECT_EQ(gatherer->childOne->label, "own special");  // own object before the children
  EXPECT_THAT(Labels(gatherer->childAll), ElementsAre("own special", "own plain", "child a", "child b"));
  // The order follows the placing of the roots, Other before Self, and within Self its own parts
  // before its child's. "hidden" and "inactive child" are skipped, leaving five of the seven
  // parts.
  EXPECT_THAT(Labels(gatherer->findAll), ElementsAre("elsewhere", "own special", "own plain", "child a", "child b"));
  // Only presence is checked here; which of the matches a single Find picks is left open.
  EXPECT_TRUE(gatherer->findOne);
  EXPECT_FALSE(gatherer->findMissing);
  // If Get ran as a fallback, this would hold "own special".
  EXPECT_FALSE(gatherer->both);  // handled as In only: no Part among the sources
  EXPECT_FALSE(gatherer->inOnly);
  EXPECT_TRUE(gatherer->inArray.empty());
}

TEST_F(InjectionTest, GetChildSingleLooksIntoInactiveChildrenButTheArrayDoesNot) {
  MakeSystem();
  auto self = Detached("Self");
  auto* gatherer = self->AddComponent<FullGatherer>();
  auto off = Detached("OffChild");
  off->SetActive(false);
  AddPart(*off, "inactive child");
  self->AddChild(std::move(off));
  Place(std::move(self));
  ASSERT_TRUE(gatherer->childOne);
  // The only Part in reach sits on the inactive child, so a filled childOne can have come from
  // nowhere else.
  EXPECT_EQ(gatherer->childOne->label, "inactive child");
  EXPECT_TRUE(gatherer->childAll.empty());
  EXPECT_FALSE(gatherer->getOne);
  EXPECT_TRUE(gatherer->getAll.empty());
}

TEST_F(InjectionTest, FindArrayWithoutActiveMatchIsEmptyAndOverwrites) {
  MakeSystem();
  auto self = Detached("Self");
  auto* gatherer = self->AddComponent<FullGatherer>();
  // Both arrays start with one empty reference, so size 1 afterwards means untouched and size 0
  // means replaced.
  gatherer->findNone.push_back(engine::Ref<Part>());  // not a tagged field: left alone
  gatherer->findAll.push_back(engine::Ref<Part>());   // tagged: replaced by an empty array
  Place(std::move(self));
  EXPECT_TRUE(gatherer->findAll.empty());
  EXPECT_EQ(gatherer->findNone.size(), 1u);
}

TEST_F(InjectionTest, InTakesTheExactTypeOnly) {
  // A SpecialPart source does not fill a Part field; a Part source does.
  Part* plain = nullptr;
  MakeSystem([&](engine::SceneObject& s) {
    // The SpecialPart is added ahead of the plain one, so matching by base type would pick it
    // first and fail the checks below.
    AddPart<SpecialPart>(s, "special source");
    plain = AddPart(s, "plain source");
  });
  auto* gatherer = Spawn<FullGatherer>("G");
  EXPECT_EQ(gatherer->inOnly.Get(), plain);
  EXPECT_EQ(gatherer->both.Get(), plain);
  // A SpecialPart source does exist here, so the array stays empty because of its shape and not
  // for lack of a match.
  EXPECT_TRUE(gatherer->inArray.empty());  // arrays never match
}

// No system object is made: this search works without a container.
TEST_F(InjectionTest, SceneObjectUtilsFindWalksTheActiveSceneOnly) {
  auto a = Detached("A");
  AddPart(*a, "a");
  auto b = Detached("B");
  auto bChild = Detached("BChild");
  AddPart(*bChild, "b child");
  auto bOff = Detached("BOff");
  bOff->SetActive(false);
  AddPart(*bOff, "b off");
  b->AddChild(std::move(bChild));
  b->AddChild(std::move(bOff));
  Place(std::move(a));
  Place(std::move(b));
  // Creating a second scene leaves the first one active, so the part added to it must not appear
  // in the result.
  auto& otherScene = engine.Scenes().CreateScene("other");
  otherScene.AddRoot(Detached("Elsewhere"))->AddComponent<Part>()->label = "other scene";
  std::vector<std::string> labels;
  for (Part* p : SceneObjectUtils::Find<Part>()) labels.push_back(p->label);
  EXPECT_THAT(labels, ElementsAre("a", "b child"));
}

}  // namespace
}  // namespace game::framework::test
