// SPC700 interpreter. Each handler reads its operands behind IAPU.pc_ptr, does the work and
// leaves IAPU.pc_ptr at the next instruction. The program counter is kept as a 16-bit value
// when it moves, so operand fetches and jumps never leave the 64 KB RAM.
#include "sound/spc700.h"

#include "core/cpu_loop.h"
#include "core/globals.h"

// Sound-CPU cycles per opcode (row = high nibble).
const int32 MrvAPUCycleLengths[256] = {
    //  0  1  2  3  4  5  6  7  8  9  A  B  C  D   E  F
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 6, 8,   // 0
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 4, 6,   // 1
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 4, 5, 4,   // 2
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 6, 5, 2, 2, 3, 8,   // 3
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 6, 6,   // 4
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 4, 5, 2, 2, 4, 3,   // 5
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 4, 5, 5,   // 6
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 6,   // 7
    2, 8, 4, 5, 3, 4, 3, 6, 2, 6, 5, 4, 5, 2, 4, 5,   // 8
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 12, 5,  // 9
    3, 8, 4, 5, 3, 4, 3, 6, 2, 6, 4, 4, 5, 2, 4, 4,   // A
    2, 8, 4, 5, 4, 5, 5, 6, 5, 5, 5, 5, 2, 2, 3, 4,   // B
    3, 8, 4, 5, 4, 5, 4, 7, 2, 5, 6, 4, 5, 2, 4, 9,   // C
    2, 8, 4, 5, 5, 6, 6, 7, 4, 5, 4, 5, 2, 2, 6, 3,   // D
    2, 8, 4, 5, 3, 4, 3, 6, 2, 4, 5, 3, 4, 3, 4, 3,   // E
    2, 8, 4, 5, 4, 5, 5, 6, 3, 4, 5, 4, 2, 2, 4, 3,   // F
};

// Filled by MrvAPUBuildCycles; until that has run, each entry is 0 and an instruction timed from
// this table would cost nothing.
int32 MrvAPUCycles[256];

// The products are stored, so this has to run again whenever IAPU.cycle_scale changes, or the old
// timing stays in force. With a scale of 10, opcode 0x00 (2 cycles) would get 20 and opcode 0x9E
// (12 cycles) 120.
void MrvAPUBuildCycles() {
  for (int i = 0; i < 256; i++) MrvAPUCycles[i] = MrvAPUCycleLengths[i] * IAPU.cycle_scale;
}

