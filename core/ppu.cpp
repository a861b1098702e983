// PPU records, resets and the PPU-side register writes ($2000-$3FFF).
#include "core/ppu.h"

#include <cstring>

#include "chips/sa1.h"
#include "chips/srtc.h"
#include "chips/fxemu.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "gfx/gfx.h"
#include "sound/apu.h"

// Turns byte writes to the picture registers into decoded state: PPU holds the machine's
// registers, IPPU the data derived from them, and the raw byte goes into the register image,
// against which many later writes are compared. Drawing is lazy, so a handler whose change would
// alter lines already recorded calls Flush first and changes state afterwards. Colours are lazy
// too: a brightness write only marks the colour table stale, and MrvRefreshColours later copies or
// rebuilds it. Sprite and palette bytes arrive through two-byte sequences whose half-way position
// is kept in PPU between calls. A reset must give both records their starting values before any
// write is handled.
PpuState PPU;
PpuInternal IPPU;

// c x b / 15, rounded half up.
const uint8 mul_brightness[16][32] = {
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},  // 0
    { 0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  1,
      1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  2,  2,  2,  2},  // 1
    { 0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,
      2,  2,  2,  3,  3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  4},  // 2
    { 0,  0,  0,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  3,  3,  3,
      3,  3,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  6,  6,  6,  6},  // 3
    { 0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,
      4,  5,  5,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8},  // 4
    { 0,  0,  1,  1,  1,  2,  2,  2,  3,  3,  3,  4,  4,  4,  5,  5,
      5,  6,  6,  6,  7,  7,  7,  8,  8,  8,  9,  9,  9, 10, 10, 10},  // 5
    { 0,  0,  1,  1,  2,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,
      6,  7,  7,  8,  8,  8,  9,  9, 10, 10, 10, 11, 11, 12, 12, 12},  // 6
    { 0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,
      7,  8,  8,  9,  9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 14},  // 7
    { 0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,
      9,  9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 17},  // 8
    { 0,  1,  1,  2,  2,  3,  4,  4,  5,  5,  6,  7,  7,  8,  8,  9,
     10, 10, 11, 11, 12, 13, 13, 14, 14, 15, 16, 16, 17, 17, 18, 19},  // 9
    { 0,  1,  1,  2,  3,  3,  4,  5,  5,  6,  7,  7,  8,  9,  9, 10,
     11, 11, 12, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19, 19, 20, 21},  // 10
    { 0,  1,  1,  2,  3,  4,  4,  5,  6,  7,  7,  8,  9, 10, 10, 11,
     12, 12, 13, 14, 15, 15, 16, 17, 18, 18, 19, 20, 21, 21, 22, 23},  // 11
    { 0,  1,  2,  2,  3,  4,  5,  6,  6,  7,  8,  9, 10, 10, 11, 12,
     13, 14, 14, 15, 16, 17, 18, 18, 19, 20, 21, 22, 22, 23, 24, 25},  // 12
    { 0,  1,  2,  3,  3,  4,  5,  6,  7,  8,  9, 10, 10, 11, 12, 13,
     14, 15, 16, 16, 17, 18, 19, 20, 21, 22, 23, 23, 24, 25, 26, 27},  // 13
    { 0,  1,  2,  3,  4,  5,  6,  7,  7,  8,  9, 10, 11, 12, 13, 14,
     15, 16, 17, 18, 19, 20, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29},  // 14
    { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},  // 15
};

const uint16 SignExtend[2] = {0x0000, 0xFF00};

// Indexed by bits 2-3 of $2115, where entry 0 means no remap. Each count is a power of two and the
// shift is its base-2 logarithm (32 and 5), which the bit arithmetic in MrvTranslateVRAMAddress
// relies on.
static const uint16 kRemapCounts[4] = {0, 32, 64, 128};
static const uint16 kRemapShifts[4] = {0, 5, 6, 7};
// Address steps in words, indexed by the low two bits of $2115; values 2 and 3 both give 128.
static const uint8 kVramSteps[4] = {1, 32, 128, 128};

// The mask folds the address into the first 32 KB of the image, and the result is a reference, so
// a caller can read the old byte and store the new one through it.
static inline uint8 &Reg(uint16 address) { return Memory.register_image[address & 0x7FFF]; }

// Draws the lines recorded so far with the state they were displayed with.
static inline void Flush() {
  // Equal line numbers mean nothing is pending. Call this before changing any field the drawing
  // reads, or the pending lines would be drawn with the new value.
  if (IPPU.previous_line != IPPU.current_line) MrvUpdateScreen();
}

