/*
 * Takes the global Memory object through allocation, mapping and release, and checks the buffers,
 * the per-block maps and the texts derived from a cartridge header. Tests on the MemoryBlock
 * fixture start from fresh buffers, build small maps with the support helpers and then call one
 * Memory operation. The header tests need no buffers: they write header fields or raw header bytes
 * and read the result back. The final test loads complete ROM images one after another and
 * compares the maps by meaning, because the buffers may lie at other addresses after each Init.
 * The state is global and shared by the tests, so a test that depends on a setting has to set it
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "core/bus_access.h"
#include "core/memmap_fixes.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "tests/support/memory_map.h"
#include "tests/support/rom_builder.h"

namespace {

using mrvtest::BlockIndex;
using mrvtest::MapCodeBlocks;
using mrvtest::MapHost;

// An empty range counts as zero, and the scan stops at the first byte that is set.
bool AllZero(const uint8 *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// The pointers are compared as integers because ordering pointers into different allocations has
// no defined result in C++. The range is half-open: start is inside, start + size is not.
bool Inside(const void *p, const uint8 *start, size_t size)
{
    auto a = reinterpret_cast<uintptr_t>(p);
    auto s = reinterpret_cast<uintptr_t>(start);
    return a >= s && a < s + size;
}

// A fatal failure in SetUp skips the test body, so the bodies may use the buffers without checking
// them again. TearDown also runs after tests that called Deinit or Init themselves, which relies
// on Deinit accepting being called twice.
class MemoryBlock : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(mrvtest::FreshMemory()); }
    void TearDown() override { Memory.Deinit(); }
};

TEST_F(MemoryBlock, InitPlacesTheBlockAndThePointerMirrors)
{
    // The register image, the ROM and the C4 area are parts of one block at fixed distances: the
    // ROM starts 0x8000 bytes above the register image and the C4 area 0x410000 bytes above the
    // ROM.
    EXPECT_EQ(Memory.rom_image - Memory.register_image, 0x8000);
    EXPECT_EQ(Memory.c4_area - Memory.rom_image, 0x410000);
    EXPECT_EQ(ROM, Memory.rom_image);
    EXPECT_EQ(SRAM, Memory.sram_data);
    EXPECT_EQ(RegRAM, Memory.register_image);
    EXPECT_EQ(Memory.sdd1_data, nullptr);
    EXPECT_EQ(Memory.sdd1_index, nullptr);

    EXPECT_TRUE(AllZero(Memory.bsx_ram, CMemory::BSX_RAM_SIZE));
    // The lengths checked here go with the cache sizes written below: 0x80000 / 0x1000, 0x40000 /
    // 0x800 and 0x20000 / 0x400 all give 0x80 cache bytes per flag.
    EXPECT_TRUE(AllZero(IPPU.tile_cached[0], 0x1000));
    EXPECT_TRUE(AllZero(IPPU.tile_cached[1], 0x800));
    EXPECT_TRUE(AllZero(IPPU.tile_cached[2], 0x400));
    // These are assertions, not expectations, because the memset calls below would write through a
    // null pointer if the test went on.
    ASSERT_NE(IPPU.tile_cache[0], nullptr);
    ASSERT_NE(IPPU.tile_cache[1], nullptr);
    ASSERT_NE(IPPU.tile_cache[2], nullptr);
    // The caches are written end to end by the tile converter.
    memset(IPPU.tile_cache[0], 1, 0x80000);
    memset(IPPU.tile_cache[1], 1, 0x40000);
    memset(IPPU.tile_cache[2], 1, 0x20000);
}

TEST_F(MemoryBlock, PlotTablesHaveTheirOwnMegabyte)
{
    ASSERT_NE(SFXPlotTable, nullptr);
    // Nowhere inside the register-image-and-ROM block, so neither the image nor the GSU's ROM
    // copy at +0x200000..+0x5FFFFF can be overwritten by the tables.
    EXPECT_FALSE(Inside(SFXPlotTable, Memory.register_image, CMemory::BLOCK_SIZE));
    EXPECT_FALSE(Inside(SFXPlotTable + CMemory::SFX_PLOT_TABLE_SIZE - 1, Memory.register_image,
                        CMemory::BLOCK_SIZE));
    // Testing just the two ends of the table would miss a table that encloses the whole block, so
    // the start of the block is also tested against the table.
    EXPECT_FALSE(Inside(Memory.register_image, SFXPlotTable, CMemory::SFX_PLOT_TABLE_SIZE));

    // The order matters: the ROM range gets 0x5A first and the table 0xFF second, so a table lying
    // over the ROM would leave 0xFF behind. The two bytes read back are the ends of the megabyte
    // at +0x400000.
    memset(Memory.rom_image + 0x200000, 0x5A, 0x400000);
    memset(SFXPlotTable, 0xFF, CMemory::SFX_PLOT_TABLE_SIZE);
    EXPECT_EQ(Memory.rom_image[0x400000], 0x5A);
    EXPECT_EQ(Memory.rom_image[0x4FFFFF], 0x5A);
}

TEST_F(MemoryBlock, DeinitReleasesEverythingAndIsHarmlessTwice)
{
    // Deinit has to null the global aliases (ROM, SRAM, RegRAM, SFXPlotTable) and the tile caches
    // in IPPU along with its own members, since all of them would otherwise point at released
    // memory.
    Memory.Deinit();
    EXPECT_EQ(Memory.work_ram, nullptr);
    EXPECT_EQ(Memory.sram_data, nullptr);
    EXPECT_EQ(Memory.vram, nullptr);
    EXPECT_EQ(Memory.register_image, nullptr);
    EXPECT_EQ(Memory.rom_image, nullptr);
    EXPECT_EQ(Memory.c4_area, nullptr);
    EXPECT_EQ(Memory.bsx_ram, nullptr);
    EXPECT_EQ(ROM, nullptr);
    EXPECT_EQ(SRAM, nullptr);
    EXPECT_EQ(RegRAM, nullptr);
    EXPECT_EQ(SFXPlotTable, nullptr);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(IPPU.tile_cache[i], nullptr);
        EXPECT_EQ(IPPU.tile_cached[i], nullptr);
    }
    Memory.Deinit();  // a double release would abort under the sanitizers
    // The test ends with live buffers, so the Deinit in TearDown has a real set to release, the
    // one from the second Init.
    ASSERT_TRUE(Memory.Init());
    ASSERT_TRUE(Memory.Init());  // a second Init releases the first set instead of leaking it
}

// A host pointer left in a map after its buffer is released would send a later access into freed
// memory. The test therefore looks at the maps twice: right after Deinit, and after ClearMaps on a
// newly allocated set.
TEST_F(MemoryBlock, NoMapEntrySurvivesIntoTheNextCartridge)
{
    // First cartridge: pointers into its buffers everywhere.
    for (uint32 bank = 0; bank < 0x100; bank++)
        MapHost(bank, 0x0000, 0xF000, Memory.work_ram, 0, 6, 1, 1);
    Memory.Deinit();
    // Released: the maps lead nowhere.
    for (int b = 0; b < MEMMAP_NUM_BLOCKS; b++)
    {
        ASSERT_EQ(Memory.read_map[b], static_cast<MapEntry>(MAPCODE_NONE)) << b;
        ASSERT_EQ(Memory.write_map[b], static_cast<MapEntry>(MAPCODE_NONE)) << b;
    }
    // Second cartridge: its layout starts from a clean map.
    ASSERT_TRUE(Memory.Init());
    // Gives ClearMaps something to remove, as the maps would otherwise already be empty after
    // Deinit.
    MapHost(0x7E, 0x0000, 0xF000, Memory.work_ram, 0, 8, 1, 0);
    Memory.ClearMaps();
    for (int b = 0; b < MEMMAP_NUM_BLOCKS; b++)
    {
        ASSERT_EQ(Memory.read_map[b], static_cast<MapEntry>(MAPCODE_NONE)) << b;
        ASSERT_EQ(Memory.write_map[b], static_cast<MapEntry>(MAPCODE_NONE)) << b;
        // A cleared block costs 8 cycles. The first cartridge used 6 everywhere, so a cost that
        // survived would show up here as 6, and its RAM and ROM flags as 1.
        ASSERT_EQ(Memory.block_cycles[b], 8) << b;
        ASSERT_EQ(Memory.block_holds_ram[b], 0) << b;
        ASSERT_EQ(Memory.block_holds_rom[b], 0) << b;
    }
}

// Three kinds of block are set up, ROM, work RAM and a register range held as a map code, so that
// closing too many blocks is noticed as well as closing too few.
TEST_F(MemoryBlock, WriteProtectROMClosesExactlyTheROMBlocks)
{
    // The offset cancels the bank address: $00:8000 gives 0x8000 - 0x8000 = 0, the first byte of
    // the ROM image.
    MapHost(0x00, 0x8000, 0xF000, Memory.rom_image, -0x8000, 8, 0, 1);
    MapHost(0x7E, 0x0000, 0xF000, Memory.work_ram, 0, 8, 1, 0);
    MapCodeBlocks(0x00, 0x2000, 0x3000, MAPCODE_PPU);
    MapEntry read_before[MEMMAP_NUM_BLOCKS];
    memcpy(read_before, Memory.read_map, sizeof(read_before));

    Memory.WriteProtectROM();

    EXPECT_EQ(memcmp(read_before, Memory.read_map, sizeof(read_before)), 0);
    // Before the call both maps hold the same entry for a block, so an untouched block still has
    // equal read and write entries. That also covers the unmapped blocks, which hold MAPCODE_NONE
    // in both.
    for (int b = 0; b < MEMMAP_NUM_BLOCKS; b++)
    {
        if (Memory.block_holds_rom[b])
            ASSERT_EQ(Memory.write_map[b], static_cast<MapEntry>(MAPCODE_NONE)) << b;
        else
            ASSERT_EQ(Memory.write_map[b], Memory.read_map[b]) << b;
    }
}

// A block changes speed when it holds ROM and its bank is $80 or above. Bank $40 has ROM but lies
// too low, and $80:0000 lies high enough but holds RAM, so each condition is tested without the
// other.
TEST_F(MemoryBlock, FixROMSpeedChangesOnlyROMBlocksOfTheUpperBanks)
{
    MapHost(0x40, 0x0000, 0xF000, Memory.rom_image, 0, 8, 0, 1);
    MapHost(0x80, 0x8000, 0xF000, Memory.rom_image, -0x8000, 8, 0, 1);
    MapHost(0xC0, 0x0000, 0xF000, Memory.rom_image, 0, 8, 0, 1);
    MapHost(0x80, 0x0000, 0x1000, Memory.work_ram, 0, 8, 1, 0);
    CPU.fastrom_cycles = 6;

    Memory.FixROMSpeed();

    EXPECT_EQ(Memory.block_cycles[BlockIndex(0x408000)], 8);
    EXPECT_EQ(Memory.block_cycles[BlockIndex(0x808000)], 6);
    EXPECT_EQ(Memory.block_cycles[BlockIndex(0x80F000)], 6);
    EXPECT_EQ(Memory.block_cycles[BlockIndex(0xC00000)], 6);
    EXPECT_EQ(Memory.block_cycles[BlockIndex(0xFF0000)], 8);  // unmapped, not ROM
    EXPECT_EQ(Memory.block_cycles[BlockIndex(0x800000)], 8);  // work RAM

    // The second call starts from blocks already set to 6 and must bring them back to 8: the
    // function writes the current fastrom_cycles and does not merely lower the cost.
    CPU.fastrom_cycles = 8;
    Memory.FixROMSpeed();
    EXPECT_EQ(Memory.block_cycles[BlockIndex(0x808000)], 8);
}

TEST_F(MemoryBlock, SPC7110SramSwitchesFourReadEntries)
{
    MapEntry write_before[MEMMAP_NUM_BLOCKS];
    memcpy(write_before, Memory.write_map, sizeof(write_before));
    const uint32 blocks[] = {0x006000, 0x007000, 0x306000, 0x307000};

    // The value 0x80 selects MAPCODE_HSRAM and 0x00 selects MAPCODE_7SRM, for the $6000 and $7000
    // blocks of banks $00 and $30.
    Memory.SPC7110Sram(0x80);
    for (uint32 a : blocks)
        EXPECT_EQ(Memory.read_map[BlockIndex(a)], static_cast<MapEntry>(MAPCODE_HSRAM));
    Memory.SPC7110Sram(0x00);
    for (uint32 a : blocks)
        EXPECT_EQ(Memory.read_map[BlockIndex(a)], static_cast<MapEntry>(MAPCODE_7SRM));
    // Neighbours must stay unmapped: $00:8000 is the block right after the switched pair, and
    // $31:6000 is the same block one bank further on.
    EXPECT_EQ(Memory.read_map[BlockIndex(0x008000)], static_cast<MapEntry>(MAPCODE_NONE));
    EXPECT_EQ(Memory.read_map[BlockIndex(0x316000)], static_cast<MapEntry>(MAPCODE_NONE));
    EXPECT_EQ(memcmp(write_before, Memory.write_map, sizeof(write_before)), 0);
}

TEST(HeaderText, AccessorsFollowTheHeaderFields)
{
    struct SizeCase { uint8 code; const char *text; };
    // The size is 2^(code - 7) megabits: 7 gives 1, 12 gives 2^5 = 32 and 30 gives 2^23 = 8388608.
    // The codes 6 and 31 lie just outside that range and read as "Corrupt".
    const SizeCase sizes[] = {{6, "Corrupt"}, {31, "Corrupt"}, {7, "1Mbits"},
                              {12, "32Mbits"}, {30, "8388608Mbits"}};
    for (const SizeCase &c : sizes)
    {
        Memory.header_rom_size = c.code;
        EXPECT_STREQ(Memory.Size(), c.text) << int(c.code);
    }

    struct SramCase { uint8 code; uint32 mask; const char *text; };
    // The number comes from the mask, as (mask + 1) / 1024: 0x1FFF gives 8 and 0x7FFF gives 32,
    // while a mask of 0 rounds down to 0. Code 17 yields "Corrupt" whatever number its mask would
    // give.
    const SramCase srams[] = {{3, 0x1FFF, "8Kb"}, {0, 0, "0Kb"}, {17, 0x1FFFFFF, "Corrupt"},
                              {5, 0x7FFF, "32Kb"}};
    for (const SramCase &c : srams)
    {
        Memory.sram_size_code = c.code;
        Memory.sram_mask = c.mask;
        EXPECT_STREQ(Memory.StaticRAMSize(), c.text) << int(c.code);
    }

    // Bit 0x10 of the map mode marks fast ROM. It is left out of the mode text, so 0x35 prints as
    // hexadecimal 25, and it selects 120ns; 0x20 lacks the bit and gives 200ns.
    Memory.map_mode = 0x35;
    EXPECT_STREQ(Memory.MapMode(), "25");
    EXPECT_STREQ(Memory.Speed(), "120ns");
    Memory.map_mode = 0x20;
    EXPECT_STREQ(Memory.Speed(), "200ns");

    Memory.is_hirom = TRUE;
    EXPECT_STREQ(Memory.MapType(), "HiROM");
    Memory.is_hirom = FALSE;
    EXPECT_STREQ(Memory.MapType(), "LoROM");

    Settings.pal = TRUE;
    EXPECT_STREQ(Memory.TVStandard(), "PAL");
    Settings.pal = FALSE;
    EXPECT_STREQ(Memory.TVStandard(), "NTSC");

    strcpy(Memory.rom_id, "ABCD");
    EXPECT_STREQ(Memory.ROMID(), "ABCD");
}

// A 32-byte header at $xxC0 that passes every BS-X test.
struct BsxHeader
{
    uint8 h[32];
    // The sixteen characters fill h[0] to h[15] without a terminator. The bytes left at zero
    // already satisfy the other rules, so just 0x18 and 0x1A need a value of their own.
    BsxHeader()
    {
        memset(h, 0, sizeof(h));
        memcpy(h, "SATELLAVIEW TEST", 16);
        h[0x18] = 0x20;
        h[0x1A] = 0x33;
    }
};

TEST(HeaderText, EachThreadKeepsItsOwnText)
{
    // The information window reads these while the emulation thread identifies a cartridge:
    // a text one thread holds must not change under it.
    const uint8 saved_type = Memory.cart_type;
    Memory.cart_type = 0;
    Memory.header_rom_size = 7;
    Memory.sram_size_code = 3;
    Memory.sram_mask = 0x1FFF;
    const char *kart = Memory.KartContents();
    const char *size = Memory.Size();
    const char *sram = Memory.StaticRAMSize();
    // The second thread changes the header fields and calls the same three accessors, so a buffer
    // shared between threads would now hold "32Mbits" where the first thread still expects
    // "1Mbits".
    std::thread other([] {
        Memory.cart_type = 0x02;
        Memory.header_rom_size = 12;
        Memory.sram_size_code = 5;
        Memory.sram_mask = 0x7FFF;
        EXPECT_STREQ(Memory.KartContents(), "ROM+RAM+BAT");
        EXPECT_STREQ(Memory.Size(), "32Mbits");
        EXPECT_STREQ(Memory.StaticRAMSize(), "32Kb");
    });
    // The join comes before the comparisons so that the other thread has surely finished its
    // texts; checking earlier could pass by luck of timing.
    other.join();
    EXPECT_STREQ(kart, "ROM only");
    EXPECT_STREQ(size, "1Mbits");
    EXPECT_STREQ(sram, "8Kb");
    Memory.cart_type = saved_type;
}

TEST(BsxName, ScanRules)
{
    struct Case { const char *what; uint8 bytes[17]; int expected; };
    // A zero is refused as the first byte but accepted later, and the scan continues past it: in
    // {'A', 0, 0x01} the 0x01 still rejects the name. A lead byte takes the next byte with it, and
    // a zero there is tolerated when the lead byte sits at index 11, as after the letters A to K.
    const Case cases[] = {
        {"sixteen blanks", {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 0},
        {"first byte zero", {0, 'A'}, -1},
        {"one letter then zeros", {0x41}, 0},
        {"lead byte then control byte", {0x81, 0x05}, -1},
        {"lead byte pair", {0x81, 0x40}, 0},
        {"control byte", {'A', 0x1F}, -1},
        {"half-width katakana", {'A', 0xA5}, 0},
        {"zero does not end the scan", {'A', 0, 0x01}, -1},
        {"lead byte with zero at character 11",
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 0x81, 0x00}, 0},
        {"lead byte with zero elsewhere", {'A', 0x81, 0x00}, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bs_name(c.bytes), c.expected) << c.what;

    // The bytes probed are the edges of the two lead-byte ranges, 0x80-0x9F and 0xE0-0xFF, and of
    // the gap 0xA0-0xDF between them, which holds single-byte characters.
    EXPECT_EQ(check_char(0x80), 1);
    EXPECT_EQ(check_char(0x9F), 1);
    EXPECT_EQ(check_char(0xE0), 1);
    EXPECT_EQ(check_char(0xFF), 1);
    EXPECT_EQ(check_char(0xA0), 0);
    EXPECT_EQ(check_char(0xDF), 0);
    EXPECT_EQ(check_char(0x41), 0);
}

TEST(BsxHeaderTest, EachRuleRejects)
{
    BsxHeader good;
    // The unmodified header has to pass first; otherwise the rejections below would not show which
    // byte caused them.
    EXPECT_EQ(is_bsx(good.h), 0);

    struct Case { const char *what; int index; uint8 value; };
    // Each row breaks one rule and keeps the related ones: 0xD0 at 0x16 is too high but has a zero
    // low nibble, and 0x22 at 0x18 has bit 5 set, so the stray bit 1 alone rejects it.
    const Case cases[] = {
        {"h[0x19] low bits", 0x19, 0x01}, {"h[0x1A] neither 0x33 nor 0xFF", 0x1A, 0x00},
        {"h[0x16] above 0xC0", 0x16, 0xD0}, {"h[0x16] low nibble", 0x16, 0x01},
        {"h[0x18] without bits 4-5", 0x18, 0x00}, {"h[0x18] stray bits", 0x18, 0x22},
        {"h[0x15] low bits", 0x15, 0x01}, {"h[0x13] neither 0 nor 0xFF", 0x13, 0x01},
        {"h[0x14] not zero", 0x14, 0x01}, {"name starts with zero", 0x00, 0x00},
    };
    for (const Case &c : cases)
    {
        BsxHeader bad;
        bad.h[c.index] = c.value;
        EXPECT_EQ(is_bsx(bad.h), -1) << c.what;
    }
    // 0xFF is accepted as an alternative value. With 0x16 and 0x17 both 0xFF the header passes,
    // although 0xFF at 0x16 exceeds 0xC0 and has a nonzero low nibble.
    BsxHeader ff;
    ff.h[0x16] = 0xFF;
    ff.h[0x17] = 0xFF;
    ff.h[0x1A] = 0xFF;
    ff.h[0x13] = 0xFF;
    EXPECT_EQ(is_bsx(ff.h), 0);
}

// A map entry described by the buffer it leads into and the offset there, so that maps built
// over different allocations compare equal when they mean the same thing.
struct MeaningOfEntry
{
    int buffer;  // -1 a MapCode, 0.. a buffer, 99 none of the current buffers
    // For a MapCode this is the code itself, for a buffer the distance from its start, which is
    // negative inside the leading guard, and for 99 the raw entry.
    intptr_t offset;
    bool operator==(const MeaningOfEntry &o) const { return buffer == o.buffer && offset == o.offset; }
};

// Resolves entries against the buffers allocated at the moment of the call, so a map must be
// described before the Deinit that releases its buffers.
std::vector<MeaningOfEntry> DescribeMap(const MapEntry *map)
{
    struct Buffer { const uint8 *start; const uint8 *alloc; size_t span; };
    const size_t guards = CMemory::GUARD_LEAD + CMemory::GUARD_TAIL;
    // The position in this list becomes the buffer number of an entry. The range test runs from
    // the allocation, guards included, while offsets count from the usable start.
    const Buffer buffers[] = {
        {Memory.work_ram, Memory.work_ram_alloc, CMemory::WORK_RAM_SIZE + guards},
        {Memory.sram_data, Memory.sram_alloc, CMemory::SRAM_SIZE + guards},
        {Memory.register_image, Memory.block_alloc, CMemory::BLOCK_SIZE + guards},
        {Memory.bsx_ram, Memory.bsx_ram_alloc, CMemory::BSX_RAM_SIZE + guards},
        {bytes0x2000 - 0x10000, bytes0x2000 - 0x10000, 0x30000},
    };
    std::vector<MeaningOfEntry> out;
    for (int b = 0; b < MEMMAP_NUM_BLOCKS; b++)
    {
        MapEntry e = map[b];
        if (MrvIsMapCode(e))
        {
            out.push_back({-1, static_cast<intptr_t>(e)});
            continue;
        }
        // An entry is biased so that a 16-bit address can be added to it directly. For block 0x008
        // mapped to the start of the ROM the entry is rom_image - 0x8000; adding 8 << 12 gives
        // rom_image, which is described as buffer 2, offset 0x8000.
        uintptr_t first = e + ((b & 0xF) << 12);  // the block's first byte
        MeaningOfEntry m{99, static_cast<intptr_t>(e)};
        for (int i = 0; i < 5; i++)
        {
            uintptr_t lo = reinterpret_cast<uintptr_t>(buffers[i].alloc);
            if (first >= lo && first < lo + buffers[i].span)
            {
                m = {i, static_cast<intptr_t>(first - reinterpret_cast<uintptr_t>(buffers[i].start))};
                break;
            }
        }
        out.push_back(m);
    }
    return out;
}

TEST(CartridgeMaps, SecondCartridgeKeepsNothingOfTheFirst)
{
    // Resets the settings and game fixes that earlier tests or cartridges may have changed, so
    // that they cannot influence the layouts compared here.
    MrvDefaultSettings();
    SNESGameFixes = GameFixFlags{};
    ASSERT_TRUE(mrvtest::FreshMemory());
    ASSERT_TRUE(MrvInitAPU());
    MrvSetRenderPixelFormat(0);

    const std::string dir = mrvtest::MakeTempDir();
    // A LoROM image above 4 MB takes the layout that leaves the low halves of $40-$6F alone;
    // the HiROM image before it maps exactly those blocks.
    mrvtest::RomSpec small;
    // Despite its name this is the larger image, 6 MB against the 4 MB of the HiROM one.
    small.size = 0x600000;
    small.name = "JUMBO LOROM";
    mrvtest::RomSpec big;
    big.hirom = true;
    big.map_mode = 0x21;
    big.size = 0x400000;
    big.name = "BIG HIROM";
    mrvtest::WriteFile(dir + "/small.sfc", mrvtest::BuildRom(small));
    mrvtest::WriteFile(dir + "/big.sfc", mrvtest::BuildRom(big));

    ASSERT_TRUE(Memory.LoadROM((dir + "/small.sfc").c_str()));
    // Confirms the premise of the test: the first image leaves $40:0000 unmapped, so an entry left
    // there by the HiROM image will show up as a difference.
    ASSERT_EQ(Memory.read_map[BlockIndex(0x400000)], static_cast<MapEntry>(MAPCODE_NONE));
    const auto cold_read = DescribeMap(Memory.read_map);
    const auto cold_write = DescribeMap(Memory.write_map);

    Memory.Deinit();
    ASSERT_TRUE(Memory.Init());
    ASSERT_TRUE(Memory.LoadROM((dir + "/big.sfc").c_str()));
    Memory.Deinit();
    ASSERT_TRUE(Memory.Init());
    ASSERT_TRUE(Memory.LoadROM((dir + "/small.sfc").c_str()));

    const auto read = DescribeMap(Memory.read_map);
    const auto write = DescribeMap(Memory.write_map);
    for (int b = 0; b < MEMMAP_NUM_BLOCKS; b++)
    {
        // Buffer 99 means a pointer into none of the current buffers, such as one kept from a
        // released cartridge. It is ruled out before the comparison with the cold maps.
        ASSERT_NE(read[b].buffer, 99) << "block " << std::hex << b;
        ASSERT_NE(write[b].buffer, 99) << "block " << std::hex << b;
        EXPECT_TRUE(read[b] == cold_read[b]) << "block " << std::hex << b;
        EXPECT_TRUE(write[b] == cold_write[b]) << "block " << std::hex << b;
    }
    // Every block can be read (under the sanitizers this proves no freed memory is reached).
    for (uint32 b = 0; b < MEMMAP_NUM_BLOCKS; b++)
        MrvGetByte(b << 12);

    MrvDeinitAPU();
    Memory.Deinit();
}

}  // namespace
