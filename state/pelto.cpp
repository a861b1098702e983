// Import of PELTO save states (format V0.6): a plain file of fixed offsets holding another
// emulator's state. The 65c816 registers and a few values are taken directly; most PPU, DMA,
// DSP and SA-1 registers are replayed through the register-write handlers, so that every
// derived state is rebuilt as if the game had written them.
//
//   0       64      header: magic, scan line, sound flag (36), 65c816 registers
//   72      3019    register area
//   3091    131072  work RAM
//   134163  65536   video RAM
//   sound flag set:
//   199699  65536   sound RAM
//   265251  304     sound CPU area
//   266623  256     DSP register image (128 used)
//   then the chip section of the cartridge's chip, if any.
//
// The whole file must be there before anything is applied: a cut file is declined.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/sa1.h"
#include "chips/spc7110.h"
#include "core/cpu.h"
#include "core/files.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/chip_hooks.h"
#include "state/freeze_reader.h"
#include "state/snapshot.h"

namespace {

// The text is 26 characters long and both entry points compare exactly 26, so the literal's
// terminating zero is not expected in the file.
constexpr char kMagic[] = "PELTO Save State File V0.6";
// Offsets count from the start of the file. kMaxFile is built on the SA-1 section because that is
// the longest of the three: 2741 + 131072 = 133813 bytes, against 131764 for SuperFX and 65640 for
// SPC7110.
enum : size_t {
  kHeader = 64,
  kRegisters = 72,
  kRegisterArea = 3019,
  kWorkRAM = 3091,
  kVRAM = 134163,
  kSoundRAM = 199699,
  kSoundCPU = 265251,
  kDSPImage = 266623,
  kAfterSound = kDSPImage + 256,
  kSuperFXSection = 65536 + 65536 + 692,
  kSA1Area = 2741,
  kSA1Section = kSA1Area + 65536 + 65536,
  kSPC7110Section = 65536 + 26 * 4,
  kMaxFile = kAfterSound + kSA1Section + 4096,
};

// Reads little-endian values relative to base: bytes 34 12 give 0x1234. Nothing here checks
// bounds; the NeededLength test made before the first Reader is built covers the offsets used. The
// vector is held by reference and must outlive the Reader.
struct Reader {
  const std::vector<uint8> &f;
  size_t base;
  uint8 U8(size_t off) const { return f[base + off]; }
  uint16 U16(size_t off) const { return static_cast<uint16>(U8(off) | (U8(off + 1) << 8)); }
  uint32 U32(size_t off) const { return U16(off) | (static_cast<uint32>(U16(off + 2)) << 16); }
  const uint8 *At(size_t off) const { return f.data() + base + off; }
};

// Turns a pair of sprite sizes, counted in 8x8 tiles, into the three-bit size code of $2101. Sizes
// 1 and 16 (8x8 with 32x32) give 1; 4 and 64 give 4. A large size other than 4 or 16 is treated as
// 64.
uint8 ObjSizeSelect(uint8 small, uint8 large) {
  if (large == 4) return small == 1 ? 0 : 6;
  if (large == 16) return small == 1 ? 1 : 3;
  return small == 1 ? 2 : small == 4 ? 4 : 5;
}

// Values take one of three ways: through a register handler, straight into a field, or into the
// register image. Fields set directly skip the handler's side effects, so the fix-ups at the end
// of the load must still run.
void ApplyRegisterArea(const Reader &r) {
  MrvSetCPU(r.U8(2), 0x4200);
  uint8 *image = Memory.register_image;
  image[0x4210] = r.U8(3);
  // Setting the positions directly leaves h_irq_cycle stale; MrvSanitizeAfterLoad recomputes it
  // from irq_h_position when the H timer is on.
  PPU.irq_v_position = r.U16(4);
  PPU.irq_h_position = r.U16(2527);
  PPU.brightness = r.U8(6);
  PPU.forced_blank = (r.U8(8) >> 7) & 1;
  // 512 bytes of the low sprite table and 32 of the high one go through the data port. Each write
  // moves the OAM address, so the saved address is set only after this loop.
  for (size_t i = 0; i < 544; i++) MrvSetPPU(r.U8(308 + i), 0x2104);
  PPU.obj_tile_base = r.U16(9);
  // The field holds the distance between the two sprite tile tables, not the second address:
  // 0x6000 and 0x4000 give 0x2000.
  PPU.obj_table2_gap = static_cast<uint16>(r.U16(13) - r.U16(9));
  PPU.obj_size_select = ObjSizeSelect(r.U8(17), r.U8(18));
  PPU.oam_address = r.U16(25);
  PPU.oam_address_reload = r.U16(27);
  PPU.first_sprite = r.U8(29);
  PPU.bg_mode = r.U8(30);
  PPU.bg3_first = r.U8(31);
  for (int n = 0; n < 4; n++) {
    BgLayer &l = PPU.bg_layers[n];
    l.big_tiles = (r.U8(32) >> n) & 1;
    PPU.bg_mosaic[n] = (r.U8(34) >> n) & 1;
    // The file has byte addresses and the field takes word addresses, hence the halving: 0xB000
    // becomes 0x5800. The tile base below is treated alike.
    l.map_base = static_cast<uint16>(r.U16(35 + 2 * n) >> 1);
    l.map_size = r.U8(67 + n);
    l.tile_base = static_cast<uint16>(r.U16(71 + 2 * n) >> 1);
    l.h_offset = r.U16(79 + 2 * n);
    l.v_offset = r.U16(89 + 2 * n);
  }
  // Stored as 0-15, used as a block size of 1-16.
  PPU.mosaic_size = static_cast<uint8>(r.U8(33) + 1);
  // The step is halved from bytes to words: 2, 64 and 256 become 1, 32 and 128, the three steps
  // the later range check accepts.
  PPU.vram_step = static_cast<uint8>(r.U16(97) >> 1);
  PPU.vram_step_on_high = r.U8(99);
  IPPU.vram_read_fresh = r.U8(100);
  // This replay is what sets the address remap from bits 2-3; no direct assignment here covers it.
  MrvSetPPU(r.U8(2512), 0x2115);
  PPU.vram_address = r.U16(101);
  // 256 colours of two bytes each. The port advances the colour address, so the saved one follows
  // the loop.
  for (size_t i = 0; i < 512; i++) MrvSetPPU(r.U8(1488 + i), 0x2122);
  PPU.cgram_address = r.U8(105);
  image[0x212C] = r.U8(108);
  image[0x212D] = r.U8(109);
  PPU.screen_height = r.U16(111);
  image[0x2133] = r.U8(2526);
  image[0x4202] = r.U8(113);
  image[0x4204] = r.U8(114);
  image[0x4205] = r.U8(115);
  for (int i = 0; i < 4; i++) image[0x4214 + i] = r.U8(116 + i);
  PPU.h_counter_latch = r.U16(120);
  PPU.v_counter_latch = r.U16(122);
  PPU.window1_left = r.U8(127);
  PPU.window1_right = r.U8(128);
  PPU.window2_left = r.U8(129);
  PPU.window2_right = r.U8(130);
  // Each window register is joined from two bytes, the first giving the low four bits: 0x03 then
  // 0x0A makes 0xA3. The three passes write $2123, $2124 and $2125.
  for (int i = 0; i < 3; i++)
    MrvSetPPU(static_cast<uint8>((r.U8(132 + 2 * i) << 4) | r.U8(131 + 2 * i)), 0x2123 + i);
  MrvSetPPU(r.U8(137), 0x212A);
  MrvSetPPU(r.U8(138), 0x212B);
  MrvSetPPU(r.U8(139), 0x212E);
  MrvSetPPU(r.U8(140), 0x212F);
  MrvSetPPU(r.U8(141), 0x211A);
  PPU.m7_a = static_cast<int16>(r.U16(142));
  PPU.m7_b = static_cast<int16>(r.U16(144));
  PPU.m7_c = static_cast<int16>(r.U16(146));
  PPU.m7_d = static_cast<int16>(r.U16(148));
  PPU.m7_centre_x = static_cast<int16>(r.U16(150));
  PPU.m7_centre_y = static_cast<int16>(r.U16(152));
  image[0x2134] = r.U8(156);
  image[0x2135] = r.U8(157);
  image[0x2136] = r.U8(158);
  PPU.wram_address = r.U32(161);
  // Eight channels of 16 registers: i = 0x25 writes $4325, a register of channel 2. The $420C
  // write that enables HDMA comes after them.
  for (uint16 i = 0; i < 128; i++) MrvSetCPU(r.U8(165 + i), static_cast<uint16>(0x4300 + i));
  if (r.U8(294)) CPU.irq_sources |= r.U8(294) & 0x03;
  MrvSetCPU(r.U8(296), 0x420C);
  PPU.fixed_red = r.U8(450);
  PPU.fixed_green = r.U8(451);
  PPU.fixed_blue = r.U8(452);
  MrvSetPPU(r.U8(454), 0x2130);
  MrvSetPPU(r.U8(455), 0x2131);
}

// Sound RAM goes in first because the boot ROM flag and the DSP address below are read from it at
// $F1 and $F2. Without a RAM buffer the DSP replay is skipped as well.
void ApplySound(const std::vector<uint8> &f) {
  if (IAPU.ram) std::memcpy(IAPU.ram, &f[kSoundRAM], 0x10000);
  const Reader a{f, kSoundCPU};
  APURegisters.pc = a.U16(0);
  APURegisters.a = a.U8(4);
  APURegisters.x = a.U8(8);
  APURegisters.y = a.U8(12);
  APURegisters.psw = a.U8(16);
  APURegisters.sp = a.U8(24);
  APU.cycles = static_cast<int32>(a.U32(32));
  std::memcpy(APU.out_ports, a.At(36), 4);
  for (int i = 0; i < 3; i++) {
    APU.timer_on[i] = (a.U8(40) >> i) & 1;
    // Registers $FA to $FC hold the targets of timers 0 to 2; bit i of byte 40 tells whether timer
    // i runs.
    MrvSetAPUTimer(static_cast<uint16>(0xFA + i), a.U8(41 + i));
    APU.timer_ticks[i] = a.U8(44 + i);
  }
  std::memcpy(APU.ram_under_rom, a.At(48), 64);
  APU.boot_rom_mapped = IAPU.ram ? (IAPU.ram[0xF1] >> 7) & 1 : 0;

  // The DSP image replayed register by register; key-off never, key-on last, and the FLG
  // soft-reset bit left out.
  const uint8 *dsp = &f[kDSPImage];
  if (IAPU.ram) {
    // The DSP handler takes its register number from $F2, so the replay overwrites that byte and
    // must put the game's own value back.
    const uint8 address = IAPU.ram[0xF2];
    for (int i = 0; i < 128; i++) {
      if (i == 0x4C || i == 0x5C) continue;
      IAPU.ram[0xF2] = static_cast<uint8>(i);
      MrvSetAPUDSP(i == 0x6C ? static_cast<uint8>(dsp[i] & 0x7F) : dsp[i]);
    }
    // Key-on starts voices, so it waits until their volumes, pitches and sources are written.
    IAPU.ram[0xF2] = 0x4C;
    MrvSetAPUDSP(dsp[0x4C]);
    IAPU.ram[0xF2] = address;
  }
  MrvSetSoundMute(FALSE);
  MrvAPUUnpackStatus();
  IAPU.executing = 1;
}

void ApplySA1(const std::vector<uint8> &f, size_t at) {
  const Reader s{f, at};
  MrvSetSA1(s.U8(4), 0x2200);
  for (uint16 i = 0; i < 6; i++) MrvSetSA1(s.U8(12 + i), static_cast<uint16>(0x2203 + i));
  // The file has an address where the register wants an 8 KB block number. 0x3FA000 is $400000
  // less the window's $6000, so 0x3FE000 gives 0x4000 >> 13 = 2.
  MrvSetSA1(static_cast<uint8>(((s.U32(28) - 0x3FA000u) >> 13) & 0xFF), 0x2224);
  MrvSetSA1(s.U8(36), 0x2201);
  MrvSetSA1(s.U8(41), 0x2209);
  SA1Registers.accumulator = s.U16(592);
  SA1Registers.index_x = s.U16(596);
  SA1Registers.index_y = s.U16(600);
  SA1Registers.direct_page = s.U16(604);
  SA1Registers.data_bank = s.U8(608);
  SA1Registers.program_bank = s.U8(612);
  SA1Registers.stack_pointer = s.U16(616);
  SA1Registers.program_counter = s.U16(636);
  SA1Registers.processor_status = static_cast<uint16>(s.U8(620) | (s.U8(624) << 8));
  std::memcpy(Memory.register_image + 0x3000, s.At(692), 2048);
  std::memcpy(SRAM, s.At(kSA1Area), 65536);
  // Runs last, once the registers and both memories it may rely on are in place.
  MrvFixSA1AfterSnapshotLoad();
}

void ApplySPC7110(const std::vector<uint8> &f, size_t at) {
  std::memcpy(s7r.stream_buf, &f[at], 65536);
  const Reader w{f, at + 65536};
  // Byte k of word n (1-based).
  auto b = [&](int n, int k) { return w.U8(static_cast<size_t>(n - 1) * 4 + k); };
  // After the 64 KB buffer come 26 four-byte words, numbered from 1: b(4, 2) is byte 14 and goes
  // to reg_482A.
  s7r.reg_4820 = b(1, 0); s7r.reg_4821 = b(1, 1); s7r.reg_4822 = b(1, 2); s7r.reg_4823 = b(1, 3);
  s7r.reg_4824 = b(2, 0); s7r.reg_4825 = b(2, 1);
  s7r.reg_4826 = b(3, 0); s7r.reg_4827 = b(3, 1);
  s7r.reg_4828 = b(4, 0); s7r.reg_4829 = b(4, 1); s7r.reg_482A = b(4, 2); s7r.reg_482B = b(4, 3);
  s7r.reg_482C = b(5, 0); s7r.reg_482D = b(5, 1);
  s7r.reg_4831 = b(6, 0); s7r.reg_4832 = b(6, 1); s7r.reg_4833 = b(6, 2);
  s7r.reg_4840 = b(7, 0);
  // The clock's nibbles fill words 8 to 11, four to a word: i = 6 reads b(9, 2). Their space is in
  // the file without a clock too, so the later word numbers hold.
  if (Settings.has_spc7110_rtc)
    for (int i = 0; i < 16; i++) rtc_f9.nibbles[i] = b(8 + i / 4, i % 4);
  s7r.reg_4811 = b(16, 0); s7r.reg_4812 = b(16, 1); s7r.reg_4813 = b(16, 2);
  s7r.reg_4814 = b(18, 0); s7r.reg_4815 = b(18, 1);
  s7r.reg_4816 = b(19, 0); s7r.reg_4817 = b(19, 1);
  s7r.reg_4818 = b(20, 0);
  s7r.reg_4801 = b(21, 0); s7r.reg_4802 = b(21, 1); s7r.reg_4803 = b(21, 2); s7r.reg_4804 = b(21, 3);
  s7r.reg_4805 = b(22, 0); s7r.reg_4806 = b(22, 1);
  s7r.reg_4809 = b(23, 0); s7r.reg_480A = b(23, 1);
  s7r.reg_480B = b(24, 0);
  s7r.ptr_regs_written = b(25, 0) ? 0x1F : 0;
  s7r.reg_482E = b(26, 0);
}

// Bytes the file must hold for its sound flag and the loaded cartridge's chip.
size_t NeededLength(bool sound) {
  // The order of these chip tests must match the one in the load below, or the length checked
  // would belong to another section. With sound and an SA-1 it is 266879 + 133813 = 400692 bytes.
  size_t n = sound ? kAfterSound : kSoundRAM;
  if (Settings.has_superfx) return n + kSuperFXSection;
  if (Settings.has_sa1) return n + kSA1Section;
  if (Settings.has_spc7110) return n + kSPC7110Section;
  return n;
}

}  // namespace

