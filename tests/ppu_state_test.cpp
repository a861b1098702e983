// PPU records: power-on and soft reset, the brightness table and the controller mode at reset.
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "tests/support/ppu_rig.h"

namespace {

using mrvtest::PpuRig;

// Level b turns colour c into b x c / 15, rounded to the nearest whole number. Level 15 therefore
// changes nothing and level 0 is black. At level 1 the steps fall after 7 (7/15 = 0.47) and 22
// (22/15 = 1.47); at level 8, 31 becomes 248/15 = 16.5, so 17.
TEST(PpuBrightness, TableRoundsHalfUp) {
  for (int c = 0; c < 32; c++) {
    EXPECT_EQ(mul_brightness[15][c], c) << c;
    EXPECT_EQ(mul_brightness[0][c], 0) << c;
    EXPECT_EQ(mul_brightness[1][c], c <= 7 ? 0 : c <= 22 ? 1 : 2) << c;
  }
  EXPECT_EQ(mul_brightness[8][31], 17);
  EXPECT_EQ(mul_brightness[7][15], 7);   // 7 x 15 / 15
  EXPECT_EQ(mul_brightness[10][3], 2);   // 30 / 15 exactly
  EXPECT_EQ(mul_brightness[2][11], 1);   // 22/15 = 1.47
  EXPECT_EQ(mul_brightness[2][12], 2);   // 24/15 = 1.6
}

using PpuReset = PpuRig;

TEST_F(PpuReset, PowerOnValues) {
  EXPECT_EQ(PPU.forced_blank, 1);
  EXPECT_EQ(PPU.screen_height, 224);
  EXPECT_EQ(PPU.vram_step, 1);
  // Left edge 1 with right edge 0 makes both windows empty at power-on.
  EXPECT_EQ(PPU.window1_left, 1);
  EXPECT_EQ(PPU.window2_left, 1);
  EXPECT_EQ(PPU.window1_right, 0);
  EXPECT_EQ(PPU.window2_right, 0);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(PPU.window1_inside[i], 1);
    EXPECT_EQ(PPU.window2_inside[i], 1);
  }
  EXPECT_EQ(PPU.clip_dirty, 1);
  EXPECT_EQ(PPU.h_irq_cycle, Settings.cycles_per_line + 1);
  EXPECT_EQ(PPU.brightness, 0);
  EXPECT_EQ(IPPU.colours_changed, 1);
  EXPECT_EQ(IPPU.obj_changed, 1);
  EXPECT_EQ(IPPU.render_this_frame, 1);
  EXPECT_EQ(IPPU.direct_colours_dirty, 1);
  EXPECT_EQ(IPPU.rendered_width, 256u);
  EXPECT_EQ(IPPU.rendered_height, 224u);
  EXPECT_EQ(IPPU.brightness_row, mul_brightness[0]);
  EXPECT_EQ(IPPU.prev_mouse_x[0], 128);
  EXPECT_EQ(IPPU.prev_mouse_y[1], 112);

  // The default palette, and the whole of it black at brightness 0.
  for (int i = 0; i < 256; i++) {
    // The index is read as bits BBGGGRRR. Red and green go to the top three bits of their five-bit
    // fields; only bit 7 of the index reaches blue. Index $FF gives $4000 + $0380 + $001C = $439C.
    const uint16 expect = static_cast<uint16>(((i & 7) << 2) | (((i >> 1) & 0x1C) << 5) | (((i >> 3) & 0x10) << 10));
    ASSERT_EQ(PPU.cgram[i], expect) << i;
    ASSERT_EQ(IPPU.screen_colours[i], GFX.build_pixel(0, 0, 0)) << i;
    ASSERT_EQ(IPPU.red[i], 0u) << i;
  }
}

// Register pages without a reset value of their own hold the high byte of their address, as $2200
// holds $22. The pages at $2100, $4000 and $4200 start at zero, apart from $4201 and $4213, whose
// set bit 7 lets the counters latch from the start.
TEST_F(PpuReset, RegisterImagePages) {
  EXPECT_EQ(Reg(0x2200), 0x22);
  EXPECT_EQ(Reg(0x43FF), 0x43);
  EXPECT_EQ(Reg(0x4300), 0x43);
  EXPECT_EQ(Reg(0x0F00), 0x0F);
  EXPECT_EQ(Reg(0x2000), 0x20);
  EXPECT_EQ(Reg(0x7FFF), 0x7F);
  EXPECT_EQ(Reg(0x0000), 0x00);
  for (uint32 a = 0x1000; a < 0x2000; a++) ASSERT_EQ(Reg(a), 0) << std::hex << a;
  for (uint32 a = 0; a < 0x100; a++) {
    ASSERT_EQ(Reg(0x2100 + a), 0) << std::hex << a;
    ASSERT_EQ(Reg(0x4000 + a), 0) << std::hex << a;
    if (a != 0x01 && a != 0x13) {
      ASSERT_EQ(Reg(0x4200 + a), 0) << std::hex << a;
    }
  }
  EXPECT_EQ(Reg(0x4201), 0xFF);
  EXPECT_EQ(Reg(0x4213), 0xFF);
}

