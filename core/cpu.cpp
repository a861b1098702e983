// Power-on and reset of the console.
#include "core/cpu.h"

#include <atomic>
#include <cstring>

#include "chips/c4.h"
#include "chips/dsp1.h"
#include "chips/fxemu.h"
#include "chips/obc1.h"
#include "chips/sa1.h"
#include "chips/sdd1.h"
#include "chips/spc7110.h"
#include "chips/srtc.h"
#include "core/bus_access.h"
#include "core/cpu_instructions.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "state/cheats.h"

namespace {

// A reset may run on the emulation thread (a state load from a key) while the window thread
// reads the pause to mark its menu: the store is atomic, as the front end's are.
void UnpauseAfterReset() { std::atomic_ref<uint8>(Settings.paused).store(0); }

}  // namespace

void MrvResetCPU() {
  Registers.program_bank = 0;
  // The vector read charges the bus; the count is cleared below.
  Registers.program_counter = MrvGetWord(0x00FFFC);
  Registers.direct_page = 0;
  Registers.data_bank = 0;
  Registers.stack_pointer = 0x01FF;
  Registers.index_x &= 0x00FF;
  Registers.index_y &= 0x00FF;
  ICPU.program_bank_shifted = 0;
  ICPU.data_bank_shifted = 0;
  Registers.processor_status = 0x0134;  // E, M, X and I

  CPU.run_flags &= CPU_FLAG_STOPPED;
  CPU.branch_skip_pending = 0;
  CPU.nmi_raised = 0;
  CPU.irq_sources = 0;
  CPU.in_wai = 0;
  CPU.in_dma = 0;
  CPU.next_event_kind = EVENT_HBLANK_START;
  CPU.next_event = Settings.hblank_start_cycle;
  CPU.cycles = 0;
  CPU.scanline = 0;
  CPU.idle_skip_counter = 0;
  CPU.pc_ptr = nullptr;
  CPU.pc_bank_base = 0;
  CPU.opcode_start = nullptr;
  CPU.idle_poll_ptr = nullptr;
  CPU.fetch_cycles = 8;
  CPU.fetch_cycles_word = 16;
  CPU.fastrom_cycles = 8;
  CPU.sram_save_countdown = 0;
  CPU.sram_dirty = 0;
  CPU.brk_seen = 0;
  CPU.nmi_countdown = 0;
  CPU.irq_countdown = 0;

  MrvSetPCBase(Registers.program_counter);

  ICPU.opcode_table = MrvOpcodesM1X1;
  ICPU.cpu_running = 1;
  MrvUnpackStatus(Registers.processor_status);

  MrvReloadLive();
}

// The memories both resets clear (absent only before CMemory::Init has succeeded).
static void ClearImageAndVram() {
  if (Memory.register_image) std::memset(Memory.register_image, 0, 0x8000);
  if (Memory.vram) std::memset(Memory.vram, 0, CMemory::VRAM_SIZE);
}

void MrvReset() {
  if (Settings.has_superfx) MrvResetSuperFX();
  ClearImageAndVram();
  if (Memory.work_ram) std::memset(Memory.work_ram, 0x55, CMemory::WORK_RAM_SIZE);
  if (Settings.has_spc7110) MrvSpc7110Reset();
  MrvResetCPU();
  MrvResetPPU();
  MrvResetSRTC();
  if (Settings.has_sdd1) MrvResetSDD1();
  MrvResetDMA();
  MrvResetAPU();
  MrvResetDSP1();
  MrvSA1Init();
  if (Settings.has_c4) MrvInitC4();
  MrvInitCheatData();
  // After the register-image clear, so the OBC1 state bytes survive.
  if (Settings.has_obc1) ResetOBC1();
  UnpauseAfterReset();
}

void MrvSoftReset() {
  if (Settings.has_superfx) MrvResetSuperFX();
  ClearImageAndVram();
  if (Settings.has_spc7110) MrvSpc7110Reset();
  MrvResetCPU();
  MrvSoftResetPPU();
  MrvResetSRTC();
  if (Settings.has_sdd1) MrvResetSDD1();
  MrvResetDMA();
  MrvResetAPU();
  MrvResetDSP1();
  if (Settings.has_obc1) ResetOBC1();
  MrvSA1Init();
  if (Settings.has_c4) MrvInitC4();
  MrvInitCheatData();
  UnpauseAfterReset();
}
