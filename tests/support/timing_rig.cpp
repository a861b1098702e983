/*
 * Builds a bare machine around one code buffer and lets tests watch the frame loop, instruction by
 * instruction or event by event. The log, hook and limit are file-wide globals, since the opcode
 * handler is a plain function with no object to reach, and SetUp resets them for each test.
 * UseLoggingInstructions comes after SetUp and points every opcode at that handler, which logs,
 * acts and runs the hook.
 */
#include "tests/support/timing_rig.h"

#include <cstring>

#include "core/cpu.h"
#include "core/cpu_instructions.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/memmap_fixes.h"
#include "core/ppu.h"
#include "gfx/gfx.h"
#include "sound/apu.h"
#include "tests/support/memory_map.h"

namespace mrvtest {

namespace {

uint8 g_code[0x8000];
std::vector<LoggedInstruction> g_log;
size_t g_limit = 0;
void (*g_hook)(size_t) = nullptr;
CpuOpcode g_table[256];

void LoggingInstruction() {
  const uint8 op = *CPU.opcode_start;
  LoggedInstruction e;
  e.pc = MrvPCOf(CPU.opcode_start);
  e.opcode = op;
  e.s = Registers.stack_pointer;
  e.p = LiveCPU.p;
  e.scanline = CPU.scanline;
  e.cycles = LiveCPU.cycles;
  g_log.push_back(e);
  switch (op) {
    case 0x58:
      LiveCPU.p &= ~IRQ_FLAG;
      break;
    case 0x78:
      LiveCPU.p |= IRQ_FLAG;
      break;
    case 0xCB:
      CPU.in_wai = 1;
      // Steps back onto the WAI so it is fetched again until an interrupt ends the wait.
      LiveCPU.pc--;
      break;
    default:
      break;
  }
  LiveCPU.cycles += 6;
  // The code buffer has no guard past its end: start over at the reset vector well before it.
  if (MrvPCOf(LiveCPU.pc) >= 0xFFC0) LiveCPU.pc = g_code + (TimingRig::kResetVector - 0x8000);
  if (g_hook) {
    // The hook works on the global CPU state, so the live registers are written out first and read
    // back afterwards, or its changes would be lost.
    MrvPublishLive();
    g_hook(g_log.size() - 1);
    MrvReloadLive();
  }
  if (g_log.size() >= g_limit) CPU.run_flags |= CPU_FLAG_SCAN_KEYS;
}

}  // namespace

uint8 *TimingRig::Code() { return g_code; }

void TimingRig::SetUp() {
  MrvDefaultSettings();
  SNESGameFixes = GameFixFlags{};
  ASSERT_TRUE(FreshMemory());
  MrvSetRenderPixelFormat(0);
  MrvInitDisplay();
  ASSERT_TRUE(MrvGraphicsInit());
  ASSERT_TRUE(MrvInitAPU());

  // Work RAM, the register areas and the code buffer.
  MapHost(0x00, 0x0000, 0x1FFF, Memory.work_ram, 0, 8, 1);
  MapCodeBlocks(0x00, 0x2000, 0x3FFF, MAPCODE_PPU);
  MapCodeBlocks(0x00, 0x4000, 0x5FFF, MAPCODE_CPU);
  MapHost(0x7E, 0x0000, 0xFFFF, Memory.work_ram, 0, 8, 1);
  MapHost(0x7F, 0x0000, 0xFFFF, Memory.work_ram + 0x10000, 0, 8, 1);
  std::memset(g_code, 0xEA, sizeof(g_code));
  auto vector = [](uint16 at, uint16 to) {
    // Low byte first: 0x9000 for 0xFFFA stores 0x00 at g_code[0x7FFA] and 0x90 at g_code[0x7FFB].
    g_code[at - 0x8000] = static_cast<uint8>(to);
    g_code[at - 0x8000 + 1] = static_cast<uint8>(to >> 8);
  };
  vector(0xFFFC, kResetVector);
  vector(0xFFFA, kNmiHandler);
  vector(0xFFEA, kNmiHandler);
  vector(0xFFFE, kIrqHandler);
  vector(0xFFEE, kIrqHandler);
  MapHost(0x00, 0x8000, 0xFFFF, g_code, -0x8000, 8, 0, 1);

  // Master cycles per sound-CPU cycle, as the cartridge loader sets it before its reset.
  IAPU.cycle_scale = 21;
  // Needs the map and vectors above, since the reset fetches its start address through them.
  MrvReset();
  IAPU.executing = 0;
  g_log.clear();
  g_hook = nullptr;
  g_limit = 0;
}

void TimingRig::TearDown() {
  g_hook = nullptr;
  MrvGraphicsDeinit();
  MrvDeinitAPU();
  Memory.Deinit();
}

void TimingRig::UseLoggingInstructions(size_t limit) {
  for (auto &h : g_table) h = LoggingInstruction;
  ICPU.opcode_table = g_table;
  g_limit = limit;
  g_log.clear();
  g_log.reserve(limit);
}

const std::vector<LoggedInstruction> &TimingRig::Log() { return g_log; }

void TimingRig::OnInstruction(void (*hook)(size_t n)) { g_hook = hook; }

void TimingRig::NoEvents() {
  CPU.next_event = 0x40000000;
  CPU.next_event_kind = 0xFF;
}

std::vector<TimingRig::Event> TimingRig::StepEventsToFrameEnd(size_t max_events) {
  std::vector<Event> events;
  while (events.size() < max_events) {
    // Jumps the clock straight to the event, so no instructions run in between.
    CPU.cycles = CPU.next_event;
    events.push_back({CPU.scanline, CPU.next_event, CPU.next_event_kind});
    MrvDoHBlankProcessing();
    // A flag left set by an earlier frame would stop the loop after one event, so callers clear it
    // first.
    if (CPU.run_flags & CPU_FLAG_SCAN_KEYS) break;
  }
  return events;
}

}  // namespace mrvtest
