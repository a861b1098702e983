// Scan-line events: line geometry, the frame's picture, V-blank and joypad lines, HDMA lines,
// the H- and V-timer IRQs and the IRQ line itself.
#include <gtest/gtest.h>

#include "core/cpu.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "tests/support/timing_rig.h"
#include "tools/headless/headless.h"

namespace {

using mrvtest::TimingRig;

class EventsTest : public TimingRig {};

TEST_F(EventsTest, EachLineHasHBlankStartAndLineEndAndTheFrameWraps) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    Settings.pal = pal;
    CPU.scanline = 0;
    CPU.cycles = 0;
    CPU.next_event = Settings.hblank_start_cycle;
    CPU.next_event_kind = EVENT_HBLANK_START;
    CPU.run_flags = 0;
    CPU.idle_skip_counter = 0;
    const auto events = StepEventsToFrameEnd();
    const uint32 lines = pal ? 312 : 262;
    ASSERT_EQ(events.size(), 2u * lines);
    for (uint32 i = 0; i < events.size(); i++) {
      EXPECT_EQ(events[i].scanline, i / 2);
      EXPECT_EQ(events[i].kind, i % 2 ? EVENT_HBLANK_END : EVENT_HBLANK_START);
      EXPECT_EQ(events[i].position, i % 2 ? 1368 : 1024);
    }
    EXPECT_EQ(CPU.scanline, 0u);
    EXPECT_TRUE(CPU.run_flags & CPU_FLAG_SCAN_KEYS);
    EXPECT_EQ(CPU.cycles, 0);
    EXPECT_EQ(CPU.idle_skip_counter, 2u * lines);
  }
}

TEST_F(EventsTest, LineEndStopsAtTheLastLineWhenTheStandardChangesMidFrame) {
  Settings.pal = 1;
  CPU.scanline = 300;
  Settings.pal = 0;
  CPU.next_event_kind = EVENT_HBLANK_END;
  CPU.cycles = CPU.next_event = Settings.cycles_per_line;
  MrvDoHBlankProcessing();
  EXPECT_EQ(CPU.scanline, 0u);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_SCAN_KEYS);
}

// What happened at the end of each line of one frame.
struct LineRecord {
  int32 current_line = -1;  // IPPU.current_line after the line end
  uint8 status_4210 = 0;
  bool nmi = false;
  uint32 pad0 = 0;
  bool hdma = false;        // HDMA charged cycles at this line's H-blank start
};

std::vector<LineRecord> RunFrame() {
  std::vector<LineRecord> lines(262);
  CPU.run_flags &= ~CPU_FLAG_SCAN_KEYS;
  for (int guard = 0; guard < 2000; guard++) {
    const uint32 line = CPU.scanline;
    const uint8 kind = CPU.next_event_kind;
    CPU.cycles = CPU.next_event;
    MrvDoHBlankProcessing();
    if (kind == EVENT_HBLANK_START) {
      lines[line].hdma = CPU.cycles > 1024;
      CPU.cycles = 1024;
    }
    if (kind == EVENT_HBLANK_END) {
      LineRecord &r = lines[CPU.scanline];
      r.current_line = IPPU.current_line;
      r.status_4210 = Memory.register_image[0x4210];
      r.nmi = CPU.run_flags & CPU_FLAG_NMI;
      r.pad0 = IPPU.pad_words[0];
      if (CPU.run_flags & CPU_FLAG_SCAN_KEYS) break;
    }
  }
  return lines;
}

// A channel 0 HDMA that writes one byte to $2121 on every line of the frame.
void HdmaEveryLine() {
  static const uint8 table[] = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  // 0xFF: 127 lines, one byte each line; three such entries cover every line.
  uint8 *t = Memory.work_ram + 0x1000;
  for (int e = 0; e < 3; e++) {
    t[e * 128] = 0xFF;
    for (int k = 1; k < 128; k++) t[e * 128 + k] = table[k % 32];
  }
  t[3 * 128] = 0;
  DMA[0].a_bank = 0x7E;
  DMA[0].a_address = 0x1000;
  DMA[0].b_address = 0x21;
  DMA[0].transfer_mode = 0;
  DMA[0].hdma_indirect = 0;
  Memory.register_image[0x420C] = 0x01;
}

