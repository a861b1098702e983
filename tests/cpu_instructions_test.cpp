// The 65c816 instructions on a flat memory: addressing edges, arithmetic, read-modify-write
// order, stack frames, block moves, mode switches and the two branch speed devices.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "chips/dsp1.h"
#include "core/cpu_instructions.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "sound/apu.h"
#include "tests/support/cpu_harness.h"

namespace {

using mrvtest::CpuSnapshot;

// A logging register window at $30:6000-$6FFF, routed through the DSP handlers.
struct Access {
  bool write;
  uint16 address;
  uint8 byte;
  int32 cycles;  // CPU.cycles as the handler saw it
};
std::vector<Access> g_log;
uint8 g_window[0x10000];

void LogSet(uint8 byte, uint16 address) {
  g_log.push_back({true, address, byte, CPU.cycles});
  g_window[address] = byte;
}
uint8 LogGet(uint16 address) {
  g_log.push_back({false, address, g_window[address], CPU.cycles});
  return g_window[address];
}

class Cpu : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings.speed_hacks_active = 0;
    Settings.sound_skip_method = 0;
    Settings.has_sa1 = 0;
    IAPU.executing = 0;
    g_log.clear();
    saved_set_ = SetDSP;
    saved_get_ = GetDSP;
    SetDSP = LogSet;
    GetDSP = LogGet;
    Memory.read_map[0x306] = MAPCODE_DSP;
    Memory.write_map[0x306] = MAPCODE_DSP;
  }
  void TearDown() override {
    SetDSP = saved_set_;
    GetDSP = saved_get_;
  }

  // Native mode at $00:8000, S = $01FF; 8-bit registers unless asked.
  static CpuSnapshot Native(bool m16 = false, bool x16 = false) {
    CpuSnapshot s;
    s.pc = 0x8000;
    s.s = 0x01FF;
    s.p = static_cast<uint16>((m16 ? 0 : MEMORY_FLAG) | (x16 ? 0 : INDEX_FLAG));
    return s;
  }
  static CpuSnapshot Emulation() {
    CpuSnapshot s = Native();
    s.e = 1;
    s.p = 0x34;
    return s;
  }

  // Loads the code at PB:PC, puts the state in place and runs `steps` instructions.
  int32 Run(const CpuSnapshot &s, std::initializer_list<uint8> code, int steps = 1) {
    cpu.Poke((static_cast<uint32>(s.pbr) << 16) | s.pc, code);
    cpu.Load(s);
    int32 cycles = 0;
    for (int i = 0; i < steps; i++) cycles += cpu.Step();
    return cycles;
  }
  CpuSnapshot Now() const { return cpu.Save(); }

  mrvtest::FlatCpu cpu;
  void (*saved_set_)(uint8, uint16) = nullptr;
  uint8 (*saved_get_)(uint16) = nullptr;
};

// --- Addressing modes ----------------------------------------------------------------------------

struct AddressCase {
  const char *name;
  bool emulation;
  bool m16;
  uint16 d, x, y, s;
  uint8 dbr;
  std::vector<uint8> code;
  std::vector<std::pair<uint32, uint8>> pointer;
  uint32 ea;
};

void PrintTo(const AddressCase &c, std::ostream *os) { *os << c.name; }

class CpuAddressing : public Cpu, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(CpuAddressing, LoadsFromTheEffectiveAddress) {
  const AddressCase &c = GetParam();
  CpuSnapshot s = c.emulation ? Emulation() : Native(c.m16, true);
  s.d = c.d;
  s.x = c.x;
  s.y = c.y;
  if (c.s) s.s = c.s;
  s.dbr = c.dbr;
  for (auto [a, b] : c.pointer) cpu.at(a) = b;
  cpu.at(c.ea) = 0xA5;
  cpu.at((c.ea + 1) & 0xFFFFFF) = 0x5A;
  for (size_t i = 0; i < c.code.size(); i++) cpu.at(0x8000 + static_cast<uint32>(i)) = c.code[i];
  cpu.Load(s);
  cpu.Step();
  if (c.m16)
    EXPECT_EQ(Registers.accumulator, 0x5AA5);
  else
    EXPECT_EQ(Registers.accumulator & 0xFF, 0xA5);
  EXPECT_EQ(MrvPCOf(LiveCPU.pc), 0x8000 + c.code.size());
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CpuAddressing,
    ::testing::Values(
        AddressCase{"DpXEmulationCutsWholeSum", true, false, 0x0100, 0x20, 0, 0, 0, {0xB5, 0xF0},
                    {}, 0x000010},
        AddressCase{"DpXNative", false, false, 0x0100, 0x20, 0, 0, 0, {0xB5, 0xF0}, {}, 0x000210},
        AddressCase{"DpIndexedIndirectEmulationUses16Bits", true, false, 0, 0x01, 0, 0, 0,
                    {0xA1, 0xFF}, {{0x0100, 0x34}, {0x0101, 0x12}}, 0x001234},
        AddressCase{"DirectWrapsInBank0", false, false, 0xFFF0, 0, 0, 0, 0, {0xA5, 0x20}, {},
                    0x000010},
        AddressCase{"AbsXCarriesIntoNextBank", false, false, 0, 0x02, 0, 0, 0x7E,
                    {0xBD, 0xFF, 0xFF}, {}, 0x7F0001},
        AddressCase{"LongXWrapsAt24Bits", false, false, 0, 0x01, 0, 0, 0,
                    {0xBF, 0xFF, 0xFF, 0xFF}, {}, 0x000000},
        AddressCase{"DpIndirectLongPointerStraddles", false, false, 0xFF00, 0, 0, 0, 0,
                    {0xA7, 0xFF}, {{0x00FFFF, 0x78}, {0x010000, 0x56}, {0x000001, 0x12}},
                    0x125678},
        AddressCase{"DpIndirectIndexedCarries", false, false, 0, 0, 0x02, 0, 0x12, {0xB1, 0x10},
                    {{0x10, 0xFF}, {0x11, 0xFF}}, 0x130001},
        AddressCase{"DpIndirectLongIndexed", false, false, 0, 0, 0x03, 0, 0, {0xB7, 0x20},
                    {{0x20, 0xFE}, {0x21, 0xFF}, {0x22, 0x7E}}, 0x7F0001},
        AddressCase{"StackRelativeWrapsInBank0", false, false, 0, 0, 0, 0xFFF0, 0, {0xA3, 0x20},
                    {}, 0x000010},
        AddressCase{"StackRelativeIndirectIndexed", false, false, 0, 0, 0x03, 0x01F0, 0x01,
                    {0xB3, 0x05}, {{0x01F5, 0x00}, {0x01F6, 0x20}}, 0x012003},
        AddressCase{"WordAt00FFFFTakesHighFrom010000", false, true, 0xFF00, 0, 0, 0, 0,
                    {0xA5, 0xFF}, {}, 0x00FFFF}),
    [](const ::testing::TestParamInfo<AddressCase> &info) { return std::string(info.param.name); });

