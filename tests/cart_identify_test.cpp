// Cartridge identification: chips, layout choice, checksum, TV standard, battery-RAM size and
// the information line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/globals.h"
#include "core/loadzip.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "gfx/gfx.h"
#include "tests/support/rom_builder.h"

namespace {

using mrvtest::BuildRom;
using mrvtest::RomSpec;

class Identify : public ::testing::Test {
 protected:
  void SetUp() override {
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    MrvSetRenderPixelFormat(0);
  }
  void TearDown() override { Memory.Deinit(); }

  // Places the image as the loader leaves it and identifies it.
  std::string Run(const std::vector<uint8> &rom, bool hirom) {
    std::memset(Memory.rom_image, 0, CMemory::MAX_ROM_SIZE);
    std::memcpy(Memory.rom_image, rom.data(), rom.size());
    Memory.calculated_size = uint32(rom.size());
    Memory.is_hirom = hirom;
    Memory.is_lorom = !hirom;
    Settings.message_colour = 0xFFFF;
    SNESGameFixes = GameFixFlags{};
    SNESGameFixes.sram_fill_byte = 0x60;
    Memory.InitROM(FALSE);
    return MrvCartridgeInfoLine();
  }

  static std::string Crc(const std::vector<uint8> &rom) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%08X", unsigned(crc32(0L, rom.data(), uInt(rom.size()))));
    return buf;
  }
};

TEST_F(Identify, InformationLines) {
  struct Case {
    const char *what;
    RomSpec desc;
    const char *expected;  // CRC appended
  };
  std::vector<Case> cases;
  {
    Case c{"plain LoROM", {}, ""};
    c.expected = "\"MIRVAK TEST CART\" [checksum ok] LoROM, 8Mbits, Type: ROM+RAM+BAT, Mode: 20, "
                 "TV: NTSC, S-RAM: 8Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"PAL HiROM with a bad checksum", {}, ""};
    c.desc.hirom = true;
    c.desc.size = 0x200000;
    c.desc.map_mode = 0x31;
    c.desc.region = 2;
    c.desc.cart_type = 0x00;
    c.desc.sram_size_code = 0;
    c.desc.valid_checksum = false;
    c.desc.name = "HIGH ROM";
    c.desc.game_code = "HIPE";
    c.desc.maker = "8F";
    c.expected = "\"HIGH ROM\" [bad checksum] HiROM, 16Mbits, Type: ROM only, Mode: 21, TV: PAL, "
                 "S-RAM: 0Kb, ROMId: HIPE Company: 8F CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"DSP-1", {}, ""};
    c.desc.cart_type = 0x03;
    c.desc.sram_size_code = 0;
    c.desc.name = "PILOT";
    c.expected = "\"PILOT\" [checksum ok] LoROM, 8Mbits, Type: ROM+DSP1, Mode: 20, TV: NTSC, "
                 "S-RAM: 0Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"SuperFX", {}, ""};
    c.desc.cart_type = 0x15;
    c.desc.name = "FX GAME";
    c.desc.sram_size_code = 5;
    c.expected = "\"FX GAME\" [checksum ok] LoROM, 8Mbits, Type: ROM+RAM+BAT+SuperFX, Mode: 20, "
                 "TV: NTSC, S-RAM: 64Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"ST-011", {}, ""};
    c.desc.cart_type = 0xF6;
    c.desc.size = 0x80000;
    c.desc.rom_size_code = 9;
    c.desc.sram_size_code = 5;
    c.desc.name = "SETA SHOGI";
    c.expected = "\"SETA SHOGI\" [checksum ok] LoROM, 4Mbits, Type: ROM+ST-011, Mode: 20, TV: NTSC, "
                 "S-RAM: 4Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"C4, not Seta", {}, ""};
    c.desc.cart_type = 0xF3;
    c.desc.sram_size_code = 0;
    c.desc.name = "MEGAMAN X2";
    c.expected = "\"MEGAMAN X2\" [checksum ok] LoROM, 8Mbits, Type: ROM+CoPro-Custom, Mode: 20, "
                 "TV: NTSC, S-RAM: 0Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"SA-1", {}, ""};
    c.desc.map_mode = 0x23;
    c.desc.cart_type = 0x35;
    c.desc.name = "SA ONE";
    c.desc.region = 13;
    c.expected = "\"SA ONE\" [checksum ok] LoROM, 8Mbits, Type: ROM+RAM+BAT+SA-1, Mode: 23, "
                 "TV: NTSC, S-RAM: 8Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"SPC7110 with clock", {}, ""};
    c.desc.hirom = true;
    c.desc.size = 0x200000;
    c.desc.map_mode = 0x3A;
    c.desc.cart_type = 0xF9;
    c.desc.name = "SEVEN";
    c.expected = "\"SEVEN\" [checksum ok] HiROM, 16Mbits, Type: ROM+SPC7110+RTC, Mode: 2a, "
                 "TV: NTSC, S-RAM: 8Kb, ROMId: AMRE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  {
    Case c{"corrupt codes and unprintable text", {}, ""};
    c.desc.rom_size_code = 6;
    c.desc.sram_size_code = 17;
    c.desc.name = std::string("BAD\x01NAME");
    c.desc.game_code = std::string("A\x7F" "CE");
    c.expected = "\"BAD?NAME\" [checksum ok] LoROM, Corrupt, Type: ROM+RAM+BAT, Mode: 20, "
                 "TV: NTSC, S-RAM: Corrupt, ROMId: A?CE Company: 01 CRC32: ";
    cases.push_back(c);
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8> rom = BuildRom(c.desc);
    EXPECT_EQ(Run(rom, c.desc.hirom), std::string(c.expected) + Crc(rom));
  }
}

