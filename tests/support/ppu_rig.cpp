/*
 * Sets up the emulator's memory, display and PPU from default settings for each test, and fakes or
 * checks pending lines through two IPPU counters.
 */
#include "tests/support/ppu_rig.h"

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

namespace mrvtest {

void PpuRig::SetUp() {
  MrvDefaultSettings();
  SNESGameFixes = GameFixFlags{};
  CPU = CpuState{};
  ASSERT_TRUE(Memory.Init());
  MrvSetRenderPixelFormat(0);
  MrvInitDisplay();
  ASSERT_TRUE(MrvGraphicsInit());
  MrvResetPPU();
}

void PpuRig::TearDown() {
  MrvGraphicsDeinit();
  Memory.Deinit();
}

void PpuRig::PendLine() {
  IPPU.previous_line = 0;
  IPPU.current_line = 1;
}

bool PpuRig::Flushed() { return IPPU.previous_line == IPPU.current_line; }

uint8 &PpuRig::Reg(uint16 address) { return Memory.register_image[address]; }

}  // namespace mrvtest