TEST_F(Cpu, EightBitTableLeavesHighByteOfA) {
  CpuSnapshot s = Native();
  s.a = 0x1234;
  Run(s, {0xA9, 0xFF, 0x69, 0x01, 0x0A, 0x1A});  // LDA #$FF; ADC #1; ASL A; INC A
  for (int i = 0; i < 3; i++) cpu.Step();
  EXPECT_EQ(Registers.accumulator, 0x1201);
}

// Every accumulator-width handler in its 8-bit form, from random states: A's high byte stays.
TEST_F(Cpu, EightBitHandlersNeverTouchTheHighByteOfA) {
  uint32 seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint16>(seed >> 8);
  };
  int checked = 0;
  for (int op = 0; op < 256; op++) {
    if (MrvOpcodesM1X1[op] == MrvOpcodesM0X1[op]) continue;  // not an accumulator pair
    for (int round = 0; round < 8; round++) {
      CpuSnapshot s;
      s.pc = 0x8000;
      s.pbr = 0;
      s.a = next();
      s.x = next();
      s.y = next();
      s.d = next();
      s.s = next();
      s.dbr = static_cast<uint8>(next());
      s.p = static_cast<uint16>((next() & 0xCF) | MEMORY_FLAG | (round & 1 ? INDEX_FLAG : 0));
      cpu.Poke(0x8000, {static_cast<uint8>(op), static_cast<uint8>(next()),
                        static_cast<uint8>(next()), static_cast<uint8>(next())});
      cpu.Load(s);
      uint8 high = static_cast<uint8>(Registers.accumulator >> 8);
      cpu.Step();
      EXPECT_EQ(Registers.accumulator >> 8, high) << "opcode $" << std::hex << op;
      checked++;
    }
  }
  EXPECT_EQ(checked, 166 * 8);
}

TEST_F(Cpu, OpenBusKeepsTheLastAddressByte) {
  Memory.read_map[0x208] = MAPCODE_NONE;  // $20:8000-$8FFF reads as open bus
  CpuSnapshot s = Native();
  s.dbr = 0x20;
  Run(s, {0xAD, 0x34, 0x84});  // LDA $8434
  EXPECT_EQ(Registers.accumulator & 0xFF, 0x84) << "high byte of the operand";

  Run(s, {0xAF, 0x00, 0x80, 0x20});  // LDA $20:8000
  EXPECT_EQ(Registers.accumulator & 0xFF, 0x20) << "bank byte of the operand";

  cpu.Poke(0x40, {0x10, 0x85});
  Run(s, {0xB2, 0x40});  // LDA ($40) -> $20:8510
  EXPECT_EQ(Registers.accumulator & 0xFF, 0x85) << "high byte of the pointer";

  OpenBus = 0x33;
  Run(s, {0x8D, 0x00, 0x12});  // STA $1200
  EXPECT_EQ(OpenBus, 0x33);
  Run(s, {0x92, 0x40});  // STA ($40): only the operand byte
  EXPECT_EQ(OpenBus, 0x40);
}

// Code runs from a block of speed 6, data lies in blocks of speed 8, so the operand fetches (F)
// and the data accesses cannot be mixed up.
TEST_F(Cpu, CycleTotals) {
  struct Row {
    const char *what;
    CpuSnapshot s;
    std::vector<uint8> code;
    int32 cycles;
  };
  Memory.block_cycles[0x008] = 6;
  CpuSnapshot native = Native();
  CpuSnapshot wide = Native(true, true);
  Row rows[] = {
      {"LDA abs", native, {0xAD, 0x00, 0x12}, 6 + 12 + 8},
      {"LDA long", native, {0xAF, 0x00, 0x12, 0x7E}, 6 + 18 + 8},
      {"LDA #imm16", wide, {0xA9, 0x34, 0x12}, 6 + 12},
      {"LDA abs 16-bit", wide, {0xAD, 0x00, 0x12}, 6 + 12 + 16},
      {"LDA dp,X", native, {0xB5, 0x10}, 6 + 6 + 6 + 8},
      {"LDA (sr,S),Y", native, {0xB3, 0x01}, 6 + 6 + 12 + 16 + 8},
      {"LDA [dp]", native, {0xA7, 0x10}, 6 + 6 + 16 + 8 + 8},
      {"INC abs", native, {0xEE, 0x00, 0x12}, 6 + 12 + 6 + 8 + 8},
      {"INC abs 16-bit", wide, {0xEE, 0x00, 0x12}, 6 + 12 + 6 + 16 + 8 + 8},
      {"ASL A", native, {0x0A}, 6 + 6},
      {"REP", native, {0xC2, 0x00}, 6 + 6 + 6},
      {"BNE taken", native, {0xD0, 0x00}, 6 + 6 + 6},
      {"BEQ not taken", native, {0xF0, 0x00}, 6 + 6},
      {"PLA", native, {0x68}, 6 + 12 + 8},
      {"XBA", native, {0xEB}, 6 + 12},
      {"RTS", native, {0x60}, 6 + 18 + 16},
      {"JSR", native, {0x20, 0x00, 0x90}, 6 + 6 + 12 + 16},
      {"BRK native", native, {0x00, 0x00}, 6 + 4 * 8 + 12 + 16},
      {"BRK emulation", Emulation(), {0x00, 0x00}, 6 + 3 * 8 + 6 + 16},
      {"JSL", native, {0x22, 0x00, 0x90, 0x00}, 6 + 18 + 3 * 8},
      {"JML [abs]", native, {0xDC, 0x00, 0x12}, 6 + 12 + 12 + 16 + 8},
      {"MVN", native, {0x54, 0x01, 0x02}, 6 + 12 + 12 + 8 + 8},
      {"WDM", native, {0x42}, 6},
  };
  for (const Row &r : rows) {
    for (size_t i = 0; i < r.code.size(); i++) cpu.at(0x8000 + static_cast<uint32>(i)) = r.code[i];
    cpu.Load(r.s);
    EXPECT_EQ(cpu.Step(), r.cycles) << r.what;
  }
}

