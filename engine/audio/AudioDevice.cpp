/*
 * Plays WAV effects, layered loops and one music track through SDL_mixer, with a limiter on the
 * final mix. Open loads the sounds, keyed by file stem, and sets channels aside so that effects
 * can't take those of loops or music; until it succeeds the play calls refuse. A loop holds one
 * channel per layer under an id, and SetLoopMix fades between the layers. PostMix runs on the
 * mixer's audio thread and shares its peaks and counts with the caller through atomics.
 */
#include "engine/audio/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine::audio {
namespace {

// The device opened last. Closing an older one leaves it in place.
AudioDevice* g_current = nullptr;

constexpr int kRate = 44100;
constexpr int kFadeOutMs = 60;

// A failed exchange reloads seen, so the loop ends as soon as another thread has stored a peak at
// least as high.
void RaiseTo(std::atomic<float>& peak, float value) {
  float seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Maps 0..1 to the mixer's whole steps of 0..128: 0.5 becomes 64, and anything above 1 becomes
// 128.
int MixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

AudioDevice* AudioDevice::Current() { return g_current; }

AudioDevice::~AudioDevice() { Close(); }

// Reopening closes the device first. Every false return sets the error and leaves the device
// closed.
bool AudioDevice::Open(const std::filesystem::path& soundsDir, std::string& error) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio driver: ") + SDL_GetError();
    return false;
  }
  // Float mixing: the channels' sum may pass full scale without being clipped, and the limiter
  // turns it down before SDL converts it for the device.
  if (Mix_OpenAudio(kRate, AUDIO_F32SYS, 2, 1024) != 0) {
    error = std::string("no audio device: ") + Mix_GetError();
    // Close does nothing until _open is set, so this path has to undo the subsystem's start
    // itself.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  int rate = kRate, channels = 2;
  Uint16 format = 0;
  // The mixer may settle on another rate or channel count than was asked for, and the limiter has
  // to work with the real ones.
  Mix_QuerySpec(&rate, &format, &channels);
  // PostMix reads the stream as floats, so it is installed only for this format. What it uses is
  // set up first, because the audio thread can call it from the moment it is installed.
  _limited = format == AUDIO_F32SYS;
  _outChannels = channels;
  _limiter = Limiter(static_cast<float>(rate));
  ResetOutputPeaks();
  if (_limited)
    Mix_SetPostMix(&AudioDevice::PostMix, this);
  else
    Log::Warning("audio: the mixer did not take float samples; loud overlaps may clip");
  Mix_AllocateChannels(kLoopChannels + 1 + kEffectChannels);
  // Playing on channel -1 picks a free unreserved channel, so this keeps effects off the first
  // channels.
  Mix_ReserveChannels(kLoopChannels + 1);
  Mix_Volume(-1, MIX_MAX_VOLUME);

  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code a missing folder gives an empty list instead of an exception, and its
  // message joins the error below.
  for (const auto& entry : std::filesystem::directory_iterator(soundsDir, ec))
    if (entry.path().extension() == ".wav") files.push_back(entry.path());
  // Directory order is unspecified; sorting makes the load order and its warnings the same each
  // run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) {
      Log::Warning("audio: cannot load " + file.string() + ": " + Mix_GetError());
      continue;
    }
    _chunks.emplace(file.stem().string(), chunk);
  }
  // Set before the check for an empty set, since Close would otherwise return early and leave the
  // mixer open.
  _open = true;
  g_current = this;
  if (_chunks.empty()) {
    error = "no sound effects in " + soundsDir.string() + (ec ? " (" + ec.message() + ")" : "");
    Close();
    return false;
  }
  return true;
}

void AudioDevice::Close() {
  if (!_open) return;
  // The order matters: the callback goes first as it uses this object, then the channels are
  // halted, and only then are the samples they were playing freed, while the mixer is still open.
  Mix_SetPostMix(nullptr, nullptr);
  Mix_HaltChannel(-1);
  _music.clear();
  for (auto& [name, chunk] : _chunks) Mix_FreeChunk(chunk);
  _chunks.clear();
  _loops.clear();
  std::fill(std::begin(_loopChannelBusy), std::end(_loopChannelBusy), false);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  _open = false;
  if (g_current == this) g_current = nullptr;
}