int MrvUnfreezePELTOFromMemory(const uint8 *data, size_t length) {
  if (length < kHeader || std::memcmp(data, kMagic, 26) != 0) return -1;
  const bool sound = data[36] != 0;
  if (length < NeededLength(sound)) {
    // A cut file leaves a reason, which stops MrvUnfreezeGame from trying the next format; a wrong
    // magic leaves none, so it goes on.
    MrvSetStateRefusal("the PELTO state file is cut short (" + std::to_string(length) + " of " +
                       std::to_string(NeededLength(sound)) + " bytes)");
    return -1;
  }
  const std::vector<uint8> f(data, data + length);
  const Reader h{f, 0};

  MrvReset();
  MrvSetSoundMute(TRUE);
  CPU.scanline = h.U16(29);
  Settings.sound_cpu_enabled = sound ? 1 : 0;
  Registers.accumulator = h.U16(41);
  Registers.data_bank = h.U8(43);
  Registers.program_bank = h.U8(44);
  Registers.stack_pointer = h.U16(45);
  Registers.direct_page = h.U16(47);
  Registers.index_x = h.U16(49);
  Registers.index_y = h.U16(51);
  Registers.processor_status = h.U16(53);
  Registers.program_counter = h.U16(55);

  ApplyRegisterArea(Reader{f, kRegisters});
  std::memcpy(Memory.work_ram, &f[kWorkRAM], 0x20000);
  std::memcpy(Memory.vram, &f[kVRAM], 0x10000);
  if (sound) {
    ApplySound(f);
  } else {
    Settings.sound_cpu_enabled = 0;
    IAPU.executing = 0;
    MrvSetSoundMute(TRUE);
  }

  // Without sound the chip section moves up to where sound RAM would have started.
  const size_t chip = sound ? kAfterSound : kSoundRAM;
  if (Settings.has_superfx) {
    std::memcpy(SRAM, &f[chip], 65536);
    std::memcpy(Memory.register_image + 0x7000, &f[chip + 131072], 692);
  } else if (Settings.has_sa1) {
    ApplySA1(f, chip);
  } else if (Settings.has_spc7110) {
    ApplySPC7110(f, chip);
  }

  Memory.FixROMSpeed();
  IPPU.colours_changed = 1;
  IPPU.obj_changed = 1;
  CPU.in_dma = 0;
  MrvFixColourBrightness();
  IPPU.render_this_frame = 0;
  MrvFixSoundAfterSnapshotLoad();
  // Must precede the CPU restart, which may take the next event from the h_irq_cycle computed
  // here.
  MrvSanitizeAfterLoad();
  MrvRestartCPUAfterLoad();
  if (Settings.has_superfx) MrvSuperFXPostLoadState();
  return 1;
}

bool8 MrvUnfreezePELTO(const char *filename) {
  if (!filename) return FALSE;
  FILE *file = MrvOpenFileForReading(filename);
  if (!file) return FALSE;
  uint8 head[kHeader];
  if (std::fread(head, 1, kHeader, file) != kHeader || std::memcmp(head, kMagic, 26) != 0) {
    std::fclose(file);
    return FALSE;
  }
  std::vector<uint8> bytes(head, head + kHeader);
  std::vector<uint8> chunk(65536);
  size_t n;
  // The limit is tested before each 64 KB read, so the buffer may pass kMaxFile by less than one
  // chunk. Bytes beyond the needed length are ignored.
  while (bytes.size() < kMaxFile && (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  std::fclose(file);
  return MrvUnfreezePELTOFromMemory(bytes.data(), bytes.size()) == 1 ? TRUE : FALSE;
}
