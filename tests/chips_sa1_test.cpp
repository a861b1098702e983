// The SA-1: registers and interrupts between the two CPUs, its memory map and BW-RAM views,
// DMA and character conversion, the arithmetic unit and bit reader, its 65c816 core, and a
// cartridge whose SA-1 program computes a result that the main CPU picks up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chips/sa1.h"
#include "core/bus_access.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/cpu_instructions.h"
#include "core/dma.h"
#include "sound/apu.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

uint8 &Image(uint32 address) { return Memory.register_image[address]; }
uint8 &IRam(uint32 offset) { return Memory.register_image[0x3000 + offset]; }

class Sa1 : public ::testing::Test {
 protected:
  void SetUp() override {
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    Memory.ClearMaps();
    Memory.calculated_size = 0x400000;
    Memory.is_lorom = TRUE;
    Memory.is_hirom = FALSE;
    Memory.sram_mask = 0x1FFFF;
    std::memset(Memory.rom_image, 0, 0x400000);
    std::memset(Memory.sram_data, 0, CMemory::SRAM_SIZE);
    std::memset(Memory.register_image, 0, 0x8000);
    Memory.SA1ROMMap();
    Settings.has_sa1 = TRUE;
    std::memset(&CPU, 0, sizeof(CPU));
    SA1.opcode_table = nullptr;
    SA1.char_conv_state = 0;
    SA1.bit_reader_shift = 0;
    SA1.idle_poll_ptr = nullptr;
    SA1.idle_poll_hits = 0;
    SA1.wake_write_1 = SA1.wake_write_2 = nullptr;
    SA1.bwram_window = Memory.sram_data;
    MrvSA1Init();
  }
  void TearDown() override {
    SA1.running = 0;
    Settings.has_sa1 = FALSE;
    Memory.Deinit();
  }

  // Puts SA-1 code at $00:8000 (ROM offset 0) plus `extra` at ROM offsets, resets the SA-1
  // onto it through $2203/$2204 and the reset bit.
  void Boot(const std::vector<uint8> &code, uint16 start = 0x8000) {
    std::memcpy(Memory.rom_image + (start - 0x8000), code.data(), code.size());
    MrvSetSA1(static_cast<uint8>(start), 0x2203);
    MrvSetSA1(static_cast<uint8>(start >> 8), 0x2204);
    MrvSetSA1(0x20, 0x2200);
    MrvSetSA1(0x00, 0x2200);
  }
  void Slices(int n) {
    for (int i = 0; i < n; i++)
      if (SA1.running) MrvSA1MainLoop();
  }
  uint16 Pc() const {
    return static_cast<uint16>(reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base);
  }
};

// ---- Registers and control ----------------------------------------------------------------

TEST_F(Sa1, InitValuesAndResetRelease) {
  EXPECT_EQ(Image(0x2200), 0x20);
  EXPECT_EQ(Image(0x2221), 1);
  EXPECT_EQ(Image(0x2222), 2);
  EXPECT_EQ(Image(0x2223), 3);
  EXPECT_EQ(Image(0x2228), 0xFF);
  EXPECT_EQ(SA1.running, 0);

  Memory.rom_image[0x1234] = 0xEA;
  MrvSetSA1(0x34, 0x2203);
  MrvSetSA1(0x92, 0x2204);
  MrvSetSA1(0x00, 0x2200);  // reset bit released
  EXPECT_EQ(SA1.running, 1);
  EXPECT_EQ(SA1.opcode_table, MrvSA1OpcodesM1X1);
  EXPECT_EQ(SA1Registers.processor_status, 0x0134);
  EXPECT_EQ(SA1Registers.stack_pointer, 0x01FF);
  EXPECT_EQ(SA1.pc_ptr, Memory.rom_image + 0x1234);

  SA1.running = 0;
  MrvSetSA1(0x00, 0x2200);  // already clear: nothing happens
  EXPECT_EQ(SA1.running, 0);
}

TEST_F(Sa1, CpuToSa1InterruptWaitsForEnable) {
  MrvSetSA1(0xA0, 0x2200);  // IRQ request, reset bit kept
  EXPECT_TRUE(Image(0x2301) & 0x80);
  EXPECT_EQ(SA1.irq_sources, 0);
  EXPECT_FALSE(SA1.run_flags & SA1_FLAG_IRQ_PENDING);
  MrvSetSA1(0x80, 0x220A);  // the SA-1 enables it later
  EXPECT_EQ(SA1.irq_sources, SA1_IRQ_SOURCE_CPU);
  EXPECT_TRUE(SA1.run_flags & SA1_FLAG_IRQ_PENDING);
  EXPECT_EQ(SA1.running, 0);
  EXPECT_EQ(MrvGetSA1(0x2301) & 0xF0, 0x80);

  // $220B acknowledges; the next slice drops the pending flag when no source is left.
  SA1.running = 0;
  MrvSetSA1(0x80, 0x220B);
  EXPECT_EQ(SA1.irq_sources, 0);
  EXPECT_FALSE(SA1.run_flags & SA1_FLAG_IRQ_PENDING);
  EXPECT_EQ(Image(0x2301) & 0x80, 0);
}

TEST_F(Sa1, IrqWithEnableStartsOnlyAnUnheldSa1) {
  Boot({0x80, 0xFE});
  SA1.running = 0;
  MrvSetSA1(0x80, 0x220A);
  MrvSetSA1(0xC0, 0x2200);  // IRQ with the hold bit: pending, but not running
  EXPECT_EQ(SA1.held, 1);
  EXPECT_EQ(SA1.running, 0);
  MrvSetSA1(0x80, 0x2200);
  EXPECT_EQ(SA1.held, 0);
  EXPECT_EQ(SA1.running, 1);
  MrvSetSA1(0x45, 0x2200);  // hold bit on a running SA-1 only records it
  EXPECT_EQ(SA1.running, 1);
  EXPECT_EQ(MrvGetSA1(0x2301) & 0x0F, 5);
}