Mix_Chunk* AudioDevice::Find(std::string_view name) const {
  auto it = _chunks.find(name);
  return it == _chunks.end() ? nullptr : it->second;
}

bool AudioDevice::Has(std::string_view name) const { return Find(name) != nullptr; }

bool AudioDevice::Play(std::string_view name, float volume) {
  if (!_open) return false;
  Mix_Chunk* chunk = Find(name);
  if (!chunk) {
    Log::Warning("audio: no sound effect named \"" + std::string(name) + "\"");
    return false;
  }
  Mix_VolumeChunk(chunk, MixVolume(volume));
  // Unlike an unknown name, this is not logged, and the start counts stay as they were.
  if (Mix_PlayChannel(-1, chunk, 0) < 0) return false;  // every effect channel is busy
  ++_started;
  ++_startedByName[std::string(name)];
  return true;
}

// Starts all the layers or none. The result is -1 when the device is closed, the list is empty, a
// layer is unknown or too few loop channels are free.
int AudioDevice::StartLoop(const std::vector<std::string>& layers) {
  if (!_open || layers.empty()) return -1;
  std::vector<Mix_Chunk*> chunks;
  for (const auto& layer : layers) {
    Mix_Chunk* chunk = Find(layer);
    if (!chunk) {
      Log::Warning("audio: no sound effect named \"" + layer + "\" for a loop");
      return -1;
    }
    chunks.push_back(chunk);
  }
  std::vector<int> channels;
  for (int c = 0; c < kLoopChannels && channels.size() < chunks.size(); ++c)
    if (!_loopChannelBusy[c]) channels.push_back(c);
  if (channels.size() < chunks.size()) return -1;
  for (size_t i = 0; i < chunks.size(); ++i) {
    Mix_HaltChannel(channels[i]);  // a loop fading out on it is cut short
    // Play may have left a lower volume on the same sample, so it goes back to full and the
    // channel volume alone shapes the layer. That starts at 0: the loop is silent until SetLoopMix
    // raises it.
    Mix_VolumeChunk(chunks[i], MIX_MAX_VOLUME);
    Mix_Volume(channels[i], 0);
    if (Mix_PlayChannel(channels[i], chunks[i], -1) < 0) {
      for (size_t j = 0; j < i; ++j) Mix_HaltChannel(channels[j]);
      return -1;
    }
  }
  // Marked only once every layer is playing, so the failure above has no flags to undo.
  for (int c : channels) _loopChannelBusy[c] = true;
  int id = _nextLoop++;
  _loops.emplace(id, std::move(channels));
  ++_started;
  // However many layers it has, a loop counts as one start, under its first layer's name.
  ++_startedByName[layers.front()];
  return id;
}

void AudioDevice::SetLoopMix(int loop, float position, float volume) {
  auto it = _loops.find(loop);
  if (it == _loops.end()) return;
  const auto& channels = it->second;
  position = std::clamp(position, 0.0f, static_cast<float>(channels.size() - 1));
  for (size_t i = 0; i < channels.size(); ++i) {
    float d = std::fabs(position - static_cast<float>(i));
    // An equal-power crossfade: at position 0.25 layer 0 gets cos(22.5 degrees) = 0.92 and layer 1
    // gets cos(67.5 degrees) = 0.38, whose squares add up to 1. Layers a whole step or more away
    // are silent.
    float weight = d < 1.0f ? std::cos(d * 1.5707964f) : 0.0f;
    Mix_Volume(channels[i], MixVolume(weight * volume));
  }
}

float AudioDevice::LoopLayerVolume(int loop, int layer) const {
  auto it = _loops.find(loop);
  if (it == _loops.end() || layer < 0 || layer >= static_cast<int>(it->second.size())) return 0.0f;
  // A volume of -1 asks for the channel's current volume without changing it.
  return static_cast<float>(Mix_Volume(it->second[static_cast<size_t>(layer)], -1)) / MIX_MAX_VOLUME;
}

