// Memory-map layouts: where each address lands, its flags, speed and write protection.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/sa1.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"

namespace {

// Where an address goes: a map code, or a buffer and the offset into it.
struct Target {
  // The defaults describe an address that resolved to nothing: no code, no buffer, and an offset
  // of -1 that cannot pass for a real offset 0.
  bool is_code = false;
  int code = -1;
  const uint8 *buffer = nullptr;  // which buffer the byte lies in
  intptr_t offset = -1;
};

// Looks up the 4 KB block of an address and turns its entry into a comparable result. Codes are
// returned at once; a host pointer is searched for in the known buffers, and one outside them all
// keeps the defaults.
Target Resolve(const MapEntry *map, uint32 address) {
  Target t;
  MapEntry e = map[(address >> 12) & 0xFFF];
  if (MrvIsMapCode(e)) {
    t.is_code = true;
    t.code = int(e);
    return t;
  }
  const uint8 *p = MrvMapByte(e, address);
  struct Buf {
    const uint8 *base;
    size_t size;
  } bufs[] = {{Memory.rom_image, 0x800000},  {Memory.work_ram, 0x20000},
              {Memory.sram_data, 0x20000},   {Memory.bsx_ram, 0x80000},
              {Memory.register_image, 0x8000}, {bytes0x2000, 0x2000}};
  for (const Buf &b : bufs) {
    // The end is exclusive, so a pointer to the first byte of a buffer is not credited to one that
    // ends right there.
    if (p >= b.base && p < b.base + b.size) {
      t.buffer = b.base;
      t.offset = p - b.base;
      return t;
    }
  }
  return t;
}

// Gives -1 for map codes and for other buffers, so a check for offset 0 cannot pass by accident.
intptr_t RomAt(uint32 address) {
  Target t = Resolve(Memory.read_map, address);
  return t.buffer == Memory.rom_image ? t.offset : -1;
}

// The default map is evaluated at each call. Pass write_map or an SA-1 map to check the other
// views of the same address.
intptr_t BufAt(const uint8 *buffer, uint32 address, const MapEntry *map = Memory.read_map) {
  Target t = Resolve(map, address);
  return t.buffer == buffer ? t.offset : -1;
}

int CodeAt(uint32 address, const MapEntry *map = Memory.read_map) {
  Target t = Resolve(map, address);
  return t.is_code ? t.code : -1;
}

// Index into the per-block tables for speed and RAM or ROM flags: 0x808000 gives 0x808.
uint32 Blk(uint32 address) { return (address >> 12) & 0xFFF; }

// Gives each test default settings and empty maps. A test calls Prepare, sets the chip flags it
// needs and then calls one layout method, which reads both.
class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    Memory.ClearMaps();
  }
  void TearDown() override { Memory.Deinit(); }

  // Must come before the layout call, because the size decides where banks repeat. It leaves
  // Settings alone, so chip flags from an earlier part of a test stay on until they are cleared.
  void Prepare(uint32 size, bool lorom) {
    Memory.calculated_size = size;
    Memory.is_lorom = lorom;
    Memory.is_hirom = !lorom;
    Memory.ClearMaps();
  }
};

TEST_F(Layout, LoROMOneMegabyte) {
  Prepare(0x100000, true);
  Memory.LoROMMap();
  // Bank $20 x 32 KB = 0x100000, exactly the image size, so it wraps to 0.
  EXPECT_EQ(RomAt(0x208000), 0);
  EXPECT_EQ(RomAt(0xA08000), 0);
  EXPECT_EQ(RomAt(0x408000), 0);
  // From $40 on, the lower half of a bank shows ROM too, here the same 32 KB as the upper half.
  EXPECT_EQ(RomAt(0x400000), 0);
  EXPECT_EQ(RomAt(0x018000), 0x8000);
  EXPECT_EQ(CodeAt(0x700000), MAPCODE_LSRAM);
  EXPECT_TRUE(Memory.block_holds_ram[Blk(0x700000)]);
  EXPECT_EQ(BufAt(Memory.work_ram, 0x7E0000), 0);
  // Bank $7F is the second 64 KB: 0x10000 + 0x1234.
  EXPECT_EQ(BufAt(Memory.work_ram, 0x7F1234), 0x11234);
  EXPECT_EQ(BufAt(Memory.work_ram, 0x001234), 0x1234);
  EXPECT_EQ(CodeAt(0x002100), MAPCODE_PPU);
  EXPECT_EQ(CodeAt(0x004200), MAPCODE_CPU);
  EXPECT_EQ(BufAt(bytes0x2000, 0x006B18), 0xB18);
  // A write to ROM is dropped; work RAM stays writable.
  EXPECT_EQ(CodeAt(0x008000, Memory.write_map), MAPCODE_NONE);
  EXPECT_EQ(BufAt(Memory.work_ram, 0x000000, Memory.write_map), 0);
  // Speeds: 6 at $2000-$3FFF, 8 elsewhere.
  EXPECT_EQ(Memory.block_cycles[Blk(0x002000)], 6);
  EXPECT_EQ(Memory.block_cycles[Blk(0x808000)], 8);
  EXPECT_TRUE(Memory.block_holds_rom[Blk(0x808000)]);
}