// The row pointer is null between the start of a reset and its colour rebuild; the fallback picks
// the row from the brightness itself, masked to stay inside the 16 rows.
static inline const uint8 *BrightnessRow() {
  return IPPU.brightness_row ? IPPU.brightness_row : mul_brightness[PPU.brightness & 15];
}

// With no pixel builder set the result is 0, so the colour tables can be filled before the
// graphics side has chosen a pixel format.
static inline uint16 BuildPixel(uint32 r, uint32 g, uint32 b) {
  return GFX.build_pixel ? static_cast<uint16>(GFX.build_pixel(r, g, b)) : 0;
}

// The colour tables of the brightness levels shown since CGRAM last changed (bit n: level n).
namespace {
// A full copy of the four colour tables for one brightness level. It lets a program that fades
// back and forth reuse earlier work instead of building 256 pixels again.
struct KeptColours {
  uint32 red[256], green[256], blue[256];
  uint16 colours[256];
};
KeptColours g_kept[16];
// A copy in g_kept may be used only while its bit is set here. Every change to CGRAM must clear
// the whole mask, since one changed entry makes the copies of all 16 levels wrong.
uint32 g_kept_levels = 0;
}  // namespace

// The IPPU tables must already match both the current CGRAM and this level, because they are
// copied without a check. The level must be 0-15, as it indexes g_kept and selects the bit.
static void KeepColours(uint32 level) {
  KeptColours &k = g_kept[level];
  std::memcpy(k.red, IPPU.red, sizeof k.red);
  std::memcpy(k.green, IPPU.green, sizeof k.green);
  std::memcpy(k.blue, IPPU.blue, sizeof k.blue);
  std::memcpy(k.colours, IPPU.screen_colours, sizeof k.colours);
  g_kept_levels |= 1u << level;
}

// Rebuilds all 256 entries at once and leaves the current level as the only kept one. For example,
// at brightness 8 the CGRAM value $03FF has red 31, green 31 and blue 0, which the row turns into
// 17, 17 and 0 before the pixel is built.
void MrvFixColourBrightness() {
  // A saved state may hold any brightness byte; only 0-15 select a row.
  IPPU.brightness_row = mul_brightness[PPU.brightness & 15];
  IPPU.direct_colours_dirty = 1;  // they fade too; a state load changes the brightness here
  IPPU.colours_stale = 0;
  // Whoever calls this may have changed CGRAM behind the port.
  g_kept_levels = 0;
  // Without 16-bit pixels the tables keep their contents and no level is marked as kept; the row
  // pointer and flags above are still brought up to date.
  if (!Settings.sixteen_bit_pixels) return;
  const uint8 *row = IPPU.brightness_row;
  for (int i = 0; i < 256; i++) {
    uint16 c = PPU.cgram[i];
    IPPU.red[i] = row[c & 31];
    IPPU.green[i] = row[(c >> 5) & 31];
    IPPU.blue[i] = row[(c >> 10) & 31];
    IPPU.screen_colours[i] = BuildPixel(IPPU.red[i], IPPU.green[i], IPPU.blue[i]);
  }
  KeepColours(PPU.brightness & 15);
}

// Does nothing unless a brightness write has marked the table stale. It then either copies the
// kept tables of the current level or falls back to a full rebuild, and both ways clear the stale
// flag.
void MrvRefreshColours() {
  if (!IPPU.colours_stale) return;
  const uint32 level = PPU.brightness & 15;
  if (!Settings.sixteen_bit_pixels || !(g_kept_levels & (1u << level))) {
    // MrvFixColourBrightness empties the mask, as it must for callers that changed CGRAM. The mask
    // is therefore saved here and merged back, or each new level in a fade would throw away the
    // copies of the earlier ones.
    const uint32 kept = g_kept_levels;
    MrvFixColourBrightness();
    g_kept_levels |= kept;  // CGRAM has not changed: the other levels still hold
    return;
  }
  const KeptColours &k = g_kept[level];
  std::memcpy(IPPU.red, k.red, sizeof k.red);
  std::memcpy(IPPU.green, k.green, sizeof k.green);
  std::memcpy(IPPU.blue, k.blue, sizeof k.blue);
  std::memcpy(IPPU.screen_colours, k.colours, sizeof k.colours);
  IPPU.brightness_row = mul_brightness[level];
  IPPU.direct_colours_dirty = 1;
  IPPU.colours_stale = 0;
}

