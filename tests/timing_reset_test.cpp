// Power-on and soft reset: memories, CPU registers and run state, what survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/cpu.h"
#include "core/cpu_instructions.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "sound/apu.h"
#include "tests/support/timing_rig.h"

namespace {

using mrvtest::TimingRig;

// Scrambles the machine's memories, registers and event state, resets it, and checks what returns
// to its starting value and what survives. Two tests share one path: Disturb, a power-on or soft
// reset, then ExpectCpuAtPowerOn, whose kept values are those Disturb wrote, so the order matters.
// They differ in work RAM, which power-on refills and a soft reset keeps. The last test runs the
// main loop to show that a set stop flag does not hold back a reset CPU.
class ResetTest : public TimingRig {
 protected:
  // A machine in the middle of something: odd registers, pending interrupts, a WAI.
  static void Disturb() {
    // The fill bytes differ from what power-on leaves: work RAM must go from 0xAA to 0x55, video
    // RAM from 0x77 to 0.
    std::memset(Memory.work_ram, 0xAA, CMemory::WORK_RAM_SIZE);
    std::memset(Memory.vram, 0x77, CMemory::VRAM_SIZE);
    std::memset(Memory.register_image, 0xC5, 0x8000);
    Registers.accumulator = 0x1234;
    Registers.index_x = 0xABCD;
    Registers.index_y = 0x5678;
    // Bits 0x30 and 0x100 are clear: 16-bit accumulator and index registers in native mode, the
    // opposite of the reset state.
    Registers.processor_status = 0x00CF;
    Registers.stack_pointer = 0x0123;
    Registers.direct_page = 0x4400;
    Registers.data_bank = 0x7E;
    Registers.program_bank = 0x12;
    // The shifted copies are the bank registers moved up 16 bits and must agree with them: 0x12
    // gives 0x120000.
    ICPU.program_bank_shifted = 0x120000;
    ICPU.data_bank_shifted = 0x7E0000;
    ICPU.carry_flag = ICPU.overflow_flag = 1;
    ICPU.negative_byte = 0x80;
    ICPU.nonzero_result = 0;
    ICPU.cpu_running = 0;
    CPU.run_flags = CPU_FLAG_STOPPED | CPU_FLAG_NMI | CPU_FLAG_IRQ_PENDING | CPU_FLAG_SCAN_KEYS;
    CPU.in_wai = 1;
    CPU.in_dma = 1;
    CPU.nmi_countdown = 2;
    CPU.irq_countdown = 1;
    CPU.irq_sources = IRQ_SOURCE_VTIMER;
    CPU.nmi_raised = 1;
    CPU.scanline = 100;
    CPU.cycles = 777;
    CPU.next_event = 1368;
    CPU.next_event_kind = EVENT_HBLANK_END;
    CPU.brk_seen = 1;
    CPU.sram_dirty = 1;
    CPU.sram_save_countdown = 50;
    CPU.fastrom_cycles = 6;
    CPU.nmi_delay = 25;
    CPU.mode2_retry_done = 1;
    Settings.paused = 1;
  }

  static void ExpectCpuAtPowerOn() {
    // 0x0134 is emulation mode (0x100) with 8-bit accumulator (0x20), 8-bit index registers (0x10)
    // and interrupts disabled (0x04).
    EXPECT_EQ(Registers.processor_status, 0x0134);
    EXPECT_EQ(Registers.stack_pointer, 0x01FF);
    EXPECT_EQ(Registers.direct_page, 0);
    EXPECT_EQ(Registers.data_bank, 0);
    EXPECT_EQ(Registers.program_bank, 0);
    EXPECT_EQ(Registers.program_counter, kResetVector);
    EXPECT_EQ(Registers.accumulator, 0x1234);
    // 8-bit index registers have no high byte, so 0xABCD becomes 0x00CD, while the accumulator
    // keeps both of its bytes.
    EXPECT_EQ(Registers.index_x, 0x00CD);
    EXPECT_EQ(Registers.index_y, 0x0078);
    EXPECT_EQ(ICPU.program_bank_shifted, 0u);
    EXPECT_EQ(ICPU.data_bank_shifted, 0u);
    EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1);
    EXPECT_EQ(ICPU.cpu_running, 1);
    EXPECT_EQ(ICPU.nonzero_result, 1);
    EXPECT_EQ(ICPU.negative_byte, 0);
    EXPECT_EQ(ICPU.carry_flag, 0);
    EXPECT_EQ(ICPU.overflow_flag, 0);

