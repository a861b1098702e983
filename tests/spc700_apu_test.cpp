// The sound unit's memory, I/O registers, timers, boot program and catch-up execution.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "sound/spc700.h"

namespace {

constexpr int32 kLine = 1368;

class spc700Apu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Memory.Init());  // the register image behind $2140-$217F
    ASSERT_TRUE(MrvInitAPU());
    Settings.sound_cpu_at_reset = 1;
    Settings.speed_hacks_active = 0;
    ICPU.cpu_running = 1;
    IAPU.cycle_scale = 21;
    MrvResetAPU();
    CPU.cycles = 0;
    CPU.next_event = kLine;
    line_ = 0;
  }
  void TearDown() override {
    MrvDeinitAPU();
    Memory.Deinit();
  }

  // Places a program at `at` and starts the sound CPU there.
  void Load(uint16 at, std::vector<uint8> code) {
    for (size_t i = 0; i < code.size(); i++) IAPU.ram[(at + i) & 0xFFFF] = code[i];
    IAPU.pc_ptr = IAPU.ram + at;
  }
  // Runs exactly one instruction the way the main loop does.
  int32 Step() {
    int32 before = APU.cycles;
    MrvAPUStep();
    return APU.cycles - before;
  }
  // The main CPU's view: n scan lines of catch-up, with the line-end timer clock.
  void RunLines(int n) {
    for (int i = 0; i < n; i++) {
      for (CPU.cycles = 0; CPU.cycles < kLine; CPU.cycles += 8) MrvAPUExecute();
      CPU.cycles -= kLine;
      MrvAPULineEnd(kLine);
      line_ = (line_ + 1) % 262;
      MrvAPUTimerClock(line_);
    }
  }
  // Runs lines until cond holds; false after `limit` lines.
  bool RunUntil(const std::function<bool()> &cond, int limit = 2000) {
    for (int i = 0; i < limit; i++) {
      if (cond()) return true;
      RunLines(1);
    }
    return cond();
  }
  // The main CPU's side of the ports, through its register handlers.
  uint8 MainRead(int port) { return MrvGetPPU(static_cast<uint16>(0x2140 + port)); }
  void MainWrite(int port, uint8 v) { MrvSetPPU(v, static_cast<uint16>(0x2140 + port)); }

  int32 line_ = 0;
};

TEST_F(spc700Apu, ResetLeavesTheDocumentedState) {
  EXPECT_EQ(IAPU.ram[0x0000], 0x00);
  EXPECT_EQ(IAPU.ram[0x001F], 0x00);
  EXPECT_EQ(IAPU.ram[0x0020], 0xFF);
  EXPECT_EQ(IAPU.ram[0x0040], 0x00);
  EXPECT_EQ(IAPU.ram[0xFFBF], 0xFF);
  for (uint32 a = 0; a < 0xFFC0; a++) {  // the whole fill: 32 bytes of $00, 32 of $FF in turn
    if (a != 0xF1) {
      ASSERT_EQ(IAPU.ram[a], (a & 0x20) ? 0xFF : 0x00) << "at " << a;
    }
  }
  EXPECT_EQ(IAPU.ram[0xF1], 0x80);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0xFFC0);
  EXPECT_EQ(std::memcmp(IAPU.ram + 0xFFC0, APUROM, 64), 0);
  EXPECT_EQ(std::memcmp(APU.ram_under_rom, APUROM, 64), 0);
  EXPECT_EQ(std::memcmp(IAPU.shadow_ram, IAPU.ram, 0xF0), 0);
  EXPECT_EQ(std::memcmp(IAPU.shadow_ram + 0x100, IAPU.ram + 0x100, 0xFEC0), 0);
  EXPECT_EQ(IAPU.shadow_ram[0xFFE0], 0xFF);  // the fill, copied before the ROM went in
  EXPECT_EQ(APU.boot_rom_mapped, 1);
  EXPECT_EQ(APURegisters.sp, 0xFF);
  EXPECT_EQ(IAPU.direct_page, IAPU.ram);
  EXPECT_EQ(IAPU.executing, 1);
  EXPECT_EQ(APU.dsp_regs[0x6C], 0x60);
  EXPECT_EQ(IAPU.taken_branch_cycles, 42);
  EXPECT_EQ(MrvAPUCycles[0x00], 42);   // NOP
  EXPECT_EQ(MrvAPUCycles[0x9E], 252);  // DIV
  MrvAPUPackStatus();
  EXPECT_EQ(APURegisters.psw & 0x02, 0);  // Z clear after reset
  EXPECT_EQ(APUROM[62], 0xC0);
  EXPECT_EQ(APUROM[63], 0xFF);
}

