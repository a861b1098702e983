// Our own cartridges: LoROM images with a valid header and checksum.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/memmap.h"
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

}  // namespace
