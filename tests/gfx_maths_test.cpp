// Colour maths against the sub screen and the fixed colour, clip windows as bands, and mode 7,
// compared with the per-pixel reference and per-pixel window masks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <random>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "tests/support/gfx_reference.h"
#include "tests/support/gfx_rig.h"

namespace {

using mrvtest::GfxRig;

class Maths : public GfxRig {
 protected:
  void RandomScene(std::mt19937 &rng, int mode) {
    RandomVram(rng);
    RandomCgram(rng);
    PPU.bg_mode = uint8(mode);
    for (int n = 0; n < 4; n++) {
      BgLayer &bg = PPU.bg_layers[n];
      bg.map_base = uint16((rng() & 0x7C) << 8);
      bg.tile_base = uint16((rng() & 7) << 12);
      bg.map_size = uint16(rng() & 3);
      bg.big_tiles = uint8(rng() & 1);
      bg.h_offset = uint16(rng() & 0x3FF);
      bg.v_offset = uint16(rng() & 0x3FF);
      for (int i = 0; i < 2048; i++) {
        const uint32 a = (2u * bg.map_base + 2 * i) & 0xFFFF;
        const uint16 w = uint16(rng());
        Memory.vram[a] = uint8(w);
        Memory.vram[(a + 1) & 0xFFFF] = uint8(w >> 8);
      }
    }
    std::memset(IPPU.tile_cached[0], 0, 4096);
    std::memset(IPPU.tile_cached[1], 0, 2048);
    std::memset(IPPU.tile_cached[2], 0, 1024);
    PPU.obj_size_select = uint8(rng() & 7);
    PPU.obj_tile_base = uint16((rng() & 3) << 14);
    PPU.first_sprite = uint8(rng() & 0x7F);
    for (auto &e : PPU.sprite_table) {
      e.x_pos = int16(int(rng() % 300) - 30);
      e.y_pos = uint16(rng() & 0xFF);
      e.tile_number = uint16(rng() & 0x1FF);
      e.h_flip = uint8(rng() & 1);
      e.v_flip = uint8(rng() & 1);
      e.priority_level = uint8(rng() & 3);
      e.palette = uint8(rng() & 7);
      e.large = uint8(rng() & 1);
    }
    IPPU.obj_changed = TRUE;
    PPU.fixed_red = uint8(rng() & 31);
    PPU.fixed_green = uint8(rng() & 31);
    PPU.fixed_blue = uint8(rng() & 31);
    for (int w = 0; w < 6; w++) PPU.window1_enabled[w] = PPU.window2_enabled[w] = 0;
    Reg(0x212C) = uint8(rng() & 0x1F);
    Reg(0x212D) = uint8(rng() & 0x1F);
    Reg(0x212E) = Reg(0x212F) = 0;
    Reg(0x2130) = uint8(rng() & 0x03);  // colour window: always inside the maths
    Reg(0x2131) = uint8(rng());
    Reg(0x2133) = 0;
    PPU.clip_dirty = TRUE;
  }

  void RandomWindow(std::mt19937 &rng, int w) {
    PPU.window1_enabled[w] = uint8(rng() & 1);
    PPU.window2_enabled[w] = uint8(rng() & 1);
    PPU.window1_inside[w] = uint8(rng() & 1);
    PPU.window2_inside[w] = uint8(rng() & 1);
    PPU.window_logic[w] = uint8(rng() & 3);
  }
  // Any colour-window setting of $2130 but colour maths nowhere, with either operand.
  static void RandomColourSelect(std::mt19937 &rng) {
    Reg(0x2130) = uint8((rng() & 0xF0) | (rng() & 3));
    if ((Reg(0x2130) & 0x30) == 0x30) Reg(0x2130) ^= 0x10;
  }
  // Draws a frame and compares it with the reference; false when they differ.
  bool MatchesTheReference(int seed) {
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " 2130 " << int(Reg(0x2130))
                                    << " 2131 " << int(Reg(0x2131)));
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    return !HasFailure();
  }
  void RandomWindowEdges(std::mt19937 &rng) {
    PPU.window1_left = uint8(rng());
    PPU.window1_right = uint8(rng());
    PPU.window2_left = uint8(rng());
    PPU.window2_right = uint8(rng());
    if (rng() & 1) {  // mostly ordered edges, some empty windows
      if (PPU.window1_left > PPU.window1_right) std::swap(PPU.window1_left, PPU.window1_right);
      if (PPU.window2_left > PPU.window2_right) std::swap(PPU.window2_left, PPU.window2_right);
    }
  }
};

TEST_F(Maths, AdditionAndSubtractionAgainstSubScreenAndFixedColour) {
  for (int seed = 0; seed < 24; seed++) {
    std::mt19937 rng(2000 + seed);
    const int mode = int(rng() % 7);
    RandomScene(rng, mode);
    if (seed % 4 == 3) PPU.mosaic_size = uint8(2 + rng() % 6), PPU.bg_mosaic[0] = 1;
    else PPU.mosaic_size = 0;
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << mode << " 2130 "
                                    << int(Reg(0x2130)) << " 2131 " << int(Reg(0x2131)));
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    if (HasFailure()) return;
  }
}

// Every mode, mode 7 and EXTBG included, with mosaic on any layer, windows on both screens and
// colour maths together: the mix in which each alone passed and together failed.
TEST_F(Maths, EveryModeWithMosaicWindowsAndMaths) {
  for (int seed = 0; seed < 48; seed++) {
    std::mt19937 rng(9000 + seed);
    const int mode = seed % 8;
    RandomScene(rng, mode);
    if (mode == 7) {
      PPU.m7_a = int16(0xC0 + (rng() & 0x7F));
      PPU.m7_b = int16(rng() & 0x7F);
      PPU.m7_c = int16(rng() & 0x7F);
      PPU.m7_d = int16(0xC0 + (rng() & 0x7F));
      PPU.m7_repeat = uint8(rng() % 4 == 1 ? 0 : rng() % 4);
      PPU.m7_h_flip = uint8(rng() & 1);
      PPU.m7_v_flip = uint8(rng() & 1);
      Reg(0x2133) = uint8(rng() & 0x40);
    }
    PPU.mosaic_size = uint8(2 + rng() % 6);
    for (int n = 0; n < 4; n++) PPU.bg_mosaic[n] = uint8(rng() & 1);
    RandomWindowEdges(rng);
    for (int w = 0; w < 6; w++) RandomWindow(rng, w);
    Reg(0x212E) = uint8(rng() & 0x1F);
    Reg(0x212F) = uint8(rng() & 0x1F);
    // Not with the offset-per-tile modes: their tile segments start at each band edge, which
    // the reference does not follow once the colour window cuts the bands.
    if (mode != 2 && mode != 4) RandomColourSelect(rng);
    IPPU.direct_colours_dirty = TRUE;
    if (!MatchesTheReference(seed)) return;
  }
}