TEST(spc700Tables, EveryOpcodeHasAHandlerAndACost) {
  for (int op = 0; op < 256; op++) {
    EXPECT_NE(MrvApuOpcodes[op], nullptr) << op;
    EXPECT_GT(MrvAPUCycleLengths[op], 0) << op;
  }
  EXPECT_EQ(MrvAPUCycleLengths[0x9E], 12);
  EXPECT_EQ(MrvAPUCycleLengths[0xCF], 9);
}

TEST_F(spc700Apu, InitAndDeinitAreSafeToRepeat) {
  MrvDeinitAPU();
  MrvDeinitAPU();
  EXPECT_EQ(IAPU.ram, nullptr);
  EXPECT_EQ(IAPU.shadow_ram, nullptr);
  EXPECT_EQ(IAPU.sample_cache, nullptr);
  ASSERT_TRUE(MrvInitAPU());
  MrvResetAPU();
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0xFFC0);
}

TEST_F(spc700Apu, BootRomOverlay) {
  MrvAPUSetByte(0x12, 0xFFC0);
  EXPECT_EQ(APU.ram_under_rom[0], 0x12);
  EXPECT_EQ(MrvAPUGetByte(0xFFC0), APUROM[0]);
  MrvAPUSetByte(0x00, 0x00F1);  // unmap
  EXPECT_EQ(APU.boot_rom_mapped, 0);
  EXPECT_EQ(MrvAPUGetByte(0xFFC0), 0x12);
  MrvAPUSetByte(0x34, 0xFFC1);  // unmapped: RAM and the copy both change
  EXPECT_EQ(MrvAPUGetByte(0xFFC1), 0x34);
  EXPECT_EQ(APU.ram_under_rom[1], 0x34);
  MrvAPUSetByte(0x80, 0x00F1);  // map again
  EXPECT_EQ(MrvAPUGetByte(0xFFC0), APUROM[0]);
  EXPECT_EQ(MrvAPUGetByte(0xFFC1), APUROM[1]);
  MrvAPUSetByte(0x00, 0x00F1);
  EXPECT_EQ(MrvAPUGetByte(0xFFC1), 0x34);
  EXPECT_EQ(IAPU.ram[0xF1], 0x00);
}

TEST_F(spc700Apu, ControlRegisterTimersAndPortClears) {
  IAPU.ram[0xFA] = 10;
  MrvSetAPUControl(0x01);
  EXPECT_EQ(APU.timer_on[0], 1);
  EXPECT_EQ(APU.timer_target[0], 10);
  APU.timer_ticks[0] = 5;
  IAPU.ram[0xFD] = 3;
  MrvSetAPUControl(0x01);  // already running: keeps ticks and counter
  EXPECT_EQ(APU.timer_ticks[0], 5);
  EXPECT_EQ(IAPU.ram[0xFD], 3);
  MrvSetAPUControl(0x00);
  EXPECT_EQ(APU.timer_on[0], 0);
  MrvSetAPUControl(0x01);  // restart clears them
  EXPECT_EQ(APU.timer_ticks[0], 0);
  EXPECT_EQ(IAPU.ram[0xFD], 0);

  for (int p = 0; p < 4; p++) MainWrite(p, static_cast<uint8>(0x11 * (p + 1)));
  MrvSetAPUControl(0x10);
  EXPECT_EQ(IAPU.ram[0xF4], 0);
  EXPECT_EQ(IAPU.ram[0xF5], 0);
  EXPECT_EQ(IAPU.ram[0xF6], 0x33);
  MrvSetAPUControl(0x20);
  EXPECT_EQ(IAPU.ram[0xF6], 0);
  EXPECT_EQ(IAPU.ram[0xF7], 0);
}

