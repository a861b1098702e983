// BRR decoding: every filter and range against a reference, header flags, the end of RAM, the
// sample cache, and the alternative decoders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/globals.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "sound/spc.h"
#include "tests/support/sound_rig.h"

namespace {

using mrvtest::BrrBlock;
using mrvtest::BrrBlockFill;
using mrvtest::SoundRig;

int64 FloorDiv(int64 x, int64 d) {
  int64 q = x / d;
  if ((x % d) != 0 && ((x < 0) != (d < 0))) q--;
  return q;
}

// The decoder written out with floor divisions in place of shifts.
struct RefDecoder {
  int64 p1 = 0, p2 = 0;
  void Block(const std::vector<uint8> &b, int16 out[16]) {
    int r = b[0] >> 4, f = (b[0] >> 2) & 3;
    for (int i = 0; i < 16; i++) {
      int n = (i & 1) ? (b[1 + i / 2] & 15) : (b[1 + i / 2] >> 4);
      if (n >= 8) n -= 16;
      int64 s = FloorDiv(int64(n) * (int64(1) << r), 2);
      if (f == 1) s += FloorDiv(p1, 2) + FloorDiv(-p1, 32);
      if (f == 2)
        s += p1 + FloorDiv(-(p1 + FloorDiv(p1, 2)), 32) - FloorDiv(p2, 2) +
             FloorDiv(FloorDiv(p2, 2), 16);
      if (f == 3)
        s += p1 + FloorDiv(-13 * p1, 128) - FloorDiv(p2, 2) + FloorDiv(p2 + FloorDiv(p2, 2), 16);
      if (s > 32767) s = 32767;
      if (s < -32768) s = -32768;
      int64 doubled = (s * 2) & 0xFFFF;
      if (doubled >= 0x8000) doubled -= 0x10000;
      out[i] = int16(doubled);
      p2 = p1;
      p1 = doubled;
    }
  }
};

std::vector<uint8> RandomBlock(uint8 header, uint32 *seed) {
  std::vector<uint8> b(9);
  b[0] = header;
  for (int i = 1; i < 9; i++) {
    *seed = *seed * 1103515245u + 12345u;
    b[i] = uint8(*seed >> 16);
  }
  return b;
}

class BrrTest : public ::testing::Test {
 protected:
  SoundRig rig;
  Channel ch{};
  void Start(uint16 address) {
    std::memset(&ch, 0, sizeof(ch));
    ch.brr_addr = address;
  }
};

TEST_F(BrrTest, EveryFilterAndRangeMatchesTheReference) {
  for (int caching = 0; caching < 2; caching++) {
    Settings.no_sample_caching = caching ? FALSE : TRUE;
    uint32 seed = 7;
    for (int f = 0; f < 4; f++) {
      for (int r = 0; r < 16; r++) {
        // Four blocks in a row so the history carries across blocks, with strong values.
        uint16 at = uint16(0x2000 + (f * 16 + r) * 36);
        std::vector<std::vector<uint8>> blocks;
        for (int k = 0; k < 4; k++) {
          blocks.push_back(RandomBlock(uint8((r << 4) | (f << 2)), &seed));
          rig.Poke(uint16(at + 9 * k), blocks.back());
        }
        Start(at);
        RefDecoder ref;
        for (int k = 0; k < 4; k++) {
          int16 want[16];
          ref.Block(blocks[k], want);
          DecodeBlock(&ch);
          for (int i = 0; i < 16; i++)
            ASSERT_EQ(ch.block_ptr[i], want[i])
                << "filter " << f << " range " << r << " block " << k << " sample " << i;
          EXPECT_EQ(ch.hist[0], want[15]);
          EXPECT_EQ(ch.hist[1], want[14]);
        }
        EXPECT_EQ(ch.brr_addr, uint32(at + 36));
      }
    }
  }
}

TEST_F(BrrTest, KnownValues) {
  struct Case {
    uint8 header;
    int8 nibble;
    int16 want;
  } cases[] = {
      {0x00, 7, 6}, {0xC0, 7, 28672}, {0xB0, -8, -16384}, {0xD0, 7, -8192}, {0xF0, -1, -32768},
  };
  Settings.no_sample_caching = TRUE;
  for (const Case &c : cases) {
    rig.Poke(0x3000, BrrBlockFill(c.header, c.nibble));
    Start(0x3000);
    DecodeBlock(&ch);
    for (int i = 0; i < 16; i++) ASSERT_EQ(ch.block_ptr[i], c.want) << int(c.header);
  }
}

TEST_F(BrrTest, EndAndLoopFlags) {
  Settings.no_sample_caching = TRUE;
  rig.Poke(0x3000, BrrBlockFill(0x02, 1));  // LOOP without END: the loop flag keeps its value
  rig.Poke(0x3009, BrrBlockFill(0x03, 1));  // END + LOOP
  rig.Poke(0x3012, BrrBlockFill(0x01, 1));  // END only
  Start(0x3000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.end_block, 0);
  EXPECT_EQ(ch.block_loops, 0);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.end_block, 1);
  EXPECT_EQ(ch.block_loops, 1);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.end_block, 1);
  EXPECT_EQ(ch.block_loops, 0);
}

