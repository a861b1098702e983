// S-RTC: the $2800/$2801 sequences, the clock's advance on host time and its 25 bytes in
// the ".srm" file.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "chips/srtc.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "tests/support/chip_cart.h"

namespace {

// Drives the clock through its two ports and checks the bytes read back, the global rtc state and
// the 25-byte image stored after battery RAM. Time comes from fake_now through the MrvSrtcNow
// hook, so a test adds seconds and then reads, updates or saves to make the clock move. The Srtc
// fixture installs the hook and hard-resets rtc before each test, since both are shared globals;
// SrtcFile adds a cartridge and a save file on disk.
uint32 fake_now = 1000000;
uint32 FakeNow() { return fake_now; }

void Nibbles(std::initializer_list<int> values) {
  for (int v : values) MrvSetSRTC(static_cast<uint8>(v), 0x2801);
}

// Loads a time: command 0, then the twelve digits.
void LoadTime(int year, int month, int day, int hour, int minute, int second) {
  // 0x0E makes the next nibble a command, and 0x00 starts a load. Digits go units first: 13:45:09
  // is sent as 9, 0, 5, 4, 3, 1. The month is a single nibble up to 12, and the last value counts
  // centuries from 1000, so 1995 sends 9 and 2000 sends 10.
  Nibbles({0x0E, 0x00});
  Nibbles({second % 10, second / 10, minute % 10, minute / 10, hour % 10, hour / 10,
           day % 10, day / 10, month, year % 10, (year / 10) % 10, (year - 1000) / 100});
}

// Command 0x0D starts a read; fifteen reads then cover one sequence: a 0x0F marker, thirteen
// digits and the 0x0F that closes it.
std::vector<int> ReadAll() {
  Nibbles({0x0D});
  std::vector<int> out;
  for (int i = 0; i < 15; i++) out.push_back(MrvGetSRTC(0x2800));
  return out;
}

class Srtc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook goes in before the reset, because the reset stamps last_update from it;
    // HardResetState expects 1000000 there.
    MrvSrtcNow = FakeNow;
    fake_now = 1000000;
    MrvHardResetSRTC();
  }
  void TearDown() override { MrvSrtcNow = saved_; }
  // Initialized when the fixture is constructed, before SetUp replaces the hook, so TearDown can
  // put the previous one back.
  uint32 (*saved_)() = MrvSrtcNow;

  static std::vector<int> Digits(int year, int month, int day, int hour, int minute, int second,
                                 int weekday) {
    return {second % 10, second / 10, minute % 10, minute / 10, hour % 10, hour / 10,
            day % 10, day / 10, month, year % 10, (year / 10) % 10, (year - 1000) / 100, weekday};
  }
  static std::vector<int> Now() { return std::vector<int>(rtc.digits, rtc.digits + 13); }
};

TEST_F(Srtc, HardResetState) {
  EXPECT_EQ(rtc.time_unset, 1);
  EXPECT_EQ(rtc.clock_running, 0);
  EXPECT_EQ(rtc.digit_index, -1);
  EXPECT_EQ(rtc.io_mode, 0);
  EXPECT_EQ(rtc.last_update, 1000000u);
  EXPECT_EQ(Now(), std::vector<int>(13, 0));
}

TEST_F(Srtc, ReadSequenceWithMarkers) {
  LoadTime(1995, 7, 14, 13, 45, 9);
  std::vector<int> out = ReadAll();
  std::vector<int> expect = {0x0F};
  for (int d : Now()) expect.push_back(d);
  expect.push_back(0x0F);
  EXPECT_EQ(out, expect);
  EXPECT_EQ(MrvGetSRTC(0x2800), 0x0F);  // the next sequence starts
  EXPECT_EQ(MrvGetSRTC(0x2800), rtc.digits[0]);
  // Outside read mode the port reads 0.
  Nibbles({0x0E});
  EXPECT_EQ(MrvGetSRTC(0x2800), 0);
  Nibbles({0x0F});  // nothing
  EXPECT_EQ(rtc.io_mode, 2);
}

TEST_F(Srtc, LoadComputesTheWeekday) {
  // Weekdays run from Sunday as 0 to Saturday as 6. The dates straddle the turn of the century and
  // the leap day of 2000: February 29 gives 2, March 1 gives 3.
  struct { int y, m, d, weekday; } cases[] = {
      {2000, 1, 1, 6}, {1999, 12, 31, 5}, {2000, 2, 29, 2}, {2000, 3, 1, 3},
      {1995, 7, 14, 5}, {2024, 2, 10, 6}, {2023, 11, 5, 0}};
  for (const auto &c : cases) {
    LoadTime(c.y, c.m, c.d, 0, 0, 0);
    EXPECT_EQ(rtc.digits[12], c.weekday) << c.y << "-" << c.m << "-" << c.d;
    // The twelve digits fill 0 to 11 and the computed weekday takes 12, which leaves the index at
    // 13.
    EXPECT_EQ(rtc.digit_index, 13);
    EXPECT_EQ(rtc.clock_running, 1);
    EXPECT_EQ(rtc.time_unset, 0);
    EXPECT_EQ(rtc.io_mode, 1);
  }
  // Digits past the twelfth in load mode are dropped.
  Nibbles({0x07, 0x07});
  EXPECT_EQ(rtc.digits[12], 0);  // 2023-11-05 is a Sunday
  EXPECT_EQ(rtc.digit_index, 13);
}

