// The values a saved state sets, brought into the ranges their registers can give. A file is
// outside data: the picture, the DMA and the chips use many of these fields as addresses or
// table indexes without a further mask, as they may for values only the registers produce.
#include <algorithm>

#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/ppu.h"
#include "state/freeze_reader.h"

namespace {

uint8 Flag(uint8 v) { return v ? 1 : 0; }

void KeepPPUInRange() {
  PpuState &p = PPU;
  p.bg_mode &= 7;
  p.bg3_first = Flag(p.bg3_first);
  p.brightness &= 15;
  p.vram_step_on_high = Flag(p.vram_step_on_high);
  if (p.vram_step != 1 && p.vram_step != 32 && p.vram_step != 128) p.vram_step = 1;
  // The remap's count, mask and shift come as one of three sets ($2115 bits 2-3).
  switch (p.vram_remap_count) {
    case 32: p.vram_remap_mask = 0xFF; p.vram_remap_shift = 5; break;
    case 64: p.vram_remap_mask = 0x1FF; p.vram_remap_shift = 6; break;
    case 128: p.vram_remap_mask = 0x3FF; p.vram_remap_shift = 7; break;
    default: p.vram_remap_count = 0; break;
  }
  for (BgLayer &bg : p.bg_layers) {
    bg.map_base &= 0x7C00;
    bg.tile_base &= 0x7000;
    bg.map_size &= 3;
    bg.big_tiles = Flag(bg.big_tiles);
  }
  p.cgram_write_high = Flag(p.cgram_write_high);
  p.cgram_read_high = Flag(p.cgram_read_high);
  for (uint16 &c : p.cgram) c &= 0x7FFF;
  p.first_sprite &= 0x7F;
  for (int s = 0; s < 128; s++) {
    SpriteEntry &e = p.sprite_table[s];
    // Nine bits of X, sign-extended from the high table's bit.
    e.x_pos = static_cast<int16>((e.x_pos & 0xFF) | ((e.x_pos & 0x100) ? 0xFF00 : 0));
    e.y_pos &= 0xFF;
    e.tile_number &= 0x1FF;
    e.v_flip = Flag(e.v_flip);
    e.h_flip = Flag(e.h_flip);
    e.priority_level &= 3;
    e.palette &= 7;
    e.large &= static_cast<uint8>(2 << (2 * (s & 3)));
  }
  p.oam_priority_rotation = Flag(p.oam_priority_rotation);
  p.oam_address &= 0x1FF;
  p.oam_address_reload &= 0x1FF;
  p.oam_byte_flip &= 3;
  p.irq_v_position &= 0x1FF;
  p.irq_h_position &= 0x1FF;
  p.v_counter_latch &= 0x1FF;
  p.h_counter_latch &= 0x1FF;
  p.h_latch_high_next = Flag(p.h_latch_high_next);
  p.v_latch_high_next = Flag(p.v_latch_high_next);
  p.counters_latched = Flag(p.counters_latched);
  p.fixed_red &= 0x1F;
  p.fixed_green &= 0x1F;
  p.fixed_blue &= 0x1F;
  p.wram_address &= 0x1FFFF;
  p.forced_blank = Flag(p.forced_blank);
  p.obj_table2_gap &= 0x6000;
  p.obj_size_select &= 7;
  p.obj_tile_base &= 0xC000;
  p.v_irq_enabled = Flag(p.v_irq_enabled);
  p.h_irq_enabled = Flag(p.h_irq_enabled);
  // The H-timer's cycle follows from its position, as the $4207/$4208 writes compute it.
  if (p.h_irq_enabled) {
    int32 h = static_cast<int16>(static_cast<int32>(p.irq_h_position) * Settings.cycles_per_line / 342);
    if (h == Settings.cycles_per_line || h == Settings.hblank_start_cycle) h--;
    p.h_irq_cycle = static_cast<int16>(h);
  }
  if (p.mosaic_size > 16) p.mosaic_size = 16;  // 1-16 from $2106; 0 after a reset
  for (uint8 &m : p.bg_mosaic) m = Flag(m);
  p.m7_h_flip = Flag(p.m7_h_flip);
  p.m7_v_flip = Flag(p.m7_v_flip);
  p.m7_repeat &= 3;
  if (p.m7_repeat == 1) p.m7_repeat = 0;
  for (int i = 0; i < 6; i++) {
    p.window_logic[i] &= 3;
    p.window1_enabled[i] = Flag(p.window1_enabled[i]);
    p.window2_enabled[i] = Flag(p.window2_enabled[i]);
    p.window1_inside[i] = Flag(p.window1_inside[i]);
    p.window2_inside[i] = Flag(p.window2_inside[i]);
  }
  p.clip_dirty = 1;
  p.product_dirty = Flag(p.product_dirty);
  for (uint8 &m : p.mouse_speed)
    if (m > 2) m = 0;
}

void KeepDMAInRange() {
  for (DmaChannel &d : DMA) {
    d.b_to_a = Flag(d.b_to_a);
    d.a_fixed = Flag(d.a_fixed);
    d.a_decrement = Flag(d.a_decrement);
    d.transfer_mode &= 7;
    d.hdma_indirect = Flag(d.hdma_indirect);
    d.first_line_only = Flag(d.first_line_only);
    // An entry's line count is 1-127, or 128 for the $80 byte; 0 reads the next entry.
    if (d.line_count > 128) d.line_count &= 0x7F;
    d.first_line = Flag(d.first_line);
  }
}

}  // namespace

void MrvKeepLoadedStateInRange() {
  KeepPPUInRange();
  KeepDMAInRange();
  // A line past the frame's last is wrapped by the line counter itself; the bits above any
  // line number never occur.
  if (CPU.scanline >= (Settings.pal ? 312u : 262u)) CPU.scanline = 0;
}
