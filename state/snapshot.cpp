// Freeze files: the field tables, the writer and the reader of the current "#!mirvak" format.
//
// File layout (the uncompressed content of the gzip stream):
//   "#!mirvak:0001\n"                           14-byte header line
//   then blocks "XYZ:%06d:" + data              11-byte block header, data of that length
//   NAM  cartridge path with its zero byte      1 to 1024
//   CPU  SnapCPU                 56  (33 packed)      REG SnapRegisters      16
//   PPU  SnapPPU               2774  (2625 packed)    DMA SnapDMA           176 (152 packed)
//   VRA  video RAM            65536                   RAM work RAM       131072
//   SRA  battery RAM         131072                   FIL register image  32768
//   sound CPU on:  APU SnapAPU 222 (221), ARE SnapAPURegisters 8 (7), ARA sound RAM 65536,
//                  SOU SnapSoundData 1500 (984)
//   SA-1:          SA1 SnapSA1 32849 (24), SAR SnapSA1Registers 16
//   SPC7110:       SP7 SnapSPC7110 65596;   its clock: RTC SnapS7RTC 24
// Table blocks hold their fields big-endian at the widths below, packed without gaps and
// padded with zeros to the block length. The lengths are part of the format: they are written
// out here and never derived from the size of a host record.
//
// Loading reads the whole file first and checks every block it needs before the machine is
// touched, so a damaged, cut or foreign file leaves the running game as it was.
#include <unistd.h>

#include "state/snapshot.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chips/fxemu.h"
#include "chips/sa1.h"
#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "chips/srtc.h"
#include "core/bus_access.h"
#include "core/cpu.h"
#include "core/cpu_instructions.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/chip_hooks.h"
#include "state/freeze_reader.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Field tables
// ---------------------------------------------------------------------------------------------

// Each entry checks at compile time that the record's field has the width the format gives it.
template <size_t Actual, int32 Width>
constexpr FreezeData Scalar(size_t offset) {
  static_assert(Actual == Width, "field width differs from the freeze format");
  return {static_cast<int32>(offset), Width, FREEZE_SCALAR};
}
template <size_t Actual, int32 Count, int32 Type>
constexpr FreezeData List(size_t offset) {
  static_assert(Actual == static_cast<size_t>(FreezeSize(Count, Type)),
                "field size differs from the freeze format");
  return {static_cast<int32>(offset), Count, Type};
}
constexpr FreezeData Moved(FreezeData d, size_t base) {
  d.offset += static_cast<int32>(base);
  return d;
}

#define SC(T, f, w) Scalar<sizeof(T::f), w>(offsetof(T, f))
#define LS(T, f, n, type) List<sizeof(T::f), n, type>(offsetof(T, f))
// One element of an array field, as a one-byte scalar.
#define EL(T, f, i) Scalar<sizeof(T::f[0]), 1>(offsetof(T, f) + (i))

template <size_t N>
constexpr int32 PackedBytes(const std::array<FreezeData, N> &t) {
  int32 n = 0;
  for (const FreezeData &d : t) n += FreezeSize(d.size, d.type);
  return n;
}
template <typename Record, size_t N>
constexpr bool InsideRecord(const std::array<FreezeData, N> &t, size_t record_size) {
  for (const FreezeData &d : t)
    if (d.offset < 0 || static_cast<size_t>(d.offset + FreezeSize(d.size, d.type)) > record_size)
      return false;
  return true;
}

constexpr std::array<FreezeData, 12> kCPU = {{
    SC(CpuState, run_flags, 4), SC(CpuState, branch_skip_pending, 1),
    SC(CpuState, nmi_raised, 1), SC(CpuState, irq_sources, 1), SC(CpuState, in_wai, 1),
    SC(CpuState, next_event_kind, 1), SC(CpuState, cycles, 4), SC(CpuState, next_event, 4),
    SC(CpuState, scanline, 4), SC(CpuState, fetch_cycles, 4), SC(CpuState, fetch_cycles_word, 4),
    SC(CpuState, fastrom_cycles, 4),
}};

constexpr std::array<FreezeData, 9> kRegisters = {{
    SC(CpuRegisters, program_bank, 1), SC(CpuRegisters, data_bank, 1),
    SC(CpuRegisters, processor_status, 2), SC(CpuRegisters, accumulator, 2),
    SC(CpuRegisters, direct_page, 2), SC(CpuRegisters, stack_pointer, 2),
    SC(CpuRegisters, index_x, 2), SC(CpuRegisters, index_y, 2),
    SC(CpuRegisters, program_counter, 2),
}};

