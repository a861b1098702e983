// The mixer: the step rule, noise, pitch modulation, the echo unit and FIR against a reference,
// output formats, mute, rate changes, big requests, resets and the fix-up after a state load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "tests/support/sound_rig.h"

namespace {

using mrvtest::BrrBlockFill;
using mrvtest::SoundRig;

const Channel &Voice(int v) { return SoundData.voices[v]; }

// Voice 0 plays a constant looping block (nibble 4 at range 11: 8192); pitch $1000 gives a
// step of exactly $10000 at 32768 Hz.
struct Mixer {
  SoundRig rig;
  Mixer(int32 rate = 32768, bool stereo = true) : rig(rate, stereo) {
    rig.SetSource(0x10, 0, 0x2000, 0x2000);
    rig.Poke(0x2000, BrrBlockFill(0xB3, 4));
    // Source 1: a ramp over two looping blocks, every sample distinct.
    int8 up[16], down[16];
    for (int i = 0; i < 16; i++) {
      up[i] = int8(i - 8);
      down[i] = int8(7 - i);
    }
    rig.SetSource(0x10, 1, 0x2100, 0x2100);
    rig.Poke(0x2100, mrvtest::BrrBlock(0x80, up));
    rig.Poke(0x2109, mrvtest::BrrBlock(0x83, down));
    rig.SetVoice(0, 0, 0x1000);
  }
};

TEST(MixerTest, StepRuleStereoAndMono) {
  for (bool stereo : {true, false}) {
    Mixer m(32768, stereo);
    m.rig.SetVoice(0, 1, 0x1000);
    m.rig.Write(0x4C, 0x01);
    EXPECT_EQ(Voice(0).step, 0x10000);
    m.rig.Mix(stereo ? 20 : 10);
    const uint64 f0 = stereo ? 64552 : 65536;
    const uint64 total = 10 * f0;
    // The first decode starts at sample 1 (f0 >> 16 raised to 1).
    EXPECT_EQ(Voice(0).sample_pos, 1 + total / 65536) << stereo;
    EXPECT_EQ(Voice(0).phase, total % 65536) << stereo;
  }
}

TEST(MixerTest, NoiseSequence) {
  // The generator from 1: doubles, XOR $40001 when the doubled value is negative as int32.
  uint32 lfsr = 1;
  std::vector<uint32> seq;
  for (int i = 0; i < 40; i++) {
    lfsr <<= 1;
    if (int32(lfsr) < 0) lfsr ^= 0x40001;
    seq.push_back(lfsr);
  }
  EXPECT_EQ(seq[0], 2u);
  EXPECT_EQ(seq[1], 4u);
  EXPECT_EQ(seq[30], 0x80000000u ^ 0x40001u);

  for (int32 rate : {32000, 44100}) {
    for (uint8 clock : {0x0A, 0x1A, 0x1F}) {
      Mixer m(rate, true);
      m.rig.Write(0x3D, 0x01);  // NON voice 0
      m.rig.Write(0x6C, clock);
      m.rig.Write(0x4C, 0x01);
      const int64 step = int64(NoiseFreq[clock]) * 65536 / rate;
      EXPECT_EQ(Voice(0).step, step);
      const int64 f0 = int32(step * 0.985);
      std::vector<int16> out = m.rig.Mix(2 * 500);
      // Advances: first decode consumes nothing, then whole samples passed.
      uint64 advances = uint64(f0) * 500 / 65536;
      uint32 want = 1;
      for (uint64 k = 0; k < advances; k++) {
        want <<= 1;
        if (int32(want) < 0) want ^= 0x40001;
      }
      EXPECT_EQ(uint32(so.noise_lfsr), want) << rate << " " << int(clock);
      int16 cur = int16(int32(uint32(want & 0x7FFF) << 17) >> 17);
      EXPECT_EQ(Voice(0).cur_sample, cur);
      // Changing FLG's clock retunes a sounding noise voice.
      m.rig.Write(0x6C, 0x01);
      EXPECT_EQ(Voice(0).step, int32(int64(16) * 65536 / rate));
    }
  }
}

TEST(MixerTest, PitchModulation) {
  {
    Mixer m(32768, false);
    // Voice 0: constant 8192 at full direct gain; voice 1 modulated by it, on the ramp source.
    m.rig.SetVoice(1, 1, 0x0800);
    m.rig.Write(0x2D, 0x03);  // bit 0 is ignored
    EXPECT_EQ(SoundData.pmon_mask, 0x02);
    m.rig.Write(0x4C, 0x03);
    m.rig.Mix(1);
    // mod = 8192 x 127; f = ((mod + $800000) >> 16) x f0 >> 7.
    const uint32 f0 = 0x8000;
    const uint32 f = ((uint32(8192 * 127 + 0x800000) >> 16) * f0) >> 7;
    const uint32 start_pos = Voice(1).sample_pos, start_phase = Voice(1).phase;
    m.rig.Mix(100);
    uint64 before = uint64(start_pos) * 65536 + start_phase;
    uint64 advanced = 100 * uint64(f);
    uint64 total = before + advanced;
    EXPECT_EQ(uint64(Voice(1).phase), total % 65536);
  }

  {
    // With NON set on the modulated voice there is no modulation.
    Mixer n(32768, false);
    n.rig.SetVoice(1, 1, 0x0800);
    n.rig.Write(0x2D, 0x02);
    n.rig.Write(0x3D, 0x02);
    n.rig.Write(0x6C, 0x1F);  // noise clock 32000 Hz: step 64000
    n.rig.Write(0x4C, 0x03);
    n.rig.Mix(7);
    EXPECT_EQ(Voice(1).phase, (7 * 64000u) % 65536) << "noise voices are not modulated";
  }

  // A silent modulator leaves the pitch as it is.
  Mixer s(32768, false);
  s.rig.SetVoice(1, 1, 0x0800);
  s.rig.Write(0x2D, 0x02);
  s.rig.Write(0x4C, 0x02);
  s.rig.Mix(3);
  EXPECT_EQ(Voice(1).phase, 3 * 0x8000u % 65536);
  EXPECT_EQ(Voice(1).sample_pos, 1u + 1u);
}

// The echo unit on hand-worked cases. Voice 0 plays a constant 8192 at gain 126 (direct 127
// at volume 127), so it feeds 8064 into the echo on every value; MVOL 0 leaves only the echo,
// heard at EVOL 127 as f x 127 / 128. Each case lists where the output changes and to what.
struct EchoCase {
  const char *name;
  int32 rate;
  bool stereo;
  uint8 edl;
  int8 efb;
  int8 taps[8];
  std::vector<std::pair<int32, int16>> steps;  // from value index: output value
  int32 count = 4096;                           // values mixed
};

TEST(MixerTest, EchoFirAndFeedbackOnHandWorkedCases) {
  const EchoCase cases[] = {
      // Mono EDL 1 at 32 kHz: a ring of 512 values; the echo is the input, one ring later.
      {"bypass", 32000, false, 1, 0, {127, 0, 0, 0, 0, 0, 0, 0}, {{0, 0}, {512, 8001}}},
      {"tap 0 at half", 32000, false, 1, 0, {64, 0, 0, 0, 0, 0, 0, 0}, {{0, 0}, {512, 4000}}},
      // All-zero taps filter everything out.
      {"all taps 0", 32000, false, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}, {{0, 0}}},
      // Two half taps: the first echoed value still has a silent predecessor.
      {"two taps", 32000, false, 1, 0, {64, 64, 0, 0, 0, 0, 0, 0}, {{0, 0}, {512, 4000}, {513, 8001}}},
      // Stereo: the ring holds both sides, and a tap reaches back to the same side's value.
      {"two taps stereo", 32000, true, 1, 0, {64, 64, 0, 0, 0, 0, 0, 0},
       {{0, 0}, {1024, 4000}, {1026, 8001}}},
      {"bypass 22050 stereo", 22050, true, 1, 0, {127, 0, 0, 0, 0, 0, 0, 0}, {{0, 0}, {704, 8001}}},
      // Feedback 64: the ring holds 8064, then 8064 + 4032 = 12096, then 8064 + 6048 = 14112.
      {"feedback", 32000, false, 1, 64, {127, 0, 0, 0, 0, 0, 0, 0},
       {{0, 0}, {512, 8001}, {1024, 12001}, {1536, 14001}},
       2048},
      // Negative feedback over EDL 2 (1024 values): 8064, 4032, 6048.
      {"negative feedback", 32000, false, 2, -64, {127, 0, 0, 0, 0, 0, 0, 0},
       {{0, 0}, {1024, 8001}, {2048, 4000}, {3072, 6000}}},
  };
  for (const EchoCase &c : cases) {
    SCOPED_TRACE(c.name);
    Mixer m(c.rate, c.stereo);
    m.rig.Write(0x0C, 0);
    m.rig.Write(0x1C, 0);
    m.rig.Write(0x2C, 127);
    m.rig.Write(0x3C, 127);
    m.rig.Write(0x0D, uint8(c.efb));
    for (int k = 0; k < 8; k++) m.rig.Write(uint8((k << 4) | 0x0F), uint8(c.taps[k]));
    m.rig.Write(0x7D, c.edl);
    m.rig.Write(0x4D, 0x01);
    m.rig.Write(0x4C, 0x01);
    const int32 count = c.count;
    std::vector<int16> out = m.rig.Mix(count);
    size_t next = 0;
    int16 want = 0;
    for (int32 i = 0; i < count; i++) {
      if (next < c.steps.size() && c.steps[next].first == i) want = c.steps[next++].second;
      ASSERT_EQ(out[size_t(i)], want) << "value " << i;
    }
    EXPECT_EQ(SoundData.echo_pos, count % SoundData.echo_len);
  }
}

