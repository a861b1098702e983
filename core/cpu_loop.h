// The main CPU's records, run flags, scan-line events and the frame loop that drives them.
#pragma once

#include <cstdint>

#include "core/port.h"

// Run flags (CPU.run_flags). Any non-zero word sends the main loop through its interrupt checks.
#define CPU_FLAG_STOPPED 0x1        // set by STP; reset keeps it
#define CPU_FLAG_SCAN_KEYS 0x10     // frame has wrapped: leave at the next boundary
#define CPU_FLAG_NMI 0x80           // an NMI is counting down
#define CPU_FLAG_IRQ_PENDING 0x800  // an IRQ is pending

// IRQ sources (CPU.irq_sources).
#define IRQ_SOURCE_HTIMER 0x01
#define IRQ_SOURCE_VTIMER 0x02
#define IRQ_SOURCE_GSU 0x04
#define IRQ_SOURCE_SA1_DMA 0x20
#define IRQ_SOURCE_SA1 0x80

// Bits of P (and E in bit 8 of Registers.processor_status).
#define CARRY_FLAG 0x01
#define ZERO_FLAG 0x02
#define IRQ_FLAG 0x04
#define DECIMAL_FLAG 0x08
#define INDEX_FLAG 0x10
#define MEMORY_FLAG 0x20
#define OVERFLOW_FLAG 0x40
#define NEGATIVE_FLAG 0x80
#define EMULATION_FLAG 0x100

// Kind of the next scan-line event (CPU.next_event_kind).
enum ScanlineEvent : uint8 {
  EVENT_HBLANK_START = 0,
  EVENT_HBLANK_END = 1,
  EVENT_HTIMER_BEFORE_HBLANK = 2,
  EVENT_HTIMER_AFTER_HBLANK = 3,
};

// Run state shared by the loop, events, bus, DMA, register handlers and saved states.
// Host pointers: pc_ptr, opcode_start and idle_poll_ptr always point at a real byte (or are
// null); pc_bank_base is biased below its block and so is kept as an integer: the PC is
// (uint16)((uintptr_t)pc_ptr - pc_bank_base).
struct CpuState {
  uint32 run_flags;
  uint8 branch_skip_pending;  // an APU port was read with the sound CPU off
  uint8 nmi_raised;
  uint8 irq_sources;
  uint8 in_wai;
  uint8 in_dma;
  uint8 next_event_kind;  // a ScanlineEvent
  uint8 *pc_ptr;
  uintptr_t pc_bank_base;
  uint8 *opcode_start;
  uint8 *idle_poll_ptr;  // null = no poll candidate
  uint32 idle_skip_counter;
  int32 cycles;
  int32 next_event;
  uint32 scanline;
  int32 fetch_cycles;
  int32 fetch_cycles_word;
  int32 fastrom_cycles;
  int32 sram_save_countdown;
  uint8 sram_dirty;
  int32 nmi_delay;  // belongs to the cartridge: reset leaves it
  uint8 brk_seen;
  uint8 mode2_retry_done;  // belongs to the cartridge: reset leaves it
  int32 nmi_countdown;
  int32 irq_countdown;
};

// The 65c816 registers in saved form. Every 16-bit field is little-endian in memory, so the
// low byte of a register is at its own address.
struct CpuRegisters {
  uint8 program_bank;
  uint8 data_bank;
  uint16 processor_status;  // P in bits 0-7, E in bit 8
  uint16 accumulator;
  uint16 direct_page;
  uint16 stack_pointer;
  uint16 index_x;
  uint16 index_y;
  uint16 program_counter;  // current only while the main loop is not running
};

typedef void (*CpuOpcode)();

// The interpreter's own state.
struct CpuInternal {
  const CpuOpcode *opcode_table;
  uint8 carry_flag;      // C as 0/1
  uint8 nonzero_result;  // Z exactly when 0
  uint8 negative_byte;   // N = bit 7
  uint8 overflow_flag;   // V as 0/1
  uint8 cpu_running;     // 0 while an idle skip runs the sound CPU
  uint32 program_bank_shifted;
  uint32 data_bank_shifted;
};

