// The 65c816 register instructions, written once for both processors that run it: REP, SEP,
// XCE, index steps, transfers, and pushes and pulls of the plain registers.
// A handler file expands this once, inside its own namespace, after defining:
//   MRV_CYCLES(N)   charge N cycles (empty where the processor counts none)
//   MRV_AFTER_REP   what follows a REP (a waiting IRQ where I has just cleared)
// and naming P(), Flags(), Regs(), A(), X(), Y(), S(), D(), Fetch8, F, Emulation,
// ClearIndexHighIfX, SelectTable, ForceStackPage, SetDataBank, Push8/16, Pull8/16, SetNZ8/16,
// Lo, SetLo, and the index helpers Step8/16(r, d) and Transfer8/16(to, from).
// No include guard on purpose.

// --- Mode changes ----------------------------------------------------------------------------

void OpC2() {  // REP
  uint8 op = Fetch8();
  MRV_CYCLES(F() + 6);
  P() &= static_cast<uint16>(~op);
  if (op & NEGATIVE_FLAG) Flags().negative_byte = 0;
  if (op & OVERFLOW_FLAG) Flags().overflow_flag = 0;
  if (op & ZERO_FLAG) Flags().nonzero_result = 1;
  if (op & CARRY_FLAG) Flags().carry_flag = 0;
  if (Emulation()) P() |= MEMORY_FLAG | INDEX_FLAG;
  ClearIndexHighIfX();
  SelectTable();
  MRV_AFTER_REP;
}

void OpE2() {  // SEP
  uint8 op = Fetch8();
  MRV_CYCLES(F() + 6);
  P() |= op;
  if (op & NEGATIVE_FLAG) Flags().negative_byte = 0x80;
  if (op & OVERFLOW_FLAG) Flags().overflow_flag = 1;
  if (op & ZERO_FLAG) Flags().nonzero_result = 0;
  if (op & CARRY_FLAG) Flags().carry_flag = 1;
  if (Emulation()) P() |= MEMORY_FLAG | INDEX_FLAG;
  ClearIndexHighIfX();
  SelectTable();
}

void OpFB() {  // XCE
  MRV_CYCLES(6);
  uint8 old_e = Emulation() ? 1 : 0;
  if (Flags().carry_flag)
    P() |= EMULATION_FLAG;
  else
    P() &= ~EMULATION_FLAG;
  Flags().carry_flag = old_e;
  if (Emulation()) {
    P() |= MEMORY_FLAG | INDEX_FLAG;
    ForceStackPage();
  }
  ClearIndexHighIfX();
  SelectTable();
}

// --- Index steps -----------------------------------------------------------------------------

void OpCAX1() { Step8(X(), -1); }  // DEX
void OpCAX0() { Step16(X(), -1); }
void Op88X1() { Step8(Y(), -1); }  // DEY
void Op88X0() { Step16(Y(), -1); }
void OpE8X1() { Step8(X(), 1); }   // INX
void OpE8X0() { Step16(X(), 1); }
void OpC8X1() { Step8(Y(), 1); }   // INY
void OpC8X0() { Step16(Y(), 1); }

// --- Pushes and pulls of the plain registers ---------------------------------------------------

void Op48M1() { MRV_CYCLES(6); Push8(Lo(A())); }   // PHA
void Op48M0() { MRV_CYCLES(6); Push16(A()); }
void Op8B() { MRV_CYCLES(6); Push8(Regs().data_bank); }     // PHB
void Op0B() { MRV_CYCLES(6); Push16(D()); }                 // PHD
void Op4B() { MRV_CYCLES(6); Push8(Regs().program_bank); }  // PHK
void OpDAX1() { MRV_CYCLES(6); Push8(Lo(X())); }   // PHX
void OpDAX0() { MRV_CYCLES(6); Push16(X()); }
void Op5AX1() { MRV_CYCLES(6); Push8(Lo(Y())); }   // PHY
void Op5AX0() { MRV_CYCLES(6); Push16(Y()); }

void Op68M1() { MRV_CYCLES(12); SetLo(A(), Pull8()); SetNZ8(Lo(A())); }  // PLA
void Op68M0() { MRV_CYCLES(12); A() = Pull16(); SetNZ16(A()); }
void OpAB() { MRV_CYCLES(12); SetDataBank(Pull8()); SetNZ8(Regs().data_bank); }  // PLB
void Op2B() { MRV_CYCLES(12); D() = Pull16(); SetNZ16(D()); }                    // PLD
void OpFAX1() { MRV_CYCLES(12); SetLo(X(), Pull8()); SetNZ8(Lo(X())); }  // PLX
void OpFAX0() { MRV_CYCLES(12); X() = Pull16(); SetNZ16(X()); }
void Op7AX1() { MRV_CYCLES(12); SetLo(Y(), Pull8()); SetNZ8(Lo(Y())); }  // PLY
void Op7AX0() { MRV_CYCLES(12); Y() = Pull16(); SetNZ16(Y()); }

// --- Transfers -------------------------------------------------------------------------------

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

void Op1B() { MRV_CYCLES(6); S() = A(); ForceStackPage(); }  // TCS
void Op9A() { MRV_CYCLES(6); S() = X(); ForceStackPage(); }  // TXS
void OpEB() {                                                // XBA
  MRV_CYCLES(12);
  A() = static_cast<uint16>((A() >> 8) | (A() << 8));
  SetNZ8(Lo(A()));
}

#undef MRV_CYCLES
#undef MRV_AFTER_REP
