/*
 * Checks two static pools: Pool, which hands parked objects out first in, first out, and
 * PoolWithSO, which keeps a separate sub-pool for each id address. Handing an object in runs its
 * enter hook and taking it out runs its exit hook. When nothing is parked, Pool returns what the
 * factory makes, without hooks, while PoolWithSO runs a refill that must itself hand objects in
 * under the same id. The pools outlive any single test, so they are emptied around each one.
 */
#include "game/util/Pool.h"

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "game/util/PoolWithSO.h"

namespace game::util {
namespace {

// A pooled component that records its pool hooks and parks its object while pooled.
class Pooled : public engine::Component, public IPoolObject {
 public:
  void OnEnterPool() override {
    ++entered;
    GetSceneObject().SetActive(false);
  }
  void OnExitPool() override {
    ++exited;
    GetSceneObject().SetActive(true);
  }
  int entered = 0;
  int exited = 0;
};

// A plain pooled object, no engine object: its owner keeps it alive while it is parked.
struct Bullet : IPoolObject {
  int entered = 0, exited = 0;
  void OnEnterPool() override { ++entered; }
  void OnExitPool() override { ++exited; }
};

struct Kind {
  std::string name;
};

using KindPool = PoolWithSO<Kind, Pooled>;

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Pool<Pooled>::ForceClearAll();
    KindPool::ForceClearAll();
    _engine.Scenes().CreateScene("pool");
  }
  // Runs before _engine is destroyed, so no static pool is left holding entries for objects of an
  // engine that is gone.
  void TearDown() override {
    Pool<Pooled>::ForceClearAll();
    KindPool::ForceClearAll();
  }
  Pooled* Make(const std::string& name) { return engine::SceneObject::Create(name)->AddComponent<Pooled>(); }

  engine::Engine _engine;
};

TEST_F(PoolTest, ObjectsComeOutInTheOrderTheyWentIn) {
  Pooled* a = Make("a");
  Pooled* b = Make("b");
  Pool<Pooled>::SetInPool(a);
  Pool<Pooled>::SetInPool(b);
  EXPECT_FALSE(a->GetSceneObject().ActiveSelf());
  // Fails the test if it runs, which proves that both objects came from the pool.
  auto never = []() -> Pooled* { ADD_FAILURE() << "factory called with objects pooled"; return nullptr; };
  EXPECT_EQ(Pool<Pooled>::GetFromPool(never), a);
  EXPECT_EQ(Pool<Pooled>::GetFromPool(never), b);
  EXPECT_EQ(a->exited, 1);
  EXPECT_TRUE(a->GetSceneObject().ActiveSelf());
}

TEST_F(PoolTest, HandingInTwiceCallsTheHookTwiceButPoolsOnce) {
  Pooled* a = Make("a");
  Pool<Pooled>::SetInPool(a);
  Pool<Pooled>::SetInPool(a);
  EXPECT_EQ(a->entered, 2);
  EXPECT_EQ(Pool<Pooled>::Count(), 1u);
}

TEST_F(PoolTest, FactoryObjectGetsNoExitHook) {
  Pooled* made = nullptr;
  Pooled* got = Pool<Pooled>::GetFromPool([&] { return made = Make("new"); });
  EXPECT_EQ(got, made);
  EXPECT_EQ(made->exited, 0);
}

TEST_F(PoolTest, ClearCallsNothingAndObjectsDestroyedWhileParkedDropOut) {
  Pooled* a = Make("a");
  Pooled* b = Make("b");
  Pool<Pooled>::SetInPool(a);
  Pool<Pooled>::SetInPool(b);
  _engine.Destroy(&a->GetSceneObject());
  // a went in first but was destroyed while parked, so the pool passes over it and b is next.
  EXPECT_EQ(Pool<Pooled>::GetFromPool([] { return nullptr; }), b);

  Pool<Pooled>::SetInPool(b);
  Pool<Pooled>::ForceClearAll();
  // b was handed in twice and taken out once; a hook run by the clearing would show up here as a
  // further exit.
  EXPECT_EQ(b->exited, 1);
  EXPECT_EQ(b->entered, 2);
  EXPECT_EQ(Pool<Pooled>::GetFromPool([] { return nullptr; }), nullptr);
}

