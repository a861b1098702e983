// Register reads and the CPU-side registers: read ports, counters, multiply and divide, the
// interrupt enables, status registers, DMA channel registers and the fake sound-port replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "tests/support/ppu_rig.h"

namespace {

using PpuRead = mrvtest::PpuRig;

// The counter runs one step ahead of the data. An address write marks the read fresh, so the first
// read returns the addressed word; later reads return the word before the counter. The low reads
// here give words $100, $100 and $101 while the counter goes from $100 to $103.
TEST_F(PpuRead, VramReadsPrefetchTheWordBefore) {
  for (int i = 0; i < 8; i++) Memory.vram[0x200 + i] = static_cast<uint8>(0xA0 + i);
  MrvSetPPU(0x00, 0x2115);
  MrvSetPPU(0x00, 0x2116);
  MrvSetPPU(0x01, 0x2117);  // word $100 = byte $200
  EXPECT_EQ(MrvGetPPU(0x2139), 0xA0);  // fresh address: the word itself
  EXPECT_EQ(MrvGetPPU(0x2139), 0xA0);  // then the word before the address
  EXPECT_EQ(MrvGetPPU(0x213A), 0xA3);  // word $101 high; the high read does not step
  EXPECT_EQ(MrvGetPPU(0x2139), 0xA2);
  EXPECT_EQ(PPU.vram_address, 0x103);
  EXPECT_EQ(PPU.ppu1_open_bus, 0xA2);

  MrvSetPPU(0x80, 0x2115);  // step after the high byte
  MrvSetPPU(0x02, 0x2116);
  EXPECT_EQ(MrvGetPPU(0x2139), 0xA4);
  EXPECT_EQ(MrvGetPPU(0x213A), 0xA5);
  EXPECT_EQ(PPU.vram_address, 0x103);
  // The last high read moved the counter to $103, but this one looks a word back, so word $102
  // comes again before word $103.
  EXPECT_EQ(MrvGetPPU(0x213A), 0xA5);
  EXPECT_EQ(MrvGetPPU(0x213A), 0xA7);
  // A data write makes the address fresh again.
  MrvSetPPU(0x55, 0x2118);
  EXPECT_EQ(IPPU.vram_read_fresh, 1);
}

// oam_address counts words and oam_byte_flip picks the byte. Addresses from $100 up reach only the
// last 32 bytes of the 544: $1FF keeps its low four bits and lands on word $10F, bytes 542 and
// 543. The address moves after the second byte only.
TEST_F(PpuRead, OamReadsWrapAtTheTableEnd) {
  PPU.oam[0] = 0x10;
  PPU.oam[1] = 0x11;
  PPU.oam[542] = 0x5E;
  PPU.oam[543] = 0x5F;
  MrvSetPPU(0xFF, 0x2102);
  MrvSetPPU(0x01, 0x2103);
  EXPECT_EQ(MrvGetPPU(0x2138), 0x5E);
  EXPECT_EQ(PPU.oam_address, 0x1FF);
  EXPECT_EQ(MrvGetPPU(0x2138), 0x5F);
  EXPECT_EQ(PPU.oam_address, 0);
  EXPECT_EQ(MrvGetPPU(0x2138), 0x10);
  EXPECT_EQ(MrvGetPPU(0x2138), 0x11);
  EXPECT_EQ(PPU.oam_address, 1);
  // A restored address with stray bits reads inside the table.
  PPU.oam_address = 0xFE7F;
  PPU.oam_byte_flip = 0;
  // $FE7F cut to nine bits is word $7F, so the low byte is at 2 x $7F = $FE.
  PPU.oam[0xFE] = 0x42;
  EXPECT_EQ(MrvGetPPU(0x2138), 0x42);
}

TEST_F(PpuRead, CgramReadsLowThenHigh) {
  PPU.cgram[7] = 0x7ABC;
  PPU.cgram[8] = 0x0123;
  MrvSetPPU(0x07, 0x2121);
  EXPECT_EQ(MrvGetPPU(0x213B), 0xBC);
  EXPECT_EQ(MrvGetPPU(0x213B), 0x7A);
  EXPECT_EQ(MrvGetPPU(0x213B), 0x23);
  // The toggle now points at a high byte. Writing $2121 must reset it, or the next read would give
  // 0x7A.
  MrvSetPPU(0x07, 0x2121);
  EXPECT_EQ(MrvGetPPU(0x213B), 0xBC);
}

TEST_F(PpuRead, CounterLatchTogglesAndStatus) {
  CPU.scanline = 0x123;
  CPU.cycles = 1368 / 2;  // H = 171 = $AB
  // Bit 7 of $4213 gates the latch: while it is clear, reading $2137 leaves the counters alone.
  Reg(0x4213) = 0x00;
  MrvGetPPU(0x2137);
  EXPECT_EQ(PPU.counters_latched, 0);
  Reg(0x4213) = 0x80;
  EXPECT_EQ(MrvGetPPU(0x2137), OpenBus);
  EXPECT_EQ(PPU.counters_latched, 1);
  // The upper half of a latch is the byte its second read returns: bit 0 is bit 8 of the counter,
  // the rest repeats the low byte. H = $0AB gives $AA; V = $123 gives $23.
  EXPECT_EQ(PPU.h_counter_latch, 0xAB | (0xAA << 8));
  EXPECT_EQ(PPU.v_counter_latch, 0x123 | (0x22 << 8));
  EXPECT_EQ(MrvGetPPU(0x213C), 0xAB);
  EXPECT_EQ(MrvGetPPU(0x213C), PPU.h_counter_latch >> 8);
  EXPECT_EQ(MrvGetPPU(0x213D), 0x23);
  EXPECT_EQ(MrvGetPPU(0x213F), 0x43);  // latch flag, NTSC
  EXPECT_EQ(MrvGetPPU(0x213F), 0x43);  // reading does not clear it
  EXPECT_EQ(MrvGetPPU(0x213D), 0x23);  // $213F restarted the toggle
  Settings.pal = 1;
  EXPECT_EQ(MrvGetPPU(0x213F) & 0x1F, 0x13);

  SNESGameFixes.latch_clears_v_toggle = 1;
  MrvGetPPU(0x213D);
  EXPECT_EQ(PPU.v_latch_high_next, 1);
  MrvGetPPU(0x2137);
  EXPECT_EQ(PPU.v_latch_high_next, 0);
}

// The latch needs bit 7 of $4201 to go from 1 to 0. The register starts at $FF, so writing $80
// changes nothing in that bit.
TEST_F(PpuRead, FallingPortBitLatchesTheCounters) {
  CPU.scanline = 10;
  MrvSetCPU(0x80, 0x4201);
  EXPECT_EQ(PPU.counters_latched, 0);
  EXPECT_EQ(Reg(0x4213), 0x80);
  MrvSetCPU(0x00, 0x4201);
  EXPECT_EQ(PPU.counters_latched, 1);
  EXPECT_EQ(PPU.v_counter_latch, 10 | (10 << 8));
  PPU.counters_latched = 0;
  MrvSetCPU(0x00, 0x4201);  // no falling edge
  EXPECT_EQ(PPU.counters_latched, 0);
}

// Writing $4203 starts the multiplication and $4206 the division, so the other operands must be
// written first. Both use $4216-$4217, for the product ($FF x $FF = $FE01) or the remainder.
// Dividing by zero gives the quotient $FFFF and leaves the dividend as remainder.
TEST_F(PpuRead, MultiplyAndDivide) {
  MrvSetCPU(0xFF, 0x4202);
  MrvSetCPU(0xFF, 0x4203);
  EXPECT_EQ(MrvGetCPU(0x4216), 0x01);
  EXPECT_EQ(MrvGetCPU(0x4217), 0xFE);

  MrvSetCPU(0x34, 0x4204);
  MrvSetCPU(0x12, 0x4205);
  MrvSetCPU(0x00, 0x4206);
  EXPECT_EQ(MrvGetCPU(0x4214), 0xFF);
  EXPECT_EQ(MrvGetCPU(0x4215), 0xFF);
  EXPECT_EQ(MrvGetCPU(0x4216), 0x34);
  EXPECT_EQ(MrvGetCPU(0x4217), 0x12);

  MrvSetCPU(0x07, 0x4206);  // $1234 = 7 x $299 + 5
  EXPECT_EQ(MrvGetCPU(0x4214), 0x99);
  EXPECT_EQ(MrvGetCPU(0x4215), 0x02);
  EXPECT_EQ(MrvGetCPU(0x4216), 0x05);
  EXPECT_EQ(MrvGetCPU(0x4217), 0x00);
}

// The product is signed and 24 bits wide: A times the high byte of B, here $0100 x -1 = $FFFF00. A
// write to $211C sets product_dirty; the next product read multiplies and clears it.
TEST_F(PpuRead, Mode7ProductIsSignedAndLazy) {
  MrvSetPPU(0x00, 0x211B);
  MrvSetPPU(0x01, 0x211B);  // A = $0100
  MrvSetPPU(0xFF, 0x211C);
  MrvSetPPU(0xFF, 0x211C);  // B high byte -1
  EXPECT_EQ(MrvGetPPU(0x2134), 0x00);
  EXPECT_EQ(MrvGetPPU(0x2135), 0xFF);
  EXPECT_EQ(MrvGetPPU(0x2136), 0xFF);
  EXPECT_EQ(PPU.ppu1_open_bus, 0xFF);
  EXPECT_EQ(PPU.product_dirty, 0);

  PPU.m7_a = 0x7FFF;  // no marking: the old product stays
  EXPECT_EQ(MrvGetPPU(0x2134), 0x00);
  MrvSetPPU(0x80, 0x211C);
  MrvSetPPU(0x80, 0x211C);  // high byte -128
  // This is $C00080 in 24 bits. The new m7_a counts now because the $211C writes marked the
  // product.
  const int32 p = 0x7FFF * -128;
  EXPECT_EQ(MrvGetPPU(0x2134), p & 0xFF);
  EXPECT_EQ(MrvGetPPU(0x2135), (p >> 8) & 0xFF);
  EXPECT_EQ(MrvGetPPU(0x2136), (p >> 16) & 0xFF);
}

// Different values in the two bus bytes show which one an address returns. The reads must not
// disturb either byte, since one setting serves each whole loop.
TEST_F(PpuRead, WriteOnlyPortsReadAsTheirBus) {
  OpenBus = 0x5C;
  PPU.ppu1_open_bus = 0xC5;
  const uint16 ppu1[] = {0x2104, 0x2106, 0x2108, 0x210A, 0x2114, 0x2116, 0x2118, 0x211A,
                         0x2124, 0x2126, 0x2128, 0x212A};
  const uint16 open[] = {0x2100, 0x2103, 0x2107, 0x210B, 0x2113, 0x2117, 0x211B, 0x2123,
                         0x2127, 0x212B, 0x2133, 0x2181, 0x2190, 0x20FF, 0x2FFF, 0x3000};
  for (uint16 a : ppu1) EXPECT_EQ(MrvGetPPU(a), 0xC5) << std::hex << a;
  for (uint16 a : open) EXPECT_EQ(MrvGetPPU(a), 0x5C) << std::hex << a;
  const uint16 cpu_open[] = {0x4200, 0x420F, 0x4220, 0x42FF, 0x430C, 0x437E, 0x4380, 0x4015};
  for (uint16 a : cpu_open) EXPECT_EQ(MrvGetCPU(a), 0x5C) << std::hex << a;
}

TEST_F(PpuRead, SpriteStatusFlushesAndWorkRamPortWraps) {
  // The $213E read has to flush the pending line before it answers.
  PendLine();
  EXPECT_EQ(MrvGetPPU(0x213E), 0x01);
  EXPECT_TRUE(Flushed());
  EXPECT_EQ(PPU.ppu1_open_bus, 0x01);

  Memory.work_ram[0x1FFFF] = 0x31;
  Memory.work_ram[0] = 0x32;
  PPU.wram_address = 0x1FFFF;
  EXPECT_EQ(MrvGetPPU(0x2180), 0x31);
  EXPECT_EQ(MrvGetPPU(0x2180), 0x32);
  EXPECT_EQ(PPU.wram_address, 1u);
}

// With the sound CPU off, a port read takes one number from rand and its low bits choose the
// reply. Bit 1 clear gives the stored register; bits 1 and 2 set give a fixed byte on $2140 and
// $2141 only; otherwise the number is shifted right by three, so 0x12 gives 2.
TEST_F(PpuRead, SoundPortsWithoutTheSoundCpuFollowTheRandomRule) {
  Settings.sound_cpu_enabled = 0;
  Reg(0x2140) = 0x11;
  Reg(0x2141) = 0x22;
  Reg(0x2142) = 0x33;
  Reg(0x2143) = 0x44;
  for (uint16 a = 0x2140; a <= 0x2143; a++) {
    // Replays the generator beside the handler: the rule, not particular values.
    std::srand(1234 + a);
    // Drawing the numbers first and seeding again gives the handler the same sequence. Taking more
    // or fewer than one number per read would put it out of step.
    std::vector<int> draws(64);
    for (int &r : draws) r = std::rand();
    std::srand(1234 + a);
    for (int r : draws) {
      uint8 expect;
      if (!(r & 2))
        expect = Reg(a);
      else if ((a & 3) <= 1 && (r & 4))
        expect = (a & 3) == 1 ? 0xAA : 0xBB;
      else
        expect = static_cast<uint8>(r >> 3);
      ASSERT_EQ(MrvGetPPU(a), expect) << std::hex << a;
    }
  }

  const struct {
    uint8 method;
    uint8 skips;
  } methods[] = {{0, 1}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
  for (auto m : methods) {
    Settings.sound_skip_method = m.method;
    // The flag is cleared for each method so that a value left by the previous read cannot pass
    // for a new one.
    CPU.branch_skip_pending = 0;
    MrvGetPPU(0x2140);
    EXPECT_EQ(CPU.branch_skip_pending, m.skips) << int(m.method);
  }
}

TEST_F(PpuRead, SoundPortsWithTheSoundCpu) {
  Settings.sound_cpu_enabled = 1;
  APU.out_ports[2] = 0x9C;
  IAPU.idle_counter = 0;
  // Ports repeat every four addresses, so $2146 answers from out_ports[2].
  EXPECT_EQ(MrvGetPPU(0x2146), 0x9C);
  EXPECT_EQ(IAPU.idle_counter, 1u);
  EXPECT_EQ(IAPU.executing, 1);
  EXPECT_EQ(CPU.branch_skip_pending, 0);

  SNESGameFixes.random_apu_port_line0 = 1;
  CPU.scanline = 0;
  std::srand(99);
  // One number per read: $2142 returns the low byte of the first, $2143 the second byte of the
  // next.
  const int r1 = std::rand(), r2 = std::rand();
  std::srand(99);
  EXPECT_EQ(MrvGetPPU(0x2142), r1 & 0xFF);
  EXPECT_EQ(MrvGetPPU(0x2143), (r2 >> 8) & 0xFF);
  EXPECT_EQ(MrvGetPPU(0x2146), 0x9C);  // only $2140-$2143
  CPU.scanline = 1;
  EXPECT_EQ(MrvGetPPU(0x2142), 0x9C);
}

TEST_F(PpuRead, LateNmiWindow) {
  struct Case {
    uint32 line;
    uint8 fix;
    bool raised;
  };
  const Case cases[] = {{224, 0, false}, {225, 0, true}, {239, 0, true}, {240, 0, false},
                        {249, 1, true},  {250, 1, false}};
  // A late enable raises the NMI if the $4210 flag is set and the line is 225 to 239, or up to 249
  // with late_nmi_window. $4200 goes back to 0 for each case because only a rise of bit 7 counts.
  for (const Case &c : cases) {
    CPU.run_flags = 0;
    CPU.nmi_raised = 0;
    CPU.nmi_delay = 4;
    CPU.scanline = c.line;
    SNESGameFixes.late_nmi_window = c.fix;
    Reg(0x4200) = 0;
    Reg(0x4210) = 0x82;
    MrvSetCPU(0x80, 0x4200);
    EXPECT_EQ((CPU.run_flags & CPU_FLAG_NMI) != 0, c.raised) << c.line;
    EXPECT_EQ(CPU.nmi_raised, c.raised ? 1 : 0) << c.line;
    if (c.raised) {
      EXPECT_EQ(CPU.nmi_countdown, 4);
    }
  }
  // Already enabled, flag clear, or already raised: nothing.
  CPU.scanline = 230;
  SNESGameFixes.late_nmi_window = 0;
  CPU.run_flags = 0;
  CPU.nmi_raised = 0;
  MrvSetCPU(0x80, 0x4200);  // recorded $80 now
  EXPECT_EQ(CPU.run_flags & CPU_FLAG_NMI, 0u);
  // Bit 7 rises this time, but the flag in $4210 is gone.
  Reg(0x4200) = 0;
  Reg(0x4210) = 0x02;
  MrvSetCPU(0x80, 0x4200);
  EXPECT_EQ(CPU.run_flags & CPU_FLAG_NMI, 0u);
}

TEST_F(PpuRead, InterruptEnableOrder) {
  // V-IRQ on the current line is raised, then dropped with the other timer sources...
  CPU.scanline = 50;
  PPU.irq_v_position = 50;
  Settings.nmitimen_keeps_irq = 0;
  MrvSetCPU(0x20, 0x4200);
  EXPECT_EQ(PPU.v_irq_enabled, 1);
  EXPECT_EQ(CPU.irq_sources & IRQ_SOURCE_VTIMER, 0);
  EXPECT_EQ(CPU.run_flags & CPU_FLAG_IRQ_PENDING, 0u);
  // ... unless pending timer IRQs are kept.
  MrvSetCPU(0x00, 0x4200);
  Settings.nmitimen_keeps_irq = 1;
  MrvSetCPU(0x20, 0x4200);
  EXPECT_EQ(CPU.irq_sources & IRQ_SOURCE_VTIMER, IRQ_SOURCE_VTIMER);
  EXPECT_NE(CPU.run_flags & CPU_FLAG_IRQ_PENDING, 0u);

  MrvSetCPU(0x30, 0x4200);
  EXPECT_EQ(PPU.h_irq_enabled, 1);
  MrvSetCPU(0x20, 0x4200);
  EXPECT_EQ(PPU.h_irq_enabled, 0);
  // A cycle beyond the end of the line is never reached, which keeps the H timer off.
  EXPECT_EQ(PPU.h_irq_cycle, Settings.cycles_per_line + 1);

  // $4211 reports and acknowledges the timers.
  OpenBus = 0;
  CPU.cycles = Settings.hblank_start_cycle;
  // Bit 7 is the pending timer and bit 6 horizontal blanking. The read clears the first, so the
  // next one gives $40.
  EXPECT_EQ(MrvGetCPU(0x4211), 0xC0);
  EXPECT_EQ(CPU.irq_sources, 0);
  EXPECT_EQ(CPU.run_flags & CPU_FLAG_IRQ_PENDING, 0u);
  EXPECT_EQ(MrvGetCPU(0x4211), 0x40);

  // A V position change landing on the current line raises the IRQ.
  MrvSetCPU(0x20, 0x4200);
  // Line and position are both 50 at the $4200 write, so any IRQ it raised is dropped before the
  // position writes are tested.
  CPU.irq_sources = 0;
  MrvSetCPU(51, 0x4209);
  EXPECT_EQ(CPU.irq_sources, 0);
  CPU.scanline = 0x133;
  // The low byte is already 51 = $33; the ninth bit makes it $133, the current line.
  MrvSetCPU(0x01, 0x420A);
  EXPECT_EQ(PPU.irq_v_position, 0x133);
  EXPECT_EQ(CPU.irq_sources, IRQ_SOURCE_VTIMER);
  MrvSetCPU(0x05, 0x4208);
  MrvSetCPU(0x07, 0x4207);
  EXPECT_EQ(PPU.irq_h_position, 0x107);
}

TEST_F(PpuRead, StatusRegisters) {
  OpenBus = 0xFF;
  Reg(0x4210) = 0x82;
  // Bits 4 to 6 come from the open bus: $82 | $70 = $F2. Reading drops bit 7, which leaves $72.
  EXPECT_EQ(MrvGetCPU(0x4210), 0xF2);
  EXPECT_EQ(MrvGetCPU(0x4210), 0x72);
  MrvSetCPU(0x55, 0x4210);
  EXPECT_EQ(Reg(0x4210), 2);

  struct Case {
    uint32 line;
    int32 cycles;
    uint8 value;
  };
  const Case cases[] = {{0, 0, 0x00},   {100, 1024, 0x40}, {224, 0, 0x00},
                        {225, 0, 0x81}, {227, 0, 0x81},    {228, 1100, 0xC0}};
  for (const Case &c : cases) {
    CPU.scanline = c.line;
    CPU.cycles = c.cycles;
    EXPECT_EQ(MrvGetCPU(0x4212), c.value) << c.line;
  }
  MrvSetCPU(0x12, 0x4212);  // not recorded
  MrvSetCPU(0x12, 0x421F);
  EXPECT_EQ(Reg(0x421F), 0);
}

TEST_F(PpuRead, HdmaEnableAndFastRom) {
  MrvSetCPU(0x0F, 0x420C);
  EXPECT_EQ(IPPU.hdma_channels, 0x0F);
  Settings.no_hdma = 1;
  MrvSetCPU(0x0F, 0x420C);
  EXPECT_EQ(IPPU.hdma_channels, 0);
  EXPECT_EQ(Reg(0x420C), 0);

  CPU.fastrom_cycles = 8;
  MrvSetCPU(0x01, 0x420D);
  EXPECT_EQ(CPU.fastrom_cycles, 6);
  // 99 is a marker that survives only if the write leaves the speed alone.
  CPU.fastrom_cycles = 99;
  MrvSetCPU(0x03, 0x420D);  // bit 0 unchanged
  EXPECT_EQ(CPU.fastrom_cycles, 99);
  MrvSetCPU(0x00, 0x420D);
  EXPECT_EQ(CPU.fastrom_cycles, 8);
}

TEST_F(PpuRead, DmaChannelRegisters) {
  // The pointer is a marker too: the control byte write must keep it, while the A address and bank
  // writes that follow must leave it null.
  HDMAMemPointers[5] = Memory.work_ram;
  MrvSetCPU(0xDB, 0x4350);  // 1101 1011
  EXPECT_EQ(DMA[5].b_to_a, 1);
  EXPECT_EQ(DMA[5].hdma_indirect, 1);
  EXPECT_EQ(DMA[5].a_decrement, 1);
  EXPECT_EQ(DMA[5].a_fixed, 1);
  EXPECT_EQ(DMA[5].transfer_mode, 3);
  EXPECT_EQ(HDMAMemPointers[5], Memory.work_ram);
  MrvSetCPU(0x18, 0x4351);
  MrvSetCPU(0x34, 0x4352);
  MrvSetCPU(0x12, 0x4353);
  MrvSetCPU(0x7E, 0x4354);
  EXPECT_EQ(HDMAMemPointers[5], nullptr);
  // $4355-$4356 fill two fields at once, the DMA byte count and the HDMA indirect address.
  MrvSetCPU(0x78, 0x4355);
  MrvSetCPU(0x56, 0x4356);
  MrvSetCPU(0x7F, 0x4357);
  MrvSetCPU(0xBC, 0x4358);
  MrvSetCPU(0x9A, 0x4359);
  // Bits 0 to 6 are the line count, and a clear bit 7 sets first_line_only.
  MrvSetCPU(0x85, 0x435A);
  EXPECT_EQ(DMA[5].b_address, 0x18);
  EXPECT_EQ(DMA[5].a_address, 0x1234);
  EXPECT_EQ(DMA[5].a_bank, 0x7E);
  EXPECT_EQ(DMA[5].byte_count, 0x5678);
  EXPECT_EQ(DMA[5].indirect_address, 0x5678);
  EXPECT_EQ(DMA[5].indirect_bank, 0x7F);
  EXPECT_EQ(DMA[5].table_address, 0x9ABC);
  EXPECT_EQ(DMA[5].line_count, 5);
  EXPECT_EQ(DMA[5].first_line_only, 0);
  MrvSetCPU(0x05, 0x435A);
  EXPECT_EQ(DMA[5].first_line_only, 1);

  EXPECT_EQ(MrvGetCPU(0x4353), 0x12);
  DMA[5].indirect_bank = 0x44;
  EXPECT_EQ(MrvGetCPU(0x4357), 0x44);
  DMA[5].line_count = 0x21;
  EXPECT_EQ(MrvGetCPU(0x435A), 0x05);
  // $20 is the bit of channel 5. While it is off, $435A returns the last byte written; once it is
  // on, the live line count.
  IPPU.hdma_channels = 0x20;
  EXPECT_EQ(MrvGetCPU(0x435A), 0x21);
  MrvSetCPU(0x66, 0x435B);
  EXPECT_EQ(MrvGetCPU(0x435F), 0x66);
}

TEST_F(PpuRead, CpuSideAccessCostAndStrobe) {
  // The two accesses in $4000-$41FF cost six cycles each; the $4200 read adds nothing.
  CPU.cycles = 100;
  MrvGetCPU(0x4016);
  MrvSetCPU(0x00, 0x4100);
  EXPECT_EQ(CPU.cycles, 112);
  MrvGetCPU(0x4200);
  EXPECT_EQ(CPU.cycles, 112);

  PPU.serial_pos_port1 = 9;
  PPU.serial_pos_port2 = 9;
  PPU.serial_pos_multitap = 9;
  MrvSetCPU(0x01, 0x4016);
  EXPECT_EQ(PPU.serial_pos_port1, 0);
  EXPECT_EQ(PPU.serial_pos_port2, 0);
  EXPECT_EQ(PPU.serial_pos_multitap, 0);
  PPU.serial_pos_port1 = 9;
  MrvSetCPU(0x01, 0x4016);  // no rising edge
  EXPECT_EQ(PPU.serial_pos_port1, 9);
}

}  // namespace