// Clears PPU for both kinds of reset, then puts back the few fields that survive. The steps are
// ordered: CGRAM and the cleared brightness must be in place before the colour rebuild, and the
// controller and mouse calls come after the fields they work on are set.
static void ResetPPU(bool hard) {
  // Kept across a soft reset: where the controller reads stand and what they read.
  const uint8 serial1 = PPU.serial_pos_port1;
  const uint8 serial2 = PPU.serial_pos_port2;
  const uint8 serial_tap = PPU.serial_pos_multitap;
  const uint16 remap_mask = PPU.vram_remap_mask;

  std::memset(&PPU, 0, sizeof(PPU));
  PPU.vram_remap_mask = remap_mask;
  if (!hard) {
    PPU.serial_pos_port1 = serial1;
    PPU.serial_pos_port2 = serial2;
    PPU.serial_pos_multitap = serial_tap;
  }
  PPU.vram_step = 1;
  PPU.screen_height = 224;
  PPU.forced_blank = 1;
  PPU.window1_left = 1;
  // Left edges of 1 with right edges of 0 make both windows empty, since the left edge lies beyond
  // the right one.
  PPU.window2_left = 1;
  for (int i = 0; i < 6; i++) {
    PPU.window1_inside[i] = 1;
    PPU.window2_inside[i] = 1;
  }
  PPU.clip_dirty = 1;
  PPU.h_irq_cycle = static_cast<int16>(Settings.cycles_per_line + 1);
  // Start palette made from the index bits: three for red, three for green, the top one for blue,
  // each moved to the high end of its 5-bit field. Index $FF gives red 28, green 28 and blue 16.
  for (int i = 0; i < 256; i++) {
    uint32 r = (i & 7) << 2;
    uint32 g = (i >> 1) & 0x1C;
    uint32 b = (i >> 3) & 0x10;
    PPU.cgram[i] = static_cast<uint16>(r | (g << 5) | (b << 10));
    IPPU.red[i] = r;
    IPPU.green[i] = g;
    IPPU.blue[i] = b;
  }

  IPPU.colours_changed = 1;
  IPPU.obj_changed = 1;
  IPPU.render_this_frame = 1;
  IPPU.direct_colours_dirty = 1;
  IPPU.hdma_channels = 0;
  IPPU.hdma_started = 0;
  IPPU.max_brightness = 0;
  IPPU.frame_blank = 0;
  IPPU.frame_count = 0;
  IPPU.rendered_count = 0;
  IPPU.rendered_rate = 0;
  IPPU.skipped_frames = 0;
  IPPU.frame_skip_count = 0;
  static const uint32 kTileStateBytes[3] = {4096, 2048, 1024};
  // Zero marks each tile as not decoded, so it is converted from VRAM again when next needed. The
  // pointers are checked because the cache state belongs to Memory and may not be there yet.
  for (int i = 0; i < 3; i++)
    if (IPPU.tile_cached[i]) std::memset(IPPU.tile_cached[i], 0, kTileStateBytes[i]);
  IPPU.vram_read_fresh = 0;
  IPPU.interlace = 0;
  IPPU.double_width = 0;
  IPPU.double_height = 0;
  IPPU.rendered_width = 256;
  IPPU.rendered_height = 224;
  IPPU.brightness_row = nullptr;
  // This identity table lasts only without 16-bit pixels. With them, the rebuild below overwrites
  // it, and as brightness is 0 after the clear, every colour goes through the all-zero row.
  for (int i = 0; i < 256; i++) IPPU.screen_colours[i] = static_cast<uint16>(i);

  MrvFixColourBrightness();

  // Equal line numbers leave nothing pending, so the first Flush after a reset draws nothing.
  IPPU.current_line = 0;
  IPPU.previous_line = 0;
  // Only a hard reset forgets the pad and mouse state. The mouse starts at 128, 112, the middle of
  // a 256x224 picture.
  if (hard) {
    for (int i = 0; i < 5; i++) IPPU.pad_words[i] = 0;
    for (int i = 0; i < 2; i++) {
      IPPU.mouse_report[i] = 0;
      IPPU.prev_mouse_x[i] = 128;
      IPPU.prev_mouse_y[i] = 112;
    }
  }

  // The mode is set one short of the wanted one because MrvNextController steps it. A
  // start_controller of 0 means no choice was made and uses 6 as the value to step from.
  IPPU.controller_mode = Settings.start_controller ? Settings.start_controller - 1 : 6;
  MrvNextController();

  std::memset(IPPU.clip_bands, 0, sizeof(IPPU.clip_bands));

  if (Settings.mouse_enabled) {
    MrvProcessMouse(0);
    MrvProcessMouse(1);
  }

  if (Memory.register_image) {
    // Fills each 256-byte page with its own page number, so an address nobody has written reads as
    // its high byte: $2345 holds $23. The narrower fills below must come later, since they replace
    // parts of this pattern, and the two $FF bytes must follow the clearing of page $42.
    for (int page = 0; page < 0x80; page++)
      std::memset(Memory.register_image + (page << 8), page, 0x100);
    std::memset(Memory.register_image + 0x2100, 0, 0x100);
    std::memset(Memory.register_image + 0x4200, 0, 0x100);
    std::memset(Memory.register_image + 0x4000, 0, 0x100);
    std::memset(Memory.register_image + 0x1000, 0, 0x1000);
    Memory.register_image[0x4213] = 0xFF;
    Memory.register_image[0x4201] = 0xFF;
  }
}

