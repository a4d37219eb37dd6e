/*
 * Checks the time services: the fan-out of each frame's delta to registered updaters, the detector
 * for gaps between updates, the day counter and the local clock. The detectors keep their last
 * time as ticks in a save store under a given id, so a gap can span two runs of the program. The
 * gap tests inject the clock as a function and the day tests pass the time in, so hours go by
 * without waiting.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/data/SceneFile.h"
#include "game/framework/RegisterKinds.h"
#include "game/framework/DailyDetector.h"
#include "game/framework/MissingDetector.h"
#include "game/framework/TimeServiceMono.h"
#include "tests/game/persistence/SaveTestSupport.h"

namespace game::framework {
namespace {

using persistence::SavableAPI;
using persistence::SavableContext;

constexpr std::int64_t kSecond = TimeServiceClock::TicksPerSecond;
constexpr std::int64_t kHour = 3600 * kSecond;

// Records the delta as it arrived, before the optional hook runs. The hook gets the same
// reference, so what it changes reaches the updaters that come later.
struct Recorder : IUpdater {
  std::vector<float> seen;
  std::function<void(float&)> also;
  void OnUpdate(float& deltaTime) override {
    seen.push_back(deltaTime);
    if (also) also(deltaTime);
  }
};

struct MissingRecorder : IMissingHandler {
  std::vector<double> gaps;
  void OnMissing(double secondMissing) override { gaps.push_back(secondMissing); }
};

class TimeServicesTest : public ::testing::Test {
 protected:
  std::shared_ptr<persistence::testing::MemoryFileInterface> _file =
      std::make_shared<persistence::testing::MemoryFileInterface>();
  // Declared after _file because members are initialised in order and the store needs the file; in
  // reverse, the store is destroyed first and can still write.
  SavableAPI _store{SavableContext{"time.sav"}, _file};
};

TEST(TimeService, FanOutSharesOneDeltaAndFollowsChangesMadeDuringIt) {
  TimeService service;
  Recorder a, b, c, late;
  a.also = [](float& dt) { dt *= 2; };  // the updaters after it see the doubled time
  b.also = [&](float&) {
    service.Register(&late);  // called in this same fan-out
    service.UnRegister(&b);   // shifts c into b's place: c misses this frame
  };
  service.Register(&a);
  service.Register(&b);
  service.Register(&c);
  // The list goes from a, b, c to a, c, late while b runs at index 1. The loop moves on to index
  // 2, so it calls late and skips c. The delta is 0.5 for a and, once doubled, 1.0 for b and late.
  service.UpdateFromMono(0.5f);
  EXPECT_EQ(a.seen, (std::vector<float>{0.5f}));
  EXPECT_EQ(b.seen, (std::vector<float>{1.0f}));
  EXPECT_TRUE(c.seen.empty());
  EXPECT_EQ(late.seen, (std::vector<float>{1.0f}));
  service.UpdateFromMono(0.25f);
  EXPECT_EQ(c.seen, (std::vector<float>{0.5f}));
}

TEST(TimeServiceMono, FeedsTheScaledFrameTimeEachFrame) {
  engine::Engine engine;
  engine.Scenes().CreateScene("t");
  auto* mono = engine::SceneObject::Create("Time")->AddComponent<TimeServiceMono>();
  Recorder r;
  mono->Register(&r);
  // A frame of 0.1 s at half speed must reach the updaters as 0.05.
  engine.GetTime().timeScale = 0.5f;
  engine.Frame(0.1f);
  engine.Frame(0.1f);
  ASSERT_EQ(r.seen.size(), 2u);
  EXPECT_FLOAT_EQ(r.seen[1], 0.05f);
  mono->UnRegister(&r);
  engine.Frame(0.1f);
  EXPECT_EQ(r.seen.size(), 2u);
}

TEST(TimeServiceMono, PlacedInASceneFileDrivesItsUpdaters) {
  engine::Engine engine;
  // Needed before loading, because the scene text names its component only by the kind string.
  RegisterKinds();
  engine::Scene& scene = engine.Scenes().CreateScene("timed");
  std::string error;
  ASSERT_TRUE(engine::data::LoadSceneText(scene, R"({"objects": [{"name": "Clock", "components": [{"kind": "TimeServiceMono"}]}]})",
                                          "timed.json", error))
      << error;
  auto* mono = scene.FindFirst<TimeServiceMono>();
  ASSERT_NE(mono, nullptr);
  engine.Frame(0.1f);  // an empty fan-out runs
  Recorder r;
  mono->Register(&r);
  engine.Frame(0.1f);
  engine.Frame(0.2f);
  EXPECT_EQ(r.seen, (std::vector<float>{0.1f, 0.2f}));
}

TEST_F(TimeServicesTest, MissingDetectorReportsAGapOnceAndStoresNow) {
  TimeService service;
  std::int64_t now = 638000000000000000;
  MissingRecorder handler;
  {
    // The clock captures now by reference, so advancing the variable moves the detector's time.
    MissingDetector detector(_store, service, 42, [&] { return now; });
    detector.Register(&handler);
    float dt = 0.016f;
    detector.OnUpdate(dt);  // nothing stored: nothing to report
    EXPECT_TRUE(handler.gaps.empty());
    EXPECT_EQ(_store.GetLong(42, 0), now);

    now += kSecond;  // exactly a second is an ordinary frame
    // Goes through the service from here on, which also shows that the detector registered itself
    // on construction.
    service.UpdateFromMono(dt);
    now += 90 * kSecond;
    service.UpdateFromMono(dt);
    now += kSecond / 60;
    service.UpdateFromMono(dt);
    // Each update stores the current time, so the gap is 90 and not 91 seconds, and the short
    // frame after it adds no second report.
    EXPECT_EQ(handler.gaps, (std::vector<double>{90.0}));
    EXPECT_EQ(_store.GetLong(42, 0), now);
    EXPECT_EQ(service.Count(), 1u);
  }
  EXPECT_EQ(service.Count(), 0u);  // the detector left the service when it ended
}

TEST_F(TimeServicesTest, MissingDetectorSeesTimeSpentClosedThroughTheSaveFile) {
  const std::int64_t closedAt = 638000000000000000;
  {
    // This store must be gone before the next one opens: its destructor writes the file, and the
    // next reads it on construction.
    SavableAPI before(SavableContext{"away.sav"}, _file);
    before.SaveLong(7, closedAt);
  }
  SavableAPI after(SavableContext{"away.sav"}, _file);
  TimeService service;
  MissingDetector detector(after, service, 7, [&] { return closedAt + 3 * kHour; });
  MissingRecorder handler;
  detector.Register(&handler);
  service.UpdateFromMono(0.016f);
  EXPECT_EQ(handler.gaps, (std::vector<double>{3 * 3600.0}));
}

TEST_F(TimeServicesTest, DailyDetectorRoundsDaysHalfToEven) {
  DailyDetector daily(_store, 3);
  const std::int64_t start = 638000000000000000;
  EXPECT_EQ(daily.GetCurrentDay(start), 0);  // nothing stored yet
  daily.SetCurrentDay(start);
  struct Case {
    std::int64_t after;
    std::int32_t days;
  };
  // Exact halves go to the even neighbour: 12 h is 0.5 and gives 0, 36 h is 1.5 and gives 2, 60 h
  // is 2.5 and gives 2, 84 h is 3.5 and gives 4. Negative spans follow the same rule, so -1.5
  // gives -2.
  const Case cases[] = {
      {12 * kHour, 0}, {13 * kHour, 1}, {36 * kHour, 2}, {60 * kHour, 2}, {84 * kHour, 4}, {-36 * kHour, -2},
      {400 * 24 * kHour, 400},
  };
  // Asking for the day does not move the stored start, so every case is measured from the same
  // moment.
  for (const Case& c : cases) EXPECT_EQ(daily.GetCurrentDay(start + c.after), c.days) << c.after / kHour << " h";
}

TEST(TimeServiceClock, LocalNowIsTheLocalWallClockInTicksSinceYearOne) {
  // Zones with whole-hour, half-hour and quarter-hour offsets, written as POSIX rules so that no
  // zone database is needed; a clock read as UTC passes only the first.
  struct Case {
    const char* tz;
    std::int64_t offsetSeconds;
  };
  // POSIX rules count the offset westwards, so XST+3 lies three hours behind UTC and IST-5:30 five
  // and a half ahead.
  const Case cases[] = {{"UTC0", 0}, {"XST+3", -3 * 3600}, {"IST-5:30", 5 * 3600 + 1800}, {"NPT-5:45", 5 * 3600 + 2700}};
  const char* before = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv; afterwards before only tells
  // whether TZ was set at all.
  const std::string saved = before ? before : "";
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    // Makes the C library take up the changed TZ before the clock is read.
    tzset();
    const std::int64_t utcTicks = TimeServiceClock::UnixEpochTicks + static_cast<std::int64_t>(std::time(nullptr)) * kSecond;
    const std::int64_t ticks = TimeServiceClock::LocalNowTicks();
    // The two clocks are read one after the other, and time() gives whole seconds, hence the
    // tolerance of two seconds.
    EXPECT_NEAR(static_cast<double>(ticks - utcTicks) / kSecond, static_cast<double>(c.offsetSeconds), 2.0) << c.tz;
  }
  if (before) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace game::framework