TEST_F(spc700Apu, RegisterRulesTable) {
  // $FD reads clear; writes are ignored.
  IAPU.ram[0xFD] = 7;
  EXPECT_EQ(MrvAPUGetByte(0x00FD), 7);
  EXPECT_EQ(MrvAPUGetByte(0x00FD), 0);
  MrvAPUSetByte(5, 0x00FD);
  EXPECT_EQ(IAPU.ram[0xFD], 0);
  // $FA = 0 is a period of 256; the write does not touch ticks or the set flag.
  APU.timer_ticks[0] = 9;
  MrvAPUSetByte(0, 0x00FA);
  EXPECT_EQ(APU.timer_target[0], 256);
  EXPECT_EQ(APU.timer_ticks[0], 9);
  EXPECT_EQ(APU.timer_target_set[0], 0);
  MrvSetAPUTimer(0x00FB, 0);
  EXPECT_EQ(APU.timer_target[1], 256);
  EXPECT_EQ(APU.timer_target_set[1], 1);
  // $F4: the sound CPU's write goes to the main CPU only.
  MainWrite(0, 0x5A);
  MrvAPUSetByte(0xA5, 0x00F4);
  EXPECT_EQ(MrvAPUGetByte(0x00F4), 0x5A);
  EXPECT_EQ(MainRead(0), 0xA5);
  // $F3 reaches the DSP, RAM $F3 stays.
  IAPU.ram[0xF3] = 0x77;
  MrvAPUSetByte(0x0C, 0x00F2);
  MrvAPUSetByte(0x42, 0x00F3);
  EXPECT_EQ(APU.dsp_regs[0x0C], 0x42);
  EXPECT_EQ(IAPU.ram[0xF3], 0x77);
  EXPECT_EQ(MrvAPUGetByte(0x00F3), 0x42);
  // Direct page 1: offset $F4 is plain RAM $01F4.
  IAPU.direct_page = IAPU.ram + 0x100;
  MrvAPUSetByteZ(0x99, 0xF4);
  EXPECT_EQ(IAPU.ram[0x1F4], 0x99);
  EXPECT_EQ(MrvAPUGetByteZ(0xF4), 0x99);
  EXPECT_EQ(APU.out_ports[0], 0xA5);
  IAPU.direct_page = IAPU.ram;
  EXPECT_EQ(MrvAPUGetByteZ(0xF4), 0x5A);
}

TEST_F(spc700Apu, TimerRatesAndWraps) {
  IAPU.ram[0xFA] = 2;    // timer 0: one period every 4 lines
  IAPU.ram[0xFC] = 8;    // timer 2: one period every 2 lines
  MrvSetAPUControl(0x05);
  line_ = 0;
  for (int i = 0; i < 8; i++) {
    line_++;
    MrvAPUTimerClock(line_);
  }
  EXPECT_EQ(IAPU.ram[0xFD], 2);
  EXPECT_EQ(IAPU.ram[0xFF], 4);
  EXPECT_EQ(IAPU.ram[0xFE], 0xFF);  // timer 1 never started: still the reset fill
  // The 4-bit counter wraps at 16.
  for (int i = 0; i < 24; i++) {
    line_++;
    MrvAPUTimerClock(line_);
  }
  EXPECT_EQ(IAPU.ram[0xFF], 0);
  EXPECT_EQ(IAPU.ram[0xFD], 8);
  // Timer 2 with a period shorter than its step counts twice in one line.
  MrvSetAPUControl(0x00);
  IAPU.ram[0xFC] = 1;
  MrvSetAPUControl(0x04);
  MrvAPUTimerClock(1);
  EXPECT_EQ(IAPU.ram[0xFF], 4);
}