// --- ADC and SBC --------------------------------------------------------------------------------

struct ArithCase {
  const char *name;
  bool sbc, m16, decimal;
  uint8 carry;
  uint16 a, m;
  uint16 result;
  int c, z, n, v;  // -1: not checked
};

void PrintTo(const ArithCase &c, std::ostream *os) { *os << c.name; }

class CpuArithmetic : public Cpu, public ::testing::WithParamInterface<ArithCase> {};

TEST_P(CpuArithmetic, Immediate) {
  const ArithCase &c = GetParam();
  CpuSnapshot s = Native(c.m16);
  s.p = static_cast<uint16>(s.p | (c.decimal ? DECIMAL_FLAG : 0) | c.carry);
  s.a = c.m16 ? c.a : static_cast<uint16>(0xAB00 | c.a);
  uint8 op = c.sbc ? 0xE9 : 0x69;
  if (c.m16)
    Run(s, {op, static_cast<uint8>(c.m), static_cast<uint8>(c.m >> 8)});
  else
    Run(s, {op, static_cast<uint8>(c.m)});
  CpuSnapshot r = Now();
  if (c.m16)
    EXPECT_EQ(r.a, c.result);
  else
    EXPECT_EQ(r.a, 0xAB00 | c.result) << "high byte of A is kept";
  if (c.c >= 0) { EXPECT_EQ((r.p & CARRY_FLAG) != 0, c.c == 1) << "C"; }
  if (c.z >= 0) { EXPECT_EQ((r.p & ZERO_FLAG) != 0, c.z == 1) << "Z"; }
  if (c.n >= 0) { EXPECT_EQ((r.p & NEGATIVE_FLAG) != 0, c.n == 1) << "N"; }
  if (c.v >= 0) { EXPECT_EQ((r.p & OVERFLOW_FLAG) != 0, c.v == 1) << "V"; }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CpuArithmetic,
    ::testing::Values(
        ArithCase{"AdcDec99Plus01", false, false, true, 0, 0x99, 0x01, 0x00, 1, 1, 0, 0},
        ArithCase{"AdcDec79Plus00Carry", false, false, true, 1, 0x79, 0x00, 0x80, 0, 0, 1, 1},
        ArithCase{"AdcDecInvalidDigits", false, false, true, 0, 0x0F, 0x0F, 0x14, 0, 0, 0, -1},
        ArithCase{"AdcDec16", false, true, true, 0, 0x9999, 0x0001, 0x0000, 1, 1, 0, -1},
        ArithCase{"AdcDec16Digits", false, true, true, 1, 0x1234, 0x5678, 0x6913, 0, 0, 0, -1},
        ArithCase{"AdcBin7FPlus01", false, false, false, 0, 0x7F, 0x01, 0x80, 0, 0, 1, 1},
        ArithCase{"AdcBin16Carry", false, true, false, 0, 0xFFFF, 0x0001, 0x0000, 1, 1, 0, 0},
        ArithCase{"AdcBin16Overflow", false, true, false, 1, 0x7FFF, 0x0000, 0x8000, 0, 0, 1, 1},
        ArithCase{"SbcDec00Minus01", true, false, true, 1, 0x00, 0x01, 0x99, 0, 0, 1, -1},
        ArithCase{"SbcDec16", true, true, true, 1, 0x1000, 0x0001, 0x0999, 1, 0, 0, -1},
        ArithCase{"SbcDecInvalidDigits", true, false, true, 1, 0x10, 0x0B, 0xFF, 0, 0, 1, -1},
        ArithCase{"SbcDecBorrowIn", true, false, true, 0, 0x50, 0x25, 0x24, 1, 0, 0, -1},
        ArithCase{"SbcBin80Minus01", true, false, false, 1, 0x80, 0x01, 0x7F, 1, 0, 0, 1},
        ArithCase{"SbcBinBorrow", true, false, false, 1, 0x01, 0x02, 0xFF, 0, 0, 1, 0},
        ArithCase{"SbcBin16", true, true, false, 1, 0x8000, 0x0001, 0x7FFF, 1, 0, 0, 1}),
    [](const ::testing::TestParamInfo<ArithCase> &info) { return std::string(info.param.name); });

TEST_F(Cpu, ComparesBitAndShifts) {
  CpuSnapshot s = Native();
  s.a = 0x42;
  s.p |= OVERFLOW_FLAG;
  Run(s, {0xC9, 0x42});  // CMP #$42
  EXPECT_EQ(Now().p & (ZERO_FLAG | CARRY_FLAG | OVERFLOW_FLAG),
            ZERO_FLAG | CARRY_FLAG | OVERFLOW_FLAG);

  s = Native();
  s.x = 0x01;
  Run(s, {0xE0, 0x02});  // CPX #$02
  EXPECT_EQ(Now().p & (CARRY_FLAG | NEGATIVE_FLAG), NEGATIVE_FLAG);

  s = Native();
  s.p |= NEGATIVE_FLAG | OVERFLOW_FLAG;
  s.a = 0x0F;
  Run(s, {0x89, 0xF0});  // BIT #$F0: Z only
  EXPECT_EQ(Now().p & 0xC2, 0xC2);

  s = Native();
  cpu.at(0x10) = 0xC0;
  Run(s, {0x24, 0x10});  // BIT $10
  EXPECT_EQ(Now().p & 0xC2, 0xC2);

  s = Native(true);
  s.a = 0xFFFF;
  cpu.Poke(0x10, {0x00, 0x40});
  Run(s, {0x24, 0x10});  // BIT $10, 16 bits: $4000
  EXPECT_EQ(Now().p & 0xC2, OVERFLOW_FLAG);

  s = Native();
  s.a = 0xFF;
  s.p |= NEGATIVE_FLAG;
  Run(s, {0x4A});  // LSR A
  EXPECT_EQ(Now().p & (NEGATIVE_FLAG | CARRY_FLAG), CARRY_FLAG);
  EXPECT_EQ(Now().a & 0xFF, 0x7F);

  s = Native();
  s.a = 0x80;
  s.p |= CARRY_FLAG;
  Run(s, {0x2A});  // ROL A
  EXPECT_EQ(Now().a & 0xFF, 0x01);
  EXPECT_TRUE(Now().p & CARRY_FLAG);

  s = Native(true);
  s.a = 0x0001;
  s.p |= CARRY_FLAG;
  Run(s, {0x6A});  // ROR A, 16 bits
  EXPECT_EQ(Now().a, 0x8000);
  EXPECT_TRUE(Now().p & CARRY_FLAG);

  s = Native(true);
  s.a = 0xFFFF;
  CPU.idle_poll_ptr = cpu.mem();
  Run(s, {0x1A});  // INC A
  EXPECT_EQ(Now().a, 0);
  EXPECT_TRUE(Now().p & ZERO_FLAG);
  EXPECT_EQ(CPU.idle_poll_ptr, nullptr);
}

