/*
 * Builds a small game screen and a two-burst win effect from scene text, then checks what the
 * level's signals do to them. Each test calls Build, starts the level and fires a FinishSignal on
 * the bus. It then reads the view's active flag and the particle systems through pointers that
 * Build stored. Pictures are checked through a PNG written to the test's own folder.
 */
#include "engine/anim/ParticleSystem.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "game/level/GameUi.h"
#include "game/level/PlayWinParticles.h"
#include "tests/game/level/LevelFixture.h"

using namespace leveltest;

namespace {

class GameUiTest : public LevelFixture {
 protected:
  engine::SceneObject* view = nullptr;
  engine::ui::RawImage* picture = nullptr;
  // Filled by Build and not owned here: the systems belong to the children of the WinFx object.
  std::vector<engine::anim::ParticleSystem*> particles;

  // A separate step rather than the constructor, so that a test can first set the pose picture or
  // a player setting. It returns void because ASSERT macros need that.
  void Build() {
    MakeSystem();
    std::string error;
    // The overlay is authored visible: the game screen hides it until the tap to start.
    auto* screen = engine::data::InstantiateText(R"({"name": "GameScreen", "components": [
        {"kind": "Canvas"}, {"kind": "GameUi", "_view": {"$ref": "view"}, "_rawImage": {"$ref": "view/Pose"}}],
      "children": [{"id": "view", "name": "View", "children": [{"name": "Pose", "components": [{"kind": "RawImage"}]}]}]})",
                                                 nullptr, &error);
    ASSERT_NE(screen, nullptr) << error;
    view = &screen->GetTransform().Find("View")->Owner();
    picture = view->GetComponentInChildren<engine::ui::RawImage>();
    auto* fx = engine::data::InstantiateText(R"({"name": "WinFx", "components": [{"kind": "PlayWinParticles"}],
      "children": [{"name": "Left", "components": [{"kind": "ParticleSystem", "Count": 5}]},
                   {"name": "Right", "components": [{"kind": "ParticleSystem", "Count": 7}]}]})",
                                             nullptr, &error);
    ASSERT_NE(fx, nullptr) << error;
    particles = fx->GetComponentsInChildren<engine::anim::ParticleSystem>(true);
    // Comes last, when the screen and the effect both exist.
    Begin(false);
  }
};

TEST_F(GameUiTest, ShownDuringPlayWithThePosePicture) {
  const std::string png = dir.Path() + "/pose.png";
  // 3 x 2 pixels of 4 bytes make 24 bytes, each 200; the width of 3 identifies the picture below.
  std::vector<unsigned char> rgba(3 * 2 * 4, 200);
  std::string error;
  ASSERT_TRUE(engine::render::WritePng(png, 3, 2, rgba.data(), error)) << error;
  // Authored pictures are asset paths: the test's folder plays the assets folder.
  engine::data::Assets::SetRoot(dir.Path());
  pose->PositionImage = "pose.png";
  Build();

  EXPECT_FALSE(view->ActiveSelf());
  ASSERT_NE(picture->Texture(), nullptr);
  EXPECT_EQ(picture->Texture()->Width(), 3);
  StartLevel();
  EXPECT_TRUE(view->ActiveSelf());
  // No frame runs before the checks, so hiding the view and emitting the bursts must both happen
  // within Fire.
  Bus().Fire(FinishSignal{true, 22, true});
  EXPECT_FALSE(view->ActiveSelf());
  for (auto* p : particles) EXPECT_TRUE(p->IsPlaying());
  EXPECT_EQ(particles[0]->ParticleCount() + particles[1]->ParticleCount(), 12u) << "every particle of both bursts";
}

// Reduced motion: a quarter of each burst, at least one particle (5 and 7 give 1 and 1).
TEST_F(GameUiTest, ReducedMotionPlaysFewerWinParticles) {
  engine.GetSettings().SetInt("ReducedMotion", 1);
  Build();
  StartLevel();
  Bus().Fire(FinishSignal{true, 22, true});
  // Without this count, the loop below would pass on an empty list.
  ASSERT_EQ(particles.size(), 2u);
  for (auto* p : particles) EXPECT_EQ(p->ParticleCount(), 1u);
}

TEST_F(GameUiTest, ALostLevelHidesTheScreenAndPlaysNoParticles) {
  Build();
  StartLevel();
  Bus().Fire(FinishSignal{false, 0, false});
  EXPECT_FALSE(view->ActiveSelf());
  for (auto* p : particles) EXPECT_FALSE(p->IsPlaying());
  // A win signal after the loss celebrates nothing.
  Bus().Fire(FinishSignal{true, 22, true});
  // Two frames give a delayed burst the chance to show itself.
  Frames(2);
  for (auto* p : particles) EXPECT_FALSE(p->IsPlaying());
}

}  // namespace