TEST_F(Maths, ColourWindowForcesBlackAndRestrictsMaths) {
  for (int seed = 0; seed < 24; seed++) {
    std::mt19937 rng(3000 + seed);
    RandomScene(rng, int(rng() % 2));
    RandomWindowEdges(rng);
    RandomWindow(rng, 5);
    RandomColourSelect(rng);
    if (!MatchesTheReference(seed)) return;
  }
}

TEST_F(Maths, LayerWindowsOnBothScreens) {
  for (int seed = 0; seed < 16; seed++) {
    std::mt19937 rng(4000 + seed);
    RandomScene(rng, int(rng() % 4));
    RandomWindowEdges(rng);
    for (int w = 0; w < 5; w++) RandomWindow(rng, w);
    Reg(0x212E) = uint8(rng() & 0x1F);
    Reg(0x212F) = uint8(rng() & 0x1F);
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    if (HasFailure()) return;
  }
}

TEST_F(Maths, BackdropWithTheFixedColourIsHalvedOnlyWhenItIsTheOperand) {
  Reg(0x212C) = Reg(0x212D) = 0;
  PPU.cgram[0] = 0x0842;  // 2, 2, 2
  Colours();
  PPU.fixed_red = 8;
  PPU.fixed_green = 8;
  PPU.fixed_blue = 8;
  auto grey = [](int v) { return uint16((v << 11) | (v << 6) | v); };
  const struct {
    uint8 select, maths;
    uint16 expected;
  } cases[] = {
      {0x00, 0x60, grey(5)},   // fixed colour, halved addition: (2 + 8) / 2
      {0x00, 0xE0, grey(0)},   // fixed colour, halved subtraction: 1 - 4 is below 0
      {0x02, 0x60, grey(10)},  // sub screen with nothing on it: the fixed colour unhalved
      {0x00, 0x20, grey(10)},  // plain addition
  };
  for (const auto &c : cases) {
    Reg(0x2130) = c.select;
    Reg(0x2131) = c.maths;
    PPU.clip_dirty = TRUE;
    DrawFrame();
    EXPECT_EQ(Pixel(50, 50), c.expected) << std::hex << int(c.select) << " " << int(c.maths);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
  Reg(0x2130) = 0;
  Reg(0x2131) = 0x60;
  // Restricted to the inside of a colour window that has no band: maths is off.
  Reg(0x2130) = 0x10;
  PPU.clip_dirty = TRUE;
  DrawFrame();
  EXPECT_EQ(Pixel(50, 50), IPPU.screen_colours[0]);
}

// ---------------------------------------------------------------------------------------------
// Clip windows
// ---------------------------------------------------------------------------------------------

class Windows : public GfxRig {
 protected:
  static bool Covered(const ClipBands &r, int w, int x) {
    if (!r.band_count[w]) return true;
    for (uint32 b = 0; b < r.band_count[w]; b++)
      if (uint32(x) >= r.band_left[b][w] && uint32(x) < r.band_right[b][w]) return true;
    return false;
  }
  static void Window1(uint8 l, uint8 r, bool inside) {
    PPU.window1_left = l;
    PPU.window1_right = r;
    PPU.window1_enabled[0] = 1;
    PPU.window1_inside[0] = inside;
  }
};

TEST_F(Windows, BandsCoverExactlyWhatTheMasksLeaveVisible) {
  std::mt19937 rng(8);
  int covered = 0;
  for (int i = 0; i < 3000; i++) {
    PPU.window1_left = uint8(rng());
    PPU.window1_right = uint8(rng());
    PPU.window2_left = uint8(rng());
    PPU.window2_right = uint8(rng());
    if (i & 1) {
      if (PPU.window1_left > PPU.window1_right) std::swap(PPU.window1_left, PPU.window1_right);
      if (PPU.window2_left > PPU.window2_right) std::swap(PPU.window2_left, PPU.window2_right);
    }
    if (i % 7 == 0) {  // windows that touch or cover the line exactly
      PPU.window2_left = uint8(PPU.window1_right + 1);
      if (i % 14 == 0) PPU.window1_left = 0, PPU.window2_right = 255;
    }
    for (int w = 0; w < 5; w++) {
      PPU.window1_enabled[w] = uint8(rng() & 1);
      PPU.window2_enabled[w] = uint8(rng() & 1);
      PPU.window1_inside[w] = uint8(rng() & 1);
      PPU.window2_inside[w] = uint8(rng() & 1);
      PPU.window_logic[w] = uint8(rng() & 3);
    }
    Reg(0x212C) = Reg(0x212E) = 0x1F;
    Reg(0x212D) = Reg(0x212F) = 0x1F;
    Reg(0x2130) = 0;
    ComputeClipWindows();
    for (int c = 0; c < 2; c++)
      for (int w = 0; w < 5; w++) {
        bool hidden_everywhere = true, same = true;
        for (int x = 0; x < 256; x++) {
          const bool visible = !mrvtest::RefWindowMask(w, x);
          hidden_everywhere &= !visible;
          same &= Covered(IPPU.clip_bands[c], w, x) == visible;
        }
        // Exclusive logic on windows that cover the line exactly hides the layer everywhere.
        covered += hidden_everywhere && PPU.window_logic[w] >= 2 &&
                   PPU.window1_enabled[w] && PPU.window2_enabled[w];
        ASSERT_TRUE(same) << "case " << i << " layer " << w;
        ASSERT_LE(IPPU.clip_bands[c].band_count[w], 6u);
      }
  }
  EXPECT_GT(covered, 0);
}

TEST_F(Windows, ColourWindowBandsFollowTheColourSelect) {
  std::mt19937 rng(9);
  for (int i = 0; i < 1000; i++) {
    PPU.window1_left = uint8(rng());
    PPU.window1_right = uint8(rng());
    PPU.window2_left = uint8(rng());
    PPU.window2_right = uint8(rng());
    if (i % 5 == 0) {  // windows that cover the line between them
      if (PPU.window1_left > PPU.window1_right) std::swap(PPU.window1_left, PPU.window1_right);
      PPU.window1_left = 0;
      PPU.window2_left = uint8(PPU.window1_right + 1);
      PPU.window2_right = 255;
    }
    PPU.window1_enabled[5] = uint8(rng() & 1);
    PPU.window2_enabled[5] = uint8(!PPU.window1_enabled[5] || (rng() & 1));
    PPU.window1_inside[5] = uint8(rng() & 1);
    PPU.window2_inside[5] = uint8(rng() & 1);
    PPU.window_logic[5] = uint8(rng() & 3);
    const uint8 main_sel = uint8(1 + rng() % 2), sub_sel = uint8(1 + rng() % 2);
    Reg(0x2130) = uint8(main_sel << 6 | sub_sel << 4);
    Reg(0x212E) = Reg(0x212F) = 0;
    ComputeClipWindows();
    for (int x = 0; x < 256; x++) {
      const bool in = mrvtest::RefWindowMask(5, x);
      const bool not_black = main_sel == 1 ? in : !in;
      const bool maths = sub_sel == 1 ? in : !in;
      ASSERT_EQ(Covered(IPPU.clip_bands[0], 5, x), not_black) << i << " x " << x;
      ASSERT_EQ(Covered(IPPU.clip_bands[1], 5, x), maths) << i << " x " << x;
      // Layers without their own windows take the colour window's bands.
      ASSERT_EQ(Covered(IPPU.clip_bands[0], 2, x), not_black) << i << " x " << x;
    }
  }
}

TEST_F(Windows, SpecialCases) {
  Reg(0x212C) = Reg(0x212E) = 0x01;
  Reg(0x2130) = 0;
  ComputeClipWindows();
  for (int w = 0; w < 6; w++) EXPECT_EQ(IPPU.clip_bands[0].band_count[w], 0u);

  Window1(10, 20, true);
  ComputeClipWindows();
  ASSERT_EQ(IPPU.clip_bands[0].band_count[0], 2u);
  EXPECT_EQ(IPPU.clip_bands[0].band_right[0][0], 10u);
  EXPECT_EQ(IPPU.clip_bands[0].band_left[1][0], 21u);

  Window1(10, 20, false);
  ComputeClipWindows();
  ASSERT_EQ(IPPU.clip_bands[0].band_count[0], 1u);
  EXPECT_EQ(IPPU.clip_bands[0].band_left[0][0], 10u);
  EXPECT_EQ(IPPU.clip_bands[0].band_right[0][0], 21u);

  Window1(30, 20, false);  // inverted, left above right: drawn nowhere
  ComputeClipWindows();
  ASSERT_EQ(IPPU.clip_bands[0].band_count[0], 1u);
  EXPECT_LE(IPPU.clip_bands[0].band_right[0][0], IPPU.clip_bands[0].band_left[0][0]);
  Window1(30, 20, true);  // not inverted: hides nothing
  ComputeClipWindows();
  EXPECT_EQ(IPPU.clip_bands[0].band_left[0][0], 0u);
  EXPECT_EQ(IPPU.clip_bands[0].band_right[0][0], 256u);

  // Two abutting windows covering the line, XOR: hidden everywhere, so one empty band; XNOR
  // shows it everywhere.
  Window1(0, 99, true);
  PPU.window2_left = 100;
  PPU.window2_right = 255;
  PPU.window2_enabled[0] = 1;
  PPU.window2_inside[0] = 1;
  PPU.window_logic[0] = 2;
  ComputeClipWindows();
  ASSERT_EQ(IPPU.clip_bands[0].band_count[0], 1u);
  EXPECT_LE(IPPU.clip_bands[0].band_right[0][0], IPPU.clip_bands[0].band_left[0][0]);
  PPU.window_logic[0] = 3;
  ComputeClipWindows();
  EXPECT_EQ(IPPU.clip_bands[0].band_count[0], 0u);
  PPU.window_logic[0] = 2;

  // Main screen always black: one empty band in the colour window.
  Reg(0x2130) = 0xC0;
  ComputeClipWindows();
  ASSERT_EQ(IPPU.clip_bands[0].band_count[5], 1u);
  EXPECT_LE(IPPU.clip_bands[0].band_right[0][5], IPPU.clip_bands[0].band_left[0][5]);
  // Colour maths nowhere: every sub-screen layer has one empty band.
  Reg(0x2130) = 0x30;
  ComputeClipWindows();
  for (int w = 0; w < 6; w++) EXPECT_EQ(IPPU.clip_bands[1].band_count[w], 1u);

  // With windows switched off only those two settings still act.
  Settings.no_windows = TRUE;
  Reg(0x2130) = 0xC0;
  ComputeClipWindows();
  EXPECT_EQ(IPPU.clip_bands[0].band_count[0], 0u);
  EXPECT_EQ(IPPU.clip_bands[0].band_count[5], 1u);
  Reg(0x2130) = 0x40;
  PPU.window1_enabled[5] = 1;
  ComputeClipWindows();
  EXPECT_EQ(IPPU.clip_bands[0].band_count[5], 0u);
  Settings.no_windows = FALSE;
}

TEST_F(Windows, AlwaysBlackDrawsNoBackdrop) {
  Reg(0x212C) = 0;
  PPU.cgram[0] = 0x7FFF;
  Colours();
  Reg(0x2130) = 0xC0;
  Reg(0x2131) = 0;
  PPU.clip_dirty = TRUE;
  DrawFrame();
  EXPECT_EQ(Pixel(100, 100), 0);
}

// ---------------------------------------------------------------------------------------------
// Mode 7
// ---------------------------------------------------------------------------------------------

class Mode7 : public GfxRig {
 protected:
  void SetUp() override {
    GfxRig::SetUp();
    std::mt19937 rng(77);
    RandomCgram(rng);
    // Map: character (c + 3r) & 255; characters: pixel value (n + 16y + 2x + 1) with zeros.
    for (int r = 0; r < 128; r++)
      for (int c = 0; c < 128; c++) Memory.vram[2 * (128 * r + c)] = uint8((c + 3 * r) & 255);
    for (int n = 0; n < 256; n++)
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
          Memory.vram[1 + 128 * n + 16 * y + 2 * x] =
              uint8(((n * 7 + y * 3 + x) % 5) ? (n + 16 * y + 2 * x + 1) : 0);
    PPU.bg_mode = 7;
    Reg(0x212C) = 0x01;
    Reg(0x212D) = 0;
    Reg(0x2130) = 0;
    Reg(0x2131) = 0;
    Reg(0x2133) = 0;
    Identity();
  }
  static void Identity() {
    PPU.m7_a = PPU.m7_d = 0x100;
    PPU.m7_b = PPU.m7_c = 0;
    PPU.m7_centre_x = PPU.m7_centre_y = 0;
    PPU.bg_layers[0].h_offset = PPU.bg_layers[0].v_offset = 0;
    PPU.m7_h_flip = PPU.m7_v_flip = 0;
    PPU.m7_repeat = 0;
  }
  uint8 PlaneValue(int x, int y) const {
    const int n = Memory.vram[2 * (128 * ((y >> 3) & 127) + ((x >> 3) & 127))];
    return Memory.vram[1 + 128 * n + 16 * (y & 7) + 2 * (x & 7)];
  }
};

TEST_F(Mode7, IdentityShowsRowYPlusOne) {
  DrawFrame();
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  for (int y = 0; y < 224; y += 17)
    for (int x = 0; x < 256; x += 13) {
      const uint8 v = PlaneValue(x, y + 1);
      EXPECT_EQ(Pixel(x, y), v ? IPPU.screen_colours[v] : IPPU.screen_colours[0]) << x << "," << y;
    }
}

// Each product is cut to a multiple of 64 before the sums: with A = $120 and B = 40, pixel 15
// of line 0 sums 15 x $120 = 4320 and 40 x 1 (cut to 0), so it shows plane column 16, not 17.
TEST_F(Mode7, ProductsAreCutToMultiplesOf64BeforeTheSums) {
  PPU.m7_a = 0x120;
  PPU.m7_b = 40;
  DrawFrame(8);
  const uint8 v = PlaneValue(16, 1);
  ASSERT_NE(v, PlaneValue(17, 1));
  EXPECT_EQ(Pixel(15, 0), v ? IPPU.screen_colours[v] : IPPU.screen_colours[0]);
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  // The 1 of the recorded scroll belongs to the line number, not to the 10-bit clipped scroll:
  // scroll $3FF puts line 0 on plane row 1024, outside the plane, not on row 0.
  Identity();
  PPU.m7_repeat = 2;
  PPU.bg_layers[0].v_offset = 0x3FF;
  DrawFrame(8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 256; x += 11) EXPECT_EQ(Pixel(x, y), IPPU.screen_colours[0]) << x;
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
}

TEST_F(Mode7, RotationFlipsAndRepeatModes) {
  std::mt19937 rng(5);
  for (int i = 0; i < 16; i++) {
    const double angle = (rng() % 360) * 3.14159265 / 180, scale = 0.5 + (rng() % 100) / 60.0;
    PPU.m7_a = int16(std::cos(angle) * 256 * scale);
    PPU.m7_b = int16(std::sin(angle) * 256 * scale);
    PPU.m7_c = int16(-std::sin(angle) * 256 * scale);
    PPU.m7_d = int16(std::cos(angle) * 256 * scale);
    PPU.m7_centre_x = int16(rng() % 1024);
    PPU.m7_centre_y = int16(rng() % 1024);
    PPU.bg_layers[0].h_offset = uint16(rng() & 0x1FFF);
    PPU.bg_layers[0].v_offset = uint16(rng() & 0x1FFF);
    PPU.m7_h_flip = uint8(rng() & 1);
    PPU.m7_v_flip = uint8(rng() & 1);
    PPU.m7_repeat = uint8(rng() % 4 == 1 ? 0 : rng() % 4);
    Settings.mode7_repeat2_wrap = uint8(rng() & 1);
    Reg(0x2130) = uint8(rng() & 1);  // direct colour
    Reg(0x2133) = uint8(rng() & 0x40);  // EXTBG
    Reg(0x212C) = uint8(1 + (rng() % 3)) | 0x10;
    IPPU.direct_colours_dirty = TRUE;
    before_line_ = [&](int y) { PPU.m7_a = int16(PPU.m7_a + ((y & 7) == 0 ? 1 : 0)); };
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "case " << i << " repeat " << int(PPU.m7_repeat)
                                    << " 2133 " << int(Reg(0x2133)));
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    if (HasFailure()) break;
  }
  before_line_ = nullptr;
}

