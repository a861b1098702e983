// SuperFX (GSU): register window, run control, instruction set, prefixes and plotting.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/fxemu.h"
#include "core/bus_access.h"
#include "core/cpu.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "state/chip_hooks.h"
#include "state/snapshot.h"
#include "tests/support/chip_cart.h"
#include "tests/support/paths.h"
#include "tests/support/png_decode.h"
#include "tools/headless/headless.h"

namespace {

// GSU opcodes used by the programs below.
enum : uint8 {
  STOP = 0x00, NOP = 0x01, CACHE = 0x02, LSR = 0x03, ROL = 0x04, BRA = 0x05, BGE = 0x06,
  BLT = 0x07, BNE = 0x08, BEQ = 0x09, BPL = 0x0A, BMI = 0x0B, BCC = 0x0C, BCS = 0x0D,
  TO = 0x10, WITH = 0x20, STW = 0x30, LOOP = 0x3C, ALT1 = 0x3D, ALT2 = 0x3E, ALT3 = 0x3F,
  LDW = 0x40, PLOT = 0x4C, SWAP = 0x4D, COLOR = 0x4E, NOT = 0x4F, ADD = 0x50, SUB = 0x60,
  MERGE = 0x70, AND = 0x70, MULT = 0x80, SBK = 0x90, LINK = 0x90, SEX = 0x95, ASR = 0x96,
  ROR = 0x97, JMP = 0x90, LOB = 0x9E, FMULT = 0x9F, IBT = 0xA0, FROM = 0xB0, HIB = 0xC0,
  OR = 0xC0, INC = 0xD0, GETC = 0xDF, DEC = 0xE0, GETB = 0xEF, IWT = 0xF0,
};

constexpr uint32 kCode = 0x1000;  // program offset in GSU bank $40 (ROM image offset)

class Gsu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Memory.Init());
    Settings.has_superfx = 1;
    std::memset(ROM, 0, 0x600000);
    std::memset(SRAM, 0, 0x20000);
    SfxState = SfxStateBlock{};
    SfxState.SfxnRamBanks = 4;
    SfxCycleAllowance = kSfxFrameCycles;
    MrvResetSuperFX();
    W(0x3034, 0x40);  // program bank: ROM image as 64 KB banks
    W(0x303A, 0x10);  // RON
  }
  void TearDown() override {
    Settings.has_superfx = 0;
    Memory.Deinit();
  }

  static void W(uint16 a, uint8 v) { MrvSuperFXWriteReg(v, a); }
  static uint8 Rd(uint16 a) { return MrvSuperFXReadReg(a); }
  static void SetR(int n, uint16 v) {
    W(0x3000 + 2 * n, uint8(v));
    if (n != 15) W(0x3001 + 2 * n, uint8(v >> 8));
  }
  static uint16 R(int n) { return uint16(SfxState.SfxR[n]); }

  // Loads the program at $40:kCode and runs it to STOP (or the end of its slice).
  void Run(const std::vector<uint8> &code, uint32 at = kCode) {
    std::memcpy(ROM + at, code.data(), code.size());
    SetR(15, 0);  // low byte only
    W(0x301E, uint8(at));
    W(0x301F, uint8(at >> 8));
    MrvSuperFXExec();
  }
  static uint8 Flags() { return Rd(0x3030); }
  static bool Z() { return Flags() & 0x02; }
  static bool C() { return Flags() & 0x04; }
  static bool S() { return Flags() & 0x08; }
  static bool V() { return Flags() & 0x10; }
};

// ---- register window -------------------------------------------------------------------

TEST_F(Gsu, StateImageWrittenByHandResumesTheProgram) {
  // A register image built byte by byte from the file layout: 32-bit little-endian slots,
  // R0-R15 at 0-63, then SFR 64, PBR 72, SCMR 92, COLR 108, PIPE 136, carry 164, the cache
  // image from 180.
  uint8 *img = Memory.register_image + 0x7000;
  std::memset(img, 0, 692);
  auto put = [&](uint32 off, uint32 v) {
    for (int i = 0; i < 4; i++) img[off + i] = uint8(v >> (8 * i));
  };
  put(3 * 4, 0x1234);             // R3
  put(15 * 4, kCode + 1);         // R15: past the opcode already in the pipe
  put(64, 0x20);                  // SFR: GO
  put(72, 0x40);                  // PBR
  put(92, 0x10);                  // SCMR: RON
  put(108, 0x5A);                 // COLR
  put(136, INC + 3);              // PIPE
  put(144, 4);                    // RAM banks
  put(164, 1);                    // carry
  img[180 + 5] = 0xC3;            // cache byte 5
  ROM[kCode + 1] = STOP;
  ROM[kCode + 2] = NOP;
  MrvSuperFXPostLoadState();
  EXPECT_EQ(Rd(0x3034), 0x40);
  EXPECT_EQ(Rd(0x303A), 0x10);
  EXPECT_EQ(SfxState.SfxCOLR, 0x5Au);
  EXPECT_EQ(SfxState.SfxCACHERAM[5], 0xC3);
  EXPECT_TRUE(C());
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 0x1235);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
  // And back: the same slots in a saved image.
  MrvSuperFXPreSaveState();
  EXPECT_EQ(img[12] | img[13] << 8, 0x1235);
  EXPECT_EQ(img[15 * 4] | img[15 * 4 + 1] << 8, int(kCode + 3));
  EXPECT_EQ(img[136], NOP);
  EXPECT_EQ(img[185], 0xC3);
}

TEST_F(Gsu, RegisterWindowReadsAndWrites) {
  SetR(3, 0xBEEF);
  EXPECT_EQ(Rd(0x3006), 0xEF);
  EXPECT_EQ(Rd(0x3007), 0xBE);
  W(0x3039, 0xFF);
  EXPECT_EQ(Rd(0x3039), 0xFE);
  W(0x3033, 0xFF);
  EXPECT_EQ(Rd(0x3033), 0xFE);
  W(0x303C, 0xFF);
  EXPECT_EQ(Rd(0x303C), 3);
  W(0x303A, 0x2D);
  EXPECT_EQ(Rd(0x303A), 0x2D);
  EXPECT_EQ(Rd(0x303B), 0x20);
  EXPECT_EQ(Rd(0x3025), 0x25);
  EXPECT_EQ(Rd(0x3032), 0);
  EXPECT_EQ(Rd(0x3035), 0);
  EXPECT_EQ(Rd(0x303D), 0);
  W(0x303E, 0x30);
  W(0x303F, 0x12);
  EXPECT_EQ(Rd(0x303E), 0x30);
  EXPECT_EQ(Rd(0x303F), 0x12);
  W(0x3037, 0x80);
  EXPECT_EQ(Rd(0x3037), 0x80);
  W(0x3038, 0x12);
  EXPECT_EQ(Rd(0x3038), 0x12);
  // A write of $303C with 5 selects bank 1.
  W(0x303C, 5);
  EXPECT_EQ(SfxRAMMem, SRAM + 0x10000);
}

TEST_F(Gsu, SfrReadMaterialisesTheLazyFlags) {
  W(0x3031, 0x10);  // B bit written by the S-CPU
  SfxState.SfxCarry = 1;
  SfxState.SfxSignZero = 0x10000;
  SfxState.SfxB = 0;
  const uint8 lo = Rd(0x3030);
  EXPECT_EQ(lo & 0x1E, 0x06);  // CY, Z; not S, not OV
  EXPECT_EQ(SfxState.SfxSFR & 0x1000, 0u);
  SfxState.SfxSignZero = 0x80000;  // MERGE's sign bit
  SfxState.SfxOverflow = 1;
  EXPECT_EQ(Rd(0x3030) & 0x1A, 0x1A);  // Z too: the low 16 bits are zero
}

TEST_F(Gsu, StartWriteFetchesThePipeAndSetsGoAndIrq) {
  ROM[0x2345] = 0x77;
  W(0x303A, 0x00);  // no bus: nothing runs
  W(0x301E, 0x45);
  W(0x301F, 0x23);
  EXPECT_EQ(R(15), 0x2346);
  EXPECT_EQ(SfxState.SfxPIPE, 0x77u);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
  EXPECT_EQ(SfxState.SfxSFR & 0x8000, 0x8000u);
  MrvSuperFXExec();  // no grant: GO stays
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
}

