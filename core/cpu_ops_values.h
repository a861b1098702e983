// The 65c816 operations on a value, shared by the main CPU and the SA-1: loads, logic, SBC,
// compares, BIT, shifts and rotates. Cpu names the live state of one processor:
//   static CpuRegisters &Regs();  its registers
//   static auto &Flags();         the record holding carry_flag, nonzero_result, negative_byte,
//                                 overflow_flag
//   static bool Decimal();        D as set in its live status
// ADC, INC and DEC stay with each processor: they differ in decimal V and the idle-loop stop.
#pragma once

#include "core/cpu_loop.h"
#include "core/port.h"

namespace cpuvalues {

// Computes the processor's results on operand values already fetched by the handlers, which also
// do the bus access and cycle charging. It holds no state: each function works on the registers
// and flag record that Cpu hands out by reference. Loads, logic and SBC end in the LDA, LDX or LDY
// functions, which store the result and set N and Z together. Compares and BIT change flags alone,
// while shifts and rotates take a value and return it, so one function serves both memory and
// accumulator forms. The carry must be exactly 0 or 1 on entry, because SBC subtracts it from 1
// and the rotates OR it into the result.
template <class Cpu>
struct ValueOps {
  // Returns a reference, so assigning to A() or passing it to SetLo changes the live register.
  static uint16 &A() { return Cpu::Regs().accumulator; }
  static uint16 &X() { return Cpu::Regs().index_x; }
  static uint16 &Y() { return Cpu::Regs().index_y; }
  static uint8 Lo(uint16 v) { return static_cast<uint8>(v); }
  static uint8 Hi(uint16 v) { return static_cast<uint8>(v >> 8); }
  // Keeps the high byte, so 8-bit operations leave the upper half of the accumulator intact.
  static void SetLo(uint16 &r, uint8 v) { r = static_cast<uint16>((r & 0xFF00) | v); }

  // Z is kept inverted: zero in nonzero_result means Z is set. N is bit 7 of negative_byte, so the
  // result can be stored in both unmasked.
  static void SetNZ8(uint8 r) {
    Cpu::Flags().nonzero_result = r;
    Cpu::Flags().negative_byte = r;
  }
  static void SetNZ16(uint16 r) {
    // Reduced to 0 or 1 so that a result such as 0x0100 still counts as nonzero if the field is
    // narrower than 16 bits.
    Cpu::Flags().nonzero_result = r != 0;
    Cpu::Flags().negative_byte = Hi(r);
  }

  // --- Loads and logic -------------------------------------------------------------------------

  static void LDA8(uint8 v) { SetLo(A(), v); SetNZ8(v); }
  static void LDA16(uint16 v) { A() = v; SetNZ16(v); }
  static void LDX8(uint8 v) { SetLo(X(), v); SetNZ8(v); }
  static void LDX16(uint16 v) { X() = v; SetNZ16(v); }
  static void LDY8(uint8 v) { SetLo(Y(), v); SetNZ8(v); }
  static void LDY16(uint16 v) { Y() = v; SetNZ16(v); }
  // Passing the result through LDA8 preserves the high byte of A and sets N and Z from the low
  // byte alone.
  static void ORA8(uint8 v) { LDA8(Lo(A()) | v); }
  static void ORA16(uint16 v) { LDA16(A() | v); }
  static void AND8(uint8 v) { LDA8(Lo(A()) & v); }
  static void AND16(uint16 v) { LDA16(A() & v); }
  static void EOR8(uint8 v) { LDA8(Lo(A()) ^ v); }
  static void EOR16(uint16 v) { LDA16(A() ^ v); }

  // --- SBC -------------------------------------------------------------------------------------

  // One byte of a decimal subtract; borrow goes in and comes out.
  static uint8 DecimalSubByte(uint8 a, uint8 m, uint32 &borrow) {
    // All later tests use this uncorrected binary difference. For 0x10 - 0x01 with no borrow it is
    // 0x0F; the low digit borrowed, so subtracting 6 gives 0x09 and no borrow goes out.
    uint32 d = (a - m - borrow) & 0xFF;
    // The sum is wider than a byte, so m = 0xFF with a borrow compares as 0x100 and does not wrap
    // to 0.
    bool b = a < m + borrow;
    bool h = (a & 0xF) < (m & 0xF) + borrow;
    uint32 r = d;
    uint32 out = 0;
    if ((d & 0xF) > 9 || h) {
      r = (r - 6) & 0xFF;
      // A difference below 6 wraps when 6 is taken off, which counts as a borrow. With valid
      // decimal digits a low-digit borrow leaves at least 6 in the low nibble, so this matters
      // just for operands with digits above 9.
      if (b || d < 6) out = 1;
    }
    // Tests d, not the corrected r. For 0x00 - 0x01, d is 0xFF: the first step gives 0xF9, this
    // one 0x99, and a borrow goes out.
    if (d > 0x99 || b) {
      r = (r - 0x60) & 0xFF;
      out = 1;
    }
    borrow = out;
    return static_cast<uint8>(r);
  }