TEST_F(Sa1, Sa1ToCpuInterrupt) {
  MrvSetSA1(0x80, 0x2201);
  MrvSetSA1(0x80, 0x2209);
  EXPECT_TRUE(CPU.irq_sources & IRQ_SOURCE_SA1);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
  EXPECT_EQ(MrvGetSA1(0x2300) & 0x80, 0x80);

  MrvSetSA1(0x80, 0x2202);
  EXPECT_EQ(CPU.irq_sources, 0);
  EXPECT_FALSE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
  EXPECT_EQ(MrvGetSA1(0x2300) & 0x80, 0);  // image $2209 bit 7 is still set
  EXPECT_TRUE(Image(0x2209) & 0x80);

  // With the enable clear the request waits for the enable's 0 -> 1 edge.
  MrvSetSA1(0x00, 0x2201);
  MrvSetSA1(0x80, 0x2209);
  EXPECT_EQ(CPU.irq_sources, 0);
  MrvSetSA1(0x80, 0x2201);
  EXPECT_TRUE(CPU.irq_sources & IRQ_SOURCE_SA1);
  MrvClearIRQ(IRQ_SOURCE_SA1);
  MrvSetSA1(0x80, 0x2201);  // no edge: no second IRQ
  EXPECT_EQ(CPU.irq_sources, 0);

  // $2209 bit 6 gives the main CPU's IRQ vector; bits 0-4 and 6 read back.
  MrvSetSA1(0x5F, 0x2209);
  EXPECT_EQ(MrvGetSA1(0x2300), 0x5F);
}

TEST_F(Sa1, UnknownReadsTraceAndLostWrites) {
  testing::internal::CaptureStdout();
  uint8 v = MrvGetSA1(0x2302);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(v, 0);
  EXPECT_EQ(out, "R: 2302\n");

  MrvSetSA1(0xFF, 0x2300);
  EXPECT_EQ(MrvGetSA1(0x2300), 0);
  MrvSetSA1(0x12, 0x2210);
  EXPECT_EQ(Image(0x2210), 0x12);

  testing::internal::CaptureStdout();
  MrvSetSA1(0x34, 0x2212);
  MrvSetSA1(0x12, 0x2213);
  MrvSetSA1(0x00, 0x2211);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "H-Timer 0034\nH-Timer 1234\nTimer reset\n");
}

// $2209 bits 4 and 6 hand the S-CPU its NMI and IRQ vectors from $220C-$220F; an ordinary read
// of those vector addresses returns the registers too, and everything else stays ROM.
TEST_F(Sa1, SelectedVectorsReachOrdinaryReads) {
  for (uint32 i = 0; i < 0x8000; i++) Memory.rom_image[i] = static_cast<uint8>(i * 7 + 1);
  for (uint32 i = 0; i < 0x8000; i++) Memory.rom_image[0x300000 + i] = static_cast<uint8>(i * 5 + 3);
  auto rom = [](uint32 offset) { return Memory.rom_image[offset]; };
  MrvSetSA1(0x34, 0x220C);
  MrvSetSA1(0x12, 0x220D);
  MrvSetSA1(0x78, 0x220E);
  MrvSetSA1(0x56, 0x220F);
  EXPECT_EQ(MrvGetWord(0x00FFEA), rom(0x7FEA) | (rom(0x7FEB) << 8)) << "nothing selected";
  EXPECT_EQ(MrvGetWord(0x00FFEE), rom(0x7FEE) | (rom(0x7FEF) << 8));

  struct Case {
    uint8 select;
    bool nmi, irq;
  } const cases[] = {{0x40, false, true}, {0x10, true, false}, {0xD0, true, true}, {0x00, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "$2209 = " << int(c.select));
    MrvSetSA1(c.select, 0x2209);
    EXPECT_EQ(MrvGetWord(0x00FFEA), c.nmi ? 0x1234 : rom(0x7FEA) | (rom(0x7FEB) << 8));
    EXPECT_EQ(MrvGetByte(0x00FFEE), c.irq ? 0x78 : rom(0x7FEE));
    EXPECT_EQ(MrvGetByte(0x00FFEF), c.irq ? 0x56 : rom(0x7FEF));
    for (uint32 a : {0x00F000u, 0x00FFE9u, 0x00FFECu, 0x00FFF0u, 0x00FFFEu, 0x80FFEEu, 0x01FFEEu})
      EXPECT_EQ(MrvGetByte(a), MrvSA1GetByte(a)) << std::hex << a;
    EXPECT_EQ(MrvSA1GetByte(0x00FFEE), rom(0x7FEE)) << "the SA-1's own reads are ROM";
    // DMA's reads see what the S-CPU sees.
    EXPECT_EQ(MrvPlainByte(0x00FFEE), MrvGetByte(0x00FFEE));
    EXPECT_EQ(MrvPlainByte(0x00F000), rom(0x7000));
  }
  // A register written while selected shows at once; a ROM bank switch keeps the selection.
  MrvSetSA1(0x40, 0x2209);
  MrvSetSA1(0x9A, 0x220E);
  EXPECT_EQ(MrvGetByte(0x00FFEE), 0x9A);
  MrvSetSA1(0x03, 0x2220);
  EXPECT_EQ(MrvGetByte(0x00FFEE), 0x9A);
  EXPECT_EQ(MrvGetByte(0x00F123), rom(0x307123));
  EXPECT_EQ(MrvGetByte(0x008000), rom(0x300000));
  // Code in the block runs from the same bytes the bus reads.
  MrvSetPCBase(0x00F123);
  EXPECT_EQ(*CPU.pc_ptr, rom(0x307123));
  EXPECT_EQ(CPU.pc_ptr[0xE000 - 0xF123], rom(0x306000)) << "$00:E000 through the same base";
}

// ---- Memory map and BW-RAM --------------------------------------------------------------------

TEST_F(Sa1, MapIRamRegistersAndOpenBus) {
  IRam(0x10) = 0x5A;
  EXPECT_EQ(MrvSA1GetByte(0x000010), 0x5A);
  EXPECT_EQ(MrvSA1GetByte(0x003010), 0x5A);
  EXPECT_EQ(MrvSA1GetByte(0x803010), 0x5A);
  OpenBus = 0x77;
  EXPECT_EQ(MrvSA1GetByte(0x001000), 0x77);
  MrvSA1SetByte(0x11, 0x001000);
  EXPECT_EQ(MrvSA1GetByte(0x004200), 0);
  // Registers through the SA-1's own PPU blocks.
  MrvSA1SetByte(0x03, 0x002253);
  EXPECT_EQ(SA1.math_b & 0xFF, 3);

  // A word at a bank's last byte takes its high byte from the next bank ($01:0000 is I-RAM).
  Memory.rom_image[0x7FFF] = 0x34;
  IRam(0) = 0x12;
  EXPECT_EQ(MrvSA1GetWord(0x00FFFF), 0x1234);
  EXPECT_EQ(OpenBus, 0x34);

  // BW-RAM banks: each shows the 64 KB half (bank AND 1).
  Memory.sram_data[0x10005] = 0x99;
  EXPECT_EQ(MrvSA1GetByte(0x410005), 0x99);
  EXPECT_EQ(MrvSA1GetByte(0x710005), 0x99);
  CPU.sram_dirty = 0;
  MrvSA1SetByte(0x42, 0x400006);
  EXPECT_EQ(Memory.sram_data[6], 0x42);
  EXPECT_EQ(CPU.sram_dirty, 0);
}