TEST_F(Mode7, HorizontalFlipMirrorsTheLine) {
  PPU.m7_a = 0x0123;
  PPU.m7_b = 0x0040;
  DrawFrame();
  std::vector<uint16> plain(frames_.begin(), frames_.begin() + 512 * 224);
  PPU.m7_h_flip = 1;
  DrawFrame();
  for (int y = 0; y < 224; y += 31)
    for (int x = 0; x < 256; x += 7) EXPECT_EQ(Pixel(x, y), plain[y * 512 + 255 - x]);
  // Inside a window the layer still shows the mirrored line, not its own band turned round.
  Reg(0x212E) = 0x01;
  PPU.window1_left = 100;
  PPU.window1_right = 150;
  PPU.window1_enabled[0] = 1;
  PPU.window1_inside[0] = 0;  // shown from 100 to 150 only
  PPU.clip_dirty = TRUE;
  DrawFrame();
  for (int y = 0; y < 224; y += 31)
    for (int x = 90; x < 160; x++)
      EXPECT_EQ(Pixel(x, y), x >= 100 && x <= 150 ? plain[y * 512 + 255 - x]
                                                  : IPPU.screen_colours[0])
          << x << "," << y;
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
}

TEST_F(Mode7, RepeatTwoWrapCutsToElevenBits) {
  Settings.mode7_repeat2_wrap = TRUE;
  PPU.m7_repeat = 2;
  // Centre and scroll equal: plane X = centre + screen x.
  PPU.m7_centre_x = 2050;
  PPU.bg_layers[0].h_offset = 2050;
  DrawFrame();
  int drawn = 0;
  for (int x = 0; x < 256; x++) drawn += Pixel(x, 3) != IPPU.screen_colours[0];
  EXPECT_GT(drawn, 100);  // X = 2050 + x is cut to 2 + x: inside the plane
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  PPU.m7_centre_x = 1030;
  PPU.bg_layers[0].h_offset = 1030;
  DrawFrame();
  for (int x = 0; x < 256; x++) EXPECT_EQ(Pixel(x, 3), IPPU.screen_colours[0]) << x;
}