TEST_F(Identify, ChipsAndSizes) {
  RomSpec desc;
  desc.cart_type = 0x15;
  Run(BuildRom(desc), false);
  EXPECT_TRUE(Settings.has_superfx);
  EXPECT_EQ(Memory.sram_mask, 0xFFFFu);
  EXPECT_EQ(Memory.sram_size_code, 16);

  desc = RomSpec();
  desc.cart_type = 0xF6;
  desc.size = 0x80000;
  desc.rom_size_code = 9;
  Run(BuildRom(desc), false);
  EXPECT_EQ(Settings.seta_chip, 2);
  EXPECT_EQ(Memory.sram_mask, 0xFFFu);
  EXPECT_EQ(SNESGameFixes.sram_fill_byte, 0);

  desc = RomSpec();
  desc.cart_type = 0xF3;
  desc.sram_size_code = 3;
  desc.name = "MEGAMAN X";
  Run(BuildRom(desc), false);
  EXPECT_TRUE(Settings.has_c4);
  EXPECT_EQ(Settings.seta_chip, 0);
  EXPECT_EQ(Memory.sram_mask, 0x1FFFu);
  EXPECT_EQ(SNESGameFixes.sram_fill_byte, 0x60);

  desc = RomSpec();
  desc.cart_type = 0x25;
  Run(BuildRom(desc), false);
  EXPECT_TRUE(Settings.has_obc1);
}

TEST_F(Identify, NameTrimming) {
  RomSpec desc;
  desc.name = "FULL LENGTH NAME 21CH";  // 21 characters, then the map byte 0x20
  ASSERT_EQ(desc.name.size(), 21u);
  Run(BuildRom(desc), false);
  EXPECT_STREQ(Memory.header_name, "FULL LENGTH NAME 21CH");

  desc.name = "SHORT";  // blank-filled to 21
  Run(BuildRom(desc), false);
  EXPECT_STREQ(Memory.header_name, "SHORT");

  // A name stopped by a zero byte loses its own last character.
  std::vector<uint8> rom = BuildRom(RomSpec());
  std::memcpy(&rom[0x7FC0], "ABCD\0", 5);
  mrvtest::FixChecksum(rom, 0x7FC0);
  Run(rom, false);
  EXPECT_STREQ(Memory.header_name, "ABC");
}

TEST_F(Identify, ChecksumOfThreeMegabytes) {
  RomSpec desc;
  desc.size = 0x300000;
  std::vector<uint8> rom = BuildRom(desc);
  uint32 first = 0, last = 0;
  for (uint32 i = 0; i < 0x200000; i++) first += rom[i];
  for (uint32 i = 0x200000; i < 0x300000; i++) last += rom[i];
  Run(rom, false);
  EXPECT_EQ(Memory.actual_checksum, (first + 2 * last) & 0xFFFF);
  EXPECT_EQ(Memory.header_checksum, Memory.actual_checksum);
}

