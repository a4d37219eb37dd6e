#include "game/gameplay/SystemInput.h"

#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"

namespace game::gameplay {

namespace {

// The wanted component on the first collider of `layerName` that a sphere of `radius` meets on
// the ray from the main camera through the pointer.
template <class T>
T* Pick(float radius, const char* layerName) {
  engine::render::Camera* camera = engine::render::Camera::Main();
  if (!camera) return nullptr;
  const int layer = engine::Layers::NameToLayer(layerName);
  if (layer < 0) return nullptr;
  const engine::render::Ray ray = camera->ScreenPointToRay(engine::Input::Get().MousePosition());
  engine::physics::RaycastHit hit;
  if (!engine::physics::Physics::SphereCast(ray.origin, radius, ray.direction, hit, SystemInput::kPickLength,
                                            1u << layer))
    return nullptr;
  engine::physics::Collider* collider = hit.collider.Get();
  return collider ? collider->GetSceneObject().GetComponent<T>() : nullptr;
}

}  // namespace

void SystemInput::Describe(engine::data::Kind<SystemInput>& k) { (void)framework::Injection(k); }

KatushkaHandler* SystemInput::PickKatushka() { return Pick<KatushkaHandler>(kKatushkaRadius, "Katushka"); }

RopeHead* SystemInput::PickRopeHead() { return Pick<RopeHead>(kRopeHeadRadius, "RopeHead"); }

void SystemInput::OnSyncStart() {
  SignalBus->Sub<&SystemInput::OnStart>(this);
  SignalBus->Sub<&SystemInput::OnFinish>(this);
}

void SystemInput::OnStart(const framework::OnStartLevel&) {
  // One reader at a time: a repeated start would otherwise hand every press over twice.
  _frameTask.Stop();
  _frameTask = StartTask(ReadInput());
}

void SystemInput::OnFinish(const framework::FinishSignal&) { _frameTask.Stop(); }

engine::Task SystemInput::ReadInput() {
  for (;;) {
    Step();
    co_await engine::NextFrame();
  }
}

void SystemInput::Step() {
  const engine::Input& input = engine::Input::Get();
  const bool down = input.GetMouseButtonDown(0);
  const bool up = input.GetMouseButtonUp(0);

  if (down) {
    KatushkaHandler* katushka = PickKatushka();
    if (katushka && katushka->State == KatushkaState::Attached) {
      _activeKatushka = katushka;
      katushka->StartPull();
      _isPull = true;
      return;
    }
  }
  if (up && _isPull) {
    if (_activeKatushka) _activeKatushka->EndPull();
    _activeKatushka = nullptr;
    _isPull = false;
    return;
  }
  if (down) {
    if (RopeHead* head = PickRopeHead()) {
      _activeRopeHead = head;
      head->StartMove();
      _isMoveActive = true;
      return;
    }
  }
  if (up && _isMoveActive) {
    if (_activeRopeHead) _activeRopeHead->EndMove();
    _activeRopeHead = nullptr;
    _isMoveActive = false;
    return;
  }
  if (input.GetMouseButton(0) && _isMoveActive && _activeRopeHead) _activeRopeHead->Move();
}

}  // namespace game::gameplay
