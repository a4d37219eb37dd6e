/*
 * Pins down the small helpers for lists, queues and vectors, mostly with plain values and no
 * scene. The points that callers can depend on are the meaning of the indices in Move, the stable
 * order of the sorts, and the exceptions for bad or empty input. The random helpers draw from the
 * engine's generator and the distance sort works on scene objects, so those tests create an engine
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "game/util/ListExtensionMethods.h"
#include "game/util/QueueExtensionMethods.h"
#include "game/util/VectorExtensionMethods.h"

using namespace game::util;
using L = ListExtensionMethods;

// The target index counts positions in the list before the item is taken out. Moving 'b' from 1 to
// 3 puts it in front of 'd', which gives a c b d e. A target of 5, the size of the list, appends,
// and moving 2 to 3 changes nothing.
TEST(ListMove, Table) {
  struct Case {
    int from, to;
    std::vector<char> out;
  };
  const std::vector<char> start{'a', 'b', 'c', 'd', 'e'};
  for (const Case& c : {Case{1, 3, {'a', 'c', 'b', 'd', 'e'}}, Case{3, 1, {'a', 'd', 'b', 'c', 'e'}},
                        Case{0, 5, {'b', 'c', 'd', 'e', 'a'}}, Case{4, 0, {'e', 'a', 'b', 'c', 'd'}},
                        Case{2, 2, {'a', 'b', 'c', 'd', 'e'}}, Case{2, 3, {'a', 'b', 'c', 'd', 'e'}}}) {
    std::vector<char> list = start;
    L::Move(list, c.from, c.to);
    EXPECT_EQ(list, c.out) << c.from << " -> " << c.to;
  }
  std::vector<char> byItem = start;
  // The item is looked up by value: 'b' is at index 1, so the result is that of moving 1 to 3.
  L::Move(byItem, 'b', 3);
  EXPECT_EQ(byItem, (std::vector<char>{'a', 'c', 'b', 'd', 'e'}));
}

TEST(ListMove, BadIndicesThrowAndKeepTheList) {
  const std::vector<std::string> start{"a", "b", "c"};
  std::vector<std::string> list = start;
  // With three items the source may be 0 to 2 and the target 0 to 3. An item that is not in the
  // list gives a different exception type from a bad index.
  EXPECT_THROW(L::Move(list, 3, 0), std::out_of_range);
  EXPECT_THROW(L::Move(list, -1, 0), std::out_of_range);
  EXPECT_THROW(L::Move(list, 0, 4), std::out_of_range);
  EXPECT_THROW(L::Move(list, 1, -1), std::out_of_range);
  EXPECT_THROW(L::Move(list, std::string("z"), 0), std::invalid_argument);
  // The checks come before the change, so the list is still whole after the five failed calls.
  EXPECT_EQ(list, start);
}

TEST(ListSorts, ByAxisKeepingEqualKeysInOrder) {
  // Equal keys are told apart by their other components.
  auto list = std::make_shared<std::vector<glm::vec3>>(std::vector<glm::vec3>{
      {2, 1, 0}, {1, 2, 1}, {2, 0, 2}, {1, 1, 3}, {0, 2, 4}, {2, 1, 5}});
  const auto original = *list;

  auto byX = L::SortListV3X(list);
  // Compares pointers, not contents: the sorted result is a separate list.
  EXPECT_NE(byX, list);
  // The three entries with x = 2 keep their original order, seen in their z values 0, 2, 5.
  EXPECT_EQ(*byX, (std::vector<glm::vec3>{{0, 2, 4}, {1, 2, 1}, {1, 1, 3}, {2, 1, 0}, {2, 0, 2}, {2, 1, 5}}));
  auto byY = L::SortListV3Y(list);
  EXPECT_EQ(*byY, (std::vector<glm::vec3>{{2, 0, 2}, {2, 1, 0}, {1, 1, 3}, {2, 1, 5}, {1, 2, 1}, {0, 2, 4}}));
  // In the source, z equals the position in the list, so sorting the x-sorted list by z must bring
  // back the original.
  auto byZ = L::SortListV3Z(byX);
  EXPECT_EQ(*byZ, original);
  EXPECT_EQ(*list, original);  // the given list is left as it was
}

// With fewer than two entries there is nothing to sort and the given pointer itself is returned. A
// caller that changes such a result also changes its source list.
TEST(ListSorts, ShortListsComeBackAsTheSameList) {
  auto one = std::make_shared<std::vector<glm::vec3>>(std::vector<glm::vec3>{{1, 2, 3}});
  EXPECT_EQ(L::SortListV3X(one), one);
  EXPECT_EQ(L::SortListV3Y(one), one);
  auto none = std::make_shared<std::vector<glm::vec3>>();
  EXPECT_EQ(L::SortListV3Z(none), none);
}

TEST(ListSorts, ByDistanceKeepsEqualDistancesInOrder) {
  engine::Engine engine;
  // The objects are created in this scene, so it has to come first.
  engine.Scenes().CreateScene("t");
  auto make = [](const char* name, glm::vec3 p) {
    auto* o = engine::SceneObject::Create(name);
    o->GetTransform().SetPosition(p);
    return o;
  };
  auto* far = make("far", {0, 0, 9});
  auto* eastTwo = make("eastTwo", {2, 0, 0});
  auto* near = make("near", {0, 1, 0});
  auto* westTwo = make("westTwo", {-2, 0, 0});
  const std::vector<engine::SceneObject*> objects{far, eastTwo, near, westTwo};
  // The distances are 9, 2, 1 and 2; eastTwo stays before westTwo because it came first in the
  // input.
  EXPECT_EQ(L::SortByDistance(objects, glm::vec3(0)),
            (std::vector<engine::SceneObject*>{near, eastTwo, westTwo, far}));
}

TEST(ListRandom, PicksFollowTheEngineSeed) {
  // Returns one flat list per seed: entries 0 to 19 are picks, 20 to 29 the shuffled list, 30 the
  // removed item and 31 the size after the removal.
  auto picks = [](uint64_t seed) {
    engine::EngineConfig config;
    config.seed = seed;
    engine::Engine engine(config);
    std::vector<int> list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int> out;
    for (int i = 0; i < 20; ++i) out.push_back(L::GetRandomItem(list));
    L::ShuffleList(list);
    out.insert(out.end(), list.begin(), list.end());
    out.push_back(L::RemoveRandomItem(list));
    out.push_back(static_cast<int>(list.size()));
    return out;
  };
  const auto a = picks(7);
  EXPECT_EQ(a, picks(7));
  EXPECT_NE(a, picks(8));
  // Every pick is in range, the shuffle is a permutation and a removal shortens the list.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(a[i] >= 0 && a[i] < 10);
  // Takes the ten shuffled values. They must differ from the starting order but match it once
  // sorted, so no value is lost or doubled.
  std::vector<int> shuffled(a.begin() + 20, a.begin() + 30);
  EXPECT_NE(shuffled, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(a.back(), 9);

  std::vector<int> empty;
  EXPECT_THROW(L::GetRandomItem(empty), std::out_of_range);
  EXPECT_THROW(L::RemoveRandomItem(empty), std::out_of_range);
}

TEST(ListRandom, EveryIndexCanComeUp) {
  engine::Engine engine;
  std::vector<char> list{'a', 'b', 'c', 'd'};
  std::vector<int> seen(4, 0);
  for (int i = 0; i < 400; ++i) ++seen[L::GetRandomItem(list) - 'a'];
  // 400 draws over four items average 100 each; the limit of 50 leaves wide room for chance.
  for (int n : seen) EXPECT_GT(n, 50);
}

TEST(QueueExtensions, ToQueueAppendsInListOrder) {
  std::queue<int> q;
  q.push(1);
  QueueExtensionMethods::ToQueue(q, std::vector<int>{2, 3});
  std::vector<int> out;
  // A std::queue cannot be iterated, so it is emptied from the front to read its order.
  for (; !q.empty(); q.pop()) out.push_back(q.front());
  EXPECT_EQ(out, (std::vector<int>{1, 2, 3}));
}

TEST(VectorExtensions, ComponentsMidpointsAndClosest) {
  using V = VectorExtensionMethods;
  const glm::vec3 v(1, 2, 3);
  EXPECT_EQ(V::ToVector2(v), glm::vec2(1, 2));
  EXPECT_EQ(V::ToVector3(glm::vec2(1, 2), 5), glm::vec3(1, 2, 5));
  EXPECT_EQ(V::SetX(v, 9), glm::vec3(9, 2, 3));
  EXPECT_EQ(V::SetY(v, 9), glm::vec3(1, 9, 3));
  EXPECT_EQ(V::SetZ(v, 9), glm::vec3(1, 2, 9));
  EXPECT_EQ(V::SetX(glm::vec2(1, 2), 9), glm::vec2(9, 2));
  EXPECT_EQ(V::SetY(glm::vec2(1, 2), 9), glm::vec2(1, 9));
  EXPECT_EQ(V::AddX(v, 1), glm::vec3(2, 2, 3));
  EXPECT_EQ(V::AddY(v, 1), glm::vec3(1, 3, 3));
  EXPECT_EQ(V::AddZ(v, 1), glm::vec3(1, 2, 4));
  EXPECT_EQ(V::AddX(glm::vec2(1, 2), 1), glm::vec2(2, 2));
  EXPECT_EQ(V::AddY(glm::vec2(1, 2), 1), glm::vec2(1, 3));
  EXPECT_EQ(V::GetMidPoint(glm::vec3(0, 0, 0), glm::vec3(2, 4, -6)), glm::vec3(1, 2, -3));
  EXPECT_FLOAT_EQ(V::GetDistanceTo(glm::vec3(0), glm::vec3(3, 4, 0)), 5.0f);

  const std::vector<glm::vec3> points{{5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 3, 0}};
  // From x = 0.2 the point at 1 is 0.8 away and the point at -1 is 1.2 away, so this case has a
  // clear winner.
  EXPECT_EQ(V::GetClosest(glm::vec3(0.2f, 0, 0), points), glm::vec3(1, 0, 0));
  EXPECT_EQ(V::GetClosest(glm::vec3(0), points), glm::vec3(1, 0, 0));  // a tie goes to the first
  EXPECT_THROW(V::GetClosest(glm::vec3(0), {}), std::invalid_argument);
}
