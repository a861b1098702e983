/*
 * Tests how CPU addresses reach memory and chip handlers, for both forms of the access functions:
 * the general form, which works on the global CPU record, and the handler form, which carries
 * cycles, PC and flags in a CpuLive. The Bus fixture builds a fresh memory map before each test
 * and swaps the Seta and DSP handlers for fakes that log into a shared list. Tests set global
 * state, make an access, then compare memory, cycle counts and logged calls. Because that state is
 * global, TearDown has to put the real handlers back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/dsp1.h"
#include "chips/sa1.h"
#include "chips/seta.h"
#include "chips/spc7110.h"
#include "core/bus_access.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "tests/support/memory_map.h"

namespace {

using mrvtest::BlockIndex;
using mrvtest::MapCodeBlocks;
using mrvtest::MapHost;

// A call in the other form's argument order must not compile.
template <class... A>
concept SetByteAccepts = requires(A... a) { MrvSetByte(a...); };
template <class... A>
concept SetWordAccepts = requires(A... a) { MrvSetWord(a...); };
// Integer conversion would normally let swapped arguments through without an error, so the
// rejections below must come from how the functions are declared. Adding a looser overload breaks
// the build here.
static_assert(SetByteAccepts<uint8, uint32>);
static_assert(!SetByteAccepts<uint32, uint8>);
static_assert(SetByteAccepts<CpuLive &, uint32, uint8>);
static_assert(!SetByteAccepts<CpuLive &, uint8, uint32>);
static_assert(SetWordAccepts<uint16, uint32>);
static_assert(!SetWordAccepts<uint32, uint16>);
static_assert(SetWordAccepts<CpuLive &, uint32, uint16>);
static_assert(!SetWordAccepts<CpuLive &, uint16, uint32>);

// What the fake chip handlers saw.
struct Call
{
    // Seta handlers store the whole address here, DSP handlers just the 16-bit offset, so expected
    // values differ by chip.
    uint32 address;
    int byte;  // -1 for a read
    // The global counter as the handler found it, before handler_extra_cycles is added. It shows
    // whether the access was charged before or after the call.
    int32 cycles;
    uint8 *pc;
    uint16 p;
};
// Filled by the fakes in call order and emptied by SetUp, so an index in a test counts from the
// test's first handler access.
std::vector<Call> calls;
int32 handler_extra_cycles;
// Null leaves the PC alone; anything else makes the fake handler move it, which the caller then
// has to pick up.
uint8 *handler_new_pc;

// Takes its picture of the CPU record first and only then changes it. In the other order the log
// would show the handler's own effects instead of what the caller published.
void Record(uint32 address, int byte)
{
    calls.push_back({address, byte, CPU.cycles, CPU.pc_ptr, Registers.processor_status});
    CPU.cycles += handler_extra_cycles;
    if (handler_new_pc)
        CPU.pc_ptr = handler_new_pc;
}

// The two chips' handlers take their arguments in opposite order: address then byte for Seta, byte
// then address for DSP.
void FakeSetSeta(uint32 address, uint8 byte) { Record(address, byte); }
uint8 FakeGetSeta(uint32 address)
{
    Record(address, -1);
    // The answer depends on the address, so a read sent to the wrong place gives a wrong byte. For
    // 0x680007 it is 0x07 ^ 0x5A = 0x5D.
    return static_cast<uint8>(address ^ 0x5A);
}
void FakeSetDsp(uint8 byte, uint16 address) { Record(address, byte); }
uint8 FakeGetDsp(uint16 address)
{
    Record(address, -1);
    // The cast keeps the low byte: offset 0xC000 gives 0xC001 and so 0x01.
    return static_cast<uint8>(address + 1);
}

// A small cartridge-like map:
//   $00:0000-$1FFF work RAM (RAM flag)   $00:2000-$3FFF PPU   $00:4000-$5FFF CPU registers
//   $00:8000-$FFFF ROM (write-protected)  $7E-$7F work RAM      $70:0000-$7FFF LoROM battery RAM
//   $20:6000-$7FFF HiROM battery RAM      $01:6000 C4           $02:6000 BW-RAM
//   $03:3000 ST-018   $04:6000 OBC1       $60:0000 and $68 Seta  $E0 DSP (whole bank)
//   $FF:F000-$FFFF ROM                    everything else unmapped
class Bus : public ::testing::Test
{
  protected:
    // The third argument of the map helpers is the start of the last 4 KB block, so 0x0000 to
    // 0x1000 covers $0000-$1FFF. The bias after the host pointer is added to the 16-bit offset:
    // with -0x8000, $00:8010 lands on rom_image[0x10].
    void SetUp() override
    {
        ASSERT_TRUE(mrvtest::FreshMemory());
        MapHost(0x00, 0x0000, 0x1000, Memory.work_ram, 0, 8, 1, 0);
        MapCodeBlocks(0x00, 0x2000, 0x3000, MAPCODE_PPU);
        MapCodeBlocks(0x00, 0x4000, 0x5000, MAPCODE_CPU);
        MapHost(0x00, 0x8000, 0xF000, Memory.rom_image, -0x8000, 8, 0, 1);
        MapHost(0x7E, 0x0000, 0xF000, Memory.work_ram, 0, 8, 1, 0);
        MapHost(0x7F, 0x0000, 0xF000, Memory.work_ram, 0x10000, 8, 1, 0);
        MapCodeBlocks(0x70, 0x0000, 0x7000, MAPCODE_LSRAM);
        MapCodeBlocks(0x20, 0x6000, 0x7000, MAPCODE_HSRAM);
        MapCodeBlocks(0x01, 0x6000, 0x7000, MAPCODE_C4);
        MapCodeBlocks(0x02, 0x6000, 0x7000, MAPCODE_BWRAM);
        MapCodeBlocks(0x03, 0x3000, 0x3000, MAPCODE_SRISC);
        MapCodeBlocks(0x04, 0x6000, 0x7000, MAPCODE_OBC1);
        MapCodeBlocks(0x60, 0x0000, 0x0000, MAPCODE_SDSP);
        MapCodeBlocks(0x68, 0x0000, 0x7000, MAPCODE_SDSP);
        MapCodeBlocks(0xE0, 0x0000, 0xF000, MAPCODE_DSP);
        MapHost(0xFF, 0xF000, 0xF000, Memory.rom_image, 0x7F0000, 8, 0, 1);
        Memory.WriteProtectROM();

        // 2 KB of battery RAM, small enough that the tests can reach the wrap: offset 0x800 comes
        // back to 0.
        Memory.sram_mask = 0x7FF;
        // The window starts away from the beginning of battery RAM, so code that ignored it would
        // hit the wrong byte: $02:6010 must land on sram_data[0x2010].
        Memory.bwram_window = Memory.sram_data + 0x2000;
        // Clears the wake pointers too, so ordinary writes match no wake location until a test
        // sets one.
        memset(&SA1, 0, sizeof(SA1));
        memset(&Registers, 0, sizeof(Registers));
        OpenBus = 0xEE;
        Settings.has_spc7110 = FALSE;

        // Must come before the fakes are installed, or TearDown would restore the fakes.
        saved_set_seta = SetSETA;
        saved_get_seta = GetSETA;
        saved_set_dsp = SetDSP;
        saved_get_dsp = GetDSP;
        SetSETA = FakeSetSeta;
        GetSETA = FakeGetSeta;
        SetDSP = FakeSetDsp;
        GetDSP = FakeGetDsp;
        calls.clear();
        handler_extra_cycles = 0;
        handler_new_pc = nullptr;
    }

    // The handler pointers are globals that outlive the fixture. Left in place, the fakes would go
    // on answering in tests that run later in the same process.
    void TearDown() override
    {
        SetSETA = saved_set_seta;
        GetSETA = saved_get_seta;
        SetDSP = saved_set_dsp;
        GetDSP = saved_get_dsp;
        Memory.Deinit();
    }

    CpuLive Live()
    {
        CpuLive live;
        live.cycles = 0;
        live.pc = Memory.rom_image + 0x100;
        // Needs more than eight bits, so flags cut down to a byte on the way to a handler would
        // show.
        live.p = 0x130;
        return live;
    }

    void (*saved_set_seta)(uint32, uint8);
    uint8 (*saved_get_seta)(uint32);
    void (*saved_set_dsp)(uint8, uint16);
    uint8 (*saved_get_dsp)(uint16);
};

// ---------------------------------------------------------------------------------------------
// Access costs

enum Op { BYTE_READ, WORD_READ, BYTE_WRITE, WORD_WRITE };

struct CostCase
{
    const char *what;
    uint32 address;
    // Indexed by Op, so the order of the four costs must stay that of the enum.
    int32 general[4];  // byte read, word read, byte write, word write
    int32 handler[4];
};

// Starts the global counter at zero, so the value returned is the cost of this one access.
int32 GeneralCost(Op op, uint32 address)
{
    CPU.cycles = 0;
    switch (op)
    {
    case BYTE_READ: MrvGetByte(address); break;
    case WORD_READ: MrvGetWord(address); break;
    case BYTE_WRITE: MrvSetByte(uint8{0}, address); break;
    case WORD_WRITE: MrvSetWord(uint16{0}, address); break;
    }
    return CPU.cycles;
}

// The cost is read from the live counter. For blocks served by a handler it has travelled through
// CPU.cycles and back, so this also covers the hand-over.
int32 HandlerCost(Op op, uint32 address)
{
    CpuLive live{0, nullptr, 0};
    CPU.cycles = 0;
    switch (op)
    {
    case BYTE_READ: MrvGetByte(live, address); break;
    case WORD_READ: MrvGetWord(live, address); break;
    case BYTE_WRITE: MrvSetByte(live, address, uint8{0}); break;
    case WORD_WRITE: MrvSetWord(live, address, uint16{0}); break;
    }
    return live.cycles;
}

TEST_F(Bus, AccessCostsOfEveryKindOfBlock)
{
    // The two columns are separate because the forms do not charge alike: a Seta byte write costs
    // 8 in the general form and 6 in the handler form. The C4, OBC1 and ST-018 rows differ as
    // well, so a change to one form must not be copied blindly to the other.
    const CostCase cases[] = {
        {"work RAM", 0x000100, {8, 16, 8, 16}, {8, 16, 8, 16}},
        {"ROM (write dropped)", 0x008000, {8, 16, 8, 16}, {8, 16, 8, 16}},
        {"PPU", 0x002000, {6, 12, 6, 12}, {6, 12, 6, 12}},
        {"CPU registers", 0x004300, {6, 12, 6, 12}, {6, 12, 6, 12}},
        {"DSP", 0xE08000, {8, 16, 8, 16}, {8, 16, 8, 16}},
        {"LoROM battery RAM", 0x700010, {8, 16, 8, 16}, {8, 16, 8, 16}},
        {"HiROM battery RAM", 0x206010, {8, 16, 8, 16}, {8, 16, 8, 16}},
        {"C4", 0x016000, {0, 0, 0, 16}, {8, 12, 6, 12}},
        {"BW-RAM", 0x026000, {8, 16, 8, 16}, {8, 16, 8, 16}},
        {"OBC1", 0x046000, {8, 16, 8, 16}, {8, 16, 6, 12}},
        {"Seta", 0x680010, {8, 16, 8, 16}, {8, 16, 6, 12}},
        {"ST-018", 0x033000, {8, 16, 8, 16}, {8, 16, 6, 12}},
        {"unmapped", 0x500000, {8, 16, 8, 16}, {8, 16, 8, 16}},
    };
    for (const CostCase &c : cases)
        for (int op = 0; op < 4; op++)
        {
            EXPECT_EQ(GeneralCost(Op(op), c.address), c.general[op]) << c.what << " op " << op;
            EXPECT_EQ(HandlerCost(Op(op), c.address), c.handler[op]) << c.what << " op " << op;
        }
}

// has_spc7110 stays FALSE, so the block codes alone lead to these costs. The forms agree on a byte
// read but not on a word read, 16 against 12.
TEST_F(Bus, SPC7110CodesCostTheirOwnWay)
{
    MapCodeBlocks(0xD0, 0x0000, 0x0000, MAPCODE_7ROM);
    MapCodeBlocks(0x50, 0x0000, 0x0000, MAPCODE_7RAM);
    for (uint32 a : {0xD00010u, 0x500010u})
    {
        EXPECT_EQ(GeneralCost(BYTE_READ, a), 8);
        EXPECT_EQ(HandlerCost(BYTE_READ, a), 8);
        EXPECT_EQ(GeneralCost(WORD_READ, a), 16);
        EXPECT_EQ(HandlerCost(WORD_READ, a), 12);
    }
}

TEST_F(Bus, PPUAccessIsFreeDuringDMA)
{
    CPU.in_dma = 1;
    for (int op = 0; op < 4; op++)
        EXPECT_EQ(GeneralCost(Op(op), 0x002000), 0) << op;
    CPU.in_dma = 1;
    CpuLive live{0, nullptr, 0};
    MrvSetWord(live, 0x002010, uint16{0});
    EXPECT_EQ(live.cycles, 0);
    // CPU is global, so a flag left set would make PPU accesses free in later tests. The checks
    // above are EXPECTs, which do not end the test early, so this line is reached.
    CPU.in_dma = 0;
}

// ---------------------------------------------------------------------------------------------
// Words

TEST_F(Bus, WordAtABlockEndIsTwoByteReads)
{
    // $0FFF is the last byte of a 4 KB block and $1000 the first of the next, which may be mapped
    // elsewhere, so the word cannot be fetched through one pointer.
    Memory.work_ram[0x0FFF] = 0x34;
    Memory.work_ram[0x1000] = 0x12;
    CPU.cycles = 0;
    EXPECT_EQ(MrvGetWord(0x000FFF), 0x1234);
    // The low byte stays on the open bus after the split read; the high byte 0x12 does not replace
    // it.
    EXPECT_EQ(OpenBus, 0x34);
    EXPECT_EQ(CPU.cycles, 16);

    // Clears the value left by the general form, so the next check proves that the handler form
    // sets it too.
    OpenBus = 0;
    CpuLive live = Live();
    EXPECT_EQ(MrvGetWord(live, 0x000FFF), 0x1234);
    EXPECT_EQ(OpenBus, 0x34);
    EXPECT_EQ(live.cycles, 16);
}

TEST_F(Bus, WordsWrapAcrossBanksAndTheAddressSpace)
{
    Memory.rom_image[0x7FFFFF] = 0xCD;
    Memory.work_ram[0] = 0xAB;
    // The high byte's address wraps from 0xFFFFFF to 0x000000, which is the first byte of work
    // RAM: 0xAB above 0xCD gives 0xABCD.
    EXPECT_EQ(MrvGetWord(0xFFFFFF), 0xABCD);

    // The second byte carries into the next bank, $7F:0000, and does not wrap to $7E:0000.
    MrvSetWord(uint16{0x5678}, 0x7EFFFF);
    EXPECT_EQ(Memory.work_ram[0xFFFF], 0x78);
    EXPECT_EQ(Memory.work_ram[0x10000], 0x56);

    CpuLive live = Live();
    MrvSetWord(live, 0x7EFFFF, uint16{0x9ABC});
    EXPECT_EQ(Memory.work_ram[0xFFFF], 0xBC);
    EXPECT_EQ(Memory.work_ram[0x10000], 0x9A);
}

TEST_F(Bus, RegisterWordGoesLowByteFirst)
{
    // Below $2100 the PPU port records the byte in the register image.
    CPU.cycles = 0;
    MrvSetWord(uint16{0xBBAA}, 0x002018);
    EXPECT_EQ(Memory.register_image[0x2018], 0xAA);
    EXPECT_EQ(Memory.register_image[0x2019], 0xBB);
    EXPECT_EQ(CPU.cycles, 12);

    // Each word reaches an 8-bit handler as two calls, so one write and one read make four
    // entries, low address first.
    MrvSetWord(uint16{0x2211}, 0x680020);
    MrvGetWord(0xE08000);
    // An ASSERT, because the indexing below would run off the list if a call were missing.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].address, 0x680020u);  // Seta: the whole address
    EXPECT_EQ(calls[0].byte, 0x11);
    EXPECT_EQ(calls[1].address, 0x680021u);
    EXPECT_EQ(calls[1].byte, 0x22);
    EXPECT_EQ(calls[2].address, 0x8000u);  // DSP: the 16-bit offset
    EXPECT_EQ(calls[3].address, 0x8001u);
}

TEST_F(Bus, UnmappedReadsGiveOpenBus)
{
    OpenBus = 0x42;
    EXPECT_EQ(MrvGetByte(0x500000), 0x42);
    // Both halves read the same open-bus byte, so 0x42 becomes 0x4242. The address is not at a
    // block end, so the word is not split.
    EXPECT_EQ(MrvGetWord(0x500010), 0x4242);
    CpuLive live = Live();
    EXPECT_EQ(MrvGetWord(live, 0x500010), 0x4242);
    EXPECT_EQ(OpenBus, 0x42);  // only a split word changes it
}

// ---------------------------------------------------------------------------------------------
// Idle-loop candidate, write protection, SA-1 wake

TEST_F(Bus, RAMReadsRecordTheIdleCandidateAndWritesClearIt)
{
    uint8 *opcode = Memory.rom_image + 0x40;
    // A RAM read copies this pointer into idle_poll_ptr, which ties the candidate to the
    // instruction that did the polling.
    CPU.opcode_start = opcode;
    CPU.idle_poll_ptr = nullptr;
    MrvGetByte(0x008000);  // ROM: no candidate
    EXPECT_EQ(CPU.idle_poll_ptr, nullptr);
    MrvGetByte(0x7E1234);
    EXPECT_EQ(CPU.idle_poll_ptr, opcode);

    // The handler form keeps cycles, PC and flags in live, but the idle candidate still sits in
    // the global CPU record.
    CpuLive live = Live();
    CPU.idle_poll_ptr = nullptr;
    MrvGetWord(live, 0x000010);
    EXPECT_EQ(CPU.idle_poll_ptr, opcode);

    // A write to ROM is dropped, costs 8 and still clears the candidate.
    uint8 before = Memory.rom_image[0x10];
    CPU.cycles = 0;
    MrvSetByte(uint8{0x99}, 0x008010);
    EXPECT_EQ(Memory.rom_image[0x10], before);
    EXPECT_EQ(CPU.cycles, 8);
    EXPECT_EQ(CPU.idle_poll_ptr, nullptr);

    // The candidate is set again because the ROM write cleared it; this time a write to a register
    // block has to clear it.
    CPU.idle_poll_ptr = opcode;
    MrvSetByte(live, 0x002010, uint8{1});
    EXPECT_EQ(CPU.idle_poll_ptr, nullptr);
}

TEST_F(Bus, WriteToAWakeLocationRestartsTheSA1)
{
    // Wake locations are host pointers, not CPU addresses. This one is where $7F:0050 is mapped.
    SA1.wake_write_1 = Memory.work_ram + 0x10050;
    // A wake sets running according to whether there is an opcode table. With none, running goes
    // from 1 to 0; with the table below, it goes to 1. The idle count is cleared in both cases.
    SA1.opcode_table = nullptr;
    SA1.running = 1;
    SA1.idle_poll_hits = 5;
    MrvSetByte(uint8{1}, 0x7F0050);
    EXPECT_EQ(SA1.running, 0);
    EXPECT_EQ(SA1.idle_poll_hits, 0u);

    // Only its being non-null matters here; no opcode in it is run.
    static const CpuOpcode table[256] = {};
    SA1.opcode_table = table;
    SA1.wake_write_2 = Memory.work_ram + 0x60;
    SA1.idle_poll_hits = 1;
    CpuLive live = Live();
    MrvSetWord(live, 0x000060, uint16{0});  // the low byte's address is compared
    EXPECT_EQ(SA1.running, 1);
    EXPECT_EQ(SA1.idle_poll_hits, 0u);

    SA1.running = 0;
    MrvSetWord(live, 0x00005F, uint16{0});  // the high byte lands on it: no wake
    EXPECT_EQ(SA1.running, 0);
}

// ---------------------------------------------------------------------------------------------
// Battery RAM

TEST_F(Bus, LoROMBatteryRAMFollowsTheMask)
{
    CPU.sram_dirty = 0;
    // 0x800 & 0x7FF is 0, so the byte lands at the start of battery RAM and reads back through
    // $70:0000.
    MrvSetByte(uint8{0x77}, 0x700800);
    EXPECT_EQ(Memory.sram_data[0], 0x77);
    EXPECT_EQ(CPU.sram_dirty, 1);
    EXPECT_EQ(MrvGetByte(0x700000), 0x77);

    // A zero mask means no battery RAM: the write is dropped and does not mark it dirty, but the
    // access still costs 8 cycles.
    Memory.sram_mask = 0;
    CPU.sram_dirty = 0;
    CPU.cycles = 0;
    MrvSetByte(uint8{0x11}, 0x700000);
    EXPECT_EQ(Memory.sram_data[0], 0x77);
    EXPECT_EQ(CPU.sram_dirty, 0);
    EXPECT_EQ(CPU.cycles, 8);
}

TEST_F(Bus, HiROMBatteryRAMWordWrapsAtTheMask)
{
    // The HiROM offset of $20:67FF is 0x7FF, the last byte under the mask 0x7FF.
    MrvSetWord(uint16{0xA1B2}, 0x2067FF);
    EXPECT_EQ(Memory.sram_data[0x7FF], 0xB2);
    EXPECT_EQ(Memory.sram_data[0], 0xA1);
    // The read has to wrap as the write did, taking its high byte from offset 0 and not from
    // 0x800.
    EXPECT_EQ(MrvGetWord(0x2067FF), 0xA1B2);
}

TEST_F(Bus, BatteryRAMAccessStaysInsideTheBufferWhateverTheHeaderSays)
{
    // A header size code far above 128 KB: the mask is kept as reported, addressing is capped.
    MapCodeBlocks(0x74, 0x0000, 0x7000, MAPCODE_LSRAM);
    MapCodeBlocks(0x7D, 0x0000, 0x7000, MAPCODE_LSRAM);
    MapCodeBlocks(0x2F, 0x6000, 0x7000, MAPCODE_HSRAM);
    MapCodeBlocks(0x21, 0x0000, 0x5000, MAPCODE_HSRAM);  // below $6000: a negative offset
    Memory.sram_size_code = 12;
    // 1024 << 12 is 4 MB, so the mask is 0x3FFFFF and on its own would let offsets run far past
    // the 128 KB buffer.
    Memory.sram_mask = (1024u << 12) - 1;
    const uint32 addresses[] = {0x740000, 0x7D7FFF, 0x2F7FFF, 0x210000, 0x215FFF};
    for (uint32 a : addresses)
    {
        MrvSetByte(uint8{0x3C}, a);
        CpuLive live = Live();
        // Clearing bit 0 makes the word cover address a without crossing a block end: 0x7D7FFF is
        // written through 0x7D7FFE. Both halves hold 0x3C, so the read below expects the same byte
        // either way.
        MrvSetWord(live, a & ~1u, uint16{0x3C3C});
        EXPECT_EQ(MrvGetByte(a), 0x3C) << std::hex << a;
    }
    EXPECT_EQ(Memory.sram_mask, (1024u << 12) - 1);
    // Bank $74 is four 32 KB banks past $70, which makes 0x20000, one past the end of the buffer,
    // so it comes back to 0. The HiROM address below it reaches exactly the last byte, 0x1FFFF.
    EXPECT_EQ(MrvLoROMSramOffset(0x740000), 0u);
    EXPECT_EQ(MrvHiROMSramOffset(0x2F7FFF), 0x1FFFFu);
    EXPECT_LT(MrvHiROMSramOffset(0x210000), 0x20000u);
}

TEST_F(Bus, BWRAMWindowMarksBatteryRAMChanged)
{
    CPU.sram_dirty = 0;
    MrvSetByte(uint8{0x5E}, 0x026010);
    EXPECT_EQ(Memory.sram_data[0x2010], 0x5E);
    EXPECT_EQ(CPU.sram_dirty, 1);
    // Offset 0x7FFF is 0x1FFF into the window, and the window starts at 0x2000, hence 0x3FFF.
    EXPECT_EQ(MrvGetByte(0x027FFF), Memory.sram_data[0x3FFF]);

    // A host-pointer block of battery RAM never marks it.
    MapHost(0x71, 0x0000, 0x0000, Memory.sram_data, 0);
    CPU.sram_dirty = 0;
    MrvSetByte(uint8{1}, 0x710000);
    EXPECT_EQ(CPU.sram_dirty, 0);
}

// ---------------------------------------------------------------------------------------------
// Handler routing and the live values

TEST_F(Bus, SetaWriteGetsTheWholeAddressThenTheByte)
{
    CpuLive live = Live();
    MrvSetByte(live, 0x680005, uint8{0x12});
    MrvSetByte(uint8{0x34}, 0x600123);
    EXPECT_EQ(MrvGetByte(0x680007), (0x680007 ^ 0x5A) & 0xFF);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].address, 0x680005u);
    EXPECT_EQ(calls[0].byte, 0x12);
    EXPECT_EQ(calls[1].address, 0x600123u);
    EXPECT_EQ(calls[1].byte, 0x34);
    EXPECT_EQ(calls[2].address, 0x680007u);
}

TEST_F(Bus, DSPWindowGetsTheOffsetAndReturnsTheLowByte)
{
    // The fake sees only offset 0xC000; the bank byte $E0 is gone before the call.
    EXPECT_EQ(MrvGetByte(0xE0C000), 0x01);
    MrvSetByte(uint8{0x9F}, 0xE01234);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].address, 0xC000u);
    EXPECT_EQ(calls[1].address, 0x1234u);
    EXPECT_EQ(calls[1].byte, 0x9F);
}

// The handler form must copy its live values into the CPU record before calling a handler and read
// them back afterwards. Without the first step the handler sees stale values; without the second,
// cycles spent or a PC moved inside it are lost.
TEST_F(Bus, HandlerFormPublishesAndTakesBackTheLiveValues)
{
    CpuLive live = Live();
    live.cycles = 100;
    uint8 *moved = Memory.rom_image + 0x200;
    handler_extra_cycles = 40;  // a DMA started by the write, say
    handler_new_pc = moved;

    MrvSetByte(live, 0x680000, uint8{7});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].cycles, 106);  // cost charged before the call
    EXPECT_EQ(calls[0].pc, Memory.rom_image + 0x100);
    EXPECT_EQ(calls[0].p, 0x130);
    // 100 at the start, 6 for the byte write and 40 added by the handler.
    EXPECT_EQ(live.cycles, 146);
    EXPECT_EQ(live.pc, moved);

    handler_new_pc = nullptr;
    handler_extra_cycles = 0;
    MrvGetWord(live, 0xE00010);
    ASSERT_EQ(calls.size(), 3u);
    // The whole word cost is charged before the first of the two handler calls, so that call
    // already sees 162.
    EXPECT_EQ(calls[1].cycles, 146 + 16);
    EXPECT_EQ(live.cycles, 146 + 16);

    // Host memory does not touch the records.
    CPU.cycles = -5;
    MrvGetByte(live, 0x7E0000);
    EXPECT_EQ(CPU.cycles, -5);
    EXPECT_EQ(live.cycles, 146 + 16 + 8);
}

TEST_F(Bus, ST018StubAnswers0x81)
{
    EXPECT_EQ(MrvGetByte(0x033000), 0x81);
    CpuLive live = Live();
    EXPECT_EQ(MrvGetWord(live, 0x033010), 0x8181);
}

// ---------------------------------------------------------------------------------------------
// Pointers and code bases

TEST_F(Bus, PointerFunctionsByCode)
{
    EXPECT_EQ(MrvGetMemPointer(0x002100), Memory.register_image + 0x0100);
    EXPECT_EQ(GetBasePointer(0x002100), Memory.register_image);
    EXPECT_EQ(MrvGetMemPointer(0x004300), Memory.register_image + 0x0300);
    EXPECT_EQ(GetBasePointer(0x004300), Memory.register_image);
    EXPECT_EQ(MrvGetMemPointer(0x700010), Memory.sram_data + 0x10);
    EXPECT_EQ(GetBasePointer(0x700010), Memory.sram_data);
    EXPECT_EQ(MrvGetMemPointer(0x206010), Memory.sram_data + 0x10);
    // The base lies 0x6000 below the buffer, so that adding the full 16-bit address gives the
    // right byte. It is meant to be used with an offset, not read at its start.
    EXPECT_EQ(GetBasePointer(0x206010) + 0x6010, Memory.sram_data + 0x10);
    EXPECT_EQ(MrvGetMemPointer(0x016020), Memory.c4_area + 0x20);
    EXPECT_EQ(GetBasePointer(0x016020) + 0x6020, Memory.c4_area + 0x20);
    EXPECT_EQ(MrvGetMemPointer(0x026020), Memory.bwram_window + 0x20);
    EXPECT_EQ(MrvGetMemPointer(0x046020), Memory.register_image + 0x6020);
    EXPECT_EQ(GetBasePointer(0x046020), Memory.register_image);
    // For Seta blocks the offset plays no part: both functions return the start of battery RAM.
    EXPECT_EQ(MrvGetMemPointer(0x680123), Memory.sram_data);
    EXPECT_EQ(GetBasePointer(0x680123), Memory.sram_data);
    EXPECT_EQ(MrvGetMemPointer(0x7E1234), Memory.work_ram + 0x1234);
    EXPECT_EQ(GetBasePointer(0x7F1234), Memory.work_ram + 0x10000);
    // Unmapped blocks and ST-018 have no memory behind them, so callers must be ready for null.
    for (uint32 none : {0x500000u, 0x033000u})
    {
        EXPECT_EQ(GetBasePointer(none), nullptr);
        EXPECT_EQ(MrvGetMemPointer(none), nullptr);
    }

    // With the chip present, $4800 gives its stream buffer in banks $00 and $80 alike, though the
    // fixture maps nothing in bank $80.
    Settings.has_spc7110 = TRUE;
    EXPECT_EQ(GetBasePointer(0x004800), s7r.stream_buf);
    EXPECT_EQ(MrvGetMemPointer(0x804800), s7r.stream_buf);
    Settings.has_spc7110 = FALSE;
}

struct PCBaseCase
{
    const char *what;
    uint32 address;
    // The base is chosen so that base plus the 16-bit address is the fetch pointer. For $00:2100
    // the general form's -0x2000 gives register_image + 0x100, while the handler form's 0 gives
    // register_image + 0x2100.
    intptr_t general_bias;  // base - buffer, general form
    intptr_t handler_bias;
    int buffer;             // 0 register image, 1 battery RAM, 2 C4 area, 3 BW-RAM window
    int32 cost;
};

TEST_F(Bus, SetPCBaseByCode)
{
    // Blocks with no code memory of their own, such as unmapped and Seta, still get a usable base:
    // the start of battery RAM, unbiased.
    const PCBaseCase cases[] = {
        {"PPU", 0x002100, -0x2000, 0, 0, 6},
        {"CPU", 0x004300, -0x4000, 0, 0, 6},
        {"DSP", 0xE06000, -0x6000, 0, 0, 8},
        {"HiROM battery RAM", 0x206000, -0x6000, -0x6000, 1, 8},
        {"C4", 0x016000, -0x6000, -0x6000, 2, 8},
        {"BW-RAM", 0x026000, -0x6000, -0x6000, 3, 8},
        {"LoROM battery RAM", 0x700000, 0, 0, 1, 8},
        {"unmapped", 0x500000, 0, 0, 1, 8},
        {"Seta", 0x680000, 0, 0, 1, 8},
    };
    for (const PCBaseCase &c : cases)
    {
        // The order must match the numbers in PCBaseCase::buffer.
        const uint8 *buffers[] = {Memory.register_image, Memory.sram_data, Memory.c4_area,
                                  Memory.bwram_window};
        // Worked out in integers because a biased base can lie before its buffer, where pointer
        // arithmetic is undefined. Adding a negative bias wraps to the right unsigned value.
        uintptr_t buffer = reinterpret_cast<uintptr_t>(buffers[c.buffer]);

        MrvSetPCBase(c.address);
        EXPECT_EQ(CPU.pc_bank_base, buffer + c.general_bias) << c.what;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CPU.pc_ptr),
                  buffer + c.general_bias + (c.address & 0xFFFF)) << c.what;
        EXPECT_EQ(CPU.fetch_cycles, c.cost) << c.what;
        EXPECT_EQ(CPU.fetch_cycles_word, 2 * c.cost) << c.what;

        CpuLive live = Live();
        uint8 *pc = MrvSetPCBase(live, c.address);
        EXPECT_EQ(pc, live.pc) << c.what;
        EXPECT_EQ(CPU.pc_bank_base, buffer + c.handler_bias) << c.what;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pc),
                  buffer + c.handler_bias + (c.address & 0xFFFF)) << c.what;
        EXPECT_EQ(CPU.fetch_cycles, c.cost) << c.what;
    }

    // For host memory the fetch cost follows the speed of the block, here 6 instead of the 8 used
    // elsewhere in the map.
    Memory.block_cycles[BlockIndex(0x808000)] = 6;
    MapHost(0x80, 0x8000, 0x8000, Memory.rom_image, -0x8000, 6, 0, 1);
    MrvSetPCBase(0x808123);
    EXPECT_EQ(CPU.pc_ptr, Memory.rom_image + 0x123);
    EXPECT_EQ(CPU.fetch_cycles, 6);
    EXPECT_EQ(CPU.fetch_cycles_word, 12);
}

// ---------------------------------------------------------------------------------------------
// Nothing leaves its allocation

bool InAllocation(const uint8 *p, const uint8 *alloc, size_t size)
{
    // Compared as integers, since ordering pointers into different allocations has no defined
    // result. The guard areas before and after the data count as inside.
    auto a = reinterpret_cast<uintptr_t>(p);
    auto s = reinterpret_cast<uintptr_t>(alloc);
    return a >= s && a < s + CMemory::GUARD_LEAD + size + CMemory::GUARD_TAIL;
}

// Reads all 64 KB that a bank base can be asked for, so a base reaching outside its allocation can
// fault or be reported by a memory checker. The sum only gives the reads a result.
unsigned TouchBank(const uint8 *base)
{
    unsigned sum = 0;
    for (uint32 i = 0; i <= 0xFFFF; i++)
        sum += base[i];
    return sum;
}

TEST_F(Bus, BiasedBasesStayInsideTheirAllocation)
{
    // The DSP code covers all of bank $E0, so its base - 0x6000 is used from offset 0.
    uint8 *base = GetBasePointer(0xE00000);
    ASSERT_NE(base, nullptr);
    // Checks both ends of the bank: the base is 0x6000 below the register image, so the highest
    // offset reaches 0x9FFF above its start.
    EXPECT_TRUE(InAllocation(base, Memory.block_alloc, CMemory::BLOCK_SIZE));
    EXPECT_TRUE(InAllocation(base + 0xFFFF, Memory.block_alloc, CMemory::BLOCK_SIZE));
    TouchBank(base);
    EXPECT_TRUE(InAllocation(MrvGetMemPointer(0xE00000), Memory.block_alloc,
                             CMemory::BLOCK_SIZE));
    MrvSetPCBase(0xE00000);
    EXPECT_TRUE(InAllocation(CPU.pc_ptr, Memory.block_alloc, CMemory::BLOCK_SIZE));

    // Battery-RAM and BW-RAM bases biased below their buffer.
    for (uint32 a : {0x206000u, 0x026000u})
    {
        base = GetBasePointer(a);
        EXPECT_TRUE(InAllocation(base, Memory.sram_alloc, CMemory::SRAM_SIZE));
        TouchBank(base);
    }
    // A window further up moves the far end: 0xE000 - 0x6000 + 0xFFFF is 0x17FFF, still within the
    // 128 KB of battery RAM.
    Memory.bwram_window = Memory.sram_data + 7 * 0x2000;
    TouchBank(GetBasePointer(0x026000));

    // General-form register areas: base below the register image.
    MrvSetPCBase(0x002000);
    TouchBank(reinterpret_cast<const uint8 *>(CPU.pc_bank_base));
}

TEST_F(Bus, CodeRunningPastABankEndIsCaught)
{
    CpuLive live = Live();
    // The last byte of bank $7F is also the last of work RAM, so pc + 1 is past both the bank and
    // the buffer and lands in the guard area.
    uint8 *pc = MrvSetPCBase(live, 0x7FFFFF);
    EXPECT_EQ(pc, Memory.work_ram + 0x1FFFF);
    EXPECT_FALSE(MrvCodeLeftBank(pc));
    EXPECT_TRUE(MrvCodeLeftBank(pc + 1));
    // The operand bytes of an instruction whose opcode is the bank's last byte are readable.
    volatile uint8 sink = pc[1] + pc[2] + pc[3];
    (void)sink;
    EXPECT_TRUE(InAllocation(pc + 3, Memory.work_ram_alloc, CMemory::WORK_RAM_SIZE));

    // Moves the bank base to $7E. Here pc + 0x10000 is still valid work RAM, the first byte of
    // $7F, so the check has to go by the bank and not by the allocation.
    pc = MrvSetPCBase(live, 0x7E0000);
    EXPECT_FALSE(MrvCodeLeftBank(pc + 0xFFFF));
    EXPECT_TRUE(MrvCodeLeftBank(pc + 0x10000));
}

}  // namespace
