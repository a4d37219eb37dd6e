#pragma once
// A small level for the rope tests: a camera, the system object, an input reader, one character
// and three winches built from the shipped object templates, driven by scripted pointer input.
//
// Layout (world units, the camera at z = -10 looking along +z): the character stands at the
// origin facing the camera with its feet on the ground (y = -1.7), so its right hand is at
// x = -0.7 and its left hand at x = +0.7, both at y = -0.33. Winch "Left" hangs up left, winch
// "Right" up right, winch "Near" sits just beside the left hand with a short rope.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/Assets.h"
#include "engine/data/SceneFile.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "game/character/AttachPoint.h"
#include "game/character/IKHandler.h"
#include "game/character/RegisterKinds.h"
#include "game/framework/MonoDI.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/framework/WaitSystem.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/KatushksSystem.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/gameplay/SystemConfigs.h"
#include "game/gameplay/SystemInput.h"

namespace game::gameplay::test {

using character::AttachPoint;
using character::BodyPart;
using character::IKHandler;
using framework::FinishSignal;

// Records every FinishSignal and OnAttachRope fired on the level's bus.
class SignalRecorder : public framework::InjectedMono {
 public:
  std::vector<FinishSignal> finishes;
  int attaches = 0;
  void OnSyncStart() override {
    SignalBus->Sub<&SignalRecorder::OnFinish>(this);
    SignalBus->Sub<&SignalRecorder::OnAttach>(this);
  }
  const char* KindName() const override { return "SignalRecorder"; }

 private:
  void OnFinish(const FinishSignal& s) { finishes.push_back(s); }
  void OnAttach(const framework::OnAttachRope&) { ++attaches; }
};

struct Winch {
  KatushkaHandler* handler = nullptr;
  RopeHead* head = nullptr;
  RopeHandler* rope = nullptr;
  KatushkaState State() const { return handler->State; }
  float Strain() const { return rope->RopeStrain(); }
};

class RopeLevelFixture : public ::testing::Test {
 protected:
  static constexpr float kDt = 1.0f / 60.0f;
  float frameDt = kDt;  // the frame time Frames plays at

  engine::Engine engine;
  engine::Scene* scene = nullptr;
  std::shared_ptr<GeneralConfigs> general = std::make_shared<GeneralConfigs>();
  std::shared_ptr<AnimationConfigs> animation = std::make_shared<AnimationConfigs>();
  engine::render::Camera* camera = nullptr;
  engine::SceneObject* system = nullptr;
  SystemInput* input = nullptr;
  SignalRecorder* recorder = nullptr;
  IKHandler* character = nullptr;
  KatushksSystem* winches = nullptr;
  Winch left, right, near;
  // Runs after the character is built and before the winches (their heads gather the attach
  // points that exist when they are created).
  std::function<void()> beforeWinches;
  // More winches, by name and place, built with the others (a test's own layout).
  std::vector<std::pair<std::string, glm::vec3>> extraRigs;

  RopeLevelFixture() {
    character::RegisterKinds();
    engine::data::ComponentRegistry::Instance().Add<SignalRecorder, framework::InjectedMono>("SignalRecorder");
    engine::data::Assets::SetRoot(std::string(ROPEPOSE_SOURCE_DIR) + "/assets");
    scene = &engine.Scenes().CreateScene("rope level");
  }