namespace {

// PSW bits that live in APURegisters.psw at all times.
constexpr uint8 kHalfCarry = 0x08;
// Set by BRK after the status has been pushed, so the copy on the stack does not show the bit from
// that BRK.
constexpr uint8 kBreak = 0x10;
constexpr uint8 kInterrupt = 0x04;
// Bit 5 and IAPU.direct_page describe the same state. Code that changes the bit has to call
// SelectDirectPage afterwards, or direct-page operands keep going to the old page.
constexpr uint8 kDirectPage = 0x20;

// On entry to a handler this is the address of the opcode byte itself, which is why a one-byte
// instruction ends with PC() + 1 and operands start at offset 1.
inline uint16 PC() { return static_cast<uint16>(IAPU.pc_ptr - IAPU.ram); }
// The mask wraps the address: a two-byte instruction at 0xFFFF continues at 0x10001 & 0xFFFF =
// 0x0001. It also brings a backward branch below 0 round to the top of RAM.
inline void SetPC(uint32 pc) { IAPU.pc_ptr = IAPU.ram + (pc & 0xFFFF); }
// Operand byte n of the instruction at pc, read straight from RAM.
inline uint8 Op(uint16 pc, int n) { return IAPU.ram[(pc + n) & 0xFFFF]; }
// Little-endian operand word: bytes 34 12 after the opcode give 0x1234. Each byte wraps on its
// own, so an operand may straddle the end of RAM.
inline uint16 OpW(uint16 pc) { return static_cast<uint16>(Op(pc, 1) | (Op(pc, 2) << 8)); }

// These return references, so handlers assign through them. A and Y share storage with
// APURegisters.ya: the word operations write ya and the byte operations then see the result, with
// Y as the high half.
inline uint8 &A() { return APURegisters.a; }
inline uint8 &X() { return APURegisters.x; }
inline uint8 &Y() { return APURegisters.y; }

// SelectDirectPage sets the pointer to ram or ram + 0x100, so comparing it with ram is enough to
// tell the two pages apart.
inline uint16 DpBase() { return IAPU.direct_page == IAPU.ram ? 0 : 0x100; }
// Full address of a direct-page offset; the register rules apply only in page 0, which the
// full-address functions give as well.
inline uint16 DP(uint32 offset) { return static_cast<uint16>(DpBase() + (offset & 0xFF)); }

// Data operands go through this call, while opcodes, immediates, pointer words and stack pops read
// IAPU.ram directly. Keep the two routes apart when adding a handler.
inline uint8 Get(uint16 a) { return MrvAPUGetByte(a); }
// The value comes first and the address second, in SetDpWord as well; swapping them still
// compiles, because the integer types convert silently.
inline void Set(uint8 v, uint16 a) { MrvAPUSetByte(v, a); }

// One byte stands for two flags: Z is set when it is 0, N is its bit 7. Branches test it directly,
// and the PSW bits are only brought up to date by MrvAPUPackStatus.
inline void SetZN(uint8 v) { IAPU.zero_neg = v; }
// Folds a word into the one-byte form: the high byte supplies N, and a non-zero low byte sets bit
// 0 so that Z stays clear. 0x0001 gives 0x01, 0x8000 gives 0x80, and only 0x0000 gives 0.
inline void SetZN16(uint16 v) {
  IAPU.zero_neg = static_cast<uint8>((v >> 8) | ((v & 0xFF) ? 1 : 0));
}
// Half carry has no separate field in IAPU; it is written straight into the PSW, where DAA and DAS
// read it.
inline void SetH(bool h) {
  APURegisters.psw = static_cast<uint8>(h ? (APURegisters.psw | kHalfCarry)
                                          : (APURegisters.psw & ~kHalfCarry));
}
// Derives the pointer from the PSW, so the bit must be changed before the call.
inline void SelectDirectPage() {
  IAPU.direct_page = IAPU.ram + ((APURegisters.psw & kDirectPage) ? 0x100 : 0);
}

// Flags from a popped PSW (POP PSW, RETI); the direct page follows bit 5.
inline void UnpackFlags() {
  // Carry, overflow, zero and negative are used from IAPU while running, so a popped PSW has no
  // effect on branches until it is spread out here. Half carry, break and interrupt stay in the
  // PSW and need no copy.
  uint8 psw = APURegisters.psw;
  IAPU.carry = psw & 1;
  IAPU.overflow = (psw >> 6) & 1;
  // Z is stored inverted: a popped 0x02 gives 0, which reads as zero, 0x00 gives 1, which reads as
  // non-zero and positive, and 0x80 gives 0x81, which reads as negative.
  IAPU.zero_neg = static_cast<uint8>((psw & 0x80) | ((psw & 2) ? 0 : 1));
  SelectDirectPage();
}

// Effective addresses of the instruction at pc.
inline uint16 EaDp(uint16 pc) { return DP(Op(pc, 1)); }
// DP masks the sum after X is added, so indexing wraps inside the page: operand 0xF0 with X = 0x20
// reaches offset 0x10, not the next page.
inline uint16 EaDpX(uint16 pc) { return DP(Op(pc, 1) + X()); }
inline uint16 EaDpY(uint16 pc) { return DP(Op(pc, 1) + Y()); }
inline uint16 EaAbs(uint16 pc) { return OpW(pc); }
// Absolute indexing wraps at 64 KB instead: 0xFFFF with X = 2 gives 0x0001.
inline uint16 EaAbsX(uint16 pc) { return static_cast<uint16>(OpW(pc) + X()); }
inline uint16 EaAbsY(uint16 pc) { return static_cast<uint16>(OpW(pc) + Y()); }
inline uint16 EaIndX() { return DP(X()); }
inline uint16 EaIndY() { return DP(Y()); }
// Pointer words come straight from RAM; the high byte may be the first byte of the next page.
inline uint16 RawWord(uint32 offset) {
  const uint8 *p = IAPU.direct_page + offset;
  return static_cast<uint16>(p[0] | (p[1] << 8));
}
// X selects which pointer is read: it is added to the operand before the fetch and wraps at 0xFF.
inline uint16 EaDpXInd(uint16 pc) { return RawWord((Op(pc, 1) + X()) & 0xFF); }
// Y is added after the fetch, to the pointer's value, so it offsets the target and can carry into
// the high byte. A pointer of 0x12F0 with Y = 0x20 gives 0x1310.
inline uint16 EaDpIndY(uint16 pc) { return static_cast<uint16>(RawWord(Op(pc, 1)) + Y()); }

// 16-bit direct-page words: the high byte stays in the same page.
inline uint16 GetDpWord(uint8 dp) {
  uint8 lo = Get(DP(dp));
  // DP masks dp + 1, so a word at offset 0xFF takes its high byte from offset 0x00 of the same
  // page. RawWord does not wrap this way.
  uint8 hi = Get(DP(dp + 1));
  return static_cast<uint16>(lo | (hi << 8));
}
inline void SetDpWord(uint16 v, uint8 dp) {
  Set(static_cast<uint8>(v), DP(dp));
  Set(static_cast<uint8>(v >> 8), DP(dp + 1));
}

// Stack in page 1.
inline void Push(uint8 v) {
  // SP names the next free byte: a push stores first and decrements afterwards, and Pop does the
  // reverse. The 8-bit SP wraps from 0x00 to 0xFF, which keeps the stack in page 1.
  MrvAPURamSet(0x100 + APURegisters.sp, v);
  APURegisters.sp--;
}
inline uint8 Pop() {
  APURegisters.sp++;
  return IAPU.ram[0x100 + APURegisters.sp];
}
// A word is two byte pushes, high byte first, so it stays inside page 1 at every SP.
inline void PushW(uint16 v) {
  // With SP = 0xFF, pushing 0x1234 puts 0x12 at 0x1FF and 0x34 at 0x1FE and leaves SP at 0xFD, so
  // the word lies in memory low byte first.
  Push(static_cast<uint8>(v >> 8));
  Push(static_cast<uint8>(v));
}
inline uint16 PopW() {
  // The low byte is popped in a statement of its own because C++ does not fix the order in which
  // the operands of | are evaluated; two Pop calls in one expression could swap the halves.
  const uint8 low = Pop();
  return static_cast<uint16>(low | (Pop() << 8));
}

// Vectors are read as the program wrote them, never from the boot ROM image.
inline uint16 VectorUnderRom(uint16 address) {
  // The subtraction is unsigned, so an address below 0xFFC0 would give a huge index. The callers
  // stay in range: TCALL 15 gives 0, TCALL 0 gives 0x1E and BRK gives 0x20.
  uint32 i = address - 0xFFC0u;
  return static_cast<uint16>(APU.ram_under_rom[i] | (APU.ram_under_rom[i + 1] << 8));
}

// ALU operations on bytes; each returns the result (CMP returns the first operand).
inline uint8 OpOR(uint8 a, uint8 b) { uint8 r = a | b; SetZN(r); return r; }
inline uint8 OpAND(uint8 a, uint8 b) { uint8 r = a & b; SetZN(r); return r; }
inline uint8 OpEOR(uint8 a, uint8 b) { uint8 r = a ^ b; SetZN(r); return r; }
// Returning the first operand lets CMP share the ALU macro: A() = OpCMP(A(), m) leaves A as it was
// and changes only flags. Carry means no borrow: 0x10 against 0x20 clears carry and leaves 0xF0 in
// zero_neg, so N is set.
inline uint8 OpCMP(uint8 a, uint8 b) {
  IAPU.carry = a >= b;
  SetZN(static_cast<uint8>(a - b));
  return a;
}
inline uint8 OpADC(uint8 a, uint8 b) {
  // The sum is kept wider than a byte, up to 0xFF + 0xFF + 1 = 0x1FF, so that the carry out can be
  // seen before the result is cut down.
  uint32 sum = a + b + IAPU.carry;
  IAPU.carry = sum > 0xFF;
  // Signed overflow: both inputs have the same sign and the result has the other. 0x7F + 0x01 =
  // 0x80 sets it, 0xFF + 0x01 does not.
  IAPU.overflow = (~(a ^ b) & (a ^ sum) & 0x80) ? 1 : 0;
  // XORing both inputs with the sum leaves the carries that entered each bit, and bit 4 is the
  // carry out of the low digit. For 0x0F + 0x01 the value is 0x1E, so half carry is set.
  SetH((a ^ b ^ sum) & 0x10);
  SetZN(static_cast<uint8>(sum));
  return static_cast<uint8>(sum);
}
inline uint8 OpSBC(uint8 a, uint8 b) {
  // Carry works as an inverted borrow: with carry 1 nothing extra is subtracted, with carry 0 one
  // more is. Code that wants a plain subtraction sets carry first.
  int32 diff = int32(a) - int32(b) - int32(1 - IAPU.carry);
  // The difference lies between -256 and 255, so bit 15 is set exactly when it is negative. 0x10 -
  // 0x20 gives -0x10, so carry becomes 0 to report the borrow.
  IAPU.carry = (diff & 0x8000) ? 0 : 1;
  IAPU.overflow = ((a ^ b) & (a ^ diff) & 0x80) ? 1 : 0;
  // Inverted like carry: half carry is set when the low digit needed no borrow. DAS depends on
  // this sense.
  SetH(!((a ^ b ^ diff) & 0x10));
  SetZN(static_cast<uint8>(diff));
  return static_cast<uint8>(diff);
}

// The bit that falls out must be saved in carry before v is overwritten; the same order holds in
// the other shifts.
inline uint8 OpASL(uint8 v) { IAPU.carry = v >> 7; v = static_cast<uint8>(v << 1); SetZN(v); return v; }
inline uint8 OpLSR(uint8 v) { IAPU.carry = v & 1; v >>= 1; SetZN(v); return v; }
inline uint8 OpROL(uint8 v) {
  // The old carry is saved first because the next line replaces it, and it is the old one that
  // enters at bit 0. With v = 0x80 and carry 1 the result is 0x01 and carry stays 1.
  uint8 c = IAPU.carry;
  IAPU.carry = v >> 7;
  v = static_cast<uint8>((v << 1) | c);
  SetZN(v);
  return v;
}
inline uint8 OpROR(uint8 v) {
  uint8 c = IAPU.carry;
  IAPU.carry = v & 1;
  // The old carry enters at bit 7: v = 0x01 with carry 1 becomes 0x80, and the bit shifted out
  // leaves carry at 1.
  v = static_cast<uint8>((v >> 1) | (c << 7));
  SetZN(v);
  return v;
}
// Raising idle_counter marks the loop as doing work. A loop that runs INC or DEC on each pass
// reaches IdleDetect with a count of at least 1, and so does not get as far as the halt.
inline uint8 OpINC(uint8 v) { v++; SetZN(v); IAPU.idle_counter++; return v; }
inline uint8 OpDEC(uint8 v) { v--; SetZN(v); IAPU.idle_counter++; return v; }

// SLEEP, STOP and the idle detector stop the sound CPU, and the catch-up run that stepped it
// ends at once: the sound clock moves to the run's target, just past the main CPU's clock (or
// to the event inside the main CPU's idle skip), so no further instruction runs in it.
inline void Halt() {
  IAPU.executing = 0;
  const int32 end = ICPU.cpu_running ? CPU.cycles + 1 : CPU.next_event;
  // The clock is only moved forward; if it is already past the target, it keeps its value.
  if (APU.cycles < end) APU.cycles = end;
}

// A taken branch of the polling kind: stop the sound CPU once a loop around a port or
// counter read has seen no activity for a while.
inline void IdleDetect() {
  if (!Settings.speed_hacks_active) return;
  // Branch has already moved pc_ptr, so the comparison is with the branch target, the start of the
  // loop, and not with the branch instruction.
  if (IAPU.pc_ptr != IAPU.idle_pc_1 && IAPU.pc_ptr != IAPU.idle_pc_2) return;
  // A count above 1 drops straight to 1, so however busy the loop was before, quiet passes end it
  // quickly. From 5, the first pass leaves 1, the second leaves 0 and the third stops the CPU,
  // provided nothing raises the count in between.
  if (IAPU.idle_counter > 1) {
    IAPU.idle_counter = 1;
  } else if (IAPU.idle_counter == 1) {
    IAPU.idle_counter = 0;
  } else if (ICPU.cpu_running) {
    Halt();
  } else {
    // With the main CPU idle as well, neither side has anything to do before the next event, so
    // both clocks jump to it. Unlike Halt, this leaves IAPU.executing set.
    CPU.cycles = CPU.next_event;
    APU.cycles = CPU.next_event;
  }
}

// Branch of len bytes whose offset is the last operand byte.
inline void Branch(uint16 pc, int len, bool taken, bool detect) {
  // The offset counts from the following instruction, not from the branch. At 0x0200 with len 2
  // and offset byte 0xFE (-2), the target is 0x0202 - 2 = 0x0200, a branch to itself.
  uint16 next = static_cast<uint16>(pc + len);
  if (!taken) {
    SetPC(next);
    return;
  }
  SetPC(next + static_cast<int8>(Op(pc, len - 1)));
  // Extra cost of a taken branch, on top of the opcode's entry in the cycle table. An untaken
  // branch has returned before this point.
  APU.cycles += IAPU.taken_branch_cycles;
  // Must follow SetPC, since IdleDetect looks at the new pc_ptr.
  if (detect) IdleDetect();
}

// One-bit operand: the address is the low 13 bits, the bit number the top three.
inline uint8 MemBit(uint16 pc) {
  // An operand word of 0xE0F4 splits into address 0x00F4 and bit 7. Both parts are left in IAPU,
  // where MOV1 mem.bit,C and NOT1 pick them up after the call.
  uint16 w = OpW(pc);
  IAPU.operand_address = w & 0x1FFF;
  IAPU.bit_number = static_cast<uint8>(w >> 13);
  return (Get(static_cast<uint16>(IAPU.operand_address)) >> IAPU.bit_number) & 1;
}

}  // namespace

