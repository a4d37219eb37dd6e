/*
 * Checks the player's balance in MoneySystem together with the copy kept in the engine's settings.
 * A new component reads its starting balance from the store and each successful change is written
 * back at once, which is how the balance reaches the next scene.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "game/services/MoneySystem.h"

using game::services::MoneySystem;

namespace {

class MoneySystemTest : public ::testing::Test {
 protected:
  MoneySystem& Make() { return *engine::SceneObject::Create("System")->AddComponent<MoneySystem>(); }
  // The odd fallback value tells a missing key apart from a stored zero.
  int Stored() { return engine.GetSettings().GetInt("PlayerMoney", -999); }
  engine::Engine engine;
};

TEST_F(MoneySystemTest, EmptyStoreStartsAtZero) {
  auto& money = Make();
  EXPECT_EQ(money.PlayerMoney(), 0);
  EXPECT_TRUE(money.IsPurchasable(0));
  EXPECT_FALSE(money.IsPurchasable(1));
  EXPECT_FALSE(engine.GetSettings().HasKey("PlayerMoney"));
}

// Add refuses zero and negative amounts and stops at the largest int: max - 1 plus 5 gives max.
// Decrement refuses to go below zero but accepts a negative amount, so 20 less -5 gives 25.
TEST_F(MoneySystemTest, OperationsTable) {
  enum Op { Add, Decrement, Set };
  struct Case {
    int start;
    Op op;
    int amount;
    bool result;
    int balance;
  } cases[] = {
      {20, Add, 22, true, 42},     {20, Add, 0, false, 20},         {20, Add, -5, false, 20},
      {20, Decrement, 20, true, 0}, {20, Decrement, 21, false, 20}, {20, Decrement, 0, true, 20},
      {20, Decrement, -5, true, 25}, {20, Set, -3, true, 0},        {20, Set, 7, true, 7},
      {std::numeric_limits<int>::max() - 1, Add, 5, true, std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    // The store must be filled before Make, because the component loads its balance from there.
    engine.GetSettings().SetInt("PlayerMoney", c.start);
    auto& money = Make();
    ASSERT_EQ(money.PlayerMoney(), c.start);
    // Set returns nothing, so the result keeps the true that its rows expect.
    bool result = true;
    if (c.op == Add) result = money.Add(c.amount);
    if (c.op == Decrement) result = money.Decrement(c.amount);
    if (c.op == Set) money.SetPlayerMoney(c.amount);
    EXPECT_EQ(result, c.result) << c.op << " " << c.amount;
    EXPECT_EQ(money.PlayerMoney(), c.balance) << c.op << " " << c.amount;
    EXPECT_EQ(Stored(), c.balance) << "written through at once: " << c.op << " " << c.amount;
  }
}

TEST_F(MoneySystemTest, StoredValueIsTakenAsItIsAndSeenByTheNextScene) {
  engine.GetSettings().SetInt("PlayerMoney", -4);
  EXPECT_EQ(Make().PlayerMoney(), -4);  // loaded without the setter's clamp
  engine.GetSettings().SetInt("PlayerMoney", 10);
  Make().Add(22);
  EXPECT_EQ(Make().PlayerMoney(), 32);  // a later scene's money system reads the new balance
}

}  // namespace