constexpr std::array<FreezeData, 1139> BuildPPU() {
  std::array<FreezeData, 1139> t{};
  size_t n = 0;
  auto add = [&](FreezeData d) { t[n++] = d; };
  add(SC(PpuState, bg_mode, 1));
  add(SC(PpuState, bg3_first, 1));
  add(SC(PpuState, brightness, 1));
  add(SC(PpuState, vram_step_on_high, 1));
  add(SC(PpuState, vram_step, 1));
  add(SC(PpuState, vram_address, 2));
  add(SC(PpuState, vram_remap_mask, 2));
  add(SC(PpuState, vram_remap_count, 2));
  add(SC(PpuState, vram_remap_shift, 2));
  for (size_t i = 0; i < 4; i++) {
    const size_t base = offsetof(PpuState, bg_layers) + i * sizeof(BgLayer);
    add(Moved(SC(BgLayer, map_base, 2), base));
    add(Moved(SC(BgLayer, v_offset, 2), base));
    add(Moved(SC(BgLayer, h_offset, 2), base));
    add(Moved(SC(BgLayer, big_tiles, 1), base));
    add(Moved(SC(BgLayer, tile_base, 2), base));
    add(Moved(SC(BgLayer, map_size, 2), base));
  }
  add(SC(PpuState, cgram_write_high, 1));
  add(LS(PpuState, cgram, 256, FREEZE_U16_LIST));
  add(SC(PpuState, first_sprite, 1));
  for (size_t i = 0; i < 128; i++) {
    const size_t base = offsetof(PpuState, sprite_table) + i * sizeof(SpriteEntry);
    add(Moved(SC(SpriteEntry, x_pos, 2), base));
    add(Moved(SC(SpriteEntry, y_pos, 2), base));
    add(Moved(SC(SpriteEntry, tile_number, 2), base));
    add(Moved(SC(SpriteEntry, v_flip, 1), base));
    add(Moved(SC(SpriteEntry, h_flip, 1), base));
    add(Moved(SC(SpriteEntry, priority_level, 1), base));
    add(Moved(SC(SpriteEntry, palette, 1), base));
    add(Moved(SC(SpriteEntry, large, 1), base));
  }
  add(SC(PpuState, oam_priority_rotation, 1));
  add(SC(PpuState, oam_address, 2));
  add(SC(PpuState, oam_byte_flip, 1));
  add(SC(PpuState, oam_spare_word, 2));
  add(SC(PpuState, irq_v_position, 2));
  add(SC(PpuState, irq_h_position, 2));
  add(SC(PpuState, v_counter_latch, 2));
  add(SC(PpuState, h_counter_latch, 2));
  add(SC(PpuState, h_latch_high_next, 1));
  add(SC(PpuState, v_latch_high_next, 1));
  add(SC(PpuState, counters_latched, 1));
  add(SC(PpuState, m7_a, 2));
  add(SC(PpuState, m7_b, 2));
  add(SC(PpuState, m7_c, 2));
  add(SC(PpuState, m7_d, 2));
  add(SC(PpuState, m7_centre_x, 2));
  add(SC(PpuState, m7_centre_y, 2));
  add(SC(PpuState, serial_pos_port1, 1));
  add(SC(PpuState, serial_pos_port2, 1));
  add(SC(PpuState, serial_pos_multitap, 1));
  add(SC(PpuState, cgram_address, 1));
  add(SC(PpuState, fixed_red, 1));
  add(SC(PpuState, fixed_green, 1));
  add(SC(PpuState, fixed_blue, 1));
  add(SC(PpuState, oam_address_reload, 2));
  add(SC(PpuState, screen_height, 2));
  add(SC(PpuState, wram_address, 4));
  add(SC(PpuState, forced_blank, 1));
  add(SC(PpuState, obj_table2_gap, 2));
  add(SC(PpuState, obj_size_select, 1));
  add(SC(PpuState, obj_tile_base, 2));
  add(SC(PpuState, oam_spare_byte, 1));
  add(SC(PpuState, v_irq_enabled, 1));
  add(SC(PpuState, h_irq_enabled, 1));
  add(SC(PpuState, h_irq_cycle, 2));
  add(SC(PpuState, mosaic_size, 1));
  add(SC(PpuState, m7_h_flip, 1));
  add(SC(PpuState, m7_v_flip, 1));
  add(SC(PpuState, m7_repeat, 1));
  add(SC(PpuState, window1_left, 1));
  add(SC(PpuState, window1_right, 1));
  add(SC(PpuState, window2_left, 1));
  add(SC(PpuState, window2_right, 1));
  for (size_t i = 0; i < 6; i++) {
    add(EL(PpuState, window_logic, i));
    add(EL(PpuState, window1_enabled, i));
    add(EL(PpuState, window2_enabled, i));
    add(EL(PpuState, window1_inside, i));
    add(EL(PpuState, window2_inside, i));
  }
  add(SC(PpuState, cgram_read_high, 1));
  add(SC(PpuState, product_dirty, 1));
  add(LS(PpuState, bg_mosaic, 4, FREEZE_BYTES));
  add(LS(PpuState, oam, 544, FREEZE_BYTES));
  add(SC(PpuState, product_dirty, 1));  // the format carries this field twice
  add(LS(PpuState, mouse_speed, 2, FREEZE_BYTES));
  return t;
}
constexpr std::array<FreezeData, 1139> kPPU = BuildPPU();

constexpr std::array<FreezeData, 120> BuildDMA() {
  std::array<FreezeData, 120> t{};
  size_t n = 0;
  auto add = [&](FreezeData d) { t[n++] = d; };
  for (size_t i = 0; i < 8; i++) {
    const size_t base = i * sizeof(DmaChannel);
    add(Moved(SC(DmaChannel, b_to_a, 1), base));
    add(Moved(SC(DmaChannel, a_fixed, 1), base));
    add(Moved(SC(DmaChannel, a_decrement, 1), base));
    add(Moved(SC(DmaChannel, transfer_mode, 1), base));
    add(Moved(SC(DmaChannel, a_bank, 1), base));
    add(Moved(SC(DmaChannel, a_address, 2), base));
    add(Moved(SC(DmaChannel, table_address, 2), base));
    add(Moved(SC(DmaChannel, b_address, 1), base));
    add(Moved(SC(DmaChannel, byte_count, 2), base));
    add(Moved(SC(DmaChannel, hdma_indirect, 1), base));
    add(Moved(SC(DmaChannel, indirect_address, 2), base));
    add(Moved(SC(DmaChannel, indirect_bank, 1), base));
    add(Moved(SC(DmaChannel, first_line_only, 1), base));
    add(Moved(SC(DmaChannel, line_count, 1), base));
    add(Moved(SC(DmaChannel, first_line, 1), base));
  }
  return t;
}
constexpr std::array<FreezeData, 120> kDMA = BuildDMA();

