// The DSP register file, key-on and key-off: the deferral rule, register side effects, reads,
// the voice's start and end as the mixer plays it.
#include <gtest/gtest.h>

#include <cstring>

#include "core/globals.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "tests/support/sound_rig.h"

namespace {

using mrvtest::BrrBlockFill;
using mrvtest::SoundRig;

class KeyOnTest : public ::testing::Test {
 protected:
  SoundRig rig;
  void SetUp() override {
    // Source 0: one block of constant value that loops onto itself.
    rig.SetSource(0x10, 0, 0x2000, 0x2000);
    // Header $B3 means range 11, no filter, END and loop set: each sample is 4 << 11 = 8192, and
    // the voice never runs out by itself.
    rig.Poke(0x2000, BrrBlockFill(0xB3, 4));
    rig.SetVoice(0, 0, 0x1000);
    // These masks are globals and outlive a test; a leftover bit could start a voice on a later
    // register write.
    KeyOn = KeyOnPrev = 0;
  }
  const Channel &Voice(int v) { return SoundData.voices[v]; }
};

TEST_F(KeyOnTest, EndxWriteStoresZero) {
  APU.dsp_regs[0x7C] = 0x12;
  rig.Write(0x7C, 0xFF);
  EXPECT_EQ(APU.dsp_regs[0x7C], 0);
  EXPECT_EQ(spc_dump_dsp[0x7C], 0xFF);
}

TEST_F(KeyOnTest, KeyOnStartsAtOnceAndIsNotStored) {
  APU.dsp_regs[0x7C] = 0x01;
  APU.dsp_regs[0x4C] = 0x00;
  rig.Write(0x4C, 0x01);
  EXPECT_NE(Voice(0).env_state, 0);
  EXPECT_EQ(APU.keyed_voices & 1, 1);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 1, 0) << "ENDX bit cleared";
  EXPECT_EQ(APU.dsp_regs[0x4C], 0) << "KON is never stored";
  EXPECT_EQ(spc_dump_dsp[0x4C], 0x01);
  EXPECT_EQ(Voice(0).brr_addr, 0x2000u);
  // Key-on only points the voice at its source. The first block is decoded when the mixer runs, so
  // brr_addr has not moved on yet.
  EXPECT_EQ(Voice(0).needs_decode, 1);
}

// A deferred key-on passes through two masks. KON under a set KOFF bit lands in KeyOn, a write to
// another register moves it to KeyOnPrev, and only a KOFF write that clears the bit then starts
// the voice and empties KeyOnPrev.
TEST_F(KeyOnTest, KeyOnWhileKeyOffIsSetWaitsForKeyOffToClear) {
  rig.Write(0x5C, 0x01);
  rig.Write(0x4C, 0x01);
  EXPECT_EQ(Voice(0).env_state, 0);
  EXPECT_EQ(KeyOn, 0x01);
  // KOFF still set: nothing yet, and KOFF writes do not arm the deferred key-on.
  rig.Write(0x5C, 0x00);
  EXPECT_EQ(Voice(0).env_state, 0) << "not armed until another register write";
  rig.Write(0x5C, 0x01);
  rig.Write(0x2C, 0x10);  // any other register: arms it
  EXPECT_EQ(KeyOnPrev, 0x01);
  EXPECT_EQ(Voice(0).env_state, 0);
  rig.Write(0x5C, 0x00);
  EXPECT_NE(Voice(0).env_state, 0);
  EXPECT_EQ(APU.keyed_voices & 1, 1);
  EXPECT_EQ(KeyOnPrev, 0);
}

TEST_F(KeyOnTest, KeyOffOfAVoiceNotKeyedDoesNothing) {
  rig.Write(0x4C, 0x01);
  Channel before;
  // A byte copy takes the padding along too, so the memcmp below compares like with like.
  std::memcpy(&before, &SoundData.voices[1], sizeof(Channel));
  rig.Write(0x5C, 0x02);
  EXPECT_EQ(std::memcmp(&before, &SoundData.voices[1], sizeof(Channel)), 0);
  EXPECT_EQ(Voice(0).env_state, 5);
  rig.Write(0x5C, 0x01);
  EXPECT_EQ(Voice(0).env_state, ENV_RELEASE);
  // The keyed bit drops as the release begins, while env_state stays nonzero until the fade is
  // over.
  EXPECT_EQ(APU.keyed_voices & 1, 0);
}

