// BRR decoding: every filter and range against a reference, header flags, the end of RAM, the
// sample cache, and the alternative decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

// The cache slot of a block address, in the cache buffer (2 samples per address).
int16 *Slot(uint32 address) { return reinterpret_cast<int16 *>(IAPU.sample_cache) + 2 * address; }

TEST_F(BrrTest, CacheDecodesARepeatedBlockOnce) {
  rig.Poke(0x4000, BrrBlockFill(0x80, 3));
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(IAPU.shadow_ram[0x4000], 0x80);
  EXPECT_EQ(Slot(0x4000)[0], (3 << 8) >> 1 << 1);
  Slot(0x4000)[0] = 1234;  // marks the slot: a second pass served from it shows the mark
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr[0], 1234) << "second pass from the cache";
  EXPECT_EQ(ch.hist[0], ch.block_ptr[15]);
  EXPECT_EQ(ch.brr_addr, 0x4009u);
  // One changed byte and the block is decoded again.
  IAPU.ram[0x4005] = 0x77;
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr[0], (3 << 8) >> 1 << 1);
  EXPECT_EQ(ch.block_ptr[8], (7 << 8) >> 1 << 1);
  // A block decoded within 8 bytes shares the slot's memory: the first is decoded again.
  Slot(0x4000)[0] = 1234;
  Start(0x4004);
  DecodeBlock(&ch);
  Start(0x4000);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr[0], (3 << 8) >> 1 << 1);
}

// A looped block with a filter depends on the values before it: every pass decodes from the
// history the previous pass left. Block A (range 11, filter 0, nibble 7) ends on 14336; block
// B (filter 1, all nibbles 0, END + LOOP onto itself) decays by 15/16 a sample from there.
TEST_F(BrrTest, CacheServesAFilteredBlockOnlyForItsHistory) {
  rig.Poke(0x4000, BrrBlockFill(0xB0, 7));
  rig.Poke(0x4009, BrrBlockFill(0xB7, 0));
  const int16 passes[2][4] = {{13440, 12600, 11812, 5094},  // samples 0, 1, 2 and 15 of B
                              {4774, 4474, 4194, 1802}};
  int32 second_from[2] = {};
  for (int caching = 0; caching < 2; caching++) {
    SCOPED_TRACE(caching ? "caching" : "no caching");
    Settings.no_sample_caching = caching ? FALSE : TRUE;
    Start(0x4000);
    DecodeBlock(&ch);
    for (const auto &want : passes) {
      if (&want == &passes[1]) std::memcpy(second_from, ch.hist, sizeof(second_from));
      DecodeBlock(&ch);
      EXPECT_EQ(ch.block_ptr[0], want[0]);
      EXPECT_EQ(ch.block_ptr[1], want[1]);
      EXPECT_EQ(ch.block_ptr[2], want[2]);
      EXPECT_EQ(ch.block_ptr[15], want[3]);
      EXPECT_EQ(ch.hist[0], want[3]);
      ch.brr_addr = 0x4009;  // the loop
    }
  }
  // B's slot holds its latest pass: served again for the same history only.
  Slot(0x4009)[1] = 1234;
  Start(0x4009);
  std::memcpy(ch.hist, second_from, sizeof(second_from));
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr[1], 1234) << "the same history: from the cache";
  Start(0x4000);
  DecodeBlock(&ch);
  DecodeBlock(&ch);
  EXPECT_EQ(ch.block_ptr[1], passes[0][1]) << "A's history: decoded";
}