TEST_F(Gsu, IrqFlagClearsAfterTheCounterClimbs) {
  struct Case { int32 ops; uint8 ac; bool stays; int32 after; };
  const Case cases[] = {
      {-100000, 0, true, -16000},
      {-16000, 0, false, -16000},
      {-400000, 0, true, -336000},
      {-400000, 1, false, -400000},
  };
  for (const Case &c : cases) {
    SfxState.SfxSFR = 0x8000;
    ChangeOps = c.ops;
    SfxAC = c.ac;
    EXPECT_EQ((Rd(0x3031) & 0x80) != 0, c.stays) << c.ops;
    EXPECT_EQ(ChangeOps, c.after) << c.ops;
  }
  SfxAC = 0;
  ChangeOps = -100000;
  SfxState.SfxSFR = 0x8000;
  Rd(0x3031);
  EXPECT_EQ(Rd(0x3031) & 0x80, 0);
}

TEST_F(Gsu, GoWriteRunsAtOnceAndClearingGoCancels) {
  std::memcpy(ROM + kCode, std::vector<uint8>{IBT + 3, 0x42, STOP, NOP}.data(), 4);
  W(0x303A, 0x00);
  W(0x301E, uint8(kCode));
  W(0x301F, uint8(kCode >> 8));
  W(0x3030, 0x00);  // cancels
  W(0x303A, 0x10);
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 0);
  // Re-arm without the bus, then a GO write with the bus runs inside the write.
  W(0x303A, 0x00);
  W(0x301E, uint8(kCode));
  W(0x301F, uint8(kCode >> 8));
  W(0x303A, 0x10);
  W(0x3030, 0x20);
  EXPECT_EQ(R(3), 0x42);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
  EXPECT_EQ(SfxState.SfxSFR & 0x8000, 0x8000u);
}

// ---- arithmetic and logic ----------------------------------------------------------------

struct AluCase {
  const char *name;
  std::vector<uint8> ops;  // before STOP
  uint16 r0, r4, r6, r7, r8;
  uint8 carry;
  uint16 result;           // R0 afterwards (or the named destination)
  int c, v, s, z;          // -1: not checked
};

TEST_F(Gsu, ArithmeticLogicAndShifts) {
  const AluCase cases[] = {
      {"ADD overflow", {ADD + 4}, 0x7FFF, 1, 0, 0, 0, 0, 0x8000, 0, 1, 1, 0},
      {"ADD carry", {ADD + 4}, 0xFFFF, 1, 0, 0, 0, 0, 0x0000, 1, 0, 0, 1},
      {"ADC", {ALT1, ADD + 4}, 0x1000, 0x0001, 0, 0, 0, 1, 0x1002, 0, 0, 0, 0},
      {"ADD #n", {ALT2, ADD + 5}, 0x1000, 0, 0, 0, 0, 1, 0x1005, 0, 0, 0, 0},
      {"ADC #n", {ALT3, ADD + 5}, 0x1000, 0, 0, 0, 0, 1, 0x1006, 0, 0, 0, 0},
      {"ALT1 ALT2 ADC #0", {ALT1, ALT2, ADD + 0}, 0x1000, 0, 0, 0, 0, 1, 0x1001, -1, -1, -1, -1},
      {"SUB borrow", {SUB + 4}, 0x0000, 1, 0, 0, 0, 1, 0xFFFF, 0, 0, 1, 0},
      {"SBC no carry", {ALT1, SUB + 4}, 0x0005, 1, 0, 0, 0, 0, 0x0003, 1, 0, 0, 0},
      {"SUB #n", {ALT2, SUB + 3}, 0x8000, 0, 0, 0, 0, 0, 0x7FFD, 1, 1, 0, 0},
      {"CMP keeps R0", {ALT3, SUB + 4}, 0x0005, 5, 0, 0, 0, 0, 0x0005, 1, 0, 0, 1},
      {"AND", {AND + 4}, 0xF0F0, 0x3C3C, 0, 0, 0, 0, 0x3030, -1, -1, 0, 0},
      {"BIC", {ALT1, AND + 4}, 0xF0F0, 0x3C3C, 0, 0, 0, 0, 0xC0C0, -1, -1, 1, 0},
      {"AND #n", {ALT2, AND + 6}, 0xFFFF, 0, 0, 0, 0, 0, 0x0006, -1, -1, 0, 0},
      {"BIC #n", {ALT3, AND + 6}, 0xFFFF, 0, 0, 0, 0, 0, 0xFFF9, -1, -1, 1, 0},
      {"OR", {OR + 4}, 0x0F00, 0x00F0, 0, 0, 0, 0, 0x0FF0, -1, -1, 0, 0},
      {"XOR", {ALT1, OR + 4}, 0x0FF0, 0x00FF, 0, 0, 0, 0, 0x0F0F, -1, -1, 0, 0},
      {"OR #n", {ALT2, OR + 9}, 0x0000, 0, 0, 0, 0, 0, 0x0009, -1, -1, 0, 0},
      {"XOR #n", {ALT3, OR + 9}, 0x0009, 0, 0, 0, 0, 0, 0x0000, -1, -1, 0, 1},
      {"NOT", {NOT}, 0x00FF, 0, 0, 0, 0, 1, 0xFF00, 1, -1, 1, 0},
      {"SWAP", {SWAP}, 0x1280, 0, 0, 0, 0, 0, 0x8012, -1, -1, 1, 0},
      {"SEX", {SEX}, 0x0080, 0, 0, 0, 0, 0, 0xFF80, -1, -1, 1, 0},
      {"LOB", {LOB}, 0x1280, 0, 0, 0, 0, 0, 0x0080, -1, -1, 1, 0},
      {"HIB", {HIB}, 0x8012, 0, 0, 0, 0, 0, 0x0080, -1, -1, 1, 0},
      {"HIB zero", {HIB}, 0x00FF, 0, 0, 0, 0, 0, 0x0000, -1, -1, 0, 1},
      {"LSR", {LSR}, 0x8001, 0, 0, 0, 0, 0, 0x4000, 1, -1, 0, 0},
      {"ROL", {ROL}, 0x8000, 0, 0, 0, 0, 1, 0x0001, 1, -1, 0, 0},
      {"ROR", {ROR}, 0x0002, 0, 0, 0, 0, 1, 0x8001, 0, -1, 1, 0},
      {"ASR", {ASR}, 0xFFFF, 0, 0, 0, 0, 0, 0xFFFF, 1, -1, 1, 0},
      {"DIV2 -1", {ALT1, ASR}, 0xFFFF, 0, 0, 0, 0, 0, 0x0000, 1, -1, 0, 1},
      {"DIV2 -2", {ALT1, ASR}, 0xFFFE, 0, 0, 0, 0, 1, 0xFFFF, 0, -1, 1, 0},
      {"MULT", {MULT + 4}, 0x00FF, 0x0003, 0, 0, 0, 0, 0xFFFD, -1, -1, 1, 0},
      {"UMULT", {ALT1, MULT + 4}, 0x00FF, 0x0003, 0, 0, 0, 0, 0x02FD, -1, -1, 0, 0},
      {"MULT #n", {ALT2, MULT + 3}, 0x00FF, 0, 0, 0, 0, 0, 0xFFFD, -1, -1, 1, 0},
      {"UMULT #n", {ALT3, MULT + 3}, 0x00FF, 0, 0, 0, 0, 0, 0x02FD, -1, -1, 0, 0},
      {"FMULT", {FMULT}, 0x4000, 0, 0x4000, 0, 0, 1, 0x1000, 0, -1, 0, 0},
      {"FMULT sign", {FMULT}, 0x8000, 0, 0x0001, 0, 0, 0, 0xFFFF, 1, -1, 1, 0},
      {"MERGE", {MERGE}, 0, 0, 0, 0x1200, 0x3400, 0, 0x1234, 1, 0, 0, 1},
      {"MERGE low", {MERGE}, 0, 0, 0, 0x0000, 0x0F00, 1, 0x000F, 0, 0, 0, 0},
      {"MERGE high", {MERGE}, 0, 0, 0, 0x8000, 0x0000, 0, 0x8000, 1, 1, 1, 1},
      {"INC", {INC + 0}, 0xFFFF, 0, 0, 0, 0, 1, 0x0000, 1, -1, 0, 1},
      {"DEC", {DEC + 0}, 0x0000, 0, 0, 0, 0, 0, 0xFFFF, 0, -1, 1, 0},
      {"MOVES V", {WITH + 0, FROM + 4}, 0, 0x0080, 0, 0, 0, 0, 0x0080, -1, 1, 0, 0},
      {"IBT", {IBT + 0, 0x80}, 0, 0, 0, 0, 0, 0, 0xFF80, -1, -1, -1, -1},
      {"IWT", {IWT + 0, 0x34, 0x12}, 0, 0, 0, 0, 0, 0, 0x1234, -1, -1, -1, -1},
      {"TO FROM chain", {TO + 3, FROM + 4, ADD + 5, FROM + 3, TO + 0, ADD + 1}, 0, 0x0100, 0, 0, 0, 0,
       0x0100 + 0x0203 + 0x0102, -1, -1, -1, -1},
      {"ALT1 WITH ADD", {ALT1, WITH + 3, ADD + 4, FROM + 3, TO + 0, SUB + 1}, 0, 0x0100, 0, 0, 0, 1,
       0x0301 + 0x0100 + 1 - 0x0102, -1, -1, -1, -1},
  };
  for (const AluCase &c : cases) {
    SetUp();
    SetR(0, c.r0);
    SetR(1, 0x0102);
    SetR(3, 0x0301);
    SetR(4, c.r4);
    SetR(5, 0x0203);
    SetR(6, c.r6);
    SetR(7, c.r7);
    SetR(8, c.r8);
    SfxState.SfxCarry = c.carry;
    SfxState.SfxOverflow = 0;
    std::vector<uint8> code = c.ops;
    code.push_back(STOP);
    code.push_back(NOP);
    Run(code);
    EXPECT_EQ(R(0), c.result) << c.name;
    if (c.c >= 0) {
      EXPECT_EQ(C(), c.c != 0) << c.name;
    }
    if (c.v >= 0) {
      EXPECT_EQ(V(), c.v != 0) << c.name;
    }
    if (c.s >= 0) {
      EXPECT_EQ(S(), c.s != 0) << c.name;
    }
    if (c.z >= 0) {
      EXPECT_EQ(Z(), c.z != 0) << c.name;
    }
    TearDown();
  }
  SetUp();
}

