// The stress cartridge on the headless host: it loads every part of the machine the benchmark
// measures, and a run of it repeats exactly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/loadzip.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "frontend/host_files.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "tests/support/paths.h"
#include "tools/headless/headless.h"

namespace {

uint32_t Crc(const void *data, size_t size) {
  return uint32_t(crc32(0, static_cast<const Bytef *>(data), uInt(size)));
}

// What one run leaves behind, as checksums.
struct RunResult {
  uint32_t frame = 0, wram = 0, vram = 0, apu_ram = 0, samples = 0;
  size_t sample_count = 0;
  bool operator==(const RunResult &o) const {
    return frame == o.frame && wram == o.wram && vram == o.vram && apu_ram == o.apu_ram &&
           samples == o.samples && sample_count == o.sample_count;
  }
};

class StressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = mrvtest::BuiltPath("stress.sfc");
    if (!mrvtest::FileExists(path_)) GTEST_SKIP() << path_ << " not built (cc65 missing)";
    char dir[] = "/tmp/mirvak-stress-test.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    MrvSetSnapshotDirectoryOverride(dir_.c_str());
  }
  void TearDown() override {
    headless::Unload();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  void Load() {
    headless::ResetDefaults();
    headless::SetSoundOutput(32000, true);
    headless::KeepSamples(true);
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(path_, &error)) << error;
  }

  RunResult Collect() {
    RunResult r;
    const headless::Frame &f = headless::LastFrame();
    r.frame = Crc(f.pixels.data(), f.pixels.size() * sizeof(uint16));
    r.wram = Crc(Memory.work_ram, CMemory::WORK_RAM_SIZE);
    r.vram = Crc(Memory.vram, CMemory::VRAM_SIZE);
    if (IAPU.ram) r.apu_ram = Crc(IAPU.ram, 0x10000);
    const std::vector<int16> &s = headless::Samples();
    r.samples = Crc(s.data(), s.size() * sizeof(int16));
    r.sample_count = s.size();
    return r;
  }

  std::string path_, dir_;
};

// Scene 0 (the cartridge's frames 0-127, 256-383, ...; it counts from about frame 14, once
// set up): mode 0 with HDMA on four channels; scene 1: mode 7.
// Sound: every voice sounding and feeding the echo.
TEST_F(StressTest, LoadsPictureAndSound) {
  Load();
  EXPECT_NE(std::string(MrvCartridgeInfoLine()).find("\"MIRVAK STRESS\" [checksum ok] LoROM"),
            std::string::npos)
      << MrvCartridgeInfoLine();
  if (!headless::PictureAvailable()) GTEST_SKIP() << "no picture renderer built";
  headless::RunFrames(100);
  EXPECT_EQ(PPU.bg_mode, 0);
  EXPECT_EQ(Memory.register_image[0x420C], 0x1E) << "HDMA channels 1-4";
  std::set<uint16> colours(headless::LastFrame().pixels.begin(), headless::LastFrame().pixels.end());
  EXPECT_GE(colours.size(), 64u) << "four layers, sprites and colour maths make many colours";

  if (headless::SoundAvailable()) {
    for (int v = 0; v < 8; v++) EXPECT_NE(SoundData.voices[v].env_state, 0) << "voice " << v;
    EXPECT_EQ(SoundData.eon_mask, 0xFF);
    EXPECT_EQ(SoundData.echo_write_on, 1);
    int peak = 0;
    for (int16 s : headless::Samples()) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000) << "the voices are heard";
  }

  headless::RunFrames(100);  // frame 200: scene 1
  EXPECT_EQ(PPU.bg_mode, 7);
  EXPECT_EQ(Memory.register_image[0x420C], 0x12) << "HDMA channels 1 and 4";
}

// Two runs from power-on give the same picture, memory and sound, through both scenes.
TEST_F(StressTest, RepeatsExactly) {
  Load();
  headless::RunFrames(200);
  const RunResult first = Collect();
  EXPECT_EQ(headless::FramesRun(), 200u);
  Load();
  headless::RunFrames(200);
  const RunResult second = Collect();
  EXPECT_TRUE(first == second) << std::hex << "frame " << first.frame << " / " << second.frame
                               << ", samples " << first.samples << " / " << second.samples;
  if (headless::SoundAvailable()) {
    EXPECT_GT(first.sample_count, 0u);
  }
}

}  // namespace
