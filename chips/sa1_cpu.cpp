// The SA-1's 65c816: the main CPU's instruction set on the SA-1's registers, flags and bus.
// It counts no cycles, records no operand bytes in OpenBus, writes 16-bit values low byte
// first, does its own decimal ADC, takes its IRQ vector from the register image and stops in
// a known idle loop until the main CPU wakes it.
#include <cstdint>

#include "chips/sa1.h"
#include "core/globals.h"

namespace sa1ops {

// --- Live values -----------------------------------------------------------------------------

inline uint16 &P() { return SA1Registers.processor_status; }
inline bool Emulation() { return (P() & EMULATION_FLAG) != 0; }

inline uint8 Fetch8() { return *SA1.pc_ptr++; }
inline uint16 Fetch16() {
  uint16 v = static_cast<uint16>(SA1.pc_ptr[0] | (SA1.pc_ptr[1] << 8));
  SA1.pc_ptr += 2;
  return v;
}
inline uint32 Fetch24() {
  uint32 v = SA1.pc_ptr[0] | (SA1.pc_ptr[1] << 8) | (static_cast<uint32>(SA1.pc_ptr[2]) << 16);
  SA1.pc_ptr += 3;
  return v;
}

inline uint16 PC() {
  return static_cast<uint16>(reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base);
}
inline uint8 *CodeAt(uint16 pc) { return reinterpret_cast<uint8 *>(SA1.pc_bank_base + pc); }

// --- Bus -------------------------------------------------------------------------------------

inline uint8 Read8(uint32 a) { return MrvSA1GetByte(a & 0xFFFFFF); }
inline uint16 Read16(uint32 a) { return MrvSA1GetWord(a & 0xFFFFFF); }
inline void Write8(uint32 a, uint8 v) { MrvSA1SetByte(v, a & 0xFFFFFF); }
inline void Write16(uint32 a, uint16 v) { MrvSA1SetWord(v, a & 0xFFFFFF); }
inline void Jump(uint32 a) { MrvSA1SetPCBase(a & 0xFFFFFF); }

// --- Registers -------------------------------------------------------------------------------

inline uint8 Lo(uint16 v) { return static_cast<uint8>(v); }
inline uint8 Hi(uint16 v) { return static_cast<uint8>(v >> 8); }
inline void SetLo(uint16 &r, uint8 v) { r = static_cast<uint16>((r & 0xFF00) | v); }

inline uint16 &A() { return SA1Registers.accumulator; }
inline uint16 &X() { return SA1Registers.index_x; }
inline uint16 &Y() { return SA1Registers.index_y; }
inline uint16 &S() { return SA1Registers.stack_pointer; }
inline uint16 &D() { return SA1Registers.direct_page; }

inline void SetDataBank(uint8 b) {
  SA1Registers.data_bank = b;
  SA1.data_bank_shifted = static_cast<uint32>(b) << 16;
}
inline void SetProgramBank(uint8 b) {
  SA1Registers.program_bank = b;
  SA1.program_bank_shifted = static_cast<uint32>(b) << 16;
}

inline void ClearIndexHighIfX() {
  if (P() & INDEX_FLAG) {
    X() &= 0xFF;
    Y() &= 0xFF;
  }
}

inline const CpuOpcode *TableFor(uint16 p) {
  if (p & EMULATION_FLAG) return MrvSA1OpcodesM1X1;
  if (p & MEMORY_FLAG) return (p & INDEX_FLAG) ? MrvSA1OpcodesM1X1 : MrvSA1OpcodesM1X0;
  return (p & INDEX_FLAG) ? MrvSA1OpcodesM0X1 : MrvSA1OpcodesM0X0;
}
inline void SelectTable() { SA1.opcode_table = TableFor(P()); }

inline uint16 PackStatus(uint16 p) {
  return static_cast<uint16>((p & ~(NEGATIVE_FLAG | OVERFLOW_FLAG | ZERO_FLAG | CARRY_FLAG)) |
                             (SA1.negative_byte & 0x80) | (SA1.overflow_flag ? 0x40 : 0) |
                             (SA1.nonzero_result == 0 ? 0x02 : 0) | (SA1.carry_flag ? 1 : 0));
}
inline void UnpackStatus(uint16 p) {
  SA1.negative_byte = static_cast<uint8>(p & 0x80);
  SA1.nonzero_result = (p & ZERO_FLAG) ? 0 : 1;
  SA1.carry_flag = p & CARRY_FLAG;
  SA1.overflow_flag = (p & OVERFLOW_FLAG) ? 1 : 0;
}

// --- Flags -----------------------------------------------------------------------------------

inline void SetNZ8(uint8 r) {
  SA1.nonzero_result = r;
  SA1.negative_byte = r;
}
inline void SetNZ16(uint16 r) {
  SA1.nonzero_result = r != 0;
  SA1.negative_byte = Hi(r);
}
inline bool CarrySet() { return SA1.carry_flag != 0; }
inline bool ZeroSet() { return SA1.nonzero_result == 0; }
inline bool NegativeSet() { return (SA1.negative_byte & 0x80) != 0; }
inline bool OverflowSet() { return SA1.overflow_flag != 0; }

// --- Stack: bank 0; a 16-bit push is one word write at S - 1 -------------------------------

inline void Push8(uint8 v) {
  Write8(S(), v);
  S()--;
}
inline void Push16(uint16 v) {
  Write16(static_cast<uint16>(S() - 1), v);
  S() -= 2;
}
inline uint8 Pull8() {
  S()++;
  return Read8(S());
}
inline uint16 Pull16() {
  uint16 v = Read16(static_cast<uint16>(S() + 1));
  S() += 2;
  return v;
}

// --- Addressing modes ------------------------------------------------------------------------

inline uint32 Direct() { return static_cast<uint16>(D() + Fetch8()); }
// Not cut to 8 bits in emulation mode, unlike the main CPU.
inline uint32 DirectX() { return static_cast<uint16>(D() + Fetch8() + X()); }
inline uint32 DirectY() { return static_cast<uint16>(D() + Fetch8() + Y()); }

inline uint32 DirectIndirect() {
  uint16 p = Read16(static_cast<uint16>(D() + Fetch8()));
  return SA1.data_bank_shifted + p;
}
inline uint32 DirectIndexedIndirect() {
  uint16 p = Read16(static_cast<uint16>(D() + Fetch8() + X()));
  return SA1.data_bank_shifted + p;
}
inline uint32 DirectIndirectIndexed() {
  uint16 p = Read16(static_cast<uint16>(D() + Fetch8()));
  return (SA1.data_bank_shifted + p + Y()) & 0xFFFFFF;
}
inline uint32 DirectIndirectLong() {
  uint16 a = static_cast<uint16>(D() + Fetch8());
  uint16 p = Read16(a);
  uint8 b = Read8(static_cast<uint16>(a + 2));
  return (static_cast<uint32>(b) << 16) | p;
}
inline uint32 DirectIndirectLongIndexed() { return (DirectIndirectLong() + Y()) & 0xFFFFFF; }
inline uint32 Absolute() { return SA1.data_bank_shifted + Fetch16(); }
inline uint32 AbsoluteX() { return (Absolute() + X()) & 0xFFFFFF; }
inline uint32 AbsoluteY() { return (Absolute() + Y()) & 0xFFFFFF; }
inline uint32 AbsoluteLong() { return Fetch24(); }
inline uint32 AbsoluteLongX() { return (AbsoluteLong() + X()) & 0xFFFFFF; }
inline uint32 StackRelative() { return static_cast<uint16>(S() + Fetch8()); }
inline uint32 StackRelativeIndirectIndexed() {
  uint16 p = Read16(static_cast<uint16>(S() + Fetch8()));
  return (SA1.data_bank_shifted + p + Y()) & 0xFFFFFF;
}
inline uint8 Immediate8() { return Fetch8(); }
inline uint16 Immediate16() { return Fetch16(); }

// --- Interrupts ------------------------------------------------------------------------------

enum InterruptKind { INT_BRK, INT_COP, INT_IRQ, INT_NMI };

void InterruptEntry(InterruptKind kind, uint16 return_pc) {
  const bool emulation = Emulation();
  if (!emulation) Push8(SA1Registers.program_bank);
  Push16(return_pc);
  P() = PackStatus(P());
  Push8(Lo(P()));
  P() = static_cast<uint16>((P() & ~DECIMAL_FLAG) | IRQ_FLAG);
  SetProgramBank(0);
  uint16 pc;
  switch (kind) {
    case INT_COP: pc = Read16(emulation ? 0xFFF4 : 0xFFE4); break;
    case INT_BRK: pc = Read16(emulation ? 0xFFFE : 0xFFE6); break;
    case INT_NMI:
      pc = static_cast<uint16>(Memory.register_image[0x2205] | (Memory.register_image[0x2206] << 8));
      break;
    default:
      pc = static_cast<uint16>(Memory.register_image[0x2207] | (Memory.register_image[0x2208] << 8));
      break;
  }
  Jump(pc);
}

// PLP, REP, RTI and CLI take a waiting IRQ as soon as I is clear.
inline void CheckIrq() {
  if (SA1.irq_sources && !(P() & IRQ_FLAG)) InterruptEntry(INT_IRQ, PC());
}

// --- Branches --------------------------------------------------------------------------------

// The second arrival at the known idle-loop target since the last wake stops the SA-1.
inline void IdleLoopTest() {
  if (!SA1.idle_poll_ptr || SA1.pc_ptr != SA1.idle_poll_ptr) return;
  if (SA1.idle_poll_hits < 1)
    SA1.idle_poll_hits = 1;
  else
    SA1.running = 0;
}

template <bool IdleTest>
inline void Branch(bool condition) {
  int8 rel = static_cast<int8>(Fetch8());
  if (!condition) return;
  SA1.pc_ptr = CodeAt(static_cast<uint16>(PC() + rel));
  if (IdleTest) IdleLoopTest();
}

// --- Block moves -----------------------------------------------------------------------------

template <int Step, bool Index16>
void BlockMove() {
  uint8 dst = SA1.pc_ptr[0];
  uint8 src = SA1.pc_ptr[1];
  SetDataBank(dst);
  uint8 v = Read8((static_cast<uint32>(src) << 16) | X());
  Write8(SA1.data_bank_shifted | Y(), v);
  if (Index16) {
    X() = static_cast<uint16>(X() + Step);
    Y() = static_cast<uint16>(Y() + Step);
  } else {
    SetLo(X(), static_cast<uint8>(Lo(X()) + Step));
    SetLo(Y(), static_cast<uint8>(Lo(Y()) + Step));
  }
  A()--;
  if (A() == 0xFFFF)
    SA1.pc_ptr += 2;
  else
    SA1.pc_ptr -= 1;
}

inline void ForceStackPage() {
  if (Emulation()) S() = static_cast<uint16>(0x0100 | (S() & 0xFF));
}

inline void Step8(uint16 &r, int d) {
  SetLo(r, static_cast<uint8>(Lo(r) + d));
  SetNZ8(Lo(r));
}
inline void Step16(uint16 &r, int d) {
  r = static_cast<uint16>(r + d);
  SetNZ16(r);
}
inline void Transfer8(uint16 &to, uint16 from) {
  SetLo(to, Lo(from));
  SetNZ8(Lo(to));
}
inline void Transfer16(uint16 &to, uint16 from) {
  to = from;
  SetNZ16(to);
}

// --- Data operations -------------------------------------------------------------------------

inline bool Decimal() { return (P() & DECIMAL_FLAG) != 0; }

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

// One byte of the decimal add: binary sum, +6 on a low digit above 9 or a half carry, +$60
// (and carry out) on a sum above $99 or a carry out of bit 7.
uint8 DecimalAddByte(uint8 a, uint8 m, uint32 &carry) {
  const uint32 sum = static_cast<uint32>(a) + m + carry;
  const bool half = ((a & 0xF) + (m & 0xF) + carry) > 0xF;
  const uint32 s0 = sum & 0xFF;
  uint32 r = s0;
  if ((s0 & 0xF) > 9 || half) r += 6;
  if (s0 > 0x99 || sum > 0xFF) {
    r += 0x60;
    carry = 1;
  } else {
    carry = 0;
  }
  return static_cast<uint8>(r);
}

// V follows the binary sum or difference in both modes, as the decimal SBC sets it.
void ADC8(uint8 m) {
  const uint8 a = Lo(A());
  const uint32 binary = static_cast<uint32>(a) + m + SA1.carry_flag;
  SA1.overflow_flag = ((~(a ^ m) & (a ^ binary)) & 0x80) != 0;
  uint8 r;
  if (Decimal()) {
    uint32 carry = SA1.carry_flag;
    r = DecimalAddByte(a, m, carry);
    SA1.carry_flag = static_cast<uint8>(carry);
  } else {
    r = static_cast<uint8>(binary);
    SA1.carry_flag = binary > 0xFF;
  }
  LDA8(r);
}

void ADC16(uint16 m) {
  const uint16 a = A();
  const uint32 binary = static_cast<uint32>(a) + m + SA1.carry_flag;
  SA1.overflow_flag = ((~(a ^ m) & (a ^ binary)) & 0x8000) != 0;
  uint16 r;
  if (Decimal()) {
    uint32 carry = SA1.carry_flag;
    const uint8 lo = DecimalAddByte(Lo(a), Lo(m), carry);
    const uint8 hi = DecimalAddByte(Hi(a), Hi(m), carry);
    r = static_cast<uint16>(lo | (hi << 8));
    SA1.carry_flag = static_cast<uint8>(carry);
  } else {
    r = static_cast<uint16>(binary);
    SA1.carry_flag = binary > 0xFFFF;
  }
  LDA16(r);
}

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
  int32 d = static_cast<int32>(a) - m - (1 - SA1.carry_flag);
  uint8 r = static_cast<uint8>(d);
  SA1.overflow_flag = (((a ^ m) & (a ^ r)) & 0x80) != 0;
  if (Decimal()) {
    uint32 borrow = 1 - SA1.carry_flag;
    r = DecimalSubByte(a, m, borrow);
    SA1.carry_flag = static_cast<uint8>(1 - borrow);
  } else {
    SA1.carry_flag = d >= 0;
  }
  LDA8(r);
}