TEST_F(Gsu, LmultAndMoveAndRegisterForms) {
  SetR(0, 0x4000);
  SetR(6, 0x4000);
  Run({ALT1, FMULT, STOP, NOP});
  EXPECT_EQ(R(0), 0x1000);
  EXPECT_EQ(R(4), 0x0000);
  // LMULT into R4: R4 keeps the low word.
  SetR(0, 0x0003);
  SetR(6, 0x0005);
  Run({TO + 4, ALT1, FMULT, STOP, NOP});
  EXPECT_EQ(R(4), 15);
  // MOVE leaves the flags alone; INC works on the named register.
  SfxState.SfxSignZero = 0;
  SetR(2, 0x1234);
  Run({WITH + 2, TO + 9, INC + 5, STOP, NOP});
  EXPECT_EQ(R(9), 0x1234);
  SetR(5, 0xFFFF);
  Run({INC + 5, STOP, NOP});
  EXPECT_EQ(R(5), 0);
  EXPECT_TRUE(Z());
  // ADD R15 adds the address of the byte after the $5F byte.
  SetR(0, 0x0001);
  Run({ADD + 15, STOP, NOP});
  EXPECT_EQ(R(0), kCode + 2);
}

// ---- memory, ROM buffer, bank instructions -------------------------------------------------

TEST_F(Gsu, LoadsStoresAndSbk) {
  // STW/LDW at an odd address pair with a XOR 1.
  SetR(0, 0xA1B2);
  SetR(1, 0x0101);
  Run({STW + 1, LDW + 1, STOP, NOP});
  EXPECT_EQ(SRAM[0x0101], 0xB2);
  EXPECT_EQ(SRAM[0x0100], 0xA1);
  // LMS then SBK: word at $20/$21, written back.
  SRAM[0x20] = 0x34;
  SRAM[0x21] = 0x12;
  SetR(0, 0xBEEF);
  Run({ALT1, IBT + 1, 0x10, SBK, STOP, NOP});
  EXPECT_EQ(R(1), 0x1234);
  EXPECT_EQ(SRAM[0x20], 0xEF);
  EXPECT_EQ(SRAM[0x21], 0xBE);
  // SM / LM with absolute addresses, STB / LDB.
  SetR(3, 0x5566);
  Run({ALT2, IWT + 3, 0x00, 0x02, ALT1, IWT + 4, 0x00, 0x02, STOP, NOP});
  EXPECT_EQ(SRAM[0x200], 0x66);
  EXPECT_EQ(SRAM[0x201], 0x55);
  EXPECT_EQ(R(4), 0x5566);
  SetR(0, 0x00AB);
  SetR(2, 0x0300);
  Run({ALT1, STW + 2, ALT1, LDW + 2, STOP, NOP});
  EXPECT_EQ(SRAM[0x300], 0xAB);
  EXPECT_EQ(SRAM[0x301], 0x00);
  EXPECT_EQ(R(0), 0x00AB);
  // SMS stores R15 as the byte after the opcode; RAMB bank 1 (and bank 3 folds onto 1).
  SetR(0, 3);
  Run({ALT2, GETC, IWT + 5, 0x77, 0x66, ALT2, IWT + 5, 0x10, 0x00, STOP, NOP});
  EXPECT_EQ(SfxState.SfxRAMBR, 3u);
  EXPECT_EQ(SRAM[0x10010], 0x77);
  EXPECT_EQ(SRAM[0x10011], 0x66);
}

