// Backgrounds of modes 0 to 6, sprites, priorities, mosaic, offset-per-tile, brightness and
// forced blank, drawn through the frame driver and compared with the per-pixel reference.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "tests/support/gfx_reference.h"
#include "tests/support/gfx_rig.h"

namespace {

using mrvtest::GfxRig;

class Layers : public GfxRig {
 protected:
  // Random layer set-up: map and tile bases, map sizes, tile sizes, scrolls, and map words
  // that use every flip, palette and priority.
  void RandomLayers(std::mt19937 &rng, int mode) {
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
      // Full random words in this layer's map blocks.
      for (int i = 0; i < 4 * 1024; i++) {
        const uint32 a = (2u * bg.map_base + 2 * i) & 0xFFFF;
        const uint16 w = uint16(rng());
        Memory.vram[a] = uint8(w);
        Memory.vram[(a + 1) & 0xFFFF] = uint8(w >> 8);
      }
    }
    for (int i = 0; i < 3; i++) std::memset(IPPU.tile_cached[i], 0, 1024);
    std::memset(IPPU.tile_cached[0], 0, 4096);
    std::memset(IPPU.tile_cached[1], 0, 2048);
    PPU.bg3_first = uint8(rng() & 1);
    Reg(0x212C) = uint8(rng() & 0x1F);
    Reg(0x212D) = 0;
    Reg(0x2130) = 0;
    Reg(0x2131) = 0;
    Reg(0x2133) = 0;
  }

  void RandomSprites(std::mt19937 &rng) {
    PPU.obj_size_select = uint8(rng() & 7);
    PPU.obj_tile_base = uint16((rng() & 3) << 14);
    PPU.obj_table2_gap = uint16((rng() & 3) << 13);
    PPU.first_sprite = uint8(rng() & 0x7F);
    for (int i = 0; i < 128; i++) {
      SpriteEntry &e = PPU.sprite_table[i];
      e.x_pos = int16(int(rng() % 512) - 256);
      e.y_pos = uint16(rng() & 0xFF);
      e.tile_number = uint16(rng() & 0x1FF);
      e.h_flip = uint8(rng() & 1);
      e.v_flip = uint8(rng() & 1);
      e.priority_level = uint8(rng() & 3);
      e.palette = uint8(rng() & 7);
      e.large = uint8((rng() & 1) ? 0x20 : 0);
    }
    IPPU.obj_changed = TRUE;
  }
};

TEST_F(Layers, EveryModeMatchesTheReference) {
  for (int mode = 0; mode <= 6; mode++) {
    for (int seed = 0; seed < 6; seed++) {
      std::mt19937 rng(mode * 100 + seed);
      RandomLayers(rng, mode);
      RandomSprites(rng);
      DrawFrame(seed & 1 ? 239 : 224);
      SCOPED_TRACE(testing::Message() << "mode " << mode << " seed " << seed);
      ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
      if (HasFailure()) return;
    }
  }
}

TEST_F(Layers, ScrollChangingEveryFewLinesIsDrawnPerLine) {
  for (int mode : {0, 1, 3}) {
    std::mt19937 rng(mode + 7);
    RandomLayers(rng, mode);
    Reg(0x212C) = 0x0F;
    before_line_ = [&](int y) {
      if (y % 3 == 0) {
        for (auto &bg : PPU.bg_layers) {
          bg.h_offset = uint16(bg.h_offset + 5);
          bg.v_offset = uint16(bg.v_offset - 3);
        }
      }
    };
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
  before_line_ = nullptr;
}

TEST_F(Layers, MosaicBlocksOfEverySize) {
  for (int size = 1; size <= 16; size += 3) {
    std::mt19937 rng(size);
    RandomLayers(rng, int(rng() % 4));
    Reg(0x212C) = 0x0F;
    PPU.mosaic_size = uint8(size);
    for (int n = 0; n < 4; n++) PPU.bg_mosaic[n] = uint8(rng() & 1);
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "mosaic " << size);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    // Windows cut blocks at their edges; a cut block still shows its left edge's pixel.
    PPU.window1_left = uint8(3 + rng() % 60);
    PPU.window1_right = uint8(PPU.window1_left + 10 + rng() % 100);
    for (int n = 0; n < 4; n++) {
      PPU.window1_enabled[n] = 1;
      PPU.window1_inside[n] = uint8(n & 1);
    }
    Reg(0x212E) = 0x0F;
    PPU.clip_dirty = TRUE;
    DrawFrame();
    SCOPED_TRACE("with windows");
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    Reg(0x212E) = 0;
    PPU.clip_dirty = TRUE;
  }
}