// ALU families: A op mem in nine modes, then mem op mem in three (x9, (x+1)8, (x+1)9).
#define MRV_ALU_GROUP(r0, r1, FN, WB)                                                      \
  void Apu##r0##4() { uint16 pc = PC(); A() = FN(A(), Get(EaDp(pc))); SetPC(pc + 2); }      \
  void Apu##r0##5() { uint16 pc = PC(); A() = FN(A(), Get(EaAbs(pc))); SetPC(pc + 3); }     \
  void Apu##r0##6() { uint16 pc = PC(); A() = FN(A(), Get(EaIndX())); SetPC(pc + 1); }      \
  void Apu##r0##7() { uint16 pc = PC(); A() = FN(A(), Get(EaDpXInd(pc))); SetPC(pc + 2); }  \
  void Apu##r0##8() { uint16 pc = PC(); A() = FN(A(), Op(pc, 1)); SetPC(pc + 2); }          \
  void Apu##r1##4() { uint16 pc = PC(); A() = FN(A(), Get(EaDpX(pc))); SetPC(pc + 2); }     \
  void Apu##r1##5() { uint16 pc = PC(); A() = FN(A(), Get(EaAbsX(pc))); SetPC(pc + 3); }    \
  void Apu##r1##6() { uint16 pc = PC(); A() = FN(A(), Get(EaAbsY(pc))); SetPC(pc + 3); }    \
  void Apu##r1##7() { uint16 pc = PC(); A() = FN(A(), Get(EaDpIndY(pc))); SetPC(pc + 2); }  \
  void Apu##r0##9() {                                                                       \
    uint16 pc = PC();                                                                       \
    uint8 src = Get(DP(Op(pc, 1)));                                                         \
    uint16 dst = DP(Op(pc, 2));                                                             \
    uint8 r = FN(Get(dst), src);                                                            \
    if (WB) Set(r, dst);                                                                    \
    SetPC(pc + 3);                                                                          \
  }                                                                                         \
  void Apu##r1##8() {                                                                       \
    uint16 pc = PC();                                                                       \
    uint16 dst = DP(Op(pc, 2));                                                             \
    uint8 r = FN(Get(dst), Op(pc, 1));                                                      \
    if (WB) Set(r, dst);                                                                    \
    SetPC(pc + 3);                                                                          \
  }                                                                                         \
  void Apu##r1##9() {                                                                       \
    uint16 pc = PC();                                                                       \
    uint8 src = Get(EaIndY());                                                              \
    uint16 dst = EaIndX();                                                                  \
    uint8 r = FN(Get(dst), src);                                                            \
    if (WB) Set(r, dst);                                                                    \
    SetPC(pc + 1);                                                                          \
  }

