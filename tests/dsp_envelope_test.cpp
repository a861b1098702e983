// Voice envelopes: the rate rule, ADSR phases and every GAIN mode, played through the mixer at
// several output rates.
#include <gtest/gtest.h>

#include <cmath>

#include "core/globals.h"
#include "core/memmap_fixes.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "tests/support/sound_rig.h"

namespace {

using mrvtest::BrrBlockFill;
using mrvtest::SoundRig;

const Channel &V0() { return SoundData.voices[0]; }

struct Env {
  SoundRig rig;
  explicit Env(int32 rate) : rig(rate, true) {
    rig.SetSource(0x10, 0, 0x2000, 0x2000);
    rig.Poke(0x2000, BrrBlockFill(0xB3, 4));
    rig.SetVoice(0, 0, 0x1000);
  }
  void Adsr(uint8 adsr1, uint8 adsr2) {
    rig.Write(0x06, adsr2);
    rig.Write(0x05, adsr1);
  }
  void KeyOn() { rig.Write(0x4C, 0x01); }
  // Frames mixed one at a time until pred holds (at most limit); returns the count.
  template <class Pred>
  int32 FramesUntil(Pred pred, int32 limit) {
    for (int32 n = 0; n < limit; n++) {
      if (pred()) return n;
      rig.Mix(2);
    }
    return pred() ? limit : -1;
  }
};

// Frames for a phase to take units whole units at a given step.
int32 FramesFor(int64 units, int32 step) { return int32((units * 65536 + step - 1) / step); }

TEST(EnvelopeTest, RateRule) {
  Env e(32000);
  e.Adsr(0x80, 0xE0);  // attack index 0, 4100 ms
  e.KeyOn();
  EXPECT_EQ(V0().env_state, ENV_ATTACK);
  EXPECT_EQ(V0().env_step, 31);
  for (int32 rate : {11025, 22050, 44100, 48000}) {
    so.rate_hz = rate;
    e.KeyOn();
    EXPECT_EQ(V0().env_step, int32(int64(64) * 65536000 / (int64(4100) * rate))) << rate;
  }
  so.rate_hz = 0;
  e.KeyOn();
  EXPECT_EQ(V0().env_step, 0) << "no device: envelopes stand still";
}

TEST(EnvelopeTest, AttackTimeAtSeveralRates) {
  for (int32 rate : {16000, 32000, 48000}) {
    for (int idx : {10, 12}) {
      Env e(rate);
      e.Adsr(uint8(0x80 | idx), 0xE0);  // sustain 8/8: straight to sustain
      e.KeyOn();
      const int32 step = V0().env_step;
      int32 frames = e.FramesUntil([] { return V0().env_state != ENV_ATTACK; }, 200000);
      // Level 0 -> 126 is 63 units of +2.
      EXPECT_EQ(frames, FramesFor(63, step)) << rate << " " << idx;
      double ms = frames * 1000.0 / rate;
      double want = AttackRate[idx] * 63.0 / 64.0;
      EXPECT_NEAR(ms, want, want * 0.03) << rate << " " << idx;
      EXPECT_EQ(V0().env_state, ENV_SUSTAIN);
      EXPECT_EQ(V0().env_level, 127);
    }
  }
}

TEST(EnvelopeTest, InstantAttackAndDecayToSustain) {
  Env e(32000);
  Settings.sound_sync = 0;
  e.Adsr(0x8F, 0x7F);  // attack 1 ms (instant), decay 1200 ms, sustain level 3 (4/8), rate 31
  e.KeyOn();
  EXPECT_EQ(V0().env_state, ENV_DECAY);
  EXPECT_EQ(V0().env_level, 127);
  EXPECT_EQ(V0().env_goal, (4 * 127) >> 3);
  const int32 decay_step = V0().env_step;
  EXPECT_EQ(decay_step, int32(int64(619) * 65536000 / (1200 * 32000)));
  int32 last = 127;
  int32 frames = e.FramesUntil(
      [&] {
        EXPECT_LE(V0().env_level, last);
        last = V0().env_level;
        return V0().env_state != ENV_DECAY;
      },
      100000);
  EXPECT_EQ(V0().env_state, ENV_SUSTAIN);
  EXPECT_LE(V0().env_level, 63);
  EXPECT_GE(V0().env_level, 61);
  // 127 * (255/256)^n <= 63 after n = 180 units, at 619 units per 1200 ms.
  int32 n = int32(std::ceil(std::log(127.0 / 64.0) / std::log(256.0 / 255.0)));
  EXPECT_NEAR(frames, FramesFor(n, decay_step), FramesFor(2, decay_step));

  // Sustain goes down exponentially at its own rate (index 31: 18 ms for 619 units) and ends.
  frames = e.FramesUntil([] { return V0().env_state == 0; }, 100000);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 1, 1);

  // With sound sync the 1 ms attack is a real attack.
  Settings.sound_sync = 1;
  e.KeyOn();
  EXPECT_EQ(V0().env_state, ENV_ATTACK);
}