TEST_F(Cpu, TsbTrb) {
  CpuSnapshot s = Native();
  s.a = 0x0F;
  cpu.at(0x10) = 0xF0;
  Run(s, {0x04, 0x10});  // TSB $10
  EXPECT_EQ(cpu.at(0x10), 0xFF);
  EXPECT_TRUE(Now().p & ZERO_FLAG);
  cpu.at(0x10) = 0xFF;
  Run(s, {0x14, 0x10});  // TRB $10
  EXPECT_EQ(cpu.at(0x10), 0xF0);
  EXPECT_FALSE(Now().p & ZERO_FLAG);
}

// --- Read-modify-write order ----------------------------------------------------------------------

TEST_F(Cpu, WordReadModifyWriteWritesHighByteFirst) {
  g_window[0x6000] = 0xFF;
  g_window[0x6001] = 0x12;
  CpuSnapshot s = Native(true);
  s.dbr = 0x30;
  Run(s, {0xEE, 0x00, 0x60});  // INC $6000
  ASSERT_EQ(g_log.size(), 4u);
  EXPECT_FALSE(g_log[0].write);
  EXPECT_FALSE(g_log[1].write);
  EXPECT_TRUE(g_log[2].write);
  EXPECT_EQ(g_log[2].address, 0x6001);
  EXPECT_EQ(g_log[2].byte, 0x13);
  EXPECT_EQ(g_log[3].address, 0x6000);
  EXPECT_EQ(g_log[3].byte, 0x00);

  g_log.clear();
  s.a = 0xBEEF;
  Run(s, {0x8D, 0x00, 0x60});  // STA $6000: low byte first
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0].address, 0x6000);
  EXPECT_EQ(g_log[0].byte, 0xEF);
  EXPECT_EQ(g_log[1].address, 0x6001);
  EXPECT_EQ(g_log[1].byte, 0xBE);
}

TEST_F(Cpu, InternalOperationBeforeReadForStepsAfterForShifts) {
  CpuSnapshot s = Native();
  s.dbr = 0x30;
  Run(s, {0xEE, 0x00, 0x60});  // INC $6000
  ASSERT_EQ(g_log.size(), 2u);
  int32 inc_read = g_log[0].cycles, inc_write = g_log[1].cycles;
  g_log.clear();
  Run(s, {0x0E, 0x00, 0x60});  // ASL $6000
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(inc_read, g_log[0].cycles + 6);
  EXPECT_EQ(inc_write, g_log[1].cycles);
}

TEST_F(Cpu, WordReadModifyWriteCarriesIntoNextBank) {
  CpuSnapshot s = Native(true);
  cpu.at(0x7EFFFF) = 0xFF;
  cpu.at(0x7F0000) = 0x00;
  s.dbr = 0x7E;
  Run(s, {0xEE, 0xFF, 0xFF});  // INC $7E:FFFF
  EXPECT_EQ(cpu.at(0x7EFFFF), 0x00);
  EXPECT_EQ(cpu.at(0x7F0000), 0x01);
}

// --- Interrupt frames -----------------------------------------------------------------------------

TEST_F(Cpu, BrkNativeFrame) {
  CpuSnapshot s = Native();
  s.pbr = 0x12;
  s.p = 0x38 | CARRY_FLAG;  // M, X, D, C
  cpu.Poke(0xFFE6, {0x00, 0x90});
  Run(s, {0x00, 0xEA});
  CpuSnapshot r = Now();
  EXPECT_EQ(cpu.at(0x01FF), 0x12) << "PB";
  EXPECT_EQ(cpu.Word(0x01FD), 0x8002) << "BRK address + 2";
  EXPECT_EQ(cpu.at(0x01FC), 0x39) << "P before the entry";
  EXPECT_EQ(r.s, 0x01FB);
  EXPECT_EQ(r.pbr, 0);
  EXPECT_EQ(r.pc, 0x9000);
  EXPECT_EQ(r.p & (DECIMAL_FLAG | IRQ_FLAG), IRQ_FLAG);
  EXPECT_EQ(OpenBus, 0x39);
  EXPECT_EQ(CPU.brk_seen, 1);
}

TEST_F(Cpu, BrkEmulationFrame) {
  CpuSnapshot s = Emulation();
  s.p = 0x20 | DECIMAL_FLAG;  // the X bit is forced on in emulation mode anyway
  cpu.Poke(0xFFFE, {0x00, 0xA0});
  Run(s, {0x00, 0xEA});
  CpuSnapshot r = Now();
  EXPECT_EQ(cpu.Word(0x01FE), 0x8002);
  EXPECT_EQ(cpu.at(0x01FD), 0x38) << "bit 4 set in the pushed byte";
  EXPECT_EQ(r.s, 0x01FC);
  EXPECT_EQ(r.pc, 0xA000);
  EXPECT_EQ(r.e, 1);
}