void MrvResetPPU() { ResetPPU(true); }
void MrvSoftResetPPU() { ResetPPU(false); }

// Rotates the low bits of the address left by three and leaves the rest alone. With count 32, mask
// $FF and shift 5, address $1234 has low part $34: $34 >> 5 gives 1, ($34 & 31) << 3 gives $A0, so
// the result is $12A1. A count of 0 turns the remap off, whatever the mask still holds.
uint16 MrvTranslateVRAMAddress(uint16 address) {
  if (PPU.vram_remap_count == 0) return address;
  const uint16 m = PPU.vram_remap_mask;
  const uint16 low = address & m;
  // The shift is 5-7 unless a saved state says otherwise; keep it a defined shift.
  return static_cast<uint16>((address & ~m) + (low >> (PPU.vram_remap_shift & 15)) +
                             ((low & (PPU.vram_remap_count - 1)) << 3));
}

// Stores one half of a VRAM word; `high` is 0 for the low byte and 1 for the high byte. The remap
// applies to the word address, before it is doubled to a byte address, and the 16-bit mask keeps
// the result inside 64 KB.
static inline void VRAMDataWrite(uint8 byte, uint8 high) {
  IPPU.vram_read_fresh = 1;
  const uint32 a = (MrvTranslateVRAMAddress(PPU.vram_address) * 2u + high) & 0xFFFF;
  Memory.vram[a] = byte;
  // A byte belongs to one tile in each depth, of 16, 32 and 64 bytes, so all three states are
  // dropped. Byte $1234 clears entries $123, $91 and $48.
  IPPU.tile_cached[0][a >> 4] = 0;
  IPPU.tile_cached[1][a >> 5] = 0;
  IPPU.tile_cached[2][a >> 6] = 0;
  // Only the half chosen by $2115 bit 7 moves the address, so a program can write both halves of a
  // word before it advances. The untranslated address is stepped, and it wraps at 16 bits.
  if (PPU.vram_step_on_high == high) PPU.vram_address = static_cast<uint16>(PPU.vram_address + PPU.vram_step);
}

