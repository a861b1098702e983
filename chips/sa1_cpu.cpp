// The SA-1's 65c816: the main CPU's instruction set on the SA-1's registers, flags and bus.
// It counts no cycles, records no operand bytes in OpenBus, writes 16-bit values low byte
// first, does its own decimal ADC, takes its IRQ vector from the register image and stops in
// a known idle loop until the main CPU wakes it.
#include <cstdint>

#include "chips/sa1.h"
#include "core/cpu_ops_values.h"
#include "core/globals.h"

namespace sa1ops {

// --- Live values -----------------------------------------------------------------------------

inline uint16 &P() { return SA1Registers.processor_status; }
inline bool Emulation() { return (P() & EMULATION_FLAG) != 0; }

// Reads through the host pointer with no bounds check and no map lookup. The slice loop keeps this
// within the bank by sending opcodes that start above offset $FFFC through RunAtBankEnd.
inline uint8 Fetch8() { return *SA1.pc_ptr++; }
// Builds the word from single bytes, low byte first, so neither host byte order nor the alignment
// of pc_ptr matters.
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

// The cast to 16 bits does the bank wrap: a pointer at offset $10000 from the base reads as PC
// $0000. Inside a handler the value depends on how many operand bytes have been fetched so far.
inline uint16 PC() {
  return static_cast<uint16>(reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base);
}
// The inverse of PC(). It keeps the current base and does no map lookup, so it suits short
// branches; targets further away go through Jump.
inline uint8 *CodeAt(uint16 pc) { return reinterpret_cast<uint8 *>(SA1.pc_bank_base + pc); }

// --- Bus -------------------------------------------------------------------------------------

inline uint8 Read8(uint32 a) { return MrvSA1GetByte(a & 0xFFFFFF); }
// The mask trims sums that ran past $FFFFFF, such as bank plus pointer plus index. It applies to
// the start address; the second byte's address is left to the bus function.
inline uint16 Read16(uint32 a) { return MrvSA1GetWord(a & 0xFFFFFF); }
inline void Write8(uint32 a, uint8 v) { MrvSA1SetByte(v, a & 0xFFFFFF); }
inline void Write16(uint32 a, uint16 v) { MrvSA1SetWord(v, a & 0xFFFFFF); }
// Takes a full address, so near jumps must add program_bank_shifted themselves. Handlers that
// change bank also call SetProgramBank, before the jump.
inline void Jump(uint32 a) { MrvSA1SetPCBase(a & 0xFFFFFF); }

// --- Registers -------------------------------------------------------------------------------

inline uint8 Lo(uint16 v) { return static_cast<uint8>(v); }
inline uint8 Hi(uint16 v) { return static_cast<uint8>(v >> 8); }
inline void SetLo(uint16 &r, uint8 v) { r = static_cast<uint16>((r & 0xFF00) | v); }

// This is the full 16-bit register in either accumulator size. Code for 8-bit mode has to go
// through Lo and SetLo so that the hidden high byte survives.
inline uint16 &A() { return SA1Registers.accumulator; }
inline uint16 &X() { return SA1Registers.index_x; }
inline uint16 &Y() { return SA1Registers.index_y; }
inline uint16 &S() { return SA1Registers.stack_pointer; }
inline uint16 &D() { return SA1Registers.direct_page; }
inline CpuRegisters &Regs() { return SA1Registers; }
inline Sa1State &Flags() { return SA1; }

// Register and shifted copy must change together: the addressing modes read the shifted copy
// alone. Bank $7E becomes $7E0000, ready to be added to a 16-bit address.
inline void SetDataBank(uint8 b) {
  SA1Registers.data_bank = b;
  SA1.data_bank_shifted = static_cast<uint32>(b) << 16;
}
// Same pairing as the data bank: interrupts and JSL push the register, while near jumps and
// returns use the shifted copy.
inline void SetProgramBank(uint8 b) {
  SA1Registers.program_bank = b;
  SA1.program_bank_shifted = static_cast<uint32>(b) << 16;
}

// The indexed modes add the whole 16-bit X or Y even when the index registers are 8 bits wide, so
// the high bytes must be zero while the X flag is set. Call this after a change to P that may set
// it.
inline void ClearIndexHighIfX() {
  if (P() & INDEX_FLAG) {
    X() &= 0xFF;
    Y() &= 0xFF;
  }
}

// Emulation mode is tested first because it forces 8-bit registers whatever the M and X bits say.
inline const CpuOpcode *TableFor(uint16 p) {
  if (p & EMULATION_FLAG) return MrvSA1OpcodesM1X1;
  if (p & MEMORY_FLAG) return (p & INDEX_FLAG) ? MrvSA1OpcodesM1X1 : MrvSA1OpcodesM1X0;
  return (p & INDEX_FLAG) ? MrvSA1OpcodesM0X1 : MrvSA1OpcodesM0X0;
}
// Must follow a change to the M, X or emulation bits. Handlers for immediates differ in operand
// length between tables, so a stale table would make the PC drift off the instruction boundaries.
inline void SelectTable() { SA1.opcode_table = TableFor(P()); }

// N, V, Z and C live in their own fields between instructions and the matching bits of P may be
// stale. This merges them in: negative_byte $80, nonzero_result 0, carry 1 and overflow 0 give $83
// in those bits. The other bits of p pass through, high byte included.
inline uint16 PackStatus(uint16 p) {
  return static_cast<uint16>((p & ~(NEGATIVE_FLAG | OVERFLOW_FLAG | ZERO_FLAG | CARRY_FLAG)) |
                             (SA1.negative_byte & 0x80) | (SA1.overflow_flag ? 0x40 : 0) |
                             (SA1.nonzero_result == 0 ? 0x02 : 0) | (SA1.carry_flag ? 1 : 0));
}
// The reverse of PackStatus. Z and N have separate fields, so a pulled status with both set, which
// no single result could produce, is still represented. Carry must end up as 0 or 1, because the
// adds use it as a number.
inline void UnpackStatus(uint16 p) {
  SA1.negative_byte = static_cast<uint8>(p & 0x80);
  SA1.nonzero_result = (p & ZERO_FLAG) ? 0 : 1;
  SA1.carry_flag = p & CARRY_FLAG;
  SA1.overflow_flag = (p & OVERFLOW_FLAG) ? 1 : 0;
}

// --- Flags -----------------------------------------------------------------------------------

inline void SetNZ8(uint8 r) {
  // A byte result serves as both fields unchanged: Z means it is zero, and N is its bit 7.
  SA1.nonzero_result = r;
  SA1.negative_byte = r;
}
// nonzero_result is one byte wide, so the word is reduced to a truth value first; storing $0100
// directly would leave 0 and wrongly set Z.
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
// With S = $01FF the word goes to $01FE, low byte there and high byte at $01FF, and S becomes
// $01FD. That is the same layout as two byte pushes, high byte first.
inline void Push16(uint16 v) {
  Write16(static_cast<uint16>(S() - 1), v);
  S() -= 2;
}
inline uint8 Pull8() {
  S()++;
  return Read8(S());
}
// Mirrors Push16: S names the next free byte, so the word starts at S + 1. The cast keeps the
// address in bank 0 when S is $FFFF.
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

// The pointer is read from bank 0, but the address it yields is in the data bank.
inline uint32 DirectIndirect() {
  uint16 p = Read16(static_cast<uint16>(D() + Fetch8()));
  return SA1.data_bank_shifted + p;
}
// X is added before the pointer is read, so it selects among pointers in the direct page area, and
// the sum wraps within bank 0.
inline uint32 DirectIndexedIndirect() {
  uint16 p = Read16(static_cast<uint16>(D() + Fetch8() + X()));
  return SA1.data_bank_shifted + p;
}
// Y is added after the pointer is read, to the full 24-bit address, so it can carry into the next
// bank: bank $7E, pointer $FFFF and Y = 1 give $7F0000.
inline uint32 DirectIndirectIndexed() {
  uint16 p = Read16(static_cast<uint16>(D() + Fetch8()));
  return (SA1.data_bank_shifted + p + Y()) & 0xFFFFFF;
}
// The bank byte comes from memory, not from the data bank register. The address of this third byte
// is cut to 16 bits, so a pointer near $FFFF continues at the start of bank 0.
inline uint32 DirectIndirectLong() {
  uint16 a = static_cast<uint16>(D() + Fetch8());
  uint16 p = Read16(a);
  uint8 b = Read8(static_cast<uint16>(a + 2));
  return (static_cast<uint32>(b) << 16) | p;
}
inline uint32 DirectIndirectLongIndexed() { return (DirectIndirectLong() + Y()) & 0xFFFFFF; }
inline uint32 Absolute() { return SA1.data_bank_shifted + Fetch16(); }
// As with the indirect forms, the index may carry into the following bank; the mask only stops the
// sum from passing $FFFFFF.
inline uint32 AbsoluteX() { return (Absolute() + X()) & 0xFFFFFF; }
inline uint32 AbsoluteY() { return (Absolute() + Y()) & 0xFFFFFF; }
inline uint32 AbsoluteLong() { return Fetch24(); }
inline uint32 AbsoluteLongX() { return (AbsoluteLong() + X()) & 0xFFFFFF; }
inline uint32 StackRelative() { return static_cast<uint16>(S() + Fetch8()); }
// The pointer lies on the stack in bank 0, while the data is taken from the data bank with Y added
// last.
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
  // Comes after the old bank was pushed. The handler starts in bank 0, so the 16-bit vector is
  // already the full address for Jump.
  SetProgramBank(0);
  uint16 pc;
  switch (kind) {
    case INT_COP: pc = Read16(emulation ? 0xFFF4 : 0xFFE4); break;
    case INT_BRK: pc = Read16(emulation ? 0xFFFE : 0xFFE6); break;
    // NMI and IRQ take their vectors from register bytes, low byte first, with no bus read and no
    // difference between native and emulation mode. BRK and COP read theirs from bank 0.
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
  // PC() must already be the address to resume at, and the live flags must be final, because the
  // entry pushes both. Handlers therefore call this as their last step.
  if (SA1.irq_sources && !(P() & IRQ_FLAG)) InterruptEntry(INT_IRQ, PC());
}

// --- Branches --------------------------------------------------------------------------------

// The second arrival at the known idle-loop target since the last wake stops the SA-1.
inline void IdleLoopTest() {
  // Compares host pointers, so the test must run after pc_ptr has been moved to the target. A null
  // idle_poll_ptr turns the detection off.
  if (!SA1.idle_poll_ptr || SA1.pc_ptr != SA1.idle_poll_ptr) return;
  if (SA1.idle_poll_hits < 1)
    SA1.idle_poll_hits = 1;
  else
    SA1.running = 0;
}

template <bool IdleTest>
inline void Branch(bool condition) {
  // The offset byte is fetched before the condition is looked at, since an untaken branch must
  // step over it too.
  int8 rel = static_cast<int8>(Fetch8());
  if (!condition) return;
  // The offset counts from the instruction after the branch, and the sum wraps within the bank: PC
  // $0005 with offset -16 goes to $FFF5. The base stays as it is.
  SA1.pc_ptr = CodeAt(static_cast<uint16>(PC() + rel));
  if (IdleTest) IdleLoopTest();
}

// --- Block moves -----------------------------------------------------------------------------

template <int Step, bool Index16>
void BlockMove() {
  // Moves one byte per execution. The operands are peeked without advancing pc_ptr, destination
  // bank first and source bank second, so that the end of the function can choose between
  // repeating and moving on.
  uint8 dst = SA1.pc_ptr[0];
  uint8 src = SA1.pc_ptr[1];
  // The data bank register keeps the destination bank after the move has finished.
  SetDataBank(dst);
  uint8 v = Read8((static_cast<uint32>(src) << 16) | X());
  Write8(SA1.data_bank_shifted | Y(), v);
  if (Index16) {
    X() = static_cast<uint16>(X() + Step);
    Y() = static_cast<uint16>(Y() + Step);
  } else {
    // With 8-bit index registers the step wraps inside the low byte, $FF + 1 giving $00, and the
    // high byte stays clear.
    SetLo(X(), static_cast<uint8>(Lo(X()) + Step));
    SetLo(Y(), static_cast<uint8>(Lo(Y()) + Step));
  }
  // The count uses all 16 bits of A even when the accumulator is 8 bits wide, and it is one less
  // than the number of bytes: A = 2 moves three bytes and ends at $FFFF.
  A()--;
  // When done, step over the two bank bytes. Otherwise go back one byte to the opcode, so the move
  // continues as a fresh instruction and an IRQ can be taken between bytes with X, Y and A showing
  // the progress.
  if (A() == 0xFFFF)
    SA1.pc_ptr += 2;
  else
    SA1.pc_ptr -= 1;
}

// In emulation mode the stack pointer's high byte is held at 1, so S = $02F0 becomes $01F0. Native
// mode leaves S unchanged.
inline void ForceStackPage() {
  if (Emulation()) S() = static_cast<uint16>(0x0100 | (S() & 0xFF));
}

// Flags come from the low byte alone, and the high byte is kept: $12FF stepped by 1 becomes $1200
// with Z set.
inline void Step8(uint16 &r, int d) {
  SetLo(r, static_cast<uint8>(Lo(r) + d));
  SetNZ8(Lo(r));
}
inline void Step16(uint16 &r, int d) {
  r = static_cast<uint16>(r + d);
  SetNZ16(r);
}
// The destination keeps its high byte, which matters for the accumulator, whose upper half
// outlives 8-bit operations.
inline void Transfer8(uint16 &to, uint16 from) {
  SetLo(to, Lo(from));
  SetNZ8(Lo(to));
}
inline void Transfer16(uint16 &to, uint16 from) {
  to = from;
  SetNZ16(to);
}

// --- Data operations -------------------------------------------------------------------------

struct Sa1Cpu {
  // These static accessors let the shared ValueOps template work on the SA-1's registers and flags
  // without a run-time pointer.
  static CpuRegisters &Regs() { return SA1Registers; }
  static auto &Flags() { return SA1; }
  // Decimal mode is read from P directly, since D has no separate live field as N, V, Z and C do.
  static bool Decimal() { return (P() & DECIMAL_FLAG) != 0; }
};
using Values = cpuvalues::ValueOps<Sa1Cpu>;
MRV_CPU_VALUE_OPS(Values)
inline bool Decimal() { return Sa1Cpu::Decimal(); }

// One byte of the decimal add: binary sum, +6 on a low digit above 9 or a half carry, +$60
// (and carry out) on a sum above $99 or a carry out of bit 7.
uint8 DecimalAddByte(uint8 a, uint8 m, uint32 &carry) {
  // Worked example: $58 + $46 with carry 1 gives $9F. The low digit F is above 9, so 6 is added
  // for $A5; $9F is above $99, so $60 is added and carry is set. The low byte is $05, for decimal
  // 105.
  const uint32 sum = static_cast<uint32>(a) + m + carry;
  // Needed when the low digits overflow into a digit that looks valid: $09 + $09 = $12, whose low
  // digit 2 passes the test, yet the half carry calls for +6 and gives $18.
  const bool half = ((a & 0xF) + (m & 0xF) + carry) > 0xF;
  const uint32 s0 = sum & 0xFF;
  uint32 r = s0;
  if ((s0 & 0xF) > 9 || half) r += 6;
  // Tests the uncorrected sum, not r. $99 + $01 gives $9A, which is above $99, so both corrections
  // apply and the result is $00 with carry.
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
  // V is set when both operands have the same sign and the binary sum has the other: $7F + $01 =
  // $80 sets it, while $FF + $01 = $00 does not.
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
  // The result is stored as an ordinary accumulator load, which is also what N and Z are left to;
  // nothing above sets them.
  LDA8(r);
}

// Decimal mode handles the word as two bytes, low one first, with the carry passed between them:
// $0199 + $0001 gives low $00 with carry, then high $02, so $0200.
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

// Increments and decrements change N and Z but leave carry and overflow alone; $FF wraps to $00
// and sets Z.
uint8 INC8(uint8 v) { v++; SetNZ8(v); return v; }
uint16 INC16(uint16 v) { v++; SetNZ16(v); return v; }
uint8 DEC8(uint8 v) { v--; SetNZ8(v); return v; }
uint16 DEC16(uint16 v) { v--; SetNZ16(v); return v; }

// Read-modify-write: one byte, or one word written low byte first.
template <uint32 (*Mode)(), uint8 (*Op)(uint8)>
void Modify8() {
  // The mode function is called once and its address kept, because each call fetches operand bytes
  // and advances the PC.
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
  // Sets in memory the bits that are set in A. Z tells whether any of them were set before the
  // write, and N, V and C keep their values.
  uint32 ea = Mode();
  uint8 v = Read8(ea);
  SA1.nonzero_result = v & Lo(A());
  Write8(ea, v | Lo(A()));
}
template <uint32 (*Mode)()>
void TSB16() {
  uint32 ea = Mode();
  uint16 v = Read16(ea);
  // The AND is compared with zero first, because a word such as $0100 would be lost in the
  // one-byte field.
  SA1.nonzero_result = (v & A()) != 0;
  Write16(ea, v | A());
}
template <uint32 (*Mode)()>
void TRB8() {
  // Clears in memory the bits that are set in A, with the same Z test on the old value: $F3 with A
  // = $0F stores $F0, and the AND of $03 leaves Z clear.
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
// From here to BRA the short branches run the idle-loop test when taken. BCC and BCS above do not,
// so a wait loop closed by one of those keeps the SA-1 running.
void OpF0() { Branch<true>(ZeroSet()); }      // BEQ
void Op30() { Branch<true>(NegativeSet()); }  // BMI
void OpD0() { Branch<true>(!ZeroSet()); }     // BNE
void Op10() { Branch<true>(!NegativeSet()); } // BPL
void Op50() { Branch<true>(!OverflowSet()); } // BVC
void Op70() { Branch<true>(OverflowSet()); }  // BVS
void Op80() { Branch<true>(true); }           // BRA

void Op82() {  // BRL
  // Fetched into a local first, because the offset is relative to the PC after the operand. The
  // 16-bit offset can reach anywhere in the bank, so the target goes through Jump, not CodeAt.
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

// REP, SEP, XCE, index steps, transfers, plain pushes and pulls.
#define MRV_CYCLES(N) ((void)0)
#define MRV_AFTER_REP CheckIrq()
#include "core/cpu_ops_register_handlers.h"

void OpEA() {}  // NOP
void Op42() {}  // WDM: one byte

void OpF4() { Push16(Fetch16()); }                                  // PEA
// Pushes the word found in the direct page, whereas PEA above pushes its operand without reading
// data memory.
void OpD4() { Push16(Read16(static_cast<uint16>(D() + Fetch8()))); } // PEI
void Op62() {                                                       // PER
  // The operand is taken first so that PC() is the address of the next instruction; the sum wraps
  // to 16 bits.
  uint16 rel = Fetch16();
  Push16(static_cast<uint16>(PC() + rel));
}
void Op08() {                                      // PHP
  // Without this merge the pushed byte could hold old N, V, Z and C bits.
  P() = PackStatus(P());
  Push8(Lo(P()));
}

void Op28() {                                                          // PLP
  // Only the low byte comes from the stack. The high byte of P is kept, so the pull itself cannot
  // switch the emulation state tested next.
  P() = static_cast<uint16>((P() & 0xFF00) | Pull8());
  if (Emulation()) P() |= MEMORY_FLAG | INDEX_FLAG;
  // The order matters from here on: index registers, live flags and handler table must all match
  // the new P before CheckIrq, which may push the status and leave for the interrupt handler.
  ClearIndexHighIfX();
  UnpackStatus(P());
  SelectTable();
  CheckIrq();
}

// PC() is already past the opcode, so + 1 skips the byte that follows it: BRK at $8000 pushes
// $8002 as its return address.
void Op00() { InterruptEntry(INT_BRK, static_cast<uint16>(PC() + 1)); }  // BRK
void Op02() { InterruptEntry(INT_COP, static_cast<uint16>(PC() + 1)); }  // COP

void Op40() {  // RTI
  // Status comes off first because InterruptEntry pushed it last.
  P() = static_cast<uint16>((P() & 0xFF00) | Pull8());
  uint16 pc = Pull16();
  // The bank byte exists on the stack only if the entry was made in native mode. In emulation mode
  // the current bank stays, and M and X are forced back on.
  if (!Emulation())
    SetProgramBank(Pull8());
  else
    P() |= MEMORY_FLAG | INDEX_FLAG;
  // The pulled PC is the exact resume address, with no + 1 as in RTS.
  Jump(SA1.program_bank_shifted | pc);
  ClearIndexHighIfX();
  UnpackStatus(P());
  SelectTable();
  // Runs last, so an IRQ still waiting is entered with the restored PC and status as its own
  // return state.
  CheckIrq();
}

void Op4C() {  // JMP abs
  uint16 op = Fetch16();
  Jump(SA1.program_bank_shifted | op);
  // A loop closed by JMP can also be the known idle loop; the test needs the pc_ptr that Jump has
  // just set.
  IdleLoopTest();
}
void Op6C() {  // JMP (abs)
  uint16 op = Fetch16();
  // The pointer is read from bank 0, though the target stays in the program bank.
  Jump(SA1.program_bank_shifted | Read16(op));
}
void Op7C() {  // JMP (abs,X)
  uint16 op = Fetch16();
  // Here the pointer table lies in the program bank, and operand plus X wraps at 16 bits, so the
  // lookup never leaves that bank.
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
  // Must come before the jump, which builds its address from the shifted bank.
  SetProgramBank(bank);
  Jump(SA1.program_bank_shifted | pc);
}
void Op20() {  // JSR abs
  uint16 op = Fetch16();
  // Pushes the address of the call's last byte, not of the next instruction: JSR at $8000 pushes
  // $8002, and RTS adds 1 to resume at $8003.
  Push16(static_cast<uint16>(PC() - 1));
  Jump(SA1.program_bank_shifted | op);
}
void OpFC() {  // JSR (abs,X)
  uint16 op = Fetch16();
  // The return address goes on the stack before the table is read, so a table entry overlapping
  // those stack bytes would be read as changed by the push.
  Push16(static_cast<uint16>(PC() - 1));
  uint16 pc = Read16(SA1.program_bank_shifted | static_cast<uint16>(op + X()));
  Jump(SA1.program_bank_shifted | pc);
}
void Op22() {  // JSL
  uint32 op = Fetch24();
  // The caller's bank has to be pushed before SetProgramBank replaces it. RTL takes the two items
  // off in reverse, PC word first.
  Push8(SA1Registers.program_bank);
  Push16(static_cast<uint16>(PC() - 1));
  SetProgramBank(static_cast<uint8>(op >> 16));
  Jump(op);
}
void Op60() {  // RTS
  uint16 w = Pull16();
  // The cast keeps the + 1 inside the bank: a pulled $FFFF resumes at $0000 of the same bank.
  Jump(SA1.program_bank_shifted | static_cast<uint16>(w + 1));
}
void Op6B() {  // RTL
  uint16 w = Pull16();
  // Bank comes off the stack after the PC word, and must be set before the target is formed.
  SetProgramBank(Pull8());
  Jump(SA1.program_bank_shifted | static_cast<uint16>(w + 1));
}

// The X1 and X0 variants differ in the width of the index step. MVN steps upwards and MVP
// downwards, which decides which overlapping moves come out intact.
void Op54X1() { BlockMove<1, false>(); }   // MVN
void Op54X0() { BlockMove<1, true>(); }
void Op44X1() { BlockMove<-1, false>(); }  // MVP
void Op44X0() { BlockMove<-1, true>(); }

void OpCB() {  // WAI: re-executes until an IRQ steps past it
  // in_wai tells the slice that pc_ptr still points at the WAI opcode and must be advanced before
  // the interrupt's return address is taken.
  SA1.in_wai = 1;
  SA1.pc_ptr -= 1;
}
// Sets a flag but leaves running alone, so further slices execute this same opcode again.
void OpDB() {  // STP: re-executes until a reset
  SA1.pc_ptr -= 1;
  SA1.run_flags |= SA1_FLAG_STOPPED;
}

// --- Handlers: data --------------------------------------------------------------------------

#define MRV_MODE(MODE, READ) MODE
// Pastes the operand size onto the names and drops KIND: size 16, mode Absolute and function INC
// become Modify16<Absolute, INC16>().
#define MRV_RMW(KIND, BITS, MODE, FN) Modify##BITS<MODE, FN##BITS>()
#define MRV_ACC_OP ((void)0)
#include "core/cpu_ops_data_handlers.h"

}  // namespace sa1ops

// --- Interrupt entries and the slice -----------------------------------------------------------

// Code never runs on past its 64 KB bank: a PC that has left it is re-based onto the wrapped
// PC, and an instruction in the last three bytes runs from a copy of its bytes, those past
// $FFFF read from $0000 on in the same bank.
static void RunAtBankEnd() {
  // Covers a PC that ran past $FFFF as well as a pointer that fell below the base, since the
  // unsigned difference is then huge. Offset $10002 is re-based to PC $0002.
  if (reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base > 0xFFFF)
    MrvSA1SetPCBase(SA1.program_bank_shifted | sa1ops::PC());
  const uint16 pc = sa1ops::PC();
  static uint8 staged[4];
  // Checked again because re-basing may have moved the PC to the start of the bank, where the
  // instruction can run in place.
  const bool stage = pc > 0xFFFC;
  if (stage) {
    // Four bytes are the longest instruction. For PC $FFFE the first two come from $FFFE and $FFFF
    // through pc_ptr, and the other two from $0000 and $0001 through the bus. This must finish
    // before pc_ptr is redirected.
    for (uint32 i = 0; i < 4; i++) {
      const uint32 at = pc + i;
      staged[i] = at <= 0xFFFF ? SA1.pc_ptr[i] : MrvSA1GetByte(SA1.program_bank_shifted | (at & 0xFFFF));
    }
    // Biased so that PC() still returns the real address while the bytes come from the buffer;
    // relative branches and pushed return addresses depend on it.
    SA1.pc_bank_base = reinterpret_cast<uintptr_t>(staged) - pc;
    SA1.pc_ptr = staged;
  }
  // Remembered so that a jump made by the handler can be told apart from plain execution after the
  // call.
  const uintptr_t staged_base = SA1.pc_bank_base;
  const uint8 op = *SA1.pc_ptr++;
  SA1.opcode_table[op]();
  // Unless the instruction chose a new code block, go on from the bank's own bytes.
  if (stage && SA1.pc_bank_base == staged_base)
    MrvSA1SetPCBase(SA1.program_bank_shifted | sa1ops::PC());
}

// Meant to be called between instructions, when PC() is the address of the next opcode and so the
// right one to return to.
void MrvSA1Opcode_IRQ() { sa1ops::InterruptEntry(sa1ops::INT_IRQ, sa1ops::PC()); }
void MrvSA1Opcode_NMI() { sa1ops::InterruptEntry(sa1ops::INT_NMI, sa1ops::PC()); }

void MrvSA1MainLoop() {
  if (SA1.run_flags & SA1_FLAG_IRQ_PENDING) {
    if (SA1.irq_sources) {
      if (!(SA1Registers.processor_status & IRQ_FLAG)) {
        // Step past the waiting WAI before entering the interrupt; otherwise RTI would return to
        // it and wait again.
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
    // An opcode at offset $FFFC with three operand bytes ends exactly at $FFFF and can run in
    // place. Anything later takes the slower path, which counts as one of the three instructions.
    if (reinterpret_cast<uintptr_t>(SA1.pc_ptr) - SA1.pc_bank_base > 0xFFFC) {
      RunAtBankEnd();
      continue;
    }
    const uint8 op = *SA1.pc_ptr++;
    // The table is looked up anew for each opcode, since the previous handler may have changed the
    // register sizes.
    SA1.opcode_table[op]();
  }
}

// --- Handler tables ----------------------------------------------------------------------------

using namespace sa1ops;

// Indexed by opcode, so position is meaning. The M suffix gives the accumulator and memory size
// and the X suffix the index size, 1 for 8 bits and 0 for 16; names with no suffix serve every
// size. This table also serves emulation mode.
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

// 8-bit accumulator with 16-bit index registers. It differs from the table above only in the
// entries with an X suffix, such as $A2 and the block moves $44 and $54.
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

// Both sizes 16 bits. Immediate operands are two bytes for both register groups, so $A9 and $A2
// each take three bytes in all.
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

// 16-bit accumulator with 8-bit index registers: the M entries match the table above and the X
// entries match the first table. A handler added or renamed for one size has to be placed at the
// same opcode in each table that uses that size.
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