// Each use defines twelve handlers by pasting the row digits into the names: this one makes Apu04
// to Apu09 and Apu14 to Apu19. The last argument is 0 for CMP alone, so that its memory forms set
// flags without writing to the destination. In the forms with two operand bytes, the source or
// immediate comes first and the destination second.
MRV_ALU_GROUP(0, 1, OpOR, 1)
MRV_ALU_GROUP(2, 3, OpAND, 1)
MRV_ALU_GROUP(4, 5, OpEOR, 1)
MRV_ALU_GROUP(6, 7, OpCMP, 0)
MRV_ALU_GROUP(8, 9, OpADC, 1)
MRV_ALU_GROUP(A, B, OpSBC, 1)
#undef MRV_ALU_GROUP

// TCALL n: vector at $FFDE - 2n.
#define MRV_TCALL(r, n)                                                                    \
  void Apu##r##1() {                                                                       \
    PushW(static_cast<uint16>(PC() + 1));                                                  \
    SetPC(VectorUnderRom(static_cast<uint16>(0xFFDE - 2 * (n))));                          \
  }
MRV_TCALL(0, 0) MRV_TCALL(1, 1) MRV_TCALL(2, 2) MRV_TCALL(3, 3)
MRV_TCALL(4, 4) MRV_TCALL(5, 5) MRV_TCALL(6, 6) MRV_TCALL(7, 7)
MRV_TCALL(8, 8) MRV_TCALL(9, 9) MRV_TCALL(A, 10) MRV_TCALL(B, 11)
MRV_TCALL(C, 12) MRV_TCALL(D, 13) MRV_TCALL(E, 14) MRV_TCALL(F, 15)
#undef MRV_TCALL

// SET1 dp.n (even rows) and CLR1 dp.n (odd rows); BBS dp.n,rel and BBC dp.n,rel.
#define MRV_BITS(r0, r1, n)                                                                \
  void Apu##r0##2() {                                                                      \
    uint16 pc = PC();                                                                      \
    uint16 a = EaDp(pc);                                                                   \
    Set(static_cast<uint8>(Get(a) | (1 << (n))), a);                                       \
    SetPC(pc + 2);                                                                         \
  }                                                                                        \
  void Apu##r1##2() {                                                                      \
    uint16 pc = PC();                                                                      \
    uint16 a = EaDp(pc);                                                                   \
    Set(static_cast<uint8>(Get(a) & ~(1 << (n))), a);                                      \
    SetPC(pc + 2);                                                                         \
  }                                                                                        \
  void Apu##r0##3() {                                                                      \
    uint16 pc = PC();                                                                      \
    Branch(pc, 3, (Get(EaDp(pc)) >> (n)) & 1, false);                                      \
  }                                                                                        \
  void Apu##r1##3() {                                                                      \
    uint16 pc = PC();                                                                      \
    Branch(pc, 3, !((Get(EaDp(pc)) >> (n)) & 1), false);                                   \
  }
MRV_BITS(0, 1, 0) MRV_BITS(2, 3, 1) MRV_BITS(4, 5, 2) MRV_BITS(6, 7, 3)
MRV_BITS(8, 9, 4) MRV_BITS(A, B, 5) MRV_BITS(C, D, 6) MRV_BITS(E, F, 7)
#undef MRV_BITS

// Column 0: status changes and conditional branches.
void Apu00() { SetPC(PC() + 1); }
// The last argument turns on idle detection. The branches on N, Z and carry ask for it, as do both
// CBNE forms, since polling loops end in them; the overflow, bit-test and DBNZ branches do not.
void Apu10() { Branch(PC(), 2, !(IAPU.zero_neg & 0x80), true); }   // BPL
void Apu20() {                                                       // CLRP
  APURegisters.psw &= ~kDirectPage;
  SelectDirectPage();
  SetPC(PC() + 1);
}
void Apu30() { Branch(PC(), 2, IAPU.zero_neg & 0x80, true); }      // BMI
void Apu40() {                                                       // SETP
  APURegisters.psw |= kDirectPage;
  SelectDirectPage();
  SetPC(PC() + 1);
}
void Apu50() { Branch(PC(), 2, !IAPU.overflow, false); }           // BVC
// Carry is kept as exactly 0 or 1. ADC and SBC do arithmetic with it, the rotates shift it and
// NOTC flips it by XOR, so any other value would corrupt their results.
void Apu60() { IAPU.carry = 0; SetPC(PC() + 1); }                  // CLRC
void Apu70() { Branch(PC(), 2, IAPU.overflow, false); }            // BVS
void Apu80() { IAPU.carry = 1; SetPC(PC() + 1); }                  // SETC
void Apu90() { Branch(PC(), 2, !IAPU.carry, true); }               // BCC
void ApuA0() { APURegisters.psw |= kInterrupt; SetPC(PC() + 1); }  // EI
void ApuB0() { Branch(PC(), 2, IAPU.carry, true); }                // BCS
void ApuC0() { APURegisters.psw &= ~kInterrupt; SetPC(PC() + 1); } // DI
void ApuD0() { Branch(PC(), 2, IAPU.zero_neg != 0, true); }        // BNE
// Half carry is cleared along with overflow; the remaining flags keep their values.
void ApuE0() {                                                       // CLRV
  IAPU.overflow = 0;
  SetH(false);
  SetPC(PC() + 1);
}
void ApuF0() { Branch(PC(), 2, IAPU.zero_neg == 0, true); }        // BEQ

