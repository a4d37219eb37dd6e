// What the ropes and winches show the player: the strain blink, the cuff, the button squash, and
// the body settings copy of the direction point.

#include <glm/geometric.hpp>

#include "engine/physics/Rigidbody.h"
#include "engine/render/Renderer.h"
#include "game/gameplay/ClickAnimation.h"
#include "game/gameplay/DirectionPoint.h"
#include "game/gameplay/HandcuffHandler.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeStrainColor.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace game::gameplay::test {
namespace {

TEST_F(RopeLevelFixture, AStrainedRopeBlinksFullyRedOnceASecond) {
  Build();
  auto* color = left.handler->GetSceneObject().GetComponentInChildren<RopeStrainColor>();
  auto* renderer = color->GetSceneObject().GetComponent<engine::render::Renderer>();
  const glm::vec4 start = color->StartColor();
  const glm::vec4 red{1, 0, 0, 1};
  ASSERT_GT(glm::distance(start, red), 0.5f);
  // Frames at which the shown colour is the strain colour, and whether it went back in between.
  std::vector<int> redFrames;
  bool backBetween = false;
  for (int frame = 0; frame < 200; ++frame) {
    color->UpdateColor(4.0f);  // a pull reports every step
    Frames(1);
    const glm::vec4 shown = renderer->GetMaterial()->Color();
    if (glm::distance(shown, red) < 0.02f) {
      if (redFrames.empty() || frame - redFrames.back() > 5) redFrames.push_back(frame);
    } else if (!redFrames.empty() && glm::distance(shown, start) < 0.02f) {
      backBetween = true;
    }
  }
  ASSERT_GE(redFrames.size(), 2u) << "the blink never reached red";
  EXPECT_NEAR(redFrames[1] - redFrames[0], 60, 2) << "one blink a second";
  EXPECT_TRUE(backBetween) << "the blink goes back to the rope's own colour";
}

// The colour tells the rope's strain as it is now: a rope no pull reports on shows its own
// strain, so once let go it is back to its own colour within the blink's half second and stays
// there, and a rope left slack by a tear does not go on blinking red.
TEST_F(RopeLevelFixture, AStrainColourEndsWithTheStrain) {
  Build();
  StartLevel();
  auto colors = [&] {
    std::vector<std::pair<RopeStrainColor*, engine::render::Renderer*>> out;
    for (const Winch* w : {&left, &near}) {
      auto* color = w->handler->GetSceneObject().GetComponentInChildren<RopeStrainColor>();
      out.push_back({color, color->GetSceneObject().GetComponent<engine::render::Renderer>()});
    }
    return out;
  }();
  // Frames, counting for every rope those in which it showed more than a trace of red.
  auto redFramesOver = [&](int frames) {
    int red = 0;
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      for (auto& [color, renderer] : colors)
        if (glm::distance(renderer->GetMaterial()->Color(), color->StartColor()) > 0.1f) ++red;
    }
    return red;
  };

  // Reported red for a while, as a pull does, then no more: the rope itself is at rest.
  auto& [leftColor, leftRenderer] = colors[0];
  for (int i = 0; i < 80; ++i) {  // the blink takes the strain colour when its red half begins
    leftColor->UpdateColor(3.0f);
    Frames(1);
  }
  ASSERT_GT(glm::distance(leftRenderer->GetMaterial()->Color(), leftColor->StartColor()), 0.1f) << "the blink never went red";
  Frames(35);  // the way back
  EXPECT_EQ(redFramesOver(180), 0) << "the rope went on blinking red after the pull";

  // Held against the short rope until the arm tears: both ropes go slack.
  DragOnto(near, BodyPart::LeftArm);
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  Press(left);
  ASSERT_TRUE(FramesUntil([&] { return !recorder->finishes.empty(); }, 300));
  ASSERT_FALSE(recorder->finishes[0].IsWin);
  Release(left);
  Frames(60);
  for (auto& [color, renderer] : colors) {
    auto* rope = color->GetSceneObject().GetComponentInParent<RopeHandler>();
    EXPECT_LT(rope->RopeStrain(), 1.3f) << "the rope is still strained after the tear";
  }
  EXPECT_EQ(redFramesOver(180), 0) << "a slack rope blinked red after the tear";
}