TEST_F(Layout, LoROMOneAndAHalfMegabytesFolds) {
  Prepare(0x180000, true);
  Memory.LoROMMap();
  // Bank $30 x 32 KB = 0x180000 is the first place past the image. It folds back onto the last 512
  // KB at 0x100000, not to 0.
  EXPECT_EQ(RomAt(0x308000), 0x100000);
  // The two halves of bank $50 land on different offsets, so both need a check.
  EXPECT_EQ(RomAt(0x500000), 0x80000);
  EXPECT_EQ(RomAt(0x508000), 0);
  EXPECT_EQ(RomAt(0xFF8000), 0x178000);
}

TEST_F(Layout, LoROMChipWindows) {
  Prepare(0x100000, true);
  Settings.has_dsp1 = TRUE;
  Memory.LoROMMap();
  // These windows must appear in both maps, as the chip is written as well as read.
  for (uint32 a : {0x308000u, 0xB08000u, 0xE51234u, 0x006000u}) {
    EXPECT_EQ(CodeAt(a), MAPCODE_DSP) << std::hex << a;
    EXPECT_EQ(CodeAt(a, Memory.write_map), MAPCODE_DSP) << std::hex << a;
  }
  // Cleared because Prepare does not do it; the DSP windows would otherwise show up in the next
  // layout.
  Settings.has_dsp1 = FALSE;

  Settings.has_c4 = TRUE;
  Prepare(0x100000, true);
  Memory.LoROMMap();
  EXPECT_EQ(CodeAt(0x806000), MAPCODE_C4);
  Settings.has_c4 = FALSE;

  Settings.has_obc1 = TRUE;
  Prepare(0x100000, true);
  Memory.LoROMMap();
  EXPECT_EQ(CodeAt(0x007000), MAPCODE_OBC1);
}

TEST_F(Layout, LoROMSetaChips) {
  Prepare(0x100000, true);
  Settings.seta_chip = 1;
  // A nonzero fill shows how much the layout clears: the first 4 KB become 0 and byte 0x1000 keeps
  // 0x77.
  std::memset(Memory.sram_data, 0x77, 0x2000);
  Memory.LoROMMap();
  EXPECT_EQ(CodeAt(0x680000), MAPCODE_SDSP);
  EXPECT_EQ(CodeAt(0x600FFF), MAPCODE_SDSP);
  // The chip window in bank $60 is one 4 KB block; ROM goes on right behind it.
  EXPECT_EQ(RomAt(0x601000), 0x1000);
  EXPECT_EQ(Memory.sram_data[0], 0);
  EXPECT_EQ(Memory.sram_data[0xFFF], 0);
  EXPECT_EQ(Memory.sram_data[0x1000], 0x77);

  Settings.seta_chip = 3;
  Prepare(0x100000, true);
  Memory.LoROMMap();
  EXPECT_EQ(CodeAt(0x003000), MAPCODE_SRISC);
  EXPECT_EQ(Memory.block_cycles[Blk(0x003000)], 6);
  EXPECT_EQ(CodeAt(0x002100), MAPCODE_PPU);
}