TEST_F(Gsu, RomBufferAndBanks) {
  ROM[0x10005] = 0x55;
  EXPECT_EQ(SfxMemTable[0x25], ROM + 0x450000);  // the copy of 32 KB bank $25
  EXPECT_EQ(SfxMemTable[0xA5], ROM + 0x450000);
  EXPECT_EQ(SfxMemTable[0xC1], ROM + 0x10000);
  EXPECT_EQ(SfxMemTable[0x41], ROM + 0x10000);
  EXPECT_EQ(SfxMemTable[0x71], SRAM + 0x10000);
  EXPECT_EQ(SfxMemTable[0xF1], SRAM + 0x10000);
  EXPECT_EQ(SfxMemTable[0x00], ROM + 0x200000);
  // ROMB $41, then R14 = 5: GETB reads image $10005; GETBH/GETBL/GETBS.
  SetR(0, 0x41);
  Run({ALT3, GETC, IBT + 14, 0x05, GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0x55);
  SetR(0, 0x1234);
  Run({ALT1, GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0x5534);
  Run({ALT2, GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0x5555);
  ROM[0x10005] = 0x85;
  Run({ALT3, GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0xFF85);
  // ROMB without a write of R14 keeps reading the old bank.
  SetR(0, 0x42);
  Run({ALT3, GETC, GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0x85);
  // GETC sets the colour from the ROM buffer.
  Run({GETC, STOP, NOP});
  EXPECT_EQ(SfxState.SfxCOLR, 0x85u);
}

TEST_F(Gsu, ColourAndCacheAndLink) {
  SfxState.SfxPOR = 0x0C;
  SfxState.SfxCOLR = 0xA0;
  SetR(0, 0x0057);
  Run({COLOR, STOP, NOP});
  EXPECT_EQ(SfxState.SfxCOLR, 0xA5u);
  SfxState.SfxPOR = 0;
  Run({CACHE, NOP, STOP, NOP});
  EXPECT_EQ(SfxState.SfxCBR, kCode);
  EXPECT_EQ(SfxState.SfxCacheActive, 1u);
  // A later CACHE elsewhere leaves CBR alone.
  std::memcpy(ROM + 0x2000, std::vector<uint8>{CACHE, STOP, NOP}.data(), 3);
  Run({IWT + 15, 0x00, 0x20, NOP, NOP}, kCode);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
  EXPECT_EQ(SfxState.SfxCBR, kCode);
  // LINK #4 at $1000: R11 = $1005.
  Run({LINK + 4, STOP, NOP});
  EXPECT_EQ(R(11), kCode + 5);
}

// ---- control flow ------------------------------------------------------------------------

TEST_F(Gsu, BranchesDelaySlotAndConditions) {
  struct Case { uint8 op; uint32 sz, carry, ov; bool taken; };
  const Case cases[] = {
      {BRA, 1, 0, 0, true},      {BNE, 0, 0, 0, false},  {BNE, 1, 0, 0, true},
      {BEQ, 0, 0, 0, true},      {BPL, 0x8000, 0, 0, false}, {BMI, 0x80000, 0, 0, true},
      {BCC, 1, 1, 0, false},     {BCS, 1, 1, 0, true},   {BGE, 0x8000, 0, 1, true},
      {BLT, 0x8000, 0, 0, true}, {0x0E, 1, 0, 1, false}, {0x0F, 1, 0, 1, true},
  };
  for (const Case &c : cases) {
    SfxState.SfxSignZero = c.sz;
    SfxState.SfxCarry = c.carry;
    SfxState.SfxOverflow = c.ov;
    SetR(3, 0);
    SetR(4, 0);
    // op +3 ; INC R3 (delay slot) ; INC R4 ; STOP ; NOP ; target: STOP
    Run({c.op, 0x03, INC + 3, INC + 4, STOP, NOP, STOP, NOP});
    EXPECT_EQ(R(3), 1) << int(c.op);
    EXPECT_EQ(R(4), c.taken ? 0 : 1) << int(c.op);
  }
  // BRA -2 branches back to its own opcode, running the delay slot each time; the budget
  // ends the slice after the sixth branch.
  SetR(3, 0);
  std::memcpy(ROM + kCode, std::vector<uint8>{BRA, 0xFE, INC + 3, STOP}.data(), 4);
  W(0x301E, uint8(kCode));
  W(0x301F, uint8(kCode >> 8));
  NumberOfOpcodes2 = 5;
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 6);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
  NumberOfOpcodes2 = 0x0FFFFFFF;
  W(0x3030, 0x00);
  // After MERGE of $8000: BPL does not branch, BGE does.
  SetR(7, 0x8000);
  SetR(8, 0);
  SetR(3, 0);
  Run({MERGE, BPL, 0x02, NOP, INC + 3, STOP, NOP});
  EXPECT_EQ(R(3), 1);
  SetR(3, 0);
  Run({MERGE, BGE, 0x02, NOP, INC + 3, STOP, NOP});
  EXPECT_EQ(R(3), 0);
  // A prefix in the delay slot governs the first instruction at the target.
  SetR(3, 0);
  SetR(0, 7);
  SetR(1, 2);
  Run({BRA, 0x02, TO + 3, STOP, ADD + 1, STOP, NOP});
  EXPECT_EQ(R(3), 9);
  EXPECT_EQ(R(0), 7);
  SetR(3, 0);
  Run({BNE + 1, 0x02, TO + 3, ADD + 1, STOP, NOP});  // BEQ not taken (Z clear)
  EXPECT_EQ(R(3), 9);
}

TEST_F(Gsu, JumpsAndLoop) {
  // IWT R15 executes the byte after the immediate, then goes on at the target.
  std::memcpy(ROM + 0x8000, std::vector<uint8>{INC + 4, STOP, NOP}.data(), 3);
  SetR(3, 0);
  SetR(4, 0);
  Run({IWT + 15, 0x00, 0x80, INC + 3, INC + 3, STOP, NOP});
  EXPECT_EQ(R(3), 1);
  EXPECT_EQ(R(4), 1);
  // JMP R9 and LJMP to bank $41 (and the cache line of the target).
  SetR(9, 0x8000);
  SetR(4, 0);
  Run({JMP + 9, NOP, STOP});
  EXPECT_EQ(R(4), 1);
  std::memcpy(ROM + 0x10000 + 0x0300, std::vector<uint8>{IBT + 5, 0x5A, STOP, NOP}.data(), 4);
  SetR(8, 0x41);
  SetR(0, 0x0300);
  SfxState.SfxCacheActive = 1;
  Run({ALT1, JMP + 8, NOP, STOP});
  EXPECT_EQ(R(5), 0x5A);
  EXPECT_EQ(SfxState.SfxPBR, 0x41u);
  EXPECT_EQ(SfxState.SfxCBR, 0x0300u);
  W(0x3034, 0x40);
  // LOOP: R12 counts, R13 holds the loop target.
  SetR(12, 5);
  SetR(13, kCode);
  SetR(3, 0);
  Run({INC + 3, LOOP, NOP, STOP, NOP});
  EXPECT_EQ(R(3), 5);
  EXPECT_EQ(R(12), 0);
  EXPECT_TRUE(Z());
  SetR(12, 0);
  SetR(13, kCode + 4);
  Run({LOOP, NOP, STOP, NOP, STOP, NOP});
  EXPECT_EQ(R(12), 0xFFFF);
}

TEST_F(Gsu, StopForms) {
  const uint32 before = uint32(ChangeOps);
  Run({STOP, 0x66});
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
  EXPECT_EQ(SfxState.SfxSFR & 0x8000, 0x8000u);
  EXPECT_EQ(SfxState.SfxPIPE, 0x66u);
  EXPECT_EQ(R(15), kCode + 2);
  // Under the full budget a STOP feeds ChangeOps with minus one more than the instructions run.
  EXPECT_EQ(uint32(ChangeOps) - before, 0xFFFFFFFFu);
  const uint32 b2 = uint32(ChangeOps);
  std::vector<uint8> code(1000, NOP);
  code.push_back(STOP);
  code.push_back(NOP);
  Run(code);
  EXPECT_EQ(uint32(ChangeOps) - b2, uint32(0) - 1001u);
  // CFGR bit 7: no IRQ flag.
  W(0x3037, 0x80);
  std::memcpy(ROM + kCode, std::vector<uint8>{STOP, NOP}.data(), 2);
  W(0x301E, uint8(kCode));
  W(0x301F, uint8(kCode >> 8));
  SfxState.SfxSFR &= ~0x8000u;
  MrvSuperFXExec();
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
  EXPECT_EQ(SfxState.SfxSFR & 0x8000, 0u);
  W(0x3037, 0x00);
  // TO R3 then STOP: a second STOP one byte on.
  const uint32 b3 = uint32(ChangeOps);
  Run({TO + 3, STOP, 0x66, 0x77});
  EXPECT_EQ(R(15), kCode + 4);
  EXPECT_EQ(SfxState.SfxPIPE, 0x77u);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
  EXPECT_EQ(uint32(ChangeOps) - b3, 0xFFFFFFFFu - 0x10000000u);
}

// ---- handler-set rules ----------------------------------------------------------------------

TEST_F(Gsu, R15AsSourceAndWithR15) {
  SetR(1, 0x0010);
  Run({FROM + 15, ADD + 1, STOP, NOP});
  EXPECT_EQ(R(0), kCode + 2 + 0x10);
  Run({FROM + 15, FROM + 15, ADD + 1, STOP, NOP});
  EXPECT_EQ(R(0), kCode + 3 + 0x10);
  // WITH R15, TO R3: MOVE R3, R15.
  Run({WITH + 15, TO + 3, STOP, NOP});
  EXPECT_EQ(R(3), kCode + 2);
  // WITH R15, STW (R1): stores X + 2, continues in sequence.
  SetR(4, 0);
  Run({WITH + 15, STW + 1, INC + 4, STOP, NOP});
  EXPECT_EQ(SRAM[0x10] | (SRAM[0x11] << 8), int(kCode + 2));
  EXPECT_EQ(R(4), 1);
  // WITH R15, FROM R8: MOVES R15, R8 jumps after the next byte with the MOVES flags.
  std::memcpy(ROM + 0x8000, std::vector<uint8>{STOP, NOP}.data(), 2);
  SetR(8, 0x8000);
  SetR(6, 0);
  Run({WITH + 15, FROM + 8, NOP, INC + 6, STOP, NOP});
  EXPECT_EQ(R(6), 0);
  EXPECT_EQ(R(15), 0x8002);
  EXPECT_TRUE(S());
  EXPECT_FALSE(V());
  // WITH R3, ALT2, ADD #1 (set c).
  SetR(3, 0x10);
  Run({WITH + 3, ALT2, ADD + 1, STOP, NOP});
  EXPECT_EQ(R(3), 0x11);
  // WITH R3, ALT1, TO R4 is MOVE R4, R3; WITH R15, ALT1, TO R4 is TO R4 with R15 as source.
  SetR(4, 0);
  Run({WITH + 3, ALT1, TO + 4, STOP, NOP});
  EXPECT_EQ(R(4), 0x11);
  SetR(1, 1);
  SfxState.SfxCarry = 0;
  Run({WITH + 15, ALT1, TO + 4, ADD + 1, STOP, NOP});
  EXPECT_EQ(R(4), kCode + 4 + 1 + 0);  // ADC R1: R15 (byte after the ADD) + 1 + carry 0
  // A branch inside WITH R3: the delay slot runs through set c.
  SetR(3, 0x77);
  SetR(4, 0);
  Run({WITH + 3, BRA, 0x00, TO + 4, STOP, NOP});
  EXPECT_EQ(R(4), 0x77);
}

TEST_F(Gsu, BudgetEndsSlicesAtBranches) {
  // Budget 0 ends right after the first branch, with its delay slot.
  SetR(3, 0);
  std::memcpy(ROM + kCode, std::vector<uint8>{INC + 3, INC + 3, BRA, 0x02, INC + 3, STOP, INC + 3, STOP, NOP}.data(), 9);
  W(0x301E, uint8(kCode));
  W(0x301F, uint8(kCode >> 8));
  NumberOfOpcodes2 = 0;
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 3);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
  // The next slice goes on where the branch led.
  NumberOfOpcodes2 = 0x0FFFFFFF;
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 4);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
}

TEST_F(Gsu, TitleBudgetsAndBusGrant) {
  std::memcpy(ROM + 0x7FC0, "Stun", 4);
  MrvResetSuperFX();
  EXPECT_EQ(SFXCounter, 1);
  EXPECT_EQ(NumberOfOpcodes2, 350);
  W(0x3039, 0xFF);
  EXPECT_EQ(NumberOfOpcodes2, 350);
  W(0x3034, 0x40);
  W(0x303A, 0x10);
  // A loop of 1000 iterations over a branch is spread across slices.
  SetR(12, 1000);
  SetR(3, 0);
  Run({INC + 3, DEC + 12, BNE, 0xFC, NOP, STOP, NOP});
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
  EXPECT_LT(R(3), 1000);
  for (int i = 0; i < 20 && (Rd(0x3030) & 0x20); i++) MrvSuperFXExec();
  EXPECT_EQ(R(3), 1000);
  std::memcpy(ROM + 0x7FC0, "ABCD", 4);
  ROM[0x2B80] = 0x6C; ROM[0x2B81] = 0xAB; ROM[0x2B82] = 0x6C; ROM[0x2B83] = 0xAB;
  MrvResetSuperFX();
  EXPECT_EQ(SFXCounter, 0);
  EXPECT_EQ(SfxAC, 1);
  EXPECT_EQ(NumberOfOpcodes2, 0x0FFFFFFF);
  // A program in GSU RAM needs RAN.
  SRAM[0x100] = IBT + 3;
  SRAM[0x101] = 0x11;
  SRAM[0x102] = STOP;
  SetR(3, 0);
  W(0x3034, 0x70);
  W(0x303A, 0x10);
  W(0x301E, 0x00);
  W(0x301F, 0x01);
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 0);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
  W(0x303A, 0x08);
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 0x11);
  // Without a SuperFX nothing runs.
  Settings.has_superfx = 0;
  W(0x301E, 0x00);
  W(0x301F, 0x01);
  SetR(3, 0);
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 0);
  Settings.has_superfx = 1;
}

