#pragma once
// The level screen's settings panel: a button that opens and closes it, a haptics switch kept
// in the stored settings ("Haptic": 1 means off; absent or anything else means on), a sound
// switch beside it stored the same way ("Sound": 1 means off), a music switch ("Music": 1 means
// off), the interface size (a button stepping through 100, 125 and 150 %, "TextSize"), a
// reduced-motion switch ("ReducedMotion": 1 means on; see util::AccessibilitySettings) and a link
// that opens the privacy policy in the system browser. While the panel is open, a release of
// the pointer outside the user interface closes it. `_root`, when set, is shown only during
// play (from the tap to start until the level ends).
//
// Wiring in the scene: the `_hapticOn` control calls OnEnableHaptic, the `_hapticOff` control
// OnDisableHaptic, the `_soundOn` control OnEnableSound, the `_soundOff` control OnDisableSound,
// `_musicOn` / `_musicOff` OnEnableMusic / OnDisableMusic, `_motionOn` / `_motionOff`
// OnEnableReducedMotion / OnDisableReducedMotion, `_textSizeButton` OnNextTextSize (its caption
// `_textSizeText` shows the size),
// the settings button OpenView, the link OpenPrivacyPolicy, the panel's close button CloseView.
//
// The open panel pauses the level (GamePause): its time stands still until the panel closes.
// During play, Escape and the Android back key open and close the panel.

#include <string>

#include "engine/core/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/data/Registry.h"
#include "game/framework/InjectedMono.h"
#include "game/framework/Signals.h"

namespace game::services {

class SettingsHandler : public framework::InjectedMono {
 public:
  static constexpr const char* HapticId = "Haptic";

  static constexpr const char* SoundId = "Sound";

  static bool IsHaptic();
  static void SetIsHaptic(bool on);
  // Sound effects: on unless the stored "Sound" value is 1. Switching off silences what plays.
  static bool IsSound();
  static void SetIsSound(bool on);
  static constexpr const char* MusicId = "Music";
  // Music: on unless the stored "Music" value is 1; switching it starts or stops the music.
  static bool IsMusic();
  static void SetIsMusic(bool on);

  void OnSyncStart() override;

  void OpenView();
  void CloseView();
  void UpdateView();
  void OnEnableHaptic();
  void OnDisableHaptic();
  void OnEnableSound();
  void OnDisableSound();
  void OnEnableMusic();
  void OnDisableMusic();
  void OnEnableReducedMotion();
  void OnDisableReducedMotion();
  void OnNextTextSize();  // 100 -> 125 -> 150 -> 100 %
  void OpenPrivacyPolicy();

  bool IsOpen() const { return _isOpen; }

  const char* KindName() const override { return "SettingsHandler"; }
  static void Describe(engine::data::Kind<SettingsHandler>& k);

 protected:
  void Update() override;
  void LateUpdate() override;

 private:
  void OnStart(const framework::OnStartLevel& signal);
  void OnFinishLevel(const framework::FinishSignal& signal);

  std::string _url;
  engine::Ref<engine::SceneObject> _view;
  engine::Ref<engine::SceneObject> _root;  // optional
  engine::Ref<engine::SceneObject> _hapticOn;
  engine::Ref<engine::SceneObject> _hapticOff;
  engine::Ref<engine::SceneObject> _soundOn;   // optional: shown while sound is off
  engine::Ref<engine::SceneObject> _soundOff;  // optional: shown while sound is on
  engine::Ref<engine::SceneObject> _musicOn;    // optional: shown while music is off
  engine::Ref<engine::SceneObject> _musicOff;   // optional: shown while music is on
  engine::Ref<engine::SceneObject> _motionOn;   // optional: shown while reduced motion is off
  engine::Ref<engine::SceneObject> _motionOff;  // optional: shown while reduced motion is on
  engine::Ref<engine::ui::Button> _textSizeButton;  // optional
  engine::Ref<engine::ui::Text> _textSizeText;      // optional: "100 %", "125 %" or "150 %"
  // The panel's buttons, wired at step 1 (optional): the settings button and the privacy link;
  // the switches' own buttons are found on `_hapticOn`, `_hapticOff`, `_soundOn`
  // and `_soundOff`.
  engine::Ref<engine::ui::Button> _openButton;
  engine::Ref<engine::ui::Button> _privacyButton;
  engine::Ref<engine::ui::Button> _closeButton;
  void WireButtons();
  void Pause(bool on);
  bool _isOpen = false;
  bool _inPlay = false;  // from the level's start to its finish
  int _shownTextSize = 0;  // the size the caption shows, 0 before the first update
};

}  // namespace game::services
