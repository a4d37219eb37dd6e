// Winches that travel round a loop and winches a falling weight pulls, in a small level played
// through the real pointer path.

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RopeLevelFixture.h"
#include "game/gameplay/Counterweight.h"
#include "game/gameplay/WinchLoop.h"

namespace game::gameplay::test {

class WinchLoopTest : public RopeLevelFixture, public ::testing::WithParamInterface<float> {
 protected:
  WinchLoop* loop = nullptr;
  engine::SceneObject* winch = nullptr;

  void BuildLoop() {
    frameDt = GetParam();
    Build(false);
    winch = Spawn(R"({"template": "WinchRig", "name": "Loop", "position": [0, 3, 0],
                     "components": [{"kind": "WinchLoop", "Radius": [1.0, 0.5], "Period": 2.0, "Phase": 0}]})");
    ASSERT_NE(winch, nullptr);
    loop = winch->GetComponent<WinchLoop>();
    ASSERT_NE(loop, nullptr);
  }
  glm::vec3 At() const { return winch->GetTransform().Position(); }
};

// The winch stands still until the level starts; then it runs its ellipse (centre one unit to
// the side of where it stands, semi-axes 1 and 0.5) with the authored period at every frame
// rate, measured from its motion: the times between its upward passes through the centre's
// height and its extent along each axis. Its resting head rides along; the level's end stops it.
TEST_P(WinchLoopTest, RunsItsLoopWithTheAuthoredPeriodAndStopsAtTheEnd) {
  BuildLoop();
  engine::Transform* head = winch->GetTransform().Find("Head");
  ASSERT_NE(head, nullptr);
  const glm::vec3 headOffset = head->Position() - At();
  Frames(30);
  EXPECT_EQ(At(), glm::vec3(0, 3, 0)) << "moved before the level started";

  StartLevel();
  std::vector<double> upward;  // times of upward passes through y = 3
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f, worstHead = 0.0f;
  double lastT = loop->Travelled();
  float lastY = At().y;
  while (loop->Travelled() < 5.0) {
    Frames(1);
    const glm::vec3 p = At();
    const double t = loop->Travelled();
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    if (lastY < 3.0f && p.y >= 3.0f && t > lastT) upward.push_back(lastT + (t - lastT) * (3.0f - lastY) / (p.y - lastY));
    worstHead = std::max(worstHead, glm::distance(head->Position() - p, headOffset));
    lastT = t, lastY = p.y;
  }
  ASSERT_GE(upward.size(), 2u);
  EXPECT_NEAR(upward[1] - upward[0], 2.0, 0.01);
  EXPECT_NEAR(maxX - minX, 2.0f, 0.02f);
  EXPECT_NEAR(maxY - minY, 1.0f, 0.02f);
  EXPECT_NEAR(minX, -2.0f, 0.02f);
  EXPECT_LT(worstHead, 1e-3f) << "the resting head left its winch";

  Bus().Fire(FinishSignal(true, 22, true));
  const glm::vec3 stopped = At();
  Frames(30);
  EXPECT_EQ(At(), stopped);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, WinchLoopTest, ::testing::Values(1.0f / 20.0f, 1.0f / 60.0f, 1.0f / 144.0f));

// A weight hanging from a winch whose head goes onto the left hand.
struct FallCase {
  float mass, drumMass;
};

class CounterweightTest : public RopeLevelFixture, public ::testing::WithParamInterface<FallCase> {
 protected:
  Winch weighted;
  Counterweight* weight = nullptr;

  void BuildWeighted(float mass, float drumMass) {
    Build(false);
    engine::SceneObject* rig = Spawn(R"({"template": "WinchRig", "name": "Weighted", "position": [1.0, 3.2, 0],
        "children": [{"name": "Weight", "position": [0.6, -0.4, 0],
                      "components": [{"kind": "Counterweight", "Mass": )" + std::to_string(mass) +
                                     R"(, "DrumMass": )" + std::to_string(drumMass) + "}]}]}");
    ASSERT_NE(rig, nullptr);
    weighted.handler = rig->GetComponent<KatushkaHandler>();
    weighted.rope = rig->GetComponent<RopeHandler>();
    weighted.head = rig->GetComponentInChildren<RopeHead>();
    weight = rig->GetComponentInChildren<Counterweight>();
    ASSERT_NE(weight, nullptr);
  }
  float Height() const { return weight->GetTransform().Position().y; }
};

// The weight hangs until its winch is pressed with the head cuffed; then it falls from rest with the
// pulley's acceleration g m / (m + M), measured from its heights (a drop of a t^2 / 2), reels the
// rope in by as much as it falls and draws the hand up along the rope, until the strain limit
// holds it: then it hangs still with the rope at the limit, and no limb is torn (one rope).
TEST_P(CounterweightTest, FallsWithThePulleyAccelerationAndPullsTheLimbUntilTheRopeHoldsIt) {
  const FallCase c = GetParam();
  BuildWeighted(c.mass, c.drumMass);
  const float top = Height();
  StartLevel();
  Frames(30);
  EXPECT_EQ(Height(), top) << "fell with no head cuffed";
  AttachPoint* hand = Point(BodyPart::LeftArm);
  const glm::vec3 start = hand->Position();
  DragOnto(weighted, BodyPart::LeftArm);
  Frames(60);
  EXPECT_EQ(Height(), top) << "fell before its winch was pressed";
  const float rest = weighted.handler->GetRope()->RestLength();
  Press(weighted);
  Release(weighted);
  Frames(2);  // a tap is seen at the next fixed step, however short it was
  ASSERT_NE(weight->GetPhase(), Counterweight::Phase::Held);
  const float released = Height() + weight->Dropped();
  const float a = 9.81f * c.mass / (c.mass + c.drumMass);
  // Sampled over the first tenth of a second or so, before the rope can come near its limit.
  FramesUntil([&] { return weight->FallTime() >= 0.1f || weight->GetPhase() != Counterweight::Phase::Falling; }, 60);
  const float t = weight->FallTime();
  ASSERT_GT(t, 0.09f);
  const float fell = released - Height();
  EXPECT_NEAR(fell, 0.5f * a * t * t, 0.01f * 0.5f * a * t * t);
  EXPECT_NEAR(weighted.handler->GetRope()->RestLength(), rest - fell, 0.01f) << "the rope was reeled by other than the fall";

  ASSERT_TRUE(FramesUntil([&] { return weight->GetPhase() != Counterweight::Phase::Falling; }, 600));
  EXPECT_EQ(weight->GetPhase(), Counterweight::Phase::Stalled);
  const float hung = Height();
  Frames(30);
  EXPECT_NEAR(Height(), hung, 1e-4f);
  EXPECT_TRUE(recorder->finishes.empty());
  EXPECT_GT(hand->Position().y, start.y + 0.3f) << "the hand was not drawn up";
}

INSTANTIATE_TEST_SUITE_P(Masses, CounterweightTest,
                         ::testing::Values(FallCase{5.0f, 0.0f}, FallCase{3.0f, 1.0f}, FallCase{1.0f, 3.0f}));

}  // namespace game::gameplay::test
