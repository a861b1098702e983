// The data instruction handlers of the 65c816, written once for both processors that run it.
// A handler file expands this once, inside its own namespace, after defining:
//   MRV_MODE(MODE, READ)          the addressing mode function (READ: the instruction reads)
//   MRV_RMW(KIND, BITS, MODE, FN) read-modify-write of FN##BITS on MODE (KIND: Shift or Step)
//   MRV_ACC_OP                    the internal operation of the accumulator forms
// and naming FN8/FN16, Read8/16, Write8/16, Immediate8/16, A(), X(), Y(), Lo, SetLo and
// TSB8/16, TRB8/16. No include guard on purpose.

// A reading operation FN (FN8/FN16) in a memory mode.
#define READ_M(OP, MODE, FN)                                 \
  void Op##OP##M1() { FN##8(Read8(MRV_MODE(MODE, true)())); }          \
  void Op##OP##M0() { FN##16(Read16(MRV_MODE(MODE, true)())); }
#define READ_X(OP, MODE, FN)                                 \
  void Op##OP##X1() { FN##8(Read8(MRV_MODE(MODE, true)())); }          \
  void Op##OP##X0() { FN##16(Read16(MRV_MODE(MODE, true)())); }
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
  void Op##OP##M1() { uint32 ea = MRV_MODE(MODE, false)(); Write8(ea, Lo(VALUE)); } \
  void Op##OP##M0() { uint32 ea = MRV_MODE(MODE, false)(); Write16(ea, VALUE); }
#define STORE_X(OP, MODE, VALUE)                             \
  void Op##OP##X1() { uint32 ea = MRV_MODE(MODE, false)(); Write8(ea, Lo(VALUE)); } \
  void Op##OP##X0() { uint32 ea = MRV_MODE(MODE, false)(); Write16(ea, VALUE); }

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
  void Op##OP##M1() { MRV_RMW(KIND, 8, MODE, FN); }          \
  void Op##OP##M0() { MRV_RMW(KIND, 16, MODE, FN); }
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

void Op04M1() { TSB8<MRV_MODE(Direct, true)>(); }
void Op04M0() { TSB16<MRV_MODE(Direct, true)>(); }
void Op0CM1() { TSB8<MRV_MODE(Absolute, true)>(); }
void Op0CM0() { TSB16<MRV_MODE(Absolute, true)>(); }
void Op14M1() { TRB8<MRV_MODE(Direct, true)>(); }
void Op14M0() { TRB16<MRV_MODE(Direct, true)>(); }
void Op1CM1() { TRB8<MRV_MODE(Absolute, true)>(); }
void Op1CM0() { TRB16<MRV_MODE(Absolute, true)>(); }

// Accumulator forms: one internal operation.
#define ACC_M(OP, FN)                                        \
  void Op##OP##M1() { MRV_ACC_OP; SetLo(A(), FN##8(Lo(A()))); } \
  void Op##OP##M0() { MRV_ACC_OP; A() = FN##16(A()); }

ACC_M(0A, ASL)
ACC_M(2A, ROL)
ACC_M(4A, LSR)
ACC_M(6A, ROR)
ACC_M(1A, INC)
ACC_M(3A, DEC)

#undef READ_M
#undef READ_X
#undef IMM_M
#undef IMM_X
#undef READ_FAMILY
#undef STORE_M
#undef STORE_X
#undef RMW_M
#undef RMW_MODES
#undef ACC_M
#undef MRV_MODE
#undef MRV_RMW
#undef MRV_ACC_OP
