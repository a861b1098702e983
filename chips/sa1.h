// SA-1: the second 65c816 on SA-1 cartridges, as far as the main CPU's core reaches it.
#pragma once

#include "core/cpu_loop.h"
#include "core/memmap.h"
#include "core/port.h"

#define SA1_FLAG_STOPPED 0x1
#define SA1_FLAG_IRQ_PENDING 0x800

#define SA1_IRQ_SOURCE_CPU 0x80
#define SA1_IRQ_SOURCE_TIMER 0x40
#define SA1_IRQ_SOURCE_DMA 0x20

struct Sa1State
{
    const CpuOpcode *opcode_table;  // null before the first SA-1 reset
    uint8 carry_flag;
    uint8 nonzero_result;
    uint8 negative_byte;
    uint8 overflow_flag;
    uint32 program_bank_shifted;
    uint32 data_bank_shifted;
    uint32 run_flags;
    uint8 running;                  // tested by the main loop after every instruction
    uint8 nmi_raised;
    uint8 irq_sources;
    uint8 in_wai;
    uint8 held;
    uint8 *pc_ptr;
    uintptr_t pc_bank_base;         // biased: pc_bank_base + 16-bit PC = pc_ptr
    uint8 *bwram_window;
    uint8 *idle_poll_ptr;           // null when the title has none
    uint32 idle_poll_hits;
    uint8 *wake_write_1;            // a main-CPU write here restarts a stopped SA-1
    uint8 *wake_write_2;
    MapEntry read_map[MEMMAP_NUM_BLOCKS];
    MapEntry write_map[MEMMAP_NUM_BLOCKS];
    int16 math_a;
    uint16 math_b;
    uint32 math_mode;
    int64 math_result;
    uint8 math_overflow;
    uint8 bitmap_bpp;
    uint8 char_conv_state;          // not 0 while a type-1 character-conversion DMA is armed
    uint8 bit_reader_shift;
};

extern Sa1State SA1;
extern CpuRegisters SA1Registers;

// The SA-1's handler tables, entry for entry the counterparts of the main CPU's.
extern const CpuOpcode MrvSA1OpcodesM1X1[256];
extern const CpuOpcode MrvSA1OpcodesM1X0[256];
extern const CpuOpcode MrvSA1OpcodesM0X0[256];
extern const CpuOpcode MrvSA1OpcodesM0X1[256];

// Register window $2200-$23FF, reached through the PPU register path.
uint8 MrvGetSA1(uint16 address);
void MrvSetSA1(uint8 byte, uint16 address);

// One SA-1 slice: pending IRQ, then up to three instructions.
void MrvSA1MainLoop();
// Power-on state; called by both resets for every cartridge.
void MrvSA1Init();
// CPU reset of the SA-1, when $2200 releases its reset bit.
void MrvSA1Reset();
// Rebuilds the derived SA-1 state after a saved state was restored: bank shifts, PC base,
// flags, table, bitmap depth, both BW-RAM windows, hold and run.
void MrvFixSA1AfterSnapshotLoad();
// SA-1 interrupt entries (the NMI entry has no caller).
void MrvSA1Opcode_IRQ();
void MrvSA1Opcode_NMI();

// The SA-1's bus as its instruction handlers use it (24-bit addresses).
uint8 MrvSA1GetByte(uint32 address);
uint16 MrvSA1GetWord(uint32 address);
void MrvSA1SetByte(uint8 byte, uint32 address);
void MrvSA1SetWord(uint16 word, uint32 address);
void MrvSA1SetPCBase(uint32 address);
// The general forms: the bit reader's reads and the PC base of resets and state loads.
uint8 MrvSA1GetByteGeneral(uint32 address);
void MrvSA1SetPCBaseGeneral(uint32 address);

// The S-CPU's view of bank $00 while $2209 hands it vectors from $220C-$220F: block $00:F000 of
// its read map points here (a whole bank and a guard), so DMA may read it as machine memory.
constexpr size_t kSA1VectorViewSize = 0x10000 + 16;
const uint8 *MrvSA1VectorView();

// Memory-map registers: ROM banks ($2220-$2223) and the SA-1's BW-RAM window ($2225).
void MrvSetSA1MemMap(uint32 which, uint8 value);
void MrvSA1SetBWRAMMemMap(uint8 value);
// Block copy and type-2 character conversion.
void MrvSA1DMA();
void MrvSA1CharConv2();
// Refills $230C/$230D from the bit stream and optionally advances it.
void MrvSA1ReadVariableLengthData(bool8 advance, bool8 no_step);