// Strong feedback through a loud filter: the ring saturates at 16 bits instead of growing.
TEST(MixerTest, EchoRingSaturates) {
  for (int8 level : {int8(127), int8(-128)}) {
    Mixer m(32000, false);
    m.rig.Write(0x0C, 0);
    m.rig.Write(0x1C, 0);
    m.rig.Write(0x2C, uint8(level));
    m.rig.Write(0x3C, uint8(level));
    m.rig.Write(0x0D, uint8(level));
    for (int k = 0; k < 8; k++) m.rig.Write(uint8((k << 4) | 0x0F), 127);
    m.rig.Write(0x7D, 1);
    m.rig.Write(0x4D, 0x01);
    m.rig.Write(0x4C, 0x01);
    std::vector<int16> out = m.rig.Mix(8192);
    for (int i = 0; i < SoundData.echo_len; i++)
      ASSERT_TRUE(Echo[i] >= -32768 && Echo[i] <= 32767) << i;
    // Eight taps of 127 on a saturated ring: far past full scale, clamped at the output.
    if (level > 0)
      EXPECT_EQ(out[8000], 32767);
    else
      EXPECT_TRUE(out[8000] == 32767 || out[8000] == -32768) << out[8000];
  }
}

TEST(MixerTest, EchoDelayAndEdlZero) {
  const int8 bypass[8] = {127, 0, 0, 0, 0, 0, 0, 0};
  Mixer m(32000, false);
  m.rig.Write(0x0C, 0);
  m.rig.Write(0x1C, 0);
  m.rig.Write(0x2C, 127);
  m.rig.Write(0x3C, 127);
  for (int k = 0; k < 8; k++) m.rig.Write(uint8((k << 4) | 0x0F), uint8(bypass[k]));
  m.rig.Write(0x7D, 1);  // 16 ms: 512 values
  m.rig.Write(0x4D, 0x01);
  m.rig.Write(0x4C, 0x01);
  std::vector<int16> out = m.rig.Mix(600);
  for (int i = 0; i < 512; i++) ASSERT_EQ(out[i], 0) << i;
  EXPECT_NE(out[512], 0) << "the echo arrives after the delay";

  Mixer n(32000, true);
  n.rig.Write(0x0C, 0);
  n.rig.Write(0x1C, 0);
  n.rig.Write(0x2C, 127);
  n.rig.Write(0x7D, 0);
  n.rig.Write(0x4D, 0x01);
  n.rig.Write(0x4C, 0x01);
  EXPECT_EQ(SoundData.echo_len, 0);
  out = n.rig.Mix(4000);
  for (int16 v : out) ASSERT_EQ(v, 0);
}

