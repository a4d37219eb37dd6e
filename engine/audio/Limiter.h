#pragma once
// A peak limiter for the mixed output, run on the mixer's float stream after every channel has
// been summed (the float mix does not saturate, so what lies above full scale is still there to
// be turned down rather than clipped).
//
// Method: each block the mixer hands over is scanned for its peak first; when the peak lies
// above the ceiling the gain drops at once to ceiling / peak for the whole block, which makes the
// block its own look-ahead: no sample leaves above the ceiling. The gain then recovers towards 1
// with a release time constant, but never above what the current block allows. A mix whose peak
// stays at or under the ceiling, with the gain back at 1, passes through bit for bit.
//
// No allocation, no locks: it runs on the audio thread.

#include <cstddef>

namespace engine::audio {

class Limiter {
 public:
  // 0.891 is -1 dBFS: headroom for the conversion to the device's 16-bit samples.
  static constexpr float kCeiling = 0.891f;

  explicit Limiter(float sampleRate = 44100.0f, float releaseSeconds = 0.08f);

  // Limits `frames` interleaved frames of `channels` samples in place.
  void Process(float* samples, std::size_t frames, int channels);

  // The gain applied to the last sample (1 when nothing was turned down).
  float Gain() const { return _gain; }
  void Reset() { _gain = 1.0f; }

 private:
  float _gain = 1.0f;
  float _release;  // fraction of the way back to 1 covered per frame
};

}  // namespace engine::audio