  // V follows the binary difference in both modes, as the chip sets it.
  static void SBC8(uint8 m) {
    // Must be a reference; a copy would lose the flag writes.
    auto &f = Cpu::Flags();
    uint8 a = Lo(A());
    // Carry is an inverted borrow: 1 subtracts nothing extra, 0 subtracts one more. It is read
    // here before either branch replaces it.
    int32 d = static_cast<int32>(a) - m - (1 - f.carry_flag);
    uint8 r = static_cast<uint8>(d);
    // Overflow needs operands of different sign and a result whose sign differs from A. For 0x50 -
    // 0xB0 with carry set, r is 0xA0, so V is set.
    f.overflow_flag = (((a ^ m) & (a ^ r)) & 0x80) != 0;
    if (Cpu::Decimal()) {
      uint32 borrow = 1 - f.carry_flag;
      r = DecimalSubByte(a, m, borrow);
      f.carry_flag = static_cast<uint8>(1 - borrow);
    } else {
      f.carry_flag = d >= 0;
    }
    // In decimal mode N and Z come from the corrected result, unlike V.
    LDA8(r);
  }
  static void SBC16(uint16 m) {
    auto &f = Cpu::Flags();
    uint16 a = A();
    int32 d = static_cast<int32>(a) - m - (1 - f.carry_flag);
    uint16 r = static_cast<uint16>(d);
    f.overflow_flag = (((a ^ m) & (a ^ r)) & 0x8000) != 0;
    if (Cpu::Decimal()) {
      uint32 borrow = 1 - f.carry_flag;
      uint8 lo = DecimalSubByte(Lo(a), Lo(m), borrow);
      // The low byte's borrow carries into this call, so the order matters. For 0x1000 - 0x0001
      // with carry set, the low byte gives 0x99 and a borrow, the high byte 0x09, and the result
      // is 0x0999 with carry set.
      uint8 hi = DecimalSubByte(Hi(a), Hi(m), borrow);
      r = static_cast<uint16>(lo | (hi << 8));
      f.carry_flag = static_cast<uint8>(1 - borrow);
    } else {
      f.carry_flag = d >= 0;
    }
    LDA16(r);
  }

  // --- Compares and BIT ------------------------------------------------------------------------

  static void Compare8(uint8 reg, uint8 m) {
    // Carry means no borrow, by unsigned comparison. The incoming carry and decimal mode play no
    // part, and V is left alone.
    Cpu::Flags().carry_flag = reg >= m;
    SetNZ8(static_cast<uint8>(reg - m));
  }
  static void Compare16(uint16 reg, uint16 m) {
    Cpu::Flags().carry_flag = reg >= m;
    SetNZ16(static_cast<uint16>(reg - m));
  }
  static void CMP8(uint8 m) { Compare8(Lo(A()), m); }
  static void CMP16(uint16 m) { Compare16(A(), m); }
  static void CPX8(uint8 m) { Compare8(Lo(X()), m); }
  static void CPX16(uint16 m) { Compare16(X(), m); }
  static void CPY8(uint8 m) { Compare8(Lo(Y()), m); }
  static void CPY16(uint16 m) { Compare16(Y(), m); }

  static void BIT8(uint8 m) {
    auto &f = Cpu::Flags();
    // N and V copy bits 7 and 6 of the operand itself; only Z depends on the accumulator.
    f.negative_byte = m;
    f.overflow_flag = (m >> 6) & 1;
    f.nonzero_result = Lo(A()) & m;
  }
  static void BIT16(uint16 m) {
    auto &f = Cpu::Flags();
    f.negative_byte = Hi(m);
    f.overflow_flag = (m >> 14) & 1;
    f.nonzero_result = (A() & m) != 0;
  }
  // The immediate form changes Z alone, leaving N and V as they were.
  static void BITImm8(uint8 m) { Cpu::Flags().nonzero_result = Lo(A()) & m; }
  static void BITImm16(uint16 m) { Cpu::Flags().nonzero_result = (A() & m) != 0; }