// The two OAM tables behave differently. In the high table (address bit 8 set) each byte is stored
// at once; in the low table the first byte is only latched and the second stores the whole word.
// Bit 0 of oam_byte_flip tells which byte is next. Sprite fields are decoded here, so sprite_table
// always has to be changed together with the raw bytes.
void MrvOAMDataWrite(uint8 byte) {
  if (PPU.oam_address & 0x100) {
    // The mask $10F makes the 32-byte high table repeat: address $110 reaches the same bytes as
    // $100, and the index stays within 512-543.
    const uint32 i = (PPU.oam_address & 0x10F) * 2u + (PPU.oam_byte_flip & 1);
    if (byte != PPU.oam[i]) {
      Flush();
      PPU.oam[i] = byte;
      IPPU.obj_changed = 1;
      // One byte carries two bits for each of four sprites. Byte 3 of the table serves sprites
      // 12-15; with the value $06, sprite 12 gets X bit 8 clear and the large flag, while sprite
      // 13 gets X bit 8 set and is small. A set X bit 8 makes the position negative: low byte $F0
      // becomes -16.
      SpriteEntry *s = &PPU.sprite_table[4 * (i & 31)];
      for (int k = 0; k < 4; k++, s++) {
        s->x_pos = static_cast<int16>((s->x_pos & 0xFF) | SignExtend[(byte >> (2 * k)) & 1]);
        s->large = byte & (2 << (2 * k));
      }
    }
    const uint8 was_second = PPU.oam_byte_flip & 1;
    PPU.oam_byte_flip ^= 1;
    // The address moves on after the second byte of a word and wraps from $1FF to 0.
    if (was_second) PPU.oam_address = (PPU.oam_address + 1) & 0x1FF;
    return;
  }
  if (!(PPU.oam_byte_flip & 1)) {
    PPU.oam_write_latch = static_cast<uint16>((PPU.oam_write_latch & 0xFF00) | byte);
    PPU.oam_byte_flip |= 1;
    return;
  }
  PPU.oam_write_latch = static_cast<uint16>((PPU.oam_write_latch & 0xFF) | (byte << 8));
  // The address can come from a saved state: only its low-table bits index the table here.
  const uint32 word = PPU.oam_address & 0xFF;
  const uint32 j = word * 2;
  const uint8 low = PPU.oam_write_latch & 0xFF;
  if (low != PPU.oam[j] || byte != PPU.oam[j + 1]) {
    Flush();
    PPU.oam[j] = low;
    PPU.oam[j + 1] = byte;
    IPPU.obj_changed = 1;
    // A sprite takes two words, so the word number halved is the sprite and an odd word holds its
    // tile and attributes. Word 5 is the second word of sprite 2.
    SpriteEntry &s = PPU.sprite_table[word >> 1];
    if (j & 2) {
      // Bit 0 of the high byte is bit 8 of the tile number, which is why nine bits are taken from
      // the latched word.
      s.tile_number = PPU.oam_write_latch & 0x1FF;
      s.palette = (byte >> 1) & 7;
      s.priority_level = (byte >> 4) & 3;
      s.h_flip = (byte >> 6) & 1;
      s.v_flip = byte >> 7;
    } else {
      // Only the low half of X is replaced; its high half comes from the high table and must
      // survive this write.
      s.x_pos = static_cast<int16>((s.x_pos & 0xFF00) | low);
      s.y_pos = byte;
    }
  }
  PPU.oam_byte_flip &= ~1;
  PPU.oam_address++;
}

// The low byte is stored at once, and the address advances only after the high byte. A write that
// changes nothing skips the flush but still flips the byte toggle. The stale flag is left alone,
// so if the rest of the table is for an older brightness it is still rebuilt in full later.
void MrvCGRAMDataWrite(uint8 byte) {
  const uint8 a = PPU.cgram_address;
  uint16 c = PPU.cgram[a];
  const bool sixteen = Settings.sixteen_bit_pixels;
  if (PPU.cgram_write_high) {
    // Colours have 15 bits, so bit 7 is dropped before the comparison; otherwise a byte that
    // differs only there would count as a change.
    const uint8 v = byte & 0x7F;
    if (v != (c >> 8)) {
      if (sixteen) Flush();
      IPPU.colours_changed = 1;
      g_kept_levels = 0;
      c = static_cast<uint16>((c & 0xFF) | (v << 8));
      PPU.cgram[a] = c;
      if (sixteen) {
        const uint8 *row = BrightnessRow();
        // The high byte holds blue and the top two bits of green, so red stays as it is. In the
        // low-byte branch it is blue that stays, and green is recomputed in both because its bits
        // span the two bytes.
        IPPU.blue[a] = row[(byte >> 2) & 31];
        IPPU.green[a] = row[(c >> 5) & 31];
        IPPU.screen_colours[a] = BuildPixel(IPPU.red[a], IPPU.green[a], IPPU.blue[a]);
      }
    }
    PPU.cgram_address++;
  } else if (byte != (c & 0xFF)) {
    if (sixteen) Flush();
    g_kept_levels = 0;
    c = static_cast<uint16>((c & 0x7F00) | byte);
    PPU.cgram[a] = c;
    IPPU.colours_changed = 1;
    if (sixteen) {
      const uint8 *row = BrightnessRow();
      IPPU.red[a] = row[byte & 31];
      IPPU.green[a] = row[(c >> 5) & 31];
      IPPU.screen_colours[a] = BuildPixel(IPPU.red[a], IPPU.green[a], IPPU.blue[a]);
    }
  }
  PPU.cgram_write_high ^= 1;
}

static inline void PriorityRotationStep() {
  // Two words make a sprite, so halving the word address gives the first sprite: address $14
  // starts at sprite 10.
  if (PPU.oam_priority_rotation && PPU.first_sprite != (PPU.oam_address >> 1)) {
    PPU.first_sprite = (PPU.oam_address >> 1) & 0x7F;
    IPPU.obj_changed = 1;
  }
}

