// Per-game fixes: one row per fix, and the keys that must not match.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chips/dsp1.h"
#include "chips/sa1.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "gfx/gfx.h"
#include "sound/apu.h"

namespace {

// Runs Memory.ApplyROMFixes on made-up header fields and checks the settings, flags, map entries,
// image bytes and SA-1 pointers it leaves behind. SetUp builds a zeroed 2 MB LoROM cartridge;
// Apply then writes name, game code, maker and type, restores the baselines and runs the table.
// CodeAt and HostAt read the resulting maps. The state is global, and Apply resets just part of
// it: maps, image bytes and several Settings fields carry over from one call to the next within a
// test, so the order of the calls matters.
class Fixes : public ::testing::Test {
 protected:
  void SetUp() override {
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    MrvSetRenderPixelFormat(0);
    // Zero bytes here mean that an image patch meets its expected byte just where a test has
    // planted it.
    std::memset(Memory.rom_image, 0, 0x400000);
    Memory.calculated_size = 0x200000;
    Memory.is_lorom = TRUE;
    Memory.is_hirom = FALSE;
    Memory.ClearMaps();
    Memory.LoROMMap();
  }
  void TearDown() override { Memory.Deinit(); }

  // Runs the table for one cartridge; the fields every run writes start from known values.
  void Apply(const std::string &name, const std::string &code = "AAAA",
             const std::string &maker = "01", uint8 type = 0x02) {
    // Clearing the whole field first keeps the tail of a longer earlier name from surviving behind
    // a shorter one.
    std::memset(Memory.header_name, 0, sizeof(Memory.header_name));
    std::memcpy(Memory.header_name, name.data(), std::min<size_t>(name.size(), 22));
    std::memset(Memory.rom_id, 0, sizeof(Memory.rom_id));
    // A code shorter than four characters is padded with zero bytes, not blanks: "CQ" is stored
    // differently from "CQ  ", and the scale table below tells the two apart.
    std::memcpy(Memory.rom_id, code.data(), std::min<size_t>(code.size(), 4));
    std::memset(Memory.company_code, 0, sizeof(Memory.company_code));
    std::memcpy(Memory.company_code, maker.data(), std::min<size_t>(maker.size(), 2));
    Memory.cart_type = type;
    // 21 is the scale that rows without a match must still show afterwards.
    IAPU.cycle_scale = 21;
    Settings.speed_hacks_active = TRUE;
    Settings.message_colour = 0xFFFF;
    CPU.mode2_retry_done = 0;
    SNESGameFixes = GameFixFlags{};
    // Must follow the reset of the whole struct, which would overwrite it. A result of 0x60 then
    // means that no fix touched the fill byte.
    SNESGameFixes.sram_fill_byte = 0x60;
    SetDSP = DSP1SetByte;
    GetDSP = DSP1GetByte;
    Memory.ApplyROMFixes();
  }