TEST_F(Mode7, ExtbgPriorityBitAndDirectColour) {
  // Plane pixel 0x85 everywhere in character 1, 0x80 in character 2.
  for (int i = 0; i < 64; i++) {
    Memory.vram[1 + 128 + 2 * i] = 0x85;
    Memory.vram[1 + 256 + 2 * i] = 0x80;
  }
  for (int c = 0; c < 128; c++) Memory.vram[2 * c] = uint8(c < 16 ? 1 : 2);  // map row 0
  PPU.bg_layers[0].v_offset = 0xFFFF;  // line 0 shows plane row 0
  Reg(0x2133) = 0x40;
  Reg(0x212C) = 0x02;
  DrawFrame(8);
  EXPECT_EQ(Pixel(10, 0), IPPU.screen_colours[5]);
  EXPECT_EQ(Pixel(130, 0), IPPU.screen_colours[0]);  // 0x80 is transparent
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  // The EXTBG plane is BG2: its own bit of $2131 decides colour maths, not BG1's.
  PPU.fixed_red = PPU.fixed_green = PPU.fixed_blue = 8;
  for (uint8 maths : {0x01, 0x02}) {
    Reg(0x2131) = maths;
    DrawFrame(8);
    const uint16 c = IPPU.screen_colours[5];
    EXPECT_EQ(Pixel(10, 0), maths == 0x02 ? mrvtest::RefAdd(c, uint16((8 << 11) | (16 << 5) | 8))
                                          : c)
        << "$2131 " << int(maths);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
  Reg(0x2131) = 0;
  // Direct colour with 0xFF.
  Reg(0x2133) = 0;
  Reg(0x212C) = 0x01;
  Reg(0x2130) = 0x01;
  Memory.vram[1 + 128] = 0xFF;
  IPPU.direct_colours_dirty = TRUE;
  DrawFrame(8);
  EXPECT_EQ(Pixel(0, 0), 0xE718);
}

TEST_F(Mode7, ColourMathsOnTheMode7Layer) {
  std::mt19937 rng(31);
  for (int i = 0; i < 24; i++) {
    PPU.m7_a = int16(0xC0 + (rng() & 0x7F));
    PPU.m7_b = int16(rng() & 0x7F);
    PPU.fixed_red = uint8(rng() & 31);
    PPU.fixed_green = uint8(rng() & 31);
    PPU.fixed_blue = uint8(rng() & 31);
    // BG1 and the EXTBG plane (BG2) on either screen, each with its own maths bit, and
    // direct colour.
    Reg(0x212C) = uint8(0x10 | (1 + rng() % 3));
    Reg(0x212D) = uint8(rng() & 0x13);
    Reg(0x2130) = uint8(rng() & 3);
    Reg(0x2131) = uint8((rng() & 0xC0) | 0x20 | (rng() & 0x13));
    Reg(0x2133) = uint8(rng() & 0x40);
    IPPU.direct_colours_dirty = TRUE;
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "case " << i << " 212C " << int(Reg(0x212C)) << " 212D "
                                    << int(Reg(0x212D)) << " 2130 " << int(Reg(0x2130))
                                    << " 2131 " << int(Reg(0x2131)) << " 2133 "
                                    << int(Reg(0x2133)));
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
}

// The filtering forms against the formulas worked out here in integers.
TEST_F(Mode7, FilteringFormsFollowTheirFormulas) {
  Settings.mode7_interpolate = TRUE;
  auto colour = [&](int x, int y) { return uint32(IPPU.screen_colours[PlaneValue(x & 1023, y & 1023)]); };
  auto spread = [](uint32 c) { return (c & 0xF81F) | ((c & 0x07E0) << 16); };
  auto fold = [](uint32 s) { return (s & 0xF81F) | ((s >> 16) & 0x07E0); };
  // Identity: drawn unfiltered.
  DrawFrame();
  for (int x = 0; x < 256; x += 9) {
    const uint8 v = PlaneValue(x, 1);
    EXPECT_EQ(Pixel(x, 0), v ? IPPU.screen_colours[v] : IPPU.screen_colours[0]);
  }
  // Zoomed in (steps of 0x60 < 459): bilinear between four neighbours, the neighbours and the
  // weights turned round by the flips.
  PPU.m7_a = PPU.m7_d = 0x60;
  PPU.m7_centre_x = PPU.m7_centre_y = 0;
  for (int flips = 0; flips < 4; flips++) {
    const bool hf = flips & 1, vf = flips & 2;
    PPU.m7_h_flip = hf;
    PPU.m7_v_flip = vf;
    DrawFrame();
    int checked = 0;
    for (int y = 0; y < 224; y += 23)
      for (int x = 0; x < 256; x += 11) {
        // The line product is cut to a multiple of 64; lines count from 1 before the flip.
        const int32 FX = 0x60 * (hf ? 255 - x : x), FY = (0x60 * (vf ? 254 - y : y + 1)) & ~63;
        const int x0 = FX >> 8, y0 = FY >> 8, x1 = hf ? x0 - 1 : x0 + 1, y1 = vf ? y0 - 1 : y0 + 1;
        if (!PlaneValue(x0, y0)) continue;  // centre texel transparent
        const uint32 fx = (FX >> 3) & 31, fy = (FY >> 3) & 31;
        uint32 w11 = (fx * fy) >> 5, w10 = fx - w11, w01 = fy - w11, w00 = 32 - fx - fy + w11;
        if (hf) std::swap(w00, w10), std::swap(w01, w11);
        if (vf) std::swap(w00, w01), std::swap(w10, w11);
        const uint32 sum = spread(colour(x0, y0)) * w00 + spread(colour(x1, y0)) * w10 +
                           spread(colour(x0, y1)) * w01 + spread(colour(x1, y1)) * w11;
        EXPECT_EQ(Pixel(x, y), uint16(fold(sum >> 5))) << x << "," << y << " flips " << flips;
        checked++;
      }
    EXPECT_GT(checked, 50);
  }
  PPU.m7_h_flip = PPU.m7_v_flip = 0;
  int checked = 0;
  // Shrunk (steps of 0x300): the average of four quarter-point samples.
  PPU.m7_a = PPU.m7_d = 0x300;
  DrawFrame();
  for (int y = 0; y < 224; y += 19)
    for (int x = 0; x < 256; x += 13) {
      const int32 AA = 0x300 * x - (0x300 >> 2), BB = -(0 >> 2);
      const int32 CC = -(0x300 >> 2) * 0, DD = 0x300 * (y + 1) - (0x300 >> 2);
      (void)BB;
      (void)CC;
      const int32 fx0 = AA, fy0 = DD;
      if (!PlaneValue((fx0 >> 8) & 1023, (fy0 >> 8) & 1023)) continue;
      const uint32 s[4] = {colour(fx0 >> 8, fy0 >> 8), colour((fx0 + 0x180) >> 8, fy0 >> 8),
                           colour(fx0 >> 8, (fy0 + 0x180) >> 8),
                           colour((fx0 + 0x180) >> 8, (fy0 + 0x180) >> 8)};
      uint32 high = 0, low = 0;
      for (uint32 c : s) {
        high += (c >> 2) & 0x39E7;
        low += c & 0x1863;
      }
      EXPECT_EQ(Pixel(x, y), uint16(high + ((low >> 2) & 0x1863))) << x << "," << y;
      checked++;
    }
  EXPECT_GT(checked, 50);
}

// ---------------------------------------------------------------------------------------------
// Register probes: small scenes set up through the PPU ports as a game writes them
// ---------------------------------------------------------------------------------------------

class Probe : public GfxRig {
 protected:
  static void W(uint16 address, uint8 byte) { MrvSetPPU(byte, address); }
  static void W16(uint16 address, uint16 value) {
    W(address, uint8(value));
    W(address, uint8(value >> 8));
  }
  static void Vram(uint16 word, uint16 value, uint32 count = 1) {
    W(0x2115, 0x80);
    W(0x2116, uint8(word));
    W(0x2117, uint8(word >> 8));
    for (uint32 i = 0; i < count; i++) {
      W(0x2118, uint8(value));
      W(0x2119, uint8(value >> 8));
    }
  }
  static void Cgram(uint8 index, uint16 bgr) {
    W(0x2121, index);
    W(0x2122, uint8(bgr));
    W(0x2122, uint8(bgr >> 8));
  }
  // A tile of `bpp` bit planes at VRAM word `word`, every pixel colour `colour`.
  static void SolidTile(uint16 word, int bpp, uint8 colour) {
    for (int pair = 0; pair < bpp / 2; pair++)
      for (int r = 0; r < 8; r++) {
        const uint16 lo = ((colour >> (2 * pair)) & 1) ? 0xFF : 0;
        const uint16 hi = ((colour >> (2 * pair + 1)) & 1) ? 0xFF00 : 0;
        Vram(uint16(word + 8 * pair + r), uint16(lo | hi));
      }
  }
  static uint16 Grey(int v) { return uint16((v << 11) | (v << 6) | v); }

  void SetUp() override {
    GfxRig::SetUp();
    std::memset(Memory.vram, 0, 0x10000);
    std::memset(IPPU.tile_cached[0], 0, 4096);
    std::memset(IPPU.tile_cached[1], 0, 2048);
    std::memset(IPPU.tile_cached[2], 0, 1024);
    for (uint16 a = 0x2100; a <= 0x2133; a++) Reg(a) = 0;
    for (auto &e : PPU.sprite_table) e = SpriteEntry{0, 240, 0, 0, 0, 0, 0, 0};
    IPPU.obj_changed = TRUE;
    W(0x2100, 0x0F);
    Cgram(0, 0x7C00);  // back-drop blue
    Cgram(1, 0x001F);  // red
    Cgram(2, 0x03E0);  // green
    Cgram(3, 0x1084);  // 4, 4, 4
  }
  // Mode 1: BG1 all red (map at word 0, tile 1), BG2 (map at word $400, tile 2) green in even
  // 8-pixel columns and clear in odd ones; both take 4-bit tiles from word $1000.
  void RedAndGreenStripes() {
    W(0x2105, 0x01);
    W(0x2107, 0x00);
    W(0x2108, 0x04);
    W(0x210B, 0x11);
    SolidTile(0x1010, 4, 1);
    SolidTile(0x1020, 4, 2);
    Vram(0x0000, 0x0001, 1024);
    for (uint16 i = 0; i < 1024; i++) Vram(uint16(0x400 + i), (i & 1) ? 0 : 0x0002);
  }
  static uint16 Red() { return IPPU.screen_colours[1]; }
  static uint16 Green() { return IPPU.screen_colours[2]; }
  static uint16 Blue() { return IPPU.screen_colours[0]; }
};

// Pseudo hi-res: the odd half-pixel of dot x is the main screen under colour maths, the even one
// the sub pixel (the fixed colour, the sub screen's back-drop, where no sub layer draws) under
// the same colour maths against the main pixel one dot to the left, where colour maths takes
// that main pixel. Dot 0 has nothing to its left.
TEST_F(Probe, PseudoHiresShowsSubAndMainScreenInAlternateHalfPixels) {
  RedAndGreenStripes();
  W(0x212C, 0x01);  // BG1 only on the main screen
  W(0x212D, 0x02);  // BG2 only on the sub screen
  W(0x2133, 0x08);
  W(0x2132, 0xE8);  // fixed colour 8, 8, 8
  const uint16 fixed = Grey(8);
  // The sub pixel of dot x: green in even 8-pixel columns, else the fixed colour.
  auto sub = [&](int x) { return (x / 8) % 2 ? fixed : Green(); };
  struct Case {
    uint8 select, maths;
    uint16 (*op)(uint16, uint16);  // null: no colour maths
    uint16 (*unhalved)(uint16, uint16);
    bool with_sub;                 // the operand is the other screen, not the fixed colour
  } cases[] = {
      {0x00, 0x00, nullptr, nullptr, false},  // colour maths off in every way a game may say it
      {0x30, 0x01, nullptr, nullptr, false},
      {0x02, 0x20, nullptr, nullptr, false},  // on the back-drop only, which BG1 covers
      {0x02, 0x01, mrvtest::RefAdd, mrvtest::RefAdd, true},
      {0x02, 0xC1, mrvtest::RefHalfSub, mrvtest::RefSub, true},
      {0x00, 0x41, mrvtest::RefHalfAdd, mrvtest::RefHalfAdd, false},
      {0x00, 0x81, mrvtest::RefSub, mrvtest::RefSub, false},
  };
  for (const Case &c : cases) {
    W(0x2130, c.select);
    W(0x2131, c.maths);
    for (bool hires : {true, false}) {
      Settings.hires = hires;
      DrawFrame();
      SCOPED_TRACE(testing::Message() << "2130 " << int(c.select) << " 2131 " << int(c.maths)
                                      << " hi-res " << hires);
      EXPECT_EQ(IPPU.rendered_width, hires ? 512u : 256u);
      for (int x : {0, 5, 8, 13, 16, 130, 255}) {
        uint16 odd = Red(), even = sub(x);
        if (c.op) {
          // On the main screen a sub screen showing only its back-drop stands in unhalved.
          const bool backdrop = c.with_sub && sub(x) == fixed;
          odd = backdrop ? c.unhalved(Red(), fixed) : c.op(Red(), c.with_sub ? sub(x) : fixed);
          if (x > 0) even = c.op(sub(x), c.with_sub ? Red() : fixed);
        }
        if (hires) {
          EXPECT_EQ(Pixel(2 * x, 10), even) << x;
          EXPECT_EQ(Pixel(2 * x + 1, 10), odd) << x;
        } else {
          EXPECT_EQ(Pixel(x, 10), mrvtest::RefHalfAdd(odd, even)) << x;
        }
      }
    }
  }
  Settings.hires = TRUE;
  // Whether the even half takes colour maths follows the main dot to its left: BG1 hidden by
  // window 1 over dots 20-39 shows the back-drop there, and colour maths takes only that.
  W(0x2126, 20);
  W(0x2127, 39);
  W(0x2123, 0x02);
  W(0x212E, 0x01);
  W(0x2130, 0x02);
  W(0x2131, 0x20);
  DrawFrame();
  EXPECT_EQ(Pixel(40, 10), sub(20));  // dot 20: BG1 at dot 19
  EXPECT_EQ(Pixel(42, 10), mrvtest::RefAdd(sub(21), Blue()));
  EXPECT_EQ(Pixel(43, 10), mrvtest::RefAdd(Blue(), sub(21)));
  EXPECT_EQ(Pixel(80, 10), mrvtest::RefAdd(sub(40), Blue()));  // dot 40: back-drop at dot 39
  EXPECT_EQ(Pixel(81, 10), Red());
  EXPECT_EQ(Pixel(82, 10), sub(41));
  W(0x2123, 0x00);
  W(0x212E, 0x00);
  // Forced black covers both halves of a pixel, and is what the dot to its right blends with;
  // with colour maths the black takes part unhalved, as on the main screen.
  W(0x2126, 10);
  W(0x2127, 19);
  W(0x2125, 0x20);
  W(0x2130, 0x80);
  W(0x2131, 0x00);
  DrawFrame();
  for (int x : {20, 21, 38, 39}) EXPECT_EQ(Pixel(x, 10), 0) << x;
  EXPECT_EQ(Pixel(40, 10), Green());
  EXPECT_EQ(Pixel(41, 10), Red());
  W(0x2130, 0x82);
  W(0x2131, 0x41);
  DrawFrame();
  EXPECT_EQ(Pixel(20, 10), Red());    // dot 10: black plus the red of dot 9
  EXPECT_EQ(Pixel(21, 10), fixed);    // black plus the sub screen's back-drop
  EXPECT_EQ(Pixel(22, 10), 0);        // dot 11: dot 10 is black and takes no colour maths
  EXPECT_EQ(Pixel(40, 10), Green());  // dot 20: the same
  W(0x2125, 0x00);
  W(0x2130, 0x02);
  W(0x2131, 0x01);
  // Off again: a normal 256-pixel picture, widened into the 512-wide frame.
  W(0x2133, 0x00);
  DrawFrame();
  EXPECT_EQ(IPPU.rendered_width, 256u);
  EXPECT_EQ(Pixel(0, 10), mrvtest::RefAdd(Red(), Green()));
}

TEST_F(Probe, PseudoHiresSwitchedOnMidFrameWidensTheLinesAbove) {
  Settings.hires = TRUE;
  RedAndGreenStripes();
  W(0x212C, 0x01);
  W(0x212D, 0x02);
  before_line_ = [](int y) {
    if (y == 100) W(0x2133, 0x08);
  };
  DrawFrame();
  EXPECT_EQ(IPPU.rendered_width, 512u);
  EXPECT_EQ(Pixel(0, 50), Red());
  EXPECT_EQ(Pixel(1, 50), Red());
  EXPECT_EQ(Pixel(511, 50), Red());
  EXPECT_EQ(Pixel(0, 150), Green());
  EXPECT_EQ(Pixel(1, 150), Red());
}

// The colour table follows the master brightness line by line, however often a line writes
// it, and a table kept for a brightness shown before is not reused once CGRAM has changed.
TEST_F(Probe, BrightnessWritesShowOnTheLinesDrawnAfterThem) {
  RedAndGreenStripes();
  W(0x212C, 0x01);  // BG1 red everywhere
  auto red = [](int level) { return uint16(mul_brightness[level][31] << 11); };
  auto green = [](int level) { return uint16(mul_brightness[level][31] << 6); };
  before_line_ = [](int y) {
    if (y == 50)
      for (int i = 0; i < 100; i++) W(0x2100, (i & 1) ? 0x0F : 0x03);  // ends at 15
    if (y == 100) W(0x2100, 0x07);
    if (y == 101)
      for (int i = 0; i < 99; i++) W(0x2100, (i & 1) ? 0x07 : 0x0F);  // ends at 15
    if (y == 150) W(0x2100, 0x03);
  };
  for (int round = 0; round < 2; round++) {
    W(0x2100, 0x0F);
    DrawFrame();
    SCOPED_TRACE(round);
    const struct {
      int y, level;
    } rows[] = {{0, 15}, {50, 15}, {99, 15}, {100, 7}, {101, 15}, {149, 15}, {150, 3}, {223, 3}};
    for (const auto &r : rows) EXPECT_EQ(Pixel(40, r.y), red(r.level)) << "line " << r.y;
  }
  // BG1 turns green through the port at brightness 3: the tables kept for 15 and 7 are stale.
  before_line_ = nullptr;
  Cgram(1, 0x03E0);
  for (int level : {15, 7, 3}) {
    W(0x2100, uint8(level));
    DrawFrame();
    EXPECT_EQ(Pixel(40, 10), green(level)) << "brightness " << level;
  }
}

TEST_F(Probe, DirectColourFadesWithTheMasterBrightness) {
  // Mode 3 BG1 with 8-bit tile 1 of pixel value $FF, and mode 7 with every pixel $FF.
  SolidTile(0x1020, 8, 0xFF);
  Vram(0x0000, 0x0001, 1024);
  W(0x210B, 0x01);
  W(0x212C, 0x01);
  W(0x2130, 0x01);  // direct colour
  for (uint8 mode : {3, 7}) {
    W(0x2105, mode);
    if (mode == 7) {
      Vram(0x0000, 0xFF00, 0x4000);  // map all character 0, character 0 all $FF
      W16(0x211B, 0x0100);
      W16(0x211E, 0x0100);
    }
    const struct {
      uint8 brightness;
      uint16 expected;
    } cases[] = {{0x0F, 0xE718}, {0x03, uint16((6 << 11) | (6 << 6) | 5)}, {0x00, 0}};
    for (const auto &c : cases) {
      W(0x2100, c.brightness);
      DrawFrame();
      EXPECT_EQ(Pixel(40, 40), c.expected) << "mode " << int(mode) << " brightness "
                                           << int(c.brightness);
    }
    // The sub screen's half-pixels of pseudo hi-res take direct colour too.
    Settings.hires = TRUE;
    W(0x2100, 0x0F);
    W(0x212D, 0x01);
    W(0x2133, 0x08);
    DrawFrame();
    ASSERT_EQ(IPPU.rendered_width, 512u);
    EXPECT_EQ(Pixel(80, 40), 0xE718) << "mode " << int(mode) << " sub half";
    EXPECT_EQ(Pixel(81, 40), 0xE718) << "mode " << int(mode) << " main half";
    Settings.hires = FALSE;
    W(0x212D, 0x00);
    W(0x2133, 0x00);
  }
}

// Modes 5 and 6 at 512 pixels: the main screen shows a layer's odd half-pixels and the sub screen
// its even ones, each with colour maths: the odd half against the sub pixel of its dot, the even
// half against the main pixel one dot to the left (dot 0 has none). Where no sub layer draws,
// the even half is the fixed colour.
TEST_F(Probe, HiResBackgroundsTakePartInColourMaths) {
  Settings.hires = TRUE;
  // Mode 5 BG1: 16-pixel map words over 4-bit tiles 1 and 2, red (colour 1) in the even
  // columns and grey 4 (colour 3) in the odd ones.
  W(0x2105, 0x05);
  W(0x210B, 0x01);
  for (uint16 tile : {0x1010, 0x1020})
    for (uint16 r = 0; r < 8; r++) Vram(uint16(tile + r), 0x55FF);
  Vram(0x0000, 0x0001, 1024);
  W(0x2132, 0xE8);  // fixed colour 8, 8, 8
  const uint16 fixed = Grey(8), even_bg = Red(), odd_bg = Grey(4);
  using Op = uint16 (*)(uint16, uint16);
  const struct Case {
    uint8 sub_layers, select, maths;
    Op odd_op, even_op;  // null: no colour maths
    bool with_sub;
  } cases[] = {
      {0x00, 0x00, 0x00, nullptr, nullptr, false},  // BG1 on the main screen only
      {0x01, 0x00, 0x00, nullptr, nullptr, false},
      {0x01, 0x02, 0x41, mrvtest::RefHalfAdd, mrvtest::RefHalfAdd, true},
      {0x01, 0x02, 0x81, mrvtest::RefSub, mrvtest::RefSub, true},
      {0x01, 0x00, 0x01, mrvtest::RefAdd, mrvtest::RefAdd, false},
      {0x01, 0x00, 0xC1, mrvtest::RefHalfSub, mrvtest::RefHalfSub, false},
      {0x00, 0x00, 0x01, mrvtest::RefAdd, mrvtest::RefAdd, false},
  };
  W(0x212C, 0x01);
  for (const Case &c : cases) {
    W(0x212D, c.sub_layers);
    W(0x2130, c.select);
    W(0x2131, c.maths);
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "212D " << int(c.sub_layers) << " 2130 " << int(c.select)
                                    << " 2131 " << int(c.maths));
    ASSERT_EQ(IPPU.rendered_width, 512u);
    const uint16 sub = c.sub_layers ? even_bg : fixed;
    for (int x : {0, 1, 8, 150, 255}) {
      uint16 odd = odd_bg, even = sub;
      if (c.odd_op) {
        odd = c.odd_op(odd_bg, c.with_sub ? sub : fixed);
        if (x > 0) even = c.even_op(sub, c.with_sub ? odd_bg : fixed);
      }
      EXPECT_EQ(Pixel(2 * x, 10), even) << x;
      EXPECT_EQ(Pixel(2 * x + 1, 10), odd) << x;
    }
  }
}