// A full reset keeps the remap mask but clears the count. The high indexes show that the tile
// flags are cleared far into the arrays, not just at their start.
TEST_F(PpuReset, RemapMaskSurvivesAndTileStateIsCleared) {
  PPU.vram_remap_mask = 0x3FF;
  PPU.vram_remap_count = 128;
  IPPU.tile_cached[0][4095] = 1;
  IPPU.tile_cached[2][1023] = 1;
  MrvResetPPU();
  EXPECT_EQ(PPU.vram_remap_mask, 0x3FF);
  EXPECT_EQ(PPU.vram_remap_count, 0);
  EXPECT_EQ(IPPU.tile_cached[0][4095], 0);
  EXPECT_EQ(IPPU.tile_cached[2][1023], 0);
}

// Red is in the low five bits of a palette entry, green in the next five and blue above them. The
// screen colours are derived from cgram and the brightness, so the function has to run again after
// either changes.
TEST_F(PpuReset, FixColourBrightnessMapsThePalette) {
  PPU.brightness = 15;
  PPU.cgram[3] = 0x7FFF;
  PPU.cgram[4] = (10 << 10) | (20 << 5) | 30;
  MrvFixColourBrightness();
  EXPECT_EQ(IPPU.brightness_row, mul_brightness[15]);
  EXPECT_EQ(IPPU.screen_colours[3], GFX.build_pixel(31, 31, 31));
  EXPECT_EQ(IPPU.red[4], 30u);
  EXPECT_EQ(IPPU.green[4], 20u);
  EXPECT_EQ(IPPU.blue[4], 10u);
  PPU.brightness = 8;
  MrvFixColourBrightness();
  EXPECT_EQ(IPPU.red[3], 17u);
  // A brightness byte from a saved state outside 0-15 still selects a row of the table.
  PPU.brightness = 0xF8;
  // Only the low four bits count, so $F8 selects row 8.
  MrvFixColourBrightness();
  EXPECT_EQ(IPPU.brightness_row, mul_brightness[8]);
}

// The read positions, pad words and mouse state must live through a soft reset, while display
// state such as the brightness returns to its power-on value. The full reset at the end clears the
// controller state too.
TEST_F(PpuReset, SoftResetKeepsTheControllerState) {
  PPU.serial_pos_port1 = 5;
  PPU.serial_pos_port2 = 6;
  PPU.serial_pos_multitap = 7;
  IPPU.pad_words[4] = 0x1234;
  IPPU.mouse_report[1] = 0x55;
  IPPU.prev_mouse_x[0] = 3;
  IPPU.prev_mouse_y[0] = 4;
  PPU.brightness = 9;
  MrvSoftResetPPU();
  EXPECT_EQ(PPU.serial_pos_port1, 5);
  EXPECT_EQ(PPU.serial_pos_port2, 6);
  EXPECT_EQ(PPU.serial_pos_multitap, 7);
  EXPECT_EQ(IPPU.pad_words[4], 0x1234u);
  EXPECT_EQ(IPPU.mouse_report[1], 0x55u);
  EXPECT_EQ(IPPU.prev_mouse_x[0], 3);
  EXPECT_EQ(IPPU.prev_mouse_y[0], 4);
  EXPECT_EQ(PPU.brightness, 0);
  EXPECT_EQ(Reg(0x4201), 0xFF);

  MrvResetPPU();
  EXPECT_EQ(PPU.serial_pos_port1, 0);
  EXPECT_EQ(PPU.serial_pos_multitap, 0);
  EXPECT_EQ(IPPU.pad_words[4], 0u);
  EXPECT_EQ(IPPU.mouse_report[1], 0u);
  EXPECT_EQ(IPPU.prev_mouse_x[0], 128);
}

TEST_F(PpuReset, StartControllerPicksTheFirstEnabledKind) {
  struct Case {
    int32 start;
    bool8 multitap, mouse, scope, justifier;
    int32 mode;
  };
  const Case cases[] = {
      {0, 1, 0, 0, 0, 0},  // after the two-Justifier mode: the multitap
      {0, 0, 0, 0, 0, 1},  // ... or the joypads
      {1, 0, 0, 0, 0, 1},  // from mode 0
      {2, 0, 1, 0, 0, 2},  // from mode 1 with the mouse
      {2, 0, 0, 1, 0, 4},  // from mode 1, no mouse: the scope
      {3, 0, 1, 0, 0, 3},
      {5, 0, 0, 0, 1, 5},
      {6, 0, 0, 0, 1, 6},
      {7, 1, 1, 1, 1, 0},
      {9, 1, 1, 1, 1, 1},  // beyond the table
  };
  // The search begins at the mode given by start and moves on past kinds that are switched off.
  // Start 2 with only the scope enabled skips the mouse modes 2 and 3 and ends at 4. Both resets
  // must reach the same mode, so each case runs the two in turn.
  for (const Case &c : cases) {
    Settings.start_controller = c.start;
    Settings.multiplayer5_enabled = c.multitap;
    Settings.mouse_enabled = c.mouse;
    Settings.superscope_enabled = c.scope;
    Settings.allow_justifier = c.justifier;
    MrvResetPPU();
    EXPECT_EQ(IPPU.controller_mode, c.mode) << "start " << c.start;
    MrvSoftResetPPU();
    EXPECT_EQ(IPPU.controller_mode, c.mode) << "soft, start " << c.start;
  }
}

}  // namespace
