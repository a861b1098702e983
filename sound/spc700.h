// SPC700 interpreter: the 256 opcode handlers and their cycle table.
#pragma once

#include "sound/apu.h"

// One handler per opcode, named after it (Apu00 .. ApuFF).
#define MRV_APU_DECLARE_ROW(r)                                                        \
  void Apu##r##0(); void Apu##r##1(); void Apu##r##2(); void Apu##r##3();             \
  void Apu##r##4(); void Apu##r##5(); void Apu##r##6(); void Apu##r##7();             \
  void Apu##r##8(); void Apu##r##9(); void Apu##r##A(); void Apu##r##B();             \
  void Apu##r##C(); void Apu##r##D(); void Apu##r##E(); void Apu##r##F();
MRV_APU_DECLARE_ROW(0) MRV_APU_DECLARE_ROW(1) MRV_APU_DECLARE_ROW(2) MRV_APU_DECLARE_ROW(3)
MRV_APU_DECLARE_ROW(4) MRV_APU_DECLARE_ROW(5) MRV_APU_DECLARE_ROW(6) MRV_APU_DECLARE_ROW(7)
MRV_APU_DECLARE_ROW(8) MRV_APU_DECLARE_ROW(9) MRV_APU_DECLARE_ROW(A) MRV_APU_DECLARE_ROW(B)
MRV_APU_DECLARE_ROW(C) MRV_APU_DECLARE_ROW(D) MRV_APU_DECLARE_ROW(E) MRV_APU_DECLARE_ROW(F)
#undef MRV_APU_DECLARE_ROW

// Rebuilds MrvAPUCycles from the cycle lengths and IAPU.cycle_scale.
void MrvAPUBuildCycles();

// Runs one instruction the way the catch-up loops do: cost first, then the handler.
inline void MrvAPUStep() {
  uint8 op = *IAPU.pc_ptr;
  APU.cycles += MrvAPUCycles[op];
  MrvApuOpcodes[op]();
}
