/*
 * Runs a looping lesson panel on levels whose solution has losing moves, until the start signal
 * closes it. OnSyncStart hides the parts and starts OpenCor, which waits a frame, decides whether
 * the lesson is due and hands over to LessonCor. _frameTask refers to whichever of the two is
 * current, so OnStart can stop either.
 */
#include "game/level/StrainLesson.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Settings.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/flow/LevelRating.h"
#include "game/framework/InjectionTable.h"
#include "game/framework/SignalBus.h"
#include "game/level/Cursor.h"

namespace game::level {

void StrainLesson::Describe(engine::data::Kind<StrainLesson>& k) {
  k.Field("_view", &StrainLesson::_view);
  k.Field("_hand", &StrainLesson::_hand);
  k.Field("_meter", &StrainLesson::_meter);
  k.Field("_meterImage", &StrainLesson::_meterImage);
  k.Field("_caption", &StrainLesson::_caption);
  k.Field("_card", &StrainLesson::_card);
  k.Field("_cardY", &StrainLesson::_cardY);
  k.Field("_calmColor", &StrainLesson::_calmColor);
  k.Field("_strainedColor", &StrainLesson::_strainedColor);
  framework::Injection(k).Find("_rating", &StrainLesson::_rating);
}

void StrainLesson::OnSyncStart() {
  if (_view) _view->SetActive(false);
  if (_hand) _hand->GetSceneObject().SetActive(false);
  // Fill overwrites sizeDelta.x, so the authored width is kept here as the full width. At 200
  // wide, a fill of 0.25 gives 50.
  if (_meter) _meterWidth = _meter->sizeDelta.x;
  SignalBus->Sub<&StrainLesson::OnStart>(this);
  _frameTask = StartTask(OpenCor());
}

bool StrainLesson::IsShown() const { return _view && _view->ActiveSelf(); }

engine::Task StrainLesson::OpenCor() {
  // With the start overlay, which shows from the level's second frame.
  co_await engine::NextFrame();
  if (_started) co_return;
  const flow::LevelSolution* solution = _rating ? _rating->Solution() : nullptr;
  if (!solution || solution->loseMoves.empty() || !_view) co_return;
  if (engine::Engine::Get().GetSettings().GetInt(SeenKey, 0) != 0) co_return;
  _view->SetActive(true);
  // The handle now refers to the lesson, which lets OnStart stop it; this coroutine has nothing
  // left to do.
  _frameTask = StartTask(LessonCor());
}

void StrainLesson::OnStart(const framework::OnStartLevel&) {
  _started = true;
  // Stopped before the test for a shown panel, so an OpenCor still waiting for its frame cannot
  // open the panel after the start.
  _frameTask.Stop();
  if (!IsShown()) return;
  _view->SetActive(false);
  if (_hand) _hand->GetSceneObject().SetActive(false);
  if (_seenToEnd) engine::Engine::Get().GetSettings().SetInt(SeenKey, 1);
}

void StrainLesson::Fill(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (_meter) _meter->sizeDelta.x = _meterWidth * t;
  if (_meterImage) _meterImage->color = glm::mix(_calmColor, _strainedColor, t);
}

engine::Task StrainLesson::LessonCor() {
  // The winch the trap tempts the player to pull: the losing script's last hold.
  const flow::LevelSolution* solution = _rating ? _rating->Solution() : nullptr;
  // Each Hold overwrites the path, so holds on A and then B leave B. With no hold it stays empty,
  // no winch is looked up, and the lesson runs without placing the hand or the card.
  std::string winchPath;
  if (solution)
    for (const auto& m : solution->loseMoves)
      if (m.kind == flow::SolutionMove::Kind::Hold) winchPath = m.object;
  engine::Scene* scene = GetSceneObject().GetScene();
  engine::SceneObject* winch = scene && !winchPath.empty() ? scene->Find(winchPath) : nullptr;
  const engine::render::Camera* camera = engine::render::Camera::Main();
  if (_card && winch && camera) {
    const float y = camera->WorldToScreenPoint(winch->GetTransform().Position()).y;
    // On a screen 1080 high the middle is 540: a winch at 700 puts the card at _cardY.y, one at
    // 300 or exactly 540 at _cardY.x.
    _card->anchoredPosition.y = y > engine::render::Camera::ScreenSize().y * 0.5f ? _cardY.y : _cardY.x;
  }
  // The loop has no exit of its own; it runs until OnStart stops the task.
  for (;;) {
    if (_caption) _caption->SetText("Holding a winch tightens its rope.\nWatch its strain rise: the rope turns red.");
    Fill(0.0f);
    if (Cursor* hand = _hand.Get(); hand && winch && camera) {
      hand->GetSceneObject().SetActive(true);
      hand->SetPosition(glm::vec2(camera->WorldToScreenPoint(winch->GetTransform().Position())));
    }
    co_await engine::WaitSeconds(0.5);
    // The hand is fetched again after each wait, since the reference may have become empty in the
    // meantime.
    if (Cursor* hand = _hand.Get()) hand->ClickDown();
    // After 1 second of the 2.5 the meter stands at 0.4. The loop ends without having drawn a full
    // meter, hence the Fill(1.0f) after it.
    for (float t = 0.0f; t < kFillSeconds; t += engine::Time::Get().deltaTime) {
      Fill(t / kFillSeconds);
      co_await engine::NextFrame();
    }
    Fill(1.0f);
    if (Cursor* hand = _hand.Get()) hand->ClickUp();
    if (_caption)
      _caption->SetText("Two ropes on one character both this tight:\nthe limb TEARS OFF and the level is lost.\n"
                        "A rope at its limit alone just stops pulling.");
    // Set as soon as the closing text is up, before the wait, so a tap during those 4 seconds
    // already counts as having seen the lesson.
    _seenToEnd = true;
    co_await engine::WaitSeconds(4.0);
  }
}

}  // namespace game::level
