// The limiter on its own, and the whole mixer with every sound of the game at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/Limiter.h"

namespace {

using engine::audio::AudioDevice;
using engine::audio::Limiter;

// Two seconds of stereo: a tone of `level` peak, with a burst of `burst` peak on top from 0.5 s.
std::vector<float> Signal(float level, float burst) {
  std::vector<float> out(2 * 88200);
  for (size_t f = 0; f < out.size() / 2; ++f) {
    float t = static_cast<float>(f) / 44100.0f;
    float v = level * std::sin(6.2831853f * 220.0f * t);
    if (t >= 0.5f && t < 0.8f) v += burst * std::sin(6.2831853f * 1046.0f * t);
    out[2 * f] = v;
    out[2 * f + 1] = -v;
  }
  return out;
}

float Peak(const std::vector<float>& s, size_t from = 0, size_t to = ~size_t{0}) {
  float p = 0.0f;
  for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

void LimitInBlocks(Limiter& limiter, std::vector<float>& s) {
  for (size_t at = 0; at < s.size(); at += 2 * 1024) limiter.Process(s.data() + at, std::min<size_t>(1024, (s.size() - at) / 2), 2);
}

TEST(Limiter, KeepsLoudMixesUnderTheCeilingAndLeavesQuietOnesAlone) {
  struct Case {
    const char* what;
    float level, burst;
    bool touched;
  } cases[] = {
      {"quiet tone", 0.3f, 0.0f, false},
      {"just under the ceiling", 0.5f, 0.38f, false},
      {"a burst far over full scale", 0.6f, 1.4f, true},
      {"a tone over full scale throughout", 1.7f, 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> in = Signal(c.level, c.burst);
    std::vector<float> out = in;
    Limiter limiter;
    LimitInBlocks(limiter, out);
    EXPECT_LE(Peak(out), Limiter::kCeiling + 1e-6f);
    EXPECT_EQ(out != in, c.touched);
    if (c.burst > 0.0f && c.touched) {
      // After the burst the gain comes back: the last half second is the tone as it was.
      const size_t tail = out.size() - 2 * 22050;
      EXPECT_EQ(std::vector<float>(out.begin() + tail, out.end()), std::vector<float>(in.begin() + tail, in.end()));
      EXPECT_FLOAT_EQ(limiter.Gain(), 1.0f);
    }
  }
}

TEST(Limiter, ABlockThatIsNotANumberIsSilencedAndTheNextPlays) {
  Limiter limiter;
  std::vector<float> bad = {0.2f, NAN, 0.1f, INFINITY};
  limiter.Process(bad.data(), 2, 2);
  EXPECT_EQ(bad, std::vector<float>(4, 0.0f));
  std::vector<float> good = {0.2f, -0.4f};
  limiter.Process(good.data(), 1, 2);
  EXPECT_EQ(good, (std::vector<float>{0.2f, -0.4f}));
}

// Every effect, both winch loops at their loudest and the music at once, through SDL's dummy
// device: the mix sums past full scale, and what leaves the mixer stays under it.
TEST(AudioMix, ABusyMixNeverReachesFullScaleAndAQuietSoundPassesUnchanged) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto sounds = std::filesystem::path(ROPEPOSE_SOURCE_DIR) / "assets" / "sounds";
  AudioDevice device;
  std::string error;
  ASSERT_TRUE(device.Open(sounds, error)) << error;
  ASSERT_TRUE(device.IsLimited());
  auto waitForPeaks = [&](float above) {
    for (int i = 0; i < 150 && device.OutputPeaks().mixed <= above; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  // A quiet sound alone: the output is the mix, sample for sample.
  device.ResetOutputPeaks();
  ASSERT_TRUE(device.Play("tap", 0.3f));
  waitForPeaks(0.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  AudioDevice::Peaks quiet = device.OutputPeaks();
  EXPECT_GT(quiet.mixed, 0.05f) << "the mixer never played the tap";
  EXPECT_EQ(quiet.out, quiet.mixed);
  EXPECT_EQ(quiet.overFullScale, 0);

  device.ResetOutputPeaks();
  ASSERT_TRUE(device.StartMusic("music", 1.0f));
  const std::vector<std::string> winch = {"winch0", "winch1", "winch2", "winch3"};
  for (int i = 0; i < 2; ++i) {
    int loop = device.StartLoop(winch);
    ASSERT_GT(loop, 0);
    device.SetLoopMix(loop, 1.5f, 1.0f);
  }
  for (const char* effect : {"warn", "warn", "tear", "win", "grab", "cuff", "tap"}) EXPECT_TRUE(device.Play(effect)) << effect;
  waitForPeaks(1.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  AudioDevice::Peaks busy = device.OutputPeaks();
  EXPECT_GT(busy.mixed, 1.0f) << "the busy mix should sum past full scale";
  EXPECT_LE(busy.out, Limiter::kCeiling + 1e-6f);
  EXPECT_LT(busy.out * 32768.0f, 32767.0f) << "a sample at full scale";
  EXPECT_GT(busy.overFullScale, 0);
  EXPECT_EQ(busy.outAtFullScale, 0);

  device.StopAll();
  EXPECT_TRUE(device.IsMusicPlaying()) << "the sound switch leaves the music alone";
  device.StopMusic();
  EXPECT_FALSE(device.IsMusicPlaying());
  device.Close();
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