TEST_F(Gsu, StaysStillOnceItsBuffersAreGone) {
  Run({IBT + 3, 0x01, STOP, NOP});
  EXPECT_EQ(R(3), 1);
  std::memcpy(ROM + kCode, std::vector<uint8>{IBT + 3, 0x02, STOP, NOP}.data(), 4);
  Memory.Deinit();
  W(0x301E, uint8(kCode));
  W(0x301F, uint8(kCode >> 8));
  MrvSuperFXExec();
  EXPECT_EQ(R(3), 1);
  ASSERT_TRUE(Memory.Init());
}

TEST_F(Gsu, EndlessPrefixChainsDoNotExhaustTheStack) {
  std::vector<uint8> code(0x8000, TO + 1);
  for (size_t i = 0; i < code.size(); i += 3) code[i] = ALT1;
  code.push_back(STOP);
  code.push_back(NOP);
  code.push_back(STOP);
  code.push_back(NOP);
  Run(code);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0);
}

// R7:R6 counts the turns of a loop of three instruction bytes (INC, BNE and its delay slot).
const std::vector<uint8> kCountingLoop = {INC + 6, BNE, 0xFD, NOP, INC + 7, BRA, 0xF9, NOP};
uint32 CountedTurns() { return (SfxState.SfxR[7] & 0xFFFF) << 16 | (SfxState.SfxR[6] & 0xFFFF); }

TEST_F(Gsu, RunawayProgramYieldsToTheCpu) {
  // A loop without STOP: the slice returns once the chip's clock is used up, GO stays set, and
  // every further line end gives it one line's cycles.
  SetR(6, 0);
  SetR(7, 0);
  Run(kCountingLoop);
  EXPECT_EQ(Rd(0x3030) & 0x20, 0x20);
  const uint32 first = CountedTurns();
  EXPECT_GE(first, uint32(kSfxFrameCycles / 3 - 2));
  EXPECT_LE(first, uint32(kSfxFrameCycles / 3 + 1));
  MrvSuperFXExec();
  EXPECT_NEAR(double(CountedTurns() - first), kSfxLineCycles / 3.0, 2.0);
  W(0x3030, 0x00);
}

TEST_F(Gsu, ProgramCutByTheClockEndsAsAnUncutOne) {
  // Three times 50,000 turns of a LOOP-counted pair of instructions (no branch inside), then
  // STOP: 600,000 instruction bytes, more than a frame of the chip's clock. Cut at arbitrary
  // instructions, it must end as one uncut run does.
  const std::vector<uint8> code = {IWT + 5, 3, 0, IWT + 13, uint8(kCode + 9), uint8((kCode + 9) >> 8),
                                   IWT + 12, 0x50, 0xC3,  // kCode + 6: R12 = 50,000
                                   INC + 3, ADD + 3, LOOP, NOP,  // kCode + 9
                                   DEC + 5, BNE, 0xF6, NOP, STOP, NOP};
  ASSERT_EQ(code[14], BNE);
  auto run = [&](bool cut) {
    SetR(0, 0);
    SetR(3, 0);
    std::memcpy(ROM + kCode, code.data(), code.size());
    W(0x301E, uint8(kCode));
    W(0x301F, uint8(kCode >> 8));
    int line_ends = 0;
    if (cut) {
      SfxCycleAllowance = kSfxFrameCycles;
      while ((Rd(0x3030) & 0x20) && line_ends < 10000) {
        MrvSuperFXExec();
        line_ends++;
      }
    } else {
      SfxCycleAllowance = 0x7FFFFFFF;
      W(0x3030, 0x20);  // runs inside the write, with no limit
    }
    EXPECT_EQ(Rd(0x3030) & 0x20, 0);
    return std::make_pair(SfxState, line_ends);
  };
  const auto uncut = run(false);
  const auto cut = run(true);
  EXPECT_GT(cut.second, 100);  // spread over many line ends
  EXPECT_EQ(std::memcmp(&uncut.first, &cut.first, sizeof(SfxStateBlock)), 0);
  EXPECT_EQ(R(3), uint16(150000));
}

// A reset leaves the chip as power-on does: two runs of one cartridge start alike.
TEST_F(Gsu, ResetIsLikePowerOn) {
  SetR(0, 1); SetR(1, 2); SetR(2, 3); SetR(3, 4); SetR(14, 0x1234);
  W(0x3038, 5);
  SfxState.SfxCOLR = 9;
  SfxState.SfxPOR = 3;
  SfxState.SfxSFR = 0x8020;
  SfxState.SfxCarry = 1;
  SfxState.SfxPIPE = 0x3C;
  SfxState.SfxCACHERAM[7] = 0xAA;
  ChangeOps = -5000;
  SfxCycleAllowance = -7;  // as a runaway program leaves it
  MrvResetSuperFX();
  SfxStateBlock power_on{};
  power_on.SfxnRamBanks = 4;
  EXPECT_EQ(std::memcmp(&SfxState, &power_on, sizeof power_on), 0);
  EXPECT_EQ(ChangeOps, 0);
  EXPECT_EQ(SfxCycleAllowance, kSfxFrameCycles);
}