TEST_F(Srtc, CommandsClearAndDone) {
  LoadTime(2000, 1, 1, 12, 0, 0);
  Nibbles({0x0E, 0x04});
  EXPECT_EQ(Now(), std::vector<int>(13, 0));
  EXPECT_EQ(rtc.clock_running, 0);
  EXPECT_EQ(rtc.io_mode, 3);
  EXPECT_EQ(rtc.digit_index, -1);
  Nibbles({0x01});  // command done: nothing
  EXPECT_EQ(rtc.io_mode, 3);
  // 0x0E moves the mode to 2 first, so finding 3 again shows that command 0x07 was consumed.
  Nibbles({0x0E, 0x07});
  EXPECT_EQ(rtc.io_mode, 3);
  // Month 0 from a cleared clock: a load and the weekday still work.
  Nibbles({0x0E, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10});
  // Day 0 of month 0 has no real weekday, so only the range 0 to 6 is checked.
  EXPECT_LT(rtc.digits[12], 7);
}

TEST_F(Srtc, AdvancesOnHostTime) {
  struct Case {
    int y, m, d, h, mi, s;
    uint32 elapsed;
    std::vector<int> expect;
  };
  // The rows carry through minutes, days, months and years. 3 * 86400 + 3661 is three days, one
  // hour, one minute and one second, so Saturday January 1 becomes 01:01:01 on the 4th, weekday (6
  // + 3) % 7 = 2.
  const std::vector<Case> cases = {
      {2000, 1, 1, 0, 0, 30, 59, Digits(2000, 1, 1, 0, 1, 29, 6)},
      {2000, 1, 1, 23, 59, 59, 1, Digits(2000, 1, 2, 0, 0, 0, 0)},
      {2004, 2, 28, 10, 0, 0, 86400, Digits(2004, 2, 29, 10, 0, 0, 0)},
      {2003, 2, 28, 10, 0, 0, 86400, Digits(2003, 3, 1, 10, 0, 0, 6)},
      {1999, 12, 31, 22, 30, 0, 7200, Digits(2000, 1, 1, 0, 30, 0, 6)},
      {2000, 1, 1, 0, 0, 0, 3 * 86400 + 3661, Digits(2000, 1, 4, 1, 1, 1, 2)},
      {2000, 1, 1, 0, 0, 0, 366 * 86400, Digits(2001, 1, 1, 0, 0, 0, 1)},
      {2000, 1, 1, 5, 0, 0, 3600, Digits(2000, 1, 1, 6, 0, 0, 6)},
  };
  for (const Case &c : cases) {
    LoadTime(c.y, c.m, c.d, c.h, c.mi, c.s);
    // fake_now is not put back between rows. The update leaves last_update equal to it, so the
    // next row's elapsed time counts from there.
    fake_now += c.elapsed;
    MrvUpdateSrtcTime();
    EXPECT_EQ(Now(), c.expect) << c.y << "-" << c.m << "-" << c.d << " +" << c.elapsed;
    EXPECT_EQ(rtc.last_update, fake_now);
  }
  // The first read of a sequence advances the clock too.
  LoadTime(2000, 1, 1, 0, 0, 0);
  fake_now += 5;
  Nibbles({0x0D});
  EXPECT_EQ(MrvGetSRTC(0x2800), 0x0F);
  EXPECT_EQ(MrvGetSRTC(0x2800), 5);
}

TEST_F(Srtc, UnsetOrStoppedClockStands) {
  fake_now += 100000;
  MrvUpdateSrtcTime();
  EXPECT_EQ(Now(), std::vector<int>(13, 0));
  // An unset clock skips the update altogether, its time stamp included.
  EXPECT_EQ(rtc.last_update, 1000000u);
  LoadTime(2000, 1, 1, 0, 0, 0);
  Nibbles({0x0E, 0x00});  // a load in progress stops the clock
  fake_now += 100;
  MrvUpdateSrtcTime();
  EXPECT_EQ(rtc.digits[0], 0);
}

