#pragma once
// Easing curves of the game's tweens: each maps the fraction of a tween's time that has passed
// (0..1) to the fraction of the way from the start value to the end value.
//
// Every curve passes through (0, 0) and (1, 1), so a tween starts exactly at its start value and
// ends exactly at its end value whatever its easing; the Back and Elastic curves overshoot in
// between. Tweens ease out-quad unless told otherwise: a quick start that settles gently, which
// reads well for a rope head flying onto a limb or a camera closing in.

#include <string_view>


namespace engine::tween {

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InExpo,
  OutExpo,
  InOutExpo,
  InBack,
  OutBack,
  InOutBack,
  OutElastic,
  OutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;
inline constexpr int kEaseCount = static_cast<int>(Ease::OutBounce) + 1;

// The eased fraction for time fraction t; t is clamped to 0..1.
float Evaluate(Ease ease, float t);

namespace detail {
// The curves that need sines and powers, sampled finely enough that linear interpolation stays
// within a few parts in ten million of Evaluate (well below what a float position shows).
inline constexpr int kEaseSamples = 4096;
struct EaseTables {
  EaseTables();
  float samples[kEaseCount][kEaseSamples + 1];
  bool sampled[kEaseCount];
};
inline const EaseTables& Tables() {
  static const EaseTables tables;
  return tables;
}
}  // namespace detail

// Evaluate as the tween step uses it: polynomial curves computed, the others read from their
// sample tables (passed in by a loop that evaluates many). Ends are exact, as with Evaluate.
inline float EvaluateFast(const detail::EaseTables& tables, Ease ease, float t) {
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  const int e = static_cast<int>(ease);
  if (e >= 0 && e < kEaseCount && tables.sampled[e]) {
    const float* table = tables.samples[e];
    float x = t * static_cast<float>(detail::kEaseSamples);
    int i = static_cast<int>(x);
    if (i >= detail::kEaseSamples) return 1.0f;
    float w = x - static_cast<float>(i);
    return table[i] + (table[i + 1] - table[i]) * w;
  }
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    default:
      return Evaluate(ease, t);
  }
}

inline float EvaluateFast(Ease ease, float t) { return EvaluateFast(detail::Tables(), ease, t); }

std::string_view EaseName(Ease ease);

}  // namespace engine::tween