TEST_F(Sa1, BitmapViews) {
  MrvSetSA1(0x80, 0x223F);
  MrvSetSA1(0x81, 0x2225);
  for (uint8 i = 0, v[] = {3, 1, 2, 0}; i < 4; i++) MrvSA1SetByte(v[i], 0x006000 + i);
  EXPECT_EQ(Memory.sram_data[0x800], 0x27);
  EXPECT_EQ(MrvSA1GetByte(0x006001), 1);
  EXPECT_EQ(SA1.bitmap_bpp, 2);

  // 4 bits per pixel through banks $60-$6F.
  MrvSetSA1(0x00, 0x223F);
  Memory.sram_data[0] = 0x05;
  MrvSA1SetByte(0x1F, 0x600001);
  EXPECT_EQ(Memory.sram_data[0], 0xF5);
  EXPECT_EQ(MrvSA1GetByte(0x600000), 5);
  EXPECT_EQ(SA1.bitmap_bpp, 4);

  // Back to a plain window: $2225 = 2 shows BW-RAM from 16 KB; the same value again does nothing.
  MrvSetSA1(0x02, 0x2225);
  Memory.sram_data[0x4003] = 0x66;
  EXPECT_EQ(MrvSA1GetByte(0x006003), 0x66);
  EXPECT_EQ(SA1.read_map[0x006], uint32(MAPCODE_BWRAM));

  // A bitmap window past the 128 KB battery RAM stays inside it.
  MrvSetSA1(0xFF, 0x2225);
  MrvSA1SetByte(0x03, 0x007FFF);
  (void)MrvSA1GetByte(0x007FFF);

  // The main CPU's window follows $2224 alone.
  MrvSetSA1(0x03, 0x2224);
  EXPECT_EQ(Memory.bwram_window, Memory.sram_data + 0x6000);
}

TEST_F(Sa1, RomBankRegistersRemapBothCpus) {
  Memory.rom_image[0x300000] = 0xAB;
  Memory.rom_image[0x310000] = 0xCD;
  MrvSetSA1(0x03, 0x2220);
  EXPECT_EQ(MrvSA1GetByte(0x008000), 0xAB);
  EXPECT_EQ(MrvSA1GetByte(0xC10000), 0xCD);
  EXPECT_EQ(MrvGetByte(0x008000), 0xAB);
  EXPECT_EQ(MrvGetByte(0x1F8000 + 0), Memory.rom_image[0x300000 + 31 * 0x8000]);
  EXPECT_EQ(MrvGetByte(0xC10000), 0xCD);
  MrvSA1SetByte(0x00, 0x008000);  // ROM stays unwritable
  EXPECT_EQ(Memory.rom_image[0x300000], 0xAB);
  // Bank $20 is the second register's.
  EXPECT_EQ(MrvSA1GetByte(0x208000), Memory.rom_image[0x100000]);
}

// ---- DMA and character conversion ---------------------------------------------------------------

TEST_F(Sa1, DmaIRamToIRamMasksOffsetsAndCount) {
  for (uint32 i = 0; i < 0x20; i++) IRam(0x3F0 + i) = static_cast<uint8>(i + 1);
  MrvSetSA1(0x82, 0x2230);
  MrvSetSA1(0xF0, 0x2232);
  MrvSetSA1(0x03, 0x2233);
  MrvSetSA1(0x20, 0x2238);
  MrvSetSA1(0x00, 0x2239);
  MrvSetSA1(0x00, 0x2235);
  MrvSetSA1(0x05, 0x2236);  // destination $0500 & $3FF = $100
  for (uint32 i = 0; i < 0x20; i++) EXPECT_EQ(IRam(0x100 + i), i + 1) << i;
  EXPECT_EQ(IRam(0x120), 0);
  EXPECT_TRUE(Image(0x2301) & 0x20);
}

TEST_F(Sa1, DmaToBwRamAndEmptyCountStillSignals) {
  Memory.rom_image[0x1234] = 0x9C;
  Memory.rom_image[0x1235] = 0x9D;
  MrvSetSA1(0x20, 0x220A);
  MrvSetSA1(0x84, 0x2230);  // ROM to BW-RAM
  MrvSetSA1(0x34, 0x2232);
  MrvSetSA1(0x92, 0x2233);
  MrvSetSA1(0x00, 0x2234);
  MrvSetSA1(0x02, 0x2238);
  MrvSetSA1(0x00, 0x2239);
  MrvSetSA1(0x10, 0x2235);
  MrvSetSA1(0x00, 0x2236);
  EXPECT_EQ(Memory.sram_data[0x10], 0);  // not yet: the $2237 write starts it
  MrvSetSA1(0x00, 0x2237);
  EXPECT_EQ(Memory.sram_data[0x10], 0x9C);
  EXPECT_EQ(Memory.sram_data[0x11], 0x9D);
  EXPECT_EQ(SA1.irq_sources, SA1_IRQ_SOURCE_DMA);
  EXPECT_TRUE(SA1.run_flags & SA1_FLAG_IRQ_PENDING);
  EXPECT_EQ(CPU.irq_sources, 0);  // the S-CPU is not interrupted

  MrvSetSA1(0x20, 0x220B);
  MrvSetSA1(0x00, 0x2238);
  MrvSetSA1(0x00, 0x2235);
  Memory.sram_data[0] = 0x44;
  MrvSetSA1(0x00, 0x2237);
  EXPECT_EQ(Memory.sram_data[0], 0x44);
  EXPECT_TRUE(Image(0x2301) & 0x20);
  EXPECT_EQ(SA1.irq_sources, SA1_IRQ_SOURCE_DMA);

  // A header mask beyond the buffer: the copy stops at the battery RAM's end.
  Memory.sram_mask = 0xFFFFF;
  Memory.sram_data[0x1FFFF] = 0x3C;
  MrvSetSA1(0x81, 0x2230);  // BW-RAM to I-RAM
  MrvSetSA1(0xFF, 0x2232);
  MrvSetSA1(0xFF, 0x2233);
  MrvSetSA1(0x01, 0x2234);
  MrvSetSA1(0x40, 0x2238);
  MrvSetSA1(0x00, 0x2235);
  MrvSetSA1(0x02, 0x2236);
  EXPECT_EQ(IRam(0x200), 0x3C);
  EXPECT_EQ(IRam(0x201), 0);
}

