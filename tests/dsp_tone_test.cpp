// Whole-machine sound: our tone cartridge plays one voice at a known pitch and then keys it off;
// a homebrew cartridge's sound reaches the mixed output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/globals.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/snapshot.h"
#include "tests/support/paths.h"
#include "tools/headless/headless.h"

namespace {

// One channel of interleaved samples.
std::vector<double> Channel(const std::vector<int16> &samples, int channels, int which) {
  std::vector<double> out;
  for (size_t i = size_t(which); i < samples.size(); i += size_t(channels))
    out.push_back(samples[i]);
  return out;
}

// Main frequency of x[begin, end) by DFT magnitude: a coarse scan, then a fine one around the peak.
double MainFrequency(const std::vector<double> &x, size_t begin, size_t end, double rate) {
  auto power = [&](double hz) {
    double re = 0, im = 0, w = 2 * M_PI * hz / rate;
    for (size_t i = begin; i < end; i++) {
      // Hann window against leakage from the window edges.
      double h = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - begin) / double(end - begin));
      re += h * x[i] * std::cos(w * double(i));
      im += h * x[i] * std::sin(w * double(i));
    }
    return re * re + im * im;
  };
  double best = 0, best_power = -1;
  for (double hz = 50; hz < 2000; hz += 5) {
    double p = power(hz);
    if (p > best_power) {
      best_power = p;
      best = hz;
    }
  }
  for (double step : {0.5, 0.05, 0.005}) {
    double centre = best;
    for (double hz = centre - 10 * step; hz <= centre + 10 * step; hz += step) {
      double p = power(hz);
      if (p > best_power) {
        best_power = p;
        best = hz;
      }
    }
  }
  return best;
}

struct Played {
  std::vector<int16> samples;
  int channels;
  int32 rate;
};

Played PlayTone(bool stereo, uint32 frames) {
  headless::ResetDefaults();
  headless::SetSoundOutput(32000, stereo);
  headless::KeepSamples(true);
  std::string error;
  Played r{{}, stereo ? 2 : 1, 32000};
  if (!headless::LoadCartridge(mrvtest::BuiltPath("tone.sfc"), &error)) {
    ADD_FAILURE() << error;
    return r;
  }
  headless::RunFrames(frames);
  r.samples = headless::Samples();
  headless::KeepSamples(false);
  headless::Unload();
  return r;
}

// Voice 0: 8192 samples a second over a 16-sample period is 512 Hz; the stereo mixer steps
// 0.985 of a sample per output frame.
TEST(ToneTest, PitchInStereoAndMonoThenSilence) {
  if (!mrvtest::FileExists(mrvtest::BuiltPath("tone.sfc"))) GTEST_SKIP() << "tone.sfc not built";
  for (bool stereo : {true, false}) {
    Played r = PlayTone(stereo, 150);
    ASSERT_TRUE(headless::SoundAvailable());
    const double expected = 512.0 * (stereo ? 0.985 : 1.0);
    for (int side = 0; side < r.channels; side++) {
      std::vector<double> x = Channel(r.samples, r.channels, side);
      ASSERT_GT(x.size(), size_t(2.4 * r.rate));
      // Half a second from 0.3 s on: the tone is on until frame 90 (1.5 s).
      double hz = MainFrequency(x, size_t(0.3 * r.rate), size_t(0.8 * r.rate), r.rate);
      EXPECT_NEAR(hz, expected, expected * 0.005)
          << (stereo ? "stereo" : "mono") << " side " << side;
      double peak = 0;
      for (size_t i = size_t(0.3 * r.rate); i < size_t(1.3 * r.rate); i++)
        peak = std::max(peak, std::abs(x[i]));
      EXPECT_GT(peak, 4000);
      // Keyed off at 1.5 s, released within 16 ms: silence from 1.6 s.
      for (size_t i = size_t(1.6 * r.rate); i < x.size(); i++) ASSERT_EQ(x[i], 0) << "sample " << i;
    }
  }
}

// A saved state is file data: a pitch beyond what the registers can give (voice 0's pitch_hz,
// 60 bytes into the SOU block, big-endian) is brought back to the highest one, and the tone
// plays on.
TEST(ToneTest, DamagedStatePitchIsBounded) {
  if (!mrvtest::FileExists(mrvtest::BuiltPath("tone.sfc"))) GTEST_SKIP() << "tone.sfc not built";
  headless::ResetDefaults();
  headless::SetSoundOutput(32000, true);
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(mrvtest::BuiltPath("tone.sfc"), &error)) << error;
  headless::RunFrames(30);
  ASSERT_EQ(SoundData.voices[0].pitch_hz, 0x0400 * 8);
  std::vector<uint8> f = MrvFreezeToMemory();
  const std::string head = "SOU:001500:";
  const auto at = std::search(f.begin(), f.end(), head.begin(), head.end());
  ASSERT_NE(at, f.end());
  const size_t pitch = size_t(at - f.begin()) + head.size() + 48 + 12;
  ASSERT_EQ(f[pitch + 2], 0x20);  // $2000 = 8192, as saved
  f[pitch] = 0x7F;
  f[pitch + 1] = f[pitch + 2] = f[pitch + 3] = 0xFF;
  ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(SoundData.voices[0].pitch_hz, 0x3FFF * 8);
  EXPECT_EQ(SoundData.voices[0].step, int32(int64(0x3FFF * 8) * 65536 / 32000));
  headless::RunFrames(5);
  EXPECT_NE(SoundData.voices[0].env_state, 0) << "still sounding";
  headless::Unload();
}