  // --- Shifts and rotates ----------------------------------------------------------------------

  static uint8 ASL8(uint8 v) {
    // The outgoing bit must be saved before the shift discards it.
    Cpu::Flags().carry_flag = v >> 7;
    v = static_cast<uint8>(v << 1);
    SetNZ8(v);
    return v;
  }
  static uint16 ASL16(uint16 v) {
    Cpu::Flags().carry_flag = v >> 15;
    v = static_cast<uint16>(v << 1);
    SetNZ16(v);
    return v;
  }
  static uint8 LSR8(uint8 v) {
    Cpu::Flags().carry_flag = v & 1;
    v >>= 1;
    SetNZ8(v);
    return v;
  }
  static uint16 LSR16(uint16 v) {
    Cpu::Flags().carry_flag = v & 1;
    v >>= 1;
    SetNZ16(v);
    return v;
  }
  static uint8 ROL8(uint8 v) {
    auto &f = Cpu::Flags();
    // The old carry enters bit 0 before the next line overwrites it. With v = 0x80 and carry set,
    // r is 0x01 and carry stays set.
    uint8 r = static_cast<uint8>((v << 1) | f.carry_flag);
    f.carry_flag = v >> 7;
    SetNZ8(r);
    return r;
  }
  static uint16 ROL16(uint16 v) {
    auto &f = Cpu::Flags();
    uint16 r = static_cast<uint16>((v << 1) | f.carry_flag);
    f.carry_flag = v >> 15;
    SetNZ16(r);
    return r;
  }
  static uint8 ROR8(uint8 v) {
    auto &f = Cpu::Flags();
    // The old carry becomes bit 7 and therefore N. With v = 0x01 and carry clear, the result is 0,
    // Z is set and carry becomes 1.
    uint8 r = static_cast<uint8>((v >> 1) | (f.carry_flag << 7));
    f.carry_flag = v & 1;
    SetNZ8(r);
    return r;
  }
  static uint16 ROR16(uint16 v) {
    auto &f = Cpu::Flags();
    // Same order as the 8-bit form, with carry entering at bit 15: v = 0x0001 with carry set gives
    // 0x8000 and carry set.
    uint16 r = static_cast<uint16>((v >> 1) | (f.carry_flag << 15));
    f.carry_flag = v & 1;
    SetNZ16(r);
    return r;
  }
};

}  // namespace cpuvalues

// Names the shared operations in a handler file's own namespace, under the names its handler
// macros use (FN8 / FN16 and the function-pointer template arguments of the modify forms).
#define MRV_CPU_VALUE_OPS(V)                                                          \
  constexpr auto LDA8 = &V::LDA8;     constexpr auto LDA16 = &V::LDA16;               \
  constexpr auto LDX8 = &V::LDX8;     constexpr auto LDX16 = &V::LDX16;               \
  constexpr auto LDY8 = &V::LDY8;     constexpr auto LDY16 = &V::LDY16;               \
  constexpr auto ORA8 = &V::ORA8;     constexpr auto ORA16 = &V::ORA16;               \
  constexpr auto AND8 = &V::AND8;     constexpr auto AND16 = &V::AND16;               \
  constexpr auto EOR8 = &V::EOR8;     constexpr auto EOR16 = &V::EOR16;               \
  constexpr auto SBC8 = &V::SBC8;     constexpr auto SBC16 = &V::SBC16;               \
  constexpr auto CMP8 = &V::CMP8;     constexpr auto CMP16 = &V::CMP16;               \
  constexpr auto CPX8 = &V::CPX8;     constexpr auto CPX16 = &V::CPX16;               \
  constexpr auto CPY8 = &V::CPY8;     constexpr auto CPY16 = &V::CPY16;               \
  constexpr auto BIT8 = &V::BIT8;     constexpr auto BIT16 = &V::BIT16;               \
  constexpr auto BITImm8 = &V::BITImm8; constexpr auto BITImm16 = &V::BITImm16;       \
  constexpr auto ASL8 = &V::ASL8;     constexpr auto ASL16 = &V::ASL16;               \
  constexpr auto LSR8 = &V::LSR8;     constexpr auto LSR16 = &V::LSR16;               \
  constexpr auto ROL8 = &V::ROL8;     constexpr auto ROL16 = &V::ROL16;               \
  constexpr auto ROR8 = &V::ROR8;     constexpr auto ROR16 = &V::ROR16;