// Halved maths with the fixed colour as the operand ($2130 bit 1 clear) halves on mosaic and
// mode 7 layers too, as on every other layer.
TEST_F(Probe, HalvedFixedColourMathsOnMosaicAndMode7Layers) {
  RedAndGreenStripes();  // BG1 red everywhere
  W(0x212C, 0x01);
  W(0x2132, 0xE8);  // fixed colour 8, 8, 8
  W(0x2130, 0x00);
  for (uint8 mode : {1, 7}) {
    W(0x2105, mode);
    if (mode == 7) {
      Vram(0x0000, 0x0100, 0x4000);  // map all character 0, character 0 all colour 1
      W16(0x211B, 0x0100);
      W16(0x211E, 0x0100);
    }
    for (uint8 mosaic : {0x00, 0x11}) {
      W(0x2106, mosaic);
      for (uint8 maths : {0x41, 0xC1}) {
        W(0x2131, maths);
        DrawFrame();
        SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " $2106 " << int(mosaic)
                                        << " $2131 " << int(maths));
        const uint16 want = maths == 0x41 ? mrvtest::RefHalfAdd(Red(), Grey(8))
                                          : mrvtest::RefHalfSub(Red(), Grey(8));
        EXPECT_EQ(Pixel(33, 40), want);
        ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
      }
    }
  }
}