// Column 4-9 rows C-F: moves between A, X, Y and memory.
void ApuC4() { uint16 pc = PC(); Set(A(), EaDp(pc)); SetPC(pc + 2); }
// Stores leave the flags alone, while loads set Z and N from the loaded byte. The same split holds
// for the X and Y moves.
void ApuD4() { uint16 pc = PC(); Set(A(), EaDpX(pc)); SetPC(pc + 2); }
void ApuE4() { uint16 pc = PC(); A() = Get(EaDp(pc)); SetZN(A()); SetPC(pc + 2); }
void ApuF4() { uint16 pc = PC(); A() = Get(EaDpX(pc)); SetZN(A()); SetPC(pc + 2); }
void ApuC5() { uint16 pc = PC(); Set(A(), EaAbs(pc)); SetPC(pc + 3); }
void ApuD5() { uint16 pc = PC(); Set(A(), EaAbsX(pc)); SetPC(pc + 3); }
void ApuE5() { uint16 pc = PC(); A() = Get(EaAbs(pc)); SetZN(A()); SetPC(pc + 3); }
void ApuF5() { uint16 pc = PC(); A() = Get(EaAbsX(pc)); SetZN(A()); SetPC(pc + 3); }
void ApuC6() { uint16 pc = PC(); Set(A(), EaIndX()); SetPC(pc + 1); }
void ApuD6() { uint16 pc = PC(); Set(A(), EaAbsY(pc)); SetPC(pc + 3); }
void ApuE6() { uint16 pc = PC(); A() = Get(EaIndX()); SetZN(A()); SetPC(pc + 1); }
void ApuF6() { uint16 pc = PC(); A() = Get(EaAbsY(pc)); SetZN(A()); SetPC(pc + 3); }
void ApuC7() { uint16 pc = PC(); Set(A(), EaDpXInd(pc)); SetPC(pc + 2); }
void ApuD7() { uint16 pc = PC(); Set(A(), EaDpIndY(pc)); SetPC(pc + 2); }
void ApuE7() { uint16 pc = PC(); A() = Get(EaDpXInd(pc)); SetZN(A()); SetPC(pc + 2); }
void ApuF7() { uint16 pc = PC(); A() = Get(EaDpIndY(pc)); SetZN(A()); SetPC(pc + 2); }
// The returned operand is dropped on purpose: the compare is run for its flags.
void ApuC8() { uint16 pc = PC(); OpCMP(X(), Op(pc, 1)); SetPC(pc + 2); }                 // CMP X,#
void ApuD8() { uint16 pc = PC(); Set(X(), EaDp(pc)); SetPC(pc + 2); }                    // MOV dp,X
void ApuE8() { uint16 pc = PC(); A() = Op(pc, 1); SetZN(A()); SetPC(pc + 2); }           // MOV A,#
void ApuF8() { uint16 pc = PC(); X() = Get(EaDp(pc)); SetZN(X()); SetPC(pc + 2); }       // MOV X,dp
void ApuC9() { uint16 pc = PC(); Set(X(), EaAbs(pc)); SetPC(pc + 3); }                   // MOV !a,X
// Indexed by Y because X holds the data being stored; ApuF9 is the matching load.
void ApuD9() { uint16 pc = PC(); Set(X(), EaDpY(pc)); SetPC(pc + 2); }                   // MOV dp+Y,X
void ApuE9() { uint16 pc = PC(); X() = Get(EaAbs(pc)); SetZN(X()); SetPC(pc + 3); }      // MOV X,!a
void ApuF9() { uint16 pc = PC(); X() = Get(EaDpY(pc)); SetZN(X()); SetPC(pc + 2); }      // MOV X,dp+Y

// Column A: one-bit operations and 16-bit arithmetic.
void Apu0A() { uint16 pc = PC(); if (!IAPU.carry && MemBit(pc)) IAPU.carry = 1; SetPC(pc + 3); }
// ORs the inverted bit into carry. When carry is already 1 the result is settled, so MemBit is not
// called: memory is not read, and operand_address and bit_number keep their old values.
void Apu2A() { uint16 pc = PC(); if (!IAPU.carry && !MemBit(pc)) IAPU.carry = 1; SetPC(pc + 3); }
// The AND forms short-circuit the other way: a clear carry cannot change, so the bit is fetched
// only when carry is 1. Here a 0 bit clears it; in Apu6A, which inverts the bit, a 1 does.
void Apu4A() { uint16 pc = PC(); if (IAPU.carry && !MemBit(pc)) IAPU.carry = 0; SetPC(pc + 3); }
void Apu6A() { uint16 pc = PC(); if (IAPU.carry && MemBit(pc)) IAPU.carry = 0; SetPC(pc + 3); }
void Apu8A() { uint16 pc = PC(); if (MemBit(pc)) IAPU.carry ^= 1; SetPC(pc + 3); }
void ApuAA() { uint16 pc = PC(); IAPU.carry = MemBit(pc); SetPC(pc + 3); }
void ApuCA() {                                                       // MOV1 mem.bit,C
  uint16 pc = PC();
  // Called for its side effect of setting operand_address and bit_number; the bit it returns is
  // not needed, because the whole byte is read again below.
  MemBit(pc);
  uint16 a = static_cast<uint16>(IAPU.operand_address);
  uint8 m = Get(a);
  if (IAPU.carry)
    m = static_cast<uint8>(m | (1 << IAPU.bit_number));
  else
    m = static_cast<uint8>(m & ~(1 << IAPU.bit_number));
  Set(m, a);
  SetPC(pc + 3);
}
void ApuEA() {                                                       // NOT1 mem.bit
  uint16 pc = PC();
  MemBit(pc);
  uint16 a = static_cast<uint16>(IAPU.operand_address);
  // XOR flips the one bit and leaves the other seven; no flags change.
  Set(static_cast<uint8>(Get(a) ^ (1 << IAPU.bit_number)), a);
  SetPC(pc + 3);
}
void Apu1A() {                                                       // DECW dp
  uint16 pc = PC();
  uint8 dp = Op(pc, 1);
  // The cast wraps 0x0000 to 0xFFFF. Z and N follow the whole word, and carry is left alone, so
  // the program cannot detect the borrow from it.
  uint16 v = static_cast<uint16>(GetDpWord(dp) - 1);
  SetDpWord(v, dp);
  SetZN16(v);
  SetPC(pc + 2);
}
void Apu3A() {                                                       // INCW dp
  uint16 pc = PC();
  uint8 dp = Op(pc, 1);
  uint16 v = static_cast<uint16>(GetDpWord(dp) + 1);
  SetDpWord(v, dp);
  SetZN16(v);
  SetPC(pc + 2);
}
void Apu5A() {                                                       // CMPW YA,dp
  uint16 pc = PC();
  uint16 w = GetDpWord(Op(pc, 1));
  uint16 ya = APURegisters.ya;
  IAPU.carry = ya >= w;
  uint16 d = static_cast<uint16>(ya - w);
  // Only the sign bit and an equal-or-not bit are needed. With YA = 0x1000 and a word of 0x2000,
  // the difference is 0xF000, giving 0x81: negative and not zero, with carry 0. Overflow and half
  // carry are not touched.
  IAPU.zero_neg = static_cast<uint8>((d >> 8 & 0x80) | (ya == w ? 0 : 1));
  SetPC(pc + 2);
}
void Apu7A() {                                                       // ADDW YA,dp
  uint16 pc = PC();
  uint32 w = GetDpWord(Op(pc, 1));
  uint32 ya = APURegisters.ya;
  // Unlike ADC, the incoming carry is not added. The 32-bit sum keeps bit 16, from which the
  // outgoing carry is taken.
  uint32 sum = ya + w;
  IAPU.carry = sum > 0xFFFF;
  // The byte rule applied to bit 15: 0x7FFF + 0x0001 = 0x8000 sets overflow.
  IAPU.overflow = (~(ya ^ w) & (ya ^ sum) & 0x8000) ? 1 : 0;
  SetH((ya ^ w ^ sum) & 0x10);
  APURegisters.ya = static_cast<uint16>(sum);
  SetZN16(APURegisters.ya);
  SetPC(pc + 2);
}
void Apu9A() {                                                       // SUBW YA,dp
  uint16 pc = PC();
  int32 w = GetDpWord(Op(pc, 1));
  int32 ya = APURegisters.ya;
  // No incoming borrow is used, unlike SBC. Signed 32-bit values let the difference go below zero
  // before it is cut to 16 bits.
  int32 diff = ya - w;
  IAPU.carry = ya >= w;
  // Set when the operands differ in sign and the result's sign differs from YA's: 0x8000 - 0x0001
  // = 0x7FFF sets it.
  IAPU.overflow = ((ya ^ w) & (ya ^ diff) & 0x8000) ? 1 : 0;
  SetH(!((ya ^ w ^ diff) & 0x10));
  APURegisters.ya = static_cast<uint16>(diff);
  SetZN16(APURegisters.ya);
  SetPC(pc + 2);
}
void ApuBA() {                                                       // MOVW YA,dp
  uint16 pc = PC();
  // The load sets Z and N from all 16 bits; the matching store in ApuDA leaves the flags alone.
  APURegisters.ya = GetDpWord(Op(pc, 1));
  SetZN16(APURegisters.ya);
  SetPC(pc + 2);
}
void ApuDA() {                                                       // MOVW dp,YA
  uint16 pc = PC();
  SetDpWord(APURegisters.ya, Op(pc, 1));
  SetPC(pc + 2);
}
void ApuFA() {                                                       // MOV dp,dp
  uint16 pc = PC();
  // The first operand byte is the source and the second the destination, the reverse of the
  // written operand order. No flags change.
  uint8 v = Get(DP(Op(pc, 1)));
  Set(v, DP(Op(pc, 2)));
  SetPC(pc + 3);
}

