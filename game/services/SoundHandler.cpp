/*
 * Plays effects, the winch hum and the music on the current audio device, checking the device and
 * the player's switch on each request. The caller owns the hum's id: StartWinchLoop returns it,
 * MixLoop and StopLoop take it by reference and set it to -1 once the hum has ended.
 */
#include "game/services/SoundHandler.h"

#include <algorithm>

#include "engine/audio/AudioDevice.h"
#include "game/services/SettingsHandler.h"

namespace game::services {

const std::vector<std::string>& SoundHandler::WinchSteps() {
  static const std::vector<std::string> steps = {"winch0", "winch1", "winch2", "winch3"};
  return steps;
}

bool SoundHandler::Play(const char* effect, float volume) {
  auto* audio = engine::audio::AudioDevice::Current();
  if (!audio || !SettingsHandler::IsSound()) return false;
  return audio->Play(effect, volume);
}

int SoundHandler::StartWinchLoop() {
  auto* audio = engine::audio::AudioDevice::Current();
  if (!audio || !SettingsHandler::IsSound()) return -1;
  return audio->StartLoop(WinchSteps());
}

// After a stop the id is -1 and further calls return at once; switching sound back on needs a new
// StartWinchLoop.
void SoundHandler::MixLoop(int& loop, float pitch, float volume) {
  auto* audio = engine::audio::AudioDevice::Current();
  if (loop < 0 || !audio) return;
  if (!audio->IsLooping(loop) || !SettingsHandler::IsSound()) {
    StopLoop(loop);
    return;
  }
  // With four steps, pitch 0.5 gives position 1.5, midway between "winch1" and "winch2".
  float top = static_cast<float>(WinchSteps().size() - 1);
  audio->SetLoopMix(loop, std::clamp(pitch, 0.0f, 1.0f) * top, volume);
}

void SoundHandler::StopLoop(int& loop) {
  if (loop < 0) return;
  if (auto* audio = engine::audio::AudioDevice::Current()) audio->StopLoop(loop);
  loop = -1;
}

void SoundHandler::UpdateMusic() {
  auto* audio = engine::audio::AudioDevice::Current();
  if (!audio) return;
  if (!SettingsHandler::IsMusic()) {
    audio->StopMusic();
    return;
  }
  // The first test keeps repeated calls from restarting music that already plays.
  if (audio->Music() != Music && audio->Has(Music)) audio->StartMusic(Music, MusicVolume);
}

}  // namespace game::services
