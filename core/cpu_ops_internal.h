// Shared pieces of the 65c816 handlers: operand fetch, bus access on the live values, the
// addressing modes, flag setting and the stack. Only the handler files include this.
#pragma once

#include "core/bus_access.h"
#include "core/cpu_instructions.h"
#include "core/cpu_ops.h"
#include "core/globals.h"

namespace cpuops {

// --- Live values -----------------------------------------------------------------------------

inline void AddCycles(int32 n) { LiveCPU.cycles += n; }
inline int32 F() { return CPU.fetch_cycles; }
inline int32 F2() { return CPU.fetch_cycles_word; }
inline bool Emulation() { return (LiveCPU.p & EMULATION_FLAG) != 0; }

// Operand bytes come straight through the code pointer.
inline uint8 Fetch8() { return *LiveCPU.pc++; }
inline uint16 Fetch16() {
  uint16 v = static_cast<uint16>(LiveCPU.pc[0] | (LiveCPU.pc[1] << 8));
  LiveCPU.pc += 2;
  return v;
}
inline uint32 Fetch24() {
  uint32 v = LiveCPU.pc[0] | (LiveCPU.pc[1] << 8) | (static_cast<uint32>(LiveCPU.pc[2]) << 16);
  LiveCPU.pc += 3;
  return v;
}

// The 16-bit PC of the live code pointer.
inline uint16 PC() { return MrvPCOf(LiveCPU.pc); }

// --- Bus (handler form: charges and publishes the live values itself) -------------------------

inline uint8 Read8(uint32 a) { return MrvGetByte(LiveCPU, a & 0xFFFFFF); }
inline uint16 Read16(uint32 a) { return MrvGetWord(LiveCPU, a & 0xFFFFFF); }
inline void Write8(uint32 a, uint8 v) { MrvSetByte(LiveCPU, a & 0xFFFFFF, v); }
inline void Write16(uint32 a, uint16 v) { MrvSetWord(LiveCPU, a & 0xFFFFFF, v); }
// Leaves the current code block: a new PB:PC through the map.
inline void Jump(uint32 a) { LiveCPU.pc = MrvSetPCBase(LiveCPU, a & 0xFFFFFF); }

// --- Registers ---------------------------------------------------------------------------------

inline uint8 Lo(uint16 v) { return static_cast<uint8>(v); }
inline uint8 Hi(uint16 v) { return static_cast<uint8>(v >> 8); }
inline void SetLo(uint16 &r, uint8 v) { r = static_cast<uint16>((r & 0xFF00) | v); }

inline void SetDataBank(uint8 b) {
  Registers.data_bank = b;
  ICPU.data_bank_shifted = static_cast<uint32>(b) << 16;
}
inline void SetProgramBank(uint8 b) {
  Registers.program_bank = b;
  ICPU.program_bank_shifted = static_cast<uint32>(b) << 16;
}

// With X set the high bytes of X and Y are zero.
inline void ClearIndexHighIfX() {
  if (LiveCPU.p & INDEX_FLAG) {
    Registers.index_x &= 0xFF;
    Registers.index_y &= 0xFF;
  }
}

// --- Flags ---------------------------------------------------------------------------------

inline void SetNZ8(uint8 r) {
  ICPU.nonzero_result = r;
  ICPU.negative_byte = r;
}
inline void SetNZ16(uint16 r) {
  ICPU.nonzero_result = r != 0;
  ICPU.negative_byte = Hi(r);
}
inline bool CarrySet() { return ICPU.carry_flag != 0; }
inline bool ZeroSet() { return ICPU.nonzero_result == 0; }
inline bool NegativeSet() { return (ICPU.negative_byte & 0x80) != 0; }
inline bool OverflowSet() { return ICPU.overflow_flag != 0; }

// --- Stack: bank 0, S always 16 bits ----------------------------------------------------------

inline void Push8(uint8 v) {
  Write8(Registers.stack_pointer, v);
  Registers.stack_pointer--;
}
inline void Push16(uint16 v) {
  Write8(Registers.stack_pointer, Hi(v));
  Write8(static_cast<uint16>(Registers.stack_pointer - 1), Lo(v));
  Registers.stack_pointer -= 2;
}
inline uint8 Pull8() {
  Registers.stack_pointer++;
  return Read8(Registers.stack_pointer);
}
inline uint16 Pull16() {
  uint16 v = Read16(static_cast<uint16>(Registers.stack_pointer + 1));
  Registers.stack_pointer += 2;
  return v;
}

// --- Addressing modes ------------------------------------------------------------------------
// Each returns the 24-bit effective address and charges the handler's own cycles. Read is true
// for instructions that read the operand (loads, arithmetic, compares, BIT, read-modify-write):
// only those leave address bytes in OpenBus, except the operand byte of the indirect modes.

template <bool Read>
inline uint32 Direct() {
  uint8 op = Fetch8();
  AddCycles(F());
  if (Read) OpenBus = op;
  return static_cast<uint16>(Registers.direct_page + op);
}

// In emulation mode the whole sum is cut to 8 bits.
template <bool Read>
inline uint32 DirectIndexed(uint16 index) {
  uint8 op = Fetch8();
  AddCycles(F() + 6);
  if (Read) OpenBus = op;
  uint32 sum = static_cast<uint32>(Registers.direct_page) + op + index;
  return Emulation() ? (sum & 0xFF) : (sum & 0xFFFF);
}
template <bool Read>
inline uint32 DirectX() { return DirectIndexed<Read>(Registers.index_x); }
template <bool Read>
inline uint32 DirectY() { return DirectIndexed<Read>(Registers.index_y); }

// Reads a 16-bit pointer at a bank-0 address, leaving its high byte in OpenBus for reads.
template <bool Read>
inline uint16 Pointer16(uint32 a) {
  uint16 p = Read16(a);
  if (Read) OpenBus = Hi(p);
  return p;
}

template <bool Read>
inline uint32 DirectIndirect() {
  uint8 op = Fetch8();
  AddCycles(F());
  OpenBus = op;
  uint16 p = Pointer16<Read>(static_cast<uint16>(Registers.direct_page + op));
  return ICPU.data_bank_shifted + p;
}

template <bool Read>
inline uint32 DirectIndexedIndirect() {
  uint8 op = Fetch8();
  AddCycles(F() + 6);
  OpenBus = op;
  uint16 p = Pointer16<Read>(static_cast<uint16>(Registers.direct_page + op + Registers.index_x));
  return ICPU.data_bank_shifted + p;
}

template <bool Read>
inline uint32 DirectIndirectIndexed() {
  uint8 op = Fetch8();
  AddCycles(F());
  OpenBus = op;
  uint16 p = Pointer16<Read>(static_cast<uint16>(Registers.direct_page + op));
  return (ICPU.data_bank_shifted + p + Registers.index_y) & 0xFFFFFF;
}

template <bool Read>
inline uint32 DirectIndirectLongBase() {
  uint8 op = Fetch8();
  AddCycles(F());
  OpenBus = op;
  uint16 a = static_cast<uint16>(Registers.direct_page + op);
  uint16 p = Read16(a);
  uint8 b = Read8(static_cast<uint16>(a + 2));
  if (Read) OpenBus = b;
  return (static_cast<uint32>(b) << 16) | p;
}
template <bool Read>
inline uint32 DirectIndirectLong() { return DirectIndirectLongBase<Read>(); }
template <bool Read>
inline uint32 DirectIndirectLongIndexed() {
  return (DirectIndirectLongBase<Read>() + Registers.index_y) & 0xFFFFFF;
}

template <bool Read>
inline uint32 Absolute() {
  uint16 op = Fetch16();
  AddCycles(F2());
  if (Read) OpenBus = Hi(op);
  return ICPU.data_bank_shifted + op;
}
template <bool Read>
inline uint32 AbsoluteX() { return (Absolute<Read>() + Registers.index_x) & 0xFFFFFF; }
template <bool Read>
inline uint32 AbsoluteY() { return (Absolute<Read>() + Registers.index_y) & 0xFFFFFF; }

template <bool Read>
inline uint32 AbsoluteLong() {
  uint32 op = Fetch24();
  AddCycles(F2() + F());
  if (Read) OpenBus = static_cast<uint8>(op >> 16);
  return op;
}
template <bool Read>
inline uint32 AbsoluteLongX() { return (AbsoluteLong<Read>() + Registers.index_x) & 0xFFFFFF; }

template <bool Read>
inline uint32 StackRelative() {
  uint8 op = Fetch8();
  AddCycles(F() + 6);
  if (Read) OpenBus = op;
  return static_cast<uint16>(Registers.stack_pointer + op);
}

template <bool Read>
inline uint32 StackRelativeIndirectIndexed() {
  uint8 op = Fetch8();
  AddCycles(F() + 12);
  OpenBus = op;
  uint16 p = Pointer16<Read>(static_cast<uint16>(Registers.stack_pointer + op));
  return (ICPU.data_bank_shifted + p + Registers.index_y) & 0xFFFFFF;
}

// Immediate operands.
inline uint8 Immediate8() {
  AddCycles(F());
  return Fetch8();
}
inline uint16 Immediate16() {
  AddCycles(F2());
  return Fetch16();
}

// Runs the sound CPU up to the next event while the main CPU's clock already stands there
// (the idle skips of branches and WAI).
void RunSoundToNextEvent();

}  // namespace cpuops
