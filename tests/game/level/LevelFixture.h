#pragma once
// A small level for the level-goal tests: a camera, the system object (container, wait service,
// tuning with a target pose, pose check, money, analytics, progression) and a signal recorder,
// in a fresh user data folder. Characters are minimal rigs made of the real character
// components: a root with an IKHandler and, per limb, an attach point and an effector.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "game/character/AttachPoint.h"
#include "game/character/CameraFocusPoint.h"
#include "game/character/CharacterHandler.h"
#include "game/character/EffectorHandler.h"
#include "game/character/IKHandler.h"
#include "game/flow/SceneProgression.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/framework/WaitSystem.h"
#include "game/gameplay/SystemConfigs.h"
#include "game/level/CharacterPosition.h"
#include "game/level/LevelHelper.h"
#include "game/level/RegisterKinds.h"
#include "game/services/AnalyticsHandler.h"
#include "game/services/MoneySystem.h"
#include "tests/engine/platform/TempDataDir.h"

namespace leveltest {

using game::character::BodyPart;
using game::character::CharacterId;
using game::framework::FinishSignal;

// Records the level's signals.
class Recorder : public game::framework::InjectedMono {
 public:
  std::vector<FinishSignal> finishes;
  int starts = 0;
  void OnSyncStart() override {
    SignalBus->Sub<&Recorder::OnFinish>(this);
    SignalBus->Sub<&Recorder::OnStart>(this);
  }
  const char* KindName() const override { return "Recorder"; }

 private:
  void OnFinish(const FinishSignal& s) { finishes.push_back(s); }
  void OnStart(const game::framework::OnStartLevel&) { ++starts; }
};

using Limbs = std::map<BodyPart, glm::vec3>;

// The four limbs of a standing character, world positions relative to where it stands.
inline Limbs StandingLimbs() {
  return {{BodyPart::LeftArm, {0.7f, 1.4f, 0}}, {BodyPart::RightArm, {-0.7f, 1.4f, 0}},
          {BodyPart::LeftLeg, {0.2f, 0, 0}}, {BodyPart::RightLeg, {-0.2f, 0, 0}}};
}

class LevelFixture : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;

  platformtest::TempDataDir dir;
  engine::Engine engine{engine::EngineConfig{dir.Path()}};
  engine::Scene* scene = nullptr;
  std::shared_ptr<game::gameplay::GeneralConfigs> general = std::make_shared<game::gameplay::GeneralConfigs>();
  std::shared_ptr<game::level::CharacterPosition> pose = std::make_shared<game::level::CharacterPosition>();
  engine::render::Camera* camera = nullptr;
  engine::SceneObject* system = nullptr;
  game::level::LevelHelper* helper = nullptr;
  Recorder* recorder = nullptr;

  LevelFixture() {
    game::level::RegisterKinds();
    scene = &engine.Scenes().CreateScene("level");
  }

  // The camera, and the system object first: the container finds its services there.
  void MakeSystem() {
    auto* cam = engine::SceneObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->GetTransform().SetPosition({0, 1, -10});
    camera = cam->AddComponent<engine::render::Camera>();
    auto sys = std::make_unique<engine::SceneObject>("System");
    sys->AddComponent<game::framework::MonoDI>();
    sys->AddComponent<game::framework::WaitSystem>();
    auto* configs = sys->AddComponent<game::gameplay::SystemConfigs>();
    configs->GeneralConfigs = general;
    configs->CharacterPosition = pose;
    configs->AnimationConfigs = std::make_shared<game::gameplay::AnimationConfigs>();
    sys->AddComponent<game::services::MoneySystem>();
    sys->AddComponent<game::services::AnalyticsHandler>();
    sys->AddComponent<game::flow::SceneProgression>();
    system = scene->AddRoot(std::move(sys));
  }

  // The pose check once the characters stand (its Find field sees the characters present at
  // its creation, as in a level loaded whole), then the container's start-up frame.
  // Levels without characters are won at the first check: `withHelper` false leaves it out.
  void Begin(bool withHelper = true) {
    if (withHelper) helper = system->AddComponent<game::level::LevelHelper>();
    recorder = engine::SceneObject::Create("Recorder")->AddComponent<Recorder>();
    Frames(1);
  }

  // A character standing at `at` with the given limbs (world offsets from `at`).
  // `turns`: the character carries its own turn after the final pose (CharacterHandler).
  game::character::IKHandler* MakeCharacter(CharacterId id, glm::vec3 at, const Limbs& limbs = StandingLimbs(),
                                            engine::Transform* parent = nullptr, bool turns = false) {
    auto* root = engine::SceneObject::Create("Character" + std::to_string(static_cast<int>(id)), parent);
    root->GetTransform().SetPosition(at);
    for (const auto& [part, offset] : limbs) {
      auto* point = engine::SceneObject::Create(std::string(game::character::BodyPartName(part)), &root->GetTransform());
      point->GetTransform().SetPosition(at + offset);
      point->AddComponent<game::character::AttachPoint>()->Type = part;
      auto* effector = engine::SceneObject::Create(std::string(game::character::BodyPartName(part)) + "Effector", &root->GetTransform());
      effector->GetTransform().SetPosition(at + offset);
      effector->AddComponent<game::character::EffectorHandler>()->Type = part;
    }
    if (turns) root->AddComponent<game::character::CharacterHandler>();
    auto* ik = root->AddComponent<game::character::IKHandler>();
    ik->CharacterId = id;
    return ik;
  }

  game::character::AttachPoint* Point(game::character::IKHandler* c, BodyPart part) {
    for (auto* p : c->AttachPoints())
      if (p->Type == part) return p;
    return nullptr;
  }

  game::framework::SignalBus& Bus() { return game::framework::MonoDI::Instance()->Bus(); }
  void StartLevel() { Bus().Fire(game::framework::OnStartLevel{}); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kDt);
  }
  void Seconds(float s) { Frames(static_cast<int>(s / kDt + 0.5f)); }
};

}  // namespace leveltest