TEST_F(EventsTest, PictureVBlankJoypadAndHdmaLines) {
  for (uint16 height : {224, 239}) {
    SCOPED_TRACE(height);
    MrvReset();
    IAPU.executing = 0;
    headless::PadScript script;
    std::string error;
    ASSERT_TRUE(headless::ParsePadScript("0:A", &script, &error)) << error;
    headless::SetPadScript(0, script);
    Memory.register_image[0x4200] = 0x81;  // NMI and joypad auto-read on
    Memory.register_image[0x4016] = 0;
    HdmaEveryLine();

    // Run to the first frame wrap, so the frame below starts with its HDMA loaded.
    RunFrame();
    PPU.screen_height = height;
    IPPU.pad_words[0] = 0;
    const auto lines = RunFrame();
    ASSERT_EQ(CPU.scanline, 0u);

    for (uint32 l = 1; l <= height; l++) EXPECT_EQ(lines[l].current_line, int32(l)) << l;
    // V-blank and the NMI start on the first line after the picture; line 1 ends both.
    for (uint32 l = 0; l < 262; l++) {
      const bool vblank = l == 0 || l >= height + 1u;
      EXPECT_EQ(lines[l].status_4210, vblank ? 0x80 : 0x00) << l;
      EXPECT_EQ(lines[l].nmi, vblank) << l;
      // Joypads are read two lines after V-blank starts (line 0 is the frame's last end).
      EXPECT_EQ(lines[l].pad0 & 0xFFFF, l >= height + 3u || l == 0 ? 0x80u : 0u) << l;
      // HDMA on lines 0 to the picture height.
      EXPECT_EQ(lines[l].hdma, l <= height) << l;
    }
    headless::ClearPadScripts();
  }
}

TEST_F(EventsTest, NmiOffAtVBlankRaisesNone) {
  Memory.register_image[0x4200] = 0x00;
  const auto lines = RunFrame();
  for (const auto &l : lines) EXPECT_FALSE(l.nmi);
  EXPECT_EQ(CPU.nmi_raised, 0);
}

TEST_F(EventsTest, HTimerPositionsInCycles) {
  PPU.h_irq_enabled = 1;
  const struct {
    uint16 position;
    int16 cycle;
  } cases[] = {{0, 0}, {100, 400}, {255, 1020}, {256, 1023}, {341, 1364}, {342, 1367}, {400, 1600}};
  for (const auto &c : cases) {
    PPU.irq_h_position = c.position;
    MrvUpdateHTimer();
    EXPECT_EQ(PPU.h_irq_cycle, c.cycle) << c.position;
  }
  // Switched off: nothing is recomputed.
  PPU.h_irq_enabled = 0;
  PPU.irq_h_position = 100;
  MrvUpdateHTimer();
  EXPECT_EQ(PPU.h_irq_cycle, 1600);
}

// Events of one line from cycle 0, after a line end.
std::vector<TimingRig::Event> StepLine() {
  std::vector<TimingRig::Event> events;
  const uint32 line = CPU.scanline;
  while (CPU.scanline == line && events.size() < 10) {
    CPU.cycles = CPU.next_event;
    events.push_back({CPU.scanline, CPU.next_event, CPU.next_event_kind});
    MrvDoHBlankProcessing();
  }
  return events;
}

void ToLineStart(uint32 line) {
  CPU.scanline = line - 1;
  CPU.next_event_kind = EVENT_HBLANK_END;
  CPU.cycles = CPU.next_event = Settings.cycles_per_line;
  MrvDoHBlankProcessing();
}

