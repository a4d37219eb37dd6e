#pragma once
// The sound output of the run: opens the device, loads every WAV of the sounds folder as an
// effect named after its file (assets/sounds/tap.wav is "tap") and plays them on the mixer's
// channels. When no device opens (no audio driver, a headless machine) there is no current
// device and every caller plays nothing.
//
// One-shots go to any free effect channel. A layered loop holds one reserved channel per layer,
// all looping together; SetLoopMix crossfades between neighbouring layers (equal power), which
// is how the winch's hum rises in pitch: the mixer has no pitch control, so the layers are the
// same loop pre-rendered at rising pitch steps. Music has a reserved channel of its own and
// keeps playing when the effects are stopped. Main thread only (the mixer locks its own
// callback).
//
// The mixer sums in float, and a Limiter on the summed stream keeps the output under full
// scale however many sounds overlap (the winch hum under a warning beep under a win chime).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Limiter.h"

struct Mix_Chunk;

namespace engine::audio {

class AudioDevice {
 public:
  static constexpr int kLoopChannels = 8;     // reserved for layered loops
  static constexpr int kEffectChannels = 16;  // one-shots
  static constexpr int kMusicChannel = kLoopChannels;  // reserved for the music, after the loops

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
  // Stops every effect and loop at once (the player switched sound off); the music plays on.
  void StopAll();

  // Loops the effect `name` as music on its own channel at `volume` (0..1); a music already
  // playing is replaced unless it is the same one, whose volume is then set. False when the
  // effect is unknown or the device is closed.
  bool StartMusic(std::string_view name, float volume);
  void StopMusic();
  bool IsMusicPlaying() const { return !_music.empty(); }
  const std::string& Music() const { return _music; }

  // The largest sample magnitude of the mixed output since the last reset, before the limiter
  // and as it leaves for the device (full scale is 1).
  // `overFullScale` counts the mixed samples at or above full scale, which a mixer without the
  // limiter would have clipped; `outAtFullScale` those that still left at full scale.
  struct Peaks {
    float mixed = 0.0f;
    float out = 0.0f;
    std::int64_t overFullScale = 0;
    std::int64_t outAtFullScale = 0;
  };
  Peaks OutputPeaks() const { return {_peakMixed.load(), _peakOut.load(), _overFullScale.load(), _outAtFullScale.load()}; }
  void ResetOutputPeaks();
  // Whether the limiter is on the output (the mixer runs in float).
  bool IsLimited() const { return _limited; }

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
  static void PostMix(void* self, std::uint8_t* stream, int bytes);  // audio thread

  bool _open = false;
  std::map<std::string, Mix_Chunk*, std::less<>> _chunks;
  std::map<std::string, std::int64_t, std::less<>> _startedByName;
  std::int64_t _started = 0;
  std::map<int, std::vector<int>> _loops;  // loop id -> its channels, one per layer
  int _nextLoop = 1;
  bool _loopChannelBusy[kLoopChannels] = {};
  std::string _music;  // the effect looping as music, empty when none
  bool _limited = false;
  int _outChannels = 2;
  Limiter _limiter;  // audio thread only once the device is open
  std::atomic<float> _peakMixed{0.0f}, _peakOut{0.0f};
  std::atomic<std::int64_t> _overFullScale{0}, _outAtFullScale{0};
};

}  // namespace engine::audio