TEST_F(Cpu, InterruptVectors) {
  cpu.Poke(0xFFE4, {0x01, 0xE4});  // COP native
  cpu.Poke(0xFFF4, {0x01, 0xF4});  // COP emulation
  cpu.Poke(0xFFEA, {0x01, 0xEA});  // NMI native
  cpu.Poke(0xFFFA, {0x01, 0xFA});  // NMI emulation
  cpu.Poke(0xFFEE, {0x01, 0xEE});  // IRQ native
  cpu.Poke(0xFFFE, {0x01, 0xFE});  // IRQ/BRK emulation
  Run(Native(), {0x02, 0x00});
  EXPECT_EQ(Now().pc, 0xE401);
  Run(Emulation(), {0x02, 0x00});
  EXPECT_EQ(Now().pc, 0xF401);

  CpuSnapshot s = Native();
  s.pbr = 0x05;
  cpu.Load(s);
  MrvOpcode_NMI();
  EXPECT_EQ(Now().pc, 0xEA01);
  EXPECT_EQ(cpu.at(0x01FF), 0x05);
  EXPECT_EQ(cpu.Word(0x01FD), 0x8000) << "the next instruction's address";

  cpu.Load(Emulation());
  MrvOpcode_NMI();
  EXPECT_EQ(Now().pc, 0xFA01);
  cpu.Load(Native());
  MrvOpcode_IRQ();
  EXPECT_EQ(Now().pc, 0xEE01);

  // The SA-1 can supply the native IRQ vector through the register image.
  Settings.has_sa1 = 1;
  cpu.at(0x2209) = 0x40;
  cpu.Poke(0x220E, {0x34, 0x12});
  cpu.Load(Native());
  MrvOpcode_IRQ();
  EXPECT_EQ(Now().pc, 0x1234);
  cpu.Load(Emulation());
  MrvOpcode_IRQ();
  EXPECT_EQ(Now().pc, 0xFE01);
}

TEST_F(Cpu, RtiRestoresFrameAndTable) {
  // Native: P, PC, PB pulled.
  CpuSnapshot s = Native(false, false);
  s.s = 0x01F0;
  cpu.Poke(0x01F1, {0x10 | CARRY_FLAG | NEGATIVE_FLAG, 0x56, 0x34, 0x12});
  s.x = 0x1234;
  Run(s, {0x40});
  CpuSnapshot r = Now();
  EXPECT_EQ(r.pbr, 0x12);
  EXPECT_EQ(r.pc, 0x3456);
  EXPECT_EQ(r.p, 0x10 | CARRY_FLAG | NEGATIVE_FLAG);
  EXPECT_EQ(r.s, 0x01F4);
  EXPECT_EQ(r.x, 0x0034) << "X set: index high bytes cleared";
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM0X1);

  // Emulation: PB kept, M and X set.
  s = Emulation();
  s.pbr = 0x00;
  s.s = 0x01F0;
  cpu.Poke(0x01F1, {0x00, 0x78, 0x56});
  Run(s, {0x40});
  r = Now();
  EXPECT_EQ(r.pc, 0x5678);
  EXPECT_EQ(r.p, 0x30);
  EXPECT_EQ(r.s, 0x01F3);
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1);
}

// --- Calls and returns ------------------------------------------------------------------------------

TEST_F(Cpu, JsrRtsAndJslRtl) {
  CpuSnapshot s = Native();
  cpu.Poke(0x9000, {0x60});  // RTS
  Run(s, {0x20, 0x00, 0x90});
  EXPECT_EQ(cpu.Word(0x01FE), 0x8002);
  EXPECT_EQ(Now().pc, 0x9000);
  cpu.Step();
  EXPECT_EQ(Now().pc, 0x8003);
  EXPECT_EQ(Now().s, 0x01FF);

  cpu.Poke(0x059000, {0x6B});  // RTL
  Run(s, {0x22, 0x00, 0x90, 0x05});
  EXPECT_EQ(cpu.at(0x01FF), 0x00);
  EXPECT_EQ(cpu.Word(0x01FD), 0x8003);
  EXPECT_EQ(Now().pbr, 0x05);
  cpu.Step();
  EXPECT_EQ(Now().pbr, 0x00);
  EXPECT_EQ(Now().pc, 0x8004);
}

// Operand bytes past $FFFF come from $0000 of the same bank, not from the next bank.
TEST_F(Cpu, OperandsPastTheBankEndWrapInTheBank) {
  struct Case {
    const char *name;
    bool emulation, m16;
    uint16 pc;
    std::vector<uint8> code;  // from pc, running on at $12:0000
    uint16 want_pc;
    uint16 want_a, want_x, want_y;
    uint8 want_p;  // the C and Z bits
  };
  const Case cases[] = {
      {"LDY # at $FFFF", true, false, 0xFFFF, {0xA0, 0x5A}, 0x0001, 0, 0x40, 0x5A, 0x00},
      {"CPX # at $FFFF", true, false, 0xFFFF, {0xE0, 0x40}, 0x0001, 0, 0x40, 0, 0x03},
      {"LDA #16 at $FFFE", false, true, 0xFFFE, {0xA9, 0x34, 0x12}, 0x0001, 0x1234, 0x40, 0, 0x00},
      {"JMP at $FFFE", false, false, 0xFFFE, {0x4C, 0x00, 0x90}, 0x9000, 0, 0x40, 0, 0x00},
      {"BRA at $FFFF", false, false, 0xFFFF, {0x80, 0x05}, 0x0006, 0, 0x40, 0, 0x00},
      {"JSR at $FFFE", true, false, 0xFFFE, {0x20, 0x00, 0x90}, 0x9000, 0, 0x40, 0, 0x00},
      {"JML at $FFFE", true, false, 0xFFFE, {0x5C, 0x00, 0x90, 0x05}, 0x9000, 0, 0x40, 0, 0x00},
      {"JSL at $FFFD", false, false, 0xFFFD, {0x22, 0x00, 0x90, 0x05}, 0x9000, 0, 0x40, 0, 0x00},
  };
  for (const Case &c : cases) {
    // What the next bank holds would be taken by a fetch that runs on past the block.
    for (uint32 i = 0; i < 4; i++) cpu.at(0x130000 + i) = 0xEE;
    cpu.at(0x01FE) = cpu.at(0x01FF) = 0xAA;  // so that a pushed $0000 shows
    CpuSnapshot s = c.emulation ? Emulation() : Native(c.m16);
    s.pbr = 0x12;
    s.pc = c.pc;
    s.x = 0x40;
    for (size_t i = 0; i < c.code.size(); i++)
      cpu.at(0x120000 | static_cast<uint16>(c.pc + i)) = c.code[i];
    cpu.Load(s);
    cpu.Step();
    const CpuSnapshot now = Now();
    EXPECT_EQ(now.pc, c.want_pc) << c.name;
    EXPECT_EQ(now.pbr, c.code[0] == 0x22 || c.code[0] == 0x5C ? 0x05 : 0x12) << c.name;
    // JSR from $FFFE pushed the address of its last byte, $0000.
    if (c.code[0] == 0x20) {
      EXPECT_EQ(cpu.at(0x01FF) | cpu.at(0x01FE), 0) << c.name;
    }
    EXPECT_EQ(now.a, c.want_a) << c.name;
    EXPECT_EQ(now.y, c.want_y) << c.name;
    EXPECT_EQ(now.p & 0x03, c.want_p) << c.name;
  }
  // After an instruction that ends past $FFFF the next one runs from $12:0000 on.
  CpuSnapshot s = Emulation();
  s.pbr = 0x12;
  s.pc = 0xFFFF;
  cpu.at(0x12FFFF) = 0xA0;  // LDY #$5A
  cpu.Poke(0x120000, {0x5A, 0xC8});  // INY
  cpu.Load(s);
  cpu.Step();
  cpu.Step();
  EXPECT_EQ(Now().y, 0x5B);
  EXPECT_EQ(Now().pc, 0x0002);
  // JSL from $FFFD pushed the address of its last byte, $12:0000.
  EXPECT_EQ(cpu.at(0x01FF), 0x12);

  // MVN at $FFFF takes its banks from $12:0000 and $12:0001, rests on its opcode between
  // bytes and then goes on at $0002.
  s = Native(false, true);
  s.pbr = 0x12;
  s.pc = 0xFFFF;
  s.a = 1;
  s.x = 0x1000;
  s.y = 0x2000;
  cpu.at(0x12FFFF) = 0x54;
  cpu.Poke(0x120000, {0x02, 0x01});
  cpu.Poke(0x011000, {0xA1, 0xA2});
  cpu.Load(s);
  cpu.Step();
  EXPECT_EQ(Now().pc, 0xFFFF);
  EXPECT_EQ(Now().pbr, 0x12);
  cpu.Step();
  EXPECT_EQ(Now().pc, 0x0002);
  EXPECT_EQ(Now().a, 0xFFFF);
  EXPECT_EQ(Now().dbr, 0x02);
  EXPECT_EQ(cpu.at(0x022000), 0xA1);
  EXPECT_EQ(cpu.at(0x022001), 0xA2);
}