// A saved state can bring a running timer with target 0; it counts as 256, never spins.
TEST_F(spc700Apu, RunningTimerWithZeroTargetCountsAs256) {
  for (int n = 0; n < 3; n++) {
    APU.timer_on[n] = 1;
    APU.timer_target[n] = 0;
    APU.timer_ticks[n] = 0;
    IAPU.ram[0xFD + n] = 0;
  }
  for (int line = 1; line <= 512; line++) MrvAPUTimerClock(line);
  EXPECT_EQ(IAPU.ram[0xFF], 8);  // 512 lines x 4 ticks / 256
  EXPECT_EQ(IAPU.ram[0xFD], 1);  // 256 odd lines / 256
  EXPECT_EQ(IAPU.ram[0xFE], 1);
}

TEST_F(spc700Apu, TimerPeriodWakesSleepingCpu) {
  // SLEEP, then INC A. A timer period resumes at the INC.
  Load(0x0200, {0xEF, 0xBC, 0x2F, 0xFE});
  Step();
  EXPECT_EQ(IAPU.executing, 0);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0201);
  RunLines(3);
  EXPECT_EQ(APURegisters.a, 0);
  EXPECT_EQ(APU.cycles, 0);  // a stopped sound CPU's clock stays at the line start
  IAPU.ram[0xFC] = 1;
  MrvSetAPUControl(0x04);
  RunLines(2);  // the period at the first line end wakes it; the next line runs it
  EXPECT_EQ(APURegisters.a, 1);
}

TEST_F(spc700Apu, CostsAndBranchCycles) {
  Load(0x0200, {0x00});
  EXPECT_EQ(Step(), 42);
  Load(0x0200, {0x2F, 0x10});  // BRA
  EXPECT_EQ(Step(), 84);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0212);
  IAPU.zero_neg = 0;  // Z set: BNE not taken
  Load(0x0200, {0xD0, 0xFE});
  EXPECT_EQ(Step(), 42);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0202);
  IAPU.zero_neg = 1;
  Load(0x0200, {0xD0, 0xFE});
  EXPECT_EQ(Step(), 84);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0200);
}

struct FlagCase {
  const char *name;
  std::vector<uint8> code;
  uint8 a, x, y, psw;
  uint8 want_a, want_y, want_psw_mask, want_psw;
};

TEST_F(spc700Apu, InstructionEdgeCases) {
  const FlagCase cases[] = {
      // ADC A,#8 with A=8, C=0: half carry out of bit 3.
      {"adc-half", {0x88, 0x08}, 0x08, 0, 0, 0x00, 0x10, 0, 0x09, 0x08},
      // SBC A,#1 with A=$10, C=1: a borrow from bit 4 clears H.
      {"sbc-half", {0xA8, 0x01}, 0x10, 0, 0, 0x09, 0x0F, 0, 0x09, 0x01},
      // DIV by zero.
      {"div-zero", {0x9E}, 0x34, 0, 0x12, 0x00, 0xFF, 0xFF, 0x40, 0x40},
      // DAS with A=0, C=1, H=0: low step, then neither > $9F nor C clear.
      {"das", {0xBE}, 0x00, 0, 0, 0x01, 0x9A, 0, 0x01, 0x00},
      // CMP keeps V and H.
      {"cmp-keeps-vh", {0x68, 0x01}, 0x01, 0, 0, 0x48, 0x01, 0, 0x4B, 0x4B},
      // MUL: Z from the whole of YA.
      {"mul", {0xCF}, 0x00, 0, 0x05, 0x00, 0x00, 0x00, 0x82, 0x02},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Load(0x0200, c.code);
    APURegisters.a = c.a;
    APURegisters.x = c.x;
    APURegisters.y = c.y;
    APURegisters.psw = c.psw;
    APURegisters.pc = 0x0200;
    MrvAPUUnpackStatus();
    Step();
    MrvAPUPackStatus();
    EXPECT_EQ(APURegisters.a, c.want_a);
    EXPECT_EQ(APURegisters.y, c.want_y);
    EXPECT_EQ(APURegisters.psw & c.want_psw_mask, c.want_psw);
  }
}