TEST_F(KeyOnTest, HighAddressesOnlyReachTheDumpCopy) {
  uint8 regs[128];
  std::memcpy(regs, APU.dsp_regs, 128);
  KeyOn = 0x04;
  rig.Write(0x85, 0x99);
  EXPECT_EQ(spc_dump_dsp[0x85], 0x99);
  EXPECT_EQ(std::memcmp(regs, APU.dsp_regs, 128), 0);
  EXPECT_EQ(KeyOnPrev, 0x04) << "the merge still happens";
  EXPECT_EQ(KeyOn, 0);
  // This differs from the $99 in the dump, so the read below proves that reads drop bit 7 ($85
  // becomes $05) although writes do not.
  APU.dsp_regs[0x05] = 0x8F;
  EXPECT_EQ(rig.Read(0x85), 0x8F);
}

TEST_F(KeyOnTest, VolumesMasterVolumeAndEchoLength) {
  so.is_stereo = 0;
  rig.Write(0x10, uint8(int8(-64)));
  rig.Write(0x11, 32);
  // Mono uses the mean of the magnitudes, (64 + 32) / 2 = 48; a signed mean would give -16.
  EXPECT_EQ(Voice(1).vol_left, 48);
  so.is_stereo = 1;
  rig.Write(0x10, uint8(int8(-64)));
  EXPECT_EQ(Voice(1).vol_left, -64);
  EXPECT_EQ(Voice(1).vol_right, 32);

  Settings.no_master_volume = TRUE;
  rig.Write(0x0C, 20);
  rig.Write(0x1C, 30);
  EXPECT_EQ(SoundData.main_vol_left, 127);
  EXPECT_EQ(SoundData.main_vol_out[1], 127);
  Settings.no_master_volume = FALSE;
  // Writing the left side alone refreshes both outputs, so the 30 stored during the override takes
  // effect here.
  rig.Write(0x0C, 21);
  EXPECT_EQ(SoundData.main_vol_left, 21);
  EXPECT_EQ(SoundData.main_vol_out[0], 21);
  EXPECT_EQ(SoundData.main_vol_out[1], 30);

  so.rate_hz = 44100;
  rig.Write(0x7D, 0xFF);
  // Only the low four bits count: 15 * 512 * 44100 / 32000 = 10584 values, doubled for stereo.
  // Dividing before multiplying by 15 would lose the fraction and give 10575.
  EXPECT_EQ(SoundData.echo_len, 21168);
  so.is_stereo = 0;
  rig.Write(0x7D, 0x0F);
  EXPECT_EQ(SoundData.echo_len, 10584);
}

TEST_F(KeyOnTest, SoftResetBitMutesUntilFlagClears) {
  rig.Write(0x4C, 0x01);
  ASSERT_EQ(so.muted, 0);
  rig.Write(0x6C, 0x80);
  EXPECT_EQ(so.muted, 1);
  EXPECT_EQ(Voice(0).env_state, 0);
  EXPECT_EQ(APU.dsp_regs[0x5C], 0);
  EXPECT_EQ(APU.dsp_regs[0x6C], 0x80);
  rig.Write(0x6C, 0xC0);
  EXPECT_EQ(so.muted, 1);
  // Bit 6 mutes by itself, so dropping the reset bit is not enough.
  rig.Write(0x6C, 0x40);
  EXPECT_EQ(so.muted, 1);
  rig.Write(0x6C, 0x00);
  EXPECT_EQ(so.muted, 0);
}

TEST_F(KeyOnTest, OutxAndEnvxReads) {
  EXPECT_EQ(rig.Read(0x09), 0) << "silent voice";
  rig.Write(0x07, 0x40);
  rig.Write(0x4C, 0x01);
  rig.Mix(8);
  const uint16 s = uint16(Voice(0).cur_sample);
  ASSERT_NE(s, 0);
  // The low byte is ORed in, so a quiet nonzero sample does not read as 0. Here 8192 is $2000 and
  // reads $20.
  EXPECT_EQ(rig.Read(0x09), uint8((s >> 8) | (s & 0xFF)));
  EXPECT_EQ(rig.Read(0x08), 0) << "direct gain reads 0";
}