constexpr std::array<FreezeData, 11> kAPU = {{
    SC(ApuState, cycles, 4), SC(ApuState, boot_rom_mapped, 1), SC(ApuState, spare_flags, 1),
    SC(ApuState, keyed_voices, 1), LS(ApuState, out_ports, 4, FREEZE_BYTES),
    LS(ApuState, dsp_regs, 128, FREEZE_BYTES), LS(ApuState, ram_under_rom, 64, FREEZE_BYTES),
    LS(ApuState, timer_ticks, 3, FREEZE_U16_LIST), LS(ApuState, timer_target, 3, FREEZE_U16_LIST),
    LS(ApuState, timer_on, 3, FREEZE_BYTES), LS(ApuState, timer_target_set, 3, FREEZE_BYTES),
}};

constexpr std::array<FreezeData, 5> kAPURegisters = {{
    SC(SpcRegisters, psw, 1), SC(SpcRegisters, ya, 2), SC(SpcRegisters, x, 1),
    SC(SpcRegisters, sp, 1), SC(SpcRegisters, pc, 2),
}};

constexpr std::array<FreezeData, 236> BuildSound() {
  std::array<FreezeData, 236> t{};
  size_t n = 0;
  auto add = [&](FreezeData d) { t[n++] = d; };
  add(SC(SoundState, main_vol_left, 2));
  add(SC(SoundState, main_vol_right, 2));
  add(SC(SoundState, echo_vol_left, 2));
  add(SC(SoundState, echo_vol_right, 2));
  add(SC(SoundState, echo_active_mask, 4));
  add(SC(SoundState, echo_feedback_level, 4));
  add(SC(SoundState, echo_pos, 4));
  add(SC(SoundState, echo_len, 4));
  add(SC(SoundState, echo_write_on, 4));
  add(SC(SoundState, eon_mask, 4));
  add(SC(SoundState, pmon_mask, 4));
  add(LS(SoundState, spare_words, 3, FREEZE_U32_LIST));
  for (size_t v = 0; v < 8; v++) {
    const size_t base = offsetof(SoundState, voices) + v * sizeof(Channel);
    add(Moved(SC(Channel, env_state, 4), base));
    add(Moved(SC(Channel, source_kind, 4), base));
    add(Moved(SC(Channel, vol_left, 2), base));
    add(Moved(SC(Channel, vol_right, 2), base));
    add(Moved(SC(Channel, pitch_hz, 4), base));
    add(Moved(SC(Channel, phase, 4), base));
    add(Moved(SC(Channel, block_loops, 1), base));
    add(Moved(SC(Channel, env_level, 4), base));
    add(Moved(SC(Channel, gain_left, 2), base));
    add(Moved(SC(Channel, gain_right, 2), base));
    add(Moved(SC(Channel, env_goal, 2), base));
    add(Moved(SC(Channel, env_accum, 4), base));
    add(Moved(SC(Channel, env_step, 4), base));
    add(Moved(SC(Channel, env_dir, 4), base));
    add(Moved(SC(Channel, attack_ms, 4), base));
    add(Moved(SC(Channel, decay_ms, 4), base));
    add(Moved(SC(Channel, sustain_ms, 4), base));
    add(Moved(SC(Channel, release_ms, 4), base));
    add(Moved(SC(Channel, sustain_eighths, 4), base));
    add(Moved(SC(Channel, cur_sample, 2), base));
    add(Moved(LS(Channel, block_samples, 16, FREEZE_U16_LIST), base));
    add(Moved(LS(Channel, hist16, 2, FREEZE_U16_LIST), base));
    add(Moved(SC(Channel, source_number, 2), base));
    add(Moved(SC(Channel, end_block, 1), base));
    add(Moved(SC(Channel, needs_decode, 1), base));
    add(Moved(SC(Channel, brr_addr, 4), base));
    add(Moved(SC(Channel, sample_pos, 4), base));
    add(Moved(SC(Channel, env_mode, 4), base));
  }
  return t;
}
constexpr std::array<FreezeData, 236> kSound = BuildSound();

constexpr std::array<FreezeData, 9> kSA1 = {{
    SC(Sa1State, run_flags, 4), SC(Sa1State, nmi_raised, 1), SC(Sa1State, irq_sources, 1),
    SC(Sa1State, in_wai, 1), SC(Sa1State, math_a, 2), SC(Sa1State, math_b, 2),
    SC(Sa1State, math_mode, 4), SC(Sa1State, math_result, 8), SC(Sa1State, math_overflow, 1),
}};

#define R7(f) SC(Spc7110State, f, 1)
constexpr std::array<FreezeData, 52> kSPC7110 = {{
    R7(reg_4800), R7(reg_4801), R7(reg_4802), R7(reg_4803), R7(reg_4804), R7(reg_4805),
    R7(reg_4806), R7(reg_4807), R7(reg_4808), R7(reg_4809), R7(reg_480A), R7(reg_480B),
    R7(reg_480C), R7(reg_4811), R7(reg_4812), R7(reg_4813), R7(reg_4814), R7(reg_4815),
    R7(reg_4816), R7(reg_4817), R7(reg_4818), R7(reg_4820), R7(reg_4821), R7(reg_4822),
    R7(reg_4823), R7(reg_4824), R7(reg_4825), R7(reg_4826), R7(reg_4827), R7(reg_4828),
    R7(reg_4829), R7(reg_482A), R7(reg_482B), R7(reg_482C), R7(reg_482D), R7(reg_482E),
    R7(reg_482F), R7(reg_4830), R7(reg_4831), R7(reg_4832), R7(reg_4833), R7(reg_4834),
    R7(reg_4840), R7(reg_4841), R7(reg_4842), R7(entry_stride), R7(ptr_regs_written),
    R7(offset_halves_written), SC(Spc7110State, data_rom_start, 4),
    SC(Spc7110State, data_rom_length, 4), SC(Spc7110State, stream_pos, 4),
    LS(Spc7110State, stream_buf, 65536, FREEZE_BYTES),
}};
#undef R7

