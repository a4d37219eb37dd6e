/*
 * Checks how AdsSystem passes a request for an ad to its provider and how the answer gets back to
 * the caller. The provider is reached through a static call and is shared by the components of a
 * run, so the fixture resets it around each test. One provider answers inside the call; another
 * stores the completions, which lets the test choose when and in which order they run.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "game/services/AdsSystem.h"
#include "game/services/FakeAdsProvider.h"

using namespace game::services;

namespace {

class AdsSystemTest : public ::testing::Test {
 protected:
  // The provider is static and would otherwise pass from one test to the next, so it is reset on
  // both sides of the test body.
  AdsSystemTest() { AdsSystem::ResetRun(); }
  ~AdsSystemTest() override { AdsSystem::ResetRun(); }
  engine::Engine engine;
};

TEST_F(AdsSystemTest, StubProviderFinishesDuringTheCall) {
  auto* ads = engine::SceneObject::Create("System")->AddComponent<AdsSystem>();
  ASSERT_NE(dynamic_cast<FakeAdsProvider*>(AdsSystem::Provider()), nullptr);
  EXPECT_TRUE(ads->IsAvailable());
  std::vector<bool> results;
  ads->ShowAds([&](bool shown) { results.push_back(shown); });
  EXPECT_EQ(results, std::vector<bool>{true});
  ads->ShowAds(nullptr);  // no completion: nothing to call, nothing fails
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(AdsSystemTest, ProviderIsCreatedOncePerRun) {
  engine::SceneObject::Create("System")->AddComponent<AdsSystem>();
  IAdsProvider* first = AdsSystem::Provider();
  engine::SceneObject::Create("System2")->AddComponent<AdsSystem>();
  EXPECT_EQ(AdsSystem::Provider(), first);
}

// A network that answers later, through the completion it was given.
class LateProvider : public IAdsProvider {
 public:
  void Init() override { ++inits; }
  bool IsAvailable() override { return available; }
  void ShowAds(std::function<void(bool)> onFinish) override { pending.push_back(std::move(onFinish)); }
  int inits = 0;
  bool available = true;
  std::vector<std::function<void(bool)>> pending;
};

class LateAds : public AdsSystem {
 public:
  static inline LateProvider* provider = nullptr;

 protected:
  void Init() override {
    auto p = std::make_unique<LateProvider>();
    // The raw pointer must be taken before the move, which leaves p empty; ownership goes to
    // SetProvider.
    provider = p.get();
    p->Init();
    SetProvider(std::move(p));
  }
};

TEST_F(AdsSystemTest, OverriddenInitChoosesTheNetworkAndLateAnswersArrive) {
  auto* ads = engine::SceneObject::Create("System")->AddComponent<LateAds>();
  ASSERT_NE(LateAds::provider, nullptr);
  EXPECT_EQ(LateAds::provider->inits, 1);
  std::vector<std::string> results;
  ads->ShowAds([&](bool shown) { results.push_back(shown ? "first shown" : "first skipped"); });
  ads->ShowAds([&](bool shown) { results.push_back(shown ? "second shown" : "second skipped"); });
  EXPECT_TRUE(results.empty());
  // Answering the second request first shows that each completion stays tied to its own request.
  LateAds::provider->pending[1](false);
  LateAds::provider->pending[0](true);
  EXPECT_EQ(results, (std::vector<std::string>{"second skipped", "first shown"}));

  LateAds::provider->available = false;
  ads->ShowAds([&](bool shown) { results.push_back(shown ? "third shown" : "third unavailable"); });
  EXPECT_EQ(results.back(), "third unavailable");
  // Still two: the third request was answered with false without reaching the provider's ShowAds.
  EXPECT_EQ(LateAds::provider->pending.size(), 2u);
}

}  // namespace