TEST_F(KeyOnTest, DumpFiresOnANewVoiceBit) {
  spc_is_dumping = 1;
  // Voice 0 counts as already seen, so only the later $03, which adds voice 1, ends the dump.
  spc_is_dumping_temp = 0x01;
  rig.Write(0x4C, 0x01);
  EXPECT_EQ(spc_is_dumping, 1) << "no new voice bit";
  rig.Write(0x4C, 0x03);
  EXPECT_EQ(spc_is_dumping, 0);
  EXPECT_EQ(spc_is_dumping_temp, 0x03);
}

TEST_F(KeyOnTest, KeyTimingThroughTheMixer) {
  rig.Write(0x4C, 0x01);
  std::vector<int16> out = rig.Mix(64);
  EXPECT_NE(out[0], 0) << "a key-on sounds from the first frame";
  for (int16 v : out) EXPECT_EQ(v, out[0]);
  rig.Write(0x5C, 0x01);
  // Release takes about 16 ms: 512 frames at 32 kHz.
  out = rig.Mix(2 * 400);
  // Frame 300 of 512 is still fading; the next 200 frames bring the total to 600, past the end.
  EXPECT_NE(out[2 * 300], 0);
  out = rig.Mix(2 * 200);
  EXPECT_EQ(Voice(0).env_state, 0);
  EXPECT_EQ(out.back(), 0);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 1, 1) << "voice end sets ENDX";
  out = rig.Mix(256);
  for (int16 v : out) EXPECT_EQ(v, 0);
}

TEST_F(KeyOnTest, NonLoopingSampleHoldsThenEnds) {
  // Two blocks, the second with END only; pitch $1000 at 32768 Hz in mono: one sample a frame.
  so.rate_hz = 32768;
  so.is_stereo = 0;
  rig.SetSource(0x10, 1, 0x3000, 0x3000);
  rig.Poke(0x3000, BrrBlockFill(0x90, 1));
  rig.Poke(0x3009, BrrBlockFill(0x91, 2));
  rig.SetVoice(2, 1, 0x1000);
  rig.Write(0x4C, 0x04);
  // Planted directly, not through rig.Write, so no key-off or key-on happens. The voice's end must
  // clear its own bit in both registers.
  APU.dsp_regs[0x5C] = 0x04;
  APU.dsp_regs[0x4C] = 0x04;
  std::vector<int16> out = rig.Mix(30);
  EXPECT_NE(Voice(2).env_state, 0);
  // The position starts at 1, so 30 steps reach 31, which is sample 15 of the second block.
  EXPECT_EQ(Voice(2).sample_pos, 15u);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 4, 0);
  const int16 last = rig.Mix(1)[0];
  EXPECT_NE(Voice(2).env_state, 0) << "holds its last value one step";
  EXPECT_EQ(Voice(2).sample_pos, 0xFFFFFFu);
  EXPECT_EQ(last, out[29]);
  out = rig.Mix(4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Voice(2).env_state, 0);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 4, 4);
  EXPECT_EQ(APU.dsp_regs[0x5C] & 4, 0);
  EXPECT_EQ(APU.dsp_regs[0x4C] & 4, 0);
  EXPECT_EQ(APU.keyed_voices & 4, 0);
}

TEST_F(KeyOnTest, LoopingSampleSetsEndxEachPass) {
  so.rate_hz = 32768;
  so.is_stereo = 0;
  rig.SetSource(0x10, 1, 0x3000, 0x3009);
  rig.Poke(0x3000, BrrBlockFill(0x90, 1));
  rig.Poke(0x3009, BrrBlockFill(0x93, 2));
  rig.SetVoice(2, 1, 0x1000);
  rig.Write(0x4C, 0x04);
  rig.Mix(20);
  // Position 21 is already inside the END block: ENDX is set when the block has been played, not
  // when it is decoded.
  EXPECT_EQ(APU.dsp_regs[0x7C] & 4, 0);
  rig.Mix(16);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 4, 4);
  // brr_addr points past the decoded block: $3009 + 9 bytes.
  EXPECT_EQ(Voice(2).brr_addr, 0x3012u) << "looped back to $3009 and decoded it";
  // Clears ENDX so that the next pass has to set it again.
  rig.Write(0x7C, 0);
  rig.Mix(16);
  EXPECT_EQ(APU.dsp_regs[0x7C] & 4, 4);
  EXPECT_NE(Voice(2).env_state, 0);
}

}  // namespace
