// Sound unit memory: RAM with the boot ROM overlay, the I/O registers $F0-$FF, the ports,
// the timers, the power-on reset and the catch-up loops the main CPU drives.
#include "sound/apu.h"

#include <cstdlib>
#include <cstring>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "sound/soundux.h"
#include "sound/spc.h"
#include "sound/spc700.h"

ApuState APU;
ApuInternal IAPU;
SpcRegisters APURegisters;

// The console's IPL boot program: clears the direct page, signals $AA/$BB on ports 0/1,
// then takes blocks from the main CPU with the port 0 handshake and jumps to the program.
const uint8 APUROM[64] = {
    0xCD, 0xEF,        // FFC0 mov x,#$EF
    0xBD,              // FFC2 mov sp,x
    0xE8, 0x00,        // FFC3 mov a,#$00
    0xC6,              // FFC5 mov (x),a
    0x1D,              // FFC6 dec x
    0xD0, 0xFC,        // FFC7 bne $FFC5
    0x8F, 0xAA, 0xF4,  // FFC9 mov $F4,#$AA
    0x8F, 0xBB, 0xF5,  // FFCC mov $F5,#$BB
    0x78, 0xCC, 0xF4,  // FFCF cmp $F4,#$CC
    0xD0, 0xFB,        // FFD2 bne $FFCF
    0x2F, 0x19,        // FFD4 bra $FFEF
    0xEB, 0xF4,        // FFD6 mov y,$F4
    0xD0, 0xFC,        // FFD8 bne $FFD6
    0x7E, 0xF4,        // FFDA cmp y,$F4
    0xD0, 0x0B,        // FFDC bne $FFE9
    0xE4, 0xF5,        // FFDE mov a,$F5
    0xCB, 0xF4,        // FFE0 mov $F4,y
    0xD7, 0x00,        // FFE2 mov [$00]+y,a
    0xFC,              // FFE4 inc y
    0xD0, 0xF3,        // FFE5 bne $FFDA
    0xAB, 0x01,        // FFE7 inc $01
    0x10, 0xEF,        // FFE9 bpl $FFDA
    0x7E, 0xF4,        // FFEB cmp y,$F4
    0x10, 0xEB,        // FFED bpl $FFDA
    0xBA, 0xF6,        // FFEF movw ya,$F6
    0xDA, 0x00,        // FFF1 movw $00,ya
    0xBA, 0xF4,        // FFF3 movw ya,$F4
    0xC4, 0xF4,        // FFF5 mov $F4,a
    0xDD,              // FFF7 mov a,y
    0x5D,              // FFF8 mov x,a
    0xD0, 0xDB,        // FFF9 bne $FFD6
    0x1F, 0x00, 0x00,  // FFFB jmp [$0000+x]
    0xC0, 0xFF,        // FFFE reset vector
};

bool8 MrvInitAPU() {
  // A second start without MrvDeinitAPU releases the old buffers rather than leaking them.
  if (IAPU.ram || IAPU.shadow_ram || IAPU.sample_cache) MrvDeinitAPU();
  IAPU.ram = static_cast<uint8 *>(std::malloc(0x10000));
  IAPU.shadow_ram = static_cast<uint8 *>(std::malloc(0x10000));
  IAPU.sample_cache = static_cast<uint8 *>(std::malloc(0x40000));
  if (!IAPU.ram || !IAPU.shadow_ram || !IAPU.sample_cache) {
    MrvDeinitAPU();
    return FALSE;
  }
  // Keep every host pointer inside the new RAM until the reset sets them.
  IAPU.pc_ptr = IAPU.ram;
  IAPU.direct_page = IAPU.ram;
  IAPU.idle_pc_1 = IAPU.idle_pc_2 = nullptr;
  return TRUE;
}

void MrvDeinitAPU() {
  std::free(IAPU.ram);
  std::free(IAPU.shadow_ram);
  std::free(IAPU.sample_cache);
  IAPU.ram = IAPU.shadow_ram = IAPU.sample_cache = nullptr;
  IAPU.pc_ptr = IAPU.direct_page = nullptr;
  IAPU.idle_pc_1 = IAPU.idle_pc_2 = nullptr;
}

// A port or counter read: remember where the poll is, for the idle-loop detector.
static inline void RecordPoll() {
  IAPU.idle_pc_2 = IAPU.idle_pc_1;
  IAPU.idle_pc_1 = IAPU.pc_ptr;
}

static inline uint16 TimerPeriod(uint8 byte) { return byte ? byte : 256; }

// Reads of $F0-$FF.
static uint8 GetRegister(uint8 reg) {
  switch (reg) {
    case 0xF3:
      return MrvGetAPUDSP();
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      RecordPoll();
      return IAPU.ram[reg];
    case 0xFD: case 0xFE: case 0xFF: {
      RecordPoll();
      uint8 v = IAPU.ram[reg];
      MrvAPURamSet(reg, 0);
      return v;
    }
    default:
      return IAPU.ram[reg];
  }
}