// Column B: shifts, INC/DEC on dp and dp+X; MOV with Y.
void Apu0B() { uint16 pc = PC(); uint16 a = EaDp(pc); Set(OpASL(Get(a)), a); SetPC(pc + 2); }
// The address is worked out once and used for both the read and the write back. Flags come from
// the shift helper, so nothing else is set here; the memory forms below share this pattern.
void Apu1B() { uint16 pc = PC(); uint16 a = EaDpX(pc); Set(OpASL(Get(a)), a); SetPC(pc + 2); }
void Apu2B() { uint16 pc = PC(); uint16 a = EaDp(pc); Set(OpROL(Get(a)), a); SetPC(pc + 2); }
void Apu3B() { uint16 pc = PC(); uint16 a = EaDpX(pc); Set(OpROL(Get(a)), a); SetPC(pc + 2); }
void Apu4B() { uint16 pc = PC(); uint16 a = EaDp(pc); Set(OpLSR(Get(a)), a); SetPC(pc + 2); }
void Apu5B() { uint16 pc = PC(); uint16 a = EaDpX(pc); Set(OpLSR(Get(a)), a); SetPC(pc + 2); }
void Apu6B() { uint16 pc = PC(); uint16 a = EaDp(pc); Set(OpROR(Get(a)), a); SetPC(pc + 2); }
void Apu7B() { uint16 pc = PC(); uint16 a = EaDpX(pc); Set(OpROR(Get(a)), a); SetPC(pc + 2); }
void Apu8B() { uint16 pc = PC(); uint16 a = EaDp(pc); Set(OpDEC(Get(a)), a); SetPC(pc + 2); }
void Apu9B() { uint16 pc = PC(); uint16 a = EaDpX(pc); Set(OpDEC(Get(a)), a); SetPC(pc + 2); }
void ApuAB() { uint16 pc = PC(); uint16 a = EaDp(pc); Set(OpINC(Get(a)), a); SetPC(pc + 2); }
void ApuBB() { uint16 pc = PC(); uint16 a = EaDpX(pc); Set(OpINC(Get(a)), a); SetPC(pc + 2); }
void ApuCB() { uint16 pc = PC(); Set(Y(), EaDp(pc)); SetPC(pc + 2); }
void ApuDB() { uint16 pc = PC(); Set(Y(), EaDpX(pc)); SetPC(pc + 2); }
void ApuEB() { uint16 pc = PC(); Y() = Get(EaDp(pc)); SetZN(Y()); SetPC(pc + 2); }
void ApuFB() { uint16 pc = PC(); Y() = Get(EaDpX(pc)); SetZN(Y()); SetPC(pc + 2); }

// Column C: shifts and INC/DEC on !abs and registers; MOV with Y.
void Apu0C() { uint16 pc = PC(); uint16 a = EaAbs(pc); Set(OpASL(Get(a)), a); SetPC(pc + 3); }
void Apu1C() { A() = OpASL(A()); SetPC(PC() + 1); }
void Apu2C() { uint16 pc = PC(); uint16 a = EaAbs(pc); Set(OpROL(Get(a)), a); SetPC(pc + 3); }
void Apu3C() { A() = OpROL(A()); SetPC(PC() + 1); }
void Apu4C() { uint16 pc = PC(); uint16 a = EaAbs(pc); Set(OpLSR(Get(a)), a); SetPC(pc + 3); }
void Apu5C() { A() = OpLSR(A()); SetPC(PC() + 1); }
void Apu6C() { uint16 pc = PC(); uint16 a = EaAbs(pc); Set(OpROR(Get(a)), a); SetPC(pc + 3); }
void Apu7C() { A() = OpROR(A()); SetPC(PC() + 1); }
void Apu8C() { uint16 pc = PC(); uint16 a = EaAbs(pc); Set(OpDEC(Get(a)), a); SetPC(pc + 3); }
void Apu9C() { A() = OpDEC(A()); SetPC(PC() + 1); }
void ApuAC() { uint16 pc = PC(); uint16 a = EaAbs(pc); Set(OpINC(Get(a)), a); SetPC(pc + 3); }
void ApuBC() { A() = OpINC(A()); SetPC(PC() + 1); }
void ApuCC() { uint16 pc = PC(); Set(Y(), EaAbs(pc)); SetPC(pc + 3); }
void ApuDC() { Y() = OpDEC(Y()); SetPC(PC() + 1); }
void ApuEC() { uint16 pc = PC(); Y() = Get(EaAbs(pc)); SetZN(Y()); SetPC(pc + 3); }
void ApuFC() { Y() = OpINC(Y()); SetPC(PC() + 1); }

// Column D: pushes, register moves and immediates.
void Apu0D() { MrvAPUPackStatus(); Push(APURegisters.psw); SetPC(PC() + 1); }   // PUSH PSW
void Apu1D() { X() = OpDEC(X()); SetPC(PC() + 1); }
void Apu2D() { Push(A()); SetPC(PC() + 1); }
void Apu3D() { X() = OpINC(X()); SetPC(PC() + 1); }
void Apu4D() { Push(X()); SetPC(PC() + 1); }
void Apu5D() { X() = A(); SetZN(X()); SetPC(PC() + 1); }
void Apu6D() { Push(Y()); SetPC(PC() + 1); }
void Apu7D() { A() = X(); SetZN(A()); SetPC(PC() + 1); }
void Apu8D() { uint16 pc = PC(); Y() = Op(pc, 1); SetZN(Y()); SetPC(pc + 2); }
// Reading SP into X sets Z and N, but writing it back in ApuBD sets no flags.
void Apu9D() { X() = APURegisters.sp; SetZN(X()); SetPC(PC() + 1); }
void ApuAD() { uint16 pc = PC(); OpCMP(Y(), Op(pc, 1)); SetPC(pc + 2); }
void ApuBD() { APURegisters.sp = X(); SetPC(PC() + 1); }
void ApuCD() { uint16 pc = PC(); X() = Op(pc, 1); SetZN(X()); SetPC(pc + 2); }
void ApuDD() { A() = Y(); SetZN(A()); SetPC(PC() + 1); }
void ApuED() { IAPU.carry ^= 1; SetPC(PC() + 1); }
void ApuFD() { Y() = A(); SetZN(Y()); SetPC(PC() + 1); }