TEST_F(Layout, HiROMTwoMegabytes) {
  Prepare(0x200000, false);
  Memory.HiROMMap();
  EXPECT_EQ(RomAt(0x008000), 0x8000);
  EXPECT_EQ(RomAt(0x208000), 0x8000);  // fold(0x20, 32) = 0
  EXPECT_EQ(RomAt(0x608000), 0x8000 + 0x200000 * 0);  // fold(0x20, 32) = 0
  EXPECT_EQ(CodeAt(0x306000), MAPCODE_HSRAM);
  EXPECT_TRUE(Memory.block_holds_ram[Blk(0x306000)]);
  EXPECT_EQ(RomAt(0xC00000), 0);
  // Bank $70 lies 0x30 banks above $40, so 0x30 x 64 KB = 0x300000, which wraps at 2 MB to
  // 0x100000.
  EXPECT_EQ(RomAt(0x700000), 0x300000 & 0x1FFFFF);
  EXPECT_NE(CodeAt(0x700000), MAPCODE_LSRAM);
  // Battery RAM shows up at $30:6000, but the same place in bank 0 stays unmapped.
  EXPECT_EQ(CodeAt(0x006000), MAPCODE_NONE);
}

TEST_F(Layout, HiROMSA1HeaderTurnsTextRed) {
  Prepare(0x200000, false);
  Settings.message_colour = 0xFFFF;
  // Set by hand, since no header is read here: the layout method itself compares these fields and
  // changes the colour, unless force_no_sa1 is set.
  Memory.map_mode = 0x23;
  Memory.cart_type = 0x35;
  Memory.HiROMMap();
  EXPECT_NE(Settings.message_colour, 0xFFFF);

  Settings.message_colour = 0xFFFF;
  Settings.force_no_sa1 = TRUE;
  Memory.HiROMMap();
  EXPECT_EQ(Settings.message_colour, 0xFFFF);
}

TEST_F(Layout, TalesSixMegabytes) {
  Prepare(0x600000, false);
  Memory.TalesROMMap(TRUE);
  EXPECT_EQ(RomAt(0x008000), 0x8000);
  // With TRUE, bank $80 reads from the 4 MB part that starts at 0x200000, while bank $00 stays in
  // the first 2 MB.
  EXPECT_EQ(RomAt(0x808000), 0x208000);
  EXPECT_EQ(RomAt(0xC00000), 0x200000);
  EXPECT_EQ(RomAt(0x400000), 0);
  EXPECT_EQ(CodeAt(0xB06000), MAPCODE_HSRAM);

  Prepare(0x600000, false);
  Memory.TalesROMMap(FALSE);
  // With FALSE the parts swap roles: the first 4 MB go to $C0 and the last 2 MB, from 0x400000, to
  // bank $00.
  EXPECT_EQ(RomAt(0x008000), 0x408000);
  EXPECT_EQ(RomAt(0xC00000), 0);
  // (b x 0x10000) mod r with r = 2 MB: bank $20 wraps to offset 0 of the second part.
  EXPECT_EQ(RomAt(0x208000), 0x408000);
}

TEST_F(Layout, TalesChecksumSumsTheMappedBanks) {
  Prepare(0x600000, false);
  for (uint32 i = 0; i < 0x600000; i++) Memory.rom_image[i] = uint8(i * 7 + (i >> 16));
  // The image must be filled before this call, because the layout method computes the checksum
  // itself.
  Memory.TalesROMMap(TRUE);
  uint32 sum = 0;
  // $40-$7F show P + ((b - $40) x 64 KB mod 2 MB) = the first 2 MB twice; $C0-$FF the 4 MB
  // from 0x200000.
  for (uint32 rep = 0; rep < 2; rep++)
    for (uint32 i = 0; i < 0x200000; i++) sum += Memory.rom_image[i];
  // Together 8 MB are added; even at 0xFF per byte that is 0x7F800000, so the 32-bit sum cannot
  // overflow before it is cut to 16 bits.
  for (uint32 i = 0; i < 0x400000; i++) sum += Memory.rom_image[0x200000 + i];
  EXPECT_EQ(Memory.actual_checksum, sum & 0xFFFF);
}

TEST_F(Layout, AlphaDropsROMWrites) {
  Prepare(0x100000, true);
  Memory.AlphaROMMap();
  EXPECT_EQ(CodeAt(0x808000, Memory.write_map), MAPCODE_NONE);
  EXPECT_EQ(CodeAt(0x008000, Memory.write_map), MAPCODE_NONE);
  // The DSP window belongs to this layout; the test sets no chip flag for it.
  EXPECT_EQ(CodeAt(0x006000), MAPCODE_DSP);
  EXPECT_EQ(RomAt(0x3F8000), 0x1F8000);  // no folding: past the 1 MB image, inside the block
  EXPECT_EQ(RomAt(0x500000), 0x100000 % 0x100000);
}

