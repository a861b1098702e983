// The 65c816 data instructions: loads, stores, logic, ADC/SBC, compares, BIT, INC/DEC,
// shifts and rotates, TSB/TRB. Every opcode has an 8-bit and a 16-bit handler.
#include "core/cpu_ops_internal.h"
#include "core/cpu_ops_values.h"

using namespace cpuops;

namespace {

uint16 &A() { return Registers.accumulator; }
uint16 &X() { return Registers.index_x; }
uint16 &Y() { return Registers.index_y; }
struct MainCpu {
  static CpuRegisters &Regs() { return Registers; }
  static auto &Flags() { return ICPU; }
  static bool Decimal() { return (LiveCPU.p & DECIMAL_FLAG) != 0; }
};
using Values = cpuvalues::ValueOps<MainCpu>;
MRV_CPU_VALUE_OPS(Values)
bool Decimal() { return MainCpu::Decimal(); }

// --- ADC ---------------------------------------------------------------------------------------

// Digit-by-digit decimal add over `digits` nibbles; returns the result and updates the carry.
uint32 DecimalAdd(uint32 a, uint32 m, int digits, uint32 &carry) {
  uint32 r = 0;
  for (int i = 0; i < digits; i++) {
    uint32 s = ((a >> (4 * i)) & 0xF) + ((m >> (4 * i)) & 0xF) + carry;
    if (s > 9) {
      s = (s + 6) & 0xF;
      carry = 1;
    } else {
      carry = 0;
    }
    r |= s << (4 * i);
  }
  return r;
}

void ADC8(uint8 m) {
  uint8 a = Lo(A());
  uint32 r;
  if (Decimal()) {
    uint32 carry = ICPU.carry_flag;
    r = DecimalAdd(a, m, 2, carry);
    ICPU.carry_flag = static_cast<uint8>(carry);
  } else {
    r = static_cast<uint32>(a) + m + ICPU.carry_flag;
    ICPU.carry_flag = r > 0xFF;
  }
  ICPU.overflow_flag = ((~(a ^ m) & (a ^ r)) & 0x80) != 0;
  LDA8(static_cast<uint8>(r));
}

void ADC16(uint16 m) {
  uint16 a = A();
  uint32 r;
  if (Decimal()) {
    uint32 carry = ICPU.carry_flag;
    r = DecimalAdd(a, m, 4, carry);
    ICPU.carry_flag = static_cast<uint8>(carry);
  } else {
    r = static_cast<uint32>(a) + m + ICPU.carry_flag;
    ICPU.carry_flag = r > 0xFFFF;
  }
  ICPU.overflow_flag = ((~(a ^ m) & (a ^ r)) & 0x8000) != 0;
  LDA16(static_cast<uint16>(r));
}

// --- INC and DEC ---------------------------------------------------------------------------

// INC and DEC also drop the idle-poll candidate: a counting loop is never skipped.
uint8 INC8(uint8 v) {
  CPU.idle_poll_ptr = nullptr;
  v++;
  SetNZ8(v);
  return v;
}
uint16 INC16(uint16 v) {
  CPU.idle_poll_ptr = nullptr;
  v++;
  SetNZ16(v);
  return v;
}
uint8 DEC8(uint8 v) {
  CPU.idle_poll_ptr = nullptr;
  v--;
  SetNZ8(v);
  return v;
}
uint16 DEC16(uint16 v) {
  CPU.idle_poll_ptr = nullptr;
  v--;
  SetNZ16(v);
  return v;
}

// A 16-bit read-modify-write writes the high byte first, each byte on its own.
void WriteBack16(uint32 ea, uint16 v) {
  Write8(ea + 1, Hi(v));
  Write8(ea, Lo(v));
}

// Shifts charge their internal operation after the read.
template <uint32 (*Mode)(), uint8 (*Op)(uint8)>
void Shift8() {
  uint32 ea = Mode();
  uint8 v = Read8(ea);
  AddCycles(6);
  Write8(ea, Op(v));
}
template <uint32 (*Mode)(), uint16 (*Op)(uint16)>
void Shift16() {
  uint32 ea = Mode();
  uint16 v = Read16(ea);
  AddCycles(6);
  WriteBack16(ea, Op(v));
}
// INC and DEC charge theirs before the read.
template <uint32 (*Mode)(), uint8 (*Op)(uint8)>
void Step8() {
  uint32 ea = Mode();
  AddCycles(6);
  uint8 v = Read8(ea);
  Write8(ea, Op(v));
}
template <uint32 (*Mode)(), uint16 (*Op)(uint16)>
void Step16() {
  uint32 ea = Mode();
  AddCycles(6);
  uint16 v = Read16(ea);
  WriteBack16(ea, Op(v));
}

template <uint32 (*Mode)()>
void TSB8() {
  uint32 ea = Mode();
  AddCycles(6);
  uint8 v = Read8(ea);
  ICPU.nonzero_result = v & Lo(A());
  Write8(ea, v | Lo(A()));
}
template <uint32 (*Mode)()>
void TSB16() {
  uint32 ea = Mode();
  AddCycles(6);
  uint16 v = Read16(ea);
  ICPU.nonzero_result = (v & A()) != 0;
  WriteBack16(ea, v | A());
}
template <uint32 (*Mode)()>
void TRB8() {
  uint32 ea = Mode();
  AddCycles(6);
  uint8 v = Read8(ea);
  ICPU.nonzero_result = v & Lo(A());
  Write8(ea, v & ~Lo(A()));
}
template <uint32 (*Mode)()>
void TRB16() {
  uint32 ea = Mode();
  AddCycles(6);
  uint16 v = Read16(ea);
  ICPU.nonzero_result = (v & A()) != 0;
  WriteBack16(ea, static_cast<uint16>(v & ~A()));
}

}  // namespace

// --- Handler definitions -----------------------------------------------------------------------

#define MRV_MODE(MODE, READ) MODE<READ>
#define MRV_RMW(KIND, BITS, MODE, FN) KIND##BITS<MODE<true>, FN##BITS>()
#define MRV_ACC_OP AddCycles(6)
#include "core/cpu_ops_data_handlers.h"