TEST_F(EventsTest, HTimerFiresOncePerLineAtItsPosition) {
  const struct {
    uint16 position;
    int32 cycle;
    uint8 kind;
    size_t index;  // place among the line's events
  } cases[] = {{0, 0, EVENT_HTIMER_BEFORE_HBLANK, 0},
               {100, 400, EVENT_HTIMER_BEFORE_HBLANK, 0},
               {256, 1023, EVENT_HTIMER_BEFORE_HBLANK, 0},
               {300, 1200, EVENT_HTIMER_AFTER_HBLANK, 1},
               {342, 1367, EVENT_HTIMER_AFTER_HBLANK, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.position);
    PPU.h_irq_enabled = 1;
    PPU.v_irq_enabled = 0;
    PPU.irq_h_position = c.position;
    MrvUpdateHTimer();
    ToLineStart(20);
    CPU.irq_sources = 0;
    CPU.run_flags = 0;
    const auto events = StepLine();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[c.index].position, c.cycle);
    EXPECT_EQ(events[c.index].kind, c.kind);
    EXPECT_EQ(events[2].kind, EVENT_HBLANK_END);
    EXPECT_EQ(CPU.irq_sources, IRQ_SOURCE_HTIMER);
    EXPECT_TRUE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
  }
}

TEST_F(EventsTest, HAndVTimerTogetherFireOnlyOnTheirLine) {
  PPU.h_irq_enabled = 1;
  PPU.v_irq_enabled = 1;
  PPU.irq_v_position = 50;
  PPU.irq_h_position = 0;
  MrvUpdateHTimer();
  for (uint32 line : {49u, 50u, 51u}) {
    SCOPED_TRACE(line);
    ToLineStart(line);
    // No line-start V-timer IRQ while the H-timer is on.
    EXPECT_EQ(CPU.irq_sources, 0);
    const auto events = StepLine();
    EXPECT_EQ(events.size(), line == 50 ? 3u : 2u);
    EXPECT_EQ(CPU.irq_sources, line == 50 ? IRQ_SOURCE_HTIMER : 0);
    CPU.irq_sources = 0;
  }
}

TEST_F(EventsTest, VTimerAloneFiresAtTheStartOfItsLine) {
  PPU.v_irq_enabled = 1;
  PPU.irq_v_position = 100;
  ToLineStart(99);
  EXPECT_EQ(CPU.irq_sources, 0);
  ToLineStart(100);
  EXPECT_EQ(CPU.irq_sources, IRQ_SOURCE_VTIMER);
  EXPECT_EQ(CPU.irq_countdown, 3);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
}

TEST_F(EventsTest, HTimerPositionAlreadyPassedWaitsForTheNextLine) {
  ToLineStart(30);
  CPU.irq_sources = 0;
  CPU.cycles = 500;  // mid-line, H-blank start pending
  PPU.h_irq_enabled = 1;
  PPU.irq_h_position = 100;  // cycle 400
  MrvUpdateHTimer();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_START);
  EXPECT_EQ(CPU.next_event, 1024);
  StepLine();
  EXPECT_EQ(CPU.irq_sources, 0) << "fired on the line it was written on";
  const auto next = StepLine();
  ASSERT_EQ(next.size(), 3u);
  EXPECT_EQ(next[0].position, 400);
  EXPECT_EQ(CPU.irq_sources, IRQ_SOURCE_HTIMER);
}

TEST_F(EventsTest, MovingAPendingHTimerWithdrawsOrReplacesIt) {
  ToLineStart(30);
  PPU.h_irq_enabled = 1;
  PPU.irq_h_position = 200;  // cycle 800
  MrvUpdateHTimer();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HTIMER_BEFORE_HBLANK);
  EXPECT_EQ(CPU.next_event, 800);

  // Moved behind the current cycle: withdrawn.
  CPU.cycles = 700;
  PPU.irq_h_position = 150;  // cycle 600
  MrvUpdateHTimer();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_START);
  EXPECT_EQ(CPU.next_event, 1024);

  // Past H-blank start while H-blank start is next: picked up after it.
  PPU.irq_h_position = 300;  // cycle 1200
  MrvUpdateHTimer();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_START);
  CPU.cycles = 1024;
  MrvDoHBlankProcessing();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HTIMER_AFTER_HBLANK);
  EXPECT_EQ(CPU.next_event, 1200);

  // Beyond the line length while the line end is next: becomes the next event itself.
  CPU.cycles = 1100;
  CPU.next_event_kind = EVENT_HBLANK_END;
  CPU.next_event = 1368;
  PPU.irq_h_position = 400;  // cycle 1600
  MrvUpdateHTimer();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HTIMER_AFTER_HBLANK);
  EXPECT_EQ(CPU.next_event, 1600);
  // After it the line end follows at once and the surplus carries into the next line.
  CPU.cycles = 1600;
  MrvDoHBlankProcessing();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_END);
  MrvDoHBlankProcessing();
  EXPECT_EQ(CPU.cycles, 1600 - 1368);
  EXPECT_EQ(CPU.scanline, 31u);
  // Rescheduling never places the H-timer at or past the line length.
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_START);
}