void AudioDevice::StopLoop(int loop) {
  auto it = _loops.find(loop);
  if (it == _loops.end()) return;
  for (int c : it->second) {
    Mix_FadeOutChannel(c, kFadeOutMs);
    // The channel is free at once although its fade still runs; StartLoop halts it before reuse.
    _loopChannelBusy[c] = false;
  }
  _loops.erase(it);
}

// Cuts effects and loops off without a fade and leaves the music playing. Loop ids handed out
// earlier are then unknown, so SetLoopMix and StopLoop ignore them.
void AudioDevice::StopAll() {
  if (!_open) return;
  for (int c = 0; c < kLoopChannels + 1 + kEffectChannels; ++c)
    if (c != kMusicChannel) Mix_HaltChannel(c);
  _loops.clear();
  std::fill(std::begin(_loopChannelBusy), std::end(_loopChannelBusy), false);
}

bool AudioDevice::StartMusic(std::string_view name, float volume) {
  if (!_open) return false;
  Mix_Chunk* chunk = Find(name);
  if (!chunk) {
    Log::Warning("audio: no music named \"" + std::string(name) + "\"");
    return false;
  }
  Mix_Volume(kMusicChannel, MixVolume(volume));
  // Asking for the track already playing changes only its volume and doesn't restart it. StopMusic
  // clears the name, so a track still fading out starts afresh.
  if (_music == name && Mix_Playing(kMusicChannel)) return true;
  Mix_HaltChannel(kMusicChannel);
  Mix_VolumeChunk(chunk, MIX_MAX_VOLUME);
  if (Mix_PlayChannel(kMusicChannel, chunk, -1) < 0) {
    _music.clear();
    return false;
  }
  _music = std::string(name);
  ++_started;
  ++_startedByName[_music];
  return true;
}

void AudioDevice::StopMusic() {
  if (!_open || _music.empty()) return;
  Mix_FadeOutChannel(kMusicChannel, kFadeOutMs);
  _music.clear();
}

void AudioDevice::ResetOutputPeaks() {
  _peakMixed.store(0.0f);
  _peakOut.store(0.0f);
  _overFullScale.store(0);
  _outAtFullScale.store(0);
}

void AudioDevice::PostMix(void* self, std::uint8_t* stream, int bytes) {
  auto* device = static_cast<AudioDevice*>(self);
  auto* samples = reinterpret_cast<float*>(stream);
  const auto count = static_cast<std::size_t>(bytes) / sizeof(float);
  // Full scale as the device's 16-bit samples have it: 32767 / 32768 and above is clipped.
  constexpr float kFull = 32767.0f / 32768.0f;
  // Peaks and counts are gathered in locals and published once per buffer, which keeps atomic
  // operations out of the sample loops.
  float mixed = 0.0f;
  std::int64_t over = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float a = std::fabs(samples[i]);
    mixed = std::max(mixed, a);
    over += a >= kFull ? 1 : 0;
  }
  const int channels = std::max(1, device->_outChannels);
  // The limiter takes frames, not samples: 2048 stereo samples are 1024 frames. It works in place,
  // so the second pass measures what goes to the device.
  device->_limiter.Process(samples, count / static_cast<std::size_t>(channels), channels);
  float out = 0.0f;
  std::int64_t outFull = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float a = std::fabs(samples[i]);
    out = std::max(out, a);
    outFull += a >= kFull ? 1 : 0;
  }
  RaiseTo(device->_peakMixed, mixed);
  RaiseTo(device->_peakOut, out);
  if (over) device->_overFullScale.fetch_add(over, std::memory_order_relaxed);
  if (outFull) device->_outAtFullScale.fetch_add(outFull, std::memory_order_relaxed);
}

// Close leaves these counts alone, so they carry on across a reopen.
std::int64_t AudioDevice::StartedCount(std::string_view name) const {
  auto it = _startedByName.find(name);
  return it == _startedByName.end() ? 0 : it->second;
}

// Includes the music, loops mixed down to silence and channels still fading out.
int AudioDevice::PlayingChannels() const { return _open ? Mix_Playing(-1) : 0; }

std::string AudioDevice::StartedSummary() const {
  std::string out;
  for (const auto& [name, count] : _startedByName) {
    if (!out.empty()) out += ' ';
    out += name + ' ' + std::to_string(count);
  }
  return out;
}

}  // namespace engine::audio