TEST_F(spc700Apu, AddressingAtPageEnds) {
  // MOVW YA,$FF: A from $FF, Y from $00 of the same page.
  IAPU.direct_page = IAPU.ram + 0x100;
  IAPU.ram[0x01FF] = 0x34;
  IAPU.ram[0x0100] = 0x12;
  IAPU.ram[0x0200] = 0x56;
  Load(0x0300, {0xBA, 0xFF});
  Step();
  EXPECT_EQ(APURegisters.a, 0x34);
  EXPECT_EQ(APURegisters.y, 0x12);
  // MOV A,[$FF+X] with X = 0: the pointer's high byte is the next page's first byte.
  APURegisters.x = 0;
  IAPU.ram[0x01FF] = 0x00;
  IAPU.ram[0x0200] = 0x40;
  IAPU.ram[0x4000] = 0xAB;
  Load(0x0300, {0xE7, 0xFF});
  Step();
  EXPECT_EQ(APURegisters.a, 0xAB);
  IAPU.direct_page = IAPU.ram;
  // Operand fetch at the top of memory wraps to $0000 rather than leaving the buffer.
  MrvSetAPUControl(0x00);
  IAPU.ram[0x0000] = 0x77;
  Load(0xFFFF, {0xE8});  // MOV A,#imm with the operand at $0000
  Step();
  EXPECT_EQ(APURegisters.a, 0x77);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0001);
}

// Word pushes and pops wrap inside page 1: with SP = 0 the low byte goes to $01FF, and $00FF
// (the timer 2 counter's RAM byte) is never written.
TEST_F(spc700Apu, WordStackStaysInPageOne) {
  struct Case {
    const char *name;
    std::vector<uint8> code;  // at $1234
    uint8 sp;
    uint16 low_at, high_at;   // where the return address $12xx lands
    uint8 low, sp_after;
  } pushes[] = {
      {"CALL", {0x3F, 0x00, 0x20}, 0x00, 0x01FF, 0x0100, 0x37, 0xFE},
      {"CALL", {0x3F, 0x00, 0x20}, 0x01, 0x0100, 0x0101, 0x37, 0xFF},
      {"PCALL", {0x4F, 0x10}, 0x00, 0x01FF, 0x0100, 0x36, 0xFE},
      {"TCALL 0", {0x01}, 0x00, 0x01FF, 0x0100, 0x35, 0xFE},
      {"BRK", {0x0F}, 0x00, 0x01FF, 0x0100, 0x35, 0xFD},
  };
  for (const Case &c : pushes) {
    SCOPED_TRACE(testing::Message() << c.name << " sp " << int(c.sp));
    IAPU.ram[0x00FF] = 0xA5;
    IAPU.ram[0x01FF] = IAPU.ram[0x0100] = IAPU.ram[0x0101] = 0;
    APURegisters.sp = c.sp;
    Load(0x1234, c.code);
    Step();
    EXPECT_EQ(IAPU.ram[c.low_at], c.low);
    EXPECT_EQ(IAPU.ram[c.high_at], 0x12);
    EXPECT_EQ(IAPU.ram[0x00FF], 0xA5) << "the timer counter's byte";
    EXPECT_EQ(APURegisters.sp, c.sp_after);
  }
  // RET and RETI take the word back from the same two bytes.
  IAPU.ram[0x01FF] = 0x78;
  IAPU.ram[0x0100] = 0x56;
  IAPU.ram[0x00FF] = 0x00;
  APURegisters.sp = 0xFE;
  Load(0x0300, {0x6F});
  Step();
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x5678);
  EXPECT_EQ(APURegisters.sp, 0x00);
  IAPU.ram[0x01FE] = 0x00;  // PSW
  APURegisters.sp = 0xFD;
  Load(0x0300, {0x7F});
  Step();
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x5678);
  EXPECT_EQ(APURegisters.sp, 0x00);
}

