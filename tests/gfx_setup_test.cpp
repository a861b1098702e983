// Pixel formats, direct colour, the set-up tables, tile conversion and the cache marks, the
// frame and line drivers, and the text overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "tests/support/gfx_rig.h"

namespace {

using mrvtest::GfxRig;

// Format 0 is 5-6-5, format 6 is 5-5-5 with a forced low bit. Selecting a format also swaps the
// shared builder pointers and masks, so the test checks all of them after each switch.
TEST(PixelFormats, BuildersMasksAndRejection) {
  ASSERT_TRUE(MrvSetRenderPixelFormat(0));
  // build_pixel takes a 5-bit green and puts it in bits 6 to 10, so bit 5 stays clear and full
  // white is 0xFFDF. build_pixel2 takes a 6-bit green and reaches 0xFFFF.
  EXPECT_EQ(GFX.build_pixel(31, 31, 31), 0xFFDFu);
  EXPECT_EQ(GFX.build_pixel2(31, 63, 31), 0xFFFFu);
  // One low bit per channel: bits 11, 5 and 0 make 0x0821. The remove mask is its complement over
  // 32 bits, which is why its upper half is all ones.
  EXPECT_EQ(RGB_LOW_BITS_MASK, 0x0821u);
  EXPECT_EQ(RGB_REMOVE_LOW_BITS_MASK, 0xFFFFF7DEu);
  EXPECT_EQ(FIRST_THIRD_COLOR_MASK, 0xF81Fu);
  ASSERT_TRUE(MrvSetRenderPixelFormat(6));
  EXPECT_EQ(GFX.build_pixel(0, 0, 0), 0x0001u);
  EXPECT_EQ(GFX.build_pixel(31, 0, 0) & 1, 1u);
  EXPECT_EQ(ALPHA_BITS_MASK, 1u);
  // An unknown format must change nothing: the builder and the masks checked next are still those
  // of format 6, whose channels end at bits 11, 6 and 1, giving 0x0842.
  EXPECT_FALSE(MrvSetRenderPixelFormat(7));
  EXPECT_EQ(GFX.build_pixel, BuildPixelRGB5551);
  EXPECT_EQ(RGB_LOW_BITS_MASK, 0x0842u);
  // Every format's builder and decomposer agree on the 5-bit channels.
  for (int f = 0; f <= 6; f++) {
    ASSERT_TRUE(MrvSetRenderPixelFormat(f));
    uint32 r, g, b;
    // 21, 10 and 3 are three different values, so two swapped channels would show up as well as a
    // wrong shift.
    GFX.decompose_pixel(GFX.build_pixel(21, 10, 3), r, g, b);
    EXPECT_EQ(r, 21u) << f;
    EXPECT_EQ(g, 10u) << f;
    EXPECT_EQ(b, 3u) << f;
    EXPECT_EQ(RGB_REMOVE_LOW_BITS_MASK, ~RGB_LOW_BITS_MASK) << f;
  }
  // The format is global state, so it goes back to 0 for the tests that run afterwards.
  MrvSetRenderPixelFormat(0);
}

TEST(PixelFormats, DirectColourMaps) {
  MrvSetRenderPixelFormat(0);
  PPU.brightness = 15;
  IPPU.brightness_row = nullptr;
  // Starts with a null brightness row, so the build cannot lean on one left by an earlier test.
  // The flag checked below must also be cleared by this call.
  MrvBuildDirectColourMaps();
  // At full brightness the index 0xFF gives (28, 28, 24) in map 0. Map 7 adds 2, 2 and 4 to the
  // channels, giving (30, 30, 28), and its entry 0 is that addition alone: 0x1084.
  EXPECT_EQ(DirectColourMaps[0][0xFF], 0xE718);
  EXPECT_EQ(DirectColourMaps[7][0xFF], 0xF79C);
  EXPECT_EQ(DirectColourMaps[7][0], 0x1084);
  EXPECT_FALSE(IPPU.direct_colours_dirty);
  // Faded to brightness 3: (28, 28, 24) becomes (6, 6, 5).
  PPU.brightness = 3;
  MrvBuildDirectColourMaps();
  // The fade rounds to the nearest step: 28 x 3 / 15 is 5.6 and becomes 6, and 24 x 3 / 15 is 4.8
  // and becomes 5. Cutting off the fraction would give 5, 5, 4.
  EXPECT_EQ(DirectColourMaps[0][0xFF], (6 << 11) | (6 << 6) | 5);
  PPU.brightness = 15;
}

// Adds nothing to the rig; it only gives these tests their own suite name. The pixel and depth
// buffers and the drawing helpers come from GfxRig.
class Setup : public GfxRig {};

TEST_F(Setup, TablesOfTheSetUp) {
  // The index carries half of each channel's sum and the table doubles it with a limit. 0x8410
  // holds 16, 32, 16, which doubles to 32, 64, 32 and is cut to 31, 63, 31.
  EXPECT_EQ(GFX.add_table[0x8410], 0xFFFF);
  // The index carries a halved difference with 16, 32, 16 added. 0xC618 is 24, 48, 24: less the
  // bias and doubled it is 16, 32, 16, or 0x8410. At or below the bias each channel yields 1, not
  // 0.
  EXPECT_EQ(GFX.sub_table[0x0000], 0x0821);
  EXPECT_EQ(GFX.sub_table[0x8410], 0x0821);
  EXPECT_EQ(GFX.sub_table[0xC618], 0x8410);
  // The half table removes the same bias but does not double: 31, 63, 31 becomes 15, 31, 15, and
  // 24, 48, 24 becomes 8, 16, 8.
  EXPECT_EQ(GFX.sub_half_table[0xFFFF], 0x7BEF);
  EXPECT_EQ(GFX.sub_half_table[0xC618], 0x4208);
  // The first index is the plane pair and the second a nibble of plane data. Nibble bit 3 is the
  // leftmost pixel and lands in the lowest byte; pair 2 contributes 0x10 through the odd tables
  // and pair 3 contributes 0x80 through the even ones.
  EXPECT_EQ(odd_high[0][0x8], 0x00000001u);
  EXPECT_EQ(even_high[3][0xF], 0x80808080u);
  EXPECT_EQ(odd_low[2][0x1], 0x10000000u);
  // A pixel takes two bytes and its depth one, so a depth row is half as many bytes as a pixel
  // row.
  EXPECT_EQ(GFX.depth_pitch, GFX.pitch / 2);
  EXPECT_EQ(GFX.sub_screen_delta, GFX.sub_screen - GFX.main_screen);
}

TEST_F(Setup, TransparencyForcesSixteenBitBeforeTheDepthSpacing) {
  Settings.transparency = TRUE;
  Settings.sixteen_bit_pixels = FALSE;
  UseBuffers(1024);
  EXPECT_TRUE(Settings.sixteen_bit_pixels);
  // 1024 / 2 is 512 only if the 16-bit flag was already forced on when the spacing was worked out;
  // in the other order it would stay 1024.
  EXPECT_EQ(GFX.depth_pitch, 512u);
  EXPECT_NE(GFX.add_table, nullptr);
  // Without 16-bit output and transparency there are no tables, and that is no failure.
  Settings.transparency = FALSE;
  Settings.sixteen_bit_pixels = FALSE;
  EXPECT_TRUE(MrvGraphicsInit());
  EXPECT_EQ(GFX.add_table, nullptr);
  EXPECT_EQ(GFX.sub_half_table, nullptr);
  EXPECT_EQ(GFX.depth_pitch, GFX.pitch);
  // Missing host buffers fail the set-up.
  GFX.main_depth = nullptr;
  EXPECT_FALSE(MrvGraphicsInit());
}

// Compares the converter with a slow decoder that reads one bit at a time. The fixed seed makes a
// failing tile come back on every run.
TEST_F(Setup, ConvertTileMatchesAPlaneByPlaneDecode) {
  std::mt19937 rng(42);
  uint8 entry[64];
  for (int bpp : {2, 4, 8}) {
    for (int t = 0; t < 50; t++) {
      // A tile is 8 x bpp bytes, so the address is rounded down to that size. This also keeps the
      // whole tile inside the 64K of video memory.
      const uint32 address = (rng() & 0xFFFF) & ~uint32(8 * bpp - 1);
      for (int i = 0; i < 8 * bpp; i++) Memory.vram[address + i] = uint8(rng());
      BG.bits_per_pixel = uint32(bpp);
      // The return value tells a tile with visible pixels (1) from a blank one (2).
      ASSERT_EQ(ConvertTile(entry, address), 1);
      for (int r = 0; r < 8; r++)
        for (int x = 0; x < 8; x++) {
          int v = 0;
          for (int p = 0; p < bpp; p++)
            if (Memory.vram[address + (p / 2) * 16 + 2 * r + (p & 1)] & (0x80 >> x)) v |= 1 << p;
          // The converted tile holds one byte per pixel, row after row. The planes it came from
          // lie in pairs of 16 bytes: plane 3 of row 2 is at 16 + 4 + 1 = 21.
          ASSERT_EQ(entry[8 * r + x], v) << bpp << " " << r << " " << x;
        }
    }
  }
  // Two pixels worked out by hand, a blank tile and an unknown depth.
  std::memset(Memory.vram, 0, 64);
  Memory.vram[0] = 0x80;
  Memory.vram[1] = 0x01;
  BG.bits_per_pixel = 2;
  ASSERT_EQ(ConvertTile(entry, 0), 1);
  // The top bit of a plane byte is the leftmost pixel. Plane 0 sets pixel 0 to colour 1, and plane
  // 1 sets pixel 7 to colour 2.
  EXPECT_EQ(entry[0], 1);
  EXPECT_EQ(entry[7], 2);
  for (int x = 1; x < 7; x++) EXPECT_EQ(entry[x], 0);
  std::memset(Memory.vram, 0, 64);
  EXPECT_EQ(ConvertTile(entry, 0), 2);
  // With a depth that is not 2, 4 or 8 the tile counts as blank even though its data is not zero.
  BG.bits_per_pixel = 3;
  Memory.vram[0] = 0xFF;
  EXPECT_EQ(ConvertTile(entry, 0), 2);
}

TEST_F(Setup, WritersFlipClipAndTestDepthStrictly) {
  // Tile 1 (4bpp at 32): pixel (x, r) = x + 1 in row r, all rows.
  std::memset(Memory.vram, 0, 0x10000);
  // The colours run from 1 to 8, so no pixel is transparent and a gap can only come from clipping
  // or depth. Pixel 3 has colour 4, which sets its bit in plane 2 alone.
  for (int r = 0; r < 8; r++)
    for (int x = 0; x < 8; x++)
      for (int p = 0; p < 4; p++)
        if ((x + 1) & (1 << p)) Memory.vram[32 + (p / 2) * 16 + 2 * r + (p & 1)] |= 0x80 >> x;
  // Video memory was written directly, so the conversion marks must be cleared or the writers
  // would use old pixels.
  std::memset(IPPU.tile_cached[1], 0, 2048);
  BG = TileSource{8, 4, 5, 0, 0, 0, 4, 7, IPPU.tile_cache[1], IPPU.tile_cached[1], 0};
  // Each palette entry contains its own index, so a drawn pixel reveals which colour was looked
  // up.
  for (int i = 0; i < 16; i++) IPPU.screen_colours[i] = uint16(0x100 + i);
  GFX.draw_target = GFX.main_screen;
  GFX.target_depth = GFX.main_depth;
  GFX.line_pixels = 512;
  struct Case {
    // first and count select screen columns after the flip. The third case shows columns 3 and 4
    // of a flipped tile, so source pixels 4 and 3, colours 5 and 4. A count of 0 draws nothing.
    uint32 word, first, count;
    int expect[8];  // colour index per screen column, -1 untouched
  } cases[] = {
      {0x0001, 0, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0x4001, 0, 8, {8, 7, 6, 5, 4, 3, 2, 1}},
      {0x4001, 3, 2, {-1, -1, -1, 5, 4, -1, -1, -1}},
      {0x0001, 5, 3, {-1, -1, -1, -1, -1, 6, 7, 8}},
      {0x0001, 2, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    // 0xAAAA is no palette entry here, so it marks pixels left alone. The zeroed depths let
    // everything through the test at 7.
    std::fill(frames_.begin(), frames_.begin() + 512 * 8, 0xAAAA);
    std::memset(depths_.data(), 0, 512 * 8);
    GFX.depth_test = GFX.depth_set = 7;
    DrawClippedTile16(c.word, 0, c.first, c.count, 0, 8);
    for (int x = 0; x < 8; x++) {
      const uint16 want = c.expect[x] < 0 ? 0xAAAA : uint16(0x100 + c.expect[x]);
      EXPECT_EQ(Pixel(x, 0), want) << std::hex << c.word << " col " << x;
    }
  }
  // Strict depth: an equal byte blocks the pixel, a lower one lets it through.
  std::fill(frames_.begin(), frames_.begin() + 512 * 8, 0xAAAA);
  std::memset(depths_.data(), 7, 8);
  depths_[3] = 6;
  // All depths equal the test value 7 except at column 3, so only that pixel, colour 4, is drawn,
  // and its depth is raised to 7.
  DrawTile16(0x0001, 0, 0, 1);
  EXPECT_EQ(Pixel(2, 0), 0xAAAA);
  EXPECT_EQ(Pixel(3, 0), 0x104);
  EXPECT_EQ(depths_[3], 7);
  // Double width tests only the left depth byte and writes both pixels.
  std::memset(depths_.data(), 0, 16);
  depths_[1] = 9;
  // The 9 at column 1 would block a normal pixel. It is ignored because the pair is decided by
  // column 0, and it is then overwritten with 7.
  DrawTile16x2(0x0001, 0, 0, 1);
  EXPECT_EQ(Pixel(0, 0), 0x101);
  EXPECT_EQ(Pixel(1, 0), 0x101);
  EXPECT_EQ(depths_[1], 7);
  // Mosaic block: one source pixel over the block; a clear source pixel draws nothing.
  std::memset(depths_.data(), 0, 512 * 8);
  // Source pixel 2 has colour 3 and is spread over a block 5 wide and 3 high. The 8 selects row 1,
  // since start lines count in bytes of the converted tile.
  DrawLargePixel16(0x0001, 0, 2, 5, 8, 3);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(Pixel(x, y), 0x103);
  // A tile written after its conversion is converted again.
  Memory.vram[32] = 0;
  // Clearing the mark is what makes the next draw convert the tile again; the write to video
  // memory alone does not do so.
  IPPU.tile_cached[1][1] = 0;
  std::memset(depths_.data(), 0, 16);
  DrawTile16(0x8001, 0, 56, 1);  // vertical flip: first line drawn is row 0
  // The pixel still shows 0x103 from the mosaic block. Pixel 1 has colour 2, which needs only
  // plane 1, so it is redrawn as before.
  EXPECT_EQ(Pixel(0, 0), 0x103);  // colour 1 lost its plane 0 bit: transparent now
  EXPECT_EQ(Pixel(1, 0), 0x102);
}

TEST_F(Setup, ColourOperationsPerChannel) {
  auto split = [](uint32 p, int &r, int &g, int &b) {
    r = int(p >> 11);
    g = int((p >> 5) & 63);
    b = int(p & 31);
  };
  // Exhaustive per channel: red and blue 32 x 32, green 64 x 64, the other channels varied.
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      const bool five = a < 32 && b < 32;
      const int ar = five ? a : a & 31, br = five ? b : b & 31;
      // Blue runs against red here, so the channels have different sums and a carry leaking from
      // one into the next spoils a result.
      const uint32 pa = (uint32(ar) << 11) | (uint32(a) << 5) | uint32(31 - ar);
      const uint32 pb = (uint32(br) << 11) | (uint32(b) << 5) | uint32(br);
      int r, g, bl;
      auto check = [&](uint32 got, auto f, int max_g, const char *what) {
        split(got, r, g, bl);
        EXPECT_EQ(r, f(ar, br, 31)) << what << " red " << ar << " " << br;
        EXPECT_EQ(g, f(a, b, max_g)) << what << " green " << a << " " << b;
        EXPECT_EQ(bl, f(31 - ar, br, 31)) << what << " blue";
      };
      // Each lambda is the rule for one channel; m is that channel's maximum, 63 for green and 31
      // for the others.
      check(MrvColourAdd(pa, pb), [](int x, int y, int m) { return std::min(x + y, m); }, 63,
            "add");
      check(MrvColourHalfAdd(pa, pb), [](int x, int y, int) { return (x + y) / 2; }, 63, "half");
      // The halves are compared first. 5 - 2 has halves 2 and 1 and gives 3. For 3 - 2 the halves
      // are equal, so the result is 1 + 1 - 0 = 2. A larger second value therefore ends at 0, 1 or
      // 2, not always at 0.
      check(MrvColourSub(pa, pb),
            [](int x, int y, int) { return (x >> 1) > (y >> 1) ? x - y : 1 + (x & 1) - (y & 1); },
            63, "sub");
      // Low bits are dropped before subtracting: 5 and 2 give 2 - 1 = 1.
      check(MrvColourHalfSub(pa, pb),
            [](int x, int y, int) { return (x >> 1) >= (y >> 1) ? (x >> 1) - (y >> 1) : 0; }, 63,
            "halfsub");
      // Stops at the first bad pair instead of reporting up to 4096 of them.
      if (HasFailure()) return;
    }
  EXPECT_EQ(MrvColourAdd(0xF800, 0xF800), 0xF800u);
  EXPECT_EQ(MrvColourAdd(0x0841, 0x0841), 0x1082u);
  EXPECT_EQ(MrvColourHalfAdd(0xFFFF, 0), 0x7BEFu);
  EXPECT_EQ(MrvColourSub(0, 0x0821), 0u);
  // Black minus black leaves 1 in every channel, in line with the subtraction table; subtracting
  // 0x0821 instead cancels that 1.
  EXPECT_EQ(MrvColourSub(0, 0), 0x0821u);
  EXPECT_EQ(MrvColourSub(0xFFFF, 0x0821), 0xF7DEu);
  EXPECT_EQ(MrvColourHalfSub(0, 0xFFFF), 0u);
}

// The sub-screen depth picks the second operand: 0 stores the plain colour, 1 uses the fixed
// colour and 2 the sub-screen pixel. The main depth test still comes first.
TEST_F(Setup, ColourMathsWritersForEachSubScreenCase) {
  // Tile 1, 4bpp: every pixel colour 1.
  std::memset(Memory.vram, 0, 0x10000);
  for (int r = 0; r < 8; r++) Memory.vram[32 + 2 * r] = 0xFF;
  std::memset(IPPU.tile_cached[1], 0, 2048);
  BG = TileSource{8, 4, 5, 0, 0, 0, 4, 7, IPPU.tile_cache[1], IPPU.tile_cached[1], 0};
  const uint16 c = 0x8C51, S = 0x4A69, F = 0x2945;
  IPPU.screen_colours[1] = c;
  GFX.fixed_colour = F;
  GFX.draw_target = GFX.main_screen;
  GFX.target_depth = GFX.main_depth;
  GFX.line_pixels = 512;
  using mrvtest::RefAdd;
  using mrvtest::RefHalfAdd;
  using mrvtest::RefHalfSub;
  using mrvtest::RefSub;
  struct Case {
    NormalTileRenderer tile;
    LargePixelRenderer large;  // null: no mosaic form
    // The 1_2 writers halve only against a real sub-screen pixel; against the fixed colour they
    // work at full strength. The Fixed writers do halve with the fixed colour, and leave the pixel
    // unchanged where the depth is 2.
    uint16 s1, s2;             // results where the sub-screen depth is 1 and 2
  } cases[] = {
      {DrawTile16Add, DrawLargePixel16Add, RefAdd(c, F), RefAdd(c, S)},
      {DrawTile16Add1_2, DrawLargePixel16Add1_2, RefAdd(c, F), RefHalfAdd(c, S)},
      {DrawTile16Sub, DrawLargePixel16Sub, RefSub(c, F), RefSub(c, S)},
      {DrawTile16Sub1_2, DrawLargePixel16Sub1_2, RefSub(c, F), RefHalfSub(c, S)},
      {DrawTile16FixedAdd1_2, nullptr, RefHalfAdd(c, F), c},
      {DrawTile16FixedSub1_2, nullptr, RefHalfSub(c, F), c},
  };
  for (const Case &k : cases) {
    for (int form = 0; form < (k.large ? 2 : 1); form++) {
      std::fill(frames_.begin(), frames_.end(), S);  // sub screen pixels are S
      // Both screens live in frames_, so the first main row is reset after the fill with S. The
      // other order would lose the 0x1111 marker.
      std::fill(frames_.begin(), frames_.begin() + 512, 0x1111);
      std::memset(depths_.data(), 0, depths_.size());
      uint8 *sub_depth = GFX.sub_screen_depth;
      sub_depth[0] = 0;
      sub_depth[1] = 1;
      sub_depth[2] = 2;
      sub_depth[3] = 2;
      GFX.main_depth[3] = 9;  // blocked by the main depth test
      // The test and set values differ, so the check for 4 proves that depth_set is what gets
      // stored.
      GFX.depth_test = 5;
      GFX.depth_set = 4;
      // Both calls cover the four prepared columns in one row: the first as part of a tile, the
      // second as a block 4 wide made from source pixel 0.
      if (form == 0) k.tile(1, 0, 0, 1);
      else k.large(1, 0, 0, 4, 0, 1);
      EXPECT_EQ(Pixel(0, 0), c);
      EXPECT_EQ(Pixel(1, 0), k.s1);
      EXPECT_EQ(Pixel(2, 0), k.s2);
      EXPECT_EQ(Pixel(3, 0), 0x1111);
      EXPECT_EQ(GFX.main_depth[0], 4);
      EXPECT_EQ(GFX.main_depth[3], 9);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Frame driver
// ---------------------------------------------------------------------------------------------

TEST_F(Setup, LinesAreRecordedAndDrawnInOneBatch) {
  // No layer is on the main screen, so each line shows only the backdrop: palette entry 0, red,
  // which becomes 0xF800.
  Reg(0x212C) = 0;
  PPU.cgram[0] = 0x001F;
  Colours();
  IPPU.render_this_frame = TRUE;
  MrvStartScreenRefresh();
  EXPECT_EQ(IPPU.current_line, 0);
  PPU.bg_layers[0].v_offset = 0xFFFF;
  PPU.bg_layers[0].h_offset = 7;
  // RenderLine only records the line's scroll values and moves current_line on. The drawing waits
  // for the end of the frame, which covers previous_line up to current_line.
  for (int y = 0; y < 224; y++) RenderLine(uint8(y));
  EXPECT_EQ(LineData[5].bg[0].v_offset, 0);  // the scroll plus 1, 16-bit
  EXPECT_EQ(LineData[5].bg[0].h_offset, 7);
  EXPECT_EQ(IPPU.previous_line, 0);  // nothing drawn yet
  EXPECT_EQ(Pixel(3, 3), 0x1234);
  MrvEndScreenRefresh();
  EXPECT_EQ(IPPU.previous_line, 224);
  EXPECT_EQ(Pixel(3, 3), 0xF800);
  EXPECT_EQ(Pixel(255, 223), 0xF800);
  EXPECT_EQ(Pixel(0, 224), 0x1234);  // not past the frame
}

TEST_F(Setup, BatchPastTheScreenHeightStopsAtItsLastLine) {
  PPU.screen_height = 224;
  IPPU.render_this_frame = TRUE;
  MrvStartScreenRefresh();
  IPPU.previous_line = 0;
  IPPU.current_line = 230;
  MrvUpdateScreen();
  EXPECT_EQ(GFX.last_line, 223u);
  EXPECT_EQ(Pixel(0, 224), 0x1234);
}

TEST_F(Setup, StarFoxScrollAndModeSevenKeepTheirLineRecords) {
  Settings.star_fox_scroll_fix = TRUE;
  IPPU.render_this_frame = TRUE;
  PPU.bg_layers[2].v_offset = 0;
  PPU.bg_layers[2].h_offset = 0xE000;
  RenderLine(3);
  // With this setting a horizontal scroll of 0xE000 and a vertical one of 0 are recorded as 0 and
  // 0xE1, that is 0xE0 plus the usual 1.
  EXPECT_EQ(LineData[3].bg[2].v_offset, 0xE1);
  EXPECT_EQ(LineData[3].bg[2].h_offset, 0);
  LineData[4].bg[3].h_offset = 0x55;
  PPU.bg_mode = 7;
  PPU.m7_a = -5;
  RenderLine(4);
  // In mode 7 the line stores the matrix and leaves this layer's scroll record alone, so the
  // planted 0x55 survives.
  EXPECT_EQ(LineData[4].bg[3].h_offset, 0x55);
  EXPECT_EQ(LineMatrixData[4].matrix_a, -5);
  // A line number past the records is ignored.
  RenderLine(250);
  EXPECT_EQ(IPPU.current_line, 5);
}

TEST_F(Setup, AutoSaveCountsDownAfterTheFirstWrite) {
  Settings.auto_save_delay = 30;
  Memory.frames_per_second = 60;
  CPU.sram_dirty = TRUE;
  CPU.sram_save_countdown = 0;
  IPPU.render_this_frame = FALSE;
  MrvEndScreenRefresh();
  // 30 seconds at 60 frames is 1800. The first frame end only loads the count; 1799 more bring it
  // to 1, and the next one reaches 0 and clears the flag. Skipped frames count too.
  EXPECT_EQ(CPU.sram_save_countdown, 1800);
  for (int i = 0; i < 1799; i++) MrvEndScreenRefresh();
  EXPECT_TRUE(CPU.sram_dirty);
  MrvEndScreenRefresh();
  EXPECT_FALSE(CPU.sram_dirty);
  Settings.auto_save_delay = 0;
  CPU.sram_dirty = TRUE;
  // With a delay of 0 no countdown starts, and the flag is cleared at the next frame end.
  MrvEndScreenRefresh();
  EXPECT_FALSE(CPU.sram_dirty);
}

TEST_F(Setup, HiResSwitchWidensTheLinesAlreadyDrawn) {
  Settings.hires = TRUE;
  Reg(0x212C) = 0;
  PPU.cgram[0] = 0x001F;
  Colours();
  PPU.bg_mode = 1;
  PPU.screen_height = 224;
  IPPU.render_this_frame = TRUE;
  MrvStartScreenRefresh();
  // A left half of red lines 0-99 with a marker at pixel 10.
  for (int y = 0; y < 100; y++) RenderLine(uint8(y));
  // Draws the recorded lines now, while they are 256 wide. Without this the marker would be
  // painted over at the end of the frame.
  MrvUpdateScreen();
  frames_[10] = 0x07E0;
  PPU.bg_mode = 5;
  for (int y = 100; y < 224; y++) RenderLine(uint8(y));
  MrvEndScreenRefresh();
  EXPECT_EQ(IPPU.rendered_width, 512u);
  // Widening doubles each pixel, so the marker at 10 moves to 20 and 21 and the red neighbour
  // follows at 22.
  EXPECT_EQ(Pixel(20, 0), 0x07E0);
  EXPECT_EQ(Pixel(21, 0), 0x07E0);
  EXPECT_EQ(Pixel(22, 0), 0xF800);
  EXPECT_EQ(Pixel(511, 99), 0xF800);
  EXPECT_EQ(Pixel(511, 150), 0xF800);
}

TEST_F(Setup, InterlaceSwitchRespacesTheLinesAlreadyDrawn) {
  Settings.hires = TRUE;
  Reg(0x212C) = 0;
  PPU.bg_mode = 5;
  Reg(0x2133) = 0;
  PPU.screen_height = 224;
  IPPU.render_this_frame = TRUE;
  MrvStartScreenRefresh();
  for (int y = 0; y < 100; y++) RenderLine(uint8(y));
  MrvUpdateScreen();
  // Tags the first pixel of each drawn row with its row number, so its new place can be checked
  // after the switch.
  for (int y = 0; y < 100; y++) frames_[size_t(y) * 512] = uint16(y);
  IPPU.interlace = 1;
  for (int y = 100; y < 224; y++) RenderLine(uint8(y));
  MrvUpdateScreen();
  EXPECT_EQ(IPPU.rendered_height, 448u);
  for (int y = 0; y < 100; y++) {
    // Row y ends up on rows 2y and 2y + 1: row 99 goes to 198 and 199.
    EXPECT_EQ(Pixel(0, 2 * y), y);
    EXPECT_EQ(Pixel(0, 2 * y + 1), y);
  }
  MrvEndScreenRefresh();
  // The row spacing must be back at its real value once the frame ends, so that the next frame
  // starts from it.
  EXPECT_EQ(GFX.pitch, GFX.real_pitch);
}

TEST_F(Setup, HiResModeFiveDrawsTheWholeWideLine) {
  Settings.hires = TRUE;
  std::memset(Memory.vram, 0, 0x10000);
  for (int i = 0; i < 3; i++) std::memset(IPPU.tile_cached[i], 0, 1024);
  std::memset(IPPU.tile_cached[1], 0, 2048);
  // BG1 4bpp tiles at 0x2000 bytes: tile 0 colour 1, tile 1 colour 2; map at 0 all words 0.
  PPU.bg_layers[0] = BgLayer{0, 0, 0, 0, 0x1000, 0};
  // Tile 0 fills plane 0 and so has colour 1. Tile 1, 32 bytes on, fills the second byte of each
  // row, which is plane 1, and has colour 2.
  for (int r = 0; r < 8; r++) {
    Memory.vram[0x2000 + 2 * r] = 0xFF;
    Memory.vram[0x2000 + 32 + 2 * r + 1] = 0xFF;
  }
  // A sprite of tile 0x101's... sprites at 0x4000: tile 0 colour 3.
  PPU.obj_tile_base = 0x4000;
  for (int r = 0; r < 8; r++) Memory.vram[0x4000 + 2 * r] = Memory.vram[0x4000 + 2 * r + 1] = 0xFF;
  for (auto &e : PPU.sprite_table) e = SpriteEntry{0, 240, 0, 0, 0, 0, 0, 0};
  PPU.sprite_table[0] = SpriteEntry{10, 20, 0, 0, 0, 3, 0, 0};
  PPU.obj_size_select = 0;
  // The sprite table is written directly, so the change has to be flagged by hand.
  IPPU.obj_changed = TRUE;
  PPU.cgram[1] = 0x001F;
  PPU.cgram[2] = 0x03E0;
  PPU.cgram[128 + 3] = 0x7C00;
  Colours();
  PPU.bg_mode = 5;
  // On both screens: the sub screen shows the even half-pixels.
  Reg(0x212C) = Reg(0x212D) = 0x11;
  Reg(0x2133) = 0;
  for (int mosaic : {0, 4}) {
    PPU.mosaic_size = uint8(mosaic);
    PPU.bg_mosaic[0] = mosaic ? 1 : 0;
    DrawFrame();
    EXPECT_EQ(IPPU.rendered_width, 512u);
    // Each map word covers 16 pixels, tile 0 then tile 1, with mosaic too.
    for (int x : {0, 7, 304, 503}) EXPECT_EQ(Pixel(x, 5), IPPU.screen_colours[1]) << x;
    // 312 is 19 x 16 + 8 and 511 is 31 x 16 + 15, so the checks reach the last pixel of the line.
    for (int x : {8, 15, 312, 511}) EXPECT_EQ(Pixel(x, 5), IPPU.screen_colours[2]) << x;
    // The sprite at x 10 covers pixels 20 to 35.
    EXPECT_EQ(Pixel(20, 22), IPPU.screen_colours[128 + 3]);
    EXPECT_EQ(Pixel(35, 22), IPPU.screen_colours[128 + 3]);
    // An 8-pixel sprite is 16 wide at double width, so 36 is the first column beyond it.
    EXPECT_NE(Pixel(36, 22), IPPU.screen_colours[128 + 3]);
  }
}

TEST_F(Setup, ScreenshotHookFailsAndKeepsItsSetting) {
  Settings.take_screenshot = TRUE;
  EXPECT_FALSE(MrvDoScreenshot(256, 224));
  // A frame drawn with the request pending must not clear it, because no picture was taken.
  DrawFrame();
  EXPECT_TRUE(Settings.take_screenshot);
  Settings.take_screenshot = FALSE;
}

TEST_F(Setup, SkippedFramesDrawNothingAndCountMessages) {
  MrvSetInfoString("hello");
  IPPU.render_this_frame = FALSE;
  // A message lasts for 120 frame starts. 119 skipped frames leave one, and the start after the
  // loop drops the text.
  for (int i = 0; i < 119; i++) {
    MrvStartScreenRefresh();
    RenderLine(0);
    MrvEndScreenRefresh();
  }
  EXPECT_EQ(Pixel(0, 0), 0x1234);
  EXPECT_NE(GFX.info_text.load(), nullptr);
  MrvStartScreenRefresh();
  EXPECT_EQ(GFX.info_text.load(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Text overlay
// ---------------------------------------------------------------------------------------------

class Text : public GfxRig {
 protected:
  // The rig must be ready before the palette is changed. With no layers and every entry white, the
  // frame is plain 0xFFDF, so green can only come from text.
  void SetUp() override {
    GfxRig::SetUp();
    Reg(0x212C) = 0;
    for (auto &c : PPU.cgram) c = 0x7FFF;
    Colours();
    Settings.message_colour = 0x07E0;
  }
  // Text rows where a cell's glyph shows (green pixels) in 7-pixel cells.
  bool CellHasText(int cell, int line, int width = 256) const {
    const int top = 224 - 45 + 9 * line;
    for (int y = top; y < top + 9; y++)
      for (int x = 1 + 7 * cell; x < 1 + 7 * cell + 7 && x < width; x++)
        if (Pixel(x, y) == 0x07E0) return true;
    return false;
  }
};

TEST_F(Text, FontFollowsTheCellRules) {
  // 54 rows of 128 characters hold 6 bands of 16 glyphs, each 9 high and 8 wide: '#' is ink, '.'
  // outline and a blank is transparent.
  for (int r = 0; r < 54; r++) {
    ASSERT_EQ(std::strlen(font[r]), 128u);
    for (int c = 0; c < 128; c++) {
      const char g = font[r][c];
      ASSERT_TRUE(g == '#' || g == '.' || g == ' ');
      if (c % 8 == 7) {
        EXPECT_EQ(g, ' ');
      }
      if (g != '#') continue;
      EXPECT_NE(r % 9, 0);
      EXPECT_NE(r % 9, 8);
      EXPECT_NE(c % 8, 0);
      // Ink must be bordered by ink or outline on all four sides. As column 7 is blank, ink can
      // reach column 5 at most, which leaves room for its outline.
      const char n[4] = {font[r - 1][c], font[r + 1][c], font[r][c - 1], font[r][c + 1]};
      for (char k : n) EXPECT_TRUE(k == '#' || k == '.');
    }
  }
  for (int r = 0; r < 9; r++)
    for (int c = 0; c < 8; c++) EXPECT_EQ(font[r][c], ' ');  // the space
}

TEST_F(Text, MessagesWrapAndStopAtTheBottom) {
  const std::string forty(40, 'A');
  MrvSetInfoString(forty.c_str());
  DrawFrame();
  // 36 cells of 7 pixels fit in 256 with the 1-pixel margin, so 40 letters split into 36 and 4.
  for (int c = 0; c < 36; c++) EXPECT_TRUE(CellHasText(c, 0)) << c;
  for (int c = 0; c < 4; c++) EXPECT_TRUE(CellHasText(c, 1)) << c;
  EXPECT_FALSE(CellHasText(4, 1));
  // A line feed after ten characters, and a byte of 0x80 or above, start new lines.
  const std::string broken = std::string(10, 'B') + "\n" + std::string(3, 'C') + "\x90" + "D";
  // The text gives ten cells, then three, then one. The 0x90 stands in its own literal because a
  // hex escape would otherwise take the following D as another digit.
  MrvSetInfoString(broken.c_str());
  DrawFrame();
  EXPECT_TRUE(CellHasText(9, 0));
  EXPECT_FALSE(CellHasText(10, 0));
  EXPECT_TRUE(CellHasText(2, 1));
  EXPECT_FALSE(CellHasText(3, 1));
  EXPECT_TRUE(CellHasText(0, 2));
  // Seven lines: only five fit, nothing is drawn past the frame.
  MrvSetInfoString("1\n2\n3\n4\n5\n6\n7");
  DrawFrame();
  for (int l = 0; l < 5; l++) EXPECT_TRUE(CellHasText(0, l)) << l;
  EXPECT_EQ(Pixel(3, 224), 0x1234);
}

TEST_F(Text, OutlineIsBlackAndSpacesAreTransparent) {
  MrvSetInfoString("I I");
  DrawFrame();
  int black = 0, white = 0;
  for (int y = 224 - 45; y < 224 - 36; y++)
    for (int x = 1; x < 22; x++) {
      if (Pixel(x, y) == 0) black++;
      if (Pixel(x, y) == 0xFFDF) white++;
    }
  EXPECT_GT(black, 10);
  // The blank middle cell alone supplies 7 x 9 = 63 white pixels, provided the space lets the
  // backdrop through.
  EXPECT_GT(white, 60);
  // The count of 120 runs down at every frame start: the 120th frame no longer shows it.
  for (int i = 1; i < 119; i++) DrawFrame();
  // One frame before the loop and 118 inside it make 119, the last that still shows the message.
  EXPECT_TRUE(CellHasText(0, 0));
  DrawFrame();
  EXPECT_FALSE(CellHasText(0, 0));
}

TEST_F(Text, FrameRateCounterIsZeroPadded) {
  Settings.display_frame_rate = TRUE;
  IPPU.rendered_rate = 5;
  Memory.frames_per_second = 60;
  IPPU.frame_count = 1;  // no new sample this frame
  DrawFrame();
  // "05/60": five cells at row 224 - 10.
  int cells = 0;
  for (int c = 0; c < 6; c++) {
    bool ink = false;
    for (int y = 214; y < 223; y++)
      for (int x = 1 + 7 * c; x < 8 + 7 * c; x++) ink |= Pixel(x, y) == 0x07E0;
    cells += ink;
  }
  // Six cells are examined but five must have ink: without the leading zero there would be four,
  // and a longer text would fill the sixth.
  EXPECT_EQ(cells, 5);
}

}  // namespace
