// The four handler tables, the table rule and the packing of P.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/cpu_instructions.h"
#include "core/cpu_ops.h"

namespace {

// The opcodes whose handler serves every width, and those with an index-width pair; every
// other opcode has an accumulator-width pair.
const uint8 kSingle[] = {0x00, 0x02, 0x08, 0x0B, 0x10, 0x18, 0x1B, 0x20, 0x22, 0x28, 0x2B,
                         0x30, 0x38, 0x3B, 0x40, 0x42, 0x4B, 0x4C, 0x50, 0x58, 0x5B, 0x5C,
                         0x60, 0x62, 0x6B, 0x6C, 0x70, 0x78, 0x7B, 0x7C, 0x80, 0x82, 0x8B,
                         0x90, 0x9A, 0xAB, 0xB0, 0xB8, 0xC2, 0xCB, 0xD0, 0xD4, 0xD8, 0xDB,
                         0xDC, 0xE2, 0xEA, 0xEB, 0xF0, 0xF4, 0xF8, 0xFB, 0xFC};
const uint8 kIndexPair[] = {0x44, 0x54, 0x5A, 0x7A, 0x84, 0x86, 0x88, 0x8C, 0x8E, 0x94,
                            0x96, 0x9B, 0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE,
                            0xB4, 0xB6, 0xBA, 0xBB, 0xBC, 0xBE, 0xC0, 0xC4, 0xC8, 0xCA,
                            0xCC, 0xDA, 0xE0, 0xE4, 0xE8, 0xEC, 0xFA};

enum Kind { SINGLE, XPAIR, MPAIR };

Kind KindOf(int op) {
  if (std::find(std::begin(kSingle), std::end(kSingle), op) != std::end(kSingle)) return SINGLE;
  if (std::find(std::begin(kIndexPair), std::end(kIndexPair), op) != std::end(kIndexPair))
    return XPAIR;
  return MPAIR;
}

// The handlers by name: [opcode] -> {one handler} or {the ...1 handler, the ...0 handler}.
struct Named {
  Kind kind;
  CpuOpcode one;   // single handler, or the M1 / X1 member
  CpuOpcode zero;  // the M0 / X0 member
};
Named g_named[256];

#define NAME_S(op) g_named[0x##op] = {SINGLE, Op##op, nullptr};
#define NAME_X(op) g_named[0x##op] = {XPAIR, Op##op##X1, Op##op##X0};
#define NAME_M(op) g_named[0x##op] = {MPAIR, Op##op##M1, Op##op##M0};
void NameAll() { MRV_CPU_OPCODE_LIST(NAME_S, NAME_X, NAME_M) }

TEST(CpuTables, EverySlotHoldsTheNamedHandler) {
  NameAll();
  struct TableCase {
    const CpuOpcode *table;
    bool m8, x8;
  } tables[] = {{MrvOpcodesM1X1, true, true},
                {MrvOpcodesM1X0, true, false},
                {MrvOpcodesM0X0, false, false},
                {MrvOpcodesM0X1, false, true}};
  std::set<CpuOpcode> distinct;
  int singles = 0, xpairs = 0;
  for (int op = 0; op < 256; op++) {
    Kind k = KindOf(op);
    ASSERT_EQ(g_named[op].kind, k) << "opcode " << std::hex << op;
    singles += k == SINGLE;
    xpairs += k == XPAIR;
    for (const TableCase &t : tables) {
      CpuOpcode want;
      if (k == SINGLE)
        want = g_named[op].one;
      else if (k == XPAIR)
        want = t.x8 ? g_named[op].one : g_named[op].zero;
      else
        want = t.m8 ? g_named[op].one : g_named[op].zero;
      EXPECT_EQ(t.table[op], want) << "opcode " << std::hex << op << " m8=" << t.m8
                                   << " x8=" << t.x8;
      distinct.insert(t.table[op]);
    }
  }
  EXPECT_EQ(singles, 53);
  EXPECT_EQ(xpairs, 37);
  EXPECT_EQ(distinct.size(), 459u) << "one handler per opcode and width";
}

TEST(CpuTables, TableRuleFromEMX) {
  // Emulation mode always runs 8-bit A and index registers, whatever M and X say.
  struct Row { bool e, m, x; const CpuOpcode *table; };
  const Row rows[] = {
      {false, false, false, MrvOpcodesM0X0}, {false, false, true, MrvOpcodesM0X1},
      {false, true, false, MrvOpcodesM1X0},  {false, true, true, MrvOpcodesM1X1},
      {true, false, false, MrvOpcodesM1X1},  {true, false, true, MrvOpcodesM1X1},
      {true, true, false, MrvOpcodesM1X1},   {true, true, true, MrvOpcodesM1X1},
  };
  for (const Row &r : rows) {
    const uint16 p = static_cast<uint16>((r.e ? EMULATION_FLAG : 0) | (r.m ? MEMORY_FLAG : 0) |
                                         (r.x ? INDEX_FLAG : 0) | 0x05);  // C and I: ignored
    EXPECT_EQ(MrvOpcodeTableFor(p), r.table) << "e=" << r.e << " m=" << r.m << " x=" << r.x;
  }
}

TEST(CpuTables, PackUnpackRoundTripsEveryP) {
  for (int e = 0; e < 2; e++)
    for (int p = 0; p < 256; p++) {
      uint16 full = static_cast<uint16>(p | (e ? EMULATION_FLAG : 0));
      MrvUnpackStatus(full);
      EXPECT_EQ(ICPU.carry_flag, p & 1);
      EXPECT_EQ(ICPU.nonzero_result == 0, (p & 2) != 0);
      EXPECT_EQ((ICPU.negative_byte & 0x80) != 0, (p & 0x80) != 0);
      EXPECT_EQ(ICPU.overflow_flag, (p >> 6) & 1);
      // Pack from a word whose flag bits are stale (inverted).
      uint16 stale = static_cast<uint16>(full ^ 0xC3);
      EXPECT_EQ(MrvPackStatus(stale), full) << std::hex << p;
    }
}

}  // namespace