TEST_F(spc700Apu, VectorsComeFromRamUnderRom) {
  // TCALL 15 uses the word at $FFC0 as the program wrote it, with the ROM still mapped.
  MrvAPUSetByte(0x00, 0xFFC0);
  MrvAPUSetByte(0x30, 0xFFC1);
  Load(0x0200, {0xF1});
  Step();
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x3000);
  // BRK: vector at $FFE0, B set, I cleared, PSW pushed below the return address.
  MrvAPUSetByte(0x00, 0xFFE0);
  MrvAPUSetByte(0x40, 0xFFE1);
  APURegisters.sp = 0xEF;
  APURegisters.psw = 0x04;
  Load(0x0200, {0x0F});
  Step();
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x4000);
  EXPECT_EQ(APURegisters.psw & 0x14, 0x10);
  EXPECT_EQ(IAPU.ram[0x01EF], 0x02);  // return address high
  EXPECT_EQ(IAPU.ram[0x01EE], 0x01);  // return address low
  EXPECT_EQ(IAPU.ram[0x01ED], 0x04);  // PSW as it was, I still set
  EXPECT_EQ(APURegisters.sp, 0xEC);
}

TEST_F(spc700Apu, RetiSelectsDirectPageFromPoppedPsw) {
  // Stack: PSW with P set, then return address $0300.
  APURegisters.sp = 0xF0;
  IAPU.ram[0x01F1] = 0x20;
  IAPU.ram[0x01F2] = 0x00;
  IAPU.ram[0x01F3] = 0x03;
  Load(0x0200, {0x7F});
  Step();
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0300);
  EXPECT_EQ(IAPU.direct_page, IAPU.ram + 0x100);
  IAPU.ram[0x0110] = 0x66;
  Load(0x0300, {0xE4, 0x10});  // MOV A,$10 reaches $0110
  Step();
  EXPECT_EQ(APURegisters.a, 0x66);
}

TEST_F(spc700Apu, IdlePollingLoopStopsAndPortWriteRestarts) {
  Settings.speed_hacks_active = 1;
  // loop: MOV A,$F4 ; CMP A,#$42 ; BNE loop ; MOV $F5,A ; BRA *
  Load(0x0200, {0xE4, 0xF4, 0x68, 0x42, 0xD0, 0xFA, 0xC4, 0xF5, 0x2F, 0xFE});
  IAPU.idle_counter = 5;
  int branches = 0;
  while (IAPU.executing && branches < 10) {
    uint8 op = *IAPU.pc_ptr;
    Step();
    if (op == 0xD0) branches++;
  }
  EXPECT_EQ(IAPU.executing, 0);
  EXPECT_LE(branches, 3);
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0200);  // stopped at the read
  MainWrite(0, 0x42);
  EXPECT_EQ(IAPU.executing, 1);
  RunLines(1);
  EXPECT_EQ(MainRead(1), 0x42);
}

// A loop that counts (INC/DEC) is activity; without speed hacks nothing stops at all.
TEST_F(spc700Apu, CountingLoopsAndNoSpeedHacksKeepRunning) {
  for (bool hacks : {true, false}) {
    SCOPED_TRACE(hacks);
    Settings.speed_hacks_active = hacks;
    IAPU.executing = 1;
    // loop: MOV A,$F4 ; INC Y (hacks) or NOP ; CMP A,#$42 ; BNE loop
    Load(0x0200, {0xE4, 0xF4, static_cast<uint8>(hacks ? 0xFC : 0x00), 0x68, 0x42, 0xD0, 0xF9});
    IAPU.idle_counter = 0;
    for (int i = 0; i < 200 && IAPU.executing; i++) Step();
    EXPECT_EQ(IAPU.executing, 1);
  }
}

