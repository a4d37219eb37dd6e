/*
 * Runs the level's settings panel over choices that live in the stored settings, not in the
 * component. At start it wires the buttons and hides the panel, then follows the level's start and
 * finish signals, which set whether the back key may open it. A press on a switch goes through a
 * setter that writes the store and applies the effect, and then UpdateView reads the store again
 * to redraw the controls. OpenView and CloseView move the view, the open flag and the level's
 * pause together.
 */
#include "game/services/SettingsHandler.h"

#include "engine/audio/AudioDevice.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/PlatformConfig.h"
#include "game/framework/GamePause.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/services/PointerOverUi.h"
#include "game/services/SoundHandler.h"
#include "game/util/AccessibilitySettings.h"

namespace game::services {
namespace {

// An unset reference, or one whose object is gone, is skipped; this lets the optional scene fields
// stay empty without a check at each call.
void SetActive(const engine::Ref<engine::SceneObject>& object, bool active) {
  if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

}  // namespace

// The strings are the names the fields are registered under, so renaming a member here without its
// string, or the reverse, is legal C++ and goes unnoticed by the compiler.
void SettingsHandler::Describe(engine::data::Kind<SettingsHandler>& k) {
  k.Field("_url", &SettingsHandler::_url);
  k.Field("_view", &SettingsHandler::_view);
  k.Field("_root", &SettingsHandler::_root);
  k.Field("_hapticOn", &SettingsHandler::_hapticOn);
  k.Field("_hapticOff", &SettingsHandler::_hapticOff);
  k.Field("_soundOn", &SettingsHandler::_soundOn);
  k.Field("_soundOff", &SettingsHandler::_soundOff);
  k.Field("_musicOn", &SettingsHandler::_musicOn);
  k.Field("_musicOff", &SettingsHandler::_musicOff);
  k.Field("_motionOn", &SettingsHandler::_motionOn);
  k.Field("_motionOff", &SettingsHandler::_motionOff);
  k.Field("_textSizeButton", &SettingsHandler::_textSizeButton);
  k.Field("_textSizeText", &SettingsHandler::_textSizeText);
  k.Field("_openButton", &SettingsHandler::_openButton);
  k.Field("_privacyButton", &SettingsHandler::_privacyButton);
  k.Field("_closeButton", &SettingsHandler::_closeButton);
  framework::Injection{k};
}

// Stored inverted, so that a missing value, read as 0, means on. SetIsHaptic(false) stores 1,
// which reads back as off; a stray 2 still reads as on.
bool SettingsHandler::IsHaptic() { return engine::Engine::Get().GetSettings().GetInt(HapticId, 0) != 1; }

void SettingsHandler::SetIsHaptic(bool on) { engine::Engine::Get().GetSettings().SetInt(HapticId, on ? 0 : 1); }

bool SettingsHandler::IsSound() { return engine::Engine::Get().GetSettings().GetInt(SoundId, 0) != 1; }

void SettingsHandler::SetIsSound(bool on) {
  engine::Engine::Get().GetSettings().SetInt(SoundId, on ? 0 : 1);
  // The new value is already stored here, so sounds asked for through SoundHandler from now on are
  // refused; this stops those already running. Without an audio device only the stored choice
  // changes.
  if (!on)
    if (auto* audio = engine::audio::AudioDevice::Current()) audio->StopAll();
}

bool SettingsHandler::IsMusic() { return engine::Engine::Get().GetSettings().GetInt(MusicId, 0) != 1; }

void SettingsHandler::SetIsMusic(bool on) {
  engine::Engine::Get().GetSettings().SetInt(MusicId, on ? 0 : 1);
  // UpdateMusic takes no argument and asks IsMusic, so the store must be written first; in the
  // other order it would act on the previous choice.
  SoundHandler::UpdateMusic();
}

// Each listener holds a copy of `self`, a Ref, instead of a bare `this`: a press that comes after
// the component is gone finds null and does nothing. Each call adds listeners and removes none, so
// it belongs in the one-time start-up.
void SettingsHandler::WireButtons() {
  engine::Ref<SettingsHandler> self(this);
  auto hook = [&self](engine::ui::Button* button, void (SettingsHandler::*action)()) {
    if (!button) return;
    button->AddListener([self, action] {
      if (SettingsHandler* h = self.Get()) (h->*action)();
    });
  };
  hook(_openButton.Get(), &SettingsHandler::OpenView);
  hook(_privacyButton.Get(), &SettingsHandler::OpenPrivacyPolicy);
  hook(_closeButton.Get(), &SettingsHandler::CloseView);
  // The switches are authored as scene objects because UpdateView shows and hides them whole;
  // their buttons are looked up here, and `hook` passes over an object that has none.
  if (engine::SceneObject* on = _hapticOn.Get()) hook(on->GetComponent<engine::ui::Button>(), &SettingsHandler::OnEnableHaptic);
  if (engine::SceneObject* off = _hapticOff.Get()) hook(off->GetComponent<engine::ui::Button>(), &SettingsHandler::OnDisableHaptic);
  if (engine::SceneObject* on = _soundOn.Get()) hook(on->GetComponent<engine::ui::Button>(), &SettingsHandler::OnEnableSound);
  if (engine::SceneObject* off = _soundOff.Get()) hook(off->GetComponent<engine::ui::Button>(), &SettingsHandler::OnDisableSound);
  if (engine::SceneObject* on = _musicOn.Get()) hook(on->GetComponent<engine::ui::Button>(), &SettingsHandler::OnEnableMusic);
  if (engine::SceneObject* off = _musicOff.Get()) hook(off->GetComponent<engine::ui::Button>(), &SettingsHandler::OnDisableMusic);
  if (engine::SceneObject* on = _motionOn.Get())
    hook(on->GetComponent<engine::ui::Button>(), &SettingsHandler::OnEnableReducedMotion);
  if (engine::SceneObject* off = _motionOff.Get())
    hook(off->GetComponent<engine::ui::Button>(), &SettingsHandler::OnDisableReducedMotion);
  hook(_textSizeButton.Get(), &SettingsHandler::OnNextTextSize);
}

void SettingsHandler::OnSyncStart() {
  util::AccessibilitySettings::ApplyTextSize();
  WireButtons();
  // Run although nothing was opened: it brings the view, the flag and the pause to the closed
  // state, whatever visibility the scene was authored with.
  CloseView();
  UpdateView();
  SetActive(_root, false);
  // Without the bus the panel still works through its buttons, but `_root` stays hidden and
  // `_inPlay` stays false, so the back key does not open it.
  if (!SignalBus) {
    engine::Log::Error("SettingsHandler on \"" + GetSceneObject().Path() +
                       "\" has no SignalBus: it does not follow the start and the end of the level");
    return;
  }
  SignalBus->Sub<&SettingsHandler::OnStart>(this);
  SignalBus->Sub<&SettingsHandler::OnFinishLevel>(this);
}

void SettingsHandler::OnStart(const framework::OnStartLevel&) {
  SetActive(_root, true);
  _inPlay = true;
}

// Leaves `_isOpen` and the pause as they are; a panel open at this moment can still be closed with
// the back key, since Update also accepts an open panel.
void SettingsHandler::OnFinishLevel(const framework::FinishSignal&) {
  SetActive(_root, false);
  _inPlay = false;
}

// Sets or lifts the pause under the Settings reason; where no GamePause is found, the panel opens
// and closes without pausing.
void SettingsHandler::Pause(bool on) {
  if (framework::GamePause* pause = framework::GamePause::Of(*this)) pause->Set(framework::GamePause::Settings, on);
}

void SettingsHandler::CloseView() {
  SetActive(_view, false);
  _isOpen = false;
  Pause(false);
}

// Acts as a toggle: the settings button and the back key both call it, and a second call closes
// the panel.
void SettingsHandler::OpenView() {
  if (_isOpen) {
    CloseView();
    return;
  }
  SetActive(_view, true);
  _isOpen = true;
  Pause(true);
}

// In each pair the visible control is the one that changes the state: with haptics on,
// `_hapticOff` is shown and `_hapticOn` hidden. All states are read from the store, so it can be
// called at any time.
void SettingsHandler::UpdateView() {
  bool on = IsHaptic();
  SetActive(_hapticOn, !on);
  SetActive(_hapticOff, on);
  bool sound = IsSound();
  SetActive(_soundOn, !sound);
  SetActive(_soundOff, sound);
  bool music = IsMusic();
  SetActive(_musicOn, !music);
  SetActive(_musicOff, music);
  bool reduced = util::AccessibilitySettings::IsReducedMotion();
  SetActive(_motionOn, !reduced);
  SetActive(_motionOff, reduced);
  if (engine::ui::Text* text = _textSizeText.Get()) {
    // Written only when it changes: the panel is updated on every release while open.
    int size = util::AccessibilitySettings::TextSize();
    // `_shownTextSize` starts at 0, which is no valid size, so the first call writes the caption.
    if (size != _shownTextSize) {
      _shownTextSize = size;
      text->SetText(std::to_string(size) + " %");
    }
  }
}

void SettingsHandler::OnEnableHaptic() {
  SetIsHaptic(true);
  UpdateView();
}

void SettingsHandler::OnDisableHaptic() {
  SetIsHaptic(false);
  UpdateView();
}

void SettingsHandler::OnEnableSound() {
  SetIsSound(true);
  UpdateView();
}

void SettingsHandler::OnDisableSound() {
  SetIsSound(false);
  UpdateView();
}

void SettingsHandler::OnEnableMusic() {
  SetIsMusic(true);
  UpdateView();
}

void SettingsHandler::OnDisableMusic() {
  SetIsMusic(false);
  UpdateView();
}

void SettingsHandler::OnEnableReducedMotion() {
  util::AccessibilitySettings::SetIsReducedMotion(true);
  UpdateView();
}

void SettingsHandler::OnDisableReducedMotion() {
  util::AccessibilitySettings::SetIsReducedMotion(false);
  UpdateView();
}

void SettingsHandler::OnNextTextSize() {
  // At 125 this stores 150 and rescales the interface; at 150 it wraps to 100.
  util::AccessibilitySettings::SetTextSize(util::AccessibilitySettings::NextTextSize(util::AccessibilitySettings::TextSize()));
  UpdateView();
}

// The address comes from the platform configuration; the authored one is the default.
void SettingsHandler::OpenPrivacyPolicy() {
  engine::platform::Platform::Browser().OpenUrl(engine::platform::PlatformConfig::PrivacyPolicyUrl(_url));
}

void SettingsHandler::Update() {
  const engine::Input& input = engine::Input::Get();
  if (!input.GetKeyDown(engine::Key::Escape) && !input.GetKeyDown(engine::Key::AndroidBack)) return;
  // The back key opens the panel only during play; an open panel it always closes.
  if (_inPlay || _isOpen) OpenView();
}

// A release over the interface leaves the panel open, so the very release that pressed the
// settings button does not close it again.
void SettingsHandler::LateUpdate() {
  if (!_isOpen || !engine::Input::Get().GetMouseButtonUp(0)) return;
  if (!PointerOverUi()) CloseView();
  UpdateView();
}

}  // namespace game::services