TEST_F(Sa1, CharConversionType1Arming) {
  MrvSetSA1(0x20, 0x2201);
  MrvSetSA1(0xB0, 0x2230);
  MrvSetSA1(0x00, 0x2236);
  EXPECT_EQ(SA1.char_conv_state, 1);
  EXPECT_TRUE(CPU.irq_sources & IRQ_SOURCE_SA1_DMA);
  EXPECT_EQ(MrvGetSA1(0x2300) & 0x20, 0x20);
  MrvSetSA1(0x20, 0x2202);
  EXPECT_EQ(CPU.irq_sources, 0);
  EXPECT_EQ(MrvGetSA1(0x2300) & 0x20, 0);
  MrvSetSA1(0x80, 0x2231);
  EXPECT_EQ(SA1.char_conv_state, 0);
}

TEST_F(Sa1, CharConversionType2) {
  MrvSetSA1(0xA0, 0x2230);
  MrvSetSA1(0x00, 0x2231);  // 8 bits per pixel
  MrvSetSA1(0x00, 0x2235);
  MrvSetSA1(0x01, 0x2236);  // tiles at I-RAM $0100
  auto row = [](const std::vector<uint8> &px) {
    for (uint32 i = 0; i < 16; i++) MrvSetSA1(i < px.size() ? px[i] : 0, 0x2240 + i);
  };
  row({1, 0, 0, 0, 0, 0, 0, 0x80});
  for (int i = 0; i < 3; i++) row({});
  // Rows 0 and 1 of the tile come from slot 0; row 0 is pixels 0-7.
  EXPECT_EQ(IRam(0x100), 0x80);       // plane 0, row 0
  EXPECT_EQ(IRam(0x100 + 49), 0x01);  // plane 7, row 0
  for (uint32 i = 0; i < 64; i++) {
    if (i != 0 && i != 49) {
      EXPECT_EQ(IRam(0x100 + i), 0) << i;
    }
  }
  for (int i = 0; i < 3; i++) row({});
  IRam(0x140) = 0xEE;
  row({0xFF});  // pixel 0 of row 6 of the second tile, 64 bytes on
  EXPECT_EQ(IRam(0x140), 0);  // earlier contents do not survive
  EXPECT_EQ(IRam(0x140 + 12), 0x80);
  EXPECT_EQ(SA1.char_conv_state, 0);
  row({});
  EXPECT_EQ(SA1.char_conv_state, 1);  // the ninth row starts over

  // Other depths fill and count the slots but write nothing.
  MrvSetSA1(0x01, 0x2231);
  std::memset(&IRam(0x100), 0xAA, 128);
  for (int i = 0; i < 7; i++) row({0xFF});
  EXPECT_EQ(SA1.char_conv_state, 0);
  EXPECT_EQ(IRam(0x100), 0xAA);
  EXPECT_EQ(IRam(0x140), 0xAA);
}

// ---- Arithmetic unit and bit reader -------------------------------------------------------------

TEST_F(Sa1, ArithmeticUnit) {
  struct Case {
    const char *what;
    uint8 mode;
    uint16 a, b;
    uint8 bytes[5];
  } cases[] = {
      {"-2 x 3", 0, 0xFFFE, 0x0003, {0xFA, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"7 / 2", 1, 7, 2, {3, 0, 1, 0, 0}},
      {"-7 / 2", 1, 0xFFF9, 2, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"-6 / 3", 1, 0xFFFA, 3, {0xFE, 0xFF, 0, 0, 0}},
      {"$1234 / 0", 1, 0x1234, 0, {0, 0, 0x34, 0x12, 0}},
  };
  for (const Case &c : cases) {
    MrvSetSA1(c.mode, 0x2250);
    MrvSetSA1(static_cast<uint8>(c.a), 0x2251);
    MrvSetSA1(static_cast<uint8>(c.a >> 8), 0x2252);
    MrvSetSA1(static_cast<uint8>(c.b), 0x2253);
    MrvSetSA1(static_cast<uint8>(c.b >> 8), 0x2254);
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(MrvGetSA1(0x2306 + i), c.bytes[i]) << c.what << " byte " << i;
    }
  }

  // Multiply and add: mode 2 clears; every $2254 write adds again; mode 0 keeps the sum.
  MrvSetSA1(0x02, 0x2250);
  EXPECT_EQ(SA1.math_result, 0);
  MrvSetSA1(1, 0x2251);
  MrvSetSA1(0, 0x2252);
  MrvSetSA1(1, 0x2253);
  MrvSetSA1(0, 0x2254);
  MrvSetSA1(0, 0x2254);
  EXPECT_EQ(SA1.math_result, 2);
  MrvSetSA1(0, 0x2254);
  EXPECT_EQ(SA1.math_result, 3);
  EXPECT_EQ(SA1.math_overflow, 0);
  MrvSetSA1(0x00, 0x2250);
  EXPECT_EQ(SA1.math_result, 3);
  EXPECT_EQ(SA1.math_mode, 0u);

  // A negative sum sets the overflow flag (bits 32-55 set).
  MrvSetSA1(0x03, 0x2250);
  MrvSetSA1(0xFF, 0x2251);
  MrvSetSA1(0xFF, 0x2252);
  MrvSetSA1(0x01, 0x2253);
  MrvSetSA1(0x00, 0x2254);
  EXPECT_EQ(SA1.math_result, -1);
  EXPECT_EQ(SA1.math_overflow, 1);
}