constexpr std::array<FreezeData, 5> kS7RTC = {{
    LS(SPC7110RTC, nibbles, 16, FREEZE_BYTES), SC(SPC7110RTC, reg_index, 2),
    SC(SPC7110RTC, mode, 1), SC(SPC7110RTC, active, 1), SC(SPC7110RTC, last_update, 4),
}};

#undef SC
#undef LS
#undef EL

static_assert(PackedBytes(kCPU) == 33 && InsideRecord<CpuState>(kCPU, sizeof(CpuState)));
static_assert(PackedBytes(kRegisters) == 16 && InsideRecord<CpuRegisters>(kRegisters, sizeof(CpuRegisters)));
static_assert(PackedBytes(kPPU) == 2625 && InsideRecord<PpuState>(kPPU, sizeof(PpuState)));
static_assert(PackedBytes(kDMA) == 152 && InsideRecord<DmaChannel>(kDMA, sizeof(DmaChannel) * 8));
static_assert(PackedBytes(kAPU) == 221 && InsideRecord<ApuState>(kAPU, sizeof(ApuState)));
static_assert(PackedBytes(kAPURegisters) == 7 && InsideRecord<SpcRegisters>(kAPURegisters, sizeof(SpcRegisters)));
static_assert(PackedBytes(kSound) == 984 && InsideRecord<SoundState>(kSound, sizeof(SoundState)));
static_assert(PackedBytes(kSA1) == 24 && InsideRecord<Sa1State>(kSA1, sizeof(Sa1State)));
static_assert(PackedBytes(kSPC7110) == 65596 && InsideRecord<Spc7110State>(kSPC7110, sizeof(Spc7110State)));
static_assert(PackedBytes(kS7RTC) == 24 && InsideRecord<SPC7110RTC>(kS7RTC, sizeof(SPC7110RTC)));

// Block lengths of the format.
enum : int32 {
  kNameCapacity = 1024,
  kVRAMBlock = 65536,
  kWorkRAMBlock = 131072,
  kBatteryRAMBlock = 131072,
  kRegisterImageBlock = 32768,
  kSoundRAMBlock = 65536,
  kHeaderLength = 14,
  kBlockHeaderLength = 11,
  kFormatVersion = 1,
};
static_assert(int32(CMemory::VRAM_SIZE) == int32(kVRAMBlock) &&
              int32(CMemory::WORK_RAM_SIZE) == int32(kWorkRAMBlock) &&
              int32(CMemory::SRAM_SIZE) == int32(kBatteryRAMBlock));

// A valid file has at most 17 blocks of at most 999999 bytes each; reading stops there so a
// hostile stream cannot grow the buffer without bound.
constexpr size_t kMaxFileBytes = kHeaderLength + 17u * (kBlockHeaderLength + 999999u);

// ---------------------------------------------------------------------------------------------
// Packing
// ---------------------------------------------------------------------------------------------

// Width of one element and element count of a field.
void Shape(const FreezeData &f, int32 &width, int32 &count) {
  switch (f.type) {
    case FREEZE_SCALAR: width = f.size; count = 1; break;
    case FREEZE_U16_LIST: width = 2; count = f.size; break;
    case FREEZE_U32_LIST: width = 4; count = f.size; break;
    default: width = 1; count = f.size; break;
  }
}

// Host records are little-endian: big-endian storage is each element's bytes reversed.
void PackFields(const FreezeTable &table, const void *record, uint8 *out) {
  const uint8 *rec = static_cast<const uint8 *>(record);
  std::memset(out, 0, static_cast<size_t>(table.block_length));
  uint8 *o = out;
  for (int32 i = 0; i < table.count; i++) {
    const FreezeData &f = table.fields[i];
    int32 width, count;
    Shape(f, width, count);
    const uint8 *p = rec + f.offset;
    for (int32 e = 0; e < count; e++, p += width, o += width)
      for (int32 b = 0; b < width; b++) o[b] = p[width - 1 - b];
  }
}

void UnpackFields(const FreezeTable &table, const uint8 *data, size_t length, void *record) {
  // A short block reads as if padded with zeros to its full length.
  std::vector<uint8> padded;
  const uint8 *in = data;
  if (length < static_cast<size_t>(table.block_length)) {
    padded.assign(static_cast<size_t>(table.block_length), 0);
    std::memcpy(padded.data(), data, length);
    in = padded.data();
  }
  uint8 *rec = static_cast<uint8 *>(record);
  for (int32 i = 0; i < table.count; i++) {
    const FreezeData &f = table.fields[i];
    int32 width, count;
    Shape(f, width, count);
    uint8 *p = rec + f.offset;
    if (f.type == FREEZE_BYTES) {  // a byte list reads as it is stored
      std::memcpy(p, in, static_cast<size_t>(count));
      in += count;
      continue;
    }
    for (int32 e = 0; e < count; e++, p += width, in += width)
      for (int32 b = 0; b < width; b++) p[width - 1 - b] = in[b];
  }
}

// ---------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------

void FreezeBlock(std::vector<uint8> &out, const char *name, const uint8 *data, int32 length) {
  char header[16];
  std::snprintf(header, sizeof header, "%s:%06d:", name, static_cast<int>(length));
  out.insert(out.end(), header, header + kBlockHeaderLength);
  if (data)
    out.insert(out.end(), data, data + length);
  else
    out.insert(out.end(), static_cast<size_t>(length), 0);
}

void FreezeStruct(std::vector<uint8> &out, const char *name, const void *record,
                  const FreezeTable &table) {
  std::vector<uint8> block(static_cast<size_t>(table.block_length));
  PackFields(table, record, block.data());
  FreezeBlock(out, name, block.data(), table.block_length);
}

