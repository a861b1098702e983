// PELTO save states: fixed offsets, registers replayed through the write handlers.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_instructions.h"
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

// Lays out PELTO files byte by byte at fixed offsets and checks that loading them sets up the CPU,
// picture, memory and sound. PeltoFile gives a valid file with or without the sound part, and
// tests patch bytes in it before passing it to the loader from memory or from disk. The fixture
// has a cartridge loaded and two frames run, so the loader works on a machine in use. This
// constant is the offset from which the picture registers are counted.
constexpr size_t kRegs = 72;

std::vector<uint8> PeltoFile(bool sound) {
  // Without sound the file ends where video RAM does: work RAM starts at 3091, video RAM 131072
  // bytes later at 134163, and 65536 bytes on is 199699. With sound, 256 bytes of DSP registers
  // from 266623 come last.
  std::vector<uint8> f(sound ? 266623 + 256 : 199699, 0);
  std::memcpy(f.data(), "PELTO Save State File V0.6", 26);
  f[29] = 100;        // scan line
  f[36] = sound ? 1 : 0;
  f[41] = 0x34;       // A
  f[42] = 0x12;
  f[53] = 0x30;       // P: M and X
  f[55] = 0x00;       // PC $8000
  f[56] = 0x80;
  f[kRegs + 17] = 1;  // small sprites 8
  f[kRegs + 18] = 16; // large sprites 16
  f[kRegs + 35] = 0x00;  // layer 1 map base $4000, stored doubled
  f[kRegs + 36] = 0x40;
  f[kRegs + 111] = 224;
  f[kRegs + 1488 + 2] = 0x1F;  // colour 1 low byte, written through $2122
  f[kRegs + 1488 + 3] = 0x7C;
  f[3091] = 0xAB;    // work RAM
  f[134163] = 0xCD;  // video RAM
  return f;
}

class Pelto : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    const std::string path = dir_ + "/pelto.sfc";
    mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
    headless::RunFrames(2);
  }
  void TearDown() override {
    if (headless::Loaded()) headless::Unload();
  }
  std::string dir_;
};

TEST_F(Pelto, RegistersAndReplayedValues) {
  std::vector<uint8> f = PeltoFile(false);
  ASSERT_EQ(MrvUnfreezePELTOFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(Registers.accumulator, 0x1234);
  // P = $30 means 8-bit accumulator and index registers; the opcode table has to follow P, or
  // instructions would run with the wrong widths.
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1);
  EXPECT_EQ(CPU.scanline, 100u);
  EXPECT_EQ(PPU.obj_size_select, 1);
  EXPECT_EQ(PPU.bg_layers[0].map_base, 0x2000);
  EXPECT_EQ(PPU.cgram[1], 0x7C1F);
  EXPECT_EQ(Memory.work_ram[0], 0xAB);
  EXPECT_EQ(Memory.vram[0], 0xCD);
  EXPECT_EQ(Settings.sound_cpu_enabled, 0);
  EXPECT_EQ(so.muted, 1);
  headless::RunFrames(1);
}

TEST_F(Pelto, SpriteSizeCodes) {
  struct Case {
    // The two bytes select the size together: small 1 gives 0, 1 or 2 as large is 4, 16 or 64, yet
    // large 4 with small 2 gives 6.
    uint8 small, large, want;
  } cases[] = {{1, 4, 0}, {2, 4, 6}, {1, 16, 1}, {4, 16, 3}, {1, 64, 2}, {4, 64, 4}, {2, 32, 5}};
  for (const Case &c : cases) {
    std::vector<uint8> f = PeltoFile(false);
    f[kRegs + 17] = c.small;
    f[kRegs + 18] = c.large;
    ASSERT_EQ(MrvUnfreezePELTOFromMemory(f.data(), f.size()), 1);
    EXPECT_EQ(PPU.obj_size_select, c.want) << int(c.small) << "/" << int(c.large);
  }
}

TEST_F(Pelto, DspImageReplaysWithoutKeyOffAndSoftReset) {
  std::vector<uint8> f = PeltoFile(true);
  f[266623 + 0x6C] = 0xE0;
  f[266623 + 0x5C] = 0xFF;
  f[266623 + 0x4C] = 0x00;
  f[265251 + 16] = 0x02;  // PSW
  f[265251 + 0] = 0x00;   // PC $0400
  f[265251 + 1] = 0x04;
  ASSERT_EQ(MrvUnfreezePELTOFromMemory(f.data(), f.size()), 1);
  // $E0 & $7F = $60: bit 7 of register $6C, the soft reset, is dropped and the other flags are
  // kept.
  EXPECT_EQ(spc_dump_dsp[0x6C], 0x60);
  EXPECT_NE(spc_dump_dsp[0x5C], 0xFF) << "key-off is never replayed";
  EXPECT_EQ(Settings.sound_cpu_enabled, 1);
  EXPECT_EQ(IAPU.pc_ptr, IAPU.ram + 0x400);
  headless::RunFrames(1);
}

TEST_F(Pelto, ForeignOrCutFilesAreDeclinedUntouched) {
  const uLong wram = crc32(0L, Memory.work_ram, CMemory::WORK_RAM_SIZE);
  std::vector<uint8> f = PeltoFile(true);
  std::vector<uint8> other = f;
  other[0] = 'Q';
  EXPECT_EQ(MrvUnfreezePELTOFromMemory(other.data(), other.size()), -1);
  // One missing byte is enough for a refusal, which must come before work RAM is written, as the
  // checksum shows.
  f.resize(f.size() - 1);
  EXPECT_EQ(MrvUnfreezePELTOFromMemory(f.data(), f.size()), -1);
  EXPECT_EQ(crc32(0L, Memory.work_ram, CMemory::WORK_RAM_SIZE), wram);
  const std::string path = dir_ + "/cut.002";
  mrvtest::WriteFile(path, f);
  EXPECT_FALSE(MrvUnfreezePELTO(path.c_str()));
  // Through the slot loader the refusal says why.
  EXPECT_FALSE(MrvLoadSnapshot(path.c_str()));
  ASSERT_FALSE(headless::Messages().empty());
  EXPECT_NE(headless::Messages().back().find("PELTO state file is cut short"), std::string::npos)
      << headless::Messages().back();
  EXPECT_EQ(crc32(0L, Memory.work_ram, CMemory::WORK_RAM_SIZE), wram);
}

TEST_F(Pelto, SlotLoaderReadsPlainPeltoFiles) {
  // The slot name says nothing of the format, so the loader has to know it by the content.
  const std::string path = dir_ + "/state.001";
  mrvtest::WriteFile(path, PeltoFile(false));
  EXPECT_TRUE(MrvLoadSnapshot(path.c_str()));
  EXPECT_EQ(Memory.work_ram[0], 0xAB);
}

}  // namespace