TEST_F(Gsu, SaveAndLoadRoundTrip) {
  SetR(0, 0x43);
  Run({ALT3, GETC, IBT + 14, 0x20, IBT + 1, 0x08, ALT1, LDW + 1, STOP, NOP});
  W(0x303C, 1);
  const SfxStateBlock before = SfxState;
  MrvSuperFXPreSaveState();
  EXPECT_EQ(std::memcmp(&SfxState, &before, sizeof before), 0);
  uint32 stored;
  std::memcpy(&stored, Memory.register_image + 0x7000 + 132, 4);
  EXPECT_EQ(stored, 0x20u);
  std::memcpy(&stored, Memory.register_image + 0x7000 + 120, 4);
  EXPECT_EQ(stored, uint32(0x08 - 0x10000));  // the offset from the current RAM bank
  SfxState = SfxStateBlock{};
  MrvSuperFXPostLoadState();
  EXPECT_EQ(std::memcmp(&SfxState, &before, sizeof before), 0);
  // The derived state follows: GETB reads from bank $43 at R14.
  ROM[0x30020] = 0x3C;
  Run({GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0x3C);
  // R14 set while ROMBR named a RAM bank, then ROMB to a ROM bank: the stored difference does
  // not depend on where the buffers lie, and the buffer still reads GSU RAM after a load.
  SRAM[0x10044] = 0xE7;
  SetR(0, 0x71);
  SetR(1, 0x41);
  Run({ALT3, GETC, IBT + 14, 0x44, FROM + 1, ALT3, GETC, STOP, NOP});
  MrvSuperFXPreSaveState();
  std::memcpy(&stored, Memory.register_image + 0x7000 + 132, 4);
  EXPECT_EQ(stored, uint32(0x01010044 - 0x10000));
  SfxState.SfxRomBuffer = 0;
  MrvSuperFXPostLoadState();
  Run({GETB, STOP, NOP});
  EXPECT_EQ(R(0), 0xE7);
  // A hostile image keeps every derived address inside the GSU's memory.
  std::memset(Memory.register_image + 0x7000, 0xFF, 692);
  SfxPostLoadState();
  EXPECT_EQ(SfxState.SfxnRamBanks, 4u);
  EXPECT_LT(SfxState.SfxLastRamAdr, 0x20000u);
  EXPECT_TRUE(SfxRAMMem == SRAM || SfxRAMMem == SRAM + 0x10000);
}

// ---- plotting ------------------------------------------------------------------------------

// Reference pixel writer, straight from the character layout.
struct RefScreen {
  uint32 planes, layout;  // layout: 128, 160, 192 or 0 (OBJ)
  int32 Char(uint32 x, uint32 y) const {
    if (layout == 0)
      return int32(((y / 8) % 16) * 16 + (x / 8) % 16 + (x >= 128 ? 256 : 0) + (y >= 128 ? 512 : 0));
    if (y >= layout) return -1;
    return int32((x / 8) * (layout / 8) + y / 8);
  }
  uint32 Pixel(const uint8 *ram, uint32 x, uint32 y) const {
    const int32 c = Char(x, y);
    const uint32 row = uint32(c) * planes * 8 + 2 * (y & 7);
    uint32 v = 0;
    for (uint32 k = 0; k < planes; k++)
      if (ram[row + (k >> 1) * 16 + (k & 1)] & (0x80 >> (x & 7))) v |= 1u << k;
    return v;
  }
};

TEST_F(Gsu, PlotSixteenColoursExample) {
  W(0x303A, 0x11);  // 16 colours, 128 lines, RON
  SfxState.SfxPOR = 1;
  SfxState.SfxCOLR = 5;
  SetR(1, 9);
  SetR(2, 3);
  SRAM[519] = 0xFF;
  Run({PLOT, STOP, NOP});
  EXPECT_EQ(SRAM[518], 0x40);
  EXPECT_EQ(SRAM[534], 0x40);
  EXPECT_EQ(SRAM[519], 0xBF);
  EXPECT_EQ(SRAM[535], 0x00);
  EXPECT_EQ(R(1), 10);
  // y = 130 is off screen; R1 advances.
  std::memset(SRAM, 0, 0x4000);
  SetR(2, 130);
  Run({PLOT, STOP, NOP});
  for (int i = 0; i < 0x4000; i++) ASSERT_EQ(SRAM[i], 0) << i;
  EXPECT_EQ(R(1), 11);
}

TEST_F(Gsu, PlotEveryDepthAndLayoutAgainstReference) {
  struct Mode { uint8 scmr; uint32 planes, layout; uint8 por; };
  const Mode modes[] = {
      {0x10, 2, 128, 1}, {0x11, 4, 160 - 32, 1}, {0x15, 4, 160, 1}, {0x33, 8, 192, 1},
      {0x34, 2, 0, 1},   {0x12, 4, 0, 0x11},
  };
  for (const Mode &m : modes) {
    std::memset(SRAM, 0, 0x20000);
    SfxState.SfxPOR = m.por;
    W(0x303A, m.scmr);  // reselects the layout for POR and SCMR
    W(0x3038, 0);
    // Plot a few rows of pixels with colours from the coordinates.
    const RefScreen ref{m.planes, m.layout};
    const uint32 mask = (1u << m.planes) - 1;
    for (uint32 y = 0; y < 200; y += 37) {
      for (uint32 x = 0; x < 256; x += 13) {
        SfxState.SfxCOLR = (x * 7 + y) & mask;
        SetR(1, uint16(x));
        SetR(2, uint16(y));
        Run({PLOT, STOP, NOP});
        if (ref.Char(x, y) >= 0) {
          ASSERT_EQ(ref.Pixel(SRAM, x, y), (x * 7 + y) & mask) << int(m.scmr) << " " << x << "," << y;
          // RPIX reads it back.
          SetR(1, uint16(x));
          Run({ALT1, PLOT, STOP, NOP});
          ASSERT_EQ(R(0), (x * 7 + y) & mask);
        }
      }
    }
  }
  // OBJ layout pixel (130, 129) is character 768; RPIX off screen gives $FF.
  EXPECT_EQ((RefScreen{2, 0}.Char(130, 129)), 768);
  SfxState.SfxPOR = 0;
  W(0x303A, 0x10);
  SetR(1, 5);
  SetR(2, 200);
  Run({ALT1, PLOT, STOP, NOP});
  EXPECT_EQ(R(0), 0xFF);
  EXPECT_FALSE(Z());
  EXPECT_EQ(R(1), 5);
}

TEST_F(Gsu, PlotTransparencyDitherAndFreeze) {
  // Transparent 16 colours, COLR $50, dither: nothing on any pixel.
  W(0x303A, 0x11);
  SfxState.SfxPOR = 0x02;
  SfxState.SfxCOLR = 0x50;
  SetR(2, 0);
  SetR(1, 0);
  Run({PLOT, PLOT, PLOT, PLOT, STOP, NOP});
  for (int i = 0; i < 64; i++) ASSERT_EQ(SRAM[i], 0);
  // Opaque 16 colours with dither: odd pixels take the high nibble.
  SfxState.SfxPOR = 0x03;
  SfxState.SfxCOLR = 0x5A;
  SetR(1, 0);
  Run({PLOT, PLOT, STOP, NOP});
  const RefScreen r16{4, 128};
  EXPECT_EQ(r16.Pixel(SRAM, 0, 0), 0xAu);
  EXPECT_EQ(r16.Pixel(SRAM, 1, 0), 0x5u);
  // 256 colours with dither, COLR $12 at (1, 0): top level writes $12, a delay slot $21.
  const RefScreen r256{8, 128};
  W(0x303A, 0x13);
  SfxState.SfxCOLR = 0x12;
  SetR(1, 1);
  Run({PLOT, STOP, NOP});
  EXPECT_EQ(r256.Pixel(SRAM, 1, 0), 0x12u);
  SetR(1, 1);
  Run({BRA, 0x00, PLOT, STOP, NOP});
  EXPECT_EQ(r256.Pixel(SRAM, 1, 0), 0x21u);
  // ALT2 PLOT goes through the same routine as plain PLOT of its set (here set a).
  SetR(1, 1);
  SfxState.SfxCOLR = 0x34;
  Run({ALT2, PLOT, STOP, NOP});
  EXPECT_EQ(r256.Pixel(SRAM, 1, 0), 0x43u);
  // Transparent 256 colours with freeze high: $30 is not plotted; without freeze it is.
  std::memset(SRAM, 0, 0x1000);
  SfxState.SfxPOR = 0x08;
  SfxState.SfxCOLR = 0x30;
  SetR(1, 2);
  Run({PLOT, STOP, NOP});
  EXPECT_EQ(r256.Pixel(SRAM, 2, 0), 0u);
  SfxState.SfxPOR = 0x00;
  SetR(1, 2);
  Run({PLOT, STOP, NOP});
  EXPECT_EQ(r256.Pixel(SRAM, 2, 0), 0x30u);
  // R2 = 261 plots at y = 5; a huge screen base stays inside GSU RAM.
  W(0x303A, 0x10);
  SfxState.SfxPOR = 1;
  SfxState.SfxCOLR = 3;
  SetR(1, 0);
  SetR(2, 261);
  Run({PLOT, STOP, NOP});
  EXPECT_EQ((RefScreen{2, 128}.Pixel(SRAM, 0, 5)), 3u);
  W(0x3038, 0xFF);
  SetR(1, 255);
  SetR(2, 127);
  Run({PLOT, STOP, NOP});
  // CMODE chooses the OBJ layout.
  W(0x3038, 0);
  std::memset(SRAM, 0, 0x20000);
  SetR(0, 0x11);
  SetR(1, 130);
  SetR(2, 129);
  Run({ALT1, COLOR, PLOT, STOP, NOP});
  EXPECT_EQ(SRAM[768 * 16 + 2], 0x20);
  EXPECT_EQ(SRAM[768 * 16 + 3], 0x20);
}

// PLOT from the documented rules, one plane bit at a time.
void RefPlot(uint8 *ram, uint32 scmr, uint32 por, uint32 scbr, uint32 colr, uint32 x, uint32 y,
             bool top_level) {
  x &= 0xFF;
  y &= 0xFF;
  const uint32 depth = scmr & 3;
  const uint32 planes = depth == 0 ? 2 : depth == 3 ? 8 : 4;
  static const uint32 kLines[4] = {128, 160, 192, 0};  // by SCMR bits 5 and 2
  const uint32 layout = (por & 0x10) ? 0 : kLines[((scmr >> 4) & 2) | ((scmr >> 2) & 1)];
  const int32 c = RefScreen{planes, layout}.Char(x, y);
  if (c < 0) return;
  const bool freeze = planes == 8 && (por & 8);
  const uint32 m = planes == 2 ? 3 : (planes == 4 || freeze) ? 0x0F : 0xFF;
  if (!(por & 1) && !(colr & m)) return;
  uint32 v = colr;
  if ((por & 2) && ((x ^ y) & 1)) {
    if (planes < 8)
      v = colr >> 4;
    else if (!top_level)
      v = ((colr << 4) | (colr >> 4)) & 0xFF;
  }
  const uint32 row = scbr * 1024 + uint32(c) * planes * 8 + 2 * (y & 7);
  for (uint32 k = 0; k < planes; k++) {
    uint8 &b = ram[(row + (k >> 1) * 16 + (k & 1)) & 0x1FFFF];
    b = uint8((b & ~(0x80 >> (x & 7))) | (((v >> k) & 1) << (7 - (x & 7))));
  }
}

TEST_F(Gsu, EveryPlotRoutineWritesWhatTheRulesSay) {
  // Every depth, opacity, dither and freeze-high choice, in every layout, at the top level
  // and in a delay slot, over RAM full of noise: the whole GSU RAM must match the rules.
  std::vector<uint8> want(0x20000);
  uint32 seed = 7;
  for (uint32 i = 0; i < 0x20000; i++) {
    seed = seed * 1103515245u + 12345u;
    SRAM[i] = want[i] = uint8(seed >> 16);
  }
  const uint8 layouts[4] = {0x00, 0x04, 0x20, 0x24};
  const uint8 colours[] = {0x00, 0x03, 0x05, 0x30, 0x50, 0x12, 0xA7, 0xFF};
  const uint16 xs[] = {0, 1, 9, 130, 255, 0x1207};
  const uint16 ys[] = {0, 3, 127, 129, 159, 191, 200, 261};
  const uint8 bases[3] = {0, 0x11, 0x7F};  // the last runs past the RAM's end: folded
  int config = 0;
  for (uint32 index = 0; index < 64; index++) {
    for (uint32 obj = 0; obj < 2; obj++, config++) {
      const uint32 scmr = 0x10 | (index & 3) | layouts[config & 3];
      const uint32 por = ((index >> 2) & 15) | (obj << 4);
      const uint32 scbr = bases[config % 3];
      W(0x303A, uint8(scmr));
      W(0x3038, uint8(scbr));
      for (uint8 colour : colours) {
        for (uint16 x : xs) {
          for (uint16 y : ys) {
            for (bool delay_slot : {false, true}) {
              SetR(1, x);
              SetR(2, y);
              // CMODE and COLOR set the mode and colour through the program, as a game does.
              std::vector<uint8> code = {IBT + 0, uint8(por), ALT1, COLOR, IBT + 0, colour, COLOR};
              if (delay_slot) code.insert(code.end(), {BRA, 0x00});
              code.insert(code.end(), {PLOT, STOP, NOP});
              Run(code);
              const uint32 colr = SfxState.SfxCOLR & 0xFF;  // as COLOR left it under POR
              if (delay_slot) RefPlot(want.data(), scmr, por, scbr, colr, x, y, false);
              RefPlot(want.data(), scmr, por, scbr, colr, delay_slot ? x + 1 : x, y, true);
              ASSERT_EQ(R(1), uint16(x + (delay_slot ? 2 : 1)));
            }
          }
        }
        ASSERT_EQ(std::memcmp(SRAM, want.data(), want.size()), 0)
            << "SCMR " << scmr << " POR " << por << " SCBR " << scbr << " COLR " << int(colour);
      }
    }
  }
}

// ---- a cartridge: the S-CPU starts the GSU and reads its result ------------------------------

// A SuperFX cartridge with 32 KB of battery RAM.
mrvtest::RomSpec GsuSpec(const char *name, uint32 size) {
  mrvtest::RomSpec spec;
  spec.cart_type = 0x15;
  spec.sram_size_code = 5;
  spec.name = name;
  spec.size = size;
  return spec;
}

TEST(GsuCart, MainCpuStartsTheGsuAndReadsTheResult) {
  mrvtest::ChipCart cart(GsuSpec("GSU TEST CART", 0x200000));
  ASSERT_TRUE(cart.loaded());
  ASSERT_TRUE(Settings.has_superfx);
  // Banks $00-$3F read the 32 KB ROM banks through the copy, at o and o + $8000; the plot
  // tables lie elsewhere.
  const uint8 *img = Memory.rom_image;
  for (uint32 off : {0x0000u, 0x1234u, 0x7FFFu}) {
    EXPECT_EQ(SfxMemTable[0x01][off], img[0x8000 + off]);
    EXPECT_EQ(SfxMemTable[0x01][0x8000 + off], img[0x8000 + off]);
    EXPECT_EQ(SfxMemTable[0x25][off], img[0x128000 + off]);
    EXPECT_EQ(SfxMemTable[0x41][off], img[0x10000 + off]);
  }
  EXPECT_TRUE(SFXPlotTable < img || SFXPlotTable >= img + 0x600000);
  // GSU program at $40:1000: R0 = $1234 + $0101, stored at RAM $0010, STOP.
  const uint8 gsu[] = {IWT + 0, 0x34, 0x12, IWT + 1, 0x01, 0x01, ADD + 1, IBT + 2, 0x10,
                       STW + 2, STOP, NOP};
  std::memcpy(Memory.rom_image + 0x1000, gsu, sizeof gsu);
  // S-CPU program at $00:8000.
  const uint8 cpu[] = {
      0x78, 0x18, 0xFB,             // sei; clc; xce
      0xE2, 0x20,                   // sep #$20
      0xA9, 0x18, 0x8D, 0x3A, 0x30, // lda #$18; sta $303A (RON, RAN)
      0xA9, 0x40, 0x8D, 0x34, 0x30, // lda #$40; sta $3034
      0xA9, 0x00, 0x8D, 0x1E, 0x30, // lda #$00; sta $301E
      0xA9, 0x10, 0x8D, 0x1F, 0x30, // lda #$10; sta $301F: runs at the next line end
      0xAD, 0x30, 0x30,             // wait: lda $3030
      0x29, 0x20, 0xD0, 0xF9,       // and #$20; bne wait
      0xAD, 0x00, 0x30, 0x8D, 0x00, 0x01, // lda $3000; sta $0100
      0xAD, 0x01, 0x30, 0x8D, 0x01, 0x01, // lda $3001; sta $0101
      0xAD, 0x31, 0x30, 0x8D, 0x02, 0x01, // lda $3031; sta $0102
      0x80, 0xFE,                   // bra *
  };
  std::memcpy(Memory.rom_image, cpu, sizeof cpu);
  MrvReset();
  ChangeOps = 0;
  for (int frame = 0; frame < 3; frame++) MrvMainLoop();
  EXPECT_EQ(Memory.work_ram[0x100], 0x35);
  EXPECT_EQ(Memory.work_ram[0x101], 0x13);
  // A short program leaves the counter high: the first $3031 read drops the IRQ flag.
  EXPECT_EQ(Memory.work_ram[0x102] & 0x80, 0);
  EXPECT_EQ(SfxState.SfxSFR & 0x8000, 0u);
  EXPECT_EQ(SRAM[0x10], 0x35);
  EXPECT_EQ(SRAM[0x11], 0x13);

  // A freeze file carries the GSU block at register image $7000 and brings it back.
  const SfxStateBlock before = SfxState;
  const std::vector<uint8> file = MrvFreezeToMemory();
  ASSERT_FALSE(file.empty());
  SfxState.SfxR[0] = 0;
  SfxState.SfxPBR = 0x12;
  ASSERT_EQ(MrvUnfreezeFromMemory(file.data(), file.size()), 1);
  EXPECT_EQ(std::memcmp(&SfxState, &before, sizeof before), 0);
  EXPECT_EQ(SfxCPB, Memory.rom_image);
}

// Our plotting cartridge: every frame the GSU paints 256 x 160 pixels of 16 colours, opaque
// and dithered, colour y + frame; odd pixels take the colour's upper nibble.
TEST(GsuCart, PlottingCartridgePaintsItsScreen) {
  const std::string cart = mrvtest::BuiltPath("gsuplot.sfc");
  if (!mrvtest::FileExists(cart)) GTEST_SKIP() << "gsuplot.sfc not built";
  headless::ResetDefaults();
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(cart, &error)) << error;
  headless::RunFrames(45);
  const uint32 frame = SfxState.SfxR[3] & 0xFFFF;  // the frame the last picture was painted for
  EXPECT_GE(frame, 40u);
  const RefScreen screen{4, 160};
  int bad = 0;
  for (uint32 y = 0; y < 160; y++)
    for (uint32 x = 0; x < 256; x++) {
      const uint32 c = (y + frame) & 0xFF;
      const uint32 want = ((x ^ y) & 1) ? c >> 4 : c & 15;
      if (screen.Pixel(SRAM, x, y) != want && bad++ < 3)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << screen.Pixel(SRAM, x, y) << ", expected " << want;
    }
  EXPECT_EQ(bad, 0);
  headless::Unload();
}

