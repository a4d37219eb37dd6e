#pragma once
// The tap-to-start overlay that opens every level. From the second frame on it shows its
// overlay; the first release of the pointer anywhere but on a control of the user interface
// (while IsTap is set) announces the start of play with OnStartLevel, hides the overlay and
// switches the menu's own object off, so the level starts exactly once. Input, the pose check,
// the tutorial and the level's panels all wait for that signal.

#include <functional>

#include "engine/core/Ref.h"
#include "engine/core/Task.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"

namespace game::flow {

class StartMenu : public framework::InjectedMono {
 public:
  bool IsTap = true;  // authored: releases start the level while true

  // Starts the level (the per-frame check calls it; a control may too).
  void OnClick();

  const char* KindName() const override { return "StartMenu"; }
  static void Describe(engine::data::Kind<StartMenu>& k);

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Task ShowRoutine();
  engine::Task SquashRoutine(std::function<void()> callBack);
  void StartLevel();

  engine::Ref<engine::SceneObject> _view;
};

}  // namespace game::flow