TEST_F(EventsTest, SetIrqEndsAWaitAndClearIrqDropsTheLine) {
  uint8 code[4] = {0xCB, 0xEA, 0xEA, 0xEA};
  CPU.in_wai = 1;
  CPU.pc_ptr = code;
  MrvSetIRQ(IRQ_SOURCE_SA1 | IRQ_SOURCE_VTIMER);
  EXPECT_EQ(CPU.in_wai, 0);
  EXPECT_EQ(CPU.irq_countdown, 0);
  EXPECT_EQ(CPU.pc_ptr, code + 1);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);

  MrvSetIRQ(IRQ_SOURCE_HTIMER);  // not waiting: a fresh countdown, the PC stays
  EXPECT_EQ(CPU.irq_countdown, 3);
  EXPECT_EQ(CPU.pc_ptr, code + 1);

  MrvClearIRQ(IRQ_SOURCE_SA1 | IRQ_SOURCE_HTIMER);
  EXPECT_EQ(CPU.irq_sources, IRQ_SOURCE_VTIMER);
  EXPECT_TRUE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
  MrvClearIRQ(IRQ_SOURCE_VTIMER);
  EXPECT_FALSE(CPU.run_flags & CPU_FLAG_IRQ_PENDING);
}

TEST_F(EventsTest, VBlankReloadsTheOamAddress) {
  const struct {
    uint8 rotation;
    uint16 reload;
    uint8 first_sprite;
  } cases[] = {{0, 0x1A3, 0}, {1, 0x1A3, 0x51}, {1, 0x0FE, 0x7F}};
  for (const auto &c : cases) {
    PPU.oam_priority_rotation = c.rotation;
    PPU.oam_address_reload = c.reload;
    PPU.oam_address = 0;
    PPU.oam_byte_flip = 1;
    Memory.register_image[0x2100] = 0x0F;
    ToLineStart(PPU.screen_height + 1);
    EXPECT_EQ(PPU.forced_blank, 0);
    EXPECT_EQ(PPU.oam_address, c.reload);
    EXPECT_EQ(PPU.oam_byte_flip, 0);
    EXPECT_EQ(PPU.first_sprite, c.first_sprite);
  }
  // Forced blank keeps the address.
  Memory.register_image[0x2100] = 0x80;
  PPU.oam_address = 5;
  ToLineStart(PPU.screen_height + 1);
  EXPECT_EQ(PPU.forced_blank, 1);
  EXPECT_EQ(PPU.oam_address, 5);
}

TEST_F(EventsTest, LineEndsTickTheSoundTimers) {
  // Timer 2: four ticks a line, the remainder carried; timers 0 and 1: one tick every two lines.
  APU.timer_on[0] = APU.timer_on[2] = 1;
  APU.timer_target[2] = 3;
  APU.timer_target[0] = 1;
  APU.timer_ticks[0] = APU.timer_ticks[2] = 0;
  IAPU.ram[0xFD] = IAPU.ram[0xFF] = 0;
  const uint8 expect_ff[] = {1, 2, 4, 5, 6, 8};
  for (int i = 0; i < 6; i++) {
    ToLineStart(11 + i);
    EXPECT_EQ(IAPU.ram[0xFF], expect_ff[i]) << i;
    EXPECT_EQ(IAPU.ram[0xFD], i / 2 + 1) << i;  // ticks on the odd lines 11, 13, 15
  }
  EXPECT_EQ(IAPU.executing, 1) << "a tick wakes the sound CPU";

  // A target of 0 (only a damaged saved state can hold one) still lets the line end finish.
  APU.timer_target[2] = 0;
  ToLineStart(20);
  EXPECT_EQ(CPU.scanline, 20u);
}

}  // namespace