// The values the interpreter keeps live while instructions run: cycle count, code pointer and
// P with E. CPU.cycles, CPU.pc_ptr and Registers.processor_status are current only after
// MrvPublishLive; whatever called code leaves in them is taken back with MrvReloadLive.
struct CpuLive {
  int32 cycles;
  uint8 *pc;
  uint16 p;
};

extern CpuState CPU;
extern CpuRegisters Registers;
extern CpuInternal ICPU;
extern CpuLive LiveCPU;

inline void MrvPublishLive() {
  CPU.cycles = LiveCPU.cycles;
  CPU.pc_ptr = LiveCPU.pc;
  Registers.processor_status = LiveCPU.p;
}

inline void MrvReloadLive() {
  LiveCPU.cycles = CPU.cycles;
  LiveCPU.pc = CPU.pc_ptr;
  LiveCPU.p = Registers.processor_status;
}

// Folds the unpacked N, V, Z and C into a P word (E and bits 2-5 kept).
inline uint16 MrvPackStatus(uint16 p) {
  return static_cast<uint16>((p & ~(NEGATIVE_FLAG | OVERFLOW_FLAG | ZERO_FLAG | CARRY_FLAG)) |
                             (ICPU.negative_byte & 0x80) | (ICPU.overflow_flag ? 0x40 : 0) |
                             (ICPU.nonzero_result == 0 ? 0x02 : 0) | (ICPU.carry_flag ? 1 : 0));
}

// Spreads N, V, Z and C of P into the flag bytes.
inline void MrvUnpackStatus(uint16 p) {
  ICPU.negative_byte = static_cast<uint8>(p & 0x80);
  ICPU.nonzero_result = (p & ZERO_FLAG) ? 0 : 1;
  ICPU.carry_flag = p & CARRY_FLAG;
  ICPU.overflow_flag = (p & OVERFLOW_FLAG) ? 1 : 0;
}

// The 16-bit PC of a code pointer in the current block.
inline uint16 MrvPCOf(const uint8 *pc) {
  return static_cast<uint16>(reinterpret_cast<uintptr_t>(pc) - CPU.pc_bank_base);
}

// An instruction that starts in the last three bytes of its bank may take operand bytes from
// past $FFFF, which come from $0000 on in the same bank; MrvRunAtBankEnd runs it (and re-bases
// a code pointer that has left its bank). The test costs the common path nothing beyond the
// bank check it replaces.
inline bool MrvCodeNearBankEnd(const uint8 *pc) {
  return reinterpret_cast<uintptr_t>(pc) - CPU.pc_bank_base > 0xFFFC;
}
void MrvRunAtBankEnd();

// Fetches the opcode at the live code pointer and runs its handler.
inline void MrvFetchAndRun() {
  CPU.opcode_start = LiveCPU.pc;
  const uint8 op = *LiveCPU.pc++;
  LiveCPU.cycles += CPU.fetch_cycles;
  ICPU.opcode_table[op]();
}

// Fetches and runs one instruction at the live code pointer, as the main loop does.
inline void MrvRunInstruction() {
  if (MrvCodeNearBankEnd(LiveCPU.pc)) {
    MrvRunAtBankEnd();
    return;
  }
  MrvFetchAndRun();
}

// Runs the console until the current frame has ended.
void MrvMainLoop();
// Handles the event named by CPU.next_event_kind and schedules the next one. The caller has
// published the live values and reloads them afterwards.
void MrvDoHBlankProcessing();
// Raise / remove IRQ sources. MrvSetIRQ may step CPU.pc_ptr past a WAI.
void MrvSetIRQ(uint8 sources);
void MrvClearIRQ(uint8 sources);
// Recomputes PPU.h_irq_cycle and moves the pending event after an H-timer change.
void MrvUpdateHTimer();