TEST_F(spc700Apu, IdleDetectorEndsMainCpuIdleSkip) {
  Settings.speed_hacks_active = 1;
  Load(0x0200, {0xE4, 0xF4, 0xD0, 0xFC});  // loop: MOV A,$F4 ; BNE loop
  MainWrite(0, 0x01);  // non-zero: the branch keeps being taken
  IAPU.idle_counter = 0;
  CPU.cycles = 500;
  CPU.next_event = 100000;
  APU.cycles = 0;
  MrvAPUExecuteIdleSkip();
  EXPECT_EQ(ICPU.cpu_running, 1);
  EXPECT_EQ(APU.cycles, 100000);
  EXPECT_EQ(CPU.cycles, 100000);
}

TEST_F(spc700Apu, CatchUpStopsJustPastTheMainClock) {
  Load(0x0200, {0x00, 0x00, 0x9E, 0x00, 0x2F, 0xFA});  // NOP NOP DIV NOP BRA
  for (int32 target : {0, 1, 41, 42, 43, 300, 1000, 1367}) {
    CPU.cycles = target;
    MrvAPUExecute();
    EXPECT_GT(APU.cycles, CPU.cycles);
  }
  // Each time the last instruction started at or before the main clock.
  Load(0x0200, {0x00, 0x00, 0x9E, 0x00, 0x2F, 0xFA});
  APU.cycles = 0;
  CPU.cycles = 100;  // NOP 42, NOP 84, DIV starts at 84 -> 336
  MrvAPUExecute();
  EXPECT_EQ(APU.cycles, 336);
  // After DMA: same rule, and executing follows the setting.
  CPU.cycles = 336;
  MrvAPUExecuteAfterDMA();
  EXPECT_EQ(APU.cycles, 378);
  Settings.sound_cpu_enabled = 0;
  CPU.cycles = 1000;
  MrvAPUExecuteAfterDMA();
  EXPECT_EQ(APU.cycles, 378);
  EXPECT_EQ(IAPU.executing, 0);
  // Line end: the clock drops by the line, or rests at 0 while stopped.
  MrvAPULineEnd(kLine);
  EXPECT_EQ(APU.cycles, 0);
  IAPU.executing = 1;
  APU.cycles = 1400;
  MrvAPULineEnd(kLine);
  EXPECT_EQ(APU.cycles, 32);
}