TEST_F(Layers, OffsetPerTileModesTwoAndFour) {
  for (int seed = 0; seed < 8; seed++) {
    std::mt19937 rng(500 + seed);
    const int mode = seed & 1 ? 4 : 2;
    RandomLayers(rng, mode);
    Reg(0x212C) = 0x13;
    RandomSprites(rng);
    if (seed < 2) {
      // The offset table in the last map block with a right half: it wraps to VRAM's start.
      PPU.bg_layers[2].map_base = 0x7C00;
      PPU.bg_layers[2].map_size = 1;
    }
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
}

TEST_F(Layers, OffsetTableFirstSegmentAtTheLeftEdgeKeepsItsOwnScroll) {
  std::mt19937 rng(3);
  RandomLayers(rng, 2);
  Reg(0x212C) = 0x01;
  // Every offset word applies to BG1 with a large shift.
  for (int i = 0; i < 0x400; i++) {
    const uint32 a = (2u * PPU.bg_layers[2].map_base + 2 * i) & 0xFFFF;
    Memory.vram[a] = 0x40;
    Memory.vram[a + 1] = 0x20;  // 0x2040: BG1 bit, H = 0x40
  }
  DrawFrame();
  const auto expected = mrvtest::ReferenceFrame(lines_);
  ExpectFrame(expected, "frame");
  // Column 0 shows the unshifted layer.
  PPU.bg_mode = 1;
  const auto plain = mrvtest::ReferenceFrame(lines_);
  for (int y = 0; y < 224; y++) EXPECT_EQ(expected[y * 256], plain[y * 256]) << y;
}

TEST_F(Layers, SpritesOfEverySizeFlipAndPosition) {
  for (int seed = 0; seed < 16; seed++) {
    std::mt19937 rng(900 + seed);
    RandomLayers(rng, seed % 2);
    RandomSprites(rng);
    PPU.obj_size_select = uint8(seed & 7);
    Reg(0x212C) = 0x10 | uint8(rng() & 3);
    DrawFrame(seed & 2 ? 239 : 224);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
}

TEST_F(Layers, SpriteEdgeCases) {
  std::mt19937 rng(1);
  RandomLayers(rng, 1);
  Reg(0x212C) = 0x10;
  for (auto &e : PPU.sprite_table) e = SpriteEntry{0, 240, 0, 0, 0, 0, 0, 0};
  // An opaque 4bpp tile 1, colour 1, and tile 2 colour 2.
  std::memset(Memory.vram, 0, 0x10000);
  std::memset(IPPU.tile_cached[1], 0, 2048);
  for (int r = 0; r < 8; r++) {
    Memory.vram[32 + 2 * r] = 0xFF;
    Memory.vram[64 + 2 * r + 1] = 0xFF;
    Memory.vram[33 * 32 + 2 * r] = 0xFF;  // third tile row of a 32-pixel sprite at tile 1
  }
  PPU.obj_tile_base = 0;
  PPU.obj_size_select = 0;
  PPU.cgram[129] = 0x001F;
  PPU.cgram[130] = 0x03E0;
  Colours();
  // Sprite 5 at x -7: only its rightmost column shows. Sprite 6 overlaps sprite 5's column.
  PPU.sprite_table[5] = SpriteEntry{-7, 10, 1, 0, 0, 0, 0, 0};
  PPU.sprite_table[6] = SpriteEntry{0, 10, 2, 0, 0, 3, 0, 0};
  // Sprite 7 at -8 is not listed; sprite 8 with y 240 (32 px) shows its lower 16 lines.
  PPU.sprite_table[7] = SpriteEntry{-8, 30, 1, 0, 0, 0, 0, 0};
  PPU.obj_size_select = 1;  // 8 / 32
  PPU.sprite_table[8] = SpriteEntry{100, 240, 1, 0, 0, 0, 0, 0x20};
  PPU.first_sprite = 5;
  IPPU.obj_changed = TRUE;
  DrawFrame();
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  const uint16 red = IPPU.screen_colours[129], green = IPPU.screen_colours[130];
  EXPECT_EQ(Pixel(0, 10), red);    // sprite 5 drawn first wins over sprite 6
  EXPECT_EQ(Pixel(1, 10), green);  // sprite 6 alone
  EXPECT_EQ(Pixel(0, 30), IPPU.screen_colours[0]);
  EXPECT_EQ(Pixel(100, 5), red);   // sprite 8's rows 16-23 at the top
  EXPECT_EQ(Pixel(100, 16), IPPU.screen_colours[0]);
  // A 64-line sprite at y 220 runs past line 255: its rows 36 on show from line 0.
  for (int r = 0; r < 8; r++) Memory.vram[65 * 32 + 2 * r] = 0xFF;  // tile 65: cell row 4
  std::memset(IPPU.tile_cached[1], 0, 2048);
  PPU.obj_size_select = 2;  // 8 / 64
  PPU.sprite_table[8] = SpriteEntry{150, 220, 1, 0, 0, 0, 0, 0x20};
  IPPU.obj_changed = TRUE;
  DrawFrame();
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  EXPECT_EQ(Pixel(150, 0), red);   // row 36
  EXPECT_EQ(Pixel(150, 3), red);   // row 39
  EXPECT_EQ(Pixel(150, 4), IPPU.screen_colours[0]);
  EXPECT_EQ(Pixel(150, 220), red);  // row 0
}

TEST_F(Layers, BrightnessRampAndForcedBlank) {
  for (auto &c : PPU.cgram) c = 0x7FFF;
  Reg(0x212C) = 0;
  for (int b = 0; b < 16; b++) {
    PPU.brightness = uint8(b);
    Colours();
    DrawFrame();
    const uint32 c = (2 * 31 * b + 15) / 30;
    EXPECT_EQ(Pixel(17, 100), uint16((c << 11) | (c << 6) | c)) << b;
  }
  PPU.forced_blank = 1;
  DrawFrame();
  for (int y = 0; y < 224; y += 37)
    for (int x = 0; x < 256; x += 29) EXPECT_EQ(Pixel(x, y), 0) << x << "," << y;
}

TEST_F(Layers, PathWithoutColourMathsMatchesToo) {
  Settings.transparency = FALSE;
  for (int mode = 0; mode <= 6; mode += 2) {
    std::mt19937 rng(77 + mode);
    RandomLayers(rng, mode);
    RandomSprites(rng);
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  }
}

TEST_F(Layers, EightBitOutputStoresPaletteIndices) {
  Settings.transparency = FALSE;
  Settings.sixteen_bit_pixels = FALSE;
  UseBuffers(512);
  for (int i = 0; i < 256; i++) IPPU.screen_colours[i] = uint16(i);
  for (int mode = 0; mode <= 1; mode++) {
    std::mt19937 rng(300 + mode);
    RandomLayers(rng, mode);
    for (int i = 0; i < 256; i++) IPPU.screen_colours[i] = uint16(i);  // no rebuild in 8-bit
    RandomSprites(rng);
    DrawFrame();
    const auto expected = mrvtest::ReferenceFrame(lines_);
    // Each stored index, looked up in CGRAM, is the reference colour.
    const uint8 *bytes = reinterpret_cast<const uint8 *>(frames_.data());
    int bad = 0;
    for (int y = 0; y < 224 && bad < 5; y++)
      for (int x = 0; x < 256 && bad < 5; x++) {
        const uint16 c = PPU.cgram[bytes[y * 512 + x]];
        const uint16 want = uint16(((c & 31) << 11) | (((c >> 5) & 31) << 6) | ((c >> 10) & 31));
        if (want != expected[y * 256 + x]) {
          ADD_FAILURE() << "mode " << mode << " pixel " << x << "," << y;
          bad++;
        }
      }
  }
}

// 8-bit hi-res output: a mode 1 batch after a mode 5 batch with sprites is drawn with the plain
// writers, not with the double-width ones the sprites left.
TEST_F(Layers, EightBitHiResFrameReturnsToPlainWritersAfterMode5) {
  Settings.transparency = FALSE;
  Settings.sixteen_bit_pixels = FALSE;
  Settings.hires = TRUE;
  UseBuffers(1024);
  std::mt19937 rng(17);
  RandomLayers(rng, 1);
  for (int i = 0; i < 256; i++) IPPU.screen_colours[i] = uint16(i);
  Reg(0x212C) = 0x01;
  DrawFrame();
  const uint8 *bytes = reinterpret_cast<const uint8 *>(frames_.data());
  const std::vector<uint8> plain(bytes + 150 * 1024, bytes + 150 * 1024 + 256);
  PPU.sprite_table[0] = SpriteEntry{20, 20, 5, 0, 0, 0, 0, 0};
  IPPU.obj_changed = TRUE;
  before_line_ = [&](int y) {
    if (y == 0) PPU.bg_mode = 5, Reg(0x212C) = 0x11;
    if (y == 100) MrvUpdateScreen(), PPU.bg_mode = 1, Reg(0x212C) = 0x01;
  };
  DrawFrame();
  before_line_ = nullptr;
  Settings.hires = FALSE;
  ASSERT_EQ(IPPU.rendered_width, 512u);
  for (int x = 0; x < 256; x++) {
    ASSERT_EQ(bytes[150 * 1024 + 2 * x], plain[x]) << x;
    ASSERT_EQ(bytes[150 * 1024 + 2 * x + 1], plain[x]) << x;
  }
}

TEST_F(Layers, OddFramePitchKeepsEveryAccessInsideTheBuffers) {
  // A host row spacing wider than the frame: the depth rows follow it, so nothing overlaps.
  UseBuffers(1536);
  std::mt19937 rng(11);
  RandomLayers(rng, 1);
  RandomSprites(rng);
  DrawFrame(239);
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
}

// Solid 4bpp tile `n` of colour `colour` at VRAM byte base + 32n.
void SolidTile(uint32 base, uint32 n, int colour) {
  for (int r = 0; r < 8; r++)
    for (int p = 0; p < 4; p++)
      Memory.vram[(base + 32 * n + (p / 2) * 16 + 2 * r + (p & 1)) & 0xFFFF] =
          (colour >> p) & 1 ? 0xFF : 0;
}

void ClearVram() {
  std::memset(Memory.vram, 0, 0x10000);
  std::memset(IPPU.tile_cached[0], 0, 4096);
  std::memset(IPPU.tile_cached[1], 0, 2048);
  std::memset(IPPU.tile_cached[2], 0, 1024);
}

// Clear VRAM, mode 1 with only sprites on the main screen, every sprite off screen.
void SpritesOnly() {
  ClearVram();
  PPU.bg_mode = 1;
  Memory.register_image[0x212C] = 0x10;
  for (uint16 a : {0x212D, 0x2130, 0x2131, 0x2133}) Memory.register_image[a] = 0;
  PPU.obj_tile_base = 0;
  for (auto &e : PPU.sprite_table) e = SpriteEntry{0, 240, 0, 0, 0, 0, 0, 0};
}

// Map word $3FFF with 16x16 tiles: its four tiles are $3FF, $000, $00F and $010, all with the
// word's own palette, priority and flips; the tile number never carries into them.
TEST_F(Layers, SixteenPixelTileNumbersWrapInsideTheirField) {
  ClearVram();
  PPU.bg_mode = 1;
  Reg(0x212C) = 0x01;
  Reg(0x212D) = Reg(0x2130) = Reg(0x2131) = Reg(0x2133) = 0;
  PPU.bg_layers[0] = BgLayer{0x4000, 0, 0, 1, 0, 0};
  for (int i = 0; i < 1024; i++) {
    Memory.vram[0x8000 + 2 * i] = 0xFF;
    Memory.vram[0x8000 + 2 * i + 1] = 0x3F;
  }
  // Only the leftmost column of each tile is set: a flip would move it.
  const uint32 tiles[4] = {0x3FF, 0x000, 0x00F, 0x010};
  for (int k = 0; k < 4; k++)
    for (int r = 0; r < 8; r++) Memory.vram[32 * tiles[k] + (k / 2) * 16 + 2 * r + (k & 1)] = 0x80;
  for (int i = 0; i < 256; i++) PPU.cgram[i] = uint16(i * 0x0421 & 0x7FFF);
  Colours();
  DrawFrame();
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  const uint16 *c = IPPU.screen_colours;
  EXPECT_EQ(Pixel(0, 0), c[7 * 16 + 1]);   // $3FF
  EXPECT_EQ(Pixel(8, 0), c[7 * 16 + 2]);   // $000
  EXPECT_EQ(Pixel(0, 10), c[7 * 16 + 4]);  // $00F
  EXPECT_EQ(Pixel(8, 10), c[7 * 16 + 8]);  // $010
  EXPECT_EQ(Pixel(7, 10), c[0]);
}

// Sprite cells: the column wraps inside the 16-tile row and the row inside the 256-tile table,
// so tile $FF's right neighbour is $F0 and the cell below is $0F; $1FF stays in the second table.
TEST_F(Layers, SpriteTileNumbersWrapInsideTheirRowAndTable) {
  SpritesOnly();
  PPU.obj_table2_gap = 0x2000;
  PPU.obj_size_select = 0;
  const uint32 table2 = 0x2000 + 0x2000;
  SolidTile(0, 0xFF, 1);
  SolidTile(0, 0xF0, 2);
  SolidTile(0, 0x0F, 3);
  SolidTile(0, 0x00, 4);
  SolidTile(table2, 0xFF, 5);
  SolidTile(table2, 0xF0, 6);
  SolidTile(table2, 0x0F, 7);
  SolidTile(table2, 0x00, 8);
  for (int i = 0; i < 16; i++) PPU.cgram[128 + i] = uint16(0x1000 + i * 0x0421);
  Colours();
  PPU.sprite_table[0] = SpriteEntry{0, 0, 0xFF, 0, 0, 0, 0, 0x02};
  PPU.sprite_table[1] = SpriteEntry{100, 50, 0x1FF, 1, 1, 0, 0, 0x02};  // both flips
  PPU.first_sprite = 0;
  IPPU.obj_changed = TRUE;
  DrawFrame();
  ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
  const uint16 *c = IPPU.screen_colours + 128;
  EXPECT_EQ(Pixel(0, 0), c[1]);
  EXPECT_EQ(Pixel(8, 0), c[2]);
  EXPECT_EQ(Pixel(0, 8), c[3]);
  EXPECT_EQ(Pixel(8, 8), c[4]);
  // Flipped both ways: the cells swap corners.
  EXPECT_EQ(Pixel(108, 58), c[5]);
  EXPECT_EQ(Pixel(100, 58), c[6]);
  EXPECT_EQ(Pixel(108, 50), c[7]);
  EXPECT_EQ(Pixel(100, 50), c[8]);
}

// Size selections 6 and 7 are rectangular: 16 x 32 small sprites, 32 x 64 or 32 x 32 large.
TEST_F(Layers, SpriteSizesSixAndSevenAreRectangular) {
  SpritesOnly();
  for (uint32 n = 0; n < 256; n++) SolidTile(0, n, 1);
  PPU.cgram[129] = 0x7C00;
  Colours();
  PPU.sprite_table[0] = SpriteEntry{40, 20, 0, 0, 0, 0, 0, 0x02};
  PPU.sprite_table[1] = SpriteEntry{150, 20, 0, 0, 0, 0, 0, 0};
  // Two large sprites side by side, each with its own palette: the second's columns keep it.
  PPU.cgram[128 + 16 + 1] = 0x03E0;
  PPU.sprite_table[2] = SpriteEntry{72, 150, 0, 0, 0, 0, 0, 0x02};
  PPU.sprite_table[3] = SpriteEntry{104, 150, 0, 0, 0, 0, 1, 0x02};
  Colours();
  const uint16 sprite = IPPU.screen_colours[129], none = IPPU.screen_colours[0];
  struct Case {
    uint8 select;
    int large_w, large_h;
  };
  for (const Case k : {Case{6, 32, 64}, Case{7, 32, 32}}) {
    PPU.obj_size_select = k.select;
    IPPU.obj_changed = TRUE;
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "size " << int(k.select));
    ExpectFrame(mrvtest::ReferenceFrame(lines_), "frame");
    EXPECT_EQ(Pixel(40 + k.large_w - 1, 20 + k.large_h - 1), sprite);
    EXPECT_EQ(Pixel(40 + k.large_w, 20), none);
    EXPECT_EQ(Pixel(40, 20 + k.large_h), none);
    EXPECT_EQ(Pixel(150 + 15, 20 + 31), sprite);
    EXPECT_EQ(Pixel(150 + 16, 20), none);
    EXPECT_EQ(Pixel(150, 20 + 32), none);
    EXPECT_EQ(Pixel(100, 160), sprite);
    EXPECT_EQ(Pixel(110, 160), IPPU.screen_colours[128 + 16 + 1]);
  }
}

class HiResFrames : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    Settings.hires = TRUE;
    ClearVram();
    PPU.bg_mode = 5;
    Reg(0x212D) = Reg(0x2130) = Reg(0x2131) = 0;
    for (auto &e : PPU.sprite_table) e = SpriteEntry{0, 240, 0, 0, 0, 0, 0, 0};
    IPPU.obj_changed = TRUE;
  }
  void TearDown() override {
    Settings.hires = FALSE;
    Layers::TearDown();
  }
};