TEST_F(Sa1, BitReader) {
  const uint8 stream[] = {0x34, 0x12, 0x78, 0x56, 0x00, 0x00};
  std::memcpy(&IRam(0x400), stream, sizeof(stream));  // SA-1 address $00:3400
  MrvSetSA1(0x00, 0x2259);
  MrvSetSA1(0x34, 0x225A);
  MrvSetSA1(0x00, 0x225B);
  EXPECT_EQ(MrvGetSA1(0x230C), 0x34);
  EXPECT_EQ(MrvGetSA1(0x230D), 0x12);
  MrvSetSA1(0x84, 0x2258);  // auto-advance, step 4
  EXPECT_EQ(Image(0x230C), 0x23);
  EXPECT_EQ(Image(0x230D), 0x81);
  EXPECT_EQ(MrvGetSA1(0x230D), 0x81);
  EXPECT_EQ(Image(0x230C), 0x12);
  EXPECT_EQ(Image(0x230D), 0x78);
  EXPECT_EQ(MrvGetSA1(0x230C), 0x12);  // $230C never advances
  EXPECT_EQ(MrvGetSA1(0x230D), 0x78);
  EXPECT_EQ(Image(0x230C), 0x81);
  EXPECT_EQ(Image(0x230D), 0x67);
  EXPECT_EQ(MrvGetSA1(0x230D), 0x67);
  EXPECT_EQ(Image(0x230C), 0x78);
  EXPECT_EQ(Image(0x230D), 0x56);
  EXPECT_EQ(SA1.bit_reader_shift, 0);
  EXPECT_EQ(Image(0x225A) << 8 | Image(0x2259), 0x3402);

  // Step 0 means 16 bits: the address moves by 2, the position stays.
  MrvSetSA1(0x00, 0x2258);
  EXPECT_EQ(Image(0x2259), 0x04);
  EXPECT_EQ(SA1.bit_reader_shift, 0);
  EXPECT_EQ(Image(0x230C), 0x00);
}

// ---- The SA-1's 65c816 --------------------------------------------------------------------------

TEST_F(Sa1, RunsCodeWithItsOwnQuirks) {
  // Decimal ADC, 8 and 16 bits; emulation-mode dp,X without the 8-bit wrap.
  IRam(0x130) = 0x5E;
  IRam(0x030) = 0x11;
  Boot({
      0xF8,              // SED
      0x18, 0xA9, 0x09,  // CLC; LDA #$09
      0x69, 0x01,        // ADC #$01      -> $10, C clear
      0x8D, 0x00, 0x31,  // STA $3100
      0xA9, 0x99,        // LDA #$99
      0x69, 0x01,        // ADC #$01      -> $00, C set
      0x8D, 0x01, 0x31,  // STA $3101
      0x08,              // PHP           -> flags at $01FF
      0xD8,              // CLD
      0xA9, 0xF0, 0xEB, 0xA9, 0x00, 0xEB,  // A = $00F0 (B = $00)
      0x5B,              // TCD           D = $00F0 (emulation mode)
      0xA2, 0x20,        // LDX #$20
      0xB5, 0x20,        // LDA $20,X     -> $0130 on the SA-1
      0x8D, 0x02, 0x31,  // STA $3102
      0xA9, 0x00, 0xEB, 0xA9, 0x00, 0x5B,  // D = 0
      0x18, 0xFB,        // CLC; XCE      native
      0xC2, 0x38,        // REP #$38: 16-bit A and X, D clear
      0xF8, 0x18,        // SED; CLC
      0xA9, 0x99, 0x09,  // LDA #$0999
      0x69, 0x01, 0x00,  // ADC #$0001    -> $1000
      0x8D, 0x04, 0x31,  // STA $3104
      0xD8,              // CLD
      0xDB,              // STP
  });
  Slices(20);
  EXPECT_EQ(IRam(0x100), 0x10);
  EXPECT_EQ(IRam(0x101), 0x00);
  EXPECT_EQ(IRam(0x1FF) & 0x03, 0x03);  // C and Z pushed by PHP ($01FF is I-RAM $31FF)
  EXPECT_EQ(IRam(0x102), 0x5E);
  EXPECT_EQ(IRam(0x104), 0x00);
  EXPECT_EQ(IRam(0x105), 0x10);
  EXPECT_TRUE(SA1.run_flags & SA1_FLAG_STOPPED);
  EXPECT_EQ(Pc(), 0x8000 + 54);  // STP re-executes itself
}

TEST_F(Sa1, SixteenBitPushWritesOneWordBelowS) {
  Boot({
      0x18, 0xFB, 0xC2, 0x20,  // native, 16-bit A
      0xA9, 0x34, 0x12,        // LDA #$1234
      0xA2, 0x00,              // LDX #$00 (8-bit X)
      0x9A,                    // TXS -> S = $0000 (X high byte cleared)
      0x48,                    // PHA: $34 at $00:FFFF (ROM, dropped), $12 at $01:0000
      0xDB,
  });
  Slices(10);
  EXPECT_EQ(SA1Registers.stack_pointer, 0xFFFE);
  EXPECT_EQ(IRam(0), 0x12);
  EXPECT_EQ(Memory.rom_image[0x7FFF], 0);
}

