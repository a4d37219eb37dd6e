#pragma once
// The one place through which the game plays its sound effects and its music; it honours the
// player's sound and music switches ("Sound" and "Music" in the stored settings, see
// SettingsHandler) and plays nothing when the run has no audio device.

#include <string>
#include <vector>

namespace game::services {

class SoundHandler {
 public:
  // The effects of the game (file names in assets/sounds).
  static constexpr const char* Grab = "grab";  // a rope head picked up
  static constexpr const char* Cuff = "cuff";  // a cuff snapped onto a limb
  static constexpr const char* Warn = "warn";  // a pulled rope close to its limit
  static constexpr const char* Tear = "tear";  // a limb torn off
  static constexpr const char* Win = "win";    // the target pose struck
  static constexpr const char* Tap = "tap";    // a button pressed
  // The winch's reeling hum, lowest pitch step first.
  static const std::vector<std::string>& WinchSteps();

  // Plays an effect once when sound is on. True when it started.
  static bool Play(const char* effect, float volume = 1.0f);
  // Starts the winch hum (silent until MixLoop) when sound is on; returns its id or -1.
  static int StartWinchLoop();
  // Sets the hum's pitch (0 lowest .. 1 highest) and volume; stops it when sound went off.
  static void MixLoop(int& loop, float pitch, float volume);
  static void StopLoop(int& loop);

  // The music loop (assets/sounds/music.wav) and its loudness, kept well under the effects.
  static constexpr const char* Music = "music";
  static constexpr float MusicVolume = 0.35f;
  // Starts the music when the music switch is on and it is not playing yet; stops it when off.
  static void UpdateMusic();
};

}  // namespace game::services