// The SA-1's live PC and flags into SA1Registers, as the main loop does for the main CPU.
void PackSA1Registers() {
  SA1Registers.program_counter =
      static_cast<uint16>(reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base);
  uint16 p = SA1Registers.processor_status;
  uint8 low = static_cast<uint8>(p & 0x3C);
  low |= SA1.carry_flag ? CARRY_FLAG : 0;
  low |= SA1.nonzero_result == 0 ? ZERO_FLAG : 0;
  low |= SA1.overflow_flag ? OVERFLOW_FLAG : 0;
  low |= SA1.negative_byte & 0x80;
  SA1Registers.processor_status = static_cast<uint16>((p & 0xFF00) | low);
}

// ---------------------------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------------------------

using BlockRef = FreezeBlockRef;
using Cursor = FreezeCursor;

bool ReadBlock(Cursor &c, const char *name, size_t capacity, BlockRef *out) {
  return MrvReadFreezeBlock(c, name, capacity, out);
}

// Every block of a file that passed the checks.
struct FreezeImage {
  char name[kNameCapacity + 1];
  BlockRef cpu, reg, ppu, dma, vram, ram, sram, fil;
  bool has_sound = false;
  BlockRef apu, are, ara, sou;
  bool has_sa1 = false;
  BlockRef sa1, sar;
  bool has_sp7 = false;
  BlockRef sp7;
  bool has_rtc = false;
  BlockRef rtc;
};

// Checks a whole file: 1 when every block it needs is there, else the failure code.
int ParseImage(const uint8 *data, size_t length, FreezeImage &img) {
  MrvClearStateRefusal();
  if (length < kHeaderLength || std::memcmp(data, "#!mirvak", 8) != 0) return -1;
  char version[6];
  std::memcpy(version, data + 9, 5);
  version[5] = 0;
  if (std::atoi(version) > kFormatVersion) return -2;

  Cursor c{data, length, kHeaderLength};
  BlockRef nam;
  if (!ReadBlock(c, "NAM", kNameCapacity, &nam)) {
    MrvClearStateRefusal();  // no name block: not a file of this format
    return -1;
  }
  std::memset(img.name, 0, sizeof img.name);
  std::memcpy(img.name, nam.data, nam.used);

  if (!ReadBlock(c, "CPU", SnapCPU.block_length, &img.cpu) ||
      !ReadBlock(c, "REG", SnapRegisters.block_length, &img.reg) ||
      !ReadBlock(c, "PPU", SnapPPU.block_length, &img.ppu) ||
      !ReadBlock(c, "DMA", SnapDMA.block_length, &img.dma) ||
      !ReadBlock(c, "VRA", kVRAMBlock, &img.vram) ||
      !ReadBlock(c, "RAM", kWorkRAMBlock, &img.ram) ||
      !ReadBlock(c, "SRA", kBatteryRAMBlock, &img.sram) ||
      !ReadBlock(c, "FIL", kRegisterImageBlock, &img.fil))
    return -1;

  // Optional blocks that are there must be whole: a damaged one is never taken for absent.
  if (!MrvReadOptionalFreezeBlock(c, "APU", SnapAPU.block_length, &img.apu, &img.has_sound))
    return -1;
  if (img.has_sound && (!ReadBlock(c, "ARE", SnapAPURegisters.block_length, &img.are) ||
                        !ReadBlock(c, "ARA", kSoundRAMBlock, &img.ara) ||
                        !ReadBlock(c, "SOU", SnapSoundData.block_length, &img.sou)))
    return -1;

  if (!MrvReadOptionalFreezeBlock(c, "SA1", SnapSA1.block_length, &img.sa1, &img.has_sa1))
    return -1;
  if (img.has_sa1 && !ReadBlock(c, "SAR", SnapSA1Registers.block_length, &img.sar)) return -1;

  if (!MrvReadOptionalFreezeBlock(c, "SP7", SnapSPC7110.block_length, &img.sp7, &img.has_sp7))
    return -1;
  if (!img.has_sp7 && Settings.has_spc7110) {
    MrvSetStateRefusal("block SP7 is missing (the cartridge has an SPC7110)");
    return -1;
  }
  if (!MrvReadOptionalFreezeBlock(c, "RTC", SnapS7RTC.block_length, &img.rtc, &img.has_rtc))
    return -1;
  if (!img.has_rtc && Settings.has_spc7110_rtc) {
    MrvSetStateRefusal("block RTC is missing (the cartridge has a clock)");
    return -1;
  }
  // The writer puts nothing after its last block: bytes there are a block cut or damaged.
  if (c.pos != length) {
    MrvSetStateRefusal(std::to_string(length - c.pos) + " bytes after the last block are no block");
    return -1;
  }

  if (strcasecmp(img.name, Memory.rom_path) != 0 &&
      strcasecmp(MrvBasename(img.name), MrvBasename(Memory.rom_path)) != 0)
    MrvMessage(2, 19, "Current loaded ROM image doesn't match that required by freeze-game file.");
  return 1;
}

void Unpack(const FreezeTable &table, const BlockRef &b, void *record) {
  UnpackFields(table, b.data, b.used, record);
}

void CopyBlock(const BlockRef &b, uint8 *to) {
  if (to) std::memcpy(to, b.data, b.used);
}