TEST_F(Cpu, JmlIndirectBankByteCarries) {
  cpu.Poke(0x00FFFF, {0x34});
  cpu.Poke(0x010000, {0x12, 0x07});  // high byte at $010000, bank byte at $010001
  Run(Native(), {0xDC, 0xFF, 0xFF});
  EXPECT_EQ(Now().pbr, 0x07);
  EXPECT_EQ(Now().pc, 0x1234);
}

// --- Block moves ------------------------------------------------------------------------------------

TEST_F(Cpu, MvnMovesOneBytePerPass) {
  CpuSnapshot s = Native(false, true);
  s.a = 2;
  s.x = 0x1000;
  s.y = 0x2000;
  cpu.Poke(0x011000, {0xA1, 0xA2, 0xA3});
  Run(s, {0x54, 0x02, 0x01});  // MVN dest $02, src $01
  EXPECT_EQ(Now().pc, 0x8000) << "rests on the opcode between bytes";
  cpu.Step();
  cpu.Step();
  CpuSnapshot r = Now();
  EXPECT_EQ(r.a, 0xFFFF);
  EXPECT_EQ(r.x, 0x1003);
  EXPECT_EQ(r.y, 0x2003);
  EXPECT_EQ(r.dbr, 0x02);
  EXPECT_EQ(r.pc, 0x8003);
  EXPECT_EQ(cpu.at(0x022000), 0xA1);
  EXPECT_EQ(cpu.at(0x022002), 0xA3);
  EXPECT_EQ(OpenBus, 0x01);
}

TEST_F(Cpu, BlockMovesWithEightBitIndexWrapInLowByte) {
  CpuSnapshot s = Native(false, false);
  s.a = 1;
  s.x = 0xFF;
  s.y = 0x10;
  cpu.at(0x0100FF) = 0x11;
  cpu.at(0x010000) = 0x22;
  Run(s, {0x54, 0x02, 0x01}, 2);
  EXPECT_EQ(cpu.at(0x020010), 0x11);
  EXPECT_EQ(cpu.at(0x020011), 0x22) << "second byte from X = $00";
  EXPECT_EQ(Now().x, 0x01);

  s = Native(false, true);
  s.a = 1;
  s.x = 0x1001;
  s.y = 0x2001;
  cpu.Poke(0x011000, {0x33, 0x44});
  Run(s, {0x44, 0x03, 0x01}, 2);  // MVP
  EXPECT_EQ(cpu.at(0x032001), 0x44);
  EXPECT_EQ(cpu.at(0x032000), 0x33);
  EXPECT_EQ(Now().x, 0x0FFF);
  EXPECT_EQ(Now().a, 0xFFFF);
}

// --- Mode switches ---------------------------------------------------------------------------------

TEST_F(Cpu, XceRepSepPlpSwitchTables) {
  CpuSnapshot s = Native(true, true);
  s.p |= CARRY_FLAG;
  s.x = 0x1234;
  s.y = 0x5678;
  s.s = 0x0AFF;
  Run(s, {0xFB});  // XCE: to emulation
  CpuSnapshot r = Now();
  EXPECT_EQ(r.e, 1);
  EXPECT_EQ(r.p & (CARRY_FLAG | MEMORY_FLAG | INDEX_FLAG), MEMORY_FLAG | INDEX_FLAG);
  EXPECT_EQ(r.s, 0x01FF);
  EXPECT_EQ(r.x, 0x34);
  EXPECT_EQ(r.y, 0x78);
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1);

  Run(Emulation(), {0xFB});  // XCE with C = 0: to native, M and X stay
  r = Now();
  EXPECT_EQ(r.e, 0);
  EXPECT_TRUE(r.p & CARRY_FLAG);
  EXPECT_EQ(r.p & 0x30, 0x30);
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1);

  Run(Native(), {0xC2, 0x30});  // REP #$30
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM0X0);
  Run(Native(true, true), {0xE2, 0x10});  // SEP #$10
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM0X1);
  Run(Native(true, true), {0xE2, 0x20});  // SEP #$20
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X0);

  Run(Emulation(), {0xC2, 0x30});  // REP #$30 in emulation mode: no effect on M, X
  EXPECT_EQ(Now().p & 0x30, 0x30);
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1);

  Run(Native(), {0xE2, 0x02});  // SEP #$02 sets Z
  EXPECT_TRUE(Now().p & ZERO_FLAG);
  Run(Native(), {0xE2, 0x02, 0xC2, 0x02}, 2);  // REP #$02 clears it
  EXPECT_FALSE(Now().p & ZERO_FLAG);

  // PLP in emulation mode pulling $00.
  s = Emulation();
  s.s = 0x01F0;
  cpu.at(0x01F1) = 0x00;
  Run(s, {0x28, 0xFB}, 2);  // PLP; XCE (C = 0: to native)
  r = Now();
  EXPECT_EQ(r.p & 0xF3, 0x30 | CARRY_FLAG) << "M and X set, N V Z clear, C from E";
  EXPECT_EQ(r.e, 0);
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM1X1) << "native again, still 8-bit";

  // PLP in native mode with X clear: 16-bit tables from the next instruction.
  s = Native();
  s.s = 0x01F0;
  cpu.at(0x01F1) = 0x00;
  Run(s, {0x28});
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodesM0X0);
}

