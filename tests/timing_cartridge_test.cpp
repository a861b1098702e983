// Whole cartridges through the frame loop: HDMA test programs run to completion, the same way
// every time, and the demo cartridge's frames all end.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "core/cpu_loop.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "tests/support/paths.h"
#include "tools/headless/headless.h"

namespace {

struct RunResult {
  uLong wram = 0;
  uLong vram = 0;
  uint32 drawn = 0;
};

RunResult RunCartridge(const std::string &path, uint32 frames) {
  RunResult r;
  headless::ResetDefaults();
  std::string error;
  EXPECT_TRUE(headless::LoadCartridge(path, &error)) << error;
  if (!headless::Loaded()) return r;
  headless::RunFrames(frames);
  EXPECT_EQ(headless::FramesRun(), frames);
  EXPECT_EQ(CPU.scanline, 0u) << "every frame ends at the wrap";
  r.wram = crc32(0L, Memory.work_ram, CMemory::WORK_RAM_SIZE);
  r.vram = crc32(0L, Memory.vram, CMemory::VRAM_SIZE);
  r.drawn = headless::FramesDrawn();
  headless::Unload();
  return r;
}

class HdmaCartridgeTest : public ::testing::TestWithParam<const char *> {};

TEST_P(HdmaCartridgeTest, RunsTheSameEveryTime) {
  const std::string path = mrvtest::TestDataPath(GetParam());
  MRV_REQUIRE_TESTDATA(path);
  const RunResult a = RunCartridge(path, 120);
  const RunResult b = RunCartridge(path, 120);
  EXPECT_EQ(a.wram, b.wram);
  EXPECT_EQ(a.vram, b.vram);
  // A long DMA at start-up carries the clock over whole frames inside one instruction, so a
  // call of the loop can pass more than one picture.
  EXPECT_GE(a.drawn, 120u);
  EXPECT_EQ(a.drawn, b.drawn);
}

INSTANTIATE_TEST_SUITE_P(PeterLemon, HdmaCartridgeTest,
                         ::testing::Values("peterlemon/PPU/HDMA/RedSpaceHDMA/RedSpaceHDMA.sfc",
                                           "peterlemon/PPU/Window/WindowHDMA/WindowHDMA.sfc"));

// Channel 1's HDMA to INIDISP cuts off the general DMA the program starts on the same channel
// every frame, so the table alone decides which rows are blank and which are lit.
TEST(HdmaDmaCartridgeTest, HdmaTableSetsTheRowsDespiteTheDmaOnItsChannel) {
  const std::string path = mrvtest::BuiltPath("hdmadma.sfc");
  if (!mrvtest::FileExists(path)) GTEST_SKIP() << "hdmadma cartridge not built: " << path;
  headless::ResetDefaults();
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  headless::RunFrames(10);
  EXPECT_GE(Memory.work_ram[4], 9) << "an NMI every frame";
  const headless::Frame &f = headless::LastFrame();
  ASSERT_GE(f.height, 224);
  // White at full brightness, as the RGB565 frame holds it.
  const uint16 white = 0xFFDF;
  std::string wrong;
  for (int32 y = 0; y < 224; y++) {
    const uint16 want = (y >= 60 && y < 160) ? white : 0x0000;
    for (int32 x = 0; x < f.width; x++) {
      const uint16 got = f.pixels[static_cast<size_t>(y * f.width + x)];
      if (got != want) {
        wrong += " row " + std::to_string(y);
        break;
      }
    }
    if (wrong.size() > 200) break;
  }
  EXPECT_EQ(wrong, "");
  headless::Unload();
}

TEST(DemoCartridgeTest, TenFramesEachHandOverAPicture) {
  const std::string path = mrvtest::BuiltPath("demo.sfc");
  if (!mrvtest::FileExists(path)) GTEST_SKIP() << "demo cartridge not built: " << path;
  const RunResult r = RunCartridge(path, 10);
  EXPECT_EQ(r.drawn, 10u);
}

}  // namespace