TEST_F(RopeLevelFixture, ACuffMoveIsReplacedAtItsPerFrameRateNotQueued) {
  animation->HandcuffOpenSpeed = 0.25f;  // a fraction of the way each frame, not scaled by time
  Build();
  HandcuffHandler* cuff = left.head->Handcuff();
  ASSERT_NE(cuff, nullptr);
  cuff->Open();
  Frames(10);
  const float open = cuff->BlendValue();
  ASSERT_LE(open, 0.05f);
  cuff->Close();  // first step at once
  EXPECT_NEAR(cuff->BlendValue(), open + (1.0f - open) * 0.25f, 1e-5f);
  Frames(2);
  cuff->Open();   // replaces the closing...
  cuff->Close();  // ...and is replaced at once: only the last move runs
  float last = cuff->BlendValue();
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    const float now = cuff->BlendValue();
    if (std::abs(1.0f - last) > 0.05f) EXPECT_NEAR(now, last + (1.0f - last) * 0.25f, 1e-5f) << "frame " << i;
    else EXPECT_EQ(now, last) << "the move ends within 0.05 of its target";
    last = now;
  }
  EXPECT_GT(last, 0.95f);
  EXPECT_LT(last, 1.0f);
}

TEST_F(RopeLevelFixture, TheButtonEasesToAnAbsoluteHeldScaleAndBack) {
  animation->ClickSpeed = 6.0f;
  animation->ClickDownSize = 4.0f;
  Build();
  auto* button = engine::SceneObject::Create("Button");
  button->GetTransform().SetLocalScale({1.5f, 2.0f, 0.5f});
  auto* click = button->AddComponent<ClickAnimation>();
  Frames(1);
  EXPECT_FLOAT_EQ(button->GetTransform().LocalScale().y, 2.0f);
  click->ClickDown();
  float y = 2.0f;
  for (int i = 0; i < 3; ++i) {
    Frames(1);
    y += (4.0f - y) * (6.0f * kDt);  // 4 itself, not 4 times the button's own height
    EXPECT_NEAR(button->GetTransform().LocalScale().y, y, 1e-4f);
  }
  Frames(120);
  EXPECT_NEAR(button->GetTransform().LocalScale().y, 4.0f, 1e-3f);
  EXPECT_EQ(button->GetTransform().LocalScale().x, 1.5f);
  EXPECT_EQ(button->GetTransform().LocalScale().z, 0.5f);
  click->ClickUp();
  Frames(120);
  EXPECT_NEAR(button->GetTransform().LocalScale().y, 2.0f, 1e-3f);
  animation->ClickSpeed = 600.0f;  // a rate past one frame's worth jumps, never overshoots
  click->ClickDown();
  Frames(1);
  EXPECT_FLOAT_EQ(button->GetTransform().LocalScale().y, 4.0f);
}

TEST_F(RopeLevelFixture, DirectionPointCopiesABodysSettingsAndResetsThemOnDetach) {
  Build();
  auto* model = engine::SceneObject::Create("Model")->AddComponent<engine::physics::Rigidbody>();
  model->SetMass(7.0f);
  model->SetDrag(0.3f);
  model->SetAngularDrag(0.9f);
  auto* pointObject = engine::SceneObject::Create("Point");
  auto* body = pointObject->AddComponent<engine::physics::Rigidbody>();
  body->SetIsKinematic(true);
  auto* point = pointObject->AddComponent<DirectionPoint>();
  point->Attach(*model);
  EXPECT_EQ(body->Mass(), 7.0f);
  EXPECT_EQ(body->Drag(), 0.3f);
  EXPECT_EQ(body->AngularDrag(), 0.9f);
  EXPECT_TRUE(body->IsKinematic()) << "attaching copies settings, not the body's kind";
  point->Detach();
  EXPECT_EQ(body->Mass(), 1.0f);
  EXPECT_EQ(body->Drag(), 0.0f);
  EXPECT_EQ(body->AngularDrag(), 0.0f);
  EXPECT_FALSE(body->IsKinematic());
}

}  // namespace
}  // namespace game::gameplay::test