  // Builds the level; `withNear` adds the short-rope winch beside the left hand.
  void Build(bool withNear = true) {
    auto* cam = engine::SceneObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->GetTransform().SetPosition({0, 0, -10});
    camera = cam->AddComponent<engine::render::Camera>();

    // The container finds its services on the system object, so it comes first.
    auto sys = std::make_unique<engine::SceneObject>("System");
    sys->AddComponent<framework::MonoDI>();
    sys->AddComponent<framework::WaitSystem>();
    auto* configs = sys->AddComponent<SystemConfigs>();
    configs->GeneralConfigs = general;
    configs->AnimationConfigs = animation;
    system = scene->AddRoot(std::move(sys));

    input = engine::SceneObject::Create("Input")->AddComponent<SystemInput>();
    recorder = engine::SceneObject::Create("Recorder")->AddComponent<SignalRecorder>();
    character = Spawn(R"({"template": "Character", "position": [0, -1.7, 0]})")->GetComponent<IKHandler>();
    if (beforeWinches) beforeWinches();
    // The group is built with its winches, as a level file has it: the coordinator gathers the
    // winches below it when it is created.
    std::string winchList = Rig("Left", {-2.5f, 2.5f, 0.0f}) + "," + Rig("Right", {2.5f, 2.5f, 0.0f});
    if (withNear) winchList += "," + Rig("Near", {1.3f, 0.1f, 0.0f});
    for (const auto& [name, at] : extraRigs) winchList += "," + Rig(name, at);
    auto* group = Spawn(R"({"template": "WinchGroup", "children": [)" + winchList + "]}");
    winches = group->GetComponent<KatushksSystem>();
    left = Find(group, "Left");
    right = Find(group, "Right");
    if (withNear) near = Find(group, "Near");
    Frames(1);  // the container's start-up
  }

  engine::SceneObject* Spawn(const std::string& json, engine::SceneObject* parent = nullptr) {
    std::string error;
    engine::SceneObject* o = engine::data::InstantiateText(json, parent ? &parent->GetTransform() : nullptr, &error);
    EXPECT_NE(o, nullptr) << error;
    return o;
  }

  static std::string Rig(const std::string& name, glm::vec3 at) {
    return R"({"template": "WinchRig", "name": ")" + name + R"(", "position": [)" + std::to_string(at.x) + "," +
           std::to_string(at.y) + "," + std::to_string(at.z) + "]}";
  }

  static Winch Find(engine::SceneObject* group, const std::string& name) {
    Winch w;
    engine::Transform* t = group->GetTransform().Find(name);
    EXPECT_NE(t, nullptr) << name;
    if (!t) return w;
    w.handler = t->Owner().GetComponent<KatushkaHandler>();
    w.rope = t->Owner().GetComponent<RopeHandler>();
    w.head = t->Owner().GetComponentInChildren<RopeHead>();
    return w;
  }

  void StartLevel() { Bus().Fire(framework::OnStartLevel{}); }
  framework::SignalBus& Bus() { return framework::MonoDI::Instance()->Bus(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(frameDt);
  }
  // Frames until `done` holds (at most `limit`); true when it did.
  template <class F>
  bool FramesUntil(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine.Frame(frameDt);
    }
    return done();
  }

  glm::vec2 Screen(const glm::vec3& world) const { return glm::vec2(camera->WorldToScreenPoint(world)); }

  AttachPoint* Point(BodyPart part) const {
    for (AttachPoint* p : character->AttachPoints())
      if (p->Type == part) return p;
    return nullptr;
  }

  // Presses on the head, drags it toward `target` for `frames` frames and releases.
  void Drag(const Winch& w, const glm::vec3& target, int frames = 20) {
    auto& in = engine.GetInput();
    in.QueuePress(Screen(w.head->GetTransform().Position()));
    Frames(1);
    for (int i = 0; i < frames; ++i) {
      in.QueueMove(Screen(target));
      Frames(1);
    }
    in.QueueRelease(Screen(target));
    Frames(1);
  }
  void DragOnto(const Winch& w, BodyPart part) { Drag(w, Point(part)->Position()); }

  void Press(const Winch& w) {
    engine.GetInput().QueuePress(Screen(w.handler->GetTransform().Position()));
    Frames(1);
  }
  void Release(const Winch& w) {
    engine.GetInput().QueueRelease(Screen(w.handler->GetTransform().Position()));
    Frames(1);
  }
  // Holds the winch until its pull task ends (or `limit` frames pass), then lets go.
  void HoldUntilStopped(const Winch& w, int limit = 600) {
    Press(w);
    FramesUntil([&] { return !w.handler->IsPulling(); }, limit);
    Release(w);
  }
};

}  // namespace game::gameplay::test