TEST_F(Probe, ScreenModeBitsThatChangeThePictureDrawPendingLinesFirst) {
  for (uint8 bit : {0x08, 0x40}) {
    for (uint8 value : {bit, uint8(0)}) {
      IPPU.previous_line = 0;
      IPPU.current_line = 1;
      W(0x2133, value);
      EXPECT_EQ(IPPU.previous_line, IPPU.current_line) << std::hex << int(value);
    }
  }
  // The 239-line screen shows a sprite at y 230 that the 224-line one took for one 26 lines
  // above the top.
  SolidTile(0x0000, 4, 1);
  Cgram(129, 0x001F);
  PPU.sprite_table[0] = SpriteEntry{10, 230, 0, 0, 0, 0, 0, 0};
  IPPU.obj_changed = TRUE;
  W(0x212C, 0x10);
  DrawFrame();
  W(0x2133, 0x04);
  DrawFrame(239);
  EXPECT_EQ(Pixel(12, 232), IPPU.screen_colours[129]);
}

TEST_F(Probe, ColourWindowCutsEveryLayerBandItOverlaps) {
  RedAndGreenStripes();
  W(0x212C, 0x01);
  W(0x212E, 0x01);
  W(0x2126, 10);
  W(0x2127, 19);
  W(0x2128, 100);
  W(0x2129, 110);
  W(0x2125, 0x20);  // colour window: window 1
  W(0x2123, 0x08);  // BG1 hidden inside window 2
  W(0x2130, 0x80);  // black inside the colour window
  DrawFrame();
  for (int x : {0, 9, 20, 50, 99, 111, 255}) EXPECT_EQ(Pixel(x, 10), Red()) << x;
  for (int x : {10, 19}) EXPECT_EQ(Pixel(x, 10), 0) << x;
  for (int x : {100, 110}) EXPECT_EQ(Pixel(x, 10), Blue()) << x;
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
}

