#pragma once
// A small scene for framework tests: an engine, one live scene and a system object carrying
// MonoDI and WaitSystem, plus a journal that test components write their calls into.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/MonoDI.h"
#include "game/framework/RegisterKinds.h"
#include "game/framework/SignalBus.h"
#include "game/framework/Signals.h"
#include "game/framework/WaitSystem.h"

namespace game::framework::test {

// What test components did, in order.
struct Journal {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  static Journal*& Current() {
    static Journal* current = nullptr;
    return current;
  }
};

inline void Note(const std::string& line) {
  if (Journal* j = Journal::Current()) j->Add(line);
}

// An injected component that notes its three steps as "<object>.1", ".2", ".3", ".3end".
class Probe : public InjectedMono {
 public:
  std::function<void(Probe&)> onStep1, onStep2;
  bool failInStep1 = false;

  void OnSyncStart() override {
    Note(Name() + ".1");
    if (failInStep1) throw engine::Error(Name() + " failed in step 1");
    if (onStep1) onStep1(*this);
  }
  void OnSyncAfterStart() override {
    Note(Name() + ".2");
    if (onStep2) onStep2(*this);
  }
  engine::Task OnSyncLastCallRoutine() override {
    Note(Name() + ".3");
    co_await engine::NextFrame();
    Note(Name() + ".3end");
  }
  const char* KindName() const override { return "Probe"; }
};

struct FrameworkFixture : ::testing::Test {
  engine::Engine engine;
  engine::Scene* scene = nullptr;
  Journal journal;

  FrameworkFixture() {
    RegisterKinds();
    engine::data::ComponentRegistry::Instance().Add<Probe, InjectedMono>("Probe");
    scene = &engine.Scenes().CreateScene("test");
    Journal::Current() = &journal;
  }
  ~FrameworkFixture() override { Journal::Current() = nullptr; }

  // Builds an object outside the scene; Place() puts it in and runs its creation hooks.
  static std::unique_ptr<engine::SceneObject> Detached(const std::string& name) {
    return std::make_unique<engine::SceneObject>(name);
  }
  engine::SceneObject* Place(std::unique_ptr<engine::SceneObject> object, engine::SceneObject* parent = nullptr) {
    if (parent) return parent->AddChild(std::move(object));
    return scene->AddRoot(std::move(object));
  }

  // The system object: MonoDI and WaitSystem, with optional extra components added by `fill`.
  engine::SceneObject* MakeSystem(const std::function<void(engine::SceneObject&)>& fill = {}) {
    auto sys = Detached("System");
    sys->AddComponent<MonoDI>();
    sys->AddComponent<WaitSystem>();
    if (fill) fill(*sys);
    return Place(std::move(sys));
  }

  MonoDI& Container() {
    MonoDI* di = MonoDI::Instance();
    EXPECT_NE(di, nullptr);
    return *di;
  }

  // A probe on its own new root object, created live (its registration runs inside the call).
  template <class T = Probe, class F = std::nullptr_t>
  T* Spawn(const std::string& name, F before = nullptr) {
    auto obj = Detached(name);
    T* c = obj->AddComponent<T>();
    if constexpr (!std::is_same_v<F, std::nullptr_t>) before(*c);
    Place(std::move(obj));
    return c;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(1.0f / 60.0f);
  }
};

}  // namespace game::framework::test
