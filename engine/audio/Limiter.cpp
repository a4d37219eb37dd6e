#include "engine/audio/Limiter.h"

#include <algorithm>
#include <cmath>

namespace engine::audio {

Limiter::Limiter(float sampleRate, float releaseSeconds)
    : _release(1.0f - std::exp(-1.0f / std::max(1.0f, sampleRate * std::max(1e-3f, releaseSeconds)))) {}

void Limiter::Process(float* samples, std::size_t frames, int channels) {
  if (!samples || frames == 0 || channels <= 0) return;
  const std::size_t count = frames * static_cast<std::size_t>(channels);
  float peak = 0.0f;
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
  // NaN or infinity would poison the gain for good: such a block is silenced.
  if (!std::isfinite(peak)) {
    std::fill(samples, samples + count, 0.0f);
    return;
  }
  const float allowed = peak > kCeiling ? kCeiling / peak : 1.0f;
  if (allowed >= 1.0f && _gain >= 1.0f) return;  // the quiet case: untouched
  _gain = std::min(_gain, allowed);
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * static_cast<std::size_t>(channels);
    for (int c = 0; c < channels; ++c) frame[c] *= _gain;
    _gain = std::min(allowed, _gain + (1.0f - _gain) * _release);
    if (_gain > 0.999f) _gain = 1.0f;  // the last thousandth is not heard: the mix is back as it was
  }
}

}  // namespace engine::audio
