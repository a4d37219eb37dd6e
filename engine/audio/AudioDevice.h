#pragma once
// The sound output of the run: opens the device, loads every WAV of the sounds folder as an
// effect named after its file (assets/sounds/tap.wav is "tap") and plays them on the mixer's
// channels. When no device opens (no audio driver, a headless machine) there is no current
// device and every caller plays nothing.
//
// One-shots go to any free effect channel. A layered loop holds one reserved channel per layer,
// all looping together; SetLoopMix crossfades between neighbouring layers (equal power), which
// is how the winch's hum rises in pitch: the mixer has no pitch control, so the layers are the
// same loop pre-rendered at rising pitch steps. Main thread only (the mixer locks its own
// callback).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace engine::audio {

class AudioDevice {
 public:
  static constexpr int kLoopChannels = 8;     // reserved for layered loops
  static constexpr int kEffectChannels = 16;  // one-shots

  AudioDevice() = default;
  AudioDevice(const AudioDevice&) = delete;
  AudioDevice& operator=(const AudioDevice&) = delete;
  ~AudioDevice();

  // The open device of the run, or nullptr: the game is silent.
  static AudioDevice* Current();

  // Opens the default output and loads the effects of `soundsDir`; this becomes the current
  // device. False, with the reason in `error`, when there is no device or no effect loads.
  bool Open(const std::filesystem::path& soundsDir, std::string& error);
  void Close();
  bool IsOpen() const { return _open; }

  bool Has(std::string_view name) const;
  // Starts an effect once at `volume` (0..1). True when the mixer started it.
  bool Play(std::string_view name, float volume = 1.0f);

  // Starts every layer looping, silent until SetLoopMix. Returns the loop's id, or -1 when a
  // layer is unknown or not enough loop channels are free.
  int StartLoop(const std::vector<std::string>& layers);
  // `position` runs from 0 (the first layer) to layer count - 1 (the last); between two
  // layers both sound, crossfaded. `volume` scales the whole loop (0..1).
  void SetLoopMix(int loop, float position, float volume);
  // Fades the loop out over a few milliseconds and frees its channels.
  void StopLoop(int loop);
  bool IsLooping(int loop) const { return _loops.count(loop) > 0; }
  // The mixer's volume (0..1) of one layer of a loop; 0 for an unknown loop or layer.
  float LoopLayerVolume(int loop, int layer) const;
  // Stops every effect and loop at once (the player switched sound off).
  void StopAll();

  // Effects (and loops) the mixer has started since Open: in total and by name (a loop counts
  // under its first layer's name).
  std::int64_t StartedCount() const { return _started; }
  std::int64_t StartedCount(std::string_view name) const;
  // Channels sounding right now.
  int PlayingChannels() const;
  // "name count" pairs of the started effects, for the run's closing report.
  std::string StartedSummary() const;

 private:
  Mix_Chunk* Find(std::string_view name) const;

  bool _open = false;
  std::map<std::string, Mix_Chunk*, std::less<>> _chunks;
  std::map<std::string, std::int64_t, std::less<>> _startedByName;
  std::int64_t _started = 0;
  std::map<int, std::vector<int>> _loops;  // loop id -> its channels, one per layer
  int _nextLoop = 1;
  bool _loopChannelBusy[kLoopChannels] = {};
};

}  // namespace engine::audio