// Column E: test-and-set, compares, counted loops, pops, DIV, DAS.
void Apu0E() {                                                       // TSET1 !abs
  uint16 pc = PC();
  uint16 a = EaAbs(pc);
  uint8 m = Get(a);
  Set(static_cast<uint8>(m | A()), a);
  SetZN(m & A());
  SetPC(pc + 3);
}
void Apu1E() { uint16 pc = PC(); OpCMP(X(), Get(EaAbs(pc))); SetPC(pc + 3); }
// Compares for the branch alone: unlike CMP, it leaves carry, Z and N as they were.
void Apu2E() { uint16 pc = PC(); Branch(pc, 3, Get(EaDp(pc)) != A(), true); }      // CBNE dp
void Apu3E() { uint16 pc = PC(); OpCMP(X(), Get(EaDp(pc))); SetPC(pc + 2); }
void Apu4E() {                                                       // TCLR1 !abs
  uint16 pc = PC();
  uint16 a = EaAbs(pc);
  uint8 m = Get(a);
  Set(static_cast<uint8>(m & ~A()), a);
  SetZN(m & A());
  SetPC(pc + 3);
}
void Apu5E() { uint16 pc = PC(); OpCMP(Y(), Get(EaAbs(pc))); SetPC(pc + 3); }
void Apu6E() {                                                       // DBNZ dp
  uint16 pc = PC();
  uint16 a = EaDp(pc);
  // Plain arithmetic instead of OpDEC, so Z, N and idle_counter are untouched. A counter that
  // starts at 0 wraps to 0xFF and the branch is taken, which makes 256 passes.
  uint8 v = static_cast<uint8>(Get(a) - 1);
  Set(v, a);
  Branch(pc, 3, v != 0, false);
}
void Apu7E() { uint16 pc = PC(); OpCMP(Y(), Get(EaDp(pc))); SetPC(pc + 2); }
void Apu8E() {                                                       // POP PSW
  APURegisters.psw = Pop();
  // Needed after the pop: without it the branches would still see the old carry, overflow, zero
  // and negative, and the direct page would not follow bit 5.
  UnpackFlags();
  SetPC(PC() + 1);
}
void Apu9E() {                                                       // DIV YA,X
  // Division by zero is given a fixed result, 0xFF in both registers with overflow set, because
  // dividing by 0 in C++ is undefined.
  if (X() == 0) {
    A() = 0xFF;
    Y() = 0xFF;
    IAPU.overflow = 1;
  } else {
    // YA is copied first because writing the quotient to A changes the low half of ya, and the
    // remainder still needs the original. 0x0107 (263) divided by 10 gives A = 26 and Y = 3.
    uint16 ya = APURegisters.ya;
    A() = static_cast<uint8>(ya / X());
    Y() = static_cast<uint8>(ya % X());
    IAPU.overflow = 0;
  }
  SetZN(A());
  SetPC(PC() + 1);
}
// The register pops set no flags; only POP PSW changes them.
void ApuAE() { A() = Pop(); SetPC(PC() + 1); }
void ApuBE() {                                                       // DAS
  // Corrects the low digit after SBC, where a clear half carry means it borrowed. 0x42 - 0x15
  // leaves 0x2D with half carry clear; subtracting 6 gives 0x27, the decimal answer.
  if ((A() & 0x0F) > 9 || !(APURegisters.psw & kHalfCarry)) A() = static_cast<uint8>(A() - 6);
  // The high digit is corrected when it is out of range or SBC borrowed. 0x10 - 0x20 leaves 0xF0
  // with carry 0, which becomes 0x90 with carry still 0: 90 with a borrow.
  if (A() > 0x9F || !IAPU.carry) {
    A() = static_cast<uint8>(A() - 0x60);
    IAPU.carry = 0;
  } else {
    IAPU.carry = 1;
  }
  SetZN(A());
  SetPC(PC() + 1);
}
void ApuCE() { X() = Pop(); SetPC(PC() + 1); }
void ApuDE() { uint16 pc = PC(); Branch(pc, 3, Get(EaDpX(pc)) != A(), true); }     // CBNE dp+X
void ApuEE() { Y() = Pop(); SetPC(PC() + 1); }
// Y is decremented directly, so no flags change, and starting from 0 gives 256 passes.
void ApuFE() { uint16 pc = PC(); Y()--; Branch(pc, 2, Y() != 0, false); }          // DBNZ Y