// With OBJ interlace ($2133 bit 1) in an interlaced frame each sprite line is one 448-row row:
// a sprite whose even rows are set shows them on alternate rows, at half height.
TEST_F(HiResFrames, ObjInterlaceDrawsSpritesAtHalfHeight) {
  Reg(0x212C) = 0x10;
  for (int r = 0; r < 8; r += 2) Memory.vram[2 * r] = 0xFF;  // sprite tile 0, colour 1
  PPU.cgram[129] = 0x001F;
  Colours();
  PPU.obj_size_select = 0;
  PPU.sprite_table[0] = SpriteEntry{10, 10, 0, 0, 0, 0, 0, 0};
  const uint16 sprite = IPPU.screen_colours[129];
  Reg(0x2133) = 0x03;
  DrawFrame();
  ASSERT_EQ(IPPU.rendered_height, 448u);
  EXPECT_EQ(Pixel(25, 20), sprite);
  EXPECT_NE(Pixel(25, 21), sprite);
  EXPECT_EQ(Pixel(25, 26), sprite);
  EXPECT_NE(Pixel(25, 28), sprite);  // past the sprite's 8 rows
  // Without OBJ interlace each sprite line covers two rows.
  Reg(0x2133) = 0x01;
  DrawFrame();
  EXPECT_EQ(Pixel(25, 20), sprite);
  EXPECT_EQ(Pixel(25, 21), sprite);
  EXPECT_NE(Pixel(25, 22), sprite);
  EXPECT_EQ(Pixel(25, 24), sprite);
  EXPECT_EQ(Pixel(25, 33), sprite);
}

