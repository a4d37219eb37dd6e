/*
 * Advances tweens through engine frames of chosen length and checks their values, handles and
 * completion callbacks. A Tween is a handle to an entry kept by the engine's TweenManager, so a
 * tween runs on when its handle is dropped, and a handle may outlive its tween. Values move during
 * Frame, while Kill and Complete act at once. Most steps are 0.25 s or 0.1 s, which keeps the
 * expected values easy to work out.
 */
#include "engine/tween/Tween.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenManager.h"
#include "engine/tween/Tweens.h"

namespace engine::tween {
namespace {

// A scene with one object and a record of the completions that ran.
class TweenTest : public ::testing::Test {
 protected:
  TweenTest() : scene(engine.Scenes().CreateScene("t")) {
    object = SceneObject::Create("Head", nullptr, &scene);
  }
  Transform& T() { return object->GetTransform(); }
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
  // The callback keeps its own copy of the name but points back to the fixture, so it must not run
  // after the fixture is gone.
  std::function<void()> Record(std::string name) {
    return [this, name] { completions.push_back(name); };
  }

  // Must stay declared before scene, which the constructor binds to a scene this engine creates.
  Engine engine;
  Scene& scene;
  SceneObject* object = nullptr;
  std::vector<std::string> completions;
};

TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (int i = 0; i < kEaseCount; ++i) {
    auto ease = static_cast<Ease>(i);
    SCOPED_TRACE(std::string(EaseName(ease)));
    EXPECT_FLOAT_EQ(Evaluate(ease, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Evaluate(ease, 1.0f), 1.0f);
    // Out of range times clamp to the ends.
    EXPECT_FLOAT_EQ(Evaluate(ease, -0.5f), 0.0f);
    EXPECT_FLOAT_EQ(Evaluate(ease, 1.5f), 1.0f);
    // Close to the ends the curve is close to its end values (no jump at the last step).
    EXPECT_NEAR(Evaluate(ease, 0.999f), 1.0f, 0.02f);
    EXPECT_NEAR(Evaluate(ease, 0.001f), 0.0f, 0.02f);
  }
}

TEST(EaseTest, KnownMidpoints) {
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, OutCubic is 1 - 0.125 = 0.875, and InOutQuad at 0.25
  // is 2 * 0.0625 = 0.125.
  struct Case {
    Ease ease;
    float t, expected;
  } cases[] = {
      {Ease::Linear, 0.5f, 0.5f},     {Ease::OutQuad, 0.5f, 0.75f},  {Ease::InQuad, 0.5f, 0.25f},
      {Ease::InOutQuad, 0.25f, 0.125f}, {Ease::InOutQuad, 0.5f, 0.5f}, {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutSine, 0.5f, 0.5f},  {Ease::InCubic, 0.5f, 0.125f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(EaseName(c.ease)));
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f);
  }
  // OutBack overshoots before settling.
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

TEST_F(TweenTest, EndsExactlyAtItsDurationAndCompletesOnce) {
  T().SetPosition({0, 0, 0});
  Tween t = Tweens::Move(T(), {4, 0, 0}, 1.0f).SetEase(Ease::Linear);
  t.OnComplete(Record("move"));
  // 0.75 s of a linear 1 s move over 4 units puts the object at 3.
  Frames(3, 0.25f);
  EXPECT_NEAR(T().Position().x, 3.0f, 1e-5f);
  EXPECT_TRUE(t.IsActive());
  EXPECT_TRUE(completions.empty());
  Frames(1, 0.25f);
  // Compared exactly: the last step has to land on the end value itself, with no rounding left
  // from interpolation.
  EXPECT_EQ(T().Position(), glm::vec3(4, 0, 0));
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(completions, std::vector<std::string>{"move"});
  // Further frames must not run the completion again.
  Frames(5, 0.25f);
  EXPECT_EQ(completions.size(), 1u);

  // Sixty frames of 1/60 s make one second: the tween ends in the sixtieth, not one frame late.
  Tween u = Tweens::LocalMove(T(), {0, 2, 0}, 1.0f).OnComplete(Record("second"));
  // 1/60 has no exact float value, so the summed time can miss 1 s by a rounding error; the tween
  // must still end on the sixtieth frame.
  Frames(59, 1.0f / 60.0f);
  EXPECT_TRUE(u.IsActive());
  Frames(1, 1.0f / 60.0f);
  EXPECT_FALSE(u.IsActive());
  EXPECT_EQ(T().LocalPosition(), glm::vec3(0, 2, 0));
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  float value = 0.0f;
  // The handle is dropped at once, and the tween still runs.
  Tweens::Float(object, 0.0f, 10.0f, 1.0f, [&](float v) { value = v; });
  Frames(2, 0.25f);
  EXPECT_NEAR(value, 7.5f, 1e-4f);  // out-quad at half time: 3/4 of the way
}

TEST_F(TweenTest, TakesItsStartValueWhenItFirstAdvances) {
  T().SetPosition({0, 0, 0});
  Tween t = Tweens::Move(T(), {10, 0, 0}, 1.0f).SetEase(Ease::Linear);
  T().SetPosition({5, 0, 0});  // moved again before the tween step of this frame
  // Half of the way from 5 to 10 is 7.5; a start value taken at creation would give 5 instead.
  Frames(2, 0.25f);
  EXPECT_NEAR(T().Position().x, 7.5f, 1e-5f);
  (void)t;
}

TEST_F(TweenTest, KillLeavesTheTargetWhereItIsWithoutCompletion) {
  Tween t = Tweens::Move(T(), {4, 0, 0}, 1.0f).OnComplete(Record("move"));
  Frames(2, 0.25f);
  // Copied before the kill. The frames that follow would finish the move if the tween were still
  // running.
  glm::vec3 halfway = T().Position();
  EXPECT_GT(halfway.x, 0.5f);
  t.Kill();
  EXPECT_FALSE(t.IsActive());
  Frames(8, 0.25f);
  EXPECT_EQ(T().Position(), halfway);
  EXPECT_TRUE(completions.empty());
  t.Kill();      // a second kill, and calls on the dead handle, do nothing
  t.Complete();
  EXPECT_TRUE(completions.empty());
  EXPECT_EQ(T().Position(), halfway);
  // A default handle names no tween and must accept the same calls.
  Tween none;
  none.Kill();
  EXPECT_FALSE(none.IsActive());
}

TEST_F(TweenTest, CompleteJumpsToTheEndAndRunsTheCompletionOnce) {
  // Both ways of finishing early must have the same effect, so they share one set of checks.
  for (bool viaKill : {false, true}) {
    SCOPED_TRACE(viaKill ? "Kill(true)" : "Complete()");
    completions.clear();
    T().SetLocalScale({1, 1, 1});
    Tween t = Tweens::Scale(T(), {0, 0, 0}, 0.3f).OnComplete(Record("scale"));
    // 0.1 s of 0.3 s, so the tween is still under way when it is finished by hand.
    Frames(1, 0.1f);
    if (viaKill)
      t.Kill(true);
    else
      t.Complete();
    EXPECT_EQ(T().LocalScale(), glm::vec3(0, 0, 0));
    EXPECT_FALSE(t.IsActive());
    // The handle is dead by now, so this must not record a second completion.
    t.Complete();
    Frames(5, 0.1f);
    EXPECT_EQ(completions, std::vector<std::string>{"scale"});
  }
  // Completing a tween that never advanced still lands on its end value.
  Tween fresh = Tweens::LocalMove(T(), {1, 2, 3}, 5.0f);
  fresh.Complete();
  EXPECT_EQ(T().LocalPosition(), glm::vec3(1, 2, 3));
}

TEST_F(TweenTest, DestroyedTargetKillsTheTweenSilently) {
  SceneObject* other = SceneObject::Create("Other", nullptr, &scene);
  Tween onObject = Tweens::Move(T(), {4, 0, 0}, 1.0f).OnComplete(Record("object"));
  Tween onChild = Tweens::Move(SceneObject::Create("Child", &T(), &scene)->GetTransform(), {1, 1, 1}, 1.0f)
                      .OnComplete(Record("child"));
  Tween survivor = Tweens::Move(other->GetTransform(), {1, 0, 0}, 0.5f).OnComplete(Record("other"));
  Frames(1, 0.1f);
  // The tweens must be inactive straight after this call, before another frame runs.
  Destroy(object);  // takes the child with it
  EXPECT_FALSE(onObject.IsActive());
  EXPECT_FALSE(onChild.IsActive());
  Frames(10, 0.1f);
  onObject.Complete();  // nothing left to complete
  EXPECT_EQ(completions, std::vector<std::string>{"other"});
  // Two tweens were killed with their targets and the third ran to its end, so no entry may be
  // left.
  EXPECT_EQ(TweenManager::Get().ActiveCount(), 0u);
}

TEST_F(TweenTest, FollowsTimeScaleUnlessUnscaled) {
  float scaled = 0.0f, unscaled = 0.0f;
  Tweens::Float(object, 0.0f, 1.0f, 1.0f, [&](float v) { scaled = v; }).SetEase(Ease::Linear);
  Tweens::Float(object, 0.0f, 1.0f, 1.0f, [&](float v) { unscaled = v; }).SetEase(Ease::Linear).SetUnscaled();
  engine.GetTime().timeScale = 0.5f;
  // Half a real second is a quarter second of game time at scale 0.5, which gives 0.25 and 0.5.
  Frames(2, 0.25f);
  EXPECT_NEAR(scaled, 0.25f, 1e-5f);
  EXPECT_NEAR(unscaled, 0.5f, 1e-5f);
  engine.GetTime().timeScale = 0.0f;
  Frames(4, 0.25f);
  EXPECT_NEAR(scaled, 0.25f, 1e-5f);  // game time stands still
  EXPECT_FLOAT_EQ(unscaled, 1.0f);

  // A paused tween holds its value and its time until played again.
  engine.GetTime().timeScale = 1.0f;
  float paused = 0.0f;
  Tween p = Tweens::Float(object, 0.0f, 1.0f, 1.0f, [&](float v) { paused = v; }).SetEase(Ease::Linear);
  Frames(1, 0.25f);
  p.Pause();
  // The pause lasts a full second, longer than the 0.75 s left, so time counted while paused would
  // finish the tween.
  Frames(4, 0.25f);
  EXPECT_TRUE(p.IsActive());
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_NEAR(paused, 0.25f, 1e-5f);
  p.Play();
  Frames(3, 0.25f);
  EXPECT_FLOAT_EQ(paused, 1.0f);
  EXPECT_FALSE(p.IsActive());
}

TEST_F(TweenTest, RotationsTakeTheShortArc) {
  T().SetRotation(glm::quat(1, 0, 0, 0));
  glm::quat end = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  Tweens::Rotate(T(), -end, 1.0f).SetEase(Ease::Linear);  // -q is the same rotation
  // Half of the short 90 degree arc is 45; interpolating towards -q without flipping its sign
  // would give 135.
  Frames(2, 0.25f);
  float angle = glm::degrees(glm::angle(T().Rotation()));
  EXPECT_NEAR(angle, 45.0f, 0.01f);
  Frames(2, 0.25f);
  // The absolute value accepts q and -q alike, as both describe the same rotation.
  EXPECT_NEAR(std::abs(glm::dot(T().Rotation(), end)), 1.0f, 1e-6f);
}

TEST_F(TweenTest, DelayAndYoyoLoops) {
  // Starts outside the range 0 to 1, so the 0 read after the delay shows that the setter was
  // called.
  float value = -1.0f;
  Tween t = Tweens::Float(object, 0.0f, 1.0f, 0.5f, [&](float v) { value = v; })
                .SetEase(Ease::Linear)
                .SetDelay(0.5f)
                .SetLoops(2, LoopType::Yoyo)
                .OnComplete(Record("yoyo"));
  Frames(2, 0.25f);
  EXPECT_FLOAT_EQ(value, 0.0f);  // the delay is over; no time moved yet
  // The delay is spent once, then the two loops take 0.5 s each: forward to 1, then back to 0, six
  // frames in all.
  Frames(2, 0.25f);
  EXPECT_NEAR(value, 1.0f, 1e-5f);
  Frames(1, 0.25f);
  EXPECT_NEAR(value, 0.5f, 1e-5f);  // on the way back
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_FALSE(t.IsActive());
  EXPECT_EQ(completions, std::vector<std::string>{"yoyo"});
}

// Completion callbacks run inside the update: they may destroy objects, kill tweens and start
// new ones, and the pass goes on safely.
TEST_F(TweenTest, CallbacksMayChangeTweensDuringTheUpdate) {
  SceneObject* victim = SceneObject::Create("Victim", nullptr, &scene);
  SceneObject* chained = SceneObject::Create("Chained", nullptr, &scene);
  // Declared ahead of the callbacks that capture them by reference and assigned later; the
  // callbacks run inside Frame, when both are set.
  Tween later;
  Tween next;
  Tween first = Tweens::Move(T(), {1, 0, 0}, 0.1f).OnComplete([&] {
    completions.push_back("first");
    later.Kill();
    Destroy(victim);
    next = Tweens::Move(chained->GetTransform(), {0, 3, 0}, 0.2f).SetEase(Ease::Linear).OnComplete(Record("next"));
  });
  later = Tweens::Move(victim->GetTransform(), {5, 5, 5}, 1.0f).OnComplete(Record("later"));
  // Would finish in the same frame as the first tween, but its target is destroyed by that tween's
  // callback, so its completion must not run.
  Tween victimToo = Tweens::Scale(victim->GetTransform(), {2, 2, 2}, 0.1f).OnComplete(Record("victimToo"));
  // A tween whose own setter kills it ends without completion.
  Tween selfKill;
  selfKill = Tween::To(
      chained, [] { return 0.0f; }, [&](float) { selfKill.Kill(); }, 1.0f, 1.0f);
  selfKill.OnComplete(Record("selfKill"));

  Frames(1, 0.1f);
  EXPECT_EQ(completions, std::vector<std::string>{"first"});
  EXPECT_FALSE(later.IsActive());
  EXPECT_FALSE(selfKill.IsActive());
  ASSERT_TRUE(next.IsActive());
  EXPECT_EQ(chained->GetTransform().Position(), glm::vec3(0, 0, 0));  // starts moving next frame
  // The chained tween needs two frames of its own, since the frame that created it did not advance
  // it.
  Frames(2, 0.1f);
  EXPECT_EQ(chained->GetTransform().Position(), glm::vec3(0, 3, 0));
  EXPECT_EQ(completions, (std::vector<std::string>{"first", "next"}));
}

TEST_F(TweenTest, ThrowingCallbackEndsOnlyItsTween) {
  LogCapture log;
  // The exception must be caught inside the update and logged, so that the other tween ending in
  // this frame still completes.
  Tween bad = Tweens::Move(T(), {1, 0, 0}, 0.1f).OnComplete([] { throw std::runtime_error("boom"); });
  Tween good = Tweens::Scale(T(), {2, 2, 2}, 0.1f).OnComplete(Record("good"));
  Frames(1, 0.1f);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
  EXPECT_EQ(completions, std::vector<std::string>{"good"});
  EXPECT_FALSE(bad.IsActive());
}

TEST_F(TweenTest, FinishedSlotsAreReusedAndOldHandlesStayDead) {
  Tween old = Tweens::Move(T(), {1, 0, 0}, 0.1f);
  Frames(1, 0.1f);
  ASSERT_FALSE(old.IsActive());
  for (int i = 0; i < 50; ++i) {
    Tween t = Tweens::Move(T(), {float(i), 0, 0}, 0.1f);
    old.Kill();  // names a slot now used by another tween: must not touch it
    EXPECT_TRUE(t.IsActive());
    Frames(1, 0.1f);
  }
  EXPECT_EQ(T().Position(), glm::vec3(49, 0, 0));
  // More than fifty tweens ran one after another, so a pool of at most two shows that finished
  // slots are used again.
  EXPECT_LE(TweenManager::Get().PoolSize(), 2u);

  Tweens::Move(T(), {0, 0, 0}, 1.0f);
  Tweens::Scale(T(), {0, 0, 0}, 1.0f);
  // Tweens are matched by the address of their target, here the transform, and the result is the
  // number killed.
  EXPECT_EQ(TweenManager::Get().KillTweensOf(&T()), 2);
  EXPECT_EQ(TweenManager::Get().ActiveCount(), 0u);
}

TEST(TweenEngineTest, EachEngineHasItsOwnManagerAndHandlesOutliveIt) {
  Tween stale;
  {
    // The inner scope destroys the engine while the handle lives on, so the calls after it must
    // not reach the old manager.
    Engine engine;
    auto& scene = engine.Scenes().CreateScene("t");
    auto* o = SceneObject::Create("A", nullptr, &scene);
    stale = Tweens::Move(o->GetTransform(), {1, 0, 0}, 1.0f);
    EXPECT_TRUE(engine.HasSystem(TweenManager::kSystemName));
    EXPECT_TRUE(stale.IsActive());
  }
  EXPECT_FALSE(stale.IsActive());
  stale.Kill();
  // The manager that Get returns now belongs to this engine and must hold nothing from the first.
  Engine second;
  EXPECT_EQ(TweenManager::Get().ActiveCount(), 0u);
}

}  // namespace
}  // namespace engine::tween
