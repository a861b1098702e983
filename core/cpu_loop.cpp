// The frame loop, the scan-line events and the main CPU's IRQ line.
//
// While the loop runs, the cycle count, code pointer and P live in LiveCPU. They are published
// into CPU and Registers around every call that can look at or change them (the SA-1 slice,
// the events, the frame end) and taken back afterwards.
#include "core/cpu_loop.h"

#include "chips/fxemu.h"
#include "chips/sa1.h"
#include "core/bus_access.h"
#include "core/cpu_instructions.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/loadzip.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "sound/apu.h"

void MrvMainLoop() {
  MrvReloadLive();
  for (;;) {
    // The sound CPU catches up before every instruction, ending strictly ahead of it.
    if (IAPU.executing) {
      CPU.cycles = LiveCPU.cycles;
      MrvAPUExecute();
      LiveCPU.cycles = CPU.cycles;
    }

    if (CPU.run_flags) {
      if (CPU.run_flags & CPU_FLAG_NMI) {
        if (--CPU.nmi_countdown == 0) {
          CPU.run_flags &= ~CPU_FLAG_NMI;
          if (CPU.in_wai) {
            CPU.in_wai = 0;
            LiveCPU.pc++;
          }
          MrvOpcode_NMI();
        }
      }
      if (CPU.run_flags & CPU_FLAG_IRQ_PENDING) {
        if (CPU.irq_countdown) {
          // While I masks the IRQ the countdown waits at 1.
          if (--CPU.irq_countdown == 0 && (LiveCPU.p & IRQ_FLAG)) CPU.irq_countdown = 1;
        } else {
          if (CPU.in_wai) {
            CPU.in_wai = 0;
            LiveCPU.pc++;
          }
          if (CPU.irq_sources == 0 || Settings.no_irq) {
            CPU.run_flags &= ~CPU_FLAG_IRQ_PENDING;
          } else if (!(LiveCPU.p & IRQ_FLAG)) {
            // The line stays asserted until a source is acknowledged.
            MrvOpcode_IRQ();
          }
        }
      }
      // After the interrupt checks, so an entry taken in this pass is complete.
      if (CPU.run_flags & CPU_FLAG_SCAN_KEYS) break;
    }

    MrvRunInstruction();

    // MainAsmLoop: every handler comes back here.
    if (SA1.running) {
      MrvPublishLive();
      MrvSA1MainLoop();
      MrvReloadLive();
    }
    if (LiveCPU.cycles >= CPU.next_event) {
      MrvPublishLive();
      MrvDoHBlankProcessing();
      MrvReloadLive();
    }
  }

  // Frame end.
  LiveCPU.p = MrvPackStatus(LiveCPU.p);
  MrvPublishLive();
  Registers.program_counter = MrvPCOf(CPU.pc_ptr);
  MrvAPUPackStatus();
  CPU.run_flags &= ~CPU_FLAG_SCAN_KEYS;
  MrvSyncSpeed();

  // A BRK on a SuperFX cartridge is taken as the sign of a wrongly ordered image: try the
  // second interleave pattern, once per cartridge.
  if (CPU.brk_seen && Settings.has_superfx && !CPU.mode2_retry_done) {
    CPU.mode2_retry_done = 1;
    CPU.brk_seen = 0;
    MrvDeinterleaveMode2();
  }
}