TEST_F(Probe, ForcedBlackAreasTakePartInColourMathsAsBlack) {
  RedAndGreenStripes();
  W(0x2108, 0x08);  // BG2 green everywhere: its map at $800 is all tile 2
  Vram(0x0800, 0x0002, 1024);
  W(0x212C, 0x01);
  W(0x212D, 0x02);
  W(0x2126, 10);
  W(0x2127, 19);
  W(0x2125, 0x20);
  W(0x2132, 0xE8);  // fixed colour 8, 8, 8
  const struct {
    uint8 select, maths;
    uint16 black_area, elsewhere;
  } cases[] = {
      // Black inside the window, BG1 minus the sub screen: black stays black.
      {0x82, 0x81, 0, mrvtest::RefSub(Red(), Green())},
      // Black plus the fixed colour is the fixed colour.
      {0x80, 0x01, Grey(8), mrvtest::RefAdd(Red(), Grey(8))},
      // Black plus the sub screen is the sub screen, unhalved.
      {0x82, 0x41, Green(), mrvtest::RefHalfAdd(Red(), Green())},
      // No colour window at all, black outside it: all black.
      {0x40, 0x00, 0, 0},
  };
  for (const auto &c : cases) {
    W(0x2125, c.select == 0x40 ? 0x00 : 0x20);
    W(0x2130, c.select);
    W(0x2131, c.maths);
    DrawFrame();
    SCOPED_TRACE(testing::Message() << std::hex << "2130 " << int(c.select) << " 2131 "
                                    << int(c.maths));
    EXPECT_EQ(Pixel(15, 10), c.black_area);
    EXPECT_EQ(Pixel(150, 10), c.elsewhere);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
}

TEST_F(Maths, ColourWindowTogetherWithLayerWindows) {
  for (int seed = 0; seed < 24; seed++) {
    std::mt19937 rng(6000 + seed);
    // Not the offset-per-tile modes: their segments start at each band's left edge, which the
    // reference's window runs do not follow once the colour window cuts the bands.
    const int modes[] = {0, 1, 3};
    RandomScene(rng, modes[rng() % 3]);
    RandomWindowEdges(rng);
    for (int w = 0; w < 6; w++) RandomWindow(rng, w);
    Reg(0x212E) = uint8(rng() & 0x1F);
    Reg(0x212F) = uint8(rng() & 0x1F);
    RandomColourSelect(rng);
    if (!MatchesTheReference(seed)) return;
  }
}

}  // namespace
