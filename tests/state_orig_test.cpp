// The older "#!kelpar" saved-state format: little-endian record images of their time, read
// field by field, version quirks included.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/snapshot.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

// Builds state files of the older layout in memory, hands them to the loader and checks what
// arrives in the machine's globals. Bytes lays down a 14-byte header and then named blocks in a
// fixed order, taking the images a test has patched at byte offsets and filling the others with
// constants. The fixture loads a cartridge first, since the NAM block is copied from the live
// Memory.rom_path.
struct OldFile {
  int version = 4;
  std::vector<uint8> cpu = std::vector<uint8>(72, 0);
  std::vector<uint8> ppu = std::vector<uint8>(3124, 0);
  std::vector<uint8> vram = std::vector<uint8>(16, 0x5A);
  size_t sram_length = 65536;
  bool sound = false;
  std::vector<uint8> are = std::vector<uint8>(8, 0);

  // Low byte first: -5 becomes $FFFB and is stored as FB FF. The offset is not checked, so both
  // bytes must fit the image.
  static void Put16(std::vector<uint8> &b, size_t off, uint16 v) {
    b[off] = static_cast<uint8>(v);
    b[off + 1] = static_cast<uint8>(v >> 8);
  }
  static void Put32(std::vector<uint8> &b, size_t off, uint32 v) {
    for (int i = 0; i < 4; i++) b[off + i] = static_cast<uint8>(v >> (8 * i));
  }
  // The header is 11 characters, as in "SRA:131072:", so the name must have three letters and the
  // data stay under 1,000,000 bytes; a seventh digit would push the colon out of the copied part.
  static void Block(std::vector<uint8> &out, const char *name, const std::vector<uint8> &data) {
    char head[16];
    std::snprintf(head, sizeof head, "%s:%06d:", name, static_cast<int>(data.size()));
    out.insert(out.end(), head, head + 11);
    out.insert(out.end(), data.begin(), data.end());
  }
  std::vector<uint8> Bytes() const {
    char head[16];
    std::snprintf(head, sizeof head, "%s:%04d\n", "#!kelpar", version);
    std::vector<uint8> out(head, head + 14);
    Block(out, "NAM", std::vector<uint8>(Memory.rom_path, Memory.rom_path + std::strlen(Memory.rom_path) + 1));
    Block(out, "HiR", std::vector<uint8>(65, 0));
    Block(out, "CPU", cpu);
    std::vector<uint8> reg(16, 0);
    reg[2] = 0x30;  // P: M and X set
    Put16(reg, 14, 0x8000);
    Block(out, "REG", reg);
    Block(out, "PPU", ppu);
    Block(out, "DMA", std::vector<uint8>(192, 0));
    Block(out, "VRA", vram);
    Block(out, "RAM", std::vector<uint8>(8, 0x11));
    std::vector<uint8> sram(sram_length, 0x22);
    if (sram_length > 65536) sram[65536] = 0x99;
    Block(out, "SRA", sram);
    Block(out, "FIL", std::vector<uint8>(4, 0));
    if (sound) {
      Block(out, "APU", std::vector<uint8>(224, 0));
      Block(out, "ARE", are);
      Block(out, "ARA", std::vector<uint8>(4, 0x33));
      Block(out, "SOU", std::vector<uint8>(48, 0));
    }
    return out;
  }
};

class OrigFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    const std::string path = dir_ + "/old.sfc";
    mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
    headless::RunFrames(2);
  }
  void TearDown() override {
    // SetUp may stop at a failed assertion before a cartridge is loaded, and TearDown runs even
    // then.
    if (headless::Loaded()) headless::Unload();
  }
  static int Load(const OldFile &f) {
    const std::vector<uint8> b = f.Bytes();
    return MrvReadOrigSnapshotFromMemory(b.data(), b.size());
  }
  std::string dir_;
};

TEST_F(OrigFormat, CpuImageByVersion) {
  OldFile f;
  f.version = 3;
  // Versions 3 and 4 keep the cycle count in different places: 16 signed bits at offset 4, or 32
  // bits at offset 48. The two hold different values, so a read from the wrong place shows.
  OldFile::Put16(f.cpu, 4, static_cast<uint16>(-5));
  OldFile::Put32(f.cpu, 48, 77);
  OldFile::Put16(f.cpu, 32, 6);
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(CPU.cycles, -5);
  EXPECT_EQ(CPU.fastrom_cycles, 6);
  // The index is a 4 KB block number: (0x80 << 4) | 8 = 0x808 is $80:8000. The loaded ROM speed
  // must reach this table as well as CPU.fastrom_cycles.
  EXPECT_EQ(Memory.block_cycles[(0x80 << 4) | 8], 6) << "ROM speed of banks $80-$FF";
  f.version = 4;
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(CPU.cycles, 77);
}

