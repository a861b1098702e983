// General DMA and HDMA: counts, register patterns, directions, costs, table formats, the
// register write-back, the reset values, the bounded source runs and the S-DD1 request log.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/sa1.h"
#include "chips/spc7110.h"
#include "core/cpu.h"
#include "core/cpu_loop.h"
#include "core/dma.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "tests/support/memory_map.h"
#include "tests/support/timing_rig.h"

namespace {

using mrvtest::TimingRig;

class DmaTest : public TimingRig {
 protected:
  void SetUp() override {
    TimingRig::SetUp();
    Settings.sound_cpu_enabled = 0;
    NoEvents();
    CPU.cycles = 0;
  }

  static uint8 *Image() { return Memory.register_image; }

  // Channel ch as a $43x0-$43x6 write sequence would leave it.
  static void Setup(int ch, uint8 control, uint8 b, uint8 bank, uint16 address, uint16 count) {
    DmaChannel &d = DMA[ch];
    d.b_to_a = control >> 7;
    d.hdma_indirect = (control >> 6) & 1;
    d.a_decrement = (control >> 4) & 1;
    d.a_fixed = (control >> 3) & 1;
    d.transfer_mode = control & 7;
    d.b_address = b;
    d.a_bank = bank;
    d.a_address = address;
    d.byte_count = count;
    d.indirect_address = count;
  }
};

TEST_F(DmaTest, ResetLeavesEveryChannelAtItsPowerOnValues) {
  for (int x = 0; x < 8; x++) {
    const DmaChannel &d = DMA[x];
    EXPECT_EQ(d.transfer_mode, 7) << "a mode indexes eight-entry tables";
    EXPECT_EQ(d.a_fixed, 1);
    EXPECT_EQ(d.b_to_a, 0);
    EXPECT_EQ(d.a_decrement, 0);
    EXPECT_EQ(d.hdma_indirect, 0);
    EXPECT_EQ(d.a_bank, 0xFF);
    EXPECT_EQ(d.a_address, 0xFFFF);
    EXPECT_EQ(d.table_address, 0xFFFF);
    EXPECT_EQ(d.b_address, 0xFF);
    EXPECT_EQ(d.byte_count, 0xFFFF);
    for (int r = 0; r <= 0xB; r++) EXPECT_EQ(Image()[0x4300 + 16 * x + r], 0xFF);
    EXPECT_EQ(Image()[0x430F + 16 * x], 0xFF);
    EXPECT_NE(Image()[0x430C + 16 * x], 0xFF);
  }
}

TEST_F(DmaTest, CountZeroMovesAWholeBankAndChargesItsCost) {
  for (uint32 i = 0; i < 0x10000; i++) Memory.work_ram[i] = static_cast<uint8>(i * 7 + (i >> 8));
  MrvSetPPU(0x80, 0x2115);  // step after the high byte
  MrvSetPPU(0x00, 0x2116);
  MrvSetPPU(0x00, 0x2117);
  Setup(3, 0x01, 0x18, 0x7E, 0x0000, 0);
  MrvDoDMA(3);
  EXPECT_EQ(CPU.cycles, 8 * 65536 + 8);
  EXPECT_EQ(0, std::memcmp(Memory.vram, Memory.work_ram, 0x10000));
  EXPECT_EQ(DMA[3].byte_count, 0);
  EXPECT_EQ(DMA[3].indirect_address, 0);
  EXPECT_EQ(DMA[3].a_address, 0x0000);
  EXPECT_EQ(Image()[0x4335], 0);
  EXPECT_EQ(Image()[0x4336], 0);
  EXPECT_EQ(CPU.in_dma, 0);
}

TEST_F(DmaTest, EachModeWritesItsRegisterPattern) {
  const uint8 src[4] = {0x11, 0x22, 0x33, 0x44};
  const struct {
    uint8 mode;
    uint16 count;
    uint8 ports[4];  // $2140-$2143 afterwards (0 = not written)
  } cases[] = {
      {0, 4, {0x44, 0, 0, 0}},       {1, 4, {0x33, 0x44, 0, 0}},    {2, 4, {0x44, 0, 0, 0}},
      {3, 4, {0x22, 0x44, 0, 0}},    {4, 4, {0x11, 0x22, 0x33, 0x44}}, {5, 4, {0x33, 0x44, 0, 0}},
      {6, 4, {0, 0, 0, 0}},          {7, 4, {0, 0, 0, 0}},
      {4, 3, {0x11, 0x22, 0x33, 0}},  // stops inside its group
      {1, 3, {0x33, 0x22, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " count " << c.count);
    std::memcpy(Memory.work_ram + 0x100, src, 4);
    std::memset(Image() + 0x2140, 0, 4);
    CPU.cycles = 0;
    Setup(0, c.mode, 0x40, 0x00, 0x0100, c.count);
    MrvDoDMA(0);
    for (int k = 0; k < 4; k++) EXPECT_EQ(Image()[0x2140 + k], c.ports[k]) << k;
    EXPECT_EQ(CPU.cycles, 8 * c.count + 8) << "modes 6 and 7 still cost";
    EXPECT_EQ(DMA[0].a_address, 0x0100 + c.count) << "and still advance";
  }
}

TEST_F(DmaTest, BToAReadsEachModesPatternAndChargesEachWrite) {
  Settings.sound_cpu_enabled = 1;
  const struct {
    uint8 mode;
    uint8 expect[4];
  } cases[] = {{0, {1, 1, 1, 1}}, {1, {1, 2, 1, 2}}, {3, {1, 1, 2, 2}}, {4, {1, 2, 3, 4}},
               {5, {1, 2, 1, 2}}, {6, {0, 0, 0, 0}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.mode));
    const uint8 ports[4] = {1, 2, 3, 4};
    std::memcpy(APU.out_ports, ports, 4);
    std::memset(Memory.work_ram + 0x300, 0, 4);
    CPU.cycles = 0;
    Setup(1, 0x80 | c.mode, 0x40, 0x00, 0x0300, 4);
    MrvDoDMA(1);
    EXPECT_EQ(0, std::memcmp(Memory.work_ram + 0x300, c.expect, 4));
    const bool moves = c.mode != 6;
    EXPECT_EQ(CPU.cycles, moves ? 4 * 8 : 0) << "only the A-bus writes are charged";
    EXPECT_EQ(DMA[1].a_address, moves ? 0x0304 : 0x0300);
  }
}

TEST_F(DmaTest, BToAFromTheWorkRamPortCopiesThroughThePort) {
  for (int i = 0; i < 16; i++) Memory.work_ram[0x1000 + i] = static_cast<uint8>(0xA0 + i);
  PPU.wram_address = 0x1000;
  Setup(2, 0x80, 0x80, 0x00, 0x0200, 16);
  MrvDoDMA(2);
  for (int i = 0; i < 16; i++) EXPECT_EQ(Memory.work_ram[0x200 + i], 0xA0 + i);
  EXPECT_EQ(PPU.wram_address, 0x1010u);
  EXPECT_EQ(CPU.cycles, 16 * 8);
}

TEST_F(DmaTest, WorkRamToWorkRamCopiesNothing) {
  Memory.work_ram[0x2000] = 0x5A;
  PPU.wram_address = 0x4000;
  for (uint8 bank : {0x7E, 0x7F}) {
    Setup(0, 0x00, 0x80, bank, 0x2000, 0x0123);
    MrvDoDMA(0);
    EXPECT_EQ(DMA[0].a_address, 0x2123);
    EXPECT_EQ(Memory.work_ram[0x4000], 0x55);
    EXPECT_EQ(CPU.cycles, 0);
    EXPECT_EQ(Image()[0x4302], 0x23);
    EXPECT_EQ(Image()[0x4303], 0x21);
    EXPECT_EQ(DMA[0].byte_count, 0);
  }
}

TEST_F(DmaTest, ModeOneToVramWritesWordsThenALastLowByte) {
  MrvSetPPU(0x80, 0x2115);
  MrvSetPPU(0x00, 0x2116);
  MrvSetPPU(0x01, 0x2117);  // word $0100
  const uint8 src[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(Memory.work_ram + 0x400, src, 5);
  Setup(0, 0x01, 0x18, 0x00, 0x0400, 5);
  MrvDoDMA(0);
  EXPECT_EQ(0, std::memcmp(Memory.vram + 0x200, src, 5));
  EXPECT_EQ(PPU.vram_address, 0x0102) << "steps after the high bytes only";
  EXPECT_EQ(IPPU.vram_read_fresh, 1);
}

TEST_F(DmaTest, FastPathsForOamCgramAndWorkRam) {
  for (int i = 0; i < 8; i++) Memory.work_ram[0x500 + i] = static_cast<uint8>(0x10 + i);
  // OAM: the port logic, and the byte recorded.
  MrvSetPPU(0x00, 0x2102);
  MrvSetPPU(0x00, 0x2103);
  Setup(0, 0x00, 0x04, 0x00, 0x0500, 8);
  MrvDoDMA(0);
  EXPECT_EQ(0, std::memcmp(PPU.oam, Memory.work_ram + 0x500, 8));
  EXPECT_EQ(PPU.sprite_table[0].y_pos, 0x11);
  EXPECT_EQ(Image()[0x2104], 0x17);
  // CGRAM through $2122.
  MrvSetPPU(0x00, 0x2121);
  Setup(0, 0x00, 0x22, 0x00, 0x0500, 4);
  MrvDoDMA(0);
  EXPECT_EQ(PPU.cgram[0], 0x1110);
  EXPECT_EQ(PPU.cgram[1], 0x1312);
  // WRAM through $2180, stepping down from the source with a decrementing A address.
  PPU.wram_address = 0x1FFFE;
  Setup(0, 0x10, 0x80, 0x00, 0x0503, 4);
  MrvDoDMA(0);
  EXPECT_EQ(Memory.work_ram[0x1FFFE], 0x13);
  EXPECT_EQ(Memory.work_ram[0x1FFFF], 0x12);
  EXPECT_EQ(Memory.work_ram[0x00000], 0x11) << "the port address wraps at 128 KB";
  EXPECT_EQ(Memory.work_ram[0x00001], 0x10);
  EXPECT_EQ(DMA[0].a_address, 0x04FF);
  EXPECT_EQ(Image()[0x2180], 0x10);
  // A fixed A address repeats its byte.
  PPU.wram_address = 0x3000;
  Setup(0, 0x08, 0x80, 0x00, 0x0502, 3);
  MrvDoDMA(0);
  EXPECT_EQ(Memory.work_ram[0x3000], 0x12);
  EXPECT_EQ(Memory.work_ram[0x3002], 0x12);
  EXPECT_EQ(DMA[0].a_address, 0x0502);
}

TEST_F(DmaTest, SourceRunsStayInsideTheirBuffer) {
  // $00:6000-$7FFF shows battery RAM with the -$6000 bias; below it lies the CPU register
  // area, whose host bytes are the register image.
  mrvtest::MapHost(0x00, 0x6000, 0x7FFF, Memory.sram_data, -0x6000);
  Memory.sram_data[0] = 0xA0;
  Memory.sram_data[1] = 0xA1;
  // The CPU register area's host bytes: the register image $2000 below the address.
  Image()[0x1FFF] = 0xB0;
  Image()[0x1FFE] = 0xB1;
  PPU.wram_address = 0x8000;
  Setup(0, 0x10, 0x80, 0x00, 0x6001, 4);  // downward across $6000
  MrvDoDMA(0);
  const uint8 *out = Memory.work_ram + 0x8000;
  EXPECT_EQ(out[0], 0xA1);
  EXPECT_EQ(out[1], 0xA0);
  EXPECT_EQ(out[2], 0xB0);
  EXPECT_EQ(out[3], 0xB1);

  // Upward off the end of the battery RAM window: unmapped, so the open bus.
  mrvtest::MapHost(0x00, 0x6000, 0x6FFF, Memory.sram_data + CMemory::SRAM_SIZE - 0x1000, -0x6000);
  mrvtest::MapCodeBlocks(0x00, 0x7000, 0x7FFF, MAPCODE_NONE);
  Memory.sram_data[CMemory::SRAM_SIZE - 1] = 0xC0;
  OpenBus = 0xEE;
  PPU.wram_address = 0x9000;
  Setup(0, 0x00, 0x80, 0x00, 0x6FFF, 2);
  MrvDoDMA(0);
  EXPECT_EQ(Memory.work_ram[0x9000], 0xC0);
  EXPECT_EQ(Memory.work_ram[0x9001], 0xEE) << "read past the battery RAM buffer";
}

TEST_F(DmaTest, RepeatedStartWithoutANewCountMovesAWholeBank) {
  Setup(0, 0x00, 0x80, 0x00, 0x0000, 4);
  PPU.wram_address = 0x10000;
  MrvDoDMA(0);
  CPU.cycles = 0;
  MrvDoDMA(0);
  EXPECT_EQ(CPU.cycles, 8 * 65536 + 8);
}

TEST_F(DmaTest, NestedStartIsIgnored) {
  CPU.in_dma = 1;
  Setup(0, 0x00, 0x80, 0x00, 0x0000, 4);
  MrvDoDMA(0);
  EXPECT_EQ(CPU.cycles, 0);
  EXPECT_EQ(DMA[0].byte_count, 4);
  CPU.in_dma = 0;
  MrvDoDMA(8);
  EXPECT_EQ(CPU.cycles, 0);
}

TEST_F(DmaTest, CatchUpRunsTheEventsThatFellDue) {
  CPU.scanline = 10;
  CPU.next_event_kind = EVENT_HBLANK_END;
  CPU.next_event = Settings.cycles_per_line;
  CPU.cycles = 1000;
  Setup(0, 0x00, 0x80, 0x00, 0x0000, 0x1000);  // 32776 cycles
  PPU.wram_address = 0x10000;
  MrvDoDMA(0);
  EXPECT_LE(CPU.cycles, CPU.next_event);
  EXPECT_EQ(CPU.scanline, 10u + (1000 + 0x8008) / 1368);
}

// ---- HDMA ----

class HdmaTest : public DmaTest {
 protected:
  // Runs one HDMA line for the running channels; returns the $2140/$2141 bytes it wrote
  // (0 where nothing was written).
  static uint16 Line() {
    Image()[0x2140] = 0;
    Image()[0x2141] = 0;
    IPPU.hdma_channels = MrvDoHDMA(IPPU.hdma_channels);
    return static_cast<uint16>(Image()[0x2140] | (Image()[0x2141] << 8));
  }
};

TEST_F(HdmaTest, DirectTableLineBytes) {
  const uint8 table[] = {0x81, 0xA1, 0x01, 0xB1, 0x80, 0xC1, 0x02, 0xD1, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  Setup(0, 0x00, 0x40, 0x7E, 0x3000, 0);
  Image()[0x420C] = 0x01;
  MrvStartHDMA();
  EXPECT_EQ(IPPU.hdma_channels, 0x01);
  EXPECT_EQ(DMA[0].table_address, 0x3000);

  EXPECT_EQ(Line(), 0xA1);  // $81: every line, one line
  EXPECT_EQ(Line(), 0xB1);  // $01: once, one line
  EXPECT_EQ(Line(), 0xC1);  // $80: once, held for 128 lines
  for (int l = 1; l < 128; l++) ASSERT_EQ(Line(), 0) << l;
  EXPECT_EQ(Line(), 0xD1);
  EXPECT_EQ(Line(), 0);
  EXPECT_EQ(IPPU.hdma_channels, 0x01);
  EXPECT_EQ(Line(), 0);
  EXPECT_EQ(IPPU.hdma_channels, 0x00) << "a line byte of 0 ends the channel";
  EXPECT_EQ(DMA[0].table_address, 0x3008);
}

TEST_F(HdmaTest, RepeatEntryTransfersEveryLineAndCosts) {
  const uint8 table[] = {0x83, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  Setup(0, 0x01, 0x40, 0x7E, 0x3000, 0);  // mode 1: two bytes a line
  Image()[0x420C] = 0x01;
  MrvStartHDMA();
  CPU.cycles = 0;
  EXPECT_EQ(Line(), 0x0201);
  EXPECT_EQ(CPU.cycles, 8 + 16) << "line byte read, then 8 per byte";
  CPU.cycles = 0;
  EXPECT_EQ(Line(), 0x0403);
  EXPECT_EQ(CPU.cycles, 16);
  EXPECT_EQ(Line(), 0x0605);
  EXPECT_EQ(Line(), 0);
  EXPECT_EQ(IPPU.hdma_channels, 0);
}

TEST_F(HdmaTest, IndirectTableAndTheWriteBack) {
  const uint8 table[] = {0x82, 0x00, 0x40, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  const uint8 data[] = {0x11, 0x22, 0x33, 0x44};
  std::memcpy(Memory.work_ram + 0x4000, data, sizeof(data));
  Setup(2, 0x41, 0x40, 0x7E, 0x3000, 0);
  Image()[0x4327] = 0x7E;
  Image()[0x420C] = 0x04;
  MrvStartHDMA();
  CPU.cycles = 0;
  EXPECT_EQ(Line(), 0x2211);
  EXPECT_EQ(CPU.cycles, 8 + 16 + 16) << "line byte, pointer word, two bytes";
  EXPECT_EQ(DMA[2].indirect_bank, 0x7E);
  EXPECT_EQ(Line(), 0x4433);
  EXPECT_EQ(DMA[2].indirect_address, 0x4004);
  EXPECT_EQ(DMA[2].table_address, 0x3003);
  EXPECT_EQ(Line(), 0);
  EXPECT_EQ(IPPU.hdma_channels, 0);
  // The data address is written back to $43x5/$43x6 (with the pointer's advance added).
  EXPECT_EQ(DMA[2].indirect_address, 0x4008);
  EXPECT_EQ(Image()[0x4325], 0x08);
  EXPECT_EQ(Image()[0x4326], 0x40);
}

TEST_F(HdmaTest, VramPortChannelEndsAtOnce) {
  const uint8 table[] = {0x81, 0x12, 0x34};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  Memory.vram[0] = 0;
  Setup(0, 0x00, 0x18, 0x7E, 0x3000, 0);
  Image()[0x420C] = 0x01;
  MrvStartHDMA();
  Line();
  EXPECT_EQ(IPPU.hdma_channels, 0);
  EXPECT_EQ(Memory.vram[0], 0);
  EXPECT_EQ(Memory.vram[1], 0);
}

TEST_F(HdmaTest, DataWithoutHostMemoryStopsTheChannel) {
  mrvtest::MapCodeBlocks(0x40, 0x0000, 0xFFFF, MAPCODE_NONE);
  const uint8 table[] = {0x81, 0x00, 0x10};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  Setup(0, 0x40, 0x40, 0x7E, 0x3000, 0);
  Image()[0x4307] = 0x40;
  Image()[0x420C] = 0x01;
  MrvStartHDMA();
  EXPECT_EQ(Line(), 0);
  EXPECT_EQ(IPPU.hdma_channels, 0);
}

TEST_F(HdmaTest, PowerOnModeSevenSendsFourBytes) {
  MrvResetDMA();
  const uint8 table[] = {0x01, 0x01, 0x02, 0x03, 0x04, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  DMA[0].a_bank = 0x7E;
  DMA[0].a_address = 0x3000;
  DMA[0].b_address = 0x40;
  Image()[0x420C] = 0x01;
  MrvStartHDMA();
  EXPECT_EQ(Line(), 0x0402);  // offsets 0, 0, 1, 1
  EXPECT_EQ(DMA[0].table_address, 0x3005);
}

// A general DMA on a channel whose HDMA runs stops where the HDMA next works on the channel;
// the HDMA then goes on from its own table address and line count.
TEST_F(HdmaTest, HdmaCutsOffAGeneralDmaOnItsChannel) {
  const uint8 table[] = {0x02, 0x11, 0x81, 0x22, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  Setup(1, 0x00, 0x40, 0x7E, 0x3000, 0);
  Image()[0x420C] = 0x02;
  MrvStartHDMA();
  EXPECT_EQ(Line(), 0x11);
  CPU.scanline = 10;
  CPU.cycles = 100;
  CPU.next_event_kind = EVENT_HBLANK_START;
  CPU.next_event = Settings.hblank_start_cycle;

  // A short transfer that ends before the H-blank runs whole.
  Setup(1, 0x00, 0x40, 0x7E, 0x3000, 16);
  DMA[1].table_address = 0x3002;
  MrvStartDMA(0x02);
  EXPECT_EQ(CPU.cycles, 100 + 8 * 16 + 8);
  EXPECT_EQ(DMA[1].byte_count, 0);

  // 65536 bytes: cut off at the H-blank start.
  CPU.cycles = 100;
  Setup(1, 0x00, 0x40, 0x7E, 0x3000, 0);
  DMA[1].table_address = 0x3002;
  DMA[1].indirect_address = 0x3002;
  const uint32 moved = static_cast<uint32>(Settings.hblank_start_cycle - 100 - 8) / 8;
  MrvStartDMA(0x02);
  EXPECT_EQ(CPU.cycles, 100 + 8 * static_cast<int32>(moved) + 8);
  EXPECT_EQ(DMA[1].a_address, 0x3000 + moved);
  EXPECT_EQ(DMA[1].byte_count, 0x10000 - moved) << "the count left";
  EXPECT_EQ(Image()[0x4315] | (Image()[0x4316] << 8), static_cast<int>(0x10000 - moved));
  EXPECT_EQ(DMA[1].table_address, 0x3002);
  EXPECT_EQ(DMA[1].indirect_address, 0x3002);
  EXPECT_EQ(DMA[1].line_count, 1);
  EXPECT_EQ(Line(), 0);     // the rest of the first entry
  EXPECT_EQ(Line(), 0x22);  // the next entry, from the channel's own table address

  // Work RAM to $2180 copies nothing, but its address and count part at the cut alike.
  ASSERT_EQ(IPPU.hdma_channels, 0x02);
  CPU.cycles = 100;
  Setup(1, 0x00, 0x80, 0x7E, 0x3000, 0);
  MrvStartDMA(0x02);
  EXPECT_EQ(DMA[1].a_address, 0x3000 + moved);
  EXPECT_EQ(DMA[1].byte_count, 0x10000 - moved);

  // An SPC7110 stream run moves its stream on by the bytes that moved, not by the whole count.
  Settings.has_spc7110 = 1;
  s7r.reg_4805 = s7r.reg_4806 = 0;
  s7r.entry_stride = 1;
  s7r.stream_pos = 0;
  s7r.reg_4809 = s7r.reg_480A = 0;
  PPU.wram_address = 0x7000;
  Setup(1, 0x00, 0x80, 0x50, 0x0000, 0);
  MrvStartDMA(0x02);
  Settings.has_spc7110 = 0;
  EXPECT_EQ(s7r.stream_pos, moved);
  EXPECT_EQ(s7r.reg_4809 | (s7r.reg_480A << 8), static_cast<int>(0x10000 - moved));
  EXPECT_EQ(DMA[1].byte_count, 0x10000 - moved);
}

// A DMA written just after the line's H-blank start, before that event has run, comes after
// the line's HDMA: it is cut at the next line's, not at once.
TEST_F(HdmaTest, HdmaAlreadyDueDoesNotCutADmaStartedAfterIt) {
  const uint8 table[] = {0x7F, 0x11, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  Setup(1, 0x00, 0x40, 0x7E, 0x3000, 0);
  Image()[0x420C] = 0x02;
  MrvStartHDMA();
  CPU.scanline = 10;
  CPU.cycles = Settings.hblank_start_cycle + 4;
  CPU.next_event_kind = EVENT_HBLANK_START;
  CPU.next_event = Settings.hblank_start_cycle;
  Setup(1, 0x00, 0x40, 0x7E, 0x4000, 0);
  MrvStartDMA(0x02);
  const uint32 moved = static_cast<uint32>(Settings.cycles_per_line - 4 - 8) / 8;
  EXPECT_EQ(DMA[1].byte_count, 0x10000 - moved);
  EXPECT_EQ(DMA[1].a_address, 0x4000 + moved);
}

// Channels of one $420B write run in order; an HDMA that loads a channel's table while an
// earlier channel transfers takes that channel's waiting DMA out.
TEST_F(HdmaTest, FrameStartDropsAWaitingDmaOnAnHdmaChannel) {
  const uint8 table[] = {0x7F, 0x11, 0x00};
  std::memcpy(Memory.work_ram + 0x3000, table, sizeof(table));
  for (uint8 enable : {uint8(0x02), uint8(0x00)}) {
    Image()[0x420C] = enable;
    IPPU.hdma_channels = 0;
    CPU.scanline = 240;  // V-blank, 22 lines before the frame start
    CPU.cycles = 0;
    CPU.next_event_kind = EVENT_HBLANK_START;
    CPU.next_event = Settings.hblank_start_cycle;
    Setup(0, 0x01, 0x18, 0x7E, 0x8000, 0x2800);  // 60 lines: runs past the frame start
    Setup(1, 0x00, 0x40, 0x7E, 0x3000, 16);
    MrvStartDMA(0x03);
    EXPECT_EQ(IPPU.hdma_channels, enable);
    if (enable) {
      EXPECT_EQ(DMA[1].byte_count, 16) << "channel 1 never started";
      EXPECT_EQ(DMA[1].a_address, 0x3000);
    } else {
      EXPECT_EQ(DMA[1].byte_count, 0);
      EXPECT_EQ(DMA[1].a_address, 0x3010);
    }
  }
}

TEST_F(HdmaTest, StartUsesTheEnableRegisterUnlessHdmaIsOff) {
  Image()[0x420C] = 0x81;
  HDMAMemPointers[3] = Memory.work_ram;
  DMA[7].a_address = 0x1234;
  MrvStartHDMA();
  EXPECT_EQ(IPPU.hdma_channels, 0x81);
  EXPECT_EQ(DMA[7].table_address, 0x1234);
  EXPECT_EQ(DMA[7].first_line, 1);
  EXPECT_EQ(DMA[7].line_count, 0);
  EXPECT_EQ(HDMAMemPointers[3], nullptr);
  EXPECT_EQ(IPPU.hdma_started, 1);
  Settings.no_hdma = 1;
  MrvStartHDMA();
  EXPECT_EQ(IPPU.hdma_channels, 0);
}

// ---- S-DD1 ----

TEST_F(DmaTest, SDD1MissingRequestsAreLoggedOnceAndTheLogIsCapped) {
  Settings.has_sdd1 = 1;
  Memory.sdd1_log_count = 0;
  auto request = [](uint16 address, uint16 count) {
    Image()[0x4801] = 0x01;
    Image()[0x4804] = 0x03;
    Setup(0, 0x08, 0x80, 0xC2, address, count);
    PPU.wram_address = 0x10000;
    MrvDoDMA(0);
    EXPECT_EQ(Image()[0x4801], 0) << "cleared after the DMA";
  };
  request(0x1234, 0x0200);
  ASSERT_EQ(Memory.sdd1_log_count, 1u);
  const uint8 expect[8] = {0xC2, 0x12, 0x34, 0x02, 0x00, 0, 0, 0xF3};
  EXPECT_EQ(Memory.sdd1_log[0], expect[0]);
  EXPECT_EQ(Memory.sdd1_log[1], expect[1]);
  EXPECT_EQ(Memory.sdd1_log[2], expect[2]);
  EXPECT_EQ(Memory.sdd1_log[3], expect[3]);
  EXPECT_EQ(Memory.sdd1_log[4], expect[4]);
  EXPECT_EQ(Memory.sdd1_log[7], expect[7]);
  request(0x1234, 0x0200);
  EXPECT_EQ(Memory.sdd1_log_count, 1u) << "the same request is logged once";
  request(0x1236, 0x0200);
  EXPECT_EQ(Memory.sdd1_log_count, 2u);
  request(0x2000, 0);  // 65536 bytes never compare equal
  request(0x2000, 0);
  EXPECT_EQ(Memory.sdd1_log_count, 4u);

  Memory.sdd1_log_count = 1024;
  request(0x3000, 0x10);
  EXPECT_EQ(Memory.sdd1_log_count, 1024u) << "no record past the log, no count either";

  // A DMA that is not an S-DD1 request still clears $4801.
  Image()[0x4801] = 0x01;
  Setup(0, 0x00, 0x80, 0x00, 0x0000, 1);
  MrvDoDMA(0);
  EXPECT_EQ(Image()[0x4801], 0);
}

TEST_F(DmaTest, SDD1RequestFoundInThePackReadsThePackData) {
  Settings.has_sdd1 = 1;
  Memory.sdd1_log_count = 0;
  // Key of $C2:1234 with bank register 3: ((address & $FFFFF) << 4) | 3, little-endian.
  static uint8 index[12] = {0x43, 0x23, 0x21, 0x00, 0x04, 0x00, 0x00, 0x00};
  static uint8 data[8] = {0, 0, 0, 0, 0xD0, 0xD1, 0xD2, 0xD3};
  Memory.sdd1_index = index;
  Memory.sdd1_index_entries = 1;
  Memory.sdd1_data = data;
  Memory.sdd1_data_size = sizeof(data);
  Image()[0x4801] = 0x01;
  Image()[0x4804] = 0x03;
  Setup(0, 0x08, 0x80, 0xC2, 0x1234, 6);  // two bytes more than the pack holds
  PPU.wram_address = 0x6000;
  MrvDoDMA(0);
  const uint8 expect[6] = {0xD0, 0xD1, 0xD2, 0xD3, 0, 0};
  EXPECT_EQ(0, std::memcmp(Memory.work_ram + 0x6000, expect, 6));
  EXPECT_EQ(Memory.sdd1_log_count, 0u);
  EXPECT_EQ(DMA[0].a_address, 0x123A) << "the fixed flag only selects the hook";
  Memory.sdd1_index = nullptr;
  Memory.sdd1_data = nullptr;
  Memory.sdd1_index_entries = 0;
  Memory.sdd1_data_size = 0;
}

TEST_F(DmaTest, SA1CharacterConversionTurnsABitmapIntoTiles) {
  // A 2-bit bitmap one character wide whose pixel x has the value x AND 3.
  mrvtest::MapHost(0x40, 0x0000, 0xFFFF, Memory.sram_data, 0);
  for (int i = 0; i < 16; i++) Memory.sram_data[i] = 0xE4;
  Image()[0x2231] = 0x02;
  SA1.char_conv_state = 1;
  MrvSetPPU(0x80, 0x2115);
  MrvSetPPU(0x00, 0x2116);
  MrvSetPPU(0x00, 0x2117);
  Setup(0, 0x01, 0x18, 0x40, 0x0000, 16);
  MrvDoDMA(0);
  SA1.char_conv_state = 0;
  // Plane 0 holds bit 0 of pixels 0-7 (leftmost in bit 7), plane 1 bit 1.
  for (int r = 0; r < 8; r++) {
    EXPECT_EQ(Memory.vram[2 * r], 0x55) << r;
    EXPECT_EQ(Memory.vram[2 * r + 1], 0x33) << r;
  }
}

TEST_F(DmaTest, SPC7110StreamRunsWrapAndAdvanceTheStream) {
  Settings.has_spc7110 = 1;
  s7r.reg_4805 = 0x01;
  s7r.reg_4806 = 0x00;
  s7r.entry_stride = 1;
  s7r.stream_pos = 0xFFFE;
  s7r.reg_4809 = 0x10;
  s7r.reg_480A = 0x00;
  s7r.stream_buf[0xFFFF] = 0xA0;
  s7r.stream_buf[0x0000] = 0xA1;
  s7r.stream_buf[0x0001] = 0xA2;
  PPU.wram_address = 0x7000;
  Setup(0, 0x00, 0x80, 0x50, 0x0000, 3);
  MrvDoDMA(0);
  Settings.has_spc7110 = 0;
  EXPECT_EQ(Memory.work_ram[0x7000], 0xA0);
  EXPECT_EQ(Memory.work_ram[0x7001], 0xA1);
  EXPECT_EQ(Memory.work_ram[0x7002], 0xA2);
  EXPECT_EQ(s7r.stream_pos, 0x0001u);
  EXPECT_EQ(s7r.reg_4809, 0x0D);
  EXPECT_EQ(DMA[0].a_address, 0x0000) << "the stream does not move the A address";
}

}  // namespace