// Mosaic in mode 5: every map word covers 16 pixels, its tile n then n + 1, and blocks are
// `size` pixels wide; in interlace both fields' rows are drawn.
TEST_F(HiResFrames, MosaicShowsBothTilesOfEachWordAndEveryInterlacedRow) {
  Reg(0x212C) = Reg(0x212D) = 0x01;  // the sub screen shows the even half-pixels
  PPU.bg_layers[0] = BgLayer{0, 0, 0, 0, 0x1000, 0};  // map at 0, all words 0
  SolidTile(0x2000, 0, 1);
  SolidTile(0x2000, 1, 2);
  PPU.cgram[1] = 0x001F;
  PPU.cgram[2] = 0x03E0;
  Colours();
  PPU.mosaic_size = 2;
  PPU.bg_mosaic[0] = 1;
  const uint16 red = IPPU.screen_colours[1], green = IPPU.screen_colours[2];
  for (uint8 setini : {0x00, 0x01}) {
    Reg(0x2133) = setini;
    DrawFrame();
    SCOPED_TRACE(testing::Message() << "$2133 " << int(setini));
    const int rows = setini ? 448 : 224;
    ASSERT_EQ(IPPU.rendered_height, uint32(rows));
    for (int y = 0; y < rows; y += 7)
      for (int x = 0; x < 512; x += 3) {
        ASSERT_EQ(Pixel(x, y), (x & 8) ? green : red) << x << "," << y;
      }
  }
}