void SBC16(uint16 m) {
  uint16 a = A();
  int32 d = static_cast<int32>(a) - m - (1 - SA1.carry_flag);
  uint16 r = static_cast<uint16>(d);
  SA1.overflow_flag = (((a ^ m) & (a ^ r)) & 0x8000) != 0;
  if (Decimal()) {
    uint32 borrow = 1 - SA1.carry_flag;
    uint8 lo = DecimalSubByte(Lo(a), Lo(m), borrow);
    uint8 hi = DecimalSubByte(Hi(a), Hi(m), borrow);
    r = static_cast<uint16>(lo | (hi << 8));
    SA1.carry_flag = static_cast<uint8>(1 - borrow);
  } else {
    SA1.carry_flag = d >= 0;
  }
  LDA16(r);
}

void Compare8(uint8 reg, uint8 m) {
  SA1.carry_flag = reg >= m;
  SetNZ8(static_cast<uint8>(reg - m));
}
void Compare16(uint16 reg, uint16 m) {
  SA1.carry_flag = reg >= m;
  SetNZ16(static_cast<uint16>(reg - m));
}
void CMP8(uint8 m) { Compare8(Lo(A()), m); }
void CMP16(uint16 m) { Compare16(A(), m); }
void CPX8(uint8 m) { Compare8(Lo(X()), m); }
void CPX16(uint16 m) { Compare16(X(), m); }
void CPY8(uint8 m) { Compare8(Lo(Y()), m); }
void CPY16(uint16 m) { Compare16(Y(), m); }