// Window enables of one pair of layers from the four bits at `shift`.
static inline void WindowEnables(int layer, uint8 bits) {
  // A set bit 0 or 2 inverts the window, so `inside` is stored as its negation; bits 1 and 3
  // enable windows 1 and 2. The value 3 enables window 1 and makes it act outside its edges.
  PPU.window1_inside[layer] = !(bits & 1);
  PPU.window1_enabled[layer] = (bits >> 1) & 1;
  PPU.window2_inside[layer] = !(bits & 4);
  PPU.window2_enabled[layer] = (bits >> 3) & 1;
}

// Each write pushes the previous high byte down: $34 and then $12 leave $1234. The unsigned cast
// matters, since shifting a negative value would fill the new high byte with ones.
static inline void WriteTwice(int16 &reg, uint8 byte) {
  reg = static_cast<int16>((byte << 8) | (static_cast<uint16>(reg) >> 8));
}

// Handles writes above $2183, which may belong to a cartridge chip. SA-1 is tested first and takes
// the whole range for itself, so the later tests apply only to cartridges without it. Writes to
// $3000-$32FF leave no trace when there is no SuperFX.
static void WriteChipWindow(uint8 byte, uint16 address) {
  if (Settings.has_sa1) {
    if (address >= 0x2200 && address <= 0x23FE)
      MrvSetSA1(byte, address);
    else
      Reg(address) = byte;
    return;
  }
  if (address == 0x2801 && Settings.has_srtc) {
    MrvSetSRTC(byte, address);
    Reg(address) = byte;
    return;
  }
  if (address >= 0x3000 && address <= 0x32FF) {
    if (!Settings.has_superfx) return;
    // The image is updated before the chip is told, so the handler finds the new byte already in
    // place.
    Reg(address) = byte;
    if (address <= 0x303F) MrvSuperFXWriteReg(byte, address);
    return;
  }
  Reg(address) = byte;
}