// In an interlaced frame row r shows BG row r + 2 at scroll 0: the line's 1 is two rows. So a
// tile whose top row alone is set shows on rows 6, 14, ...; without interlace on lines 7, 15.
TEST_F(HiResFrames, InterlacedRowsStartTwoRowsIntoTheLayer) {
  Reg(0x212C) = 0x01;
  PPU.bg_layers[0] = BgLayer{0, 0, 0, 0, 0x1000, 0};
  Memory.vram[0x2000] = 0xFF;  // tile 0, top row, colour 1
  PPU.cgram[1] = 0x001F;
  Colours();
  const uint16 red = IPPU.screen_colours[1];
  Reg(0x2133) = 0x01;
  DrawFrame();
  for (int r = 0; r < 448; r++) ASSERT_EQ(Pixel(3, r) == red, r % 8 == 6) << r;
  Reg(0x2133) = 0;
  DrawFrame();
  for (int y = 0; y < 224; y++) ASSERT_EQ(Pixel(3, y) == red, y % 8 == 7) << y;
}

// Interlace makes a 448-row frame only in modes 5 and 6, and leaving them ends it.
TEST_F(HiResFrames, InterlaceOnlyInTheHiResModes) {
  Reg(0x212C) = 0;
  Reg(0x2133) = 0x01;
  DrawFrame();
  EXPECT_EQ(IPPU.rendered_height, 448u);
  PPU.bg_mode = 1;
  DrawFrame();
  EXPECT_EQ(IPPU.rendered_height, 224u);
  EXPECT_EQ(IPPU.rendered_width, 256u);
  // Through the mode register too.
  MrvSetPPU(0x05, 0x2105);
  EXPECT_TRUE(IPPU.interlace);
  MrvSetPPU(0x01, 0x2105);
  EXPECT_FALSE(IPPU.interlace);
}

}  // namespace
