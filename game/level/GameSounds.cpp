/*
 * Turns signals, button taps and winch states into sounds. Start-up gathers the winches, hooks the
 * buttons and subscribes to the attach and finish signals. From then on LateUpdate compares each
 * winch's state with the one it saw last, so single sounds play on a change, while the winch loop
 * is remixed from the rope's strain for as long as the pull lasts.
 */
#include "game/level/GameSounds.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Button.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/gameplay/KatushkaHandler.h"
#include "game/gameplay/KatushksSystem.h"
#include "game/gameplay/RopeHandler.h"
#include "game/gameplay/SystemConfigs.h"
#include "game/services/SoundHandler.h"

namespace game::level {

using services::SoundHandler;
using gameplay::KatushkaState;

void GameSounds::Describe(engine::data::Kind<GameSounds>& k) {
  k.Field("WarnInterval", &GameSounds::WarnInterval);
  k.Field("WinchVolume", &GameSounds::WinchVolume);
  (void)framework::Injection(k);
}

void GameSounds::OnSyncStart() {
  SoundHandler::UpdateMusic();  // the music runs on from scene to scene
  engine::Scene* scene = GetSceneObject().GetScene();
  if (!scene) return;
  // Winches and buttons are scene content: gathered once, at start-up.
  for (auto* handler : scene->FindAll<gameplay::KatushkaHandler>(true)) {
    Winch w;
    w.handler = engine::Ref<gameplay::KatushkaHandler>(handler);
    w.rope = engine::Ref<gameplay::RopeHandler>(handler->GetComponent<gameplay::RopeHandler>());
    // Starting from the present state keeps a winch that is already in Move from playing Grab on
    // the first update.
    w.last = handler->State;
    _winches.push_back(w);
  }
  for (auto* button : scene->FindAll<engine::ui::Button>(true))
    button->AddListener([] { SoundHandler::Play(SoundHandler::Tap, 0.8f); });
  if (SignalBus) {
    SignalBus->Sub<&GameSounds::OnAttach>(this);
    SignalBus->Sub<&GameSounds::OnFinish>(this);
  }
}

void GameSounds::OnAttach(const framework::OnAttachRope&) { SoundHandler::Play(SoundHandler::Cuff); }

void GameSounds::OnFinish(const framework::FinishSignal& signal) {
  StopLoops();
  // A repeated finish signal still stops the loops but plays no second Win or Tear.
  if (_finished) return;
  _finished = true;
  SoundHandler::Play(signal.IsWin ? SoundHandler::Win : SoundHandler::Tear);
}

void GameSounds::LateUpdate() {
  // Stands in as the strain limit when no general config is available.
  float maxStrain = 3.0f;
  if (SystemConfigs && SystemConfigs->GeneralConfigs) maxStrain = SystemConfigs->GeneralConfigs->MaxRopeStrain;
  float dt = engine::Time::Get().frameDeltaTime;
  for (auto& w : _winches) {
    gameplay::KatushkaHandler* handler = w.handler.Get();
    if (!handler) continue;
    KatushkaState state = handler->State;
    if (state == KatushkaState::Move && w.last != KatushkaState::Move) SoundHandler::Play(SoundHandler::Grab);
    if (state == KatushkaState::Pull) {
      float strain = w.rope ? w.rope->RopeStrain() : 1.0f;
      if (w.last != KatushkaState::Pull) {
        SoundHandler::StopLoop(w.loop);
        w.loop = SoundHandler::StartWinchLoop();
        // Negative means no warning yet in this pull, so the first one need not wait for
        // WarnInterval.
        w.sinceWarn = -1.0f;
      }
      // Maps strain 1 to pitch 0 and the limit to 1: with a limit of 3, strain 2 gives 0.5. A
      // limit of 1 or less would divide by zero or turn the scale round, so it gives 0.
      float pitch = maxStrain > 1.0f ? (strain - 1.0f) / (maxStrain - 1.0f) : 0.0f;
      SoundHandler::MixLoop(w.loop, pitch, WinchVolume);
      // Time counts only after a first warning. With a limit of 3, warnings need a strain above
      // 2.7.
      if (w.sinceWarn >= 0.0f) w.sinceWarn += dt;
      // The warning means a tear is near: the pulled rope near its limit while another rope is
      // near its own too. A rope that reaches its limit alone only stops pulling, the end of
      // many a good pull, and says nothing.
      if (strain > 0.9f * maxStrain && TearIsNear(*handler) && (w.sinceWarn < 0.0f || w.sinceWarn >= WarnInterval)) {
        SoundHandler::Play(SoundHandler::Warn, 0.8f);
        w.sinceWarn = 0.0f;
      }
    } else if (w.loop >= 0) {
      SoundHandler::StopLoop(w.loop);
    }
    w.last = state;
  }
}

bool GameSounds::TearIsNear(const gameplay::KatushkaHandler& pulling) {
  const gameplay::KatushksSystem* winches = pulling.Katushks.Get();
  return winches && winches->CheckRopesStrain();
}

// Reached from the finish signal, disabling and destruction, so the same winch can be stopped
// several times over.
void GameSounds::StopLoops() {
  for (auto& w : _winches) SoundHandler::StopLoop(w.loop);
}

void GameSounds::OnDisable() { StopLoops(); }

GameSounds::~GameSounds() { StopLoops(); }

}  // namespace game::level
