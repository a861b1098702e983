// The 65c816 data instructions: loads, stores, logic, ADC/SBC, compares, BIT, INC/DEC,
// shifts and rotates, TSB/TRB. Every opcode has an 8-bit and a 16-bit handler.
#include "core/cpu_ops_internal.h"

using namespace cpuops;

namespace {

uint16 &A() { return Registers.accumulator; }
uint16 &X() { return Registers.index_x; }
uint16 &Y() { return Registers.index_y; }
bool Decimal() { return (LiveCPU.p & DECIMAL_FLAG) != 0; }

// --- Loads and logic ---------------------------------------------------------------------------

void LDA8(uint8 v) { SetLo(A(), v); SetNZ8(v); }
void LDA16(uint16 v) { A() = v; SetNZ16(v); }
void LDX8(uint8 v) { SetLo(X(), v); SetNZ8(v); }
void LDX16(uint16 v) { X() = v; SetNZ16(v); }
void LDY8(uint8 v) { SetLo(Y(), v); SetNZ8(v); }
void LDY16(uint16 v) { Y() = v; SetNZ16(v); }
void ORA8(uint8 v) { LDA8(Lo(A()) | v); }
void ORA16(uint16 v) { LDA16(A() | v); }
void AND8(uint8 v) { LDA8(Lo(A()) & v); }
void AND16(uint16 v) { LDA16(A() & v); }
void EOR8(uint8 v) { LDA8(Lo(A()) ^ v); }
void EOR16(uint16 v) { LDA16(A() ^ v); }

// --- ADC and SBC -----------------------------------------------------------------------------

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

// One byte of a decimal subtract; borrow goes in and comes out.
uint8 DecimalSubByte(uint8 a, uint8 m, uint32 &borrow) {
  uint32 d = (a - m - borrow) & 0xFF;
  bool b = a < m + borrow;
  bool h = (a & 0xF) < (m & 0xF) + borrow;
  uint32 r = d;
  uint32 out = 0;
  if ((d & 0xF) > 9 || h) {
    r = (r - 6) & 0xFF;
    if (b || d < 6) out = 1;
  }
  if (d > 0x99 || b) {
    r = (r - 0x60) & 0xFF;
    out = 1;
  }
  borrow = out;
  return static_cast<uint8>(r);
}

void SBC8(uint8 m) {
  uint8 a = Lo(A());
  // V follows the binary difference in both modes, as the chip sets it.
  int32 d = static_cast<int32>(a) - m - (1 - ICPU.carry_flag);
  uint8 r = static_cast<uint8>(d);
  ICPU.overflow_flag = (((a ^ m) & (a ^ r)) & 0x80) != 0;
  if (Decimal()) {
    uint32 borrow = 1 - ICPU.carry_flag;
    r = DecimalSubByte(a, m, borrow);
    ICPU.carry_flag = static_cast<uint8>(1 - borrow);
  } else {
    ICPU.carry_flag = d >= 0;
  }
  LDA8(r);
}

void SBC16(uint16 m) {
  uint16 a = A();
  int32 d = static_cast<int32>(a) - m - (1 - ICPU.carry_flag);
  uint16 r = static_cast<uint16>(d);
  ICPU.overflow_flag = (((a ^ m) & (a ^ r)) & 0x8000) != 0;
  if (Decimal()) {
    uint32 borrow = 1 - ICPU.carry_flag;
    uint8 lo = DecimalSubByte(Lo(a), Lo(m), borrow);
    uint8 hi = DecimalSubByte(Hi(a), Hi(m), borrow);
    r = static_cast<uint16>(lo | (hi << 8));
    ICPU.carry_flag = static_cast<uint8>(1 - borrow);
  } else {
    ICPU.carry_flag = d >= 0;
  }
  LDA16(r);
}

// --- Compares and BIT --------------------------------------------------------------------------

void Compare8(uint8 reg, uint8 m) {
  ICPU.carry_flag = reg >= m;
  SetNZ8(static_cast<uint8>(reg - m));
}
void Compare16(uint16 reg, uint16 m) {
  ICPU.carry_flag = reg >= m;
  SetNZ16(static_cast<uint16>(reg - m));
}
void CMP8(uint8 m) { Compare8(Lo(A()), m); }
void CMP16(uint16 m) { Compare16(A(), m); }
void CPX8(uint8 m) { Compare8(Lo(X()), m); }
void CPX16(uint16 m) { Compare16(X(), m); }
void CPY8(uint8 m) { Compare8(Lo(Y()), m); }
void CPY16(uint16 m) { Compare16(Y(), m); }

void BIT8(uint8 m) {
  ICPU.negative_byte = m;
  ICPU.overflow_flag = (m >> 6) & 1;
  ICPU.nonzero_result = Lo(A()) & m;
}
void BIT16(uint16 m) {
  ICPU.negative_byte = Hi(m);
  ICPU.overflow_flag = (m >> 14) & 1;
  ICPU.nonzero_result = (A() & m) != 0;
}
void BITImm8(uint8 m) { ICPU.nonzero_result = Lo(A()) & m; }
void BITImm16(uint16 m) { ICPU.nonzero_result = (A() & m) != 0; }

// --- Shifts, rotates, INC and DEC on a value -----------------------------------------------------

uint8 ASL8(uint8 v) {
  ICPU.carry_flag = v >> 7;
  v = static_cast<uint8>(v << 1);
  SetNZ8(v);
  return v;
}
uint16 ASL16(uint16 v) {
  ICPU.carry_flag = v >> 15;
  v = static_cast<uint16>(v << 1);
  SetNZ16(v);
  return v;
}
uint8 LSR8(uint8 v) {
  ICPU.carry_flag = v & 1;
  v >>= 1;
  SetNZ8(v);
  return v;
}
uint16 LSR16(uint16 v) {
  ICPU.carry_flag = v & 1;
  v >>= 1;
  SetNZ16(v);
  return v;
}
uint8 ROL8(uint8 v) {
  uint8 r = static_cast<uint8>((v << 1) | ICPU.carry_flag);
  ICPU.carry_flag = v >> 7;
  SetNZ8(r);
  return r;
}
uint16 ROL16(uint16 v) {
  uint16 r = static_cast<uint16>((v << 1) | ICPU.carry_flag);
  ICPU.carry_flag = v >> 15;
  SetNZ16(r);
  return r;
}
uint8 ROR8(uint8 v) {
  uint8 r = static_cast<uint8>((v >> 1) | (ICPU.carry_flag << 7));
  ICPU.carry_flag = v & 1;
  SetNZ8(r);
  return r;
}
uint16 ROR16(uint16 v) {
  uint16 r = static_cast<uint16>((v >> 1) | (ICPU.carry_flag << 15));
  ICPU.carry_flag = v & 1;
  SetNZ16(r);
  return r;
}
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

// A reading operation FN (FN8/FN16) in a memory mode.
#define READ_M(OP, MODE, FN)                                 \
  void Op##OP##M1() { FN##8(Read8(MODE<true>())); }          \
  void Op##OP##M0() { FN##16(Read16(MODE<true>())); }
#define READ_X(OP, MODE, FN)                                 \
  void Op##OP##X1() { FN##8(Read8(MODE<true>())); }          \
  void Op##OP##X0() { FN##16(Read16(MODE<true>())); }
#define IMM_M(OP, FN)                                        \
  void Op##OP##M1() { FN##8(Immediate8()); }                 \
  void Op##OP##M0() { FN##16(Immediate16()); }
#define IMM_X(OP, FN)                                        \
  void Op##OP##X1() { FN##8(Immediate8()); }                 \
  void Op##OP##X0() { FN##16(Immediate16()); }

// The fifteen modes of ORA, AND, EOR, ADC, LDA, CMP and SBC share one opcode pattern:
// high nibbles H (even) and L (odd) hold ..1 ..3 ..5 ..7 ..9 ..D ..F and ..1 ..2 ..3 ..5 ..7
// ..9 ..D ..F.
#define READ_FAMILY(H, L, FN)                                \
  READ_M(H##1, DirectIndexedIndirect, FN)                    \
  READ_M(H##3, StackRelative, FN)                            \
  READ_M(H##5, Direct, FN)                                   \
  READ_M(H##7, DirectIndirectLong, FN)                       \
  IMM_M(H##9, FN)                                            \
  READ_M(H##D, Absolute, FN)                                 \
  READ_M(H##F, AbsoluteLong, FN)                             \
  READ_M(L##1, DirectIndirectIndexed, FN)                    \
  READ_M(L##2, DirectIndirect, FN)                           \
  READ_M(L##3, StackRelativeIndirectIndexed, FN)             \
  READ_M(L##5, DirectX, FN)                                  \
  READ_M(L##7, DirectIndirectLongIndexed, FN)                \
  READ_M(L##9, AbsoluteY, FN)                                \
  READ_M(L##D, AbsoluteX, FN)                                \
  READ_M(L##F, AbsoluteLongX, FN)

READ_FAMILY(0, 1, ORA)
READ_FAMILY(2, 3, AND)
READ_FAMILY(4, 5, EOR)
READ_FAMILY(6, 7, ADC)
READ_FAMILY(A, B, LDA)
READ_FAMILY(C, D, CMP)
READ_FAMILY(E, F, SBC)

// Stores: STA (fourteen modes), STX, STY, STZ.
#define STORE_M(OP, MODE, VALUE)                             \
  void Op##OP##M1() { uint32 ea = MODE<false>(); Write8(ea, Lo(VALUE)); } \
  void Op##OP##M0() { uint32 ea = MODE<false>(); Write16(ea, VALUE); }
#define STORE_X(OP, MODE, VALUE)                             \
  void Op##OP##X1() { uint32 ea = MODE<false>(); Write8(ea, Lo(VALUE)); } \
  void Op##OP##X0() { uint32 ea = MODE<false>(); Write16(ea, VALUE); }

STORE_M(81, DirectIndexedIndirect, A())
STORE_M(83, StackRelative, A())
STORE_M(85, Direct, A())
STORE_M(87, DirectIndirectLong, A())
STORE_M(8D, Absolute, A())
STORE_M(8F, AbsoluteLong, A())
STORE_M(91, DirectIndirectIndexed, A())
STORE_M(92, DirectIndirect, A())
STORE_M(93, StackRelativeIndirectIndexed, A())
STORE_M(95, DirectX, A())
STORE_M(97, DirectIndirectLongIndexed, A())
STORE_M(99, AbsoluteY, A())
STORE_M(9D, AbsoluteX, A())
STORE_M(9F, AbsoluteLongX, A())

STORE_X(86, Direct, X())
STORE_X(8E, Absolute, X())
STORE_X(96, DirectY, X())
STORE_X(84, Direct, Y())
STORE_X(8C, Absolute, Y())
STORE_X(94, DirectX, Y())

STORE_M(64, Direct, uint16(0))
STORE_M(74, DirectX, uint16(0))
STORE_M(9C, Absolute, uint16(0))
STORE_M(9E, AbsoluteX, uint16(0))

// LDX, LDY, CPX, CPY.
IMM_X(A2, LDX)
READ_X(A6, Direct, LDX)
READ_X(B6, DirectY, LDX)
READ_X(AE, Absolute, LDX)
READ_X(BE, AbsoluteY, LDX)
IMM_X(A0, LDY)
READ_X(A4, Direct, LDY)
READ_X(B4, DirectX, LDY)
READ_X(AC, Absolute, LDY)
READ_X(BC, AbsoluteX, LDY)
IMM_X(E0, CPX)
READ_X(E4, Direct, CPX)
READ_X(EC, Absolute, CPX)
IMM_X(C0, CPY)
READ_X(C4, Direct, CPY)
READ_X(CC, Absolute, CPY)

// BIT.
IMM_M(89, BITImm)
READ_M(24, Direct, BIT)
READ_M(34, DirectX, BIT)
READ_M(2C, Absolute, BIT)
READ_M(3C, AbsoluteX, BIT)

// Read-modify-write on memory.
#define RMW_M(OP, MODE, KIND, FN)                            \
  void Op##OP##M1() { KIND##8<MODE<true>, FN##8>(); }        \
  void Op##OP##M0() { KIND##16<MODE<true>, FN##16>(); }
#define RMW_MODES(DP, ABS, DPX, ABSX, KIND, FN)              \
  RMW_M(DP, Direct, KIND, FN)                                \
  RMW_M(ABS, Absolute, KIND, FN)                             \
  RMW_M(DPX, DirectX, KIND, FN)                              \
  RMW_M(ABSX, AbsoluteX, KIND, FN)

RMW_MODES(06, 0E, 16, 1E, Shift, ASL)
RMW_MODES(26, 2E, 36, 3E, Shift, ROL)
RMW_MODES(46, 4E, 56, 5E, Shift, LSR)
RMW_MODES(66, 6E, 76, 7E, Shift, ROR)
RMW_MODES(E6, EE, F6, FE, Step, INC)
RMW_MODES(C6, CE, D6, DE, Step, DEC)

void Op04M1() { TSB8<Direct<true>>(); }
void Op04M0() { TSB16<Direct<true>>(); }
void Op0CM1() { TSB8<Absolute<true>>(); }
void Op0CM0() { TSB16<Absolute<true>>(); }
void Op14M1() { TRB8<Direct<true>>(); }
void Op14M0() { TRB16<Direct<true>>(); }
void Op1CM1() { TRB8<Absolute<true>>(); }
void Op1CM0() { TRB16<Absolute<true>>(); }

// Accumulator forms: one internal operation.
#define ACC_M(OP, FN)                                        \
  void Op##OP##M1() { AddCycles(6); SetLo(A(), FN##8(Lo(A()))); } \
  void Op##OP##M0() { AddCycles(6); A() = FN##16(A()); }

ACC_M(0A, ASL)
ACC_M(2A, ROL)
ACC_M(4A, LSR)
ACC_M(6A, ROR)
ACC_M(1A, INC)
ACC_M(3A, DEC)
