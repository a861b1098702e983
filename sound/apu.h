// The sound unit as the rest of the machine sees it: the SPC700's memory, ports, timers,
// registers and the catch-up entry points the main CPU loop uses.
#pragma once

#include <cstddef>

#include "core/port.h"

// Sound unit state, in the order saved states carry it.
struct ApuState {
  int32 cycles;             // sound clock in master cycles, same line base as CPU.cycles
  uint8 boot_rom_mapped;    // 1 while the boot ROM overlays $FFC0-$FFFF
  uint8 spare_flags;        // carried by saved states only
  uint8 keyed_voices;       // bit n set while voice n is keyed on
  uint8 out_ports[4];       // bytes the sound CPU last wrote to $F4-$F7
  uint8 dsp_regs[128];      // DSP register file, addresses $00-$7F
  uint8 ram_under_rom[64];  // RAM under the boot ROM, as last written
  uint16 timer_ticks[3];    // ticks counted toward the target
  uint16 timer_target[3];   // divider 1..256 (a written 0 means 256)
  uint8 timer_on[3];        // $F1 bits 0-2
  uint8 timer_target_set[3];  // set once MrvSetAPUTimer gave the target
};

// SPC700 registers in saved form; C, Z, V, N and pc are valid only after packing.
struct SpcRegisters {
  uint8 psw;
  union {
    uint16 ya;
    struct {
      uint8 a;
      uint8 y;
    };
  };
  uint8 x;
  uint8 sp;
  uint16 pc;
};

// The interpreter's working state. The host pointers always point inside the 64 KB RAM.
struct ApuInternal {
  uint8 *pc_ptr;        // next opcode byte, the live program counter
  uint8 *ram;           // 64 KB sound RAM
  uint8 *direct_page;   // ram or ram + 256, by PSW bit 5
  uint8 executing;      // 1 = the catch-up loops run the sound CPU
  uint8 bit_number;     // bit of the current one-bit instruction
  uint32 operand_address;
  uint8 *idle_pc_1;     // opcode of the latest port or counter read
  uint8 *idle_pc_2;     // the one before
  uint32 idle_counter;  // activity count for idle-loop detection
  uint8 *shadow_ram;    // 64 KB RAM copy for the sample cache
  uint8 *sample_cache;  // 256 KB decoded samples
  uint8 carry;          // C as 0/1
  uint8 zero_neg;       // last result byte: Z = (== 0), N = bit 7
  uint8 overflow;       // V as 0/1
  int32 cycle_scale;    // master cycles per sound-CPU cycle (21, 13 or 15)
  int32 taken_branch_cycles;  // 2 x cycle_scale
};

// Saved states address these records by field offset: keep the layouts fixed.
static_assert(offsetof(ApuState, out_ports) == 7 && offsetof(ApuState, dsp_regs) == 11 &&
                  offsetof(ApuState, ram_under_rom) == 139 &&
                  offsetof(ApuState, timer_ticks) == 204 &&
                  offsetof(ApuState, timer_target_set) + 3 == 222,
              "ApuState layout");
static_assert(offsetof(SpcRegisters, ya) == 2 && offsetof(SpcRegisters, x) == 4 &&
                  offsetof(SpcRegisters, pc) == 6 && sizeof(SpcRegisters) == 8,
              "SpcRegisters layout");

extern ApuState APU;
extern ApuInternal IAPU;
extern SpcRegisters APURegisters;

// The mixer thread reads sound RAM while the sound CPU writes it: every store from this side
// is one whole byte, so the reader sees either the old or the new value.
inline void MrvAPURamSet(uint32 address, uint8 byte) {
  __atomic_store_n(&IAPU.ram[address & 0xFFFF], byte, __ATOMIC_RELAXED);
}

typedef void (*ApuOpcodeHandler)();
// Handler of each opcode; executes the instruction at IAPU.pc_ptr and advances it.
extern ApuOpcodeHandler MrvApuOpcodes[256];
// Sound-CPU cycles per opcode, and the same scaled to master cycles by MrvResetAPU.
extern const int32 MrvAPUCycleLengths[256];
extern int32 MrvAPUCycles[256];

// The standard IPL boot program laid over $FFC0-$FFFF.
extern const uint8 APUROM[64];

// Buffers and reset.
bool8 MrvInitAPU();
void MrvDeinitAPU();
void MrvResetAPU();

// The sound CPU's address space. The Z forms address the direct page.
uint8 MrvAPUGetByteZ(uint8 offset);
void MrvAPUSetByteZ(uint8 byte, uint8 offset);
uint8 MrvAPUGetByte(uint16 address);
void MrvAPUSetByte(uint8 byte, uint16 address);

// $F1 write.
void MrvSetAPUControl(uint8 byte);
// Stores a byte at RAM[address]; for $FA-$FC also sets the timer target (state import).
void MrvSetAPUTimer(uint16 address, uint8 byte);

// Live flags <-> APURegisters (pc and psw). Pack at frame end, before dumps;
// unpack after a state load (also sets pc_ptr and the direct page).
void MrvAPUPackStatus();
void MrvAPUUnpackStatus();

// Catch-up. Callers store their live cycle count into CPU.cycles first and take it back
// after, because the idle detector may move it.
// Each runs while executing is set and its clock condition holds. SLEEP, STOP and the idle
// detector clear executing and move the sound clock to the run's target, which ends it: just
// past CPU.cycles, or CPU.next_event inside an idle skip.
// Before each main-CPU instruction: while APU.cycles <= CPU.cycles.
void MrvAPUExecute();
// After a DMA transfer: executing from Settings.sound_cpu_enabled, then until
// APU.cycles > CPU.cycles.
void MrvAPUExecuteAfterDMA();
// Inside a main-CPU idle skip (CPU.cycles already moved to CPU.next_event): with
// ICPU.cpu_running cleared, while APU.cycles < CPU.next_event.
void MrvAPUExecuteIdleSkip();

// Line end, after the line counter has advanced to `line`: tick the three timers.
void MrvAPUTimerClock(int32 line);
// Line end: drop the sound clock by the line length (0 while the sound CPU is stopped).
void MrvAPULineEnd(int32 line_length);