void MrvRunAtBankEnd() {
  // Code runs on past $FFFF (or back before $0000) only within its bank: re-base onto the
  // wrapped PC rather than read past the block's buffer.
  if (MrvCodeLeftBank(LiveCPU.pc))
    MrvSetPCBase(LiveCPU, ICPU.program_bank_shifted | MrvPCOf(LiveCPU.pc));
  const uint16 pc = MrvPCOf(LiveCPU.pc);
  // Within three bytes of the end the instruction runs from a copy of its bytes, those past
  // $FFFF read from $0000 on; the copy's base keeps the PC of every byte right.
  static uint8 staged[4];
  const bool stage = pc > 0xFFFC;
  if (stage) {
    for (uint32 i = 0; i < 4; i++) {
      const uint32 at = pc + i;
      staged[i] = at <= 0xFFFF ? LiveCPU.pc[i] : MrvPlainByte(ICPU.program_bank_shifted | (at & 0xFFFF));
    }
    CPU.pc_bank_base = reinterpret_cast<uintptr_t>(staged) - pc;
    LiveCPU.pc = staged;
  }
  const uintptr_t staged_base = CPU.pc_bank_base;
  MrvFetchAndRun();
  // Unless the instruction chose a new code block, go on from the bank's own bytes.
  if (stage && CPU.pc_bank_base == staged_base)
    MrvSetPCBase(LiveCPU, ICPU.program_bank_shifted | MrvPCOf(LiveCPU.pc));
}

// The line end: everything that happens once per scan line.
static void LineEnd() {
  MrvSuperFXExec();
  if (Settings.sound_sync) MrvGenerateSound();

  CPU.cycles -= Settings.cycles_per_line;
  MrvAPULineEnd(Settings.cycles_per_line);

  CPU.scanline++;
  // So that an H-timer at position 0 of the new line can still be scheduled.
  CPU.next_event = -1;

  // >= rather than ==: a switch of the TV standard mid-frame must not run past the last line.
  if (CPU.scanline >= (Settings.pal ? 312u : 262u)) {
    CPU.nmi_raised = 0;
    CPU.scanline = 0;
    PPU.counters_latched = 0;
    // The field flag of $213F: every frame is a new field, interlaced or not.
    Memory.register_image[0x213F] ^= 0x80;
    CPU.run_flags |= CPU_FLAG_SCAN_KEYS;
    MrvStartHDMA();
  }

  // With both timers on, the H-timer event of that line raises the IRQ instead.
  if (PPU.v_irq_enabled && !PPU.h_irq_enabled && PPU.irq_v_position == CPU.scanline)
    MrvSetIRQ(IRQ_SOURCE_VTIMER);

  uint8 *const image = Memory.register_image;
  const uint32 height = PPU.screen_height;

  if (CPU.scanline == height + 1) {
    MrvEndScreenRefresh();
    IPPU.max_brightness = PPU.brightness;
    IPPU.hdma_channels = 0;
    PPU.forced_blank = (image[0x2100] & 0x80) ? 1 : 0;
    image[0x4210] = 0x80;
    if (!PPU.forced_blank) {
      PPU.oam_address = PPU.oam_address_reload;
      PPU.oam_byte_flip = 0;
      // The low 8 bits of the reload address, halved (bit 7 is then always clear).
      PPU.first_sprite =
          PPU.oam_priority_rotation ? static_cast<uint8>((PPU.oam_address_reload & 0xFF) >> 1) : 0;
    }
    if (image[0x4200] & 0x80) {
      CPU.run_flags |= CPU_FLAG_NMI;
      CPU.nmi_raised = 1;
      CPU.nmi_countdown = CPU.nmi_delay;
    }
  }

  if (CPU.scanline == height + 3) MrvUpdateJoypads();

  if (CPU.scanline == 1) {
    // An NMI still counting down when the picture starts is dropped.
    CPU.run_flags &= ~CPU_FLAG_NMI;
    image[0x4210] = 0;
    MrvStartScreenRefresh();
  }

  if (CPU.scanline >= 1 && CPU.scanline <= height)
    RenderLine(static_cast<uint8>(CPU.scanline - 1));

  MrvAPUTimerClock(static_cast<int32>(CPU.scanline));
}