TEST_F(BrrTest, TheEndOfRam) {
  Settings.no_sample_caching = TRUE;
  rig.Poke(0xFFF7, BrrBlockFill(0x00, 7));
  Start(0xFFF7);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr[15], 6);
  EXPECT_EQ(ch.brr_addr, 0x10000u);

  Start(0xFFF8);
  ch.block_samples[3] = 1234;
  ch.block_loops = 1;
  DecodeBlock(&ch);
  EXPECT_EQ(ch.end_block, 1);
  EXPECT_EQ(ch.block_loops, 0);
  EXPECT_EQ(ch.block_ptr, ch.block_samples);
  EXPECT_EQ(ch.block_samples[3], 1234);
  EXPECT_EQ(ch.brr_addr, 0xFFF8u);

  for (uint8 alt : {1, 2, 3}) {
    Settings.alt_sample_decode = alt;
    Start(alt > 2 ? 0xFFF8 : 0xFFF7);
    ch.block_samples[3] = 1234;
    DecodeBlock(&ch);
    EXPECT_EQ(ch.end_block, 1) << int(alt);
    EXPECT_EQ(ch.block_samples[3], 0) << int(alt);
  }
}

TEST_F(BrrTest, CacheDecodesARepeatedBlockOnce) {
  rig.Poke(0x4000, BrrBlockFill(0x80, 3));
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr, ch.block_samples) << "first pass decodes";
  EXPECT_EQ(IAPU.shadow_ram[0x4000], 0x80);
  Start(0x4000);
  ch.block_samples[0] = 0;
  DecodeBlock(&ch);
  EXPECT_NE(ch.block_ptr, ch.block_samples) << "second pass from the cache";
  EXPECT_EQ(ch.block_ptr[0], (3 << 8) >> 1 << 1);
  EXPECT_EQ(ch.hist[0], ch.block_ptr[15]);
  EXPECT_EQ(ch.brr_addr, 0x4009u);
  // One changed byte and the block is decoded again.
  IAPU.ram[0x4005] = 0x77;
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr, ch.block_samples);
  EXPECT_EQ(ch.block_ptr[8], (7 << 8) >> 1 << 1);
}

TEST_F(BrrTest, FreshResetPlaysSilenceFromTheCache) {
  // The reset fill at $0020 is $FF bytes, but they match shadow RAM, so the cleared cache wins.
  Start(0x0020);
  DecodeBlock(&ch);
  for (int i = 0; i < 16; i++) EXPECT_EQ(ch.block_ptr[i], 0);
}

TEST_F(BrrTest, NoCachingLeavesCacheAndShadowAlone) {
  Settings.no_sample_caching = TRUE;
  rig.Poke(0x4000, BrrBlockFill(0x80, 3));
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr, ch.block_samples);
  EXPECT_EQ(IAPU.shadow_ram[0x4000], 0x00);
  for (int i = 0; i < 64; i++) EXPECT_EQ(IAPU.sample_cache[4 * 0x4000 + i], 0);
}

TEST_F(BrrTest, AlternativeDecoders) {
  struct Case {
    uint8 alt, header;
    int8 nibble;
    int16 want;  // the first sample (no history)
  } cases[] = {
      {1, 0x00, 7, 7}, {1, 0xC0, 7, 28672}, {1, 0xF0, 7, 28672},   {1, 0xD0, -8, -32768},
      {2, 0x00, 7, 7}, {2, 0xD0, 7, 3584},  {2, 0xF0, -8, -16384}, {2, 0x54, 7, 224},
      {2, 0xF4, 7, 3}, {3, 0x00, 7, 7},     {3, 0xD0, 7, 3584},    {3, 0xC4, 7, 28672},
  };
  for (const Case &c : cases) {
    Settings.alt_sample_decode = c.alt;
    rig.Poke(0x5000, BrrBlockFill(c.header, c.nibble));
    Start(0x5000);
    DecodeBlock(&ch);
    EXPECT_EQ(ch.block_samples[0], c.want) << "alt " << int(c.alt) << " header " << int(c.header);
    EXPECT_EQ(ch.brr_addr, 0x5009u);
  }
  // Filter 1 of the first alternative: v + p1 - p1/16 with p1 the previous sample.
  Settings.alt_sample_decode = 1;
  rig.Poke(0x5000, BrrBlockFill(0x84, 1));
  Start(0x5000);
  DecodeBlock(&ch);
  int32 p = 0;
  for (int i = 0; i < 16; i++) {
    p = int16(256 + p - (p >> 4));
    EXPECT_EQ(ch.block_samples[i], p) << i;
  }
  // Filter 3 of the last one in floating point.
  Settings.alt_sample_decode = 3;
  rig.Poke(0x5000, BrrBlockFill(0x8C, 1));
  Start(0x5000);
  DecodeBlock(&ch);
  int32 q1 = 0, q2 = 0;
  for (int i = 0; i < 16; i++) {
    int32 s = 256 + int32(q1 * 115 * 0.015625 - q2 * 13 * 0.0625);
    q2 = q1;
    q1 = s;
    EXPECT_EQ(ch.block_samples[i], s < -32768 ? -32768 : (s > 32767 ? 32767 : s)) << i;
  }
}

}  // namespace