// Once SLEEP or the idle detector drops the running flag, no further instruction runs in that
// catch-up: the sound clock moves to the loop's target and the program waits where it stopped.
TEST_F(spc700Apu, CatchUpStopsWhereTheCpuStops) {
  // NOP ; SLEEP ; MOV $F4,#$55 ; BRA *
  const std::vector<uint8> sleeper = {0x00, 0xEF, 0x8F, 0x55, 0xF4, 0x2F, 0xFE};
  // loop: MOV A,$F4 ; BNE loop ; MOV $F4,#$55 ; BRA *, with no port activity
  const std::vector<uint8> poller = {0xE4, 0xF4, 0xD0, 0xFC, 0x8F, 0x55, 0xF4, 0x2F, 0xFE};
  enum Loop { kBeforeInstruction, kAfterDma, kIdleSkip };
  struct Case {
    Loop loop;
    bool poll;
    uint16 stop_pc;  // where the program waits
  } const cases[] = {
      {kBeforeInstruction, false, 0x0202}, {kAfterDma, false, 0x0202}, {kIdleSkip, false, 0x0202},
      {kBeforeInstruction, true, 0x0200},  {kAfterDma, true, 0x0200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << (c.poll ? ", idle detector" : ", SLEEP"));
    Settings.speed_hacks_active = c.poll;
    Settings.sound_cpu_enabled = 1;
    ICPU.cpu_running = 1;
    IAPU.executing = 1;
    MainWrite(0, 0x01);  // the poll sees non-zero: its branch is taken
    IAPU.idle_counter = 0;
    APU.out_ports[0] = 0;
    Load(0x0200, c.poll ? poller : sleeper);
    APU.cycles = 0;
    int32 target;
    if (c.loop == kIdleSkip) {
      CPU.cycles = CPU.next_event = target = 2000;
      MrvAPUExecuteIdleSkip();
      EXPECT_EQ(ICPU.cpu_running, 1);
    } else {
      CPU.cycles = 2000;
      target = 2001;  // just past the main clock, where a run ends by itself
      CPU.next_event = kLine * 2;
      if (c.loop == kAfterDma)
        MrvAPUExecuteAfterDMA();
      else
        MrvAPUExecute();
    }
    EXPECT_EQ(IAPU.executing, 0) << "stopped on the way";
    EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, c.stop_pc);
    EXPECT_EQ(APU.out_ports[0], 0) << "an instruction after the stop ran";
    EXPECT_EQ(APU.cycles, target);
  }
  // Entered at the event, the idle skip runs nothing.
  Settings.speed_hacks_active = 0;
  IAPU.executing = 1;
  Load(0x0200, sleeper);
  APU.cycles = CPU.next_event = 1000;
  MrvAPUExecuteIdleSkip();
  EXPECT_EQ(APU.cycles, 1000) << "no step once the clock is at the event";
  EXPECT_EQ(IAPU.pc_ptr - IAPU.ram, 0x0200);
}

// The boot program: ready bytes, the standard block upload, then the jump to the program.
TEST_F(spc700Apu, BootProgramUploadHandshake) {
  Settings.speed_hacks_active = 1;
  ASSERT_TRUE(RunUntil([&] { return MainRead(0) == 0xAA && MainRead(1) == 0xBB; }));
  // The uploaded program: MOV $F4,#$5A ; MOV $F5,#$C3 ; MOV A,#$E1 ; MOV $0400,A ;
  // MOV $F1,#$00 (boot ROM off) ; BRA *
  const std::vector<uint8> prog = {0x8F, 0x5A, 0xF4, 0x8F, 0xC3, 0xF5, 0xE8, 0xE1,
                                   0xC5, 0x00, 0x04, 0x8F, 0x00, 0xF1, 0x2F, 0xFE};
  const uint16 dest = 0x0300;
  MainWrite(2, dest & 0xFF);
  MainWrite(3, dest >> 8);
  MainWrite(1, 0x01);
  MainWrite(0, 0xCC);
  ASSERT_TRUE(RunUntil([&] { return MainRead(0) == 0xCC; }));
  for (size_t i = 0; i < prog.size(); i++) {
    MainWrite(1, prog[i]);
    MainWrite(0, static_cast<uint8>(i));
    ASSERT_TRUE(RunUntil([&] { return MainRead(0) == static_cast<uint8>(i); })) << i;
  }
  MainWrite(2, dest & 0xFF);
  MainWrite(3, dest >> 8);
  MainWrite(1, 0x00);
  MainWrite(0, static_cast<uint8>(prog.size() + 1));
  ASSERT_TRUE(RunUntil([&] { return MainRead(0) == 0x5A; }));
  RunLines(2);
  EXPECT_EQ(MainRead(1), 0xC3);
  EXPECT_EQ(IAPU.ram[0x0400], 0xE1);
  EXPECT_EQ(APU.boot_rom_mapped, 0);
  EXPECT_EQ(std::memcmp(IAPU.ram + dest, prog.data(), prog.size()), 0);
  // The boot program cleared the direct page $01-$EF before signalling.
  EXPECT_EQ(IAPU.ram[0x0020], 0x00);
}

}  // namespace