// Writes of $F0-$FF.
static void SetRegister(uint8 byte, uint8 reg) {
  switch (reg) {
    case 0xF1:
      MrvSetAPUControl(byte);
      break;
    case 0xF3:
      MrvSetAPUDSP(byte);
      break;
    case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      APU.out_ports[reg - 0xF4] = byte;
      break;
    case 0xFA: case 0xFB: case 0xFC:
      MrvAPURamSet(reg, byte);
      APU.timer_target[reg - 0xFA] = TimerPeriod(byte);
      break;
    case 0xFD: case 0xFE: case 0xFF:
      break;  // the counters are read-only
    default:
      MrvAPURamSet(reg, byte);
      break;
  }
}

uint8 MrvAPUGetByteZ(uint8 offset) {
  if (offset >= 0xF0 && IAPU.direct_page == IAPU.ram) return GetRegister(offset);
  return IAPU.direct_page[offset];
}

void MrvAPUSetByteZ(uint8 byte, uint8 offset) {
  if (offset >= 0xF0 && IAPU.direct_page == IAPU.ram) {
    SetRegister(byte, offset);
    return;
  }
  __atomic_store_n(&IAPU.direct_page[offset], byte, __ATOMIC_RELAXED);
}

uint8 MrvAPUGetByte(uint16 address) {
  if ((address & 0xFFF0) == 0x00F0) return GetRegister(static_cast<uint8>(address));
  return IAPU.ram[address];
}

void MrvAPUSetByte(uint8 byte, uint16 address) {
  if ((address & 0xFFF0) == 0x00F0) {
    SetRegister(byte, static_cast<uint8>(address));
  } else if (address >= 0xFFC0) {
    APU.ram_under_rom[address - 0xFFC0] = byte;
    if (!APU.boot_rom_mapped) MrvAPURamSet(address, byte);
  } else {
    MrvAPURamSet(address, byte);
  }
}

void MrvSetAPUControl(uint8 byte) {
  for (int n = 0; n < 3; n++) {
    if ((byte & (1 << n)) && !APU.timer_on[n]) {
      APU.timer_ticks[n] = 0;
      MrvAPURamSet(0xFD + n, 0);
      APU.timer_target[n] = TimerPeriod(IAPU.ram[0xFA + n]);
    }
  }
  for (int n = 0; n < 3; n++) APU.timer_on[n] = (byte >> n) & 1;
  if (byte & 0x10) {
    MrvAPURamSet(0xF4, 0);
    MrvAPURamSet(0xF5, 0);
  }
  if (byte & 0x20) {
    MrvAPURamSet(0xF6, 0);
    MrvAPURamSet(0xF7, 0);
  }
  if (byte & 0x80) {
    if (!APU.boot_rom_mapped) {
      for (int i = 0; i < 64; i++) MrvAPURamSet(0xFFC0 + i, APUROM[i]);
      APU.boot_rom_mapped = 1;
    }
  } else if (APU.boot_rom_mapped) {
    APU.boot_rom_mapped = 0;
    for (int i = 0; i < 64; i++) MrvAPURamSet(0xFFC0 + i, APU.ram_under_rom[i]);
  }
  MrvAPURamSet(0xF1, byte);
}

void MrvSetAPUTimer(uint16 address, uint8 byte) {
  MrvAPURamSet(address, byte);
  if (address >= 0xFA && address <= 0xFC) {
    APU.timer_target[address - 0xFA] = TimerPeriod(byte);
    APU.timer_target_set[address - 0xFA] = 1;
  }
}