// The runner unmutes after every frame, as the front end's loop does; a game's FLG mute still
// silences the mix until the game clears it. The FLG writes go through the sound CPU's $F2/$F3.
TEST(ToneTest, GameMuteHoldsThroughTheRunnersFrames) {
  if (!mrvtest::FileExists(mrvtest::BuiltPath("tone.sfc"))) GTEST_SKIP() << "tone.sfc not built";
  headless::ResetDefaults();
  headless::SetSoundOutput(32000, true);
  headless::KeepSamples(true);
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(mrvtest::BuiltPath("tone.sfc"), &error)) << error;
  auto flg = [](uint8 value) {
    MrvAPUSetByte(0x6C, 0x00F2);
    MrvAPUSetByte(value, 0x00F3);
  };
  auto loud = [](size_t from) {
    const std::vector<int16> &s = headless::Samples();
    return std::any_of(s.begin() + long(from), s.end(), [](int16 v) { return v != 0; });
  };
  headless::RunFrames(30);
  ASSERT_TRUE(loud(0));
  flg(0x60);  // mute, echo writes off
  size_t from = headless::Samples().size();
  headless::RunFrames(20);
  EXPECT_FALSE(loud(from)) << "the game's mute holds";
  flg(0x20);
  from = headless::Samples().size();
  headless::RunFrames(5);
  EXPECT_TRUE(loud(from)) << "and ends when the game clears it";
  headless::KeepSamples(false);
  headless::Unload();
}

TEST(ToneTest, HomebrewCartridgeMakesSound) {
  const std::string path = mrvtest::TestDataPath("workloads/lorom-template/lorom-template.sfc");
  MRV_REQUIRE_TESTDATA(path);
  headless::ResetDefaults();
  headless::SetSoundOutput(32000, true);
  headless::KeepSamples(true);
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  headless::RunFrames(600);
  const std::vector<int16> samples = headless::Samples();
  headless::KeepSamples(false);
  headless::Unload();
  // 600 frames at 16667 us: ten seconds of stereo frames.
  EXPECT_EQ(samples.size(), size_t(2 * (600ull * 32000 * 16667 / 1000000)));
  // Its tune is a plucked chord and one more note in the first seconds.
  size_t sounding = 0;
  int peak = 0;
  for (size_t i = 0; i < 2 * 32000 * 3; i++) {
    if (samples[i] != 0) sounding++;
    peak = std::max(peak, std::abs(int(samples[i])));
  }
  EXPECT_GT(sounding, size_t(32000 * 3));
  EXPECT_GT(peak, 8000);
}

// The sample cache changes no sample of a real program: our tunes and a homebrew one, mixed
// with caching on and off.
TEST(ToneTest, SampleCacheChangesNoSample) {
  const std::string carts[] = {mrvtest::BuiltPath("demo.sfc"), mrvtest::BuiltPath("tone.sfc"),
                               mrvtest::TestDataPath("workloads/lorom-template/lorom-template.sfc")};
  int played = 0;
  for (const std::string &cart : carts) {
    if (!mrvtest::FileExists(cart)) continue;
    SCOPED_TRACE(cart);
    std::vector<int16> out[2];
    for (int caching = 0; caching < 2; caching++) {
      headless::ResetDefaults();
      headless::SetSoundOutput(32000, true);
      headless::KeepSamples(true);
      std::string error;
      ASSERT_TRUE(headless::LoadCartridge(cart, &error)) << error;
      Settings.no_sample_caching = caching ? FALSE : TRUE;
      headless::RunFrames(300);
      out[caching] = headless::Samples();
      headless::KeepSamples(false);
      headless::Unload();
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    EXPECT_TRUE(out[0] == out[1]);
    EXPECT_TRUE(std::any_of(out[0].begin(), out[0].end(), [](int16 v) { return v != 0; }));
    played++;
  }
  if (played == 0) GTEST_SKIP() << "no cartridge built";
}

// The demo cartridge's tune: two voices, the arpeggio echoed.
TEST(ToneTest, DemoTuneHasTwoVoicesAndEcho) {
  if (!mrvtest::FileExists(mrvtest::BuiltPath("demo.sfc"))) GTEST_SKIP() << "demo.sfc not built";
  headless::ResetDefaults();
  headless::SetSoundOutput(32000, true);
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(mrvtest::BuiltPath("demo.sfc"), &error)) << error;
  int sounding_both = 0;
  for (int f = 0; f < 120; f++) {
    headless::RunFrames(1);
    if (SoundData.voices[0].env_state != 0 && SoundData.voices[1].env_state != 0) sounding_both++;
  }
  EXPECT_GT(sounding_both, 30);
  EXPECT_EQ(SoundData.echo_active_mask, 0x01);
  EXPECT_EQ(SoundData.echo_len, 3 * 512 * 2);
  int ringing = 0;
  for (int i = 0; i < SoundData.echo_len; i++) ringing += Echo[i] != 0;
  EXPECT_GT(ringing, SoundData.echo_len / 2);
  headless::Unload();
}

}  // namespace