TEST_F(PoolTest, SubPoolsAreKeptApartByIdIdentity) {
  const Kind crate{"crate"};
  const Kind sameName{"crate"};
  Pooled* a = Make("a");
  KindPool::SetInPool(&crate, a);
  int refills = 0;
  Pooled* fresh = nullptr;
  // An id of equal content is another sub-pool: the refill runs and hands in a new object.
  Pooled* got = KindPool::GetFromPool(&sameName, [&] {
    ++refills;
    // The refill has to park the object under the id being asked for. It then leaves through the
    // pool like any other, which is why it has one enter and one exit, unlike an object from
    // Pool's factory.
    KindPool::SetInPool(&sameName, fresh = Make("fresh"));
  });
  EXPECT_EQ(refills, 1);
  EXPECT_EQ(got, fresh);
  EXPECT_EQ(fresh->entered, 1);
  EXPECT_EQ(fresh->exited, 1);
  EXPECT_EQ(KindPool::GetFromPool(&crate, [&] { ++refills; }), a);
  EXPECT_EQ(refills, 1);
}

TEST_F(PoolTest, EmptySubPoolIsRefilledAndAFailedRefillIsReported) {
  const Kind crate{"crate"};
  KindPool::SetInPool(&crate, Make("a"));
  // Takes the only object and leaves the sub-pool present but empty, a different case from an id
  // never seen.
  KindPool::GetFromPool(&crate, [] {});
  int refills = 0;
  EXPECT_NE(KindPool::GetFromPool(&crate, [&] { ++refills; KindPool::SetInPool(&crate, Make("b")); }), nullptr);
  EXPECT_EQ(refills, 1);

  engine::LogCapture log;
  const Kind unknown{"unknown"};
  EXPECT_EQ(KindPool::GetFromPool(&unknown, [&] { ++refills; }), nullptr);
  EXPECT_EQ(refills, 3);  // once for the missing sub-pool, once more because it is still empty
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "left no object"));
}

TEST(PlainPool, PoolsAnyPoolObjectInOrderAndOnce) {
  // No fixture clears the pools here, so the test does it itself.
  Pool<Bullet>::ForceClearAll();
  Bullet a, b, made;
  Pool<Bullet>::SetInPool(&a);
  Pool<Bullet>::SetInPool(&b);
  Pool<Bullet>::SetInPool(&a);  // handed in twice: hooked twice, parked once
  EXPECT_EQ(a.entered, 2);
  EXPECT_EQ(Pool<Bullet>::Count(), 2u);
  auto factory = [&made] { return &made; };
  EXPECT_EQ(Pool<Bullet>::GetFromPool(factory), &a);
  EXPECT_EQ(Pool<Bullet>::GetFromPool(factory), &b);
  EXPECT_EQ(Pool<Bullet>::GetFromPool(factory), &made);
  EXPECT_EQ(a.exited, 1);
  EXPECT_EQ(made.exited, 0);  // made by the factory, never parked

  Kind heavy, light;
  using BulletKinds = PoolWithSO<Kind, Bullet>;
  BulletKinds::ForceClearAll();
  BulletKinds::SetInPool(&heavy, &a);
  BulletKinds::SetInPool(&light, &b);
  EXPECT_EQ(BulletKinds::GetFromPool(&light, [] { ADD_FAILURE() << "refill with one parked"; }), &b);
  EXPECT_EQ(BulletKinds::GetFromPool(&light, [&] { BulletKinds::SetInPool(&light, &made); }), &made);
  EXPECT_EQ(BulletKinds::Count(&heavy), 1u);
  // a is still parked under heavy and lives on this stack frame, so the static pool must let go of
  // it before the test returns.
  BulletKinds::ForceClearAll();
}

}  // namespace
}  // namespace game::util