void MrvResetAPU() {
  Settings.sound_cpu_enabled = Settings.sound_cpu_at_reset;
  std::memset(spc_dump_dsp, 0, sizeof(spc_dump_dsp));

  // 32 bytes of $00 and 32 of $FF in turn, the first 64 copied onward in doubling steps.
  std::memset(IAPU.ram, 0x00, 32);
  std::memset(IAPU.ram + 32, 0xFF, 32);
  for (uint32 done = 64; done < 0x10000; done *= 2) std::memcpy(IAPU.ram + done, IAPU.ram, done);
  std::memcpy(IAPU.shadow_ram, IAPU.ram, 0x10000);
  MrvClearSampleCache();
  std::memset(APU.out_ports, 0, sizeof(APU.out_ports));

  IAPU.direct_page = IAPU.ram;
  std::memcpy(IAPU.ram + 0xFFC0, APUROM, 64);
  std::memcpy(APU.ram_under_rom, APUROM, 64);
  IAPU.pc_ptr = IAPU.ram + (IAPU.ram[0xFFFE] | (IAPU.ram[0xFFFF] << 8));

  APU.cycles = 0;
  APURegisters.ya = 0;
  APURegisters.x = 0;
  APURegisters.sp = 0xFF;
  APURegisters.psw = 0;
  APURegisters.pc = 0;
  IAPU.zero_neg = 1;
  IAPU.carry = 0;
  IAPU.overflow = 0;

  IAPU.executing = Settings.sound_cpu_enabled;
  IAPU.idle_pc_1 = IAPU.idle_pc_2 = nullptr;
  IAPU.idle_counter = 0;

  APU.boot_rom_mapped = 1;
  IAPU.ram[0xF1] = 0x80;

  for (int n = 0; n < 3; n++) {
    APU.timer_on[n] = 0;
    APU.timer_target_set[n] = 0;
    APU.timer_ticks[n] = 0;
    APU.timer_target[n] = 0;
  }
  std::memset(APU.dsp_regs, 0, sizeof(APU.dsp_regs));

  IAPU.taken_branch_cycles = 2 * IAPU.cycle_scale;
  MrvAPUBuildCycles();

  APU.dsp_regs[0x7C] = 0;     // ENDX
  APU.dsp_regs[0x5C] = 0;     // KOFF
  APU.dsp_regs[0x4C] = 0;     // KON
  APU.dsp_regs[0x6C] = 0x60;  // FLG: muted, echo writes off
  APU.keyed_voices = 0;

  MrvResetSound(TRUE);
  MrvSetEchoEnable(0);
}

void MrvAPUPackStatus() {
  APURegisters.pc = static_cast<uint16>(IAPU.pc_ptr - IAPU.ram);
  APURegisters.psw = static_cast<uint8>((APURegisters.psw & 0x3C) | (IAPU.carry & 1) |
                                        (IAPU.zero_neg & 0x80) | ((IAPU.overflow & 1) << 6) |
                                        (IAPU.zero_neg == 0 ? 2 : 0));
}

void MrvAPUUnpackStatus() {
  uint8 psw = APURegisters.psw;
  IAPU.carry = psw & 1;
  IAPU.overflow = (psw >> 6) & 1;
  IAPU.zero_neg = static_cast<uint8>((psw & 0x80) | ((psw & 2) ? 0 : 1));
  IAPU.direct_page = IAPU.ram + ((psw & 0x20) ? 0x100 : 0);
  IAPU.pc_ptr = IAPU.ram + APURegisters.pc;
}

// A run ends once the clock condition fails; SLEEP, STOP and the idle detector end it at once
// by moving the sound clock to the run's target (see Halt in the interpreter).
void MrvAPUExecute() {
  if (!IAPU.executing) return;
  while (APU.cycles <= CPU.cycles) MrvAPUStep();
}

void MrvAPUExecuteAfterDMA() {
  IAPU.executing = Settings.sound_cpu_enabled;
  if (!IAPU.executing) return;
  while (APU.cycles <= CPU.cycles) MrvAPUStep();
}

void MrvAPUExecuteIdleSkip() {
  if (!IAPU.executing) return;
  ICPU.cpu_running = 0;
  // The sound CPU's idle detector ends the run by moving both clocks to the event.
  while (APU.cycles < CPU.next_event) MrvAPUStep();
  ICPU.cpu_running = 1;
}

// One timer period completed: count it and wake the sound CPU.
static inline void TimerFired(int n) {
  MrvAPURamSet(0xFD + n, (IAPU.ram[0xFD + n] + 1) & 15);
  IAPU.executing = 1;
  IAPU.idle_counter++;
}

void MrvAPUTimerClock(int32 line) {
  // A target of 0 can only come from a damaged saved state; it counts as 256 so the
  // loop below always ends.
  if (APU.timer_on[2]) {
    uint32 target = APU.timer_target[2] ? APU.timer_target[2] : 256;
    uint32 ticks = APU.timer_ticks[2] + 4u;
    while (ticks >= target) {
      TimerFired(2);
      ticks -= target;
    }
    APU.timer_ticks[2] = static_cast<uint16>(ticks);
  }
  if (line & 1) {
    for (int n = 0; n < 2; n++) {
      if (!APU.timer_on[n]) continue;
      uint32 target = APU.timer_target[n] ? APU.timer_target[n] : 256;
      uint32 ticks = APU.timer_ticks[n] + 1u;
      if (ticks >= target) {
        TimerFired(n);
        ticks = 0;
      }
      APU.timer_ticks[n] = static_cast<uint16>(ticks);
    }
  }
}

void MrvAPULineEnd(int32 line_length) {
  if (IAPU.executing)
    APU.cycles -= line_length;
  else
    APU.cycles = 0;
}
