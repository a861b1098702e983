// The frame loop: interrupt latency counted in instructions, WAI, the IRQ line held by its
// sources, and what the loop leaves behind when the frame ends.
#include <gtest/gtest.h>

#include "core/cpu.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "tests/support/timing_rig.h"
#include "tools/headless/headless.h"

namespace {

using mrvtest::LoggedInstruction;
using mrvtest::TimingRig;

class LoopTest : public TimingRig {
 protected:
  // Index of the first logged instruction at pc, or -1.
  static int FirstAt(uint16 pc) {
    const auto &log = Log();
    for (size_t i = 0; i < log.size(); i++)
      if (log[i].pc == pc) return static_cast<int>(i);
    return -1;
  }
  static int CountAt(uint16 pc) {
    int n = 0;
    for (const auto &e : Log()) n += e.pc == pc;
    return n;
  }
  // The return address an emulation-mode interrupt entry pushed (S was $01FF).
  static uint16 PushedPC() {
    return static_cast<uint16>(Memory.work_ram[0x1FE] | (Memory.work_ram[0x1FF] << 8));
  }
};

TEST_F(LoopTest, NmiIsTakenAfterItsDelayInInstructions) {
  for (int32 delay : {4, 25}) {
    SCOPED_TRACE(delay);
    MrvReset();
    IAPU.executing = 0;
    CPU.nmi_delay = delay;
    Memory.register_image[0x4200] = 0x80;
    UseLoggingInstructions(60);
    // The line end that starts V-blank falls due after the first instruction.
    CPU.scanline = 224;
    CPU.next_event_kind = EVENT_HBLANK_END;
    CPU.next_event = Settings.cycles_per_line;
    CPU.cycles = Settings.cycles_per_line - 10;
    MrvMainLoop();
    ASSERT_EQ(Log()[0].scanline, 224u);
    ASSERT_EQ(Log()[1].scanline, 225u);
    // Raised after instruction 0: delay - 1 instructions run, then the handler's first.
    EXPECT_EQ(FirstAt(kNmiHandler), delay);
    EXPECT_EQ(Log()[delay].s, 0x01FC);
    EXPECT_EQ(Log()[delay - 1].s, 0x01FF);
    EXPECT_EQ(PushedPC(), kResetVector + delay);
    EXPECT_FALSE(CPU.run_flags & CPU_FLAG_NMI);
  }
}

TEST_F(LoopTest, NmiStillCountingAtLineOneIsDropped) {
  CPU.nmi_delay = 25;
  Memory.register_image[0x4200] = 0x80;
  UseLoggingInstructions(40);
  // V-blank starts, and a long DMA-like jump of the clock reaches line 1 within the delay.
  CPU.scanline = 224;
  CPU.next_event_kind = EVENT_HBLANK_END;
  CPU.next_event = Settings.cycles_per_line;
  CPU.cycles = Settings.cycles_per_line - 10;
  OnInstruction([](size_t n) {
    if (n == 3) {
      CPU.scanline = 0;
      CPU.next_event_kind = EVENT_HBLANK_END;
      CPU.next_event = Settings.cycles_per_line;
      CPU.cycles = Settings.cycles_per_line;
    }
  });
  MrvMainLoop();
  EXPECT_EQ(FirstAt(kNmiHandler), -1);
  EXPECT_FALSE(CPU.run_flags & CPU_FLAG_NMI);
}

TEST_F(LoopTest, IrqIsTakenBeforeTheFourthInstructionAfterItIsRaised) {
  Poke(kResetVector, 0x58);  // CLI
  NoEvents();
  UseLoggingInstructions(20);
  OnInstruction([](size_t n) {
    if (n == 2) MrvSetIRQ(IRQ_SOURCE_SA1);
  });
  MrvMainLoop();
  // Raised in instruction 2; instructions 3, 4 and 5 run, then the entry.
  EXPECT_EQ(FirstAt(kIrqHandler), 6);
  EXPECT_EQ(PushedPC(), kResetVector + 6);
}

TEST_F(LoopTest, MaskedIrqWaitsAndRunsOneInstructionAfterCli) {
  // I is set from reset; CLI at $8008.
  Poke(0x8008, 0x58);
  NoEvents();
  UseLoggingInstructions(20);
  OnInstruction([](size_t n) {
    if (n == 0) MrvSetIRQ(IRQ_SOURCE_SA1);
  });
  MrvMainLoop();
  EXPECT_EQ(CPU.irq_countdown, 0);
  // CLI is instruction 8; instruction 9 runs, then the entry.
  EXPECT_EQ(FirstAt(kIrqHandler), 10);
  EXPECT_EQ(PushedPC(), 0x800A);
}

TEST_F(LoopTest, IrqEndsWaitAndIsTakenAtOnce) {
  Poke(kResetVector, 0x58);      // CLI
  Poke(kResetVector + 1, 0xCB);  // WAI
  NoEvents();
  UseLoggingInstructions(30);
  OnInstruction([](size_t n) {
    if (n == 10) MrvSetIRQ(IRQ_SOURCE_SA1);
  });
  MrvMainLoop();
  // The WAI runs over and over until the IRQ; the handler comes next, returning after WAI.
  EXPECT_EQ(CountAt(kResetVector + 1), 10);
  EXPECT_EQ(FirstAt(kIrqHandler), 11);
  EXPECT_EQ(PushedPC(), kResetVector + 2);
}

TEST_F(LoopTest, MaskedIrqEndsWaitAndExecutionContinues) {
  Poke(kResetVector, 0xCB);  // WAI with I set
  NoEvents();
  UseLoggingInstructions(30);
  OnInstruction([](size_t n) {
    if (n == 5) MrvSetIRQ(IRQ_SOURCE_SA1);
  });
  MrvMainLoop();
  EXPECT_EQ(CountAt(kResetVector), 6);
  EXPECT_EQ(Log()[6].pc, kResetVector + 1);
  EXPECT_EQ(FirstAt(kIrqHandler), -1);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
}

TEST_F(LoopTest, NmiEndsWait) {
  Poke(kResetVector, 0xCB);
  NoEvents();
  UseLoggingInstructions(30);
  OnInstruction([](size_t n) {
    if (n == 5) {
      CPU.run_flags |= CPU_FLAG_NMI;
      CPU.nmi_countdown = 1;
    }
  });
  MrvMainLoop();
  EXPECT_EQ(FirstAt(kNmiHandler), 6);
  EXPECT_EQ(PushedPC(), kResetVector + 1);
  EXPECT_EQ(CPU.in_wai, 0);
}

TEST_F(LoopTest, UnacknowledgedSourceIsTakenAgainWheneverIIsClear) {
  Poke(kResetVector, 0x58);  // CLI
  Poke(kIrqHandler, 0x58);   // the handler clears I straight away
  NoEvents();
  UseLoggingInstructions(12);
  OnInstruction([](size_t n) {
    if (n == 0) MrvSetIRQ(IRQ_SOURCE_SA1);
  });
  MrvMainLoop();
  // Entry before instruction 4, then again after each CLI in the handler.
  EXPECT_EQ(FirstAt(kIrqHandler), 4);
  EXPECT_EQ(CountAt(kIrqHandler), 8);
  EXPECT_EQ(Log()[5].pc, kIrqHandler);
  EXPECT_EQ(Log()[5].s, Log()[4].s - 3);
}

TEST_F(LoopTest, NoIrqSettingDropsThePendingIrqButStillEndsWait) {
  Settings.no_irq = 1;
  Poke(kResetVector, 0x58);
  Poke(kResetVector + 1, 0xCB);
  NoEvents();
  UseLoggingInstructions(20);
  OnInstruction([](size_t n) {
    if (n == 4) MrvSetIRQ(IRQ_SOURCE_SA1);
  });
  MrvMainLoop();
  EXPECT_EQ(FirstAt(kIrqHandler), -1);
  EXPECT_EQ(Log()[5].pc, kResetVector + 2);
  EXPECT_FALSE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
  EXPECT_EQ(CPU.irq_sources, IRQ_SOURCE_SA1);
}

TEST_F(LoopTest, OneEventPerInstructionAndTheFrameEndPacksTheRegisters) {
  // Two events due at once: the second waits for the next instruction.
  CPU.next_event_kind = EVENT_HBLANK_START;
  CPU.next_event = 10;
  PPU.h_irq_enabled = 0;
  UseLoggingInstructions(5);
  ICPU.carry_flag = 1;
  ICPU.nonzero_result = 0;
  MrvMainLoop();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_END);
  EXPECT_EQ(CPU.scanline, 0u);
  EXPECT_EQ(Registers.program_counter, kResetVector + 5);
  EXPECT_EQ(Registers.processor_status, 0x0134 | CARRY_FLAG | ZERO_FLAG);
  EXPECT_EQ(CPU.cycles, 5 * (8 + 6));
  EXPECT_FALSE(CPU.run_flags & CPU_FLAG_SCAN_KEYS);
}

