// Winches that travel round a loop, in a small level played through the real pointer path.

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "RopeLevelFixture.h"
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

}  // namespace game::gameplay::test