TEST(MixerTest, MuteAdvancesNothing) {
  Mixer m;
  m.rig.Write(0x4C, 0x01);
  m.rig.Mix(10);
  SoundState before;
  std::memcpy(&before, &SoundData, sizeof(SoundData));
  const int32 lfsr = so.noise_lfsr;
  MrvSetSoundMute(1);
  for (int call = 0; call < 2; call++) {
    std::vector<int16> out = m.rig.Mix(100);
    for (int16 v : out) ASSERT_EQ(v, 0);
  }
  EXPECT_EQ(std::memcmp(&before, &SoundData, sizeof(SoundData)), 0);
  EXPECT_EQ(so.noise_lfsr, lfsr);
  EXPECT_EQ(MrvSetSoundMute(0), 1);
  EXPECT_NE(m.rig.Mix(2)[0], 0);

  so.is_16bit = 0;
  so.muted = 1;
  uint8 bytes[8];
  MrvMixSamples(bytes, 8);
  for (uint8 b : bytes) EXPECT_EQ(b, 128);
}

// The game's FLG mute and soft reset hold against the host's unmute, which the front end and
// the headless runner give after every frame; the game's own FLG write ends them.
TEST(MixerTest, GameMuteHoldsAgainstTheHostsUnmute) {
  for (uint8 flg : {0x40, 0x60, 0x80, 0xC0}) {
    SCOPED_TRACE(int(flg));
    Mixer m;
    m.rig.Write(0x4C, 0x01);
    ASSERT_NE(m.rig.Mix(2)[0], 0);
    m.rig.Write(0x6C, flg);
    MrvSetSoundMute(0);
    const uint32 phase = Voice(0).phase;
    for (int16 v : m.rig.Mix(200)) ASSERT_EQ(v, 0);
    EXPECT_EQ(Voice(0).phase, phase) << "nothing advances";
    m.rig.Write(0x6C, 0x00);
    if (flg & 0x80) {  // the soft reset silenced the voice
      m.rig.SetVoice(0, 0, 0x1000);
      m.rig.Write(0x4C, 0x01);
    }
    MrvSetSoundMute(0);
    EXPECT_NE(m.rig.Mix(2)[0], 0);
  }
}

