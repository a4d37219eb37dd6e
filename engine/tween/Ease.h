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

std::string_view EaseName(Ease ease);

}  // namespace engine::tween