// Operand bytes past $FFFF come from $0000 on in the same bank ($00:0000 is I-RAM on the SA-1),
// never from the byte after the ROM block; the next instruction runs from the wrapped PC.
TEST_F(Sa1, OperandsWrapAtTheBankEnd) {
  struct Case {
    const char *what;
    uint16 start;
    std::vector<uint8> rom;     // from `start` to $FFFF
    std::vector<uint8> iram;    // from $00:0000 on
    uint16 a;                   // A afterwards (low byte in emulation mode)
    uint16 pc;                  // PC after the stop
  } const cases[] = {
      {"LDA # at $FFFF", 0xFFFF, {0xA9}, {0x5A, 0xDB}, 0x5A, 0x0001},
      {"LDA abs, high byte wrapped", 0xFFFE, {0xAD, 0x10}, {0x31, 0xDB}, 0x77, 0x0001},
      {"JMP abs, high byte wrapped", 0xFFFE, {0x4C, 0x20}, {0x30}, 0x00, 0x3020},
      {"LDA # at $FFFE", 0xFFFE, {0xA9, 0x66}, {0xDB}, 0x66, 0x0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(Memory.rom_image, 0xEE, 0x10000);  // what lies past the block
    std::memset(Memory.register_image + 0x3000, 0, 0x800);
    for (size_t i = 0; i < c.iram.size(); i++) IRam(static_cast<uint32>(i)) = c.iram[i];
    IRam(0x110) = 0x77;
    IRam(0x020) = 0xDB;  // STP at $3020
    SA1Registers.accumulator = 0;
    Boot(c.rom, c.start);
    Slices(3);
    EXPECT_EQ(SA1Registers.accumulator & 0xFF, c.a);
    EXPECT_EQ(Pc(), c.pc);
    EXPECT_TRUE(SA1.run_flags & SA1_FLAG_STOPPED);
  }
}

TEST_F(Sa1, WaiEndsWithAnIrqAndRtiReturnsAfterIt) {
  // IRQ handler at $8100: mark, acknowledge, return.
  const uint8 handler[] = {0xA9, 0x55, 0x8D, 0x02, 0x30, 0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x40};
  std::memcpy(Memory.rom_image + 0x100, handler, sizeof(handler));
  MrvSetSA1(0x00, 0x2207);
  MrvSetSA1(0x81, 0x2208);
  Boot({
      0x18, 0xFB,        // native
      0x58,              // CLI
      0xCB,              // WAI
      0xA9, 0x01,        // LDA #$01
      0x8D, 0x01, 0x30,  // STA $3001
      0x80, 0xFE,        // BRA *
  });
  Slices(5);
  EXPECT_EQ(SA1.in_wai, 1);
  const uint8 cpu_wai = CPU.in_wai;
  MrvSetSA1(0x80, 0x220A);
  MrvSetSA1(0x80, 0x2200);
  Slices(10);
  EXPECT_EQ(SA1.in_wai, 0);
  EXPECT_EQ(IRam(2), 0x55);
  EXPECT_EQ(IRam(1), 0x01);
  EXPECT_EQ(CPU.in_wai, cpu_wai);
  EXPECT_EQ(SA1.irq_sources, 0);
}

TEST_F(Sa1, MaskedIrqWaitsForPlpRepRtiOrCli) {
  const uint8 handler[] = {0xEE, 0x00, 0x30, 0xA9, 0x80, 0x8D, 0x0B, 0x22, 0x40};  // INC $3000
  std::memcpy(Memory.rom_image + 0x100, handler, sizeof(handler));
  MrvSetSA1(0x00, 0x2207);
  MrvSetSA1(0x81, 0x2208);
  Boot({
      0x18, 0xFB,  // native, I still set from the reset
      0xE2, 0x04,  // SEP #$04 (never takes it)
      0xEA, 0xEA, 0xEA, 0xEA,
      0xC2, 0x04,  // REP #$04: taken at once
      0x8D, 0x01, 0x30,  // STA $3001 (after the return)
      0xDB,
  });
  MrvSetSA1(0x80, 0x220A);
  MrvSetSA1(0x80, 0x2200);
  Slices(2);
  EXPECT_EQ(IRam(0), 0);
  EXPECT_TRUE(SA1.run_flags & SA1_FLAG_IRQ_PENDING);
  Slices(10);
  EXPECT_EQ(IRam(0), 1);
  EXPECT_EQ(IRam(1), 0x80);  // A from the handler survives: RTI restores only P
}

TEST_F(Sa1, BrkTakesItsVectorThroughTheBus) {
  Memory.rom_image[0x7FE6] = 0x00;  // native BRK vector $FFE6 -> $8200
  Memory.rom_image[0x7FE7] = 0x82;
  Memory.rom_image[0x200] = 0xDB;
  Boot({0x18, 0xFB, 0x00, 0xEE});
  Slices(3);
  EXPECT_EQ(Pc(), 0x8200);
  // Pushed: PB, return address $8004 (after the signature byte), P.
  EXPECT_EQ(IRam(0x1FF), 0x00);
  EXPECT_EQ(IRam(0x1FE), 0x80);
  EXPECT_EQ(IRam(0x1FD), 0x04);
  EXPECT_TRUE(SA1Registers.processor_status & IRQ_FLAG);
}

TEST_F(Sa1, IdleLoopStopsAndMainCpuWriteWakes) {
  Boot({
      0xAD, 0x00, 0x30,  // loop: LDA $3000
      0xF0, 0xFB,        // BEQ loop
      0x8D, 0x01, 0x30,  // STA $3001
      0x9C, 0x00, 0x30,  // STZ $3000
      0x80, 0xF3,        // BRA loop
  });
  SA1.idle_poll_ptr = Memory.rom_image;  // the target $8000
  SA1.wake_write_1 = &IRam(0);
  Slices(1);  // LDA, BEQ (first arrival), LDA
  EXPECT_EQ(SA1.running, 1);
  Slices(1);  // BEQ: second arrival
  EXPECT_EQ(SA1.running, 0);
  EXPECT_EQ(SA1.idle_poll_hits, 1u);

  MrvSetByte(uint8(0x42), uint32(0x003000));  // the main CPU writes the wake byte
  EXPECT_EQ(SA1.running, 1);
  EXPECT_EQ(SA1.idle_poll_hits, 0u);
  Slices(10);
  EXPECT_EQ(IRam(1), 0x42);
  EXPECT_EQ(SA1.running, 0);

  // The SA-1's own write never wakes it.
  SA1.running = 0;
  MrvSA1SetByte(0x01, 0x003000);
  EXPECT_EQ(SA1.running, 0);
}

TEST_F(Sa1, StateLoadRebuildsDerivedState) {
  Boot({0xEA, 0xEA});
  SA1Registers.program_bank = 0x00;
  SA1Registers.program_counter = 0x6010;  // code in the BW-RAM window
  SA1Registers.processor_status = 0x0003; // native, M0 X0, Z and C
  Image(0x2225) = 0x01;
  Image(0x2224) = 0x02;
  Image(0x223F) = 0x80;
  Image(0x2200) = 0x00;
  MrvFixSA1AfterSnapshotLoad();
  EXPECT_EQ(SA1.pc_ptr, Memory.sram_data + 0x2010);
  EXPECT_EQ(SA1.opcode_table, MrvSA1OpcodesM0X0);
  EXPECT_EQ(SA1.carry_flag, 1);
  EXPECT_EQ(SA1.nonzero_result, 0);
  EXPECT_EQ(SA1.bitmap_bpp, 2);
  EXPECT_EQ(Memory.bwram_window, Memory.sram_data + 0x4000);
  EXPECT_EQ(SA1.running, 1);

  Image(0x2200) = 0x20;  // saved with the reset bit: waits for its release
  MrvFixSA1AfterSnapshotLoad();
  EXPECT_EQ(SA1.running, 0);

  // SA-1 blocks loaded into a cartridge without an SA-1 never start it.
  Image(0x2200) = 0x00;
  Settings.has_sa1 = FALSE;
  MrvFixSA1AfterSnapshotLoad();
  EXPECT_EQ(SA1.running, 0);
}

// ---- Both cores on the same instructions ----------------------------------------------------------

// Every handler of the four tables, in native and emulation mode, against the main CPU's on
// random states over one 64 KB buffer that every bank of both maps shows. Registers and memory
// must agree except where the SA-1 differs on purpose: decimal ADC, and dp,X / dp,Y in
// emulation mode. Cycles, OpenBus and the idle-loop machinery are not compared.
class Sa1AgainstMainCpu : public ::testing::Test {
 protected:
  static constexpr uint32 kSize = 0x10000;
  static constexpr uint32 kGuard = 16;
  void SetUp() override {
    MrvDefaultSettings();
    ASSERT_TRUE(Memory.Init());
    main_.assign(kSize + kGuard, 0);
    sa1_.assign(kSize + kGuard, 0);
    master_.assign(kSize, 0);
    for (uint32 b = 0; b < MEMMAP_NUM_BLOCKS; b++) {
      Memory.read_map[b] = Memory.write_map[b] = MrvMapEntry(main_.data(), 0);
      SA1.read_map[b] = SA1.write_map[b] = MrvMapEntry(sa1_.data(), 0);
      Memory.block_cycles[b] = 8;
    }
    CPU = CpuState();
    CPU.next_event = 0x7FFFFFFF;
    ICPU = CpuInternal();
    ICPU.cpu_running = 1;
    IAPU.executing = 0;
    SA1.idle_poll_ptr = nullptr;
    SA1.irq_sources = 0;
    SA1.run_flags = 0;
  }
  void TearDown() override {
    for (uint32 b = 0; b < MEMMAP_NUM_BLOCKS; b++) SA1.read_map[b] = SA1.write_map[b] = MAPCODE_NONE;
    SA1.pc_ptr = nullptr;
    Memory.Deinit();
  }
  uint32 Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 8;
  }
  std::vector<uint8> main_, sa1_, master_;
  uint32 seed_ = 12345;
};