TEST_F(Srtc, ImageLayout) {
  LoadTime(1995, 7, 14, 13, 45, 9);
  // Distinct bytes expose the order: the stamp is stored low byte first at 17 to 20, so 0x44
  // leads, and the spare bytes take 21 to 24.
  rtc.last_update = 0x11223344;
  std::memcpy(rtc.spare, "\x01\x02\x03\x04", 4);
  uint8 image[SRTC_IMAGE_SIZE];
  MrvSrtcToImage(image);
  EXPECT_EQ(image[0], 0);
  EXPECT_EQ(image[1], 1);
  EXPECT_EQ(0, std::memcmp(image + 2, rtc.digits, 13));
  EXPECT_EQ(image[15], 13);
  EXPECT_EQ(image[16], 1);
  EXPECT_EQ(image[17], 0x44);
  EXPECT_EQ(image[20], 0x11);
  EXPECT_EQ(image[24], 0x04);
  SrtcState before = rtc;
  MrvHardResetSRTC();
  MrvSrtcFromImage(image);
  EXPECT_EQ(0, std::memcmp(&before, &rtc, sizeof(rtc)));

  // An index or mode no port uses is not taken from a file.
  image[15] = 0x90;
  MrvSrtcFromImage(image);
  EXPECT_EQ(rtc.digit_index, -1);
  image[16] = 9;
  MrvSrtcFromImage(image);
  EXPECT_EQ(rtc.io_mode, 0);
  rtc.io_mode = 1;
  rtc.digit_index = -5;
  Nibbles({0x03});  // dropped, not written before the digits
  EXPECT_EQ(rtc.digit_index, -5);
}

class SrtcFile : public Srtc {
 protected:
  std::vector<uint8> SaveAndRead(mrvtest::ChipCart &cart) {
    const std::string srm = cart.Path("game.srm");
    EXPECT_TRUE(Memory.SaveSRAM(srm.c_str()));
    return mrvtest::ReadFile(srm);
  }
};

TEST_F(SrtcFile, TravelsAfterTheBatteryRam) {
  mrvtest::RomSpec spec;
  spec.cart_type = 0x55;
  spec.sram_size_code = 1;  // 2 KB
  mrvtest::ChipCart cart(spec);
  ASSERT_TRUE(cart.loaded());
  ASSERT_TRUE(Settings.has_srtc);
  Memory.sram_data[0] = 0x42;
  LoadTime(2000, 1, 1, 0, 0, 0);
  // Saving brings the clock up to date first, so these 61 seconds reach the file as 00:01:01.
  fake_now += 61;
  std::vector<uint8> file = SaveAndRead(cart);
  ASSERT_EQ(file.size(), 2048u + 25u);
  EXPECT_EQ(file[0], 0x42);
  uint8 image[SRTC_IMAGE_SIZE];
  MrvSrtcToImage(image);
  EXPECT_EQ(0, std::memcmp(file.data() + 2048, image, 25));
  EXPECT_EQ(file[2048 + 2], 1);  // seconds units after 61 s
  EXPECT_EQ(file[2048 + 4], 1);  // minutes units

  // Loaded back later: the clock has moved on by the time in between.
  MrvHardResetSRTC();
  fake_now += 3600;
  ASSERT_TRUE(Memory.LoadSRAM(cart.Path("game.srm").c_str()));
  EXPECT_EQ(Now(), Digits(2000, 1, 1, 1, 1, 1, 6));
  // LoadTime left index 13 and mode 1, but loading a file starts the port afresh.
  EXPECT_EQ(rtc.digit_index, -1);
  EXPECT_EQ(rtc.io_mode, 0);

  // A file without the clock bytes hard-resets it.
  mrvtest::WriteFile(cart.Path("game.srm"), std::vector<uint8>(2048, 0));
  ASSERT_TRUE(Memory.LoadSRAM(cart.Path("game.srm").c_str()));
  EXPECT_EQ(rtc.time_unset, 1);
}

TEST_F(SrtcFile, SizeCodeZeroAndFullBuffer) {
  mrvtest::RomSpec spec;
  spec.cart_type = 0x55;
  spec.sram_size_code = 0;
  mrvtest::ChipCart cart(spec);
  ASSERT_TRUE(cart.loaded());
  LoadTime(2010, 5, 6, 7, 8, 9);
  std::vector<uint8> file = SaveAndRead(cart);
  // With no battery RAM the image is the whole file and sits at the start of sram_data, so
  // digits[0] is byte 2.
  ASSERT_EQ(file.size(), 25u);
  EXPECT_EQ(0, std::memcmp(file.data() + 2, rtc.digits, 13));
  EXPECT_EQ(Memory.sram_data[2], rtc.digits[0]);

  // Battery RAM filling the whole buffer: the image has no room and is not stored.
  Memory.sram_size_code = 7;
  std::memset(Memory.sram_data, 0xAA, CMemory::SRAM_SIZE);
  MrvSRTCPreSaveState();
  MrvSRTCPostLoadState();
  EXPECT_EQ(Memory.sram_data[CMemory::SRAM_SIZE - 1], 0xAA);
  // 1 KB shifted left by 30 does not fit in 32 bits. No value is checked here; the call just has
  // to return.
  Memory.sram_size_code = 30;
  MrvSRTCPreSaveState();
  Memory.sram_size_code = 6;  // 64 KB: the image goes right after it
  MrvSRTCPreSaveState();
  EXPECT_EQ(Memory.sram_data[0x10000 + 2], rtc.digits[0]);
}

}  // namespace
