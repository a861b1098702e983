// PPU register writes: decoding, the equal-byte gate, the flushes before drawn state changes,
// and the VRAM, OAM, CGRAM, WRAM and sound ports.
#include <gtest/gtest.h>

#include <vector>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "tests/support/ppu_rig.h"

namespace {

using PpuWrite = mrvtest::PpuRig;

// Each register is written twice: first with the byte Reg() already holds, which must leave the
// pending line alone, then with a changed byte, which must flush it and be recorded. Taking the
// byte from Reg() keeps the test independent of the reset values.
TEST_F(PpuWrite, GatedRegistersIgnoreTheRecordedByteAndFlushOtherwise) {
  std::vector<uint16> gated = {0x2100, 0x2101, 0x211A};
  for (uint16 a = 0x2105; a <= 0x210C; a++) gated.push_back(a);
  for (uint16 a = 0x2123; a <= 0x2132; a++) gated.push_back(a);
  for (uint16 a : gated) {
    SCOPED_TRACE(testing::Message() << std::hex << a);
    const uint8 recorded = Reg(a);
    PendLine();
    MrvSetPPU(recorded, a);
    EXPECT_FALSE(Flushed());
    // XOR with a nonzero constant can't give the recorded byte back, so this write passes the gate
    // whatever the register held. The line pended above is still waiting, because the first write
    // did not flush it.
    MrvSetPPU(static_cast<uint8>(recorded ^ 0xE5), a);
    EXPECT_TRUE(Flushed());
    EXPECT_EQ(Reg(a), recorded ^ 0xE5);
  }
}

// $2104, $2122 and $2133 are left out because they flush or not depending on the data; the OAM,
// CGRAM and screen mode tests cover them.
TEST_F(PpuWrite, PortsWithoutDrawnStateNeverFlush) {
  const uint16 ports[] = {0x2102, 0x2103, 0x210D, 0x2110, 0x2114, 0x2115, 0x2116, 0x2117, 0x2118,
                          0x2119, 0x211B, 0x211C, 0x211F, 0x2120, 0x2121, 0x2180, 0x2181, 0x2183};
  for (uint16 a : ports) {
    PendLine();
    MrvSetPPU(0x5A, a);
    EXPECT_FALSE(Flushed()) << std::hex << a;
  }
}

TEST_F(PpuWrite, EqualBrightnessWriteIsIgnoredEvenAfterTheStateChanged) {
  // As after a saved-state load: decoded state differs from the recorded byte.
  PPU.brightness = 5;
  // The gate compares with the recorded byte, which is still $00, and not with the decoded
  // brightness of 5. The write therefore counts as equal and the 5 survives.
  MrvSetPPU(0x00, 0x2100);
  EXPECT_EQ(PPU.brightness, 5);
  MrvSetPPU(0x0F, 0x2100);
  EXPECT_EQ(PPU.brightness, 15);
  EXPECT_EQ(IPPU.brightness_row, mul_brightness[15]);
  EXPECT_EQ(IPPU.max_brightness, 15);
  EXPECT_EQ(PPU.forced_blank, 1);  // bit 7 as recorded: forced blank untouched
}

// The handler looks for a change in bit 7 between the recorded byte and the new one. Clearing
// forced_blank by hand between writes makes the difference visible: code that copied bit 7 on
// every write would set it again at $81.
TEST_F(PpuWrite, ForcedBlankFollowsBit7AgainstTheRecordedByte) {
  MrvSetPPU(0x80, 0x2100);
  EXPECT_EQ(PPU.forced_blank, 1);
  PPU.forced_blank = 0;
  MrvSetPPU(0x81, 0x2100);  // bit 7 unchanged against the recorded $80
  EXPECT_EQ(PPU.forced_blank, 0);
  MrvSetPPU(0x01, 0x2100);
  EXPECT_EQ(PPU.forced_blank, 0);
  EXPECT_EQ(PPU.brightness, 1);
  // $01 to $8F turns bit 7 from 0 to 1, so forced blank comes on again.
  MrvSetPPU(0x8F, 0x2100);
  EXPECT_EQ(PPU.forced_blank, 1);
}

TEST_F(PpuWrite, LayerAndSpriteSetUp) {
  // $BB is 101 11 0 11: the low two bits give tile base 3, bits 3-4 give gap 3 and the top three
  // bits give size 5.
  MrvSetPPU(0xBB, 0x2101);
  EXPECT_EQ(PPU.obj_tile_base, 3 << 14);
  EXPECT_EQ(PPU.obj_table2_gap, 3 << 13);
  EXPECT_EQ(PPU.obj_size_select, 5);

  // $59 is 0101 1 001: mode 1, BG3 priority on, and big tiles for BG1 and BG3 but not BG2.
  MrvSetPPU(0x59, 0x2105);
  EXPECT_EQ(PPU.bg_mode, 1);
  EXPECT_EQ(PPU.bg3_first, 1);
  EXPECT_EQ(PPU.bg_layers[0].big_tiles, 1);
  EXPECT_EQ(PPU.bg_layers[1].big_tiles, 0);
  EXPECT_EQ(PPU.bg_layers[2].big_tiles, 1);
  MrvSetPPU(0x01, 0x2105);
  EXPECT_EQ(PPU.bg3_first, 0);

  MrvSetPPU(0x01, 0x2106);  // block size 1: no mosaic
  EXPECT_EQ(PPU.mosaic_size, 1);
  EXPECT_EQ(PPU.bg_mosaic[0], 0);
  // The high nibble is the block size less one, so 15 gives 16. The low nibble 0101 picks BG1 and
  // BG3. In the write before, BG1's bit was set too, but a size of 1 kept its mosaic off.
  MrvSetPPU(0xF5, 0x2106);
  EXPECT_EQ(PPU.mosaic_size, 16);
  EXPECT_EQ(PPU.bg_mosaic[0], 1);
  EXPECT_EQ(PPU.bg_mosaic[1], 0);
  EXPECT_EQ(PPU.bg_mosaic[2], 1);

  // The low two bits are the map size. The base comes from bits 2-6, ($FF & $7C) << 8 = $7C00, so
  // bit 7 is dropped.
  MrvSetPPU(0xFF, 0x2109);
  EXPECT_EQ(PPU.bg_layers[2].map_size, 3);
  EXPECT_EQ(PPU.bg_layers[2].map_base, 0x7C00);
  // One nibble per layer, with its top bit dropped: 9 becomes 1 for BG3 and 15 becomes 7 for BG4.
  MrvSetPPU(0xF9, 0x210C);
  EXPECT_EQ(PPU.bg_layers[2].tile_base, 1 << 12);
  EXPECT_EQ(PPU.bg_layers[3].tile_base, 7 << 12);

  const struct {
    uint8 byte, repeat;
  } repeats[] = {{0x40, 0}, {0x80, 2}, {0xC0, 3}, {0x03, 0}};
  // The top two bits hold the mode, and the value 1 ($40) is stored as 0. $03 must stay last in
  // the table, as the flip checks after the loop rely on its two low bits.
  for (auto r : repeats) {
    MrvSetPPU(r.byte, 0x211A);
    EXPECT_EQ(PPU.m7_repeat, r.repeat) << int(r.byte);
  }
  EXPECT_EQ(PPU.m7_h_flip, 1);
  EXPECT_EQ(PPU.m7_v_flip, 1);
}

TEST_F(PpuWrite, WindowsAndFixedColour) {
  // In each nibble the bits are, from the lowest: window 1 invert, window 1 enable, window 2
  // invert, window 2 enable. The "inside" fields hold the opposite of the invert bits, so BG3's
  // set bit 0 gives window1_inside 0.
  MrvSetPPU(0x6B, 0x2124);  // BG3: bits 1011, BG4: bits 0110
  EXPECT_EQ(PPU.window1_inside[2], 0);
  EXPECT_EQ(PPU.window1_enabled[2], 1);
  EXPECT_EQ(PPU.window2_inside[2], 1);
  EXPECT_EQ(PPU.window2_enabled[2], 1);
  EXPECT_EQ(PPU.window1_inside[3], 1);
  EXPECT_EQ(PPU.window1_enabled[3], 1);
  EXPECT_EQ(PPU.window2_inside[3], 0);
  EXPECT_EQ(PPU.window2_enabled[3], 0);
  // Same layout for entries 4 (low nibble 0001) and 5 (high nibble 0011). Entry 4 shows that the
  // invert bit is decoded even when the window is disabled.
  MrvSetPPU(0x31, 0x2125);
  EXPECT_EQ(PPU.window1_inside[4], 0);
  EXPECT_EQ(PPU.window1_enabled[4], 0);
  EXPECT_EQ(PPU.window1_inside[5], 0);
  EXPECT_EQ(PPU.window1_enabled[5], 1);
  EXPECT_EQ(PPU.window2_inside[5], 1);

  // Cleared by hand so that the check after the four edge writes sees a mark made by them and not
  // one left by the window selects above.
  PPU.clip_dirty = 0;
  MrvSetPPU(0x10, 0x2126);
  MrvSetPPU(0x20, 0x2127);
  MrvSetPPU(0x30, 0x2128);
  MrvSetPPU(0x40, 0x2129);
  EXPECT_EQ(PPU.window1_left, 0x10);
  EXPECT_EQ(PPU.window1_right, 0x20);
  EXPECT_EQ(PPU.window2_left, 0x30);
  EXPECT_EQ(PPU.window2_right, 0x40);
  EXPECT_EQ(PPU.clip_dirty, 1);
  // Two bits per layer, lowest first: $E4 is 11 10 01 00, so layers 0 to 3 get 0, 1, 2, 3.
  MrvSetPPU(0xE4, 0x212A);
  EXPECT_EQ(PPU.window_logic[0], 0);
  EXPECT_EQ(PPU.window_logic[1], 1);
  EXPECT_EQ(PPU.window_logic[2], 2);
  EXPECT_EQ(PPU.window_logic[3], 3);
  MrvSetPPU(0x0E, 0x212B);
  EXPECT_EQ(PPU.window_logic[4], 2);
  EXPECT_EQ(PPU.window_logic[5], 3);
  PPU.clip_dirty = 0;
  // The main screen layer mask also feeds the clip windows, so writing it must mark them for
  // recomputing.
  MrvSetPPU(0x13, 0x212C);
  EXPECT_EQ(PPU.clip_dirty, 1);

  // Bits 5, 6 and 7 select red, green and blue, and the low five bits are the level. The second
  // write has bit 5 clear, so red keeps $1F while the other two become 7.
  MrvSetPPU(0x3F, 0x2132);  // red only
  MrvSetPPU(0xC7, 0x2132);  // blue and green
  EXPECT_EQ(PPU.fixed_red, 0x1F);
  EXPECT_EQ(PPU.fixed_green, 7);
  EXPECT_EQ(PPU.fixed_blue, 7);
}

TEST_F(PpuWrite, ScrollAndMatrixWriteTwice) {
  // The new byte becomes the high half and the latch the low half. Both writes must count although
  // the bytes are equal: were the second dropped as a repeat, the offset would stay $1200.
  MrvSetPPU(0x12, 0x210D);
  MrvSetPPU(0x12, 0x210D);
  EXPECT_EQ(PPU.bg_layers[0].h_offset, 0x1212);
  // One latch for all eight scroll ports.
  MrvSetPPU(0x34, 0x2112);
  EXPECT_EQ(PPU.bg_layers[2].v_offset, 0x3412);
  MrvSetPPU(0x56, 0x2113);
  EXPECT_EQ(PPU.bg_layers[3].h_offset, 0x5634);

  // Each matrix port keeps its own old high byte as the latch.
  MrvSetPPU(0x01, 0x211B);
  MrvSetPPU(0xFF, 0x211E);
  // The $01 from the first write moves down to the low half, giving $8001. With a latch shared
  // between the ports, the $FF sent to $211E would have landed there instead, giving $80FF.
  MrvSetPPU(0x80, 0x211B);
  EXPECT_EQ(static_cast<uint16>(PPU.m7_a), 0x8001);
  EXPECT_EQ(static_cast<uint16>(PPU.m7_d), 0xFF00);
  // Of the two ports tried here, $211C marks the product for recomputing and $211D does not.
  PPU.product_dirty = 0;
  MrvSetPPU(0x01, 0x211D);
  EXPECT_EQ(PPU.product_dirty, 0);
  MrvSetPPU(0x01, 0x211C);
  EXPECT_EQ(PPU.product_dirty, 1);
}

TEST_F(PpuWrite, VramPortsRemapAndStep) {
  // Bits 0-1 choose a step of 1, 32, 128 or 128, but a nonzero remap field in bits 2-3 forces 1,
  // as $07 and $89 show. $89 has to be the last row: the remap checks below read the state it
  // leaves.
  const struct {
    uint8 mode;
    uint8 step;
  } steps[] = {{0x00, 1}, {0x01, 32}, {0x02, 128}, {0x03, 128}, {0x07, 1}, {0x89, 1}};
  for (auto s : steps) {
    MrvSetPPU(s.mode, 0x2115);
    EXPECT_EQ(PPU.vram_step, s.step) << int(s.mode);
  }
  EXPECT_EQ(PPU.vram_remap_count, 64);
  EXPECT_EQ(PPU.vram_remap_shift, 6);
  EXPECT_EQ(PPU.vram_remap_mask, 64 * 8 - 1);

  MrvSetPPU(0x04, 0x2115);  // remap 32, step on the low byte
  // Word 1 under the 32 remap becomes (1 >> 5) + ((1 & 31) << 3) = word 8, which is byte $10. The
  // address itself steps unremapped, from 1 to 2.
  MrvSetPPU(0x01, 0x2116);
  MrvSetPPU(0x00, 0x2117);
  // Marked as cached first, so that the clearing shows. Byte $10 lies in tile 1 of the first cache
  // and tile 0 of the other two, and one write must invalidate all three.
  IPPU.tile_cached[0][0x10 >> 4] = 1;
  IPPU.tile_cached[1][0x10 >> 5] = 1;
  IPPU.tile_cached[2][0x10 >> 6] = 1;
  MrvSetPPU(0xAB, 0x2118);
  EXPECT_EQ(Memory.vram[0x10], 0xAB);
  EXPECT_EQ(PPU.vram_address, 2);
  EXPECT_EQ(IPPU.tile_cached[0][1], 0);
  EXPECT_EQ(IPPU.tile_cached[1][0], 0);
  EXPECT_EQ(IPPU.tile_cached[2][0], 0);
  // Word $FF maps to itself: 7 + (31 << 3) = 255.
  EXPECT_EQ(MrvTranslateVRAMAddress(0x00FF), (0x00FF & ~0xFF) + (0xFF >> 5) + ((0xFF & 31) << 3));

  MrvSetPPU(0x80, 0x2115);  // step on the high byte
  MrvSetPPU(0xFF, 0x2116);
  MrvSetPPU(0x7F, 0x2117);
  MrvSetPPU(0x11, 0x2118);
  // With bit 7 of $2115 set, the low byte write leaves the address alone, so both halves reach the
  // same word.
  EXPECT_EQ(PPU.vram_address, 0x7FFF);
  MrvSetPPU(0x22, 0x2119);
  EXPECT_EQ(Memory.vram[0xFFFE], 0x11);
  EXPECT_EQ(Memory.vram[0xFFFF], 0x22);
  // The address is not cut to 15 bits when it steps, though the bytes it selects stay inside the
  // 64 KB.
  EXPECT_EQ(PPU.vram_address, 0x8000);
  MrvSetPPU(0xFF, 0x2116);
  MrvSetPPU(0xFF, 0x2117);
  // $FFFF x 2 + 1 is $1FFFF, which wraps to byte $FFFF. The step then overflows the 16-bit address
  // to 0.
  MrvSetPPU(0x33, 0x2119);  // word $FFFF: byte address wraps inside VRAM
  EXPECT_EQ(Memory.vram[0xFFFF], 0x33);
  EXPECT_EQ(PPU.vram_address, 0x0000);
}

TEST_F(PpuWrite, OamLowTableWordsDecodeSprites) {
  MrvSetPPU(0x02, 0x2102);  // word 2: sprite 1, first word
  MrvSetPPU(0x00, 0x2103);
  MrvSetPPU(0x40, 0x2104);
  EXPECT_EQ(PPU.oam[4], 0);  // nothing lands before the second byte
  MrvSetPPU(0x50, 0x2104);
  EXPECT_EQ(PPU.oam[4], 0x40);
  EXPECT_EQ(PPU.oam[5], 0x50);
  EXPECT_EQ(PPU.sprite_table[1].x_pos, 0x40);
  EXPECT_EQ(PPU.sprite_table[1].y_pos, 0x50);
  // No new address is needed: the finished pair moved it on to word 3, the sprite's second word.
  MrvSetPPU(0x23, 0x2104);
  MrvSetPPU(0xFB, 0x2104);  // v h pp ccc t: 1 1 11 101 1
  // A reference into the table, so the checks after the later writes see the updated entry.
  const SpriteEntry &s = PPU.sprite_table[1];
  EXPECT_EQ(s.tile_number, 0x123);
  EXPECT_EQ(s.palette, 5);
  EXPECT_EQ(s.priority_level, 3);
  EXPECT_EQ(s.h_flip, 1);
  EXPECT_EQ(s.v_flip, 1);
  EXPECT_EQ(PPU.oam_address, 4);

  // Rewriting the same word changes nothing and draws nothing.
  MrvSetPPU(0x02, 0x2102);
  PendLine();
  MrvSetPPU(0x40, 0x2104);
  MrvSetPPU(0x50, 0x2104);
  EXPECT_FALSE(Flushed());
  // The address stepped over the unchanged word as well, so this pair reaches word 3. $FA differs
  // from $FB just in bit 0, the ninth tile bit, which takes the tile from $123 to $023.
  MrvSetPPU(0x23, 0x2104);
  MrvSetPPU(0xFA, 0x2104);
  EXPECT_TRUE(Flushed());
  EXPECT_EQ(s.v_flip, 1);
  EXPECT_EQ(s.tile_number, 0x023);
}

TEST_F(PpuWrite, OamAddressRunsIntoTheHighTableAndWraps) {
  MrvSetPPU(0xFF, 0x2102);
  MrvSetPPU(0x34, 0x2104);
  MrvSetPPU(0x12, 0x2104);
  EXPECT_EQ(PPU.sprite_table[127].tile_number, 0x34);
  EXPECT_EQ(PPU.sprite_table[127].palette, 1);
  EXPECT_EQ(PPU.oam_address, 0x100);
  // A known low part shows that the high table supplies bit 8 alone and keeps the rest: $12
  // becomes $12 - 256.
  PPU.sprite_table[1].x_pos = 0x12;
  // High-table bytes take effect one at a time, without waiting for a pair, while the address
  // moves on after the second. The size bit is stored where it stood in the byte, hence $02 for
  // sprite 0 and $80 for sprite 3.
  MrvSetPPU(0xC6, 0x2104);  // (size, X bit 8) per sprite 3..0: 11 00 01 10
  EXPECT_EQ(PPU.oam[512], 0xC6);
  EXPECT_EQ(PPU.sprite_table[0].x_pos, 0);
  EXPECT_EQ(PPU.sprite_table[0].large, 0x02);
  EXPECT_EQ(PPU.sprite_table[1].x_pos, -256 + 0x12);
  EXPECT_EQ(PPU.sprite_table[1].large, 0);
  EXPECT_EQ(PPU.sprite_table[2].x_pos, 0);
  EXPECT_EQ(PPU.sprite_table[2].large, 0);
  EXPECT_EQ(PPU.sprite_table[3].x_pos, -256);
  EXPECT_EQ(PPU.sprite_table[3].large, 0x80);
  EXPECT_EQ(PPU.oam_address, 0x100);
  MrvSetPPU(0x01, 0x2104);
  EXPECT_EQ(PPU.oam[513], 0x01);
  EXPECT_EQ(PPU.oam_address, 0x101);

  // Only bits 0-3 select the high-table word: $110 is $100 again.
  MrvSetPPU(0x10, 0x2102);
  MrvSetPPU(0x01, 0x2103);
  EXPECT_EQ(PPU.oam_address, 0x110);
  MrvSetPPU(0x00, 0x2104);
  EXPECT_EQ(PPU.oam[512], 0x00);
  // Clearing bit 8 brings back the plain $12, so no low bits were lost on the way.
  EXPECT_EQ(PPU.sprite_table[1].x_pos, 0x12);

  // $2103 still holds 1, so this is word $1FF. Its low four bits give word 15 of the high table,
  // bytes 542 and 543, and the step after it wraps to 0.
  MrvSetPPU(0xFF, 0x2102);
  MrvSetPPU(0xAA, 0x2104);
  MrvSetPPU(0xBB, 0x2104);
  EXPECT_EQ(PPU.oam[543], 0xBB);
  EXPECT_EQ(PPU.oam_address, 0);
}

TEST_F(PpuWrite, OamIndicesFromASavedStateStayInTheTable) {
  // Bit 8 is clear, so the low table is used with the low byte alone: word $FE is bytes $1FC and
  // $1FD.
  PPU.oam_address = 0xFEFE;  // high-table bit clear, stray bits above it
  PPU.oam_byte_flip = 0;
  MrvSetPPU(0x11, 0x2104);
  MrvSetPPU(0x22, 0x2104);
  EXPECT_EQ(PPU.oam[0x1FC], 0x11);
  EXPECT_EQ(PPU.oam[0x1FD], 0x22);
  PPU.oam_address = 0xFFFF;
  // An odd flip means the second byte of the word is due, so $33 goes to 512 + 15 x 2 + 1 = 543.
  PPU.oam_byte_flip = 1;
  MrvSetPPU(0x33, 0x2104);
  EXPECT_EQ(PPU.oam[543], 0x33);
}

TEST_F(PpuWrite, PriorityRotationFollowsTheOamAddress) {
  MrvSetPPU(0x80, 0x2103);
  EXPECT_EQ(PPU.oam_priority_rotation, 1);
  IPPU.obj_changed = 0;
  // With rotation on, the first sprite is the word address halved: $0A gives 5. A change of it
  // must also mark the sprites for a new evaluation.
  MrvSetPPU(0x0A, 0x2102);
  EXPECT_EQ(PPU.first_sprite, 5);
  EXPECT_EQ(IPPU.obj_changed, 1);
  EXPECT_EQ(PPU.oam_byte_flip, 2);
  EXPECT_EQ(PPU.oam_address_reload, 0x0A);
  // ($10A >> 1) & $7F is $85 & $7F = 5, the same sprite as in the low table.
  MrvSetPPU(0x81, 0x2103);  // high table: (address >> 1) & $7F
  EXPECT_EQ(PPU.oam_address, 0x10A);
  EXPECT_EQ(PPU.first_sprite, 5);
  EXPECT_EQ(PPU.oam_byte_flip, 0);

  // With this fix set, the same bit 7 that turned rotation on above turns it off.
  SNESGameFixes.invert_oam_priority_bit = 1;
  MrvSetPPU(0x80, 0x2103);
  EXPECT_EQ(PPU.oam_priority_rotation, 0);
}

TEST_F(PpuWrite, CgramPairsAndBrightness) {
  MrvSetPPU(0x0F, 0x2100);
  MrvSetPPU(0x10, 0x2121);
  PendLine();
  // The first byte of a pair already flushes when it changes the colour, but the address waits for
  // the second.
  MrvSetPPU(0xFF, 0x2122);
  EXPECT_TRUE(Flushed());
  EXPECT_EQ(PPU.cgram_address, 0x10);
  MrvSetPPU(0xFF, 0x2122);
  EXPECT_EQ(PPU.cgram[0x10], 0x7FFF);
  EXPECT_EQ(PPU.cgram_address, 0x11);
  EXPECT_EQ(IPPU.screen_colours[0x10], GFX.build_pixel(31, 31, 31));

  MrvSetPPU(0x10, 0x2121);
  MrvSetPPU(0x00, 0x2100);  // brightness 0 against the recorded $0F
  // The table follows the brightness when lines are drawn, not at every write.
  PendLine();
  // Drawing the pending line is what applies brightness 0 to the colour table.
  MrvUpdateScreen();
  EXPECT_EQ(IPPU.screen_colours[0x10], GFX.build_pixel(0, 0, 0));
  MrvSetPPU(0x08, 0x2100);
  PendLine();
  MrvSetPPU(0xFF, 0x2122);  // same bytes: no flush, the address still steps
  MrvSetPPU(0x7F, 0x2122);
  EXPECT_FALSE(Flushed());
  EXPECT_EQ(PPU.cgram_address, 0x11);
  // At brightness 8 a red of 31 comes out as 17, about 31 x 8 / 15.
  MrvSetPPU(0x1F, 0x2122);  // red 31
  MrvSetPPU(0x00, 0x2122);
  EXPECT_EQ(PPU.cgram[0x11], 0x001F);
  EXPECT_EQ(IPPU.red[0x11], 17u);
  EXPECT_EQ(IPPU.screen_colours[0x11], GFX.build_pixel(17, 0, 0));

  // A $2121 write restarts the pair.
  MrvSetPPU(0x20, 0x2121);
  MrvSetPPU(0x05, 0x2122);
  // The address write drops the half-finished pair, so $06 becomes the low byte of colour $21 and
  // not the high byte of $20.
  MrvSetPPU(0x21, 0x2121);
  MrvSetPPU(0x06, 0x2122);
  EXPECT_EQ(PPU.cgram_write_high, 1);
  EXPECT_EQ(PPU.cgram[0x20] & 0xFF, 0x05);
  EXPECT_EQ(PPU.cgram[0x21] & 0xFF, 0x06);
}

TEST_F(PpuWrite, WorkRamPort) {
  MrvSetPPU(0xFF, 0x2181);
  MrvSetPPU(0xFF, 0x2182);
  // Just bit 0 of $2183 counts, so $03 gives the 17-bit address $1FFFF. The write through $2180
  // then steps it past the end and back to 0.
  MrvSetPPU(0x03, 0x2183);
  EXPECT_EQ(PPU.wram_address, 0x1FFFFu);
  MrvSetPPU(0x77, 0x2180);
  EXPECT_EQ(Memory.work_ram[0x1FFFF], 0x77);
  EXPECT_EQ(PPU.wram_address, 0u);
  // Replaces the middle byte alone.
  MrvSetPPU(0x12, 0x2182);
  EXPECT_EQ(PPU.wram_address, 0x1200u);
  // A saved state may hold any address: it is used inside work RAM.
  PPU.wram_address = 0xFFFFFFFF;
  MrvSetPPU(0x66, 0x2180);
  EXPECT_EQ(Memory.work_ram[0x1FFFF], 0x66);
  EXPECT_EQ(PPU.wram_address, 0u);
}

TEST_F(PpuWrite, ScreenModeRegister) {
  PendLine();
  MrvSetPPU(0x04, 0x2133);  // only the 239-line bit: height changes, nothing is drawn
  EXPECT_EQ(PPU.screen_height, 239);
  EXPECT_EQ(IPPU.rendered_height, 239u);
  EXPECT_FALSE(Flushed());
  IPPU.double_height = 1;
  IPPU.obj_changed = 0;
  // $06 differs from the recorded $04 in bit 1, which affects the sprites, so this write flushes.
  // Doubling makes the height 2 x 239 = 478.
  MrvSetPPU(0x06, 0x2133);
  EXPECT_TRUE(Flushed());
  EXPECT_EQ(IPPU.rendered_height, 478u);
  EXPECT_EQ(IPPU.obj_changed, 1);
  EXPECT_EQ(IPPU.interlace, 0);  // mode 0: no interlace
  MrvSetPPU(0x05, 0x2105);
  // Interlace comes on here, with bit 0 set while mode 5 is active.
  MrvSetPPU(0x07, 0x2133);
  EXPECT_EQ(IPPU.interlace, 1);
  MrvSetPPU(0x00, 0x2133);
  EXPECT_EQ(PPU.screen_height, 224);
  EXPECT_EQ(IPPU.interlace, 0);
}

TEST_F(PpuWrite, SoundPortsReachSoundRam) {
  std::vector<uint8> ram(0x10000);
  uint8 *saved = IAPU.ram;
  // A local buffer stands in for sound RAM. The checks below use EXPECT, which carries on after a
  // failure, so the old pointer is put back before the buffer is freed.
  IAPU.ram = ram.data();
  IAPU.idle_counter = 0;
  MrvSetPPU(0x9A, 0x2141);
  // The low two address bits choose the port, so $217F is port 3 and lands in $F7, as $2141 is
  // port 1 and lands in $F5.
  MrvSetPPU(0x9B, 0x217F);
  EXPECT_EQ(ram[0xF5], 0x9A);
  EXPECT_EQ(ram[0xF7], 0x9B);
  EXPECT_EQ(Reg(0x2141), 0x9A);
  EXPECT_EQ(IAPU.idle_counter, 2u);
  EXPECT_EQ(IAPU.executing, Settings.sound_cpu_enabled);
  IAPU.ram = saved;
}

TEST_F(PpuWrite, RecordingRules) {
  MrvSetPPU(0x99, 0x2137);  // read-only ports record nothing
  EXPECT_EQ(Reg(0x2137), 0);
  MrvSetPPU(0x99, 0x2050);
  EXPECT_EQ(Reg(0x2050), 0x99);
  MrvSetPPU(0x98, 0x3000);  // no SuperFX: not even recorded
  // $30 is what the register space held before the write.
  EXPECT_EQ(Reg(0x3000), 0x30);
  MrvSetPPU(0x97, 0x2200);
  EXPECT_EQ(Reg(0x2200), 0x97);
  MrvSetPPU(0x96, 0x21FF);
  EXPECT_EQ(Reg(0x21FF), 0x96);
}

}  // namespace