TEST_F(LoopTest, WholeFrameReturnsOnceAtTheWrapAndTheNextCallContinues) {
  UseLoggingInstructions(1000000);
  MrvMainLoop();
  const size_t first = Log().size();
  EXPECT_EQ(CPU.scanline, 0u);
  // 262 lines of 1368 cycles at 14 cycles per instruction.
  EXPECT_NEAR(static_cast<double>(first), 262.0 * 1368 / 14, 3);
  EXPECT_EQ(Log().back().scanline, 261u);
  MrvMainLoop();
  EXPECT_NEAR(static_cast<double>(Log().size() - first), 262.0 * 1368 / 14, 3);
  EXPECT_EQ(Log()[first].scanline, 0u);
}

TEST_F(LoopTest, SuperFXCartridgeHittingBrkIsReorderedOnce) {
  auto messages = [] {
    size_t n = 0;
    for (const auto &m : headless::Messages()) n += m.find("interleaved") != std::string::npos;
    return n;
  };
  const size_t before = messages();
  Settings.has_superfx = 1;
  CPU.brk_seen = 1;
  CPU.mode2_retry_done = 0;
  UseLoggingInstructions(1);
  MrvMainLoop();
  EXPECT_EQ(CPU.mode2_retry_done, 1);
  EXPECT_EQ(CPU.brk_seen, 0);
  EXPECT_EQ(messages(), before + 1);

  // A later BRK on the same cartridge is not taken as a sign again.
  Settings.has_superfx = 1;
  CPU.brk_seen = 1;
  IAPU.executing = 0;
  UseLoggingInstructions(1);
  MrvMainLoop();
  EXPECT_EQ(CPU.brk_seen, 1);
  EXPECT_EQ(messages(), before + 1);
}

}  // namespace