TEST_F(Layout, SuperFX) {
  Prepare(0x100000, true);
  // Mixes the 32 KB bank number into each byte, so that no two banks are equal and a copy from the
  // wrong one fails the comparison.
  for (uint32 i = 0; i < 0x100000; i++) Memory.rom_image[i] = uint8(i ^ (i >> 15));
  Memory.SuperFXROMMap();
  EXPECT_EQ(BufAt(Memory.sram_data, 0x701234), 0x1234);
  EXPECT_EQ(BufAt(Memory.sram_data, 0x710000), 0x10000);
  EXPECT_EQ(BufAt(Memory.sram_data, 0x006000), 0);
  for (uint32 c : {0u, 5u, 0x1Fu}) {
    // The layout spreads each 32 KB bank over both halves of a 64 KB bank from 0x200000 on. Bank
    // 5, from 0x28000, appears at 0x250000 and again at 0x258000.
    EXPECT_EQ(0, std::memcmp(Memory.rom_image + 0x200000 + c * 0x10000,
                             Memory.rom_image + c * 0x8000, 0x8000));
    EXPECT_EQ(0, std::memcmp(Memory.rom_image + 0x208000 + c * 0x10000,
                             Memory.rom_image + c * 0x8000, 0x8000));
  }
  EXPECT_EQ(Memory.block_cycles[Blk(0x008000)], 8);
  EXPECT_NE(CodeAt(0x700000), MAPCODE_LSRAM);
}

TEST_F(Layout, SA1) {
  Prepare(0x100000, true);
  Memory.SA1ROMMap();
  EXPECT_EQ(BufAt(Memory.register_image, 0x003000), 0x3000);
  EXPECT_EQ(BufAt(Memory.sram_data, 0x410000), 0x10000);
  // The RAM buffer holds two 64 KB banks, so the third bank, $42, starts over at 0.
  EXPECT_EQ(BufAt(Memory.sram_data, 0x420000), 0);
  EXPECT_EQ(CodeAt(0x006000), MAPCODE_BWRAM);
  // The SA-1 has its own map and sees at address 0 the memory that the main CPU sees at $3000.
  EXPECT_EQ(BufAt(Memory.register_image, 0x000000, SA1.read_map), 0x3000);
  EXPECT_EQ(CodeAt(0x001000, SA1.read_map), MAPCODE_NONE);
  EXPECT_EQ(CodeAt(0x600000, SA1.read_map), MAPCODE_BWBITMAP);
  EXPECT_EQ(CodeAt(0x6F0000, SA1.write_map), MAPCODE_BWBITMAP);
  EXPECT_EQ(RomAt(0xC10000), 0x10000);
  EXPECT_EQ(Memory.bwram_window, Memory.sram_data);
}

TEST_F(Layout, TwentyFourMbitAndExtraRAM) {
  Prepare(0x300000, true);
  Memory.LoROM24MBSMap();
  EXPECT_EQ(RomAt(0x808000), 0x200000);
  EXPECT_EQ(RomAt(0xA08000), 0x100000);
  EXPECT_EQ(RomAt(0xC00000), 0x200000);
  // Both halves of bank $C0 show the same 32 KB.
  EXPECT_EQ(RomAt(0xC08000), 0x200000);
  EXPECT_EQ(BufAt(Memory.sram_data, 0x708000), 0x8000);
  EXPECT_EQ(BufAt(Memory.sram_data, 0x710000), 0x8000);  // banks overlap by 32 KB
  // The high half of $73 would reach past the 128 KB buffer: it wraps to the start instead.
  EXPECT_EQ(BufAt(Memory.sram_data, 0x738000), 0);
  EXPECT_EQ(BufAt(Memory.sram_data, 0x73FFFF), 0x7FFF);
  // Last byte of the buffer: 3 x 0x8000 + 0x7FFF = 0x1FFFF.
  EXPECT_EQ(BufAt(Memory.sram_data, 0x737FFF), 0x1FFFF);

  Prepare(0x100000, true);
  Memory.SRAM512KLoROMMap();
  EXPECT_EQ(RomAt(0x808000), 0);
  EXPECT_EQ(RomAt(0x818000), 0x8000);
}

