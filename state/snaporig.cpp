// Saved states of the older "#!kelpar" format (versions 1 to 4). Same container as the current
// format, but each block is a little-endian image of the records of that time, taken field by
// field into today's records. Read only.
//
// Blocks, in order, with the bytes kept of each: NAM 1024, HiR 65 (dropped), CPU 72, REG 16,
// PPU 3124, DMA 192 (eight 24-byte channels), VRA 65536, RAM 131072, SRA 65536, FIL 32768, and
// optionally APU 224, ARE 8, ARA 65536, SOU 66864 (48-byte head, eight 8352-byte voices).
//
// As with the current format the whole file is checked before the machine is touched.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/freeze_reader.h"
#include "state/snapshot.h"

namespace {

// These are upper limits for what is kept of a block, and the offsets used below must stay inside
// them. The sound size is 48 + 8 * 8352 = 66864.
enum : size_t {
  kCPUImage = 72,
  kPPUImage = 3124,
  kDMAImage = 192,
  kAPUImage = 224,
  kSOUImage = 66864,
  kVoiceImage = 8352,
};

// A block image of its kept size: the stored bytes, zeros after them.
struct Image {
  // Fields beyond the end of a short block read as zero, so the restore functions need no length
  // checks of their own. An offset past the kept size is not caught.
  std::vector<uint8> b;
  Image(const FreezeBlockRef &ref, size_t size) : b(size, 0) {
    std::memcpy(b.data(), ref.data, std::min(ref.used, size));
  }
  // Goes from the highest byte down, so bytes 34 12 give 0x12 and then 0x1234. Width may be at
  // most 4.
  uint32 U(size_t off, int width) const {
    uint32 v = 0;
    for (int i = width - 1; i >= 0; i--) v = (v << 8) | b[off + i];
    return v;
  }
  uint8 U8(size_t off) const { return b[off]; }
  uint16 U16(size_t off) const { return static_cast<uint16>(U(off, 2)); }
  uint32 U32(size_t off) const { return U(off, 4); }
  int16 S16(size_t off) const { return static_cast<int16>(U16(off)); }
  int32 S32(size_t off) const { return static_cast<int32>(U32(off)); }
  // Changes the copy, not the file's data; RestorePPU uses it to bring an older version's fields
  // up to date before reading them.
  void Set16(size_t off, uint16 v) {
    b[off] = static_cast<uint8>(v);
    b[off + 1] = static_cast<uint8>(v >> 8);
  }
};

// What Parse found and Commit applies. The block references point into the caller's buffer, which
// must stay alive until Commit returns. The last four are set only when has_sound is true.
struct OrigFile {
  int version = 0;
  // One byte more than the longest name kept; Parse clears it first, so the text always ends in a
  // zero.
  char name[1025];
  FreezeBlockRef cpu, reg, ppu, dma, vram, ram, sram, fil;
  bool has_sound = false;
  FreezeBlockRef apu, are, ara, sou;
};

// Returns 1 when the needed blocks are there, -2 for a version above 4 and -1 for other failures.
// It fills f and the refusal text but leaves the machine alone, so a failure here costs the
// running game nothing.
int Parse(const uint8 *data, size_t length, OrigFile &f) {
  MrvClearStateRefusal();
  if (length < 14 || std::memcmp(data, "#!kelpar", 8) != 0) return -1;
  char version[6];
  // The header is 14 bytes: eight of magic, a separator, then five that atoi reads up to the first
  // non-digit.
  std::memcpy(version, data + 9, 5);
  version[5] = 0;
  f.version = std::atoi(version);
  if (f.version > 4) return -2;

  FreezeCursor c{data, length, 14};
  FreezeBlockRef nam, hir;
  // With the reason cleared, MrvUnfreezeGame goes on to try the other formats. From the CPU block
  // on, a failure keeps its reason and ends the search. HiR is read just to move the cursor past
  // it.
  if (!MrvReadFreezeBlock(c, "NAM", 1024, &nam) || !MrvReadFreezeBlock(c, "HiR", 65, &hir)) {
    MrvClearStateRefusal();  // not a file of this format
    return -1;
  }
  std::memset(f.name, 0, sizeof f.name);
  std::memcpy(f.name, nam.data, nam.used);
  // The cursor moves only past a block that was read, so the blocks must come in this order; one
  // out of place counts as missing.
  if (!MrvReadFreezeBlock(c, "CPU", kCPUImage, &f.cpu) ||
      !MrvReadFreezeBlock(c, "REG", 16, &f.reg) ||
      !MrvReadFreezeBlock(c, "PPU", kPPUImage, &f.ppu) ||
      !MrvReadFreezeBlock(c, "DMA", kDMAImage, &f.dma) ||
      !MrvReadFreezeBlock(c, "VRA", 65536, &f.vram) ||
      !MrvReadFreezeBlock(c, "RAM", 131072, &f.ram) ||
      !MrvReadFreezeBlock(c, "SRA", 65536, &f.sram) ||
      !MrvReadFreezeBlock(c, "FIL", 32768, &f.fil))
    return -1;
  // An absent APU block means a state without sound and is accepted; a damaged one is refused.
  // Once APU is there, the other three sound blocks are required.
  if (!MrvReadOptionalFreezeBlock(c, "APU", kAPUImage, &f.apu, &f.has_sound)) return -1;
  if (f.has_sound && (!MrvReadFreezeBlock(c, "ARE", 8, &f.are) ||
                      !MrvReadFreezeBlock(c, "ARA", 65536, &f.ara) ||
                      !MrvReadFreezeBlock(c, "SOU", kSOUImage, &f.sou)))
    return -1;
  return 1;
}

// Sets fields only. The program counter, banks and status flags take effect when
// MrvRestartCPUAfterLoad runs at the end of Commit.
void RestoreCPU(const OrigFile &f) {
  Image img(f.cpu, kCPUImage);
  // In the other versions these five values are 32 bits wide and sit at offsets 48 to 67. The
  // remaining fields have the same place in all versions.
  if (f.version == 3) {
    // Version 3 kept five values in 16-bit fields.
    CPU.cycles = img.S16(4);
    CPU.next_event = img.S16(6);
    CPU.scanline = img.U16(10);
    CPU.fetch_cycles = img.U16(28);
    CPU.fetch_cycles_word = img.U16(30);
  } else {
    CPU.cycles = img.S32(48);
    CPU.next_event = img.S32(52);
    CPU.scanline = img.U32(56);
    CPU.fetch_cycles = img.S32(60);
    CPU.fetch_cycles_word = img.S32(64);
  }
  CPU.run_flags = img.U32(0);
  CPU.branch_skip_pending = img.U8(12);
  CPU.nmi_raised = img.U8(13);
  CPU.irq_sources = img.U8(14);
  CPU.in_wai = img.U8(15);
  CPU.next_event_kind = img.U8(17);
  CPU.fastrom_cycles = img.U16(32);
  // A stored speed other than 6 becomes 8 before FixROMSpeed uses it, so a zero cannot make ROM
  // access free.
  MrvSanitizeROMSpeed();
  Memory.FixROMSpeed();

  Image reg(f.reg, 16);
  Registers.program_bank = reg.U8(0);
  Registers.data_bank = reg.U8(1);
  Registers.processor_status = reg.U16(2);
  Registers.accumulator = reg.U16(4);
  Registers.direct_page = reg.U16(6);
  Registers.stack_pointer = reg.U16(8);
  Registers.index_x = reg.U16(10);
  Registers.index_y = reg.U16(12);
  Registers.program_counter = reg.U16(14);
}

// Copies the picture registers and then the DMA channels. Values are taken as stored;
// MrvSanitizeAfterLoad masks them into range later, so nothing should use them as indexes before
// that.
void RestorePPU(const OrigFile &f) {
  Image img(f.ppu, kPPUImage);
  // Version 2 stored the sprite tile base at half its present value and gets a table gap of zero.
  // The image is patched first, so the reads below work for every version: 0x2000 is doubled to
  // 0x4000.
  if (f.version == 2) {
    img.Set16(2478, static_cast<uint16>(img.U16(2478) * 2));
    img.Set16(3116, 0);
  }
  PPU.bg_mode = img.U8(0);
  PPU.bg3_first = img.U8(1);
  PPU.brightness = img.U8(2);
  PPU.vram_step_on_high = img.U8(4);
  PPU.vram_step = img.U8(5);
  PPU.vram_address = img.U16(6);
  PPU.vram_remap_mask = img.U16(8);
  PPU.vram_remap_count = img.U16(10);
  PPU.vram_remap_shift = img.U16(12);
  // Layer records are 22 bytes apart from offset 20, so layer 3 starts at 86.
  for (size_t n = 0; n < 4; n++) {
    const size_t r = 20 + 22 * n;
    BgLayer &l = PPU.bg_layers[n];
    l.map_base = img.U16(r);
    l.v_offset = img.U16(r + 2);
    l.h_offset = img.U16(r + 4);
    l.big_tiles = img.U8(r + 8);
    l.tile_base = img.U16(r + 10);
    l.map_size = img.U16(r + 12);
  }
  PPU.cgram_write_high = img.U8(102);
  for (size_t i = 0; i < 256; i++) PPU.cgram[i] = img.U16(104 + 2 * i);
  PPU.first_sprite = img.U8(616);
  // Sprite records are 14 bytes apart, of which 11 are used; sprite 127 starts at 618 + 1778 =
  // 2396.
  for (size_t n = 0; n < 128; n++) {
    const size_t r = 618 + 14 * n;
    SpriteEntry &s = PPU.sprite_table[n];
    // Signed, since a sprite may start left of the screen: 0xFFF8 is -8.
    s.x_pos = img.S16(r);
    s.y_pos = img.U16(r + 2);
    s.tile_number = img.U16(r + 4);
    s.v_flip = img.U8(r + 6);
    s.h_flip = img.U8(r + 7);
    s.priority_level = img.U8(r + 8);
    s.palette = img.U8(r + 9);
    s.large = img.U8(r + 10);
  }
  PPU.oam_priority_rotation = img.U8(2424);
  PPU.oam_address = img.U16(2426);
  PPU.oam_byte_flip = img.U8(2428);
  PPU.oam_spare_word = img.U16(2430);
  PPU.irq_v_position = img.U16(2432);
  PPU.irq_h_position = img.U16(2434);
  PPU.v_counter_latch = img.U16(2436);
  PPU.h_counter_latch = img.U16(2438);
  PPU.h_latch_high_next = img.U8(2440);
  PPU.v_latch_high_next = img.U8(2441);
  PPU.counters_latched = img.U8(2442);
  PPU.m7_a = img.S16(2444);
  PPU.m7_b = img.S16(2446);
  PPU.m7_c = img.S16(2448);
  PPU.m7_d = img.S16(2450);
  PPU.m7_centre_x = img.S16(2452);
  PPU.m7_centre_y = img.S16(2454);
  PPU.serial_pos_port1 = img.U8(2456);
  PPU.serial_pos_port2 = img.U8(2457);
  PPU.cgram_address = img.U8(2458);
  PPU.fixed_red = img.U8(2459);
  PPU.fixed_green = img.U8(2460);
  PPU.fixed_blue = img.U8(2461);
  PPU.oam_address_reload = img.U16(2462);
  PPU.screen_height = img.U16(2464);
  PPU.wram_address = img.U32(2468);
  PPU.forced_blank = img.U8(2473);
  PPU.obj_size_select = img.U8(2476);
  PPU.obj_tile_base = img.U16(2478);
  PPU.oam_spare_byte = img.U8(2481);
  // The 544 bytes end at 3026, exactly where the next field is read. The size comes from the
  // destination, so changing that array would shift what is taken from the file.
  std::memcpy(PPU.oam, &img.b[2482], sizeof PPU.oam);
  PPU.v_irq_enabled = img.U8(3026);
  PPU.h_irq_enabled = img.U8(3027);
  // Kept as stored only while the H timer is off; otherwise the range check recomputes it from
  // irq_h_position.
  PPU.h_irq_cycle = img.S16(3028);
  PPU.mosaic_size = img.U8(3030);
  std::memcpy(PPU.bg_mosaic, &img.b[3031], 4);
  PPU.m7_h_flip = img.U8(3035);
  PPU.m7_v_flip = img.U8(3036);
  PPU.m7_repeat = img.U8(3037);
  PPU.window1_left = img.U8(3038);
  PPU.window1_right = img.U8(3039);
  PPU.window2_left = img.U8(3040);
  PPU.window2_right = img.U8(3041);
  // Five arrays of six bytes, one after another from 3084 to 3113.
  std::memcpy(PPU.window_logic, &img.b[3084], 6);
  std::memcpy(PPU.window1_enabled, &img.b[3090], 6);
  std::memcpy(PPU.window2_enabled, &img.b[3096], 6);
  std::memcpy(PPU.window1_inside, &img.b[3102], 6);
  std::memcpy(PPU.window2_inside, &img.b[3108], 6);
  PPU.cgram_read_high = img.U8(3115);
  PPU.obj_table2_gap = img.U16(3116);
  PPU.product_dirty = img.U8(3118);
  PPU.serial_pos_multitap = img.U8(3119);
  IPPU.colours_changed = 1;
  IPPU.obj_changed = 1;
  // Needs both the colours and the brightness, so it comes after they are restored.
  MrvFixColourBrightness();
  IPPU.render_this_frame = 0;

  Image dma(f.dma, kDMAImage);
  // Channel records are 24 bytes apart; channel 7 starts at 168 and its last field read is at 189.
  for (size_t n = 0; n < 8; n++) {
    const size_t r = 24 * n;
    DmaChannel &d = DMA[n];
    d.b_to_a = dma.U8(r);
    d.a_fixed = dma.U8(r + 1);
    d.a_decrement = dma.U8(r + 2);
    d.transfer_mode = dma.U8(r + 3);
    d.a_bank = dma.U8(r + 4);
    d.a_address = dma.U16(r + 6);
    d.table_address = dma.U16(r + 8);
    d.b_address = dma.U8(r + 10);
    d.byte_count = dma.U16(r + 12);
    d.hdma_indirect = dma.U8(r + 14);
    d.indirect_address = dma.U16(r + 16);
    d.indirect_bank = dma.U8(r + 18);
    d.first_line_only = dma.U8(r + 19);
    d.line_count = dma.U8(r + 20);
    d.first_line = dma.U8(r + 21);
  }
}

// Call only when Parse has set has_sound, as the references are otherwise unset.
void RestoreSound(const OrigFile &f) {
  Image apu(f.apu, kAPUImage);
  APU.cycles = apu.S32(0);
  APU.boot_rom_mapped = apu.U8(4);
  APU.spare_flags = apu.U8(5);
  APU.keyed_voices = apu.U8(6);
  std::memcpy(APU.out_ports, &apu.b[7], 4);
  // The DSP registers are copied, not replayed: the voices' running state comes from the SOU
  // block, and a replayed key-on would restart them.
  std::memcpy(APU.dsp_regs, &apu.b[11], 128);
  std::memcpy(APU.ram_under_rom, &apu.b[139], 64);
  for (size_t i = 0; i < 3; i++) {
    APU.timer_ticks[i] = apu.U16(204 + 2 * i);
    APU.timer_target[i] = apu.U16(210 + 2 * i);
    APU.timer_on[i] = apu.U8(216 + i);
    APU.timer_target_set[i] = apu.U8(219 + i);
  }

  Image are(f.are, 8);
  APURegisters.psw = are.U8(0);
  APURegisters.a = are.U8(2);
  APURegisters.y = are.U8(3);
  APURegisters.x = are.U8(4);
  APURegisters.sp = are.U8(5);
  APURegisters.pc = are.U16(6);
  // Only the stored bytes are copied. Unlike an Image, a short block here leaves the rest of sound
  // RAM as the reset left it.
  if (IAPU.ram) std::memcpy(IAPU.ram, f.ara.data, f.ara.used);

  Image sou(f.sou, kSOUImage);
  SoundData.main_vol_left = sou.S16(0);
  SoundData.main_vol_right = sou.S16(2);
  SoundData.echo_vol_left = sou.S16(4);
  SoundData.echo_vol_right = sou.S16(6);
  SoundData.echo_active_mask = sou.S32(8);
  SoundData.echo_feedback_level = sou.S32(12);
  SoundData.echo_pos = sou.S32(16);
  SoundData.echo_len = sou.S32(20);
  SoundData.echo_write_on = sou.S32(24);
  SoundData.eon_mask = sou.S32(28);
  SoundData.pmon_mask = sou.S32(32);
  for (size_t i = 0; i < 3; i++) SoundData.spare_words[i] = sou.U32(36 + 4 * i);
  for (size_t v = 0; v < 8; v++) {
    // Voice 2 starts at 48 + 2 * 8352 = 16752. Bytes 20 to 8211 of each record are not used, hence
    // the jump in the offsets below.
    const size_t r = 48 + kVoiceImage * v;
    Channel &ch = SoundData.voices[v];
    ch.env_state = sou.S32(r);
    ch.source_kind = sou.S32(r + 4);
    ch.vol_left = sou.S16(r + 8);
    ch.vol_right = sou.S16(r + 10);
    ch.pitch_hz = sou.S32(r + 12);
    ch.phase = sou.U32(r + 16);
    ch.block_loops = sou.U8(r + 8212);
    ch.env_level = sou.S32(r + 8216);
    ch.gain_left = sou.S16(r + 8220);
    ch.gain_right = sou.S16(r + 8222);
    ch.env_goal = sou.S16(r + 8224);
    ch.env_accum = sou.S32(r + 8228);
    ch.env_step = sou.S32(r + 8232);
    ch.env_dir = sou.S32(r + 8236);
    ch.attack_ms = sou.S32(r + 8240);
    ch.decay_ms = sou.S32(r + 8244);
    ch.sustain_ms = sou.S32(r + 8248);
    ch.release_ms = sou.S32(r + 8252);
    ch.sustain_eighths = sou.S32(r + 8256);
    ch.cur_sample = sou.S16(r + 8260);
    for (size_t i = 0; i < 16; i++) ch.block_samples[i] = sou.S16(r + 8262 + 2 * i);
    // The history is rebuilt from hist16 by the mixer's load fix-up: keep both.
    for (size_t i = 0; i < 2; i++) {
      ch.hist16[i] = sou.S16(r + 8294 + 2 * i);
      ch.hist[i] = ch.hist16[i];
    }
    ch.source_number = sou.U16(r + 8298);
    ch.end_block = sou.U8(r + 8300);
    ch.needs_decode = sou.U8(r + 8301);
    ch.brr_addr = sou.U32(r + 8304);
    ch.sample_pos = sou.U32(r + 8308);
    ch.env_mode = sou.S32(r + 8316);
  }

  MrvSetSoundMute(FALSE);
  // Rebuilds the separately held flags from the psw set above, so it must follow that assignment.
  MrvAPUUnpackStatus();
  Settings.sound_cpu_enabled = 1;
  IAPU.executing = 1;
}

// There is no way back from here, so Parse must have returned 1. The reset comes first and gives
// state that the file lacks its starting value; the sound stays muted while its data are replaced.
void Commit(const OrigFile &f) {
  MrvReset();
  MrvSetSoundMute(TRUE);
  RestoreCPU(f);
  RestorePPU(f);
  if (Memory.vram) std::memcpy(Memory.vram, f.vram.data, f.vram.used);
  if (Memory.work_ram) std::memcpy(Memory.work_ram, f.ram.data, f.ram.used);
  if (SRAM) std::memcpy(SRAM, f.sram.data, f.sram.used);
  if (Memory.register_image) std::memcpy(Memory.register_image, f.fil.data, f.fil.used);
  if (f.has_sound) {
    RestoreSound(f);
  } else {
    Settings.sound_cpu_enabled = 0;
    IAPU.executing = 0;
    MrvSetSoundMute(TRUE);
  }
  MrvFixSoundAfterSnapshotLoad();
  // Has to run before the restart: it brings the scan line and h_irq_cycle into range, and the
  // restart picks the next event from them.
  MrvSanitizeAfterLoad();
  MrvRestartCPUAfterLoad();
}

}  // namespace

