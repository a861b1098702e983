// S-DD1: the bank map of $C0-$FF through the real loader and bus, its reset and state restore,
// and the ".dat" request log with its cap, file layout and save-only-when-grown rule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chips/sdd1.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "tests/support/chip_cart.h"
#include "tools/headless/headless.h"

namespace {

using mrvtest::ReadFile;
using mrvtest::WriteFile;

bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class Sdd1 : public ::testing::Test {
 protected:
  void SetUp() override {
    mrvtest::RomSpec spec;
    spec.size = 0x400000;
    spec.map_mode = 0x32;
    spec.cart_type = 0x43;
    spec.sram_size_code = 0;
    spec.name = "MIRVAK SDD1 TEST";
    cart_ = std::make_unique<mrvtest::ChipCart>(spec);
    ASSERT_TRUE(cart_->loaded());
    ASSERT_TRUE(Settings.has_sdd1);
    dat_ = MrvGetFilename(".dat");
  }
  static uint8 Read(uint32 address) { return MrvGetByte(address); }
  static void Write(uint32 address, uint8 byte) { MrvSetByte(byte, address); }
  static void Record(uint32 i, uint8 bank, uint16 address, uint16 size) {
    uint8 *r = Memory.sdd1_log + 8 * i;
    const uint8 rec[8] = {bank, uint8(address >> 8), uint8(address), uint8(size >> 8), uint8(size),
                          0, 0, 0xF1};
    std::memcpy(r, rec, 8);
  }
  std::unique_ptr<mrvtest::ChipCart> cart_;
  std::string dat_;
};

TEST_F(Sdd1, BankMapAfterResetAndSwitch) {
  const uint8 *rom = Memory.rom_image;
  EXPECT_EQ(Memory.register_image[0x4804], 0);
  EXPECT_EQ(Memory.register_image[0x4807], 3);
  EXPECT_EQ(Read(0xC00000), rom[0]);
  EXPECT_EQ(Read(0xCF8001), rom[0xF8001]);
  EXPECT_EQ(Read(0xD01234), rom[0x101234]);
  EXPECT_EQ(Read(0xF00000), rom[0x300000]);

  // Chunk 5 and chunk 7 lie past this 4 MB image: mark them.
  Memory.rom_image[0x500000] = 0xA5;
  Memory.rom_image[0x5F1234] = 0x5A;
  Memory.rom_image[0x7FFFFF] = 0x77;
  MapEntry writes[0x400];
  std::memcpy(writes, &Memory.write_map[0xC00], sizeof(writes));
  Write(0x004807, 5);
  EXPECT_EQ(Read(0xF00000), 0xA5);
  EXPECT_EQ(Read(0xFF1234), 0x5A);
  EXPECT_EQ(Read(0xE00000), rom[0x200000]);  // other groups unchanged
  Write(0x004807, 0x0F);                     // the chunk keeps 3 bits
  EXPECT_EQ(Read(0xFFFFFF), 0x77);
  EXPECT_EQ(std::memcmp(writes, &Memory.write_map[0xC00], sizeof(writes)), 0);  // reads only

  // A state restore re-maps from the register image.
  Memory.register_image[0x4804] = 3;
  Memory.register_image[0x4805] = 0xFA;  // & 7 = 2
  MrvSDD1PostLoadState();
  EXPECT_EQ(Read(0xC00010), rom[0x300010]);
  EXPECT_EQ(Read(0xD00010), rom[0x200010]);

  MrvResetSDD1();
  EXPECT_EQ(Read(0xC00010), rom[0x000010]);
  EXPECT_EQ(Read(0xF00000), rom[0x300000]);
  for (int i = 0; i < 4; i++) EXPECT_EQ(Memory.register_image[0x4800 + i], 0);
}

TEST_F(Sdd1, LogFileIsSortedAndWrittenOnlyWhenGrown) {
  Memory.sdd1_log_count = Memory.sdd1_log_count_saved = 0;
  Record(0, 0xD0, 0x1000, 0x0800);
  Record(1, 0xC0, 0x8000, 0x0100);
  Record(2, 0xC0, 0x2000, 0x0040);
  Memory.sdd1_log_count = 3;
  MrvSDD1SaveLoggedData();
  const std::vector<uint8> file = ReadFile(dat_);
  const std::vector<uint8> want = {0xC0, 0x20, 0x00, 0x00, 0x40, 0, 0, 0xF1,
                                   0xC0, 0x80, 0x00, 0x01, 0x00, 0, 0, 0xF1,
                                   0xD0, 0x10, 0x00, 0x08, 0x00, 0, 0, 0xF1};
  EXPECT_EQ(file, want);
  EXPECT_EQ(Memory.sdd1_log_count_saved, 3u);

  // Nothing new: not written again.
  ::unlink(dat_.c_str());
  MrvSDD1SaveLoggedData();
  EXPECT_FALSE(FileExists(dat_));

  // Loading a file of 3 records gives 3; the next save without new ones leaves it alone.
  WriteFile(dat_, want);
  Memory.sdd1_log_count = 77;
  MrvSDD1LoadLoggedData();
  EXPECT_EQ(Memory.sdd1_log_count, 3u);
  EXPECT_EQ(Memory.sdd1_log_count_saved, 3u);
  EXPECT_EQ(std::vector<uint8>(Memory.sdd1_log, Memory.sdd1_log + 24), want);
  EXPECT_EQ(Memory.sdd1_log[24], 0);
  ::unlink(dat_.c_str());
  MrvSDD1SaveLoggedData();
  EXPECT_FALSE(FileExists(dat_));

  EXPECT_EQ(MrvCompareSDD1LoggedDataEntries(&want[0], &want[8]), -1);
  EXPECT_EQ(MrvCompareSDD1LoggedDataEntries(&want[16], &want[8]), 1);
  EXPECT_EQ(MrvCompareSDD1LoggedDataEntries(&want[8], &want[8]), 0);
}

TEST_F(Sdd1, DamagedAndOversizeLogFiles) {
  // A trailing partial record is dropped.
  std::vector<uint8> bytes(3 * 8 + 5, 0xC1);
  WriteFile(dat_, bytes);
  MrvSDD1LoadLoggedData();
  EXPECT_EQ(Memory.sdd1_log_count, 3u);
  EXPECT_EQ(Memory.sdd1_log[24], 0);
  // At most 1024 records are read.
  WriteFile(dat_, std::vector<uint8>(1100 * 8, 0xC2));
  MrvSDD1LoadLoggedData();
  EXPECT_EQ(Memory.sdd1_log_count, 1024u);
  // A missing file: an empty log.
  ::unlink(dat_.c_str());
  MrvSDD1LoadLoggedData();
  EXPECT_EQ(Memory.sdd1_log_count, 0u);
  EXPECT_EQ(Memory.sdd1_log_count_saved, 0u);
}

// Requests the pack cannot answer go to the log through the DMA engine, up to 1024 records.
TEST_F(Sdd1, DmaRequestsAreLoggedUpToTheCap) {
  MrvSDD1LoadLoggedData();
  ASSERT_EQ(Memory.sdd1_log_count, 0u);
  auto dma = [](uint16 address, uint16 count) {
    Write(0x004300, 0x08);  // fixed A-bus address, as the S-DD1 transfers are
    Write(0x004301, 0x18);
    Write(0x004302, uint8(address));
    Write(0x004303, uint8(address >> 8));
    Write(0x004304, 0xC0);
    Write(0x004305, uint8(count));
    Write(0x004306, uint8(count >> 8));
    Write(0x004801, 0x01);
    Write(0x00420B, 0x01);
  };
  dma(0x1234, 0x10);
  ASSERT_EQ(Memory.sdd1_log_count, 1u);
  const uint8 first[8] = {0xC0, 0x12, 0x34, 0x00, 0x10, 0, 0, 0xF0};
  EXPECT_EQ(std::memcmp(Memory.sdd1_log, first, 8), 0);
  EXPECT_EQ(Memory.register_image[0x4801], 0);  // cleared after the transfer
  dma(0x1234, 0x10);                            // the same request again: not logged twice
  EXPECT_EQ(Memory.sdd1_log_count, 1u);
  for (uint32 i = 1; i < 1100; i++) dma(uint16(i * 16), 0x10);
  EXPECT_EQ(Memory.sdd1_log_count, 1024u);
  MrvSDD1SaveLoggedData();
  EXPECT_EQ(ReadFile(dat_).size(), 1024u * 8);
}

}  // namespace
