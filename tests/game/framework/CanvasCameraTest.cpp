// The canvas camera holder and the component that hands its camera to a canvas.

#include "game/framework/CameraHandler.h"
#include "game/framework/InjectCameraInCanvas.h"
#include "tests/game/framework/FrameworkFixture.h"

namespace game::framework::test {
namespace {

TEST_F(FrameworkFixture, CanvasTakesTheCameraOfTheScenesCameraHolder) {
  MakeSystem();
  auto camObject = Detached("Main Camera");
  auto* camera = camObject->AddComponent<engine::render::Camera>();
  auto* holder = camObject->AddComponent<CameraHandler>();
  Place(std::move(camObject));
  auto ui = Detached("Canvas");
  auto* canvas = ui->AddComponent<engine::ui::Canvas>();
  ui->AddComponent<InjectCameraInCanvas>();
  Place(std::move(ui));
  EXPECT_EQ(holder->Camera.Get(), camera);
  EXPECT_FALSE(canvas->worldCamera);  // set in step 1
  Frames(1);
  EXPECT_EQ(canvas->worldCamera.Get(), camera);
}

}  // namespace
}  // namespace game::framework::test
