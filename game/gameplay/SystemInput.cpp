#include "game/gameplay/SystemInput.h"

#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "game/framework/GamePause.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/RopeHead.h"
#include "game/util/UiHelper.h"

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
  // The press of the tap that started the level belongs to the start overlay.
  _ignorePress = engine::Input::Get().GetMouseButton(0) || engine::Input::Get().GetMouseButtonDown(0);
  _frameTask = StartTask(ReadInput());
}

void SystemInput::OnFinish(const framework::FinishSignal&) { _frameTask.Stop(); }

engine::Task SystemInput::ReadInput() {
  for (;;) {
    Step();
    co_await engine::NextFrame();
  }
}

void SystemInput::LetGo() {
  if (_isPull) {
    if (_activeKatushka) _activeKatushka->EndPull();
    _activeKatushka = nullptr;
    _isPull = false;
  }
  if (_isMoveActive) {
    if (_activeRopeHead) _activeRopeHead->EndMove();
    _activeRopeHead = nullptr;
    _isMoveActive = false;
  }
}

void SystemInput::Step() {
  const engine::Input& input = engine::Input::Get();
  const bool down = input.GetMouseButtonDown(0);
  const bool up = input.GetMouseButtonUp(0);
  const bool held = input.GetMouseButton(0);
  if (down && up && held) {
    // A release and then a new press in one frame (two quick touches at a low frame rate, say
    // a head let go on a limb and its winch touched at once): the release ends what the last
    // press began, then the new press starts afresh. Taken together, the press would be read
    // while the head was still being dragged, and lost.
    StepPointer(false, true, false);
    StepPointer(true, false, true);
    return;
  }
  StepPointer(down, up, held);
}

void SystemInput::StepPointer(bool down, bool up, bool held) {
  const framework::GamePause* pause = framework::GamePause::Of(*this);
  if (pause && pause->IsPaused()) {
    LetGo();
    // Whatever is pressed during the pause is not the ropes', until it is released.
    _ignorePress = held || down;
    if (up) _ignorePress = false;
    return;
  }
  if (down && util::UiHelper::IsOnUi()) _ignorePress = true;
  if (_ignorePress) {
    // A press that began on the interface (or before the level or the pause): its drag, hold
    // and release are not the ropes'. A press and release inside one frame end it at once.
    if (up || !held) _ignorePress = false;
    return;
  }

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
  if (held && _isMoveActive && _activeRopeHead) _activeRopeHead->Move();
}

}  // namespace game::gameplay
