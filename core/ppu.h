// The picture unit as the rest of the machine sees it: the decoded register state (PPU), the
// emulator's own picture bookkeeping (IPPU), and the register and controller port handlers.
#pragma once

#include <atomic>

#include "core/port.h"

// One background layer's register state.
struct BgLayer {
  uint16 map_base;   // tile map word address: ($2107+n & $7C) << 8
  uint16 v_offset;   // vertical scroll
  uint16 h_offset;   // horizontal scroll
  uint8 big_tiles;   // 1 = 16x16 tiles
  uint16 tile_base;  // character data word address
  uint16 map_size;   // 0 32x32, 1 64x32, 2 32x64, 3 64x64 tiles
};

// One sprite, decoded from the OAM image as its bytes are written.
struct SpriteEntry {
  int16 x_pos;         // -256..255
  uint16 y_pos;        // 0..255
  uint16 tile_number;  // 9 bits; bit 8 selects the second sprite table
  uint8 v_flip;
  uint8 h_flip;
  uint8 priority_level;  // 0..3
  uint8 palette;         // 0..7
  uint8 large;           // the size bit left in place (0x02, 0x08, 0x20 or 0x80); non-zero = large
};

// Window bands of one screen: per layer (BG1-4, sprites, colour window) up to six half-open
// pixel ranges [left, right). Built by the clip code, kept here because IPPU holds two of them.
struct ClipBands {
  uint32 band_count[6];
  uint32 band_left[6][6];   // [band][layer]
  uint32 band_right[6][6];  // [band][layer]
};

struct PpuState {
  uint8 bg_mode;
  uint8 bg3_first;
  uint8 brightness;
  uint8 vram_step_on_high;
  uint8 vram_step;
  uint16 vram_address;
  uint16 vram_remap_mask;  // survives resets
  uint16 vram_remap_count;
  uint16 vram_remap_shift;
  BgLayer bg_layers[4];
  uint8 cgram_write_high;
  uint16 cgram[256];
  uint8 first_sprite;
  SpriteEntry sprite_table[128];
  uint8 oam_priority_rotation;
  uint16 oam_address;
  uint8 oam_byte_flip;
  uint16 oam_spare_word;
  uint16 irq_v_position;
  uint16 irq_h_position;
  uint16 v_counter_latch;
  uint16 h_counter_latch;
  uint8 h_latch_high_next;
  uint8 v_latch_high_next;
  uint8 counters_latched;
  int16 m7_a;
  int16 m7_b;
  int16 m7_c;
  int16 m7_d;
  int16 m7_centre_x;
  int16 m7_centre_y;
  uint8 serial_pos_port1;
  uint8 serial_pos_port2;
  uint8 cgram_address;
  uint8 fixed_red;
  uint8 fixed_green;
  uint8 fixed_blue;
  uint16 oam_address_reload;
  uint16 screen_height;
  uint32 wram_address;
  uint8 layers_hidden;
  uint8 forced_blank;
  uint8 obj_size_select;
  uint16 obj_tile_base;
  uint8 oam_spare_byte;
  uint8 oam[544];  // 512-byte low table, 32-byte high table
  uint8 v_irq_enabled;
  uint8 h_irq_enabled;
  int16 h_irq_cycle;
  uint8 mosaic_size;
  uint8 bg_mosaic[4];
  uint8 m7_h_flip;
  uint8 m7_v_flip;
  uint8 m7_repeat;
  uint8 window1_left;
  uint8 window1_right;
  uint8 window2_left;
  uint8 window2_right;
  uint8 window_logic[6];  // per layer: BG1-4, sprites, colour window
  uint8 window1_enabled[6];
  uint8 window2_enabled[6];
  uint8 window1_inside[6];
  uint8 window2_inside[6];
  uint8 clip_dirty;
  uint8 cgram_read_high;
  uint16 obj_table2_gap;
  uint8 product_dirty;
  uint8 serial_pos_multitap;
  uint8 mouse_speed[2];
  uint16 oam_write_latch;
  uint8 scroll_write_latch;
  uint8 ppu1_open_bus;
};

struct PpuInternal {
  uint8 colours_changed;
  uint8 hdma_channels;
  uint8 hdma_started;
  uint8 max_brightness;
  uint8 frame_blank;
  uint8 obj_changed;
  uint8 render_this_frame;
  uint8 direct_colours_dirty;
  uint32 frame_count;
  uint32 rendered_count;
  uint32 rendered_rate;
  uint32 skipped_frames;
  uint32 frame_skip_count;
  uint8 *tile_cache[3];   // 2, 4 and 8 bits per pixel; owned by Memory
  uint8 *tile_cached[3];  // per-tile state bytes: 4096, 2048 and 1024
  uint8 vram_read_fresh;
  uint8 double_height;
  uint8 interlace;
  uint8 double_width;
  uint32 rendered_height;
  uint32 rendered_width;
  uint32 red[256];
  uint32 green[256];
  uint32 blue[256];
  const uint8 *brightness_row;  // row PPU.brightness of mul_brightness
  // screen_colours (and red, green, blue) are for an older brightness: MrvRefreshColours
  // brings them up to date before the next lines are drawn.
  uint8 colours_stale;
  uint16 screen_colours[256];
  int32 previous_line;
  int32 current_line;
  // The window thread's controller menu reads and steps this one.
  std::atomic<int32> controller_mode;
  uint32 pad_words[5];
  uint32 mouse_report[2];
  int32 prev_mouse_x[2];
  int32 prev_mouse_y[2];
  ClipBands clip_bands[2];  // [0] main screen, [1] sub screen
};

extern PpuState PPU;
extern PpuInternal IPPU;

// [b][c] = c x b / 15 rounded half up.
extern const uint8 mul_brightness[16][32];
// High byte of a sprite's X position from its X bit 8.
extern const uint16 SignExtend[2];

// Justifier stream state.
extern uint32 justifiers;
extern uint8 in_bit;
extern uint8 last_p1;

// Resets and brightness.
void MrvResetPPU();
void MrvSoftResetPPU();
// Rebuilds the colour table from CGRAM at the current brightness.
void MrvFixColourBrightness();
// Brings a stale colour table up to date, from a copy kept per brightness where CGRAM has not
// changed since.
void MrvRefreshColours();

// Register handlers: $2000-$3FFF (PPU side) and $4000-$5FFF (CPU side), bank already dropped.
void MrvSetPPU(uint8 byte, uint16 address);
uint8 MrvGetPPU(uint16 address);
void MrvSetCPU(uint8 byte, uint16 address);
uint8 MrvGetCPU(uint16 address);

// Port data steps shared by the register writes and the DMA fast paths.
void MrvOAMDataWrite(uint8 byte);    // one $2104 byte
void MrvCGRAMDataWrite(uint8 byte);  // one $2122 byte
// VRAM word address after the $2115 remap of `address`.
uint16 MrvTranslateVRAMAddress(uint16 address);

// The counter latch of $2137 and a falling $4201 bit 7.
void MrvLatchCounters();

// Controller ports.
void MrvUpdateJoypads();
void MrvNextController();
void MrvProcessMouse(int which);
void ProcessSuperScope();
// What MrvProcessMouse and ProcessSuperScope do once the host has given a position.
void MrvMouseMoved(int which, int32 x, int32 y, uint32 buttons);
void MrvSuperScopeAimed(int32 x, int32 y, uint32 buttons);
void MrvUpdateJustifiers();
uint8 MrvReadSerialPort1();  // $4016
uint8 MrvReadSerialPort2();  // $4017
