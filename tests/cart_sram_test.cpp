// Battery RAM files: sizes, copier headers, the S-RTC clock bytes and saves that fail.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "chips/srtc.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"

namespace {

using mrvtest::ReadFile;
using mrvtest::WriteFile;

class Sram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    std::snprintf(Memory.rom_path, sizeof(Memory.rom_path), "%s/game.sfc", dir_.c_str());
    SNESGameFixes = GameFixFlags{};
    SNESGameFixes.sram_fill_byte = 0x60;
    srm_ = dir_ + "/game.srm";
  }
  void TearDown() override {
    Memory.Deinit();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }

  void Pattern(uint32 n) {
    for (uint32 i = 0; i < n; i++) Memory.sram_data[i] = uint8(i * 31 + (i >> 8));
  }

  std::string dir_, srm_;
};

TEST_F(Sram, RoundTripAndSizes) {
  Memory.sram_size_code = 3;
  Pattern(0x20000);
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  std::vector<uint8> file = ReadFile(srm_);
  ASSERT_EQ(file.size(), 8192u);
  EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, 8192));

  std::memset(Memory.sram_data, 0, 0x20000);
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, 8192));
  EXPECT_EQ(Memory.sram_data[8192], 0x60);

  // A copier header in front of the data is dropped.
  std::vector<uint8> headed(512, 0xCC);
  headed.insert(headed.end(), file.begin(), file.end());
  WriteFile(srm_, headed);
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(0, std::memcmp(file.data(), Memory.sram_data, 8192));

  // A short file fills what it has.
  WriteFile(srm_, std::vector<uint8>(4096, 0x12));
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(Memory.sram_data[4095], 0x12);
  EXPECT_EQ(Memory.sram_data[4096], 0x60);
}

TEST_F(Sram, FillByteAndMissingFile) {
  Memory.sram_size_code = 3;
  EXPECT_FALSE(Memory.LoadSRAM((dir_ + "/none.srm").c_str()));
  EXPECT_EQ(Memory.sram_data[0], 0x60);
  EXPECT_EQ(Memory.sram_data[0x1FFFF], 0x60);
  SNESGameFixes.sram_fill_byte = 0;
  EXPECT_FALSE(Memory.LoadSRAM((dir_ + "/none.srm").c_str()));
  EXPECT_EQ(Memory.sram_data[0x1FFFF], 0);
}

TEST_F(Sram, NoBatteryRam) {
  Memory.sram_size_code = 0;
  EXPECT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(srm_));

  // Nothing loaded yet: no file either.
  Memory.sram_size_code = 3;
  Memory.rom_path[0] = 0;
  EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(srm_));
}

TEST_F(Sram, ClockBytesTravelAfterTheBatteryRam) {
  Settings.has_srtc = TRUE;
  Memory.sram_size_code = 1;
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_EQ(ReadFile(srm_).size(), 2048u + 25u);

  rtc.digit_index = 5;
  rtc.io_mode = 2;
  ASSERT_TRUE(Memory.LoadSRAM(srm_.c_str()));
  EXPECT_EQ(rtc.digit_index, -1);
  EXPECT_EQ(rtc.io_mode, 0);

  // Without battery RAM the file holds the clock only.
  Memory.sram_size_code = 0;
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_EQ(ReadFile(srm_).size(), 25u);

  // A full 128 KB leaves no room: the file holds the battery RAM only.
  Memory.sram_size_code = 7;
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_EQ(ReadFile(srm_).size(), 0x20000u);
}

TEST_F(Sram, OversizedCodesStayInsideTheBuffer) {
  for (uint8 code : {8, 16, 21, 22, 28, 31}) {
    Memory.sram_size_code = code;
    bool saved = Memory.SaveSRAM(srm_.c_str());
    std::vector<uint8> file = ReadFile(srm_);
    if (saved) {
      EXPECT_LE(file.size(), 0x20000u) << int(code);
    }
    Memory.LoadSRAM(srm_.c_str());
    std::remove(srm_.c_str());
  }
}

TEST_F(Sram, FailedSaveKeepsTheOldFile) {
  Memory.sram_size_code = 3;
  Pattern(0x2000);
  ASSERT_TRUE(Memory.SaveSRAM(srm_.c_str()));
  const std::vector<uint8> old = ReadFile(srm_);

  // The disk fills up part way (a file size limit stands in for it).
  std::memset(Memory.sram_data, 0x77, 0x2000);
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  bool ok = Memory.SaveSRAM(srm_.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ReadFile(srm_) == old);
  EXPECT_FALSE(mrvtest::FileExists(srm_ + ".tmp"));

  // The temporary file cannot be created.
  ASSERT_EQ(0, mkdir((srm_ + ".tmp").c_str(), 0700));
  EXPECT_FALSE(Memory.SaveSRAM(srm_.c_str()));
  EXPECT_TRUE(ReadFile(srm_) == old);
}

}  // namespace