// Column F: calls, jumps, returns and the rest.
void Apu0F() {                                                       // BRK
  PushW(static_cast<uint16>(PC() + 1));
  // Carry, overflow, zero and negative have to be folded back into the PSW before it is pushed, or
  // RETI would restore stale values.
  MrvAPUPackStatus();
  Push(APURegisters.psw);
  // The direct-page bit is not changed, so the pointer needs no update here.
  APURegisters.psw = static_cast<uint8>((APURegisters.psw | kBreak) & ~kInterrupt);
  SetPC(VectorUnderRom(0xFFE0));
}
void Apu1F() {                                                       // JMP [!abs+X]
  uint16 a = EaAbsX(PC());
  uint8 lo = Get(a);
  // The cast wraps the second byte's address, so a pointer at 0xFFFF takes its high byte from
  // 0x0000.
  uint8 hi = Get(static_cast<uint16>(a + 1));
  SetPC(lo | (hi << 8));
}
void Apu2F() {                                                       // BRA
  uint16 pc = PC();
  // Does not go through Branch: its 4 cycles in the table apply to every run, so no extra is
  // added, and idle detection is not tried.
  SetPC(pc + 2 + static_cast<int8>(Op(pc, 1)));
}
void Apu3F() {                                                       // CALL !abs
  uint16 pc = PC();
  // The target is read before the push because the stack lives in the same RAM; a push over code
  // in page 1 could otherwise change the operand first.
  uint16 target = OpW(pc);
  PushW(static_cast<uint16>(pc + 3));
  SetPC(target);
}
void Apu4F() {                                                       // PCALL u
  uint16 pc = PC();
  uint8 u = Op(pc, 1);
  // The pushed address is that of the next instruction, so RET can jump to it unchanged.
  PushW(static_cast<uint16>(pc + 2));
  // The operand is the low byte of a target in the last page: 0x40 calls 0xFF40.
  SetPC(0xFF00 + u);
}
void Apu5F() { SetPC(OpW(PC())); }                                   // JMP !abs
void Apu6F() { SetPC(PopW()); }                                      // RET
void Apu7F() {                                                       // RETI
  // The PSW comes off before the address, mirroring BRK, which pushes the address first and the
  // PSW last.
  APURegisters.psw = Pop();
  UnpackFlags();
  SetPC(PopW());
}
void Apu8F() {                                                       // MOV dp,#imm
  uint16 pc = PC();
  // The immediate is the first operand byte and the direct-page offset the second.
  Set(Op(pc, 1), DP(Op(pc, 2)));
  SetPC(pc + 3);
}
void Apu9F() {                                                       // XCN
  // Swaps the two digits: 0x3C becomes 0xC3. The cast drops the bits shifted above the byte.
  A() = static_cast<uint8>((A() << 4) | (A() >> 4));
  SetZN(A());
  SetPC(PC() + 1);
}
// X is raised after the store and without OpINC, so no flags change. As an 8-bit register it wraps
// from 0xFF to 0, which keeps the walk inside the direct page.
void ApuAF() { Set(A(), EaIndX()); X()++; SetPC(PC() + 1); }        // MOV (X)+,A
void ApuBF() {                                                       // MOV A,(X)+
  A() = Get(EaIndX());
  // Comes after the read, which needs the old X. Z and N then describe the loaded byte, not X.
  X()++;
  SetZN(A());
  SetPC(PC() + 1);
}
void ApuCF() {                                                       // MUL YA
  // The product is complete before ya is overwritten, and its largest value, 0xFF * 0xFF = 0xFE01,
  // fits in 16 bits.
  APURegisters.ya = static_cast<uint16>(Y() * A());
  SetZN16(APURegisters.ya);
  SetPC(PC() + 1);
}
void ApuDF() {                                                       // DAA
  // Corrects the low digit after ADC: 0x27 + 0x15 leaves 0x3C, and adding 6 gives 0x42.
  if ((A() & 0x0F) > 9 || (APURegisters.psw & kHalfCarry)) {
    // Adding 6 can wrap the byte, as 0xFB becomes 0x01, and the range test below would then miss
    // the high digit. Setting carry beforehand makes that correction happen anyway.
    if (A() > 0xF0) IAPU.carry = 1;
    A() = static_cast<uint8>(A() + 6);
  }
  // Tests A after the low digit's correction, so a carry between digits counts: 0x9A becomes 0xA0,
  // which passes 0x9F and ends as 0x00 with carry 1. For 0x99 + 0x99, A is 0x32 with both carries
  // set and ends as 0x98 with carry 1.
  if (A() > 0x9F || IAPU.carry) {
    A() = static_cast<uint8>(A() + 0x60);
    IAPU.carry = 1;
  } else {
    IAPU.carry = 0;
  }
  SetZN(A());
  SetPC(PC() + 1);
}
// PC still moves past the opcode, so execution would go on with the next instruction and not halt
// here again. None of the handlers sets IAPU.executing back to 1.
void ApuEF() { Halt(); SetPC(PC() + 1); }                           // SLEEP
void ApuFF() { Halt(); SetPC(PC() + 1); }                           // STOP

// clang-format off
ApuOpcodeHandler MrvApuOpcodes[256] = {
    //  x0     x1     x2     x3     x4     x5     x6     x7     x8     x9     xA     xB     xC     xD     xE     xF
    Apu00, Apu01, Apu02, Apu03, Apu04, Apu05, Apu06, Apu07, Apu08, Apu09, Apu0A, Apu0B, Apu0C, Apu0D, Apu0E, Apu0F,  // 0x
    Apu10, Apu11, Apu12, Apu13, Apu14, Apu15, Apu16, Apu17, Apu18, Apu19, Apu1A, Apu1B, Apu1C, Apu1D, Apu1E, Apu1F,  // 1x
    Apu20, Apu21, Apu22, Apu23, Apu24, Apu25, Apu26, Apu27, Apu28, Apu29, Apu2A, Apu2B, Apu2C, Apu2D, Apu2E, Apu2F,  // 2x
    Apu30, Apu31, Apu32, Apu33, Apu34, Apu35, Apu36, Apu37, Apu38, Apu39, Apu3A, Apu3B, Apu3C, Apu3D, Apu3E, Apu3F,  // 3x
    Apu40, Apu41, Apu42, Apu43, Apu44, Apu45, Apu46, Apu47, Apu48, Apu49, Apu4A, Apu4B, Apu4C, Apu4D, Apu4E, Apu4F,  // 4x
    Apu50, Apu51, Apu52, Apu53, Apu54, Apu55, Apu56, Apu57, Apu58, Apu59, Apu5A, Apu5B, Apu5C, Apu5D, Apu5E, Apu5F,  // 5x
    Apu60, Apu61, Apu62, Apu63, Apu64, Apu65, Apu66, Apu67, Apu68, Apu69, Apu6A, Apu6B, Apu6C, Apu6D, Apu6E, Apu6F,  // 6x
    Apu70, Apu71, Apu72, Apu73, Apu74, Apu75, Apu76, Apu77, Apu78, Apu79, Apu7A, Apu7B, Apu7C, Apu7D, Apu7E, Apu7F,  // 7x
    Apu80, Apu81, Apu82, Apu83, Apu84, Apu85, Apu86, Apu87, Apu88, Apu89, Apu8A, Apu8B, Apu8C, Apu8D, Apu8E, Apu8F,  // 8x
    Apu90, Apu91, Apu92, Apu93, Apu94, Apu95, Apu96, Apu97, Apu98, Apu99, Apu9A, Apu9B, Apu9C, Apu9D, Apu9E, Apu9F,  // 9x
    ApuA0, ApuA1, ApuA2, ApuA3, ApuA4, ApuA5, ApuA6, ApuA7, ApuA8, ApuA9, ApuAA, ApuAB, ApuAC, ApuAD, ApuAE, ApuAF,  // Ax
    ApuB0, ApuB1, ApuB2, ApuB3, ApuB4, ApuB5, ApuB6, ApuB7, ApuB8, ApuB9, ApuBA, ApuBB, ApuBC, ApuBD, ApuBE, ApuBF,  // Bx
    ApuC0, ApuC1, ApuC2, ApuC3, ApuC4, ApuC5, ApuC6, ApuC7, ApuC8, ApuC9, ApuCA, ApuCB, ApuCC, ApuCD, ApuCE, ApuCF,  // Cx
    ApuD0, ApuD1, ApuD2, ApuD3, ApuD4, ApuD5, ApuD6, ApuD7, ApuD8, ApuD9, ApuDA, ApuDB, ApuDC, ApuDD, ApuDE, ApuDF,  // Dx
    ApuE0, ApuE1, ApuE2, ApuE3, ApuE4, ApuE5, ApuE6, ApuE7, ApuE8, ApuE9, ApuEA, ApuEB, ApuEC, ApuED, ApuEE, ApuEF,  // Ex
    ApuF0, ApuF1, ApuF2, ApuF3, ApuF4, ApuF5, ApuF6, ApuF7, ApuF8, ApuF9, ApuFA, ApuFB, ApuFC, ApuFD, ApuFE, ApuFF,  // Fx
};
// clang-format on