TEST(MixerTest, EightBitReverseAndOffset) {
  Mixer m;
  so.is_16bit = 0;
  uint8 bytes[16];
  MrvMixSamples(bytes, 16);
  for (uint8 b : bytes) EXPECT_EQ(b, 128) << "a mixed 0 is written as 128";
  m.rig.Write(0x00, 127);
  m.rig.Write(0x01, 0);
  m.rig.Write(0x4C, 0x01);
  MrvMixSamples(bytes, 16);
  EXPECT_GT(bytes[0], 128);
  EXPECT_EQ(bytes[1], 128);
  Settings.reverse_stereo = TRUE;
  MrvMixSamples(bytes, 16);
  EXPECT_EQ(bytes[0], 128);
  EXPECT_GT(bytes[1], 128);

  so.is_16bit = 1;
  int16 words[12];
  for (int16 &w : words) w = 0x1234;
  MrvMixSamplesO(reinterpret_cast<uint8 *>(words), 8, 4);
  EXPECT_EQ(words[0], 0x1234);
  EXPECT_EQ(words[1], 0x1234);
  EXPECT_EQ(words[2], 0);
  EXPECT_GT(words[3], 0);
  EXPECT_EQ(words[10], 0x1234);
}

TEST(MixerTest, LargeRequestsAreMixedInPieces) {
  std::vector<int16> whole, pieces;
  {
    Mixer m;
    m.rig.SetVoice(1, 1, 0x0700);
    m.rig.Write(0x4D, 0x03);
    m.rig.Write(0x7D, 2);
    m.rig.Write(0x0D, 50);
    m.rig.Write(0x2C, 60);
    m.rig.Write(0x4C, 0x03);
    std::vector<int16> buf(50000 + 16, 0x3333);
    MrvMixSamples(reinterpret_cast<uint8 *>(buf.data()), 50000);
    for (int i = 0; i < 16; i++) ASSERT_EQ(buf[50000 + i], 0x3333) << "nothing past the end";
    buf.resize(50000);
    whole = buf;
  }
  {
    Mixer m;
    m.rig.SetVoice(1, 1, 0x0700);
    m.rig.Write(0x4D, 0x03);
    m.rig.Write(0x7D, 2);
    m.rig.Write(0x0D, 50);
    m.rig.Write(0x2C, 60);
    m.rig.Write(0x4C, 0x03);
    for (int k = 0; k < 5; k++) {
      std::vector<int16> part = m.rig.Mix(10000);
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
  }
  ASSERT_EQ(whole.size(), pieces.size());
  EXPECT_EQ(whole, pieces);
}

TEST(MixerTest, PlaybackRateChange) {
  Mixer m(32000, true);
  m.rig.Write(0x7D, 4);
  m.rig.Write(0x4C, 0x01);
  const int32 step = Voice(0).step;
  MrvSetPlaybackRate(16000);
  EXPECT_EQ(Voice(0).step, int32(int64(0x1000 * 8) * 65536 / 16000));
  EXPECT_NEAR(Voice(0).step, 2 * step, 2);
  EXPECT_EQ(SoundData.echo_len, 4 * 16000 * 512 / 32000 * 2);
  // A rate above what the ring holds is capped.
  MrvSetPlaybackRate(96000);
  m.rig.Write(0x7D, 15);
  EXPECT_LE(SoundData.echo_len, kEchoRingSize);
  m.rig.Write(0x4D, 0x01);
  m.rig.Mix(30000);
  EXPECT_LT(SoundData.echo_pos, SoundData.echo_len);
}

TEST(MixerTest, InitAndResets) {
  SoundRig rig;
  EXPECT_EQ(MrvInitSound(0, TRUE, 2048), TRUE);
  EXPECT_EQ(so.muted, 1);
  EXPECT_EQ(so.rate_hz, 0);

  so.rate_hz = 32000;
  so.muted = 0;
  rig.Write(0x6C, 0x00);
  rig.Write(0x2C, 40);
  rig.Write(0x2D, 0x0C);
  rig.Write(0x4D, 0x05);
  rig.Write(0x0C, 10);
  MrvResetSound(FALSE);
  EXPECT_EQ(SoundData.main_vol_left, 127);
  EXPECT_EQ(SoundData.main_vol_out[0], 127);
  EXPECT_EQ(SoundData.echo_vol_left, 40);
  EXPECT_EQ(SoundData.pmon_mask, 0x0C);
  EXPECT_EQ(SoundData.eon_mask, 0x05);
  EXPECT_EQ(SoundData.echo_len, 1);
  EXPECT_EQ(so.muted, 1);
  EXPECT_EQ(SoundData.fir_bypass, 1);
  MrvResetSound(TRUE);
  EXPECT_EQ(SoundData.echo_vol_left, 0);
  EXPECT_EQ(SoundData.pmon_mask, 0);
}

TEST(MixerTest, FixAfterSnapshotLoadKeepsIndicesInside) {
  Mixer m;
  m.rig.Write(0x7D, 1);
  m.rig.Write(0x4D, 0x01);
  m.rig.Write(0x4C, 0x01);
  m.rig.Mix(300);
  // What a damaged state could restore.
  SoundData.echo_pos = -12345;
  SoundData.voices[0].env_state = 12;
  SoundData.voices[0].env_mode = -3;
  SoundData.voices[1].env_state = 1;
  SoundData.voices[1].env_mode = 1;
  SoundData.voices[1].env_level = 900;
  SoundData.voices[1].brr_addr = 0xFFFFFFF0u;
  SoundData.voices[1].hist16[0] = -5;
  SoundData.voices[1].needs_decode = 7;
  SoundData.voices[1].sample_pos = 40;
  MrvFixSoundAfterSnapshotLoad();
  EXPECT_GE(SoundData.echo_pos, 0);
  EXPECT_LT(SoundData.echo_pos, SoundData.echo_len);
  EXPECT_EQ(Voice(0).env_state, 0);
  EXPECT_EQ(Voice(1).env_level, 127);
  EXPECT_EQ(Voice(1).hist[0], -5);
  EXPECT_EQ(Voice(1).needs_decode, 1);
  EXPECT_LE(Voice(1).sample_pos, 15u);
  m.rig.Mix(4000);  // must not read outside anything (ASan/UBSan builds)
  SUCCEED();
}

TEST(MixerTest, VoiceEnableMask) {
  Mixer m;
  m.rig.Write(0x4C, 0x01);
  MrvSetSoundControl(0xFE);
  std::vector<int16> out = m.rig.Mix(100);
  for (int16 v : out) ASSERT_EQ(v, 0);
  MrvSetSoundControl(0xFF);
  EXPECT_NE(m.rig.Mix(2)[0], 0);
}

}  // namespace

