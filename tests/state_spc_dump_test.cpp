// SPC sound dumps: the file layout, its failure path, and dumps fired by a key-on with a new
// voice bit, each under the next numbered name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/host.h"
#include "frontend/host_files.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/spc_dump.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

// Writes SPC dumps from known sound state and reads the files back, either by calling MrvSPCDump
// directly or by arming spc_is_dumping and sending key-ons through MrvSetAPUDSP. The snapshot
// directory is pointed at the temporary one, where the numbered dumps land under the cartridge's
// name. The tests work on globals, so TearDown disarms the dump and lifts the override.
class SpcDump : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    MrvSetSnapshotDirectoryOverride(dir_.c_str());
    const std::string path = dir_ + "/song.sfc";
    mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  }
  void TearDown() override {
    spc_is_dumping = 0;
    if (headless::Loaded()) headless::Unload();
    MrvSetSnapshotDirectoryOverride(nullptr);
  }
  std::string dir_;
};

TEST_F(SpcDump, FileLayout) {
  APURegisters.pc = 0x1234;
  APURegisters.a = 0xA1;
  APURegisters.x = 0xB2;
  APURegisters.y = 0xC3;
  APURegisters.psw = 0xD4;
  APURegisters.sp = 0xE5;
  for (int i = 0; i < 0x10000; i++) IAPU.ram[i] = static_cast<uint8>(i * 7);
  // Distinct values show which bytes are taken: 0 to 191 go to 0x10100, and the 64 bytes of
  // ram_under_rom follow at 0x101C0 in place of the rest.
  for (int i = 0; i < 256; i++) spc_dump_dsp[i] = static_cast<uint8>(255 - i);
  for (int i = 0; i < 64; i++) APU.ram_under_rom[i] = static_cast<uint8>(0x40 + i);
  MrvSetSoundMute(TRUE);

  const std::string path = dir_ + "/layout.spc";
  ASSERT_TRUE(MrvSPCDump(path.c_str()));
  EXPECT_EQ(so.muted, 0) << "the mute is off after a dump";
  const std::vector<uint8> f = mrvtest::ReadFile(path);
  // 256 bytes of header + 65536 of sound RAM + 192 of DSP registers + 64 of RAM under the ROM =
  // 66048.
  ASSERT_EQ(f.size(), 66048u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 33), "SNES-SPC700 Sound File Data v0.30");
  EXPECT_EQ(f[33], 26);
  EXPECT_EQ(f[34], 26);
  EXPECT_EQ(f[35], 26);
  EXPECT_EQ(f[36], 30);
  EXPECT_EQ(f[37], 0x34);
  EXPECT_EQ(f[38], 0x12);
  const uint8 regs[5] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
  EXPECT_EQ(std::memcmp(&f[39], regs, 5), 0);
  for (int i = 44; i < 256; i++) ASSERT_EQ(f[i], 0) << i;
  EXPECT_EQ(std::memcmp(&f[256], IAPU.ram, 0x10000), 0);
  EXPECT_EQ(std::memcmp(&f[0x10100], spc_dump_dsp, 192), 0);
  EXPECT_EQ(std::memcmp(&f[0x101C0], APU.ram_under_rom, 64), 0);
}

TEST_F(SpcDump, UnwritableFileFailsAndUnmutes) {
  // Muted first, so that the unmuted state checked below has to come from the failed dump.
  MrvSetSoundMute(TRUE);
  EXPECT_FALSE(MrvSPCDump((dir_ + "/no/such/dir.spc").c_str()));
  EXPECT_EQ(so.muted, 0);
}

TEST_F(SpcDump, KeyOnWithANewVoiceFiresNumberedDumps) {
  const auto kon = [](uint8 voices) {
    IAPU.ram[0xF2] = 0x4C;
    MrvSetAPUDSP(voices);
  };
  // Sent unarmed, so voice 0 is already known when the dump is armed and repeating $01 brings no
  // new bit.
  kon(0x01);
  spc_is_dumping = 1;
  kon(0x01);  // no new voice bit: armed still
  EXPECT_EQ(spc_is_dumping, 1);
  kon(0x03);
  EXPECT_EQ(spc_is_dumping, 0);
  // A dump disarms itself, so the second one needs arming again; $07 adds voice 2 to $03.
  spc_is_dumping = 1;
  kon(0x07);
  EXPECT_EQ(spc_is_dumping, 0);

  const std::string base = dir_ + "/song";
  ASSERT_TRUE(mrvtest::FileExists(base + "000.spc"));
  ASSERT_TRUE(mrvtest::FileExists(base + "001.spc"));
  EXPECT_FALSE(mrvtest::FileExists(base + "002.spc"));
  const std::vector<uint8> f = mrvtest::ReadFile(base + "001.spc");
  ASSERT_EQ(f.size(), 66048u);
  EXPECT_EQ(f[0x10100 + 0x4C], 0x07) << "the dump holds the key-on byte that fired it";
}

}  // namespace
