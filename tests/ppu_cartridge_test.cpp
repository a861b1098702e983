// Whole cartridges through the register and controller ports: our pad test and the 65c816 test
// cartridge (its verdict goes to VRAM through the VRAM ports). The per-instruction-family
// cartridges are run against their pictures in gfx_cartridge_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

uint16 WorkRamWord(uint32 offset) {
  return static_cast<uint16>(Memory.work_ram[offset] | (Memory.work_ram[offset + 1] << 8));
}

void SetPad(int pad, const std::string &text) {
  headless::PadScript script;
  std::string error;
  ASSERT_TRUE(headless::ParsePadScript(text, &script, &error)) << error;
  headless::SetPadScript(pad, script);
}

TEST(PadCartridge, ScriptedButtonsReachWorkRam) {
  const std::string path = mrvtest::BuiltPath("padtest.sfc");
  if (!mrvtest::FileExists(path)) GTEST_SKIP() << "padtest.sfc not built (ca65/ld65 missing?)";
  std::string error;
  headless::ResetDefaults();
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  SetPad(0, "0:none,5:B+A,10:START+LEFT+RIGHT");
  SetPad(1, "0:Y");
  headless::RunFrames(8);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Memory.work_ram), 4), "PADT");
  EXPECT_GT(WorkRamWord(4), 0);
  EXPECT_EQ(WorkRamWord(6), 0x8080);   // automatic read of pad 1
  EXPECT_EQ(WorkRamWord(8), 0x4000);   // pad 2
  EXPECT_EQ(WorkRamWord(14), 0x8080);  // pad 1 again, bit by bit through $4016
  headless::RunFrames(4);
  EXPECT_EQ(WorkRamWord(6), 0x1200);  // Left wins over Right
  EXPECT_EQ(WorkRamWord(14), 0x1200);
  headless::Unload();
}

// A program that waits for each next field by polling $213F bit 7 and counts the fields at $12,
// with and without interlace ($2133 bit 0 at $14), and with a Justifier plugged in (whose
// latch flag shares the byte).
TEST(FieldCartridge, PollingForTheNextFieldSeesOneEveryFrame) {
  for (const auto &[setini, justifier] : {std::pair<uint8, bool>{0x00, false}, {0x01, false},
                                         {0x00, true}}) {
    SCOPED_TRACE(testing::Message() << "$2133 " << int(setini) << " justifier " << justifier);
    mrvtest::RomSpec spec;
    spec.size = 0x20000;
    std::vector<uint8> rom = mrvtest::BuildRom(spec);
    const uint8 program[] = {
        0x78, 0x18, 0xFB,        // sei; clc; xce
        0xA9, setini,            // lda #setini
        0x8D, 0x33, 0x21,        // sta $2133
        0xA9, 0x05, 0x8D, 0x05, 0x21,  // lda #5; sta $2105 (interlace counts in mode 5)
        0xAD, 0x3F, 0x21,        // lda $213F
        0x29, 0x80,              // and #$80
        0x85, 0x10,              // sta $10
        0x64, 0x12,              // stz $12
        0xAD, 0x3F, 0x21,        // wait: lda $213F
        0x29, 0x80,              // and #$80
        0xC5, 0x10,              // cmp $10
        0xF0, 0xF7,              // beq wait
        0x85, 0x10,              // sta $10
        0xE6, 0x12,              // inc $12
        0x80, 0xF1,              // bra wait
    };
    std::copy(std::begin(program), std::end(program), rom.begin());
    mrvtest::FixChecksum(rom, mrvtest::HeaderOffset(spec));
    const std::string dir = mrvtest::MakeTempDir();
    const std::string path = dir + "/field.sfc";
    mrvtest::WriteFile(path, rom);
    std::string error;
    headless::ResetDefaults();
    ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
    Settings.justifier_plugged = justifier;
    if (justifier) IPPU.controller_mode = 5;  // the Justifier
    headless::RunFrames(2);
    const uint8 start = Memory.work_ram[0x12];
    headless::RunFrames(10);
    EXPECT_EQ(uint8(Memory.work_ram[0x12] - start), 10);
    Settings.justifier_plugged = FALSE;
    headless::Unload();
  }
}

TEST(CpuTestCartridge, ReportsSuccessInVram) {
  const std::string path = mrvtest::TestDataPath("cputest-basic/cputest-basic-nowdm.sfc");
  MRV_REQUIRE_TESTDATA(path);
  std::string error;
  headless::ResetDefaults();
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  // The verdict is text in the BG1 map at VRAM word $32: the low bytes at $64, $66, ...
  auto text = [] {
    std::string s;
    for (uint32 a = 0x64; a <= 0x70; a += 2) s += static_cast<char>(Memory.vram[a]);
    return s;
  };
  for (uint32 frames = 0; frames < 1800 && text() != "Success" && text().rfind("Failed", 0) != 0; frames += 30)
    headless::RunFrames(30);
  EXPECT_EQ(text(), "Success") << "test number " << std::hex << WorkRamWord(0x10);
  headless::Unload();
}

}  // namespace