// The fast byte sum against a plain one: lengths around its step and around powers of two, at
// every alignment, over random bytes and over all-0xFF bytes (the largest sums).
TEST(ByteSum, MatchesAPlainSum) {
  std::vector<uint8> random(0x10000 + 16), full(CMemory::MAX_ROM_SIZE, 0xFF);
  uint32 seed = 12345;
  for (uint8 &b : random) b = uint8((seed = seed * 1103515245u + 12345u) >> 24);
  auto plain = [](const uint8 *p, size_t n) {
    uint32 sum = 0;
    for (size_t i = 0; i < n; i++) sum += p[i];
    return sum;
  };
  for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 1023, 1024, 1025, 1031, 1032, 2047, 2048, 2049,
                   0x2000, 0x6001, 0x10000}) {
    for (size_t at = 0; at < 9; at++) {
      SCOPED_TRACE(testing::Message() << "length " << n << " at " << at);
      EXPECT_EQ(MrvByteSum(random.data() + at, n), plain(random.data() + at, n));
      EXPECT_EQ(MrvByteSum(full.data() + at, n), plain(full.data() + at, n));
    }
  }
  EXPECT_EQ(MrvByteSum(full.data(), full.size()), 0xFFu * CMemory::MAX_ROM_SIZE);
}

// The header checksum with the split rule: the largest power of two P not above the size, then
// the rest R = size - P counted P / R times (whole times). The image is zero but for its first
// 256 bytes (1 each: 0x100 in P) and its last 256 (3 each: 0x300, in R when the size splits).
TEST_F(Identify, ChecksumOfEverySizeShape) {
  const struct {
    uint32 size;
    uint16 sum;
  } cases[] = {
      {0x2000, 0x0400},    // 8 KB: P only, 0x100 + 0x300
      {0xA000, 0x0D00},    // 32 KB + 8 KB: 0x100 + 4 * 0x300
      {0xE000, 0x0400},    // 32 KB + 24 KB: 32 / 24 counts the rest once
      {0x300000, 0x0700},  // 2 MB + 1 MB: 0x100 + 2 * 0x300
      {0x500000, 0x0D00},  // 4 MB + 1 MB: 0x100 + 4 * 0x300
      {0x7FE000, 0x0400},  // 4 MB + 4 MB - 8 KB: once
      {0x800000, 0x0400},  // 8 MB: P only
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "size 0x" << std::hex << c.size);
    std::vector<uint8> rom(c.size, 0);
    std::fill(rom.begin(), rom.begin() + 0x100, 1);
    std::fill(rom.end() - 0x100, rom.end(), 3);
    Run(rom, false);
    ASSERT_FALSE(Memory.checksum_from_layout);
    EXPECT_EQ(Memory.actual_checksum, c.sum);
  }
  // The sum keeps its low 16 bits: 0x2000 * 0xFF = 0x1FE000.
  Run(std::vector<uint8>(0x2000, 0xFF), false);
  EXPECT_EQ(Memory.actual_checksum, 0xE000);
}

// The SPC7110 layout sums its own banks (3 MB: the whole image twice). A sum of 0 is a sum
// like any other: the general rule (first 2 MB + twice the last) must not replace it.
TEST_F(Identify, LayoutChecksumOfZeroStands) {
  RomSpec desc;
  desc.hirom = true;
  desc.size = 0x300000;
  desc.map_mode = 0x3A;
  desc.cart_type = 0xF5;
  std::vector<uint8> rom = BuildRom(desc);
  uint32 sum = 0;
  for (uint8 b : rom) sum += b;
  // Bring the sum to a multiple of $10000 with filler bytes near the end.
  for (uint32 i = 0x2F0000; (sum & 0xFFFF) != 0; i++) {
    const uint32 add = std::min<uint32>(0xFF - rom[i], 0x10000 - (sum & 0xFFFF));
    rom[i] = uint8(rom[i] + add);
    sum += add;
  }
  uint32 first = 0, last = 0;
  for (uint32 i = 0; i < 0x200000; i++) first += rom[i];
  for (uint32 i = 0x200000; i < 0x300000; i++) last += rom[i];
  ASSERT_NE((first + 2 * last) & 0xFFFF, 0u);
  Run(rom, true);
  ASSERT_TRUE(Settings.has_spc7110);
  EXPECT_EQ(Memory.actual_checksum, 0u);
}