int MrvReadOrigSnapshotFromMemory(const uint8 *data, size_t length) {
  OrigFile f;
  const int result = Parse(data, length, f);
  if (result != 1) return result;
  // Compares the full path and then the bare file name, both ignoring case, so a moved ROM still
  // matches. A mismatch gives a message and the state is loaded all the same.
  if (strcasecmp(f.name, Memory.rom_path) != 0 &&
      strcasecmp(MrvBasename(f.name), MrvBasename(Memory.rom_path)) != 0)
    MrvMessage(2, 19, "Current loaded ROM image doesn't match that required by freeze-game file.");
  Commit(f);
  return 1;
}

// Returns -1 when the stream cannot be read whole, with the reason set by MrvReadWholeStream;
// otherwise it passes on the result of the memory reader.
int ReadOrigSnapshot(gzFile stream) {
  MrvClearStateRefusal();
  std::vector<uint8> bytes;
  if (!MrvReadWholeStream(stream, &bytes)) return -1;
  return MrvReadOrigSnapshotFromMemory(bytes.data(), bytes.size());
}

// MrvUnfreezeGame tries this format first. FALSE covers both a foreign file and a damaged one; the
// caller tells them apart by whether a refusal text was left.
bool8 MrvLoadOrigSnapshot(const char *name) {
  gzFile stream;
  if (!MrvOpenSnapshotFile(name, TRUE, &stream)) return FALSE;
  const int result = ReadOrigSnapshot(stream);
  MrvCloseSnapshotFile(stream);
  return result == 1 ? TRUE : FALSE;
}
