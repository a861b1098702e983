// Whole cartridges through the register and controller ports: our pad test and the 65c816 test
// cartridge (its verdict goes to VRAM through the VRAM ports). The per-instruction-family
// cartridges are run against their pictures in gfx_cartridge_test.
#include <gtest/gtest.h>

#include <string>

#include "core/memmap.h"
#include "tests/support/paths.h"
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