// What each voice plays does not depend on the cache: the same program mixed with caching on
// and off gives the same samples, including where the cache could be fooled.
TEST(BrrCache, CachingOnAndOffGiveTheSameSamples) {
  struct Scenario {
    const char *name;
    std::function<void(SoundRig &)> setup;  // RAM and registers; keys the voices on
    std::function<void(SoundRig &, int)> between;  // after each mix call, if set
  };
  auto random_bytes = [](SoundRig &rig, uint16 at, int n, uint8 low_mask, uint8 low_bits,
                         uint32 seed) {
    std::vector<uint8> b(static_cast<size_t>(n));
    for (uint8 &x : b) {
      seed = seed * 1103515245u + 12345u;
      x = uint8(((seed >> 16) & ~low_mask) | low_bits);
    }
    rig.Poke(at, b);
  };
  const Scenario scenarios[] = {
      {"a filtered block looping onto itself",
       [](SoundRig &rig) {
         rig.SetSource(0x10, 0, 0x2000, 0x2009);
         rig.Poke(0x2000, BrrBlockFill(0xB0, 7));
         rig.Poke(0x2009, BrrBlockFill(0xB7, 0));
         rig.SetVoice(0, 0, 0x0800);
         rig.Write(0x4C, 0x01);
       },
       nullptr},
      {"filters 1-3 over a looped run of blocks",
       [&](SoundRig &rig) {
         for (int v = 0; v < 3; v++) {
           const uint16 at = uint16(0x3000 + 0x100 * v);
           rig.SetSource(0x10, uint8(v), at, uint16(at + 18));
           for (int k = 0; k < 5; k++) {
             random_bytes(rig, uint16(at + 9 * k + 1), 8, 0, 0, uint32(31 * v + k));
             rig.Poke(uint16(at + 9 * k), {uint8(0x90 | ((v + 1) << 2) | (k == 4 ? 3 : 0))});
           }
           rig.SetVoice(v, uint8(v), uint16(0x0C00 + 0x200 * v), 0x7F, 40);
         }
         rig.Write(0x4C, 0x07);
       },
       nullptr},
      {"two voices on blocks 4 bytes apart",
       [&](SoundRig &rig) {
         random_bytes(rig, 0x5000, 64, 0x0F, 0x03, 99);  // every byte a filter-0 END + LOOP header
         rig.SetSource(0x10, 0, 0x5000, 0x5000);
         rig.SetSource(0x10, 1, 0x5004, 0x5004);
         rig.SetVoice(0, 0, 0x1000, 0x7F, 60);
         rig.SetVoice(1, 1, 0x1300, 0x7F, 60);
         rig.Write(0x4C, 0x03);
       },
       nullptr},
      {"RAM as the reset left it",
       [](SoundRig &rig) {
         rig.SetSource(0x10, 0, 0x0018, 0x0018);
         rig.SetVoice(0, 0, 0x1000, 0x7F, 30);
         rig.Write(0x4C, 0x01);
       },
       nullptr},
      {"the sound CPU rewrites a playing block",
       [](SoundRig &rig) {
         rig.SetSource(0x10, 0, 0x6000, 0x6000);
         rig.Poke(0x6000, BrrBlockFill(0xB7, 3));
         rig.SetVoice(0, 0, 0x1000);
         rig.Write(0x4C, 0x01);
       },
       [](SoundRig &rig, int call) {
         if (call == 3) rig.Poke(0x6003, {0x11, 0x22});
         if (call == 6) rig.Poke(0x6000, {0xA7});
       }},
  };
  for (const Scenario &sc : scenarios) {
    SCOPED_TRACE(sc.name);
    std::vector<int16> played[2];
    for (int caching = 0; caching < 2; caching++) {
      SoundRig rig(32768, false);
      Settings.no_sample_caching = caching ? FALSE : TRUE;
      sc.setup(rig);
      for (int call = 0; call < 12; call++) {
        std::vector<int16> part = rig.Mix(300);
        played[caching].insert(played[caching].end(), part.begin(), part.end());
        if (sc.between) sc.between(rig, call);
      }
    }
    ASSERT_EQ(played[0].size(), played[1].size());
    const auto differ = std::mismatch(played[0].begin(), played[0].end(), played[1].begin());
    EXPECT_TRUE(differ.first == played[0].end())
        << "value " << (differ.first - played[0].begin()) << ": " << *differ.second
        << " with the cache, " << *differ.first << " without";
    EXPECT_GT(std::count_if(played[0].begin(), played[0].end(), [](int16 v) { return v != 0; }),
              200)
        << "the case plays";
  }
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
