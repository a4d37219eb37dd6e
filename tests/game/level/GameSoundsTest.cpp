// The level's sounds as a player hears them on SDL's dummy audio device, in the small rope level
// of the gameplay tests driven through the pointer: a grab and a cuff per rope, the winch hum
// rising in pitch with the strain, the warning near the limit, and the rip of a torn limb.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio/AudioDevice.h"
#include "game/level/GameSounds.h"
#include "game/level/RegisterKinds.h"
#include "tests/game/gameplay/RopeLevelFixture.h"

namespace {

using game::character::BodyPart;
using game::gameplay::KatushkaState;

struct GameSoundsTest : game::gameplay::test::RopeLevelFixture {
  GameSoundsTest() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game::level::RegisterKinds();
    std::string error;
    EXPECT_TRUE(audio.Open(std::string(ROPEPOSE_SOURCE_DIR) + "/assets/sounds", error)) << error;
    beforeWinches = [this] { engine::SceneObject::Create("Sounds")->AddComponent<game::level::GameSounds>(); };
  }
  ~GameSoundsTest() override {
    audio.Close();
    unsetenv("SDL_AUDIODRIVER");
  }
  std::int64_t Heard(const char* effect) const { return audio.StartedCount(effect); }

  engine::audio::AudioDevice audio;
};

// Loop ids count from 1 on a fresh device: the first hum of a test is loop 1.
constexpr int kFirstHum = 1;

TEST_F(GameSoundsTest, GrabCuffHumWarningAndTear) {
  Build();
  StartLevel();
  DragOnto(near, BodyPart::LeftArm);  // a short rope, taut at once
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  ASSERT_EQ(near.State(), KatushkaState::Attached);
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  EXPECT_EQ(Heard("grab"), 2);
  EXPECT_EQ(Heard("cuff"), 2);
  EXPECT_EQ(Heard("winch0"), 0);

  // Hold the left winch against the taut near rope until the arm tears.
  Press(left);
  Frames(1);
  EXPECT_EQ(Heard("winch0"), 1);
  EXPECT_TRUE(audio.IsLooping(kFirstHum));
  EXPECT_EQ(Heard("warn"), 0);
  ASSERT_TRUE(FramesUntil([&] { return !recorder->finishes.empty() || !left.handler->IsPulling(); }, 300));
  ASSERT_EQ(recorder->finishes.size(), 1u);
  ASSERT_FALSE(recorder->finishes[0].IsWin);
  EXPECT_GE(Heard("warn"), 1) << "the strain passed 0.9 x MaxRopeStrain before the tear";
  EXPECT_EQ(Heard("tear"), 1);
  EXPECT_EQ(Heard("win"), 0);
  Frames(1);
  EXPECT_FALSE(audio.IsLooping(kFirstHum)) << "no hum outlives the lost level";
  Release(left);
  Frames(10);
  EXPECT_EQ(Heard("winch0"), 1);
  EXPECT_EQ(Heard("tear"), 1);
  // The lost level has had its sound: a win signal after it chimes nothing.
  game::framework::MonoDI::Instance()->Bus().Fire(game::framework::FinishSignal{true, 22, true});
  Frames(1);
  EXPECT_EQ(Heard("win"), 0);
  EXPECT_EQ(Heard("tear"), 1);
}

// A pull that brings its rope to the limit with no other rope near its own only stops: no tear
// can come of it, and no warning sounds.
TEST_F(GameSoundsTest, ALonePullToItsLimitGivesNoWarning) {
  Build(false);
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  float highest = 0.0f;
  Press(left);
  FramesUntil([&] {
    highest = std::max(highest, left.Strain());
    return !left.handler->IsPulling();
  }, 600);
  Release(left);
  ASSERT_GT(highest, 0.9f * general->MaxRopeStrain) << "the pull reached its limit";
  EXPECT_EQ(Heard("warn"), 0);
}

// A lone pull from a freshly tightened rope (strain 1.3) to the limit: the loudest pitch step
// climbs with the strain, and letting go stops the hum.
TEST_F(GameSoundsTest, HumPitchFollowsTheStrain) {
  Build(false);
  StartLevel();
  DragOnto(left, BodyPart::RightArm);
  Frames(40);
  ASSERT_EQ(left.State(), KatushkaState::Attached);
  Press(left);
  Frames(1);
  ASSERT_TRUE(audio.IsLooping(kFirstHum));
  auto loudest = [&] {
    int best = 0;
    for (int layer = 1; layer < 4; ++layer)
      if (audio.LoopLayerVolume(kFirstHum, layer) > audio.LoopLayerVolume(kFirstHum, best)) best = layer;
    return best;
  };
  float lowStrain = left.Strain();
  int low = loudest();
  ASSERT_TRUE(FramesUntil([&] { return left.Strain() > 2.6f || !left.handler->IsPulling(); }, 600));
  ASSERT_TRUE(left.handler->IsPulling());
  EXPECT_GT(loudest(), low) << "strain " << lowStrain << " -> " << left.Strain();
  // The steps sit a third of the way apart from strain 1 to the limit (3): 2.6 and above is
  // nearest the third or the fourth, as the pull's last step left it.
  const float pitch = (left.Strain() - 1.0f) / (general->MaxRopeStrain - 1.0f) * 3.0f;
  const int nearest = std::clamp(static_cast<int>(std::lround(pitch)), 0, 3);
  EXPECT_GE(nearest, 2);
  EXPECT_GE(audio.LoopLayerVolume(kFirstHum, nearest), 0.5f * 0.7f - 1e-4f) << "strain " << left.Strain();
  Release(left);
  Frames(1);
  EXPECT_FALSE(audio.IsLooping(kFirstHum)) << "letting go of the winch stops its hum";
}

}  // namespace