    // Of the four flags Disturb set, the pending NMI, IRQ and key scan go and the stop flag stays.
    EXPECT_EQ(CPU.run_flags, uint32(CPU_FLAG_STOPPED));
    EXPECT_EQ(CPU.in_wai, 0);
    EXPECT_EQ(CPU.in_dma, 0);
    EXPECT_EQ(CPU.irq_sources, 0);
    EXPECT_EQ(CPU.nmi_raised, 0);
    EXPECT_EQ(CPU.nmi_countdown, 0);
    EXPECT_EQ(CPU.irq_countdown, 0);
    EXPECT_EQ(CPU.brk_seen, 0);
    EXPECT_EQ(CPU.sram_dirty, 0);
    EXPECT_EQ(CPU.sram_save_countdown, 0);
    EXPECT_EQ(CPU.fastrom_cycles, 8);
    // Line 0 with H-blank start pending.
    EXPECT_EQ(CPU.scanline, 0u);
    EXPECT_EQ(CPU.cycles, 0);
    EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_START);
    EXPECT_EQ(CPU.next_event, Settings.hblank_start_cycle);
    // The code pointer at the reset vector, fetched at the block's cost.
    EXPECT_EQ(CPU.pc_ptr, Code() + (kResetVector - 0x8000));
    EXPECT_EQ(MrvPCOf(CPU.pc_ptr), kResetVector);
    EXPECT_EQ(CPU.fetch_cycles, 8);
    EXPECT_EQ(CPU.fetch_cycles_word, 16);
    // Per cartridge: kept.
    EXPECT_EQ(CPU.nmi_delay, 25);
    EXPECT_EQ(CPU.mode2_retry_done, 1);
    EXPECT_EQ(Settings.paused, 0);
  }
};

TEST_F(ResetTest, PowerOnClearsMemoriesAndStartsTheCpuAtTheVector) {
  Disturb();
  MrvReset();
  ExpectCpuAtPowerOn();
  EXPECT_TRUE(std::all_of(Memory.work_ram, Memory.work_ram + CMemory::WORK_RAM_SIZE,
                          [](uint8 b) { return b == 0x55; }));
  EXPECT_TRUE(std::all_of(Memory.vram, Memory.vram + CMemory::VRAM_SIZE,
                          [](uint8 b) { return b == 0; }));
  // Nothing of the old register image survives; the channel registers are at power-on.
  for (uint32 a = 0; a < 0x8000; a++) ASSERT_NE(Memory.register_image[a], 0xC5) << a;
  // Channel registers lie 16 bytes apart, so channel 7 starts at 0x4370. Transfer mode 7 is the
  // low three bits of 0xFF: decoded state and image agree.
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(Memory.register_image[0x4300 + 16 * x], 0xFF);
    EXPECT_EQ(DMA[x].transfer_mode, 7);
  }
}

TEST_F(ResetTest, SoftResetKeepsWorkRam) {
  Disturb();
  Memory.work_ram[0x1234] = 0x42;
  MrvSoftReset();
  ExpectCpuAtPowerOn();
  EXPECT_EQ(Memory.work_ram[0x1234], 0x42);
  EXPECT_EQ(Memory.work_ram[0], 0xAA);
  EXPECT_TRUE(std::all_of(Memory.vram, Memory.vram + CMemory::VRAM_SIZE,
                          [](uint8 b) { return b == 0; }));
}

TEST_F(ResetTest, StoppedCpuRunsAgainFromTheVector) {
  UseLoggingInstructions(3);
  MrvMainLoop();
  CPU.run_flags |= CPU_FLAG_STOPPED;
  MrvReset();
  IAPU.executing = 0;
  UseLoggingInstructions(3);
  MrvMainLoop();
  ASSERT_EQ(Log().size(), 3u);
  EXPECT_EQ(Log()[0].pc, kResetVector);
  // The flag outlives both the reset and the run, so restarting does not depend on clearing it.
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_STOPPED);
}

}  // namespace