void BIT8(uint8 m) {
  SA1.negative_byte = m;
  SA1.overflow_flag = (m >> 6) & 1;
  SA1.nonzero_result = Lo(A()) & m;
}
void BIT16(uint16 m) {
  SA1.negative_byte = Hi(m);
  SA1.overflow_flag = (m >> 14) & 1;
  SA1.nonzero_result = (A() & m) != 0;
}
void BITImm8(uint8 m) { SA1.nonzero_result = Lo(A()) & m; }
void BITImm16(uint16 m) { SA1.nonzero_result = (A() & m) != 0; }

uint8 ASL8(uint8 v) {
  SA1.carry_flag = v >> 7;
  v = static_cast<uint8>(v << 1);
  SetNZ8(v);
  return v;
}
uint16 ASL16(uint16 v) {
  SA1.carry_flag = v >> 15;
  v = static_cast<uint16>(v << 1);
  SetNZ16(v);
  return v;
}
uint8 LSR8(uint8 v) {
  SA1.carry_flag = v & 1;
  v >>= 1;
  SetNZ8(v);
  return v;
}
uint16 LSR16(uint16 v) {
  SA1.carry_flag = v & 1;
  v >>= 1;
  SetNZ16(v);
  return v;
}
uint8 ROL8(uint8 v) {
  uint8 r = static_cast<uint8>((v << 1) | SA1.carry_flag);
  SA1.carry_flag = v >> 7;
  SetNZ8(r);
  return r;
}
uint16 ROL16(uint16 v) {
  uint16 r = static_cast<uint16>((v << 1) | SA1.carry_flag);
  SA1.carry_flag = v >> 15;
  SetNZ16(r);
  return r;
}
uint8 ROR8(uint8 v) {
  uint8 r = static_cast<uint8>((v >> 1) | (SA1.carry_flag << 7));
  SA1.carry_flag = v & 1;
  SetNZ8(r);
  return r;
}
uint16 ROR16(uint16 v) {
  uint16 r = static_cast<uint16>((v >> 1) | (SA1.carry_flag << 15));
  SA1.carry_flag = v & 1;
  SetNZ16(r);
  return r;
}
uint8 INC8(uint8 v) { v++; SetNZ8(v); return v; }
uint16 INC16(uint16 v) { v++; SetNZ16(v); return v; }
uint8 DEC8(uint8 v) { v--; SetNZ8(v); return v; }
uint16 DEC16(uint16 v) { v--; SetNZ16(v); return v; }

// Read-modify-write: one byte, or one word written low byte first.
template <uint32 (*Mode)(), uint8 (*Op)(uint8)>
void Modify8() {
  uint32 ea = Mode();
  Write8(ea, Op(Read8(ea)));
}
template <uint32 (*Mode)(), uint16 (*Op)(uint16)>
void Modify16() {
  uint32 ea = Mode();
  Write16(ea, Op(Read16(ea)));
}

template <uint32 (*Mode)()>
void TSB8() {
  uint32 ea = Mode();
  uint8 v = Read8(ea);
  SA1.nonzero_result = v & Lo(A());
  Write8(ea, v | Lo(A()));
}
template <uint32 (*Mode)()>
void TSB16() {
  uint32 ea = Mode();
  uint16 v = Read16(ea);
  SA1.nonzero_result = (v & A()) != 0;
  Write16(ea, v | A());
}
template <uint32 (*Mode)()>
void TRB8() {
  uint32 ea = Mode();
  uint8 v = Read8(ea);
  SA1.nonzero_result = v & Lo(A());
  Write8(ea, v & ~Lo(A()));
}
template <uint32 (*Mode)()>
void TRB16() {
  uint32 ea = Mode();
  uint16 v = Read16(ea);
  SA1.nonzero_result = (v & A()) != 0;
  Write16(ea, static_cast<uint16>(v & ~A()));
}

// --- Handlers: control -----------------------------------------------------------------------

void Op90() { Branch<false>(!CarrySet()); }   // BCC
void OpB0() { Branch<false>(CarrySet()); }    // BCS
void OpF0() { Branch<true>(ZeroSet()); }      // BEQ
void Op30() { Branch<true>(NegativeSet()); }  // BMI
void OpD0() { Branch<true>(!ZeroSet()); }     // BNE
void Op10() { Branch<true>(!NegativeSet()); } // BPL
void Op50() { Branch<true>(!OverflowSet()); } // BVC
void Op70() { Branch<true>(OverflowSet()); }  // BVS
void Op80() { Branch<true>(true); }           // BRA

void Op82() {  // BRL
  uint16 rel = Fetch16();
  Jump(SA1.program_bank_shifted | static_cast<uint16>(PC() + rel));
}

void Op18() { SA1.carry_flag = 0; }                    // CLC
void Op38() { SA1.carry_flag = 1; }                    // SEC
void OpD8() { P() &= ~DECIMAL_FLAG; }                  // CLD
void OpF8() { P() |= DECIMAL_FLAG; }                   // SED
void Op58() { P() &= ~IRQ_FLAG; CheckIrq(); }          // CLI
void Op78() { P() |= IRQ_FLAG; }                       // SEI
void OpB8() { SA1.overflow_flag = 0; }                 // CLV