void Commit(const FreezeImage &img) {
  const uint32 old_cpu_flags = CPU.run_flags;
  const uint32 old_sa1_flags = SA1.run_flags;
  // What the file does not hold (the GSU's IRQ-flag counter and clock allowance, the noise
  // generator, the sound CPU's idle-loop detector) takes its reset value, so one file always
  // gives one machine, whatever ran before the load.
  MrvReset();
  MrvSetSoundMute(TRUE);

  Unpack(SnapCPU, img.cpu, &CPU);
  MrvSanitizeROMSpeed();
  Memory.FixROMSpeed();
  CPU.run_flags |= old_cpu_flags & 0x207;
  Unpack(SnapRegisters, img.reg, &Registers);
  Unpack(SnapPPU, img.ppu, &PPU);
  IPPU.colours_changed = 1;
  IPPU.obj_changed = 1;
  CPU.in_dma = 0;
  MrvFixColourBrightness();
  IPPU.render_this_frame = 0;

  Unpack(SnapDMA, img.dma, DMA);
  CopyBlock(img.vram, Memory.vram);
  CopyBlock(img.ram, Memory.work_ram);
  CopyBlock(img.sram, SRAM);
  CopyBlock(img.fil, Memory.register_image);

  if (img.has_sound) {
    Unpack(SnapAPU, img.apu, &APU);
    Unpack(SnapAPURegisters, img.are, &APURegisters);
    CopyBlock(img.ara, IAPU.ram);
    Unpack(SnapSoundData, img.sou, &SoundData);
    MrvSetSoundMute(FALSE);
    MrvAPUUnpackStatus();
    Settings.sound_cpu_enabled = 1;
    IAPU.executing = 1;
  } else {
    Settings.sound_cpu_enabled = 0;
    IAPU.executing = 0;
    MrvSetSoundMute(TRUE);
  }

  if (img.has_sa1) {
    Unpack(SnapSA1, img.sa1, &SA1);
    Unpack(SnapSA1Registers, img.sar, &SA1Registers);
    MrvFixSA1AfterSnapshotLoad();
    SA1.run_flags |= old_sa1_flags & 0x2;
  }
  if (img.has_sp7) {
    Unpack(SnapSPC7110, img.sp7, &s7r);
    s7r.stream_pos &= 0xFFFF;  // an index into the 64 KB stream buffer
  }
  if (img.has_rtc) {
    Unpack(SnapS7RTC, img.rtc, &rtc_f9);
    // The register index picks one of the 16 nibbles; -1 is "none yet".
    if (rtc_f9.reg_index < -1 || rtc_f9.reg_index > 15) rtc_f9.reg_index = -1;
    MrvUpdateRTC();
  }

  MrvFixSoundAfterSnapshotLoad();

  uint8 *image = Memory.register_image;
  if (image[0x4213] == 0) image[0x4213] = image[0x4201];
  if (image[0x4213] == 0) image[0x4213] = image[0x4201] = 0xFF;

  MrvSanitizeAfterLoad();
  MrvRestartCPUAfterLoad();

  if (Settings.has_superfx) MrvSuperFXPostLoadState();
  MrvSRTCPostLoadState();
  if (Settings.has_sdd1) MrvSDD1PostLoadState();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Public tables and entry points
// ---------------------------------------------------------------------------------------------

const FreezeTable SnapCPU = {kCPU.data(), 12, 56};
const FreezeTable SnapRegisters = {kRegisters.data(), 9, 16};
const FreezeTable SnapPPU = {kPPU.data(), 1139, 2774};
const FreezeTable SnapDMA = {kDMA.data(), 120, 176};
const FreezeTable SnapAPU = {kAPU.data(), 11, 222};
const FreezeTable SnapAPURegisters = {kAPURegisters.data(), 5, 8};
const FreezeTable SnapSoundData = {kSound.data(), 236, 1500};
const FreezeTable SnapSA1 = {kSA1.data(), 9, 32849};
const FreezeTable SnapSA1Registers = {kRegisters.data(), 9, 16};
const FreezeTable SnapSPC7110 = {kSPC7110.data(), 52, 65596};
const FreezeTable SnapS7RTC = {kS7RTC.data(), 5, 24};

void MrvPackFreezeTable(const FreezeTable &table, const void *record, uint8 *out) {
  PackFields(table, record, out);
}

void MrvUnpackFreezeTable(const FreezeTable &table, const uint8 *data, size_t length,
                          void *record) {
  UnpackFields(table, data, length, record);
}

std::vector<uint8> MrvFreezeToMemory() {
  // A save leaves the mute as it found it, so saving while the game has the DSP muted (or
  // just after a reset) does not start the mixer.
  const uint8 was_muted = MrvSetSoundMute(TRUE);
  if (Settings.has_superfx) MrvSuperFXPreSaveState();
  MrvUpdateRTC();
  MrvSRTCPreSaveState();
  for (Channel &ch : SoundData.voices) {
    ch.hist16[0] = static_cast<int16>(ch.hist[0]);
    ch.hist16[1] = static_cast<int16>(ch.hist[1]);
  }

  std::vector<uint8> out;
  out.reserve(600000);
  char header[kHeaderLength + 1];
  std::snprintf(header, sizeof header, "%s:%04d\n", "#!mirvak", static_cast<int>(kFormatVersion));
  out.insert(out.end(), header, header + kHeaderLength);

  const size_t path_length = strnlen(Memory.rom_path, kNameCapacity - 1);
  std::vector<uint8> name(path_length + 1, 0);
  std::memcpy(name.data(), Memory.rom_path, path_length);
  FreezeBlock(out, "NAM", name.data(), static_cast<int32>(name.size()));

  FreezeStruct(out, "CPU", &CPU, SnapCPU);
  FreezeStruct(out, "REG", &Registers, SnapRegisters);
  FreezeStruct(out, "PPU", &PPU, SnapPPU);
  FreezeStruct(out, "DMA", DMA, SnapDMA);
  FreezeBlock(out, "VRA", Memory.vram, kVRAMBlock);
  FreezeBlock(out, "RAM", Memory.work_ram, kWorkRAMBlock);
  FreezeBlock(out, "SRA", SRAM, kBatteryRAMBlock);
  FreezeBlock(out, "FIL", Memory.register_image, kRegisterImageBlock);
  if (Settings.sound_cpu_enabled) {
    FreezeStruct(out, "APU", &APU, SnapAPU);
    FreezeStruct(out, "ARE", &APURegisters, SnapAPURegisters);
    FreezeBlock(out, "ARA", IAPU.ram, kSoundRAMBlock);
    FreezeStruct(out, "SOU", &SoundData, SnapSoundData);
  }
  if (Settings.has_sa1) {
    PackSA1Registers();
    FreezeStruct(out, "SA1", &SA1, SnapSA1);
    FreezeStruct(out, "SAR", &SA1Registers, SnapSA1Registers);
  }
  if (Settings.has_spc7110) FreezeStruct(out, "SP7", &s7r, SnapSPC7110);
  if (Settings.has_spc7110_rtc) FreezeStruct(out, "RTC", &rtc_f9, SnapS7RTC);

  MrvSetSoundMute(was_muted);
  if (Settings.has_superfx) MrvSuperFXPostSaveState();
  return out;
}

bool8 Freeze(gzFile stream) {
  const std::vector<uint8> bytes = MrvFreezeToMemory();
  size_t done = 0;
  while (done < bytes.size()) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (gzwrite(stream, bytes.data() + done, chunk) != static_cast<int>(chunk)) return FALSE;
    done += chunk;
  }
  // Push everything through the compressor now, so that a full disk shows up here.
  return gzflush(stream, Z_FINISH) == Z_OK ? TRUE : FALSE;
}

