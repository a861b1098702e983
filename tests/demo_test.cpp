// Our own cartridges: LoROM images with a valid header and checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/memmap.h"
#include "core/ppu.h"
#include "frontend/host_files.h"
#include "tests/support/paths.h"
#include "tools/headless/headless.h"

namespace {

struct CartCase {
  const char *file;
  const char *title;  // 21 characters, space padded
};

class CartImageTest : public ::testing::TestWithParam<CartCase> {};

TEST_P(CartImageTest, HeaderAndChecksum) {
  const CartCase &c = GetParam();
  std::string path = mrvtest::BuiltPath(c.file);
  if (!mrvtest::FileExists(path)) GTEST_SKIP() << path << " not built (cc65 missing)";
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> rom((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(rom.size(), 0x8000u);
  ASSERT_EQ(rom.size() & (rom.size() - 1), 0u) << "a power-of-two size";
  auto word = [&](size_t at) { return unsigned(rom[at] | rom[at + 1] << 8); };

  const size_t h = 0x7FC0;  // LoROM: $00:FFC0
  EXPECT_EQ(std::string(rom.begin() + h, rom.begin() + h + 21), c.title);
  EXPECT_EQ(rom[h + 0x15], 0x20) << "LoROM, slow";
  EXPECT_EQ(rom[h + 0x16], 0x00) << "ROM only";
  EXPECT_EQ(1024u << rom[h + 0x17], rom.size()) << "size code";
  EXPECT_EQ(rom[h + 0x18], 0x00) << "no battery RAM";

  unsigned sum = 0;
  for (uint8_t b : rom) sum += b;
  const unsigned complement = word(h + 0x1C), checksum = word(h + 0x1E);
  EXPECT_EQ(checksum, sum & 0xFFFF);
  EXPECT_EQ(checksum ^ complement, 0xFFFFu);

  // Reset and NMI vectors point into the ROM half of bank 0.
  EXPECT_GE(word(0x7FFC), 0x8000u) << "emulation reset";
  EXPECT_GE(word(0x7FEA), 0x8000u) << "native NMI";
}

INSTANTIATE_TEST_SUITE_P(OwnCarts, CartImageTest,
                         ::testing::Values(CartCase{"demo.sfc", "MIRVAK DEMO          "},
                                           CartCase{"padtest.sfc", "MIRVAK PADTEST       "}),
                         [](const auto &info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// The demo on the headless host: it draws a picture of many colours, plays its tune, and the
// star follows the joypad.
TEST(DemoRun, DrawsPlaysAndFollowsThePad) {
  const std::string path = mrvtest::BuiltPath("demo.sfc");
  if (!mrvtest::FileExists(path)) GTEST_SKIP() << path << " not built (cc65 missing)";
  char dir[] = "/tmp/mirvak-demo-test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  MrvSetSnapshotDirectoryOverride(dir);

  auto run = [&](const std::string &pad, uint16_t *star_x, std::vector<int16> *samples) {
    headless::ResetDefaults();
    headless::SetSoundOutput(32000, true);
    headless::KeepSamples(true);
    headless::PadScript script;
    std::string error;
    EXPECT_TRUE(headless::ParsePadScript(pad, &script, &error)) << error;
    headless::SetPadScript(0, script);
    EXPECT_TRUE(headless::LoadCartridge(path, &error)) << error;
    headless::RunFrames(120);
    *star_x = uint16_t(Memory.work_ram[4] | Memory.work_ram[5] << 8);
    *samples = headless::Samples();
    headless::Frame frame = headless::LastFrame();
    headless::Unload();
    headless::KeepSamples(false);
    return frame;
  };
  uint16_t still_x = 0, moved_x = 0;
  std::vector<int16> sound, unused;
  headless::Frame still = run("0:none", &still_x, &sound);
  headless::Frame moved = run("0:none,30:RIGHT,60:none", &moved_x, &unused);

  ASSERT_EQ(still.width, 256);
  ASSERT_EQ(still.height, 224);
  std::set<uint16_t> colours(still.pixels.begin(), still.pixels.end());
  EXPECT_GE(colours.size(), 20u) << "sky, diamonds, hills, text, balls and star";

  ASSERT_FALSE(sound.empty());
  auto loudest = std::max_element(sound.begin(), sound.end(),
                                  [](int16 a, int16 b) { return std::abs(a) < std::abs(b); });
  EXPECT_GT(std::abs(*loudest), 1000) << "the tune is playing";

  EXPECT_EQ(still_x, 120);
  EXPECT_EQ(moved_x, 120 + 2 * 30) << "two pixels a frame for frames 30-59";
  EXPECT_NE(still.pixels, moved.pixels);

  MrvSetSnapshotDirectoryOverride(nullptr);
  std::string cmd = std::string("rm -rf '") + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// The second scene: START (or eight seconds) brings a mode 7 floor, dark but for a disc of
// colour maths held off by window 1 around the star; START again brings the first scene back.
class DemoScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = mrvtest::BuiltPath("demo.sfc");
    if (!mrvtest::FileExists(path_)) GTEST_SKIP() << path_ << " not built (cc65 missing)";
  }
  // Runs the demo for the frames with the pad script; the mode register and the last frame.
  headless::Frame Run(const std::string &pad, uint32 frames, int *mode) {
    headless::ResetDefaults();
    headless::PadScript script;
    std::string error;
    EXPECT_TRUE(headless::ParsePadScript(pad, &script, &error)) << error;
    headless::SetPadScript(0, script);
    EXPECT_TRUE(headless::LoadCartridge(path_, &error)) << error;
    headless::RunFrames(frames);
    *mode = PPU.bg_mode;
    headless::Frame frame = headless::LastFrame();
    headless::Unload();
    return frame;
  }
  static double Brightness(const headless::Frame &f, int x0, int x1, int y0, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        uint16 p = f.pixels[size_t(y) * f.width + x];
        sum += (p >> 11) + ((p >> 6) & 31) + (p & 31);
      }
    return sum / ((x1 - x0) * (y1 - y0));
  }
  std::string path_;
};

TEST_F(DemoScenes, StartTogglesTheFloorScene) {
  int mode = -1;
  headless::Frame picture = Run("0:none", 90, &mode);
  EXPECT_EQ(mode, 1);
  headless::Frame floor = Run("0:none,30:START,31:none", 90, &mode);
  EXPECT_EQ(mode, 7);
  ASSERT_EQ(floor.width, 256);
  ASSERT_EQ(floor.height, 224);
  EXPECT_NE(floor.pixels, picture.pixels);
  std::set<uint16_t> colours(floor.pixels.begin(), floor.pixels.end());
  EXPECT_GE(colours.size(), 20u) << "sky, floor, its fade, balls and star";

  // The star sits at (120, 150): the floor within the disc around it is spared the fade, the
  // floor farther along the same lines is not (the star itself left out).
  double lit = (Brightness(floor, 98, 118, 150, 186) + Brightness(floor, 138, 158, 150, 186)) / 2;
  double dim = (Brightness(floor, 16, 56, 150, 186) + Brightness(floor, 200, 240, 150, 186)) / 2;
  EXPECT_GT(lit, dim * 1.3) << "lit " << lit << ", dim " << dim;

  // The floor turns and glides.
  headless::Frame later = Run("0:none,30:START,31:none", 150, &mode);
  EXPECT_EQ(mode, 7);
  EXPECT_NE(later.pixels, floor.pixels);

  // A second press, and the first scene is back.
  headless::Frame back = Run("0:none,30:START,31:none,60:START,61:none", 90, &mode);
  EXPECT_EQ(mode, 1);
  EXPECT_NE(back.pixels, floor.pixels);
}

TEST_F(DemoScenes, ScenesTakeTurnsByThemselves) {
  headless::ResetDefaults();
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(path_, &error)) << error;
  headless::RunFrames(470);
  EXPECT_EQ(PPU.bg_mode, 1) << "the picture for eight seconds";
  headless::RunFrames(20);
  EXPECT_EQ(PPU.bg_mode, 7) << "then the floor";
  headless::RunFrames(485);
  EXPECT_EQ(PPU.bg_mode, 1) << "then the picture again";
  headless::Unload();
}

}  // namespace