void OpC2() {  // REP
  uint8 op = Fetch8();
  P() &= static_cast<uint16>(~op);
  if (op & NEGATIVE_FLAG) SA1.negative_byte = 0;
  if (op & OVERFLOW_FLAG) SA1.overflow_flag = 0;
  if (op & ZERO_FLAG) SA1.nonzero_result = 1;
  if (op & CARRY_FLAG) SA1.carry_flag = 0;
  if (Emulation()) P() |= MEMORY_FLAG | INDEX_FLAG;
  ClearIndexHighIfX();
  SelectTable();
  CheckIrq();
}

void OpE2() {  // SEP
  uint8 op = Fetch8();
  P() |= op;
  if (op & NEGATIVE_FLAG) SA1.negative_byte = 0x80;
  if (op & OVERFLOW_FLAG) SA1.overflow_flag = 1;
  if (op & ZERO_FLAG) SA1.nonzero_result = 0;
  if (op & CARRY_FLAG) SA1.carry_flag = 1;
  if (Emulation()) P() |= MEMORY_FLAG | INDEX_FLAG;
  ClearIndexHighIfX();
  SelectTable();
}

void OpFB() {  // XCE
  uint8 old_e = Emulation() ? 1 : 0;
  if (SA1.carry_flag)
    P() |= EMULATION_FLAG;
  else
    P() &= ~EMULATION_FLAG;
  SA1.carry_flag = old_e;
  if (Emulation()) {
    P() |= MEMORY_FLAG | INDEX_FLAG;
    ForceStackPage();
  }
  ClearIndexHighIfX();
  SelectTable();
}

void OpCAX1() { Step8(X(), -1); }  // DEX
void OpCAX0() { Step16(X(), -1); }
void Op88X1() { Step8(Y(), -1); }  // DEY
void Op88X0() { Step16(Y(), -1); }
void OpE8X1() { Step8(X(), 1); }   // INX
void OpE8X0() { Step16(X(), 1); }
void OpC8X1() { Step8(Y(), 1); }   // INY
void OpC8X0() { Step16(Y(), 1); }

void OpEA() {}  // NOP
void Op42() {}  // WDM: one byte

void OpF4() { Push16(Fetch16()); }                                  // PEA
void OpD4() { Push16(Read16(static_cast<uint16>(D() + Fetch8()))); } // PEI
void Op62() {                                                       // PER
  uint16 rel = Fetch16();
  Push16(static_cast<uint16>(PC() + rel));
}
void Op48M1() { Push8(Lo(A())); }  // PHA
void Op48M0() { Push16(A()); }
void Op8B() { Push8(SA1Registers.data_bank); }     // PHB
void Op0B() { Push16(D()); }                       // PHD
void Op4B() { Push8(SA1Registers.program_bank); }  // PHK
void Op08() {                                      // PHP
  P() = PackStatus(P());
  Push8(Lo(P()));
}
void OpDAX1() { Push8(Lo(X())); }  // PHX
void OpDAX0() { Push16(X()); }
void Op5AX1() { Push8(Lo(Y())); }  // PHY
void Op5AX0() { Push16(Y()); }

void Op68M1() { SetLo(A(), Pull8()); SetNZ8(Lo(A())); }  // PLA
void Op68M0() { A() = Pull16(); SetNZ16(A()); }
void OpAB() { SetDataBank(Pull8()); SetNZ8(SA1Registers.data_bank); }  // PLB
void Op2B() { D() = Pull16(); SetNZ16(D()); }                          // PLD
void Op28() {                                                          // PLP
  P() = static_cast<uint16>((P() & 0xFF00) | Pull8());
  if (Emulation()) P() |= MEMORY_FLAG | INDEX_FLAG;
  ClearIndexHighIfX();
  UnpackStatus(P());
  SelectTable();
  CheckIrq();
}
void OpFAX1() { SetLo(X(), Pull8()); SetNZ8(Lo(X())); }  // PLX
void OpFAX0() { X() = Pull16(); SetNZ16(X()); }
void Op7AX1() { SetLo(Y(), Pull8()); SetNZ8(Lo(Y())); }  // PLY
void Op7AX0() { Y() = Pull16(); SetNZ16(Y()); }

void OpAAX1() { Transfer8(X(), A()); }  // TAX
void OpAAX0() { Transfer16(X(), A()); }
void OpA8X1() { Transfer8(Y(), A()); }  // TAY
void OpA8X0() { Transfer16(Y(), A()); }
void OpBAX1() { Transfer8(X(), S()); }  // TSX
void OpBAX0() { Transfer16(X(), S()); }
void Op9BX1() { Transfer8(Y(), X()); }  // TXY
void Op9BX0() { Transfer16(Y(), X()); }
void OpBBX1() { Transfer8(X(), Y()); }  // TYX
void OpBBX0() { Transfer16(X(), Y()); }
void Op8AM1() { Transfer8(A(), X()); }  // TXA
void Op8AM0() { Transfer16(A(), X()); }
void Op98M1() { Transfer8(A(), Y()); }  // TYA
void Op98M0() { Transfer16(A(), Y()); }
void Op5B() { Transfer16(D(), A()); }   // TCD
void Op7B() { Transfer16(A(), D()); }   // TDC
void Op3B() { Transfer16(A(), S()); }   // TSC
void Op1B() { S() = A(); ForceStackPage(); }  // TCS
void Op9A() { S() = X(); ForceStackPage(); }  // TXS
void OpEB() {                                 // XBA
  A() = static_cast<uint16>((A() >> 8) | (A() << 8));
  SetNZ8(Lo(A()));
}

void Op00() { InterruptEntry(INT_BRK, static_cast<uint16>(PC() + 1)); }  // BRK
void Op02() { InterruptEntry(INT_COP, static_cast<uint16>(PC() + 1)); }  // COP

void Op40() {  // RTI
  P() = static_cast<uint16>((P() & 0xFF00) | Pull8());
  uint16 pc = Pull16();
  if (!Emulation())
    SetProgramBank(Pull8());
  else
    P() |= MEMORY_FLAG | INDEX_FLAG;
  Jump(SA1.program_bank_shifted | pc);
  ClearIndexHighIfX();
  UnpackStatus(P());
  SelectTable();
  CheckIrq();
}