namespace {

// The file MrvOpenSnapshotFile opens for a name: names in "/" or "./" as given, others in the
// snapshots directory; a name without extension gets ".vtq".
std::string SnapshotPath(const char *name) {
  std::vector<char> dir(MRV_MAX_PATH), ext(MRV_MAX_PATH);
  _splitpath(name, nullptr, dir.data(), nullptr, ext.data());
  const std::string d(dir.data());
  std::string path = (d.compare(0, 1, "/") == 0 || d.compare(0, 2, "./") == 0)
                         ? std::string(name)
                         : std::string(MrvGetSnapshotDirectory()) + "/" + name;
  if (ext[0] == 0) path += ".vtq";
  return path;
}

std::string freeze_error;

}  // namespace

const char *MrvFreezeError() { return freeze_error.c_str(); }

bool8 MrvFreezeGame(const char *name) {
  freeze_error.clear();
  if (!name) return FALSE;
  const std::string path = SnapshotPath(name);
  // The gzip stream writes through its own copy of the descriptor, which its close releases;
  // the helper then syncs the file and renames it over the slot.
  auto fill = [](int fd) {
    const int copy = ::dup(fd);
    gzFile stream = copy >= 0 ? gzdopen(copy, "wb") : nullptr;
    if (!stream) {
      const int error = errno ? errno : ENOMEM;
      if (copy >= 0) ::close(copy);
      return error;
    }
    errno = 0;
    const bool ok = Freeze(stream);
    int error = ok ? 0 : (errno ? errno : EIO);
    errno = 0;
    // The close writes what is still buffered: its result counts.
    if (gzclose(stream) != Z_OK && !error) error = errno ? errno : EIO;
    return error;
  };
  if (!MrvWriteFileSafely(path.c_str(), fill, &freeze_error)) return FALSE;
  // Saved states belong to the user who plays, also when run through sudo.
  if (::chown(path.c_str(), ::getuid(), ::getgid()) != 0) {
    // Not ours to give away: the file stays as created.
  }
  return TRUE;
}

bool8 Snapshot(const char *name) { return MrvFreezeGame(name); }

int MrvUnfreezeFromMemory(const uint8 *data, size_t length) {
  FreezeImage img;
  const int result = ParseImage(data, length, img);
  if (result != 1) return result;
  Commit(img);
  return 1;
}

int Unfreeze(gzFile stream) {
  MrvClearStateRefusal();
  std::vector<uint8> bytes;
  if (!MrvReadWholeStream(stream, &bytes)) return -1;
  return MrvUnfreezeFromMemory(bytes.data(), bytes.size());
}

namespace {
std::string state_refusal;
}  // namespace

const char *MrvStateRefusal() { return state_refusal.c_str(); }
void MrvSetStateRefusal(const std::string &reason) { state_refusal = reason; }
void MrvClearStateRefusal() { state_refusal.clear(); }