struct CoreState {
  uint16 a, x, y, s, d, p, pc;
  uint8 db, pb;
  bool operator==(const CoreState &o) const {
    return a == o.a && x == o.x && y == o.y && s == o.s && d == o.d && p == o.p && pc == o.pc &&
           db == o.db && pb == o.pb;
  }
};

TEST_F(Sa1AgainstMainCpu, EveryHandlerMatchesOutsideTheKnownDifferences) {
  static const uint8 kDpIndexed[] = {0x15, 0x16, 0x34, 0x35, 0x36, 0x55, 0x56, 0x74, 0x75, 0x76,
                                     0x94, 0x95, 0x96, 0xB4, 0xB5, 0xB6, 0xD5, 0xD6, 0xF5, 0xF6};
  int compared = 0, failures = 0;
  for (int op = 0; op < 256; op++) {
    for (uint32 i = 0; i < kSize; i++) master_[i] = static_cast<uint8>(Next());
    for (int kind = 0; kind < 5; kind++) {  // M/X 11, 10, 00, 01, then emulation
      const bool emulation = kind == 4;
      if (emulation && std::find(std::begin(kDpIndexed), std::end(kDpIndexed), op) != std::end(kDpIndexed))
        continue;
      for (int n = 0; n < 8; n++) {
        uint16 p = static_cast<uint16>(Next() & 0xCF);
        if (kind == 0 || kind == 1) p |= MEMORY_FLAG;
        if (kind == 0 || kind == 3) p |= INDEX_FLAG;
        if (emulation) p |= EMULATION_FLAG | MEMORY_FLAG | INDEX_FLAG;
        const bool adc = (op & 0xE0) == 0x60 && (((op & 1) && (op & 0x1F) != 0x0B &&
                                                  (op & 0x1F) != 0x1B) || (op & 0x1F) == 0x12);
        if (adc) p &= ~DECIMAL_FLAG;
        CoreState in{static_cast<uint16>(Next()), static_cast<uint16>(Next()),
                     static_cast<uint16>(Next()), static_cast<uint16>(Next() | 0x0100),
                     static_cast<uint16>(n < 4 ? 0 : Next()), p, static_cast<uint16>(Next()),
                     static_cast<uint8>(Next()), static_cast<uint8>(Next())};
        if (emulation) in.s = static_cast<uint16>(0x0100 | (in.s & 0xFF));
        if (p & INDEX_FLAG) {
          in.x &= 0xFF;
          in.y &= 0xFF;
        }
        std::memcpy(main_.data(), master_.data(), kSize);
        main_[in.pc] = static_cast<uint8>(op);
        std::memcpy(sa1_.data(), main_.data(), kSize);

        // Main CPU.
        Registers.accumulator = in.a;
        Registers.index_x = in.x;
        Registers.index_y = in.y;
        Registers.stack_pointer = in.s;
        Registers.direct_page = in.d;
        Registers.data_bank = in.db;
        ICPU.data_bank_shifted = static_cast<uint32>(in.db) << 16;
        Registers.program_bank = in.pb;
        ICPU.program_bank_shifted = static_cast<uint32>(in.pb) << 16;
        Registers.processor_status = p;
        MrvUnpackStatus(p);
        MrvFixOpcodeTable(p);
        LiveCPU.p = p;
        LiveCPU.cycles = 0;
        MrvSetPCBase(LiveCPU, (static_cast<uint32>(in.pb) << 16) | in.pc);
        CPU.opcode_start = LiveCPU.pc;
        LiveCPU.pc++;
        ICPU.opcode_table[op]();
        CoreState m{Registers.accumulator, Registers.index_x, Registers.index_y,
                    Registers.stack_pointer, Registers.direct_page, MrvPackStatus(LiveCPU.p),
                    MrvPCOf(LiveCPU.pc), Registers.data_bank, Registers.program_bank};

        // SA-1.
        SA1Registers.accumulator = in.a;
        SA1Registers.index_x = in.x;
        SA1Registers.index_y = in.y;
        SA1Registers.stack_pointer = in.s;
        SA1Registers.direct_page = in.d;
        SA1Registers.data_bank = in.db;
        SA1Registers.program_bank = in.pb;
        SA1Registers.processor_status = p;
        SA1Registers.program_counter = in.pc;
        SA1.data_bank_shifted = static_cast<uint32>(in.db) << 16;
        SA1.program_bank_shifted = static_cast<uint32>(in.pb) << 16;
        SA1.negative_byte = static_cast<uint8>(p & 0x80);
        SA1.nonzero_result = (p & ZERO_FLAG) ? 0 : 1;
        SA1.carry_flag = p & CARRY_FLAG;
        SA1.overflow_flag = (p & OVERFLOW_FLAG) ? 1 : 0;
        SA1.opcode_table = (p & EMULATION_FLAG) ? MrvSA1OpcodesM1X1
                           : (p & MEMORY_FLAG) ? ((p & INDEX_FLAG) ? MrvSA1OpcodesM1X1 : MrvSA1OpcodesM1X0)
                                               : ((p & INDEX_FLAG) ? MrvSA1OpcodesM0X1 : MrvSA1OpcodesM0X0);
        MrvSA1SetPCBase((static_cast<uint32>(in.pb) << 16) | in.pc);
        SA1.pc_ptr++;
        SA1.opcode_table[op]();
        uint16 sp = SA1Registers.processor_status;
        sp = static_cast<uint16>((sp & ~0xC3) | (SA1.negative_byte & 0x80) |
                                 (SA1.overflow_flag ? 0x40 : 0) |
                                 (SA1.nonzero_result == 0 ? 2 : 0) | (SA1.carry_flag ? 1 : 0));
        CoreState s{SA1Registers.accumulator, SA1Registers.index_x, SA1Registers.index_y,
                    SA1Registers.stack_pointer, SA1Registers.direct_page, sp,
                    static_cast<uint16>(reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base),
                    SA1Registers.data_bank, SA1Registers.program_bank};
        compared++;
        const bool same_memory = std::memcmp(main_.data(), sa1_.data(), kSize) == 0;
        if (!(m == s) || !same_memory) {
          if (++failures <= 20)
            ADD_FAILURE() << "opcode " << std::hex << op << " kind " << kind << " p " << p
                          << (same_memory ? "" : " memory differs") << " main pc " << m.pc
                          << " sa1 pc " << s.pc << " a " << m.a << "/" << s.a << " p "
                          << m.p << "/" << s.p << " s " << m.s << "/" << s.s;
        }
      }
    }
  }
  EXPECT_GT(compared, 9000);
  EXPECT_EQ(failures, 0);
}