TEST_F(Identify, HeaderPlaceOfLargeLoROM) {
  // Above 4 MB the header is read at $407FC0 and the jumbo layout is used ...
  std::vector<uint8> rom(0x600000, 0x11);
  std::vector<uint8> head = BuildRom(RomSpec());
  std::memcpy(&rom[0x407FB0], &head[0x7FB0], 0x50);
  std::memcpy(&rom[0x7FC0], "OTHER NAME", 10);
  Run(rom, false);
  EXPECT_STREQ(Memory.header_name, "MIRVAK TEST CART");
  EXPECT_EQ((Memory.read_map[0x008] - reinterpret_cast<uintptr_t>(Memory.rom_image)) + 0x8000,
            0x400000u);

  // ... unless $7FC0 says "Star Ocean".
  std::memcpy(&rom[0x7FB0], &head[0x7FB0], 0x50);
  std::memcpy(&rom[0x7FC0], "Star Ocean           ", 21);
  Run(rom, false);
  EXPECT_STREQ(Memory.header_name, "Star Ocean");
  EXPECT_EQ((Memory.read_map[0x008] - reinterpret_cast<uintptr_t>(Memory.rom_image)) + 0x8000, 0u);
}

TEST_F(Identify, VideoStandard) {
  struct {
    uint8 region;
    bool force_ntsc, force_pal, pal;
  } cases[] = {{0, false, false, false}, {1, false, false, false}, {13, false, false, false},
               {2, false, false, true},  {2, true, false, false},  {1, false, true, true},
               {2, true, true, false}};
  for (const auto &c : cases) {
    RomSpec desc;
    desc.region = c.region;
    Settings.force_ntsc = c.force_ntsc;
    Settings.force_pal = c.force_pal;
    Run(BuildRom(desc), false);
    EXPECT_EQ(bool(Settings.pal), c.pal) << int(c.region);
    EXPECT_EQ(Memory.frames_per_second, c.pal ? 50 : 60);
    EXPECT_EQ(Settings.frame_time, c.pal ? Settings.frame_time_pal : Settings.frame_time_ntsc);
  }
}

TEST_F(Identify, ForcingFieldsLastOneLoad) {
  Settings.force_hirom = TRUE;
  Settings.force_superfx = TRUE;
  Settings.force_not_interleaved = TRUE;
  Run(BuildRom(RomSpec()), false);
  EXPECT_FALSE(Settings.force_hirom);
  EXPECT_FALSE(Settings.force_not_interleaved);
  EXPECT_TRUE(Settings.force_superfx);
}

TEST_F(Identify, BadChecksumColoursTheText) {
  RomSpec desc;
  desc.valid_checksum = false;
  Run(BuildRom(desc), false);
  EXPECT_EQ(Settings.message_colour, uint16(BuildPixelRGB565(31, 31, 0)));
  desc.valid_checksum = true;
  Run(BuildRom(desc), false);
  EXPECT_EQ(Settings.message_colour, 0xFFFF);
  // An image larger than its header says.
  desc.rom_size_code = 8;  // 2 Mbit, the image is 8
  Run(BuildRom(desc), false);
  EXPECT_EQ(Settings.message_colour, uint16(BuildPixelRGB565(31, 31, 0)));
}

TEST_F(Identify, ScoresSeeTheHeaderPlaces) {
  RomSpec desc;
  std::vector<uint8> rom = BuildRom(desc);
  std::memset(Memory.rom_image, 0, 0x20000);
  std::memcpy(Memory.rom_image, rom.data(), 0x20000);
  Memory.calculated_size = 0;
  // Map bit 0 clear +4, checksum pair +2, $33 +2, nibble +2, size +2.
  EXPECT_EQ(Memory.ScoreLoROM(0), 12);
  std::memmove(Memory.rom_image + 0x200, Memory.rom_image, 0x10000);
  EXPECT_EQ(Memory.ScoreLoROM(1), 12);
  // A reset vector below $8000 and an out-of-range size code cost 4 and 1.
  Memory.rom_image[0x7FFD + 0x200] = 0x12;
  Memory.rom_image[0x7FD7 + 0x200] = 13;
  EXPECT_EQ(Memory.ScoreLoROM(1), 7);
  Memory.rom_image[0x7FD7 + 0x200] = 38;  // (38 - 7) mod 32 = 31: 2^31 counts as negative
  EXPECT_EQ(Memory.ScoreLoROM(1), 8);
}

}  // namespace