bool MrvReadWholeStream(gzFile stream, std::vector<uint8> *bytes) {
  bytes->clear();
  bytes->reserve(600000);
  std::vector<uint8> chunk(65536);
  int n = 0;
  while (bytes->size() < kMaxFileBytes) {
    n = gzread(stream, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (n <= 0) break;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
  }
  if (bytes->size() > kMaxFileBytes) bytes->resize(kMaxFileBytes);
  // The end of the stream is where zlib checks the CRC and length of what it inflated, and
  // sees a stream cut short.
  int err = Z_OK;
  gzerror(stream, &err);
  if (n >= 0 && (err == Z_OK || err == Z_STREAM_END)) return true;
  if (err == Z_BUF_ERROR)
    MrvSetStateRefusal("the file is cut short (its compressed data end too soon)");
  else if (err == Z_DATA_ERROR)
    MrvSetStateRefusal("its compressed data are damaged (they fail their check or do not decode)");
  else
    MrvSetStateRefusal("the file cannot be read");
  return false;
}

FreezeBlockStatus MrvProbeFreezeBlock(FreezeCursor &c, const char *name, size_t capacity,
                                      FreezeBlockRef *out) {
  const size_t left = c.length - c.pos;
  const uint8 *h = c.data + c.pos;
  if (left == 0 || std::memcmp(h, name, std::min<size_t>(left, 3)) != 0)
    return FreezeBlockStatus::kAbsent;
  auto damaged = [&](const std::string &why) {
    MrvSetStateRefusal(std::string("block ") + name + " " + why);
    return FreezeBlockStatus::kDamaged;
  };
  if (left < kBlockHeaderLength) return damaged("is cut short in its header");
  if (h[3] != ':') return damaged("has a damaged header");
  char digits[8];
  std::memcpy(digits, h + 4, 7);
  digits[7] = 0;
  const long stored = std::strtol(digits, nullptr, 10);
  if (stored <= 0) return damaged("has a damaged length");
  const size_t avail = left - kBlockHeaderLength;
  if (avail < static_cast<size_t>(stored))
    return damaged("is cut short (" + std::to_string(stored) + " bytes stated, " +
                   std::to_string(avail) + " in the file)");
  out->data = h + kBlockHeaderLength;
  out->used = std::min(static_cast<size_t>(stored), capacity);
  c.pos += kBlockHeaderLength + static_cast<size_t>(stored);
  return FreezeBlockStatus::kRead;
}

bool MrvReadFreezeBlock(FreezeCursor &c, const char *name, size_t capacity, FreezeBlockRef *out) {
  const FreezeBlockStatus status = MrvProbeFreezeBlock(c, name, capacity, out);
  if (status == FreezeBlockStatus::kAbsent)
    MrvSetStateRefusal(std::string("block ") + name + " is missing");
  return status == FreezeBlockStatus::kRead;
}

bool MrvReadOptionalFreezeBlock(FreezeCursor &c, const char *name, size_t capacity,
                                FreezeBlockRef *out, bool *present) {
  const FreezeBlockStatus status = MrvProbeFreezeBlock(c, name, capacity, out);
  *present = status == FreezeBlockStatus::kRead;
  return status != FreezeBlockStatus::kDamaged;
}

// File values that the run loop and the renderer use as sizes or counters are brought into
// the ranges a running console can produce.
void MrvSanitizeROMSpeed() {
  // Only the two speeds $420D selects: a ROM that costs no cycles would never reach a line end.
  if (CPU.fastrom_cycles != 6) CPU.fastrom_cycles = 8;
}

void MrvSanitizeAfterLoad() {
  MrvKeepLoadedStateInRange();
  // The HDMA channels of the frame and their data pointers are not in the file: a state saved
  // between frames has them as the frame start left them, which is rebuilt here; else the
  // pointers are recomputed from the restored channels at their next line.
  if (CPU.scanline == 0)
    MrvStartHDMA();
  else
    for (uint8 *&p : HDMAMemPointers) p = nullptr;
  if (PPU.screen_height != 239) PPU.screen_height = 224;
  // A long DMA can carry the clock over many lines, never over a million cycles; beyond that
  // the catch-up loops would run for seconds.
  constexpr int32 kCycleLimit = 1 << 20;
  CPU.cycles = std::clamp(CPU.cycles, -kCycleLimit, kCycleLimit);
  APU.cycles = std::clamp(APU.cycles, CPU.cycles - kCycleLimit, CPU.cycles + kCycleLimit);
  // The NMI countdown is not in the file: a pending NMI is taken at the next instruction.
  if ((CPU.run_flags & CPU_FLAG_NMI) && CPU.nmi_countdown < 1) CPU.nmi_countdown = 1;
}

bool8 MrvUnfreezeGame(const char *name) {
  MrvClearStateRefusal();
  if (MrvLoadOrigSnapshot(name)) return TRUE;
  int result = -1;
  if (!*MrvStateRefusal() && MrvUnfreezePELTO(name)) return TRUE;
  if (!*MrvStateRefusal()) {
    gzFile stream;
    if (!MrvOpenSnapshotFile(name, TRUE, &stream)) return FALSE;
    result = Unfreeze(stream);
    MrvCloseSnapshotFile(stream);
  }
  switch (result) {
    case 1:
      return TRUE;
    case -2:
      MrvMessage(4, 14, "Incompatable Mirvak freeze file format version");
      return FALSE;
    default:
      if (*MrvStateRefusal()) {
        // Shown until the next message: the text must outlive this call.
        static std::string text;
        text = std::string("Saved state is damaged and was not loaded: ") + MrvStateRefusal() + ".";
        MrvMessage(4, 13, text.c_str());
      } else {
        MrvMessage(4, 13, "File not in Mirvak freeze format");
      }
      return FALSE;
  }
}

bool8 MrvLoadSnapshot(const char *name) { return MrvUnfreezeGame(name); }

void MrvRestartCPUAfterLoad() {
  ICPU.data_bank_shifted = static_cast<uint32>(Registers.data_bank) << 16;
  ICPU.program_bank_shifted = static_cast<uint32>(Registers.program_bank) << 16;
  MrvSetPCBase(ICPU.program_bank_shifted | Registers.program_counter);
  MrvUnpackStatus(Registers.processor_status);
  MrvFixOpcodeTable(Registers.processor_status);

  // The main loop stores the event still to come, so the stored kind is the pending one: it
  // keeps its place on the line, and an H-timer event falls back to the line event it stands
  // before when the timer no longer applies to this line.
  const bool htimer_applies =
      PPU.h_irq_enabled && (!PPU.v_irq_enabled || PPU.irq_v_position == CPU.scanline);
  switch (CPU.next_event_kind) {
    case EVENT_HTIMER_BEFORE_HBLANK:
    case EVENT_HTIMER_AFTER_HBLANK:
      if (htimer_applies) {
        CPU.next_event = PPU.h_irq_cycle;
        break;
      }
      CPU.next_event_kind = CPU.next_event_kind == EVENT_HTIMER_BEFORE_HBLANK ? EVENT_HBLANK_START
                                                                              : EVENT_HBLANK_END;
      [[fallthrough]];
    default:
      if (CPU.next_event_kind == EVENT_HBLANK_END) {
        CPU.next_event = Settings.cycles_per_line;
      } else {
        CPU.next_event_kind = EVENT_HBLANK_START;
        CPU.next_event = Settings.hblank_start_cycle;
      }
      break;
  }
}