TEST(EnvelopeTest, GainModes) {
  for (int32 rate : {22050, 32000}) {
    Env e(rate);
    // Direct: the level at once.
    e.rig.Write(0x07, 0x40);
    e.KeyOn();
    EXPECT_EQ(V0().env_state, ENV_DIRECT);
    EXPECT_EQ(V0().env_level, 64);

    // Linear increase at the fastest rate ends in direct mode at 127.
    e.rig.Write(0x07, 0xDF);
    e.KeyOn();
    EXPECT_EQ(V0().env_state, ENV_INCREASE_LINEAR);
    EXPECT_EQ(V0().env_level, 0);
    int32 frames = e.FramesUntil([] { return V0().env_state == ENV_DIRECT; }, 10000);
    EXPECT_EQ(frames, FramesFor(63, int32(int64(64) * 65536000 / (2 * rate)))) << rate;
    EXPECT_EQ(V0().env_level, 127);
    EXPECT_EQ(V0().env_mode, ENV_DIRECT);

    // Linear decrease from 127 (a GAIN write to a sounding voice switches its state): 64 units.
    e.rig.Write(0x07, 0x8F);  // IncreaseRate[15] = 160 ms
    EXPECT_EQ(V0().env_state, ENV_DECREASE_LINEAR);
    frames = e.FramesUntil([] { return V0().env_state == 0; }, 100000);
    EXPECT_NEAR(frames * 1000.0 / rate, 160.0, 2.0) << rate;

    // Exponential decrease: time is half the table's, 619 units take it; level ~127*(255/256)^619.
    e.rig.Write(0x07, 0x7F);
    e.KeyOn();
    e.rig.Write(0x07, 0xB5);  // DecreaseRateExp[21] / 2 = 185 ms
    EXPECT_EQ(V0().env_state, ENV_DECREASE_EXP);
    const int32 step = V0().env_step;
    EXPECT_EQ(step, int32(int64(619) * 65536000 / (uint32(185) * uint32(rate))));
    e.FramesUntil([] { return false; }, FramesFor(619, step));
    EXPECT_NEAR(V0().env_level, 127 * std::pow(255.0 / 256.0, 619), 2.0) << rate;

    // Exponential decrease at index 0 holds the level.
    e.rig.Write(0x07, 0xA0);
    EXPECT_EQ(V0().env_step, 0);
    int32 held = V0().env_level;
    e.rig.Mix(2000);
    EXPECT_EQ(V0().env_level, held);

    // Bent increase: +2 per unit up to 94, then about +0.5.
    e.rig.Write(0x07, 0x00);
    e.rig.Write(0x07, 0xF4);  // IncreaseRate[20] = 48 ms
    e.KeyOn();
    EXPECT_EQ(V0().env_state, ENV_INCREASE_BENT);
    const int32 bent_step = V0().env_step;
    ASSERT_GT(bent_step, 0);
    int32 to94 = e.FramesUntil([] { return V0().env_level > 94; }, 100000);
    int32 rest = e.FramesUntil([] { return V0().env_state == ENV_DIRECT; }, 100000);
    EXPECT_EQ(V0().env_level, 127);
    // 0 -> 96 is 48 units of +2; 96 -> 126 is 61 units of +$7F0000 on the fine level.
    EXPECT_NEAR(to94, FramesFor(48, bent_step), 1);
    EXPECT_NEAR(rest, FramesFor(48 + 61, bent_step) - FramesFor(48, bent_step), 1);
  }
}

TEST(EnvelopeTest, EnvxReads) {
  Env e(32000);
  e.rig.Write(0x07, 0x40);
  e.KeyOn();
  EXPECT_EQ(e.rig.Read(0x08), 0) << "direct gain reads 0";
  SNESGameFixes.envx_always_readable = 1;
  EXPECT_EQ(e.rig.Read(0x08), 64);
  SNESGameFixes.envx_always_readable = 0;
  e.Adsr(0x8F, 0xE0);
  e.KeyOn();
  EXPECT_EQ(e.rig.Read(0x08), 127);
  Settings.envx_reading = FALSE;
  EXPECT_EQ(e.rig.Read(0x08), 0);
}

TEST(EnvelopeTest, ReleaseAndKeyOff) {
  Env e(32000);
  // Key-off of a silent voice changes nothing.
  const int32 mode = V0().env_mode;
  e.rig.Write(0x5C, 0x01);
  EXPECT_EQ(V0().env_state, 0);
  EXPECT_EQ(V0().env_mode, mode);
  e.rig.Write(0x5C, 0x00);

  e.rig.Write(0x07, 0x7F);
  e.KeyOn();
  e.rig.Write(0x5C, 0x01);
  EXPECT_EQ(V0().env_state, ENV_RELEASE);
  EXPECT_EQ(V0().env_step, int32(int64(128) * 65536000 / (32000 * 8)));
  // A released voice ignores GAIN writes.
  e.rig.Write(0x07, 0x20);
  EXPECT_EQ(V0().env_mode, ENV_RELEASE);
  EXPECT_EQ(V0().env_level, 127);
  int32 frames = e.FramesUntil([] { return V0().env_state == 0; }, 10000);
  EXPECT_NEAR(frames * 1000.0 / 32000, 15.9, 0.1);
}

TEST(EnvelopeTest, AdsrWriteDuringGainKeepsGain) {
  Env e(32000);
  e.rig.Write(0x07, 0x50);
  e.KeyOn();
  e.Adsr(0x8F, 0xE0);
  EXPECT_EQ(V0().env_mode, ENV_DIRECT) << "GAIN stays until the next key-on";
  e.KeyOn();
  EXPECT_EQ(V0().env_mode, 1);
}

}  // namespace
