// The sound output on SDL's dummy audio driver (a device that plays into nothing, in real time)
// and with no usable driver at all.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/audio/AudioDevice.h"
#include "tests/engine/platform/TempDataDir.h"

namespace {

using engine::audio::AudioDevice;

const std::filesystem::path kSounds = std::filesystem::path(ROPEPOSE_SOURCE_DIR) / "assets" / "sounds";
// The order matters: a name's index is its layer number, which SetLoopMix positions refer to.
const std::vector<std::string> kWinch = {"winch0", "winch1", "winch2", "winch3"};

struct DummyAudio : ::testing::Test {
  // The device member is constructed before this body runs, so the variable is in place for Open
  // but not for the device's constructor.
  DummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  ~DummyAudio() override { unsetenv("SDL_AUDIODRIVER"); }
  AudioDevice device;
};

TEST_F(DummyAudio, PlaysTheShippedEffectsAndCountsWhatTheMixerStarted) {
  std::string error;
  ASSERT_TRUE(device.Open(kSounds, error)) << error;
  EXPECT_EQ(AudioDevice::Current(), &device);
  for (const char* name : {"grab", "cuff", "warn", "tear", "win", "tap", "winch0", "winch3"}) EXPECT_TRUE(device.Has(name)) << name;

  EXPECT_TRUE(device.Play("tap"));
  EXPECT_TRUE(device.Play("tap", 0.5f));
  EXPECT_TRUE(device.Play("win"));
  EXPECT_FALSE(device.Play("no-such-effect"));
  // Four calls but three starts: the unknown name is refused and not counted.
  EXPECT_EQ(device.StartedCount(), 3);
  EXPECT_EQ(device.StartedCount("tap"), 2);
  EXPECT_EQ(device.StartedCount("no-such-effect"), 0);
  EXPECT_GE(device.PlayingChannels(), 1);
  // Lists only effects that have started, each followed by its count.
  EXPECT_EQ(device.StartedSummary(), "tap 2 win 1");

  device.StopAll();
  EXPECT_EQ(device.PlayingChannels(), 0);
  device.Close();
  EXPECT_EQ(AudioDevice::Current(), nullptr);
  // A closed device refuses to play, even a name it played before.
  EXPECT_FALSE(device.Play("tap"));
}

TEST_F(DummyAudio, LayeredLoopCrossfadesNeighbouringPitchSteps) {
  std::string error;
  ASSERT_TRUE(device.Open(kSounds, error)) << error;
  int loop = device.StartLoop(kWinch);
  ASSERT_GT(loop, 0);
  // Each layer holds a channel from the start, including those that the mix leaves silent.
  EXPECT_EQ(device.PlayingChannels(), 4);
  EXPECT_EQ(device.StartedCount("winch0"), 1);

  struct Case {
    // Position counts in layers from 0, with fractions between neighbours, and volume scales the
    // result: position 3 at volume 0.5 gives the top layer 0.5. At 1.5 both neighbours get
    // cos(45°) = 0.707, whose squares add up to 1.
    float position, volume;
    float expected[4];
  };
  const Case cases[] = {
      {0.0f, 1.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
      {1.5f, 1.0f, {0.0f, 0.707f, 0.707f, 0.0f}},  // equal power between steps 1 and 2
      {3.0f, 0.5f, {0.0f, 0.0f, 0.0f, 0.5f}},
      {9.0f, 1.0f, {0.0f, 0.0f, 0.0f, 1.0f}},      // clamped to the top step
      {-2.0f, 1.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    device.SetLoopMix(loop, c.position, c.volume);
    for (int layer = 0; layer < 4; ++layer)
      EXPECT_NEAR(device.LoopLayerVolume(loop, layer), c.expected[layer], 0.01f) << "position " << c.position << " layer " << layer;
  }

  // Eight loop channels hold two four-layer loops; a third finds no room.
  int second = device.StartLoop(kWinch);
  EXPECT_GT(second, 0);
  EXPECT_EQ(device.StartLoop(kWinch), -1);
  EXPECT_EQ(device.StartLoop({"winch0", "missing"}), -1);
  // Frees four channels, exactly what the next four-layer loop needs after being refused above.
  device.StopLoop(loop);
  EXPECT_FALSE(device.IsLooping(loop));
  EXPECT_GT(device.StartLoop(kWinch), 0) << "a stopped loop frees its channels";
  // One-shots never take a loop's channel.
  for (int i = 0; i < AudioDevice::kEffectChannels; ++i) EXPECT_TRUE(device.Play("win"));
  // A full set of effects refuses the newcomer instead of cutting off one already playing. This
  // needs "win" to last longer than the calls take.
  EXPECT_FALSE(device.Play("win")) << "every effect channel is busy";
  EXPECT_TRUE(device.IsLooping(second));
}

TEST(AudioDevice, WithoutAUsableDriverStaysSilent) {
  struct Case {
    const char* driver;
    std::filesystem::path sounds;
    const char* reason;
  };
  platformtest::TempDataDir empty;
  // Two different failures: a driver that does not exist, and a working driver with a folder that
  // holds no sounds. The reason text tells them apart.
  const Case cases[] = {
      {"no-such-driver", kSounds, "no audio driver"},
      {"dummy", empty.Path(), "no sound effects in"},
  };
  for (const auto& c : cases) {
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    // Created anew for each case and after the variable is set, so nothing carries over from the
    // previous driver.
    AudioDevice device;
    std::string error;
    EXPECT_FALSE(device.Open(c.sounds, error)) << c.driver;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(device.IsOpen());
    // A failed Open must not leave this device registered as the current one.
    EXPECT_EQ(AudioDevice::Current(), nullptr);
    EXPECT_FALSE(device.Play("tap"));
    EXPECT_EQ(device.StartLoop({"winch0"}), -1);
    // Refused calls leave the count at zero, so it reflects only sounds that really started.
    EXPECT_EQ(device.StartedCount(), 0);
  }
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