// The S-CPU's $3100-$32FF (the cache window) is storage read back as written; the GSU's
// registers do not see it. Without a SuperFX the window is open bus.
TEST(GsuCart, CacheWindowKeepsWhatTheCpuWrites) {
  mrvtest::ChipCart cart(GsuSpec("GSU CACHE WINDOW", 0x100000));
  ASSERT_TRUE(cart.loaded());
  const SfxStateBlock before = SfxState;
  MrvSetByte(uint8(0x5A), 0x003100u);
  MrvSetByte(uint8(0xC3), 0x0032FFu);
  MrvSetByte(uint8(0x77), 0x803140u);
  EXPECT_EQ(MrvGetByte(0x003100u), 0x5A);
  EXPECT_EQ(MrvGetByte(0x8032FFu), 0xC3);  // the same window in banks $80-$BF
  EXPECT_EQ(MrvGetByte(0x003140u), 0x77);
  EXPECT_EQ(std::memcmp(&SfxState, &before, sizeof before), 0);
  Settings.has_superfx = 0;
  MrvSetByte(uint8(0x11), 0x003100u);
  EXPECT_EQ(Memory.register_image[0x3100], 0x5A);
  Settings.has_superfx = 1;
}

// The shared plotting program clears a 256 x 160 screen of 4 colours and plots one pixel in
// colour 1. Its picture shows the screen from line 31, colour 0 blue and colour 1 white: the
// GSU's RAM must hold that picture, pixel for pixel.
TEST(GsuCart, SharedPlotProgramDrawsItsPicture) {
  const std::string base = "peterlemon/CHIP/GSU/2BPP/PlotPixel/256x160/GSU2BPP256x160PlotPixel";
  const std::string rom = mrvtest::TestDataPath(base + ".sfc");
  const std::string png = mrvtest::TestDataPath(base + ".png");
  MRV_REQUIRE_TESTDATA(rom);
  MRV_REQUIRE_TESTDATA(png);
  mrvtest::RgbImage picture;
  std::string error;
  ASSERT_TRUE(mrvtest::DecodePng(png, &picture, &error)) << error;
  headless::ResetDefaults();
  ASSERT_TRUE(headless::LoadCartridge(rom, &error)) << error;
  headless::RunFrames(120);
  const RefScreen screen{2, 160};
  int bad = 0, white = 0;
  for (uint32 y = 0; y < 160; y++)
    for (uint32 x = 0; x < 256; x++) {
      const uint8 *rgb = &picture.rgb[(size_t(y + 31) * picture.width + x) * 3];
      const uint32 want = rgb[0] > 200 && rgb[1] > 200 ? 1 : 0;
      white += want;
      if (screen.Pixel(SRAM, x, y) != want && bad++ < 3)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << screen.Pixel(SRAM, x, y) << ", expected " << want;
    }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(white, 1);
  headless::Unload();
}