TEST_F(OrigFormat, Version2DoublesTheSpriteBase) {
  OldFile f;
  f.version = 2;
  // Values the registers give once doubled ($2101 bases are 16 KB steps, gaps 8 KB steps).
  OldFile::Put16(f.ppu, 2478, 0x4000);
  OldFile::Put16(f.ppu, 3116, 0x2000);
  OldFile::Put16(f.ppu, 104 + 2, 0x7C1F);  // colour 1
  ASSERT_EQ(Load(f), 1);
  // Version 2 turns $4000 into $8000, while the same bytes read as version 4 stay $4000. The gap
  // comes out as 0 from version 2 though the image holds $2000.
  EXPECT_EQ(PPU.obj_tile_base, 0x8000);
  EXPECT_EQ(PPU.obj_table2_gap, 0);
  EXPECT_EQ(PPU.cgram[1], 0x7C1F);
  f.version = 4;
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(PPU.obj_tile_base, 0x4000);
  EXPECT_EQ(PPU.obj_table2_gap, 0x2000);
}

TEST_F(OrigFormat, MemoryBlocksAndSound) {
  OldFile f;
  f.sram_length = 131072;  // the second half is skipped
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(Memory.vram[0], 0x5A);
  EXPECT_EQ(Memory.vram[16], 0) << "a short memory block leaves the rest as the reset left it";
  EXPECT_EQ(Memory.work_ram[0], 0x11);
  EXPECT_EQ(Memory.work_ram[8], 0x55);
  EXPECT_EQ(SRAM[65535], 0x22);
  EXPECT_EQ(Settings.sound_cpu_enabled, 0) << "a file ending after FIL has no sound";
  EXPECT_EQ(so.muted, 1);

  f.sram_length = 65536;
  f.sound = true;
  f.are[0] = 0x02;  // PSW: Z
  f.are[2] = 0xAA;  // A
  OldFile::Put16(f.are, 6, 0x0456);
  ASSERT_EQ(Load(f), 1);
  EXPECT_EQ(Settings.sound_cpu_enabled, 1);
  EXPECT_EQ(APURegisters.a, 0xAA);
  // The program counter at offset 6 of ARE becomes a pointer into sound RAM: $0456 gives ram +
  // 0x456.
  EXPECT_EQ(IAPU.pc_ptr, IAPU.ram + 0x456);
  EXPECT_EQ(IAPU.ram[0], 0x33);
  headless::RunFrames(1);
}

TEST_F(OrigFormat, ForeignAndDamagedFilesChangeNothing) {
  OldFile f;
  std::vector<uint8> good = f.Bytes();
  struct Case {
    const char *what;
    int expect;
    std::vector<uint8> bytes;
  } cases[] = {
      {"current magic", -1, [&] { auto b = good; std::memcpy(b.data(), "#!mirvak", 8); return b; }()},
      {"version 5", -2, [&] { auto b = good; b[12] = '5'; return b; }()},
      {"cut inside SRA", -1, [&] { auto b = good; b.resize(b.size() - 4 - 11 - 100); return b; }()},
      {"no HiR", -1, [&] { auto b = good; b[14 + 11 + std::strlen(Memory.rom_path) + 1] = 'X'; return b; }()},
  };
  for (const Case &c : cases) {
    const uLong wram = crc32(0L, Memory.work_ram, CMemory::WORK_RAM_SIZE);
    const uint32 scanline = CPU.scanline;
    EXPECT_EQ(MrvReadOrigSnapshotFromMemory(c.bytes.data(), c.bytes.size()), c.expect) << c.what;
    EXPECT_EQ(crc32(0L, Memory.work_ram, CMemory::WORK_RAM_SIZE), wram) << c.what;
    EXPECT_EQ(CPU.scanline, scanline) << c.what;
  }
}

TEST_F(OrigFormat, SlotLoaderTriesTheOlderFormatFirst) {
  OldFile f;
  const std::string path = dir_ + "/old.003";
  mrvtest::WriteGzip(path, f.Bytes());
  EXPECT_TRUE(MrvLoadSnapshot(path.c_str()));
  EXPECT_EQ(Memory.work_ram[0], 0x11);
}

}  // namespace
