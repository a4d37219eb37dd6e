/*
 * Maps a progress value to an eased one through closed-form curves, and fills tables with samples
 * of the costlier ones. Evaluate is the single source of the curve shapes: the table constructor
 * calls it for every sample. Curves start at 0 and end at 1, but the Back and Elastic ones leave
 * that range in between.
 */
#include "engine/tween/Ease.h"

#include <cmath>

namespace engine::tween {
namespace {

constexpr float kPi = 3.14159265358979f;
// The usual overshoot of the Back curves (about 10 %).
constexpr float kBack = 1.70158f;

// Four parabolas joined at height 1. Because n equals d squared, the first reaches 1 at t = 1/d;
// the second dips to 0.75 at 1.5/d and is back at 0.25 + 0.75 = 1 by 2/d.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // Fixing both ends also hides the exponential curves' remainders: InExpo's formula would give
  // 2^-10, about 0.001, at t = 0.
  if (!(t > 0.0f)) return 0.0f;  // also NaN
  if (t >= 1.0f) return 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = 1.0f - t;
      return 1.0f - u * u * u;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      float u = 1.0f - t;
      return 1.0f - 4.0f * u * u * u;
    }
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return 0.5f * (1.0f - std::cos(t * kPi));
    case Ease::InExpo:
      return std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo:
      return 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(-20.0f * t + 10.0f);
    case Ease::InBack:
      // Negative early on: at t = 0.5 it gives 0.25 × (1.35079 − 1.70158), about −0.088.
      return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: {
      float u = t - 1.0f;
      return 1.0f + u * u * ((kBack + 1.0f) * u + kBack);
    }
    case Ease::InOutBack: {
      constexpr float c = kBack * 1.525f;
      if (t < 0.5f) {
        float u = 2.0f * t;
        return 0.5f * u * u * ((c + 1.0f) * u - c);
      }
      float u = 2.0f * t - 2.0f;
      return 0.5f * (u * u * ((c + 1.0f) * u + c) + 2.0f);
    }
    case Ease::OutElastic:
      // The phase shift makes the sine −1 at t = 0, so the curve starts at 0; it then swings
      // around 1 with a period of 0.3 while the power of two damps it.
      return std::exp2(-10.0f * t) * std::sin((t * 10.0f - 0.75f) * (2.0f * kPi / 3.0f)) + 1.0f;
    case Ease::OutBounce:
      return OutBounce(t);
  }
  // Reached only by a value that matches no case, which then behaves as Linear.
  return t;
}

detail::EaseTables::EaseTables() {
  for (int e = 0; e < kEaseCount; ++e) {
    const Ease ease = static_cast<Ease>(e);
    // Marks the curves that need a sine, cosine or power; the rest keep zero-filled rows, so check
    // sampled before reading a row.
    sampled[e] = ease == Ease::InSine || ease == Ease::OutSine || ease == Ease::InOutSine || ease == Ease::InExpo ||
                 ease == Ease::OutExpo || ease == Ease::InOutExpo || ease == Ease::OutElastic;
    // The inclusive bound stores both ends, so a row holds kEaseSamples + 1 values.
    for (int i = 0; i <= kEaseSamples; ++i)
      samples[e][i] = sampled[e] ? Evaluate(ease, static_cast<float>(i) / static_cast<float>(kEaseSamples)) : 0.0f;
  }
}

std::string_view EaseName(Ease ease) {
  // The order must match the enumerators, as the value is used directly as the index.
  static constexpr std::string_view kNames[kEaseCount] = {
      "Linear",  "InQuad",  "OutQuad",   "InOutQuad", "InCubic", "OutCubic",  "InOutCubic", "InSine",     "OutSine",
      "InOutSine", "InExpo", "OutExpo", "InOutExpo", "InBack",  "OutBack",   "InOutBack",  "OutElastic", "OutBounce"};
  int i = static_cast<int>(ease);
  return i >= 0 && i < kEaseCount ? kNames[i] : std::string_view("?");
}

}  // namespace engine::tween