// ---- A cartridge ---------------------------------------------------------------------------------

TEST(Sa1Cartridge, Sa1ProgramResultReachesTheMainCpu) {
  mrvtest::RomSpec spec;
  spec.map_mode = 0x23;
  spec.cart_type = 0x35;
  spec.sram_size_code = 5;
  spec.name = "SA1 TEST CART";
  std::vector<uint8> rom = mrvtest::BuildRom(spec);
  const uint8 main_code[] = {
      0x78, 0x18, 0xFB,        // SEI; CLC; XCE
      0xA9, 0x00, 0x8D, 0x03, 0x22,  // SA-1 reset vector $9000
      0xA9, 0x90, 0x8D, 0x04, 0x22,
      0x9C, 0x00, 0x22,        // STZ $2200: release the SA-1
      0xAD, 0x00, 0x30,        // wait: LDA $3000
      0xC9, 0xA5,              // CMP #$A5
      0xD0, 0xF9,              // BNE wait
      0xAD, 0x01, 0x30, 0x8F, 0x00, 0x01, 0x7E,  // $7E:0100 = I-RAM $3001
      0xAD, 0x02, 0x30, 0x8F, 0x01, 0x01, 0x7E,  // $7E:0101 = I-RAM $3002
      0x80, 0xFE,              // BRA *
  };
  const uint8 sa1_code[] = {
      0x9C, 0x50, 0x22,              // STZ $2250: multiply
      0xA9, 0xFE, 0x8D, 0x51, 0x22,  // A = -2
      0xA9, 0xFF, 0x8D, 0x52, 0x22,
      0xA9, 0x03, 0x8D, 0x53, 0x22,  // B = 3
      0x9C, 0x54, 0x22,
      0xAD, 0x06, 0x23, 0x8D, 0x01, 0x30,  // $3001 = low byte of -6
      0xF8, 0x18, 0xA9, 0x09, 0x69, 0x01, 0xD8,  // decimal 9 + 1
      0x8D, 0x02, 0x30,
      0xA9, 0xA5, 0x8D, 0x00, 0x30,  // done
      0x80, 0xFE,                    // BRA *
  };
  std::memcpy(&rom[0], main_code, sizeof(main_code));
  std::memcpy(&rom[0x1000], sa1_code, sizeof(sa1_code));
  mrvtest::FixChecksum(rom, mrvtest::HeaderOffset(spec));
  const std::string dir = mrvtest::MakeTempDir();
  const std::string path = dir + "/sa1.sfc";
  mrvtest::WriteFile(path, rom);

  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  EXPECT_TRUE(Settings.has_sa1);
  headless::RunFrames(3);
  EXPECT_EQ(Memory.work_ram[0x100], 0xFA);
  EXPECT_EQ(Memory.work_ram[0x101], 0x10);
  EXPECT_EQ(Memory.register_image[0x3000], 0xA5);
  headless::Unload();
}

TEST(Sa1Cartridge, CartridgeWithoutSa1NeverRunsIt) {
  mrvtest::RomSpec spec;
  const std::string path = mrvtest::MakeTempDir() + "/plain.sfc";
  mrvtest::WriteFile(path, mrvtest::BuildRom(spec));
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
  EXPECT_FALSE(Settings.has_sa1);
  headless::RunFrames(2);
  EXPECT_EQ(SA1.running, 0);
  EXPECT_EQ(Memory.register_image[0x2200], 0x20);  // the init ran at the reset all the same
  headless::Unload();
}

}  // namespace