void Op4C() {  // JMP abs
  uint16 op = Fetch16();
  Jump(SA1.program_bank_shifted | op);
  IdleLoopTest();
}
void Op6C() {  // JMP (abs)
  uint16 op = Fetch16();
  Jump(SA1.program_bank_shifted | Read16(op));
}
void Op7C() {  // JMP (abs,X)
  uint16 op = Fetch16();
  uint16 pc = Read16(SA1.program_bank_shifted | static_cast<uint16>(op + X()));
  Jump(SA1.program_bank_shifted | pc);
}
void Op5C() {  // JML long
  uint32 op = Fetch24();
  SetProgramBank(static_cast<uint8>(op >> 16));
  Jump(op);
}
void OpDC() {  // JML [abs]
  uint16 op = Fetch16();
  uint16 pc = Read16(op);
  uint8 bank = Read8(static_cast<uint32>(op) + 2);
  SetProgramBank(bank);
  Jump(SA1.program_bank_shifted | pc);
}
void Op20() {  // JSR abs
  uint16 op = Fetch16();
  Push16(static_cast<uint16>(PC() - 1));
  Jump(SA1.program_bank_shifted | op);
}
void OpFC() {  // JSR (abs,X)
  uint16 op = Fetch16();
  Push16(static_cast<uint16>(PC() - 1));
  uint16 pc = Read16(SA1.program_bank_shifted | static_cast<uint16>(op + X()));
  Jump(SA1.program_bank_shifted | pc);
}
void Op22() {  // JSL
  uint32 op = Fetch24();
  Push8(SA1Registers.program_bank);
  Push16(static_cast<uint16>(PC() - 1));
  SetProgramBank(static_cast<uint8>(op >> 16));
  Jump(op);
}
void Op60() {  // RTS
  uint16 w = Pull16();
  Jump(SA1.program_bank_shifted | static_cast<uint16>(w + 1));
}
void Op6B() {  // RTL
  uint16 w = Pull16();
  SetProgramBank(Pull8());
  Jump(SA1.program_bank_shifted | static_cast<uint16>(w + 1));
}

void Op54X1() { BlockMove<1, false>(); }   // MVN
void Op54X0() { BlockMove<1, true>(); }
void Op44X1() { BlockMove<-1, false>(); }  // MVP
void Op44X0() { BlockMove<-1, true>(); }

void OpCB() {  // WAI: re-executes until an IRQ steps past it
  SA1.in_wai = 1;
  SA1.pc_ptr -= 1;
}
void OpDB() {  // STP: re-executes until a reset
  SA1.pc_ptr -= 1;
  SA1.run_flags |= SA1_FLAG_STOPPED;
}

// --- Handlers: data --------------------------------------------------------------------------

#define READ_M(OP, MODE, FN)                       \
  void Op##OP##M1() { FN##8(Read8(MODE())); }      \
  void Op##OP##M0() { FN##16(Read16(MODE())); }
#define READ_X(OP, MODE, FN)                       \
  void Op##OP##X1() { FN##8(Read8(MODE())); }      \
  void Op##OP##X0() { FN##16(Read16(MODE())); }
#define IMM_M(OP, FN)                              \
  void Op##OP##M1() { FN##8(Immediate8()); }       \
  void Op##OP##M0() { FN##16(Immediate16()); }
#define IMM_X(OP, FN)                              \
  void Op##OP##X1() { FN##8(Immediate8()); }       \
  void Op##OP##X0() { FN##16(Immediate16()); }