// A saved state with the GSU running a loop that never stops, in an ALT state: a frame costs
// no more than the chip's clock could do (a frame's worth saved up and the frame's own), and
// the machine keeps running.
TEST(GsuCart, HostileStateCostsNoMoreThanTheChipsClock) {
  mrvtest::ChipCart cart(GsuSpec("GSU HOSTILE STATE", 0x100000));
  ASSERT_TRUE(cart.loaded());
  const uint8 cpu[] = {0x78, 0x80, 0xFE};  // sei; bra *
  std::memcpy(Memory.rom_image, cpu, sizeof cpu);
  std::memcpy(Memory.rom_image + 0x12000, kCountingLoop.data(), kCountingLoop.size());
  MrvReset();
  MrvMainLoop();
  // The state's GSU block: running, in ALT3, in the loop at $41:2000.
  MrvSuperFXPreSaveState();
  SfxStateBlock image;
  std::memcpy(&image, Memory.register_image + 0x7000, sizeof image);
  image.SfxSFR = 0x0320;
  image.SfxPBR = 0x41;
  image.SfxSCMR = 0x18;
  image.SfxR[15] = 0x2001;
  image.SfxPIPE = kCountingLoop[0];
  image.SfxR[6] = image.SfxR[7] = 0;
  std::memcpy(Memory.register_image + 0x7000, &image, sizeof image);
  MrvSuperFXPostLoadState();
  // It runs all frame long: the first frame on the allowance saved up before the load and the
  // frame's own lines, every later frame on its own lines only.
  const uint32 line_turns = uint32(kSfxLineCycles) / 3, lines = 262;
  uint32 before = 0;
  for (int f = 0; f < 4; f++) {
    MrvMainLoop();
    const uint32 turns = CountedTurns() - before;
    before = CountedTurns();
    const uint32 most = (f == 0 ? kSfxFrameCycles / 3 : 0) + lines * line_turns + lines;
    EXPECT_GT(turns, (lines - 2) * line_turns) << f;
    EXPECT_LE(turns, most) << f;
  }
  EXPECT_EQ(SfxState.SfxSFR & 0x20, 0x20u);
}

}  // namespace