// Most cases compare the new byte with the recorded one and skip a repeat, which saves a flush.
// Ports that act on every write, such as data ports and write-twice registers, must not take that
// shortcut.
void MrvSetPPU(uint8 byte, uint16 address) {
  if (address < 0x2100) {
    Reg(address) = byte;
    return;
  }
  if (address > 0x2183) {
    WriteChipWindow(byte, address);
    return;
  }
  if (address >= 0x2134 && address <= 0x213F) return;  // read-only ports

  // Until the store at the end of the function this still holds the previous byte, and the cases
  // use the difference between the two to see which bits changed.
  uint8 &recorded = Reg(address);
  switch (address) {
    case 0x2100:
      if (byte == recorded) break;
      Flush();
      if ((byte & 0x0F) != PPU.brightness) {
        IPPU.colours_changed = 1;
        IPPU.direct_colours_dirty = 1;
        PPU.brightness = byte & 0x0F;
        // The colour table is rebuilt when lines are drawn, not at every write: a program may
        // write the brightness many times a line.
        IPPU.brightness_row = mul_brightness[PPU.brightness];
        IPPU.colours_stale = 1;
        if (PPU.brightness > IPPU.max_brightness) IPPU.max_brightness = PPU.brightness;
      }
      if ((byte ^ recorded) & 0x80) {
        IPPU.colours_changed = 1;
        PPU.forced_blank = byte >> 7;
      }
      break;
    case 0x2101:
      if (byte == recorded) break;
      Flush();
      PPU.obj_tile_base = static_cast<uint16>((byte & 3) << 14);
      PPU.obj_table2_gap = static_cast<uint16>(((byte >> 3) & 3) << 13);
      PPU.obj_size_select = byte >> 5;
      IPPU.obj_changed = 1;
      break;
    case 0x2102:
      // Bit 8 comes from the last byte written to $2103, not from the current address, which may
      // have advanced since.
      PPU.oam_address = static_cast<uint16>(((Reg(0x2103) & 1) << 8) | byte);
      PPU.oam_byte_flip = 2;
      PPU.oam_spare_byte = 0;
      PPU.oam_address_reload = PPU.oam_address;
      PriorityRotationStep();
      break;
    case 0x2103:
      PPU.oam_address = static_cast<uint16>((PPU.oam_address & 0xFF) | ((byte & 1) << 8));
      // The rotation flag must be set before PriorityRotationStep, which tests it.
      PPU.oam_priority_rotation = (byte >> 7) ^ (SNESGameFixes.invert_oam_priority_bit ? 1 : 0);
      PriorityRotationStep();
      PPU.oam_byte_flip = 0;
      PPU.oam_spare_byte = 0;
      PPU.oam_address_reload = PPU.oam_address;
      break;
    case 0x2104:
      MrvOAMDataWrite(byte);
      break;
    case 0x2105:
      if (byte == recorded) break;
      Flush();
      for (int n = 0; n < 4; n++) PPU.bg_layers[n].big_tiles = (byte >> (4 + n)) & 1;
      PPU.bg_mode = byte & 7;
      PPU.bg3_first = (byte & 0x0F) == 9;
      // Interlace holds only in modes 5 and 6.
      IPPU.interlace = (PPU.bg_mode == 5 || PPU.bg_mode == 6) && (Reg(0x2133) & 1);
      break;
    case 0x2106:
      if (byte == recorded) break;
      Flush();
      PPU.mosaic_size = (byte >> 4) + 1;
      for (int n = 0; n < 4; n++) PPU.bg_mosaic[n] = ((byte >> n) & 1) && PPU.mosaic_size >= 2;
      break;
    case 0x2107:
    case 0x2108:
    case 0x2109:
    case 0x210A: {
      if (byte == recorded) break;
      Flush();
      BgLayer &bg = PPU.bg_layers[address - 0x2107];
      bg.map_size = byte & 3;
      bg.map_base = static_cast<uint16>((byte & 0x7C) << 8);
      break;
    }
    case 0x210B:
    case 0x210C: {
      if (byte == recorded) break;
      Flush();
      const int n = (address - 0x210B) * 2;
      PPU.bg_layers[n].tile_base = static_cast<uint16>((byte & 7) << 12);
      PPU.bg_layers[n + 1].tile_base = static_cast<uint16>(((byte >> 4) & 7) << 12);
      break;
    }
    case 0x210D:
    case 0x210E:
    case 0x210F:
    case 0x2110:
    case 0x2111:
    case 0x2112:
    case 0x2113:
    case 0x2114: {
      BgLayer &bg = PPU.bg_layers[(address - 0x210D) >> 1];
      // All eight scroll ports share one latch that holds the last byte written to any of them.
      // Writing $34 and then $01 to a port gives $0134.
      const uint16 v = static_cast<uint16>((byte << 8) | PPU.scroll_write_latch);
      if ((address - 0x210D) & 1)
        bg.v_offset = v;
      else
        bg.h_offset = v;
      PPU.scroll_write_latch = byte;
      break;
    }
    case 0x2115: {
      PPU.vram_step_on_high = byte >> 7;
      PPU.vram_step = kVramSteps[byte & 3];
      const int i = (byte & 0x0C) >> 2;
      if (i) {
        PPU.vram_step = 1;
        PPU.vram_remap_count = kRemapCounts[i];
        // The mask covers the bits that take part in the rotation: 32 gives $FF, 64 gives $1FF and
        // 128 gives $3FF.
        PPU.vram_remap_mask = static_cast<uint16>(kRemapCounts[i] * 8 - 1);
        PPU.vram_remap_shift = kRemapShifts[i];
      } else {
        PPU.vram_remap_count = 0;
      }
      break;
    }
    case 0x2116:
      PPU.vram_address = static_cast<uint16>((PPU.vram_address & 0xFF00) | byte);
      IPPU.vram_read_fresh = 1;
      break;
    case 0x2117:
      PPU.vram_address = static_cast<uint16>((PPU.vram_address & 0x00FF) | (byte << 8));
      IPPU.vram_read_fresh = 1;
      break;
    case 0x2118:
      VRAMDataWrite(byte, 0);
      break;
    case 0x2119:
      VRAMDataWrite(byte, 1);
      break;
    case 0x211A:
      if (byte == recorded) break;
      Flush();
      PPU.m7_repeat = byte >> 6;
      // Value 1 is folded into 0, so the drawing code has only 0, 2 and 3 to deal with.
      if (PPU.m7_repeat == 1) PPU.m7_repeat = 0;
      PPU.m7_v_flip = (byte >> 1) & 1;
      PPU.m7_h_flip = byte & 1;
      break;
    case 0x211B:
      WriteTwice(PPU.m7_a, byte);
      PPU.product_dirty = 1;
      break;
    case 0x211C:
      WriteTwice(PPU.m7_b, byte);
      PPU.product_dirty = 1;
      break;
    case 0x211D:
      WriteTwice(PPU.m7_c, byte);
      break;
    case 0x211E:
      WriteTwice(PPU.m7_d, byte);
      break;
    case 0x211F:
      WriteTwice(PPU.m7_centre_x, byte);
      break;
    case 0x2120:
      WriteTwice(PPU.m7_centre_y, byte);
      break;
    case 0x2121:
      // Choosing an address also restarts the byte pairs for reading and writing, so the next
      // access begins with the low byte.
      PPU.cgram_write_high = 0;
      PPU.cgram_read_high = 0;
      PPU.cgram_address = byte;
      break;
    case 0x2122:
      MrvCGRAMDataWrite(byte);
      break;
    case 0x2123:
    case 0x2124:
    case 0x2125: {
      if (byte == recorded) break;
      Flush();
      const int layer = (address - 0x2123) * 2;
      WindowEnables(layer, byte & 0x0F);
      WindowEnables(layer + 1, byte >> 4);
      PPU.clip_dirty = 1;
      break;
    }
    case 0x2126:
    case 0x2127:
    case 0x2128:
    case 0x2129:
      if (byte == recorded) break;
      Flush();
      if (address == 0x2126)
        PPU.window1_left = byte;
      else if (address == 0x2127)
        PPU.window1_right = byte;
      else if (address == 0x2128)
        PPU.window2_left = byte;
      else
        PPU.window2_right = byte;
      PPU.clip_dirty = 1;
      break;
    case 0x212A:
      if (byte == recorded) break;
      Flush();
      for (int n = 0; n < 4; n++) PPU.window_logic[n] = (byte >> (2 * n)) & 3;
      PPU.clip_dirty = 1;
      break;
    case 0x212B:
      if (byte == recorded) break;
      Flush();
      PPU.window_logic[4] = byte & 3;
      PPU.window_logic[5] = (byte >> 2) & 3;
      PPU.clip_dirty = 1;
      break;
    case 0x212C:
    case 0x212D:
    case 0x212E:
    case 0x212F:
    case 0x2130:
      if (byte == recorded) break;
      Flush();
      // These registers have no decoded fields here; their value lives only in the register image,
      // which changes after the flush.
      PPU.clip_dirty = 1;
      break;
    case 0x2131:
      if (byte == recorded) break;
      Flush();
      break;
    case 0x2132:
      if (byte == recorded) break;
      Flush();
      // Bits 5-7 choose which components take the 5-bit level, and several may be set at once: $E0
      // clears all three.
      if (byte & 0x80) PPU.fixed_blue = byte & 0x1F;
      if (byte & 0x40) PPU.fixed_green = byte & 0x1F;
      if (byte & 0x20) PPU.fixed_red = byte & 0x1F;
      break;
    case 0x2133:
      if (byte == recorded) break;
      // The height decides which sprites come in from the top.
      if ((byte ^ recorded) & 0x04) IPPU.obj_changed = 1;
      if (byte & 0x04) {
        PPU.screen_height = 239;
        IPPU.rendered_height = IPPU.double_height ? 478 : 239;
      } else {
        PPU.screen_height = 224;
      }
      // Interlace, sprite interlace, pseudo hi-res and EXTBG all change what pending lines show.
      if ((byte ^ recorded) & 0x4B) {
        Flush();
        if ((byte ^ recorded) & 2) IPPU.obj_changed = 1;
        if ((byte ^ recorded) & 8) PPU.clip_dirty = 1;  // pseudo hi-res keeps its own sub bands
        if (PPU.bg_mode == 5 || PPU.bg_mode == 6) IPPU.interlace = byte & 1;
      }
      break;
    case 0x2180:
      // The port walks through 128 KB of work RAM, and the 17-bit mask makes $1FFFF step to 0.
      Memory.work_ram[PPU.wram_address & 0x1FFFF] = byte;
      PPU.wram_address = (PPU.wram_address + 1) & 0x1FFFF;
      break;
    case 0x2181:
      PPU.wram_address = (PPU.wram_address & 0x1FF00) | byte;
      break;
    case 0x2182:
      PPU.wram_address = (PPU.wram_address & 0x100FF) | (byte << 8);
      break;
    case 0x2183:
      PPU.wram_address = (PPU.wram_address & 0xFFFF) | ((byte & 1) << 16);
      break;
    default:
      if (address >= 0x2140 && address <= 0x217F) {
        // The sound CPU reads its input ports from RAM; it catches up before the next
        // instruction. One whole-byte store, as the mixer thread may be reading sound RAM.
        if (IAPU.ram) MrvAPURamSet(0xF4 + (address & 3), byte);
        IAPU.executing = Settings.sound_cpu_enabled;
        IAPU.idle_counter++;
      }
      break;
  }
  recorded = byte;
}