  // Returns the map code of the 4 KB block holding the address, or -1 when the entry leads to host
  // memory. Bits 12-23 pick the block, so 0xE0F000 reads entry 0xE0F.
  static int CodeAt(uint32 address, const MapEntry *map = Memory.read_map) {
    MapEntry e = map[(address >> 12) & 0xFFF];
    return MrvIsMapCode(e) ? int(e) : -1;
  }
  // Counterpart of CodeAt: gives the host byte behind an address, or null for a map code, which
  // must not be used as a pointer.
  static const uint8 *HostAt(uint32 address, const MapEntry *map = Memory.read_map) {
    MapEntry e = map[(address >> 12) & 0xFFF];
    return MrvIsMapCode(e) ? nullptr : MrvMapByte(e, address);
  }
};

// Pairs matches with near misses. "JG" is enough as the start of a code, while "CQ" needs its two
// blanks; "DARK KINGDOM" must be the whole name, and "Parlor Mini" counts only together with maker
// "A0".
TEST_F(Fixes, SoundCpuScale) {
  struct {
    const char *name, *code, *maker;
    int scale;
  } rows[] = {
      {"X", "CQ  ", "01", 13},          {"X", "CQ X", "01", 21},
      {"X", "CQ", "01", 21},            {"X", "JGZZ", "01", 13},
      {"X", "JG", "01", 13},            {"GAIA GENSOUKI 1 JPN", "AAAA", "01", 13},
      {"X", "AVCJ", "01", 15},          {"X", "AVCE", "01", 21},
      {"X", "E9 J", "01", 15},          {"X", "E9XJ", "01", 21},
      {"ACTRAISER 2", "AAAA", "01", 15}, {"actraiser", "AAAA", "01", 15},
      {"DARK KINGDOM", "AAAA", "01", 15}, {"DARK KINGDOM 2", "AAAA", "01", 21},
      {"\xC3\xDD\xBC\xC9\xB3\xC0", "AAAA", "01", 15},
      {"TokyoDome '95Battle 7X", "AAAA", "01", 15},
      {"Parlor Mini", "AAAA", "A0", 15}, {"Parlor Mini", "AAAA", "A1", 21},
      {"HEIWA Parlor!Mini8", "AAAA", "A0", 15}, {"OTHER", "AAAA", "A0", 21},
      {"SANKYO Fever! \xCC\xA8\xB0\xCA\xDE\xB0!3", "AAAA", "A0", 15},
      {"SWORD WORLD SFC 2", "AAAA", "01", 15},
      {"LETs PACHINKO(X", "AAAA", "01", 15},
  };
  for (const auto &r : rows) {
    Apply(r.name, r.code, r.maker);
    // The row is printed on failure because all rows share this one check.
    EXPECT_EQ(IAPU.cycle_scale, r.scale) << r.name << " / " << r.code << " / " << r.maker;
  }
}

// Apply switches the hacks on first, so false proves a match. Matching differs by title: "madden
// nfl" matches in lower case, "nhl 94" does not, and "EARTHWORM JIM 2X" fails on one extra
// character.
TEST_F(Fixes, SpeedHacks) {
  struct {
    const char *name;
    bool active;
  } rows[] = {{"EARTHWORM JIM 2", false}, {"EARTHWORM JIM 2X", true}, {"MADDEN 95", false},
              {"madden nfl", false},     {"NHL 94", false},          {"nhl 94", true},
              {"WAR 2410 X", false},     {"WeaponLord", false},      {"PRIMAL RAGE", false},
              {"SUPER MARIO", true}};
  for (const auto &r : rows) {
    Apply(r.name);
    EXPECT_EQ(bool(Settings.speed_hacks_active), r.active) << r.name;
  }
}

TEST_F(Fixes, Timing) {
  Apply("X");
  EXPECT_EQ(Settings.cycles_per_line, 1368);
  // The blanking start follows the line length as cycles x 256 / 342: 1368 x 256 / 342 = 1024.
  EXPECT_EQ(Settings.hblank_start_cycle, 1024);
  EXPECT_EQ(CPU.nmi_delay, 4);
  Apply("CACOMA KNIGHT");
  EXPECT_EQ(CPU.nmi_delay, 25);
  Apply("X", "ASRJ");
  EXPECT_EQ(Settings.cycles_per_line, 1299);
  Apply("X", "A3MJ");
  EXPECT_EQ(Settings.cycles_per_line, 1504);
  Apply("X", "A9DE");
  EXPECT_EQ(Settings.cycles_per_line, 1504);
  Apply("\xBD\xDA\xB2\xD4\xB0\xBD\xDE");
  EXPECT_EQ(Settings.cycles_per_line, 1381);

  // Apply leaves this percentage alone, so it holds for the rest of the test. 1368 x 80 / 100
  // gives 1094, which replaces the special lengths of ASRJ and A3MJ, while A3RJ and AJEE stay at
  // 1409.
  Settings.cycles_percent = 80;
  Apply("X", "A3RJ");
  EXPECT_EQ(Settings.cycles_per_line, 1409);
  EXPECT_EQ(Settings.hblank_start_cycle, 1409 * 256 / 342);
  Apply("X", "AJEE");
  EXPECT_EQ(Settings.cycles_per_line, 1409);
  Apply("X", "ASRJ");
  EXPECT_EQ(Settings.cycles_per_line, 1094);
  EXPECT_EQ(Settings.hblank_start_cycle, 1094 * 256 / 342);
  Apply("X", "A3MJ");
  EXPECT_EQ(Settings.cycles_per_line, 1094);
}

TEST_F(Fixes, Flags) {
  Apply("STAR FOX");
  EXPECT_TRUE(Settings.star_fox_scroll_fix);
  EXPECT_FALSE(CPU.mode2_retry_done);
  Apply("STAR WING");
  EXPECT_TRUE(Settings.star_fox_scroll_fix);
  Apply("STAR FOX 2");
  // Apply does not reset this setting, so the table run itself has to clear what the previous
  // title switched on.
  EXPECT_FALSE(Settings.star_fox_scroll_fix);
  EXPECT_TRUE(CPU.mode2_retry_done);
  for (const char *n : {"WILD TRAX", "YOSSY'S ISLAND", "YOSHI'S ISLAND"}) {
    Apply(n);
    EXPECT_TRUE(CPU.mode2_retry_done) << n;
  }

  // This name has 23 characters and Apply copies 22, so the final X is cut off and the stored name
  // ends in a blank.
  Apply("THE FLINTSTONES TTOSM X");
  EXPECT_TRUE(SNESGameFixes.invert_oam_priority_bit);
  Apply("UNIRACERS");
  EXPECT_TRUE(SNESGameFixes.hdma_oam_address_fix);
  Apply("ALIENS vs. PREDATOR");
  EXPECT_TRUE(SNESGameFixes.late_nmi_window);
  Apply("ALIENS VS. PREDATOR");
  EXPECT_FALSE(SNESGameFixes.late_nmi_window);
  for (const char *n : {"\xBD\xB0\xCA\xDF\xB0\xCC\xA7\xD0\xBD\xC0",
                        "\xBD\xB0\xCA\xDF\xB0\xCC\xA7\xD0\xBD\xC0 2", "ZENKI TENCHIMEIDOU",
                        "GANBA LEAGUE"}) {
    Apply(n);
    EXPECT_TRUE(SNESGameFixes.random_apu_port_line0) << n;
  }
  Apply("FURAI NO SIREN");
  EXPECT_TRUE(SNESGameFixes.envx_always_readable);
  Apply("DAFFY DUCK: MARV MISS");
  EXPECT_TRUE(Settings.nmitimen_keeps_irq);
  // An unlisted title must clear the flag left by the previous one, since Apply does not.
  Apply("X");
  EXPECT_FALSE(Settings.nmitimen_keeps_irq);

  // The PAL case comes first, while the flag is still FALSE; after the NTSC case a leftover TRUE
  // could not be told from a new one.
  Settings.no_master_volume = FALSE;
  Settings.pal = TRUE;
  Apply("LEGEND");
  EXPECT_FALSE(Settings.no_master_volume);
  Settings.pal = FALSE;
  Apply("LEGEND");
  EXPECT_TRUE(Settings.no_master_volume);

  Apply("X", "AAAA", "01", 0x55);
  EXPECT_TRUE(Settings.has_srtc);
  Apply("X", "AAAA", "01", 0x35);
  EXPECT_FALSE(Settings.has_srtc);

  // Apply has just put the DSP1 handlers back, so both DSP2 pointers must come from this run.
  Apply("DUNGEON MASTER");
  EXPECT_EQ(SetDSP, &DSP2SetByte);
  EXPECT_EQ(GetDSP, &DSP2GetByte);
}

TEST_F(Fixes, BatteryRam) {
  Apply("HITOMI3");
  EXPECT_EQ(Memory.sram_size_code, 1);
  // Size code 1 means 2 KB: (1024 << 1) - 1 = 0x7FF.
  EXPECT_EQ(Memory.sram_mask, 0x7FFu);
  for (const char *n : {"SUPER DRIFT OUT", "SATAN IS OUR FATHER!", "goemon 4"}) {
    Apply(n);
    EXPECT_EQ(SNESGameFixes.sram_fill_byte, 0) << n;
  }
  // The listed spelling is lower case, so the capitals keep the 0x60 baseline.
  Apply("GOEMON 4");
  EXPECT_EQ(SNESGameFixes.sram_fill_byte, 0x60);
  const std::string k3 =
      "SFX \xC5\xB2\xC4\xB6\xDE\xDD\xC0\xDE\xD1\xD3\xC9\xB6\xDE\xC0\xD8 1";
  Apply(k3);
  EXPECT_EQ(SNESGameFixes.sram_fill_byte, 0x6B);
  EXPECT_EQ(bytes0x2000[0xB18], 0x4C);
  EXPECT_EQ(bytes0x2000[0xB1A], 0xEA);
  // The planted bytes must also be visible to the CPU: block 0x806 starts at bytes0x2000, so
  // $80:6B19 reads offset 0xB19.
  EXPECT_EQ(HostAt(0x806B19), &bytes0x2000[0xB19]);
}

// The maps are not rebuilt between titles, so each edit lands on top of the earlier ones until the
// HiROM case clears them.
TEST_F(Fixes, MapEdits) {
  Apply("XBAND X");
  EXPECT_EQ(CodeAt(0xE00000), MAPCODE_LSRAM);
  EXPECT_EQ(CodeAt(0xE0F000, Memory.write_map), MAPCODE_LSRAM);
  EXPECT_EQ(CodeAt(0x008000, Memory.write_map), MAPCODE_NONE);

  Apply("WAR 2410");
  EXPECT_EQ(HostAt(0x005123), Memory.work_ram + 0x5123);

  Apply("WANDERERS FROM YS");
  EXPECT_EQ(CodeAt(0x7D8000), MAPCODE_LSRAM);
  EXPECT_EQ(CodeAt(0x708000, Memory.write_map), MAPCODE_LSRAM);

  Apply("GOGO ACKMAN3");
  EXPECT_EQ(HostAt(0x206000), Memory.sram_data + 0x6000);
  EXPECT_EQ(HostAt(0x807FFF, Memory.write_map), Memory.sram_data + 0x7FFF);

  Apply("RADICAL DREAMERS");
  // Bank $72 shows image bank 0x22, past the 2 MB cartridge size but inside the ROM buffer. The
  // write map leads to the same byte, so writes are not dropped here.
  EXPECT_EQ(HostAt(0x721234), Memory.rom_image + 0x221234);
  EXPECT_EQ(HostAt(0x721234, Memory.write_map), Memory.rom_image + 0x221234);
  EXPECT_EQ(HostAt(0x855FFF), Memory.rom_image + 0x305FFF);

  // Speeds in $80-$BF lose FastROM.
  Memory.block_cycles[0x808] = 6;
  Apply("STAR FOX 2");
  // Entry 0x808 was set to 6 beforehand because the LoROM layout already gives 8, which would hide
  // a fix that did nothing.
  EXPECT_EQ(Memory.block_cycles[0x808], 8);
  EXPECT_EQ(Memory.block_cycles[0x802], 6);

  // HiROM made LoROM.
  Memory.is_hirom = TRUE;
  Memory.is_lorom = FALSE;
  Memory.ClearMaps();
  Memory.HiROMMap();
  Apply("BATMAN--REVENGE JOKER");
  EXPECT_TRUE(Memory.is_lorom);
  // LoROM puts bank 1 at 1 x 32 KB = 0x8000; the HiROM layout would give 0x18000.
  EXPECT_EQ(HostAt(0x018000), Memory.rom_image + 0x8000);
}

// The replacement needs both the CRC and the start of the name: the right CRC with another name
// changes nothing, nor does the right name with CRC 0.
TEST_F(Fixes, NameAndColour) {
  Memory.rom_crc32 = 0x1B4A5616;
  Apply("RUDORA NO HIHOU X");
  EXPECT_STREQ(Memory.header_name, "THIS SCRIPT WAS STOLEN");
  EXPECT_NE(Settings.message_colour, 0xFFFF);
  Apply("ANOTHER NAME");
  EXPECT_STREQ(Memory.header_name, "ANOTHER NAME");
  EXPECT_EQ(Settings.message_colour, 0xFFFF);
  Memory.rom_crc32 = 0;
  Apply("RUDORA NO HIHOU");
  EXPECT_STREQ(Memory.header_name, "RUDORA NO HIHOU");
  Apply("HIGHWAY BATTLE 2");
  EXPECT_NE(Settings.message_colour, 0xFFFF);
}

// Both fields are set by hand because no identification runs here. The fix has to change standard,
// frame rate and frame time together, and force_pal must hold back the whole change.
TEST_F(Fixes, PalPachinkoRunsAt60) {
  Settings.pal = TRUE;
  Memory.frames_per_second = 50;
  Apply("LETs PACHINKO(2");
  EXPECT_FALSE(Settings.pal);
  EXPECT_EQ(Memory.frames_per_second, 60);
  EXPECT_EQ(Settings.frame_time, Settings.frame_time_ntsc);

  Settings.pal = TRUE;
  Settings.force_pal = TRUE;
  Memory.frames_per_second = 50;
  Apply("LETs PACHINKO(2");
  EXPECT_TRUE(Settings.pal);
  EXPECT_EQ(Memory.frames_per_second, 50);
}

TEST_F(Fixes, ImagePatchesNeedTheExpectedByte) {
  Memory.rom_image[0x1385EC] = 0xD0;
  Memory.rom_image[0x1385ED] = 0xB2;
  Apply("LOVE QUEST");
  EXPECT_EQ(Memory.rom_image[0x1385EC], 0xEA);
  EXPECT_EQ(Memory.rom_image[0x1385ED], 0xEA);

  // The two bytes are checked separately: 0x81 is not the expected value and stays, while its
  // neighbour 0xD5 is still replaced.
  Memory.rom_image[0x7497] = 0x81;  // another revision
  Memory.rom_image[0x7498] = 0xD5;
  Apply("SFC ODA NOBUNAGA");
  EXPECT_EQ(Memory.rom_image[0x7497], 0x81);
  EXPECT_EQ(Memory.rom_image[0x7498], 0xEA);

  Memory.rom_image[0x1F0D1] = 0xA0;
  Apply("NANGOKUSYONEN PAPUWA 2");
  EXPECT_EQ(Memory.rom_image[0x1F0D1], 0xA0);
}

TEST_F(Fixes, SA1IdleAndWakeLocations) {
  // Replaces the LoROM layout from SetUp, since these cartridges run under the SA-1 one.
  Memory.ClearMaps();
  Memory.SA1ROMMap();
  Apply("X", "AARJ");
  EXPECT_EQ(SA1.idle_poll_ptr, Memory.rom_image + 0x1F85A);
  EXPECT_EQ(SA1.wake_write_1, Memory.sram_data + 0x0C64);
  EXPECT_EQ(SA1.wake_write_2, Memory.sram_data + 0x0C66);

  Apply("X", "AKFE");
  EXPECT_EQ(SA1.idle_poll_ptr, Memory.rom_image + 0x0CB8);
  EXPECT_EQ(SA1.wake_write_1, Memory.register_image + 0x300A);
  EXPECT_EQ(SA1.wake_write_2, Memory.register_image + 0x300E);

  Apply("X", "ARWE");
  EXPECT_EQ(SA1.wake_write_1, Memory.register_image + 0x3000);
  // This title has a single wake location; null also shows that the second one of the previous
  // title is gone.
  EXPECT_EQ(SA1.wake_write_2, nullptr);

  Apply("X", "AEPE");  // idle loop in the SA-1's I-RAM
  // I-RAM sits at 0x3000 in the register image, so 0x3700 is its byte 0x700.
  EXPECT_EQ(SA1.idle_poll_ptr, Memory.register_image + 0x3700);

  // An unknown code must clear the pointers, or the previous cartridge's locations would stay in
  // force.
  Apply("X", "ZZZZ");
  EXPECT_EQ(SA1.idle_poll_ptr, nullptr);
  EXPECT_EQ(SA1.wake_write_1, nullptr);
}

}  // namespace