TEST_F(Layout, SufamiTurbo) {
  Prepare(0x100000, true);
  Memory.SufamiTurboLoROMMap();
  EXPECT_EQ(CodeAt(0x600000), MAPCODE_LSRAM);
  // 0x68 x 32 KB = 0x340000, well past the 1 MB image: this layout does not fold banks to the
  // size.
  EXPECT_EQ(RomAt(0x680000), 0x340000);
  EXPECT_EQ(BufAt(Memory.work_ram, 0x7E0000), 0);
}

TEST_F(Layout, SPC7110) {
  Prepare(0x300000, false);
  for (uint32 i = 0; i < 0x300000; i++) Memory.rom_image[i] = uint8(i * 13);
  Memory.SPC7110HiROMMap();
  EXPECT_EQ(CodeAt(0x500000), MAPCODE_7RAM);
  // The data window is read-only, so writes to it are dropped.
  EXPECT_EQ(CodeAt(0x500000, Memory.write_map), MAPCODE_NONE);
  EXPECT_EQ(CodeAt(0xD00000), MAPCODE_7ROM);
  EXPECT_EQ(CodeAt(0x006000), MAPCODE_HSRAM);
  // The battery RAM of bank $00 is not repeated in bank $80.
  EXPECT_EQ(CodeAt(0x806000), MAPCODE_NONE);
  uint32 sum = 0;
  for (uint32 i = 0; i < 0x300000; i++) sum += Memory.rom_image[i];
  // The layout counts the 3 MB image twice, hence the doubled sum.
  EXPECT_EQ(Memory.actual_checksum, (2 * sum) & 0xFFFF);
}

TEST_F(Layout, BSXLoROMAndHiROM) {
  Prepare(0x100000, true);
  Settings.bsx_cart = TRUE;
  Memory.BSLoROMMap();
  EXPECT_EQ(Memory.sram_size_code, 5);
  EXPECT_EQ(BufAt(Memory.bsx_ram, 0x708000), 0x8000);
  // Bank $25 is the sixth from $20: 5 x 64 KB + 0x5000 = 0x55000.
  EXPECT_EQ(BufAt(Memory.bsx_ram, 0x255000), 0x55000);
  EXPECT_EQ(CodeAt(0x700000), MAPCODE_LSRAM);
  // Blocks the layout leaves alone are unmapped, never stale.
  EXPECT_EQ(CodeAt(0x500000), MAPCODE_NONE);

  Prepare(0x100000, false);
  // Reset so that the 5 below has to come from BSHiROMMap and not from the LoROM half of the test.
  Memory.sram_size_code = 0;
  Memory.BSHiROMMap();
  EXPECT_EQ(Memory.sram_size_code, 5);
  EXPECT_EQ(BufAt(Memory.bsx_ram, 0x710000), 0x10000);
  // This block carries both flags at once, so neither flag may be read as ruling out the other.
  EXPECT_TRUE(Memory.block_holds_ram[Blk(0x600000)]);
  EXPECT_TRUE(Memory.block_holds_rom[Blk(0x600000)]);
}

TEST_F(Layout, JumboSixMegabytes) {
  Prepare(0x600000, true);
  Memory.JumboLoROMMap();
  // Bank $00 starts in the last 2 MB of the image, and the first 4 MB begin at bank $80.
  EXPECT_EQ(RomAt(0x008000), 0x400000);
  EXPECT_EQ(RomAt(0x408000), 0x400000);  // (0x40 x 32 KB) mod 2 MB = 0
  EXPECT_EQ(RomAt(0x808000), 0);
  EXPECT_EQ(RomAt(0xC00000), 0);
  // In bank $C0 the halves differ: the upper one is at 0x40 x 32 KB = 0x200000, the lower one at
  // 0.
  EXPECT_EQ(RomAt(0xC08000), 0x200000);
  EXPECT_EQ(CodeAt(0x400000), MAPCODE_NONE);
  // The block is marked as ROM although its entry is unmapped, so the flag alone does not prove
  // that there is memory behind it.
  EXPECT_TRUE(Memory.block_holds_rom[Blk(0x400000)]);
  EXPECT_EQ(CodeAt(0x700000), MAPCODE_LSRAM);
}

}  // namespace