namespace {

TEST(MixerTest, LinearInterpolationAtHalfSpeed) {
  Mixer m(32768, false);
  Settings.interpolated_sound = TRUE;
  m.rig.SetVoice(0, 1, 0x0800);  // step $8000: half a sample per frame
  m.rig.Write(0x4C, 0x01);
  // The ramp's samples go up by 256 from -2048; halfway points fall in between.
  for (int frame = 1; frame <= 24; frame++) {
    m.rig.Mix(1);
    EXPECT_EQ(Voice(0).cur_sample, -2048 + 128 * frame) << frame;
  }
  // Without interpolation the value steps every second frame.
  Settings.interpolated_sound = FALSE;
  m.rig.Write(0x4C, 0x01);
  m.rig.Mix(1);
  EXPECT_EQ(Voice(0).cur_sample, -2048);
  m.rig.Mix(1);
  EXPECT_EQ(Voice(0).cur_sample, -1792);
  m.rig.Mix(1);
  EXPECT_EQ(Voice(0).cur_sample, -1792);
}

}  // namespace

namespace {

TEST(MixerTest, StateLoadKeepsTheEchoRingAndTheVoicesPlace) {
  Mixer m(32000, true);
  m.rig.SetVoice(0, 1, 0x0400);
  m.rig.Write(0x7D, 1);
  m.rig.Write(0x4D, 0x01);
  m.rig.Write(0x2C, 50);
  m.rig.Write(0x4C, 0x01);
  m.rig.Mix(600);
  ASSERT_EQ(SoundData.echo_active_mask, 1);
  std::vector<int32> ring(Echo, Echo + SoundData.echo_len);
  // As a loader leaves things: records restored, then the fix-up. The voice goes on from its
  // place in the block, with the interpolation it had.
  for (int k = 0; k < 40; k++) {
    // A saved file holds the block being played, which may sit in the sample cache.
    Channel &ch = SoundData.voices[0];
    std::memmove(ch.block_samples, ch.block_ptr, sizeof ch.block_samples);
    const Channel before = ch;
    ring.assign(Echo, Echo + SoundData.echo_len);
    MrvFixSoundAfterSnapshotLoad();
    EXPECT_TRUE(std::equal(ring.begin(), ring.end(), Echo)) << "the ring survives the load";
    EXPECT_EQ(Voice(0).needs_decode, 0);
    EXPECT_EQ(Voice(0).brr_addr, before.brr_addr);
    EXPECT_EQ(Voice(0).sample_pos, before.sample_pos);
    EXPECT_EQ(Voice(0).next_sample, before.next_sample) << k;
    EXPECT_EQ(Voice(0).interp_step, before.interp_step) << k << " at " << before.sample_pos;
    m.rig.Mix(7);
  }

  // Echo switched on from off clears the ring.
  m.rig.Write(0x4D, 0x00);
  EXPECT_EQ(SoundData.echo_active_mask, 0);
  m.rig.Write(0x4D, 0x01);
  for (int i = 0; i < kEchoRingSize; i++) ASSERT_EQ(Echo[i], 0);
}

}  // namespace