void MrvDoHBlankProcessing() {
  CPU.idle_skip_counter++;

  const uint8 kind = CPU.next_event_kind;
  switch (kind) {
    case EVENT_HBLANK_START:
      if (IPPU.hdma_channels && CPU.scanline <= PPU.screen_height)
        IPPU.hdma_channels = MrvDoHDMA(IPPU.hdma_channels);
      break;
    case EVENT_HBLANK_END:
      LineEnd();
      break;
    case EVENT_HTIMER_BEFORE_HBLANK:
    case EVENT_HTIMER_AFTER_HBLANK:
      if (PPU.h_irq_enabled && (!PPU.v_irq_enabled || PPU.irq_v_position == CPU.scanline))
        MrvSetIRQ(IRQ_SOURCE_HTIMER);
      break;
    default:
      break;
  }

  // The next event: the line event that follows, unless the H-timer lies strictly between the
  // event just handled and that one.
  uint8 next_kind;
  int32 next_pos;
  if (kind == EVENT_HBLANK_START || kind == EVENT_HTIMER_AFTER_HBLANK) {
    next_kind = EVENT_HBLANK_END;
    next_pos = Settings.cycles_per_line;
  } else {
    next_kind = EVENT_HBLANK_START;
    next_pos = Settings.hblank_start_cycle;
  }
  const int32 h = PPU.h_irq_cycle;
  if (PPU.h_irq_enabled && h < next_pos && h > CPU.next_event &&
      (!PPU.v_irq_enabled || PPU.irq_v_position == CPU.scanline)) {
    next_kind = (Settings.hblank_start_cycle > h) ? EVENT_HTIMER_BEFORE_HBLANK
                                                  : EVENT_HTIMER_AFTER_HBLANK;
    next_pos = h;
  }
  CPU.next_event_kind = next_kind;
  CPU.next_event = next_pos;
}

void MrvUpdateHTimer() {
  if (!PPU.h_irq_enabled) return;

  int32 h = static_cast<int32>(PPU.irq_h_position) * Settings.cycles_per_line / 342;
  h = static_cast<int16>(h);
  // Never on a line event.
  if (h == Settings.cycles_per_line || h == Settings.hblank_start_cycle) h--;
  PPU.h_irq_cycle = static_cast<int16>(h);

  if (PPU.v_irq_enabled && PPU.irq_v_position != CPU.scanline) return;

  const uint8 kind = CPU.next_event_kind;
  const bool after_hblank = kind == EVENT_HBLANK_END || kind == EVENT_HTIMER_AFTER_HBLANK;
  if (PPU.h_irq_cycle < CPU.cycles) {
    // Already passed on this line: withdraw a pending H-timer event.
    if (after_hblank) {
      CPU.next_event_kind = EVENT_HBLANK_END;
      CPU.next_event = Settings.cycles_per_line;
    } else {
      CPU.next_event_kind = EVENT_HBLANK_START;
      CPU.next_event = Settings.hblank_start_cycle;
    }
  } else if (after_hblank) {
    CPU.next_event_kind = EVENT_HTIMER_AFTER_HBLANK;
    CPU.next_event = PPU.h_irq_cycle;
  } else if (PPU.h_irq_cycle <= Settings.hblank_start_cycle) {
    CPU.next_event_kind = EVENT_HTIMER_BEFORE_HBLANK;
    CPU.next_event = PPU.h_irq_cycle;
  } else {
    // Picked up by the rescheduling after H-blank start.
    CPU.next_event_kind = EVENT_HBLANK_START;
    CPU.next_event = Settings.hblank_start_cycle;
  }
}

void MrvSetIRQ(uint8 sources) {
  CPU.irq_sources |= sources;
  CPU.irq_countdown = 3;
  CPU.run_flags |= CPU_FLAG_IRQ_PENDING;
  if (CPU.in_wai) {
    // The WAI ends at once; the IRQ entry pushes the address after it.
    CPU.in_wai = 0;
    CPU.irq_countdown = 0;
    CPU.pc_ptr++;
  }
}

void MrvClearIRQ(uint8 sources) {
  CPU.irq_sources &= static_cast<uint8>(~sources);
  if (!CPU.irq_sources) CPU.run_flags &= ~CPU_FLAG_IRQ_PENDING;
}
