// The 65c816 instruction set: the four handler tables, interrupt entry and table selection.
#pragma once

#include "core/cpu_loop.h"

// Handler tables by accumulator (M) and index (X) width; emulation mode always uses M1X1.
extern const CpuOpcode MrvOpcodesM1X1[256];
extern const CpuOpcode MrvOpcodesM1X0[256];
extern const CpuOpcode MrvOpcodesM0X0[256];
extern const CpuOpcode MrvOpcodesM0X1[256];

// The table that E, M and X of a P word call for.
inline const CpuOpcode *MrvOpcodeTableFor(uint16 p) {
  if (p & EMULATION_FLAG) return MrvOpcodesM1X1;
  if (p & MEMORY_FLAG) return (p & INDEX_FLAG) ? MrvOpcodesM1X1 : MrvOpcodesM1X0;
  return (p & INDEX_FLAG) ? MrvOpcodesM0X1 : MrvOpcodesM0X0;
}

// Points ICPU.opcode_table at the table for P (after a reset or a state load).
inline void MrvFixOpcodeTable(uint16 p) { ICPU.opcode_table = MrvOpcodeTableFor(p); }

// Interrupt entry, called by the main loop with the live values current in LiveCPU.
void MrvOpcode_IRQ();
void MrvOpcode_NMI();