TEST_F(Cpu, StackAndTransfers) {
  CpuSnapshot s = Native();
  s.x = 0x42;
  Run(s, {0x9A});  // TXS native
  EXPECT_EQ(Now().s, 0x0042);
  s = Emulation();
  s.x = 0x42;
  Run(s, {0x9A});  // TXS emulation
  EXPECT_EQ(Now().s, 0x0142);

  s = Emulation();
  s.s = 0x0100;
  s.a = 0x77;
  Run(s, {0x48});  // PHA at $0100 leaves page 1
  EXPECT_EQ(cpu.at(0x0100), 0x77);
  EXPECT_EQ(Now().s, 0x00FF);

  s = Native(true);
  s.a = 0xBEEF;
  Run(s, {0x48});  // PHA, 16 bits: high at S, low at S-1
  EXPECT_EQ(cpu.at(0x01FF), 0xBE);
  EXPECT_EQ(cpu.at(0x01FE), 0xEF);
  EXPECT_EQ(Now().s, 0x01FD);

  s = Native();
  s.a = 0x1280;
  Run(s, {0xEB});  // XBA
  EXPECT_EQ(Now().a, 0x8012);
  EXPECT_EQ(Now().p & (NEGATIVE_FLAG | ZERO_FLAG), 0);
}

TEST_F(Cpu, WdmIsOneByte) {
  CpuSnapshot s = Native();
  Run(s, {0x42, 0xEA}, 2);
  EXPECT_EQ(Now().pc, 0x8002);
}

TEST_F(Cpu, WaiAndStp) {
  CpuSnapshot s = Native();
  CPU.next_event = 500;
  Run(s, {0xCB});
  EXPECT_EQ(CPU.in_wai, 1);
  EXPECT_EQ(Now().pc, 0x8000);
  EXPECT_EQ(LiveCPU.cycles, 8 + 12);

  Settings.speed_hacks_active = 1;
  Run(s, {0xCB});
  EXPECT_EQ(LiveCPU.cycles, 500) << "the wait jumps to the next event";

  Run(s, {0xDB});
  EXPECT_EQ(Now().pc, 0x8000);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_STOPPED);
  EXPECT_EQ(LiveCPU.cycles, 8);
}

// --- Idle-loop skip ---------------------------------------------------------------------------------

class CpuIdleSkip : public Cpu {
 protected:
  void SetUp() override {
    Cpu::SetUp();
    Settings.speed_hacks_active = 1;
    cpu.SetRamFlags(true);
    CPU.next_event = 1000;
  }
  // One pass of LDA $10 / BPL back; true when the clock jumped to the event.
  bool Pass() {
    LiveCPU.cycles = 0;
    cpu.Step();
    cpu.Step();
    EXPECT_EQ(MrvPCOf(LiveCPU.pc), 0x8000);
    return LiveCPU.cycles == 1000;
  }
};

TEST_F(CpuIdleSkip, CounterSequence) {
  Run(Native(), {0xA5, 0x10, 0x10, 0xFC}, 0);
  CPU.idle_skip_counter = 0;
  EXPECT_TRUE(Pass());
  EXPECT_EQ(CPU.idle_poll_ptr, nullptr);
  CPU.idle_skip_counter++;  // the event
  EXPECT_FALSE(Pass());
  EXPECT_EQ(CPU.idle_skip_counter, 0u);
  EXPECT_TRUE(Pass());

  CPU.idle_skip_counter = 5;
  EXPECT_FALSE(Pass());
  EXPECT_EQ(CPU.idle_skip_counter, 1u);
  EXPECT_FALSE(Pass());
  EXPECT_EQ(CPU.idle_skip_counter, 0u);
  EXPECT_TRUE(Pass());

  CPU.run_flags = CPU_FLAG_NMI;
  EXPECT_FALSE(Pass()) << "a pending NMI blocks the skip";
  EXPECT_EQ(CPU.idle_skip_counter, 0xFFFFFFFFu);
  CPU.run_flags = 0;

  Settings.speed_hacks_active = 0;
  CPU.idle_skip_counter = 0;
  EXPECT_FALSE(Pass());
}

TEST_F(CpuIdleSkip, SkipBringsTheSoundCpuUpToTheEvent) {
  ASSERT_TRUE(MrvInitAPU());
  Settings.sound_cpu_at_reset = 1;
  MrvResetAPU();
  IAPU.executing = 1;
  APU.cycles = 0;
  Run(Native(), {0xA5, 0x10, 0x10, 0xFC}, 0);
  CPU.idle_skip_counter = 0;
  EXPECT_TRUE(Pass());
  EXPECT_GE(APU.cycles, CPU.next_event);
  EXPECT_EQ(ICPU.cpu_running, 1);

  // WAI with speed hacks does the same at every execution.
  APU.cycles = 0;
  LiveCPU.cycles = 0;
  Run(Native(), {0xCB});
  EXPECT_EQ(LiveCPU.cycles, 1000);
  EXPECT_GE(APU.cycles, 1000);
  IAPU.executing = 0;
  MrvDeinitAPU();
}

TEST_F(CpuIdleSkip, CountingLoopNeverSkips) {
  CpuSnapshot s = Native();
  s.x = 0x40;
  Run(s, {0xA5, 0x10, 0xCA, 0x10, 0xFB}, 0);  // LDA $10; DEX; BPL back
  CPU.idle_skip_counter = 0;
  for (int i = 0; i < 4; i++) {
    LiveCPU.cycles = 0;
    for (int k = 0; k < 3; k++) cpu.Step();
    EXPECT_LT(LiveCPU.cycles, 1000);
  }
}