#define READ_FAMILY(H, L, FN)                      \
  READ_M(H##1, DirectIndexedIndirect, FN)          \
  READ_M(H##3, StackRelative, FN)                  \
  READ_M(H##5, Direct, FN)                         \
  READ_M(H##7, DirectIndirectLong, FN)             \
  IMM_M(H##9, FN)                                  \
  READ_M(H##D, Absolute, FN)                       \
  READ_M(H##F, AbsoluteLong, FN)                   \
  READ_M(L##1, DirectIndirectIndexed, FN)          \
  READ_M(L##2, DirectIndirect, FN)                 \
  READ_M(L##3, StackRelativeIndirectIndexed, FN)   \
  READ_M(L##5, DirectX, FN)                        \
  READ_M(L##7, DirectIndirectLongIndexed, FN)      \
  READ_M(L##9, AbsoluteY, FN)                      \
  READ_M(L##D, AbsoluteX, FN)                      \
  READ_M(L##F, AbsoluteLongX, FN)

READ_FAMILY(0, 1, ORA)
READ_FAMILY(2, 3, AND)
READ_FAMILY(4, 5, EOR)
READ_FAMILY(6, 7, ADC)
READ_FAMILY(A, B, LDA)
READ_FAMILY(C, D, CMP)
READ_FAMILY(E, F, SBC)

#define STORE_M(OP, MODE, VALUE)                                         \
  void Op##OP##M1() { uint32 ea = MODE(); Write8(ea, Lo(VALUE)); }       \
  void Op##OP##M0() { uint32 ea = MODE(); Write16(ea, VALUE); }
#define STORE_X(OP, MODE, VALUE)                                         \
  void Op##OP##X1() { uint32 ea = MODE(); Write8(ea, Lo(VALUE)); }       \
  void Op##OP##X0() { uint32 ea = MODE(); Write16(ea, VALUE); }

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

IMM_M(89, BITImm)
READ_M(24, Direct, BIT)
READ_M(34, DirectX, BIT)
READ_M(2C, Absolute, BIT)
READ_M(3C, AbsoluteX, BIT)

#define RMW_M(OP, MODE, FN)                                  \
  void Op##OP##M1() { Modify8<MODE, FN##8>(); }              \
  void Op##OP##M0() { Modify16<MODE, FN##16>(); }
#define RMW_MODES(DP, ABS, DPX, ABSX, FN)                    \
  RMW_M(DP, Direct, FN)                                      \
  RMW_M(ABS, Absolute, FN)                                   \
  RMW_M(DPX, DirectX, FN)                                    \
  RMW_M(ABSX, AbsoluteX, FN)

RMW_MODES(06, 0E, 16, 1E, ASL)
RMW_MODES(26, 2E, 36, 3E, ROL)
RMW_MODES(46, 4E, 56, 5E, LSR)
RMW_MODES(66, 6E, 76, 7E, ROR)
RMW_MODES(E6, EE, F6, FE, INC)
RMW_MODES(C6, CE, D6, DE, DEC)

void Op04M1() { TSB8<Direct>(); }
void Op04M0() { TSB16<Direct>(); }
void Op0CM1() { TSB8<Absolute>(); }
void Op0CM0() { TSB16<Absolute>(); }
void Op14M1() { TRB8<Direct>(); }
void Op14M0() { TRB16<Direct>(); }
void Op1CM1() { TRB8<Absolute>(); }
void Op1CM0() { TRB16<Absolute>(); }

#define ACC_M(OP, FN)                                        \
  void Op##OP##M1() { SetLo(A(), FN##8(Lo(A()))); }          \
  void Op##OP##M0() { A() = FN##16(A()); }

ACC_M(0A, ASL)
ACC_M(2A, ROL)
ACC_M(4A, LSR)
ACC_M(6A, ROR)
ACC_M(1A, INC)
ACC_M(3A, DEC)

}  // namespace sa1ops

// --- Interrupt entries and the slice -----------------------------------------------------------

void MrvSA1Opcode_IRQ() { sa1ops::InterruptEntry(sa1ops::INT_IRQ, sa1ops::PC()); }
void MrvSA1Opcode_NMI() { sa1ops::InterruptEntry(sa1ops::INT_NMI, sa1ops::PC()); }

void MrvSA1MainLoop() {
  if (SA1.run_flags & SA1_FLAG_IRQ_PENDING) {
    if (SA1.irq_sources) {
      if (!(SA1Registers.processor_status & IRQ_FLAG)) {
        if (SA1.in_wai) {
          SA1.in_wai = 0;
          SA1.pc_ptr++;
        }
        MrvSA1Opcode_IRQ();
      }
    } else {
      SA1.run_flags &= ~SA1_FLAG_IRQ_PENDING;
    }
  }
  // MainAsmLoop: up to three instructions while the SA-1 runs.
  for (int i = 0; i < 3 && SA1.running; i++) {
    // Code never runs on past its 64 KB bank: re-base onto the wrapped PC.
    if (reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base > 0xFFFF)
      MrvSA1SetPCBase(SA1.program_bank_shifted | sa1ops::PC());
    const uint8 op = *SA1.pc_ptr++;
    SA1.opcode_table[op]();
  }
}

// --- Handler tables ----------------------------------------------------------------------------

using namespace sa1ops;

const CpuOpcode MrvSA1OpcodesM1X1[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M1,  Op02,    Op03M1,  Op04M1,  Op05M1,  Op06M1,  Op07M1,  Op08,    Op09M1,  Op0AM1,  Op0B,    Op0CM1,  Op0DM1,  Op0EM1,  Op0FM1,
    /* 1x */ Op10,    Op11M1,  Op12M1,  Op13M1,  Op14M1,  Op15M1,  Op16M1,  Op17M1,  Op18,    Op19M1,  Op1AM1,  Op1B,    Op1CM1,  Op1DM1,  Op1EM1,  Op1FM1,
    /* 2x */ Op20,    Op21M1,  Op22,    Op23M1,  Op24M1,  Op25M1,  Op26M1,  Op27M1,  Op28,    Op29M1,  Op2AM1,  Op2B,    Op2CM1,  Op2DM1,  Op2EM1,  Op2FM1,
    /* 3x */ Op30,    Op31M1,  Op32M1,  Op33M1,  Op34M1,  Op35M1,  Op36M1,  Op37M1,  Op38,    Op39M1,  Op3AM1,  Op3B,    Op3CM1,  Op3DM1,  Op3EM1,  Op3FM1,
    /* 4x */ Op40,    Op41M1,  Op42,    Op43M1,  Op44X1,  Op45M1,  Op46M1,  Op47M1,  Op48M1,  Op49M1,  Op4AM1,  Op4B,    Op4C,    Op4DM1,  Op4EM1,  Op4FM1,
    /* 5x */ Op50,    Op51M1,  Op52M1,  Op53M1,  Op54X1,  Op55M1,  Op56M1,  Op57M1,  Op58,    Op59M1,  Op5AX1,  Op5B,    Op5C,    Op5DM1,  Op5EM1,  Op5FM1,
    /* 6x */ Op60,    Op61M1,  Op62,    Op63M1,  Op64M1,  Op65M1,  Op66M1,  Op67M1,  Op68M1,  Op69M1,  Op6AM1,  Op6B,    Op6C,    Op6DM1,  Op6EM1,  Op6FM1,
    /* 7x */ Op70,    Op71M1,  Op72M1,  Op73M1,  Op74M1,  Op75M1,  Op76M1,  Op77M1,  Op78,    Op79M1,  Op7AX1,  Op7B,    Op7C,    Op7DM1,  Op7EM1,  Op7FM1,
    /* 8x */ Op80,    Op81M1,  Op82,    Op83M1,  Op84X1,  Op85M1,  Op86X1,  Op87M1,  Op88X1,  Op89M1,  Op8AM1,  Op8B,    Op8CX1,  Op8DM1,  Op8EX1,  Op8FM1,
    /* 9x */ Op90,    Op91M1,  Op92M1,  Op93M1,  Op94X1,  Op95M1,  Op96X1,  Op97M1,  Op98M1,  Op99M1,  Op9A,    Op9BX1,  Op9CM1,  Op9DM1,  Op9EM1,  Op9FM1,
    /* Ax */ OpA0X1,  OpA1M1,  OpA2X1,  OpA3M1,  OpA4X1,  OpA5M1,  OpA6X1,  OpA7M1,  OpA8X1,  OpA9M1,  OpAAX1,  OpAB,    OpACX1,  OpADM1,  OpAEX1,  OpAFM1,
    /* Bx */ OpB0,    OpB1M1,  OpB2M1,  OpB3M1,  OpB4X1,  OpB5M1,  OpB6X1,  OpB7M1,  OpB8,    OpB9M1,  OpBAX1,  OpBBX1,  OpBCX1,  OpBDM1,  OpBEX1,  OpBFM1,
    /* Cx */ OpC0X1,  OpC1M1,  OpC2,    OpC3M1,  OpC4X1,  OpC5M1,  OpC6M1,  OpC7M1,  OpC8X1,  OpC9M1,  OpCAX1,  OpCB,    OpCCX1,  OpCDM1,  OpCEM1,  OpCFM1,
    /* Dx */ OpD0,    OpD1M1,  OpD2M1,  OpD3M1,  OpD4,    OpD5M1,  OpD6M1,  OpD7M1,  OpD8,    OpD9M1,  OpDAX1,  OpDB,    OpDC,    OpDDM1,  OpDEM1,  OpDFM1,
    /* Ex */ OpE0X1,  OpE1M1,  OpE2,    OpE3M1,  OpE4X1,  OpE5M1,  OpE6M1,  OpE7M1,  OpE8X1,  OpE9M1,  OpEA,    OpEB,    OpECX1,  OpEDM1,  OpEEM1,  OpEFM1,
    /* Fx */ OpF0,    OpF1M1,  OpF2M1,  OpF3M1,  OpF4,    OpF5M1,  OpF6M1,  OpF7M1,  OpF8,    OpF9M1,  OpFAX1,  OpFB,    OpFC,    OpFDM1,  OpFEM1,  OpFFM1,
};

const CpuOpcode MrvSA1OpcodesM1X0[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M1,  Op02,    Op03M1,  Op04M1,  Op05M1,  Op06M1,  Op07M1,  Op08,    Op09M1,  Op0AM1,  Op0B,    Op0CM1,  Op0DM1,  Op0EM1,  Op0FM1,
    /* 1x */ Op10,    Op11M1,  Op12M1,  Op13M1,  Op14M1,  Op15M1,  Op16M1,  Op17M1,  Op18,    Op19M1,  Op1AM1,  Op1B,    Op1CM1,  Op1DM1,  Op1EM1,  Op1FM1,
    /* 2x */ Op20,    Op21M1,  Op22,    Op23M1,  Op24M1,  Op25M1,  Op26M1,  Op27M1,  Op28,    Op29M1,  Op2AM1,  Op2B,    Op2CM1,  Op2DM1,  Op2EM1,  Op2FM1,
    /* 3x */ Op30,    Op31M1,  Op32M1,  Op33M1,  Op34M1,  Op35M1,  Op36M1,  Op37M1,  Op38,    Op39M1,  Op3AM1,  Op3B,    Op3CM1,  Op3DM1,  Op3EM1,  Op3FM1,
    /* 4x */ Op40,    Op41M1,  Op42,    Op43M1,  Op44X0,  Op45M1,  Op46M1,  Op47M1,  Op48M1,  Op49M1,  Op4AM1,  Op4B,    Op4C,    Op4DM1,  Op4EM1,  Op4FM1,
    /* 5x */ Op50,    Op51M1,  Op52M1,  Op53M1,  Op54X0,  Op55M1,  Op56M1,  Op57M1,  Op58,    Op59M1,  Op5AX0,  Op5B,    Op5C,    Op5DM1,  Op5EM1,  Op5FM1,
    /* 6x */ Op60,    Op61M1,  Op62,    Op63M1,  Op64M1,  Op65M1,  Op66M1,  Op67M1,  Op68M1,  Op69M1,  Op6AM1,  Op6B,    Op6C,    Op6DM1,  Op6EM1,  Op6FM1,
    /* 7x */ Op70,    Op71M1,  Op72M1,  Op73M1,  Op74M1,  Op75M1,  Op76M1,  Op77M1,  Op78,    Op79M1,  Op7AX0,  Op7B,    Op7C,    Op7DM1,  Op7EM1,  Op7FM1,
    /* 8x */ Op80,    Op81M1,  Op82,    Op83M1,  Op84X0,  Op85M1,  Op86X0,  Op87M1,  Op88X0,  Op89M1,  Op8AM1,  Op8B,    Op8CX0,  Op8DM1,  Op8EX0,  Op8FM1,
    /* 9x */ Op90,    Op91M1,  Op92M1,  Op93M1,  Op94X0,  Op95M1,  Op96X0,  Op97M1,  Op98M1,  Op99M1,  Op9A,    Op9BX0,  Op9CM1,  Op9DM1,  Op9EM1,  Op9FM1,
    /* Ax */ OpA0X0,  OpA1M1,  OpA2X0,  OpA3M1,  OpA4X0,  OpA5M1,  OpA6X0,  OpA7M1,  OpA8X0,  OpA9M1,  OpAAX0,  OpAB,    OpACX0,  OpADM1,  OpAEX0,  OpAFM1,
    /* Bx */ OpB0,    OpB1M1,  OpB2M1,  OpB3M1,  OpB4X0,  OpB5M1,  OpB6X0,  OpB7M1,  OpB8,    OpB9M1,  OpBAX0,  OpBBX0,  OpBCX0,  OpBDM1,  OpBEX0,  OpBFM1,
    /* Cx */ OpC0X0,  OpC1M1,  OpC2,    OpC3M1,  OpC4X0,  OpC5M1,  OpC6M1,  OpC7M1,  OpC8X0,  OpC9M1,  OpCAX0,  OpCB,    OpCCX0,  OpCDM1,  OpCEM1,  OpCFM1,
    /* Dx */ OpD0,    OpD1M1,  OpD2M1,  OpD3M1,  OpD4,    OpD5M1,  OpD6M1,  OpD7M1,  OpD8,    OpD9M1,  OpDAX0,  OpDB,    OpDC,    OpDDM1,  OpDEM1,  OpDFM1,
    /* Ex */ OpE0X0,  OpE1M1,  OpE2,    OpE3M1,  OpE4X0,  OpE5M1,  OpE6M1,  OpE7M1,  OpE8X0,  OpE9M1,  OpEA,    OpEB,    OpECX0,  OpEDM1,  OpEEM1,  OpEFM1,
    /* Fx */ OpF0,    OpF1M1,  OpF2M1,  OpF3M1,  OpF4,    OpF5M1,  OpF6M1,  OpF7M1,  OpF8,    OpF9M1,  OpFAX0,  OpFB,    OpFC,    OpFDM1,  OpFEM1,  OpFFM1,
};

const CpuOpcode MrvSA1OpcodesM0X0[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M0,  Op02,    Op03M0,  Op04M0,  Op05M0,  Op06M0,  Op07M0,  Op08,    Op09M0,  Op0AM0,  Op0B,    Op0CM0,  Op0DM0,  Op0EM0,  Op0FM0,
    /* 1x */ Op10,    Op11M0,  Op12M0,  Op13M0,  Op14M0,  Op15M0,  Op16M0,  Op17M0,  Op18,    Op19M0,  Op1AM0,  Op1B,    Op1CM0,  Op1DM0,  Op1EM0,  Op1FM0,
    /* 2x */ Op20,    Op21M0,  Op22,    Op23M0,  Op24M0,  Op25M0,  Op26M0,  Op27M0,  Op28,    Op29M0,  Op2AM0,  Op2B,    Op2CM0,  Op2DM0,  Op2EM0,  Op2FM0,
    /* 3x */ Op30,    Op31M0,  Op32M0,  Op33M0,  Op34M0,  Op35M0,  Op36M0,  Op37M0,  Op38,    Op39M0,  Op3AM0,  Op3B,    Op3CM0,  Op3DM0,  Op3EM0,  Op3FM0,
    /* 4x */ Op40,    Op41M0,  Op42,    Op43M0,  Op44X0,  Op45M0,  Op46M0,  Op47M0,  Op48M0,  Op49M0,  Op4AM0,  Op4B,    Op4C,    Op4DM0,  Op4EM0,  Op4FM0,
    /* 5x */ Op50,    Op51M0,  Op52M0,  Op53M0,  Op54X0,  Op55M0,  Op56M0,  Op57M0,  Op58,    Op59M0,  Op5AX0,  Op5B,    Op5C,    Op5DM0,  Op5EM0,  Op5FM0,
    /* 6x */ Op60,    Op61M0,  Op62,    Op63M0,  Op64M0,  Op65M0,  Op66M0,  Op67M0,  Op68M0,  Op69M0,  Op6AM0,  Op6B,    Op6C,    Op6DM0,  Op6EM0,  Op6FM0,
    /* 7x */ Op70,    Op71M0,  Op72M0,  Op73M0,  Op74M0,  Op75M0,  Op76M0,  Op77M0,  Op78,    Op79M0,  Op7AX0,  Op7B,    Op7C,    Op7DM0,  Op7EM0,  Op7FM0,
    /* 8x */ Op80,    Op81M0,  Op82,    Op83M0,  Op84X0,  Op85M0,  Op86X0,  Op87M0,  Op88X0,  Op89M0,  Op8AM0,  Op8B,    Op8CX0,  Op8DM0,  Op8EX0,  Op8FM0,
    /* 9x */ Op90,    Op91M0,  Op92M0,  Op93M0,  Op94X0,  Op95M0,  Op96X0,  Op97M0,  Op98M0,  Op99M0,  Op9A,    Op9BX0,  Op9CM0,  Op9DM0,  Op9EM0,  Op9FM0,
    /* Ax */ OpA0X0,  OpA1M0,  OpA2X0,  OpA3M0,  OpA4X0,  OpA5M0,  OpA6X0,  OpA7M0,  OpA8X0,  OpA9M0,  OpAAX0,  OpAB,    OpACX0,  OpADM0,  OpAEX0,  OpAFM0,
    /* Bx */ OpB0,    OpB1M0,  OpB2M0,  OpB3M0,  OpB4X0,  OpB5M0,  OpB6X0,  OpB7M0,  OpB8,    OpB9M0,  OpBAX0,  OpBBX0,  OpBCX0,  OpBDM0,  OpBEX0,  OpBFM0,
    /* Cx */ OpC0X0,  OpC1M0,  OpC2,    OpC3M0,  OpC4X0,  OpC5M0,  OpC6M0,  OpC7M0,  OpC8X0,  OpC9M0,  OpCAX0,  OpCB,    OpCCX0,  OpCDM0,  OpCEM0,  OpCFM0,
    /* Dx */ OpD0,    OpD1M0,  OpD2M0,  OpD3M0,  OpD4,    OpD5M0,  OpD6M0,  OpD7M0,  OpD8,    OpD9M0,  OpDAX0,  OpDB,    OpDC,    OpDDM0,  OpDEM0,  OpDFM0,
    /* Ex */ OpE0X0,  OpE1M0,  OpE2,    OpE3M0,  OpE4X0,  OpE5M0,  OpE6M0,  OpE7M0,  OpE8X0,  OpE9M0,  OpEA,    OpEB,    OpECX0,  OpEDM0,  OpEEM0,  OpEFM0,
    /* Fx */ OpF0,    OpF1M0,  OpF2M0,  OpF3M0,  OpF4,    OpF5M0,  OpF6M0,  OpF7M0,  OpF8,    OpF9M0,  OpFAX0,  OpFB,    OpFC,    OpFDM0,  OpFEM0,  OpFFM0,
};

const CpuOpcode MrvSA1OpcodesM0X1[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M0,  Op02,    Op03M0,  Op04M0,  Op05M0,  Op06M0,  Op07M0,  Op08,    Op09M0,  Op0AM0,  Op0B,    Op0CM0,  Op0DM0,  Op0EM0,  Op0FM0,
    /* 1x */ Op10,    Op11M0,  Op12M0,  Op13M0,  Op14M0,  Op15M0,  Op16M0,  Op17M0,  Op18,    Op19M0,  Op1AM0,  Op1B,    Op1CM0,  Op1DM0,  Op1EM0,  Op1FM0,
    /* 2x */ Op20,    Op21M0,  Op22,    Op23M0,  Op24M0,  Op25M0,  Op26M0,  Op27M0,  Op28,    Op29M0,  Op2AM0,  Op2B,    Op2CM0,  Op2DM0,  Op2EM0,  Op2FM0,
    /* 3x */ Op30,    Op31M0,  Op32M0,  Op33M0,  Op34M0,  Op35M0,  Op36M0,  Op37M0,  Op38,    Op39M0,  Op3AM0,  Op3B,    Op3CM0,  Op3DM0,  Op3EM0,  Op3FM0,
    /* 4x */ Op40,    Op41M0,  Op42,    Op43M0,  Op44X1,  Op45M0,  Op46M0,  Op47M0,  Op48M0,  Op49M0,  Op4AM0,  Op4B,    Op4C,    Op4DM0,  Op4EM0,  Op4FM0,
    /* 5x */ Op50,    Op51M0,  Op52M0,  Op53M0,  Op54X1,  Op55M0,  Op56M0,  Op57M0,  Op58,    Op59M0,  Op5AX1,  Op5B,    Op5C,    Op5DM0,  Op5EM0,  Op5FM0,
    /* 6x */ Op60,    Op61M0,  Op62,    Op63M0,  Op64M0,  Op65M0,  Op66M0,  Op67M0,  Op68M0,  Op69M0,  Op6AM0,  Op6B,    Op6C,    Op6DM0,  Op6EM0,  Op6FM0,
    /* 7x */ Op70,    Op71M0,  Op72M0,  Op73M0,  Op74M0,  Op75M0,  Op76M0,  Op77M0,  Op78,    Op79M0,  Op7AX1,  Op7B,    Op7C,    Op7DM0,  Op7EM0,  Op7FM0,
    /* 8x */ Op80,    Op81M0,  Op82,    Op83M0,  Op84X1,  Op85M0,  Op86X1,  Op87M0,  Op88X1,  Op89M0,  Op8AM0,  Op8B,    Op8CX1,  Op8DM0,  Op8EX1,  Op8FM0,
    /* 9x */ Op90,    Op91M0,  Op92M0,  Op93M0,  Op94X1,  Op95M0,  Op96X1,  Op97M0,  Op98M0,  Op99M0,  Op9A,    Op9BX1,  Op9CM0,  Op9DM0,  Op9EM0,  Op9FM0,
    /* Ax */ OpA0X1,  OpA1M0,  OpA2X1,  OpA3M0,  OpA4X1,  OpA5M0,  OpA6X1,  OpA7M0,  OpA8X1,  OpA9M0,  OpAAX1,  OpAB,    OpACX1,  OpADM0,  OpAEX1,  OpAFM0,
    /* Bx */ OpB0,    OpB1M0,  OpB2M0,  OpB3M0,  OpB4X1,  OpB5M0,  OpB6X1,  OpB7M0,  OpB8,    OpB9M0,  OpBAX1,  OpBBX1,  OpBCX1,  OpBDM0,  OpBEX1,  OpBFM0,
    /* Cx */ OpC0X1,  OpC1M0,  OpC2,    OpC3M0,  OpC4X1,  OpC5M0,  OpC6M0,  OpC7M0,  OpC8X1,  OpC9M0,  OpCAX1,  OpCB,    OpCCX1,  OpCDM0,  OpCEM0,  OpCFM0,
    /* Dx */ OpD0,    OpD1M0,  OpD2M0,  OpD3M0,  OpD4,    OpD5M0,  OpD6M0,  OpD7M0,  OpD8,    OpD9M0,  OpDAX1,  OpDB,    OpDC,    OpDDM0,  OpDEM0,  OpDFM0,
    /* Ex */ OpE0X1,  OpE1M0,  OpE2,    OpE3M0,  OpE4X1,  OpE5M0,  OpE6M0,  OpE7M0,  OpE8X1,  OpE9M0,  OpEA,    OpEB,    OpECX1,  OpEDM0,  OpEEM0,  OpEFM0,
    /* Fx */ OpF0,    OpF1M0,  OpF2M0,  OpF3M0,  OpF4,    OpF5M0,  OpF6M0,  OpF7M0,  OpF8,    OpF9M0,  OpFAX1,  OpFB,    OpFC,    OpFDM0,  OpFEM0,  OpFFM0,
};