TEST_F(CpuIdleSkip, OnlyTheListedBranchesSkip) {
  struct Row {
    uint8 op;
    uint8 p;  // flags making the branch taken
    bool skips;
  } rows[] = {{0x10, 0, true},          {0x30, NEGATIVE_FLAG, true}, {0xD0, 0, true},
              {0xF0, ZERO_FLAG, true},  {0x50, 0, true},             {0x70, OVERFLOW_FLAG, true},
              {0x90, 0, false},         {0xB0, CARRY_FLAG, false},   {0x80, 0, false}};
  for (const Row &r : rows) {
    CpuSnapshot s = Native();
    s.p |= r.p;
    cpu.Poke(0x8000, {0xEA, r.op, 0xFD});  // NOP; branch back to the NOP
    cpu.Load(s);
    CPU.idle_skip_counter = 0;
    CPU.idle_poll_ptr = cpu.mem() + 0x8000;
    LiveCPU.cycles = 0;
    cpu.Step();
    cpu.Step();
    EXPECT_EQ(MrvPCOf(LiveCPU.pc), 0x8000) << std::hex << int(r.op);
    EXPECT_EQ(LiveCPU.cycles == 1000, r.skips) << std::hex << int(r.op);
  }
}

// --- Sound-skip branches ------------------------------------------------------------------------

struct SkipCase {
  int method;
  uint8 op;        // BCC (class A), BNE (class B) or BEQ (class C)
  bool backward;
  bool condition;  // the flag condition holds
  char outcome;    // N: not taken, T: taken (6 cycles), Q: at the target with no extra cycles
};

void PrintTo(const SkipCase &c, std::ostream *os) {
  *os << "method " << c.method << " op $" << std::hex << int(c.op) << (c.backward ? " back" : " fwd")
      << (c.condition ? " cond" : " no-cond");
}

class CpuSoundSkip : public Cpu, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CpuSoundSkip, Branch) {
  const SkipCase &c = GetParam();
  Settings.sound_skip_method = static_cast<uint8>(c.method);
  CpuSnapshot s = Native();
  if (c.op == 0x90 && !c.condition) s.p |= CARRY_FLAG;  // BCC: taken while C = 0
  if (c.op == 0xD0 && !c.condition) s.p |= ZERO_FLAG;   // BNE: taken while Z = 0
  if (c.op == 0xF0 && c.condition) s.p |= ZERO_FLAG;    // BEQ: taken while Z = 1
  uint8 rel = c.backward ? 0xF0 : 0x10;
  cpu.Poke(0x8000, {c.op, rel});
  cpu.Load(s);
  CPU.branch_skip_pending = 1;
  int32 cycles = cpu.Step();
  uint16 target = c.backward ? 0x7FF2 : 0x8012;
  uint16 pc = MrvPCOf(LiveCPU.pc);
  EXPECT_EQ(CPU.branch_skip_pending, 0);
  switch (c.outcome) {
    case 'N':
      EXPECT_EQ(pc, 0x8002);
      EXPECT_EQ(cycles, 16);
      break;
    case 'T':
      EXPECT_EQ(pc, target);
      EXPECT_EQ(cycles, 22);
      break;
    case 'Q':
      EXPECT_EQ(pc, target);
      EXPECT_EQ(cycles, 16);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuSoundSkip,
    ::testing::Values(
        // Method 0: backward never taken, forward by the flag.
        SkipCase{0, 0x90, true, true, 'N'}, SkipCase{0, 0x90, false, true, 'T'},
        SkipCase{0, 0x90, false, false, 'N'}, SkipCase{0, 0xD0, true, true, 'N'},
        SkipCase{0, 0xD0, false, true, 'T'}, SkipCase{0, 0xD0, false, false, 'N'},
        SkipCase{0, 0xF0, true, true, 'N'}, SkipCase{0, 0xF0, false, true, 'T'},
        SkipCase{0, 0xF0, false, false, 'N'},
        // Method 1: class A normal, B never taken, C always lands quietly.
        SkipCase{1, 0x90, true, true, 'T'}, SkipCase{1, 0x90, true, false, 'N'},
        SkipCase{1, 0xD0, true, true, 'N'}, SkipCase{1, 0xD0, false, true, 'N'},
        SkipCase{1, 0xF0, true, false, 'Q'}, SkipCase{1, 0xF0, false, true, 'Q'},
        // Method 2 and above 3: normal.
        SkipCase{2, 0xD0, true, true, 'T'}, SkipCase{2, 0xF0, true, false, 'N'},
        SkipCase{4, 0xD0, true, true, 'T'}, SkipCase{255, 0x90, true, true, 'T'},
        // Method 3: class A normal; B and C backward not taken, forward always at the target.
        SkipCase{3, 0x90, true, true, 'T'}, SkipCase{3, 0x90, false, false, 'N'},
        SkipCase{3, 0xD0, true, true, 'N'}, SkipCase{3, 0xD0, false, true, 'T'},
        SkipCase{3, 0xD0, false, false, 'Q'}, SkipCase{3, 0xF0, true, true, 'N'},
        SkipCase{3, 0xF0, false, true, 'T'}, SkipCase{3, 0xF0, false, false, 'Q'}));

TEST_F(Cpu, BraKeepsTheSoundSkipMark) {
  Run(Native(), {0x80, 0x02});
  CPU.branch_skip_pending = 1;
  cpu.Load(Native());
  cpu.Step();
  EXPECT_EQ(CPU.branch_skip_pending, 1);
  EXPECT_EQ(Now().pc, 0x8004);
}

TEST_F(Cpu, QuietBeqSkipsNoIdleTest) {
  Settings.speed_hacks_active = 1;
  Settings.sound_skip_method = 1;
  CPU.next_event = 1000;
  cpu.Poke(0x8000, {0xEA, 0xF0, 0xFD});
  cpu.Load(Native());
  cpu.Step();
  CPU.idle_skip_counter = 0;
  CPU.idle_poll_ptr = cpu.mem() + 0x8000;
  CPU.branch_skip_pending = 1;
  cpu.Step();
  EXPECT_EQ(Now().pc, 0x8000);
  EXPECT_LT(LiveCPU.cycles, 1000);
}

}  // namespace
