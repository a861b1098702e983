// Saved states: the byte layout of the freeze blocks, a save and load in the middle of a
// running cartridge that continues exactly as the uninterrupted run did, and damaged files that
// are refused with the running machine left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpu_instructions.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "chips/fxemu.h"
#include "chips/sa1.h"
#include "chips/spc7110.h"
#include "state/snapshot.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

// ---------------------------------------------------------------------------------------------
// A small walker over the uncompressed file: block names, lengths and data.
// ---------------------------------------------------------------------------------------------

struct Block {
  std::string name;
  int length;
  size_t data;  // offset of the data in the file
};

std::vector<Block> Walk(const std::vector<uint8> &f) {
  std::vector<Block> out;
  size_t pos = 14;
  while (pos + 11 <= f.size()) {
    Block b;
    b.name.assign(reinterpret_cast<const char *>(&f[pos]), 3);
    b.length = std::stoi(std::string(reinterpret_cast<const char *>(&f[pos + 4]), 6));
    b.data = pos + 11;
    out.push_back(b);
    pos = b.data + b.length;
  }
  return out;
}

const Block *Find(const std::vector<Block> &blocks, const std::string &name) {
  for (const Block &b : blocks)
    if (b.name == name) return &b;
  return nullptr;
}

std::string Names(const std::vector<Block> &blocks) {
  std::string s;
  for (const Block &b : blocks) s += b.name + " ";
  return s;
}

uLong Crc(const uint8 *p, size_t n) { return crc32(0L, p, static_cast<uInt>(n)); }

struct MachineCrc {
  uLong wram, vram, sram, aram, frame, regs;
  bool operator==(const MachineCrc &o) const {
    return wram == o.wram && vram == o.vram && sram == o.sram && aram == o.aram &&
           frame == o.frame && regs == o.regs;
  }
};

MachineCrc Capture() {
  MachineCrc c;
  c.wram = Crc(Memory.work_ram, CMemory::WORK_RAM_SIZE);
  c.vram = Crc(Memory.vram, CMemory::VRAM_SIZE);
  c.sram = Crc(SRAM, CMemory::SRAM_SIZE);
  c.aram = IAPU.ram ? Crc(IAPU.ram, 0x10000) : 0;
  const headless::Frame &f = headless::LastFrame();
  c.frame = Crc(reinterpret_cast<const uint8 *>(f.pixels.data()), f.pixels.size() * 2);
  c.regs = Crc(reinterpret_cast<const uint8 *>(&Registers), sizeof Registers);
  return c;
}

void PrintTo(const MachineCrc &c, std::ostream *os) {
  *os << std::hex << "wram " << c.wram << " vram " << c.vram << " sram " << c.sram << " aram "
      << c.aram << " frame " << c.frame << " regs " << c.regs;
}

std::string TempDir() {
  static std::string dir = mrvtest::MakeTempDir();
  return dir;
}

// A generated cartridge, for the tests that need no program of note.
bool LoadGenerated() {
  const std::string path = TempDir() + "/plain.sfc";
  mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
  headless::ResetDefaults();
  std::string error;
  EXPECT_TRUE(headless::LoadCartridge(path, &error)) << error;
  return headless::Loaded();
}

void WriteGz(const std::string &path, const std::vector<uint8> &bytes) {
  mrvtest::WriteGzip(path, bytes);
}

// ---------------------------------------------------------------------------------------------
// Field tables and the packed layout
// ---------------------------------------------------------------------------------------------

TEST(FreezeTables, ScalarsAreBigEndianAndThePaddingIsZero) {
  CpuState cpu{};
  cpu.run_flags = 0x810;
  cpu.cycles = -2;
  std::vector<uint8> block(56, 0xAA);
  MrvPackFreezeTable(SnapCPU, &cpu, block.data());
  EXPECT_EQ(block[0], 0x00);
  EXPECT_EQ(block[1], 0x00);
  EXPECT_EQ(block[2], 0x08);
  EXPECT_EQ(block[3], 0x10);
  // run_flags 4, five bytes, then cycles.
  EXPECT_EQ(block[9], 0xFF);
  EXPECT_EQ(block[12], 0xFE);
  for (int i = 33; i < 56; i++) EXPECT_EQ(block[i], 0) << i;

  Sa1State *sa1 = new Sa1State{};
  sa1->math_result = (int64(1) << 32) + 2;
  std::vector<uint8> sblock(32849);
  MrvPackFreezeTable(SnapSA1, sa1, sblock.data());
  const uint8 expect[8] = {0, 0, 0, 1, 0, 0, 0, 2};
  EXPECT_EQ(std::memcmp(&sblock[15], expect, 8), 0);
  Sa1State *back = new Sa1State{};
  MrvUnpackFreezeTable(SnapSA1, sblock.data(), sblock.size(), back);
  EXPECT_EQ(back->math_result, sa1->math_result);
  delete sa1;
  delete back;
}

TEST(FreezeTables, ProductDirtyTravelsTwiceAndListsAreBigEndian) {
  PpuState *ppu = new PpuState{};
  ppu->product_dirty = 0x5A;
  ppu->cgram[0] = 0x1234;
  ppu->oam[0] = 0x77;
  ppu->oam[543] = 0x88;
  std::vector<uint8> block(2774);
  MrvPackFreezeTable(SnapPPU, ppu, block.data());
  // Layout: ... cgram_read_high, product_dirty, bg_mosaic[4], oam[544], product_dirty,
  // mouse_speed[2] end the packed fields at 2625.
  EXPECT_EQ(block[2625 - 2 - 1 - 544 - 4 - 1], 0x5A);
  EXPECT_EQ(block[2625 - 2 - 1 - 544], 0x77);
  EXPECT_EQ(block[2625 - 2 - 1 - 1], 0x88);
  EXPECT_EQ(block[2625 - 2 - 1], 0x5A);
  // bg_mode..vram_remap_shift = 13 bytes, four layers of 11, cgram_write_high: cgram at 58.
  EXPECT_EQ(block[58], 0x12);
  EXPECT_EQ(block[59], 0x34);
  PpuState *back = new PpuState{};
  MrvUnpackFreezeTable(SnapPPU, block.data(), 100, back);  // a short block: the rest reads 0
  EXPECT_EQ(back->cgram[0], 0x1234);
  EXPECT_EQ(back->product_dirty, 0);
  delete ppu;
  delete back;
}

// ---------------------------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------------------------

class FreezeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoadGenerated()) GTEST_SKIP() << "cartridge did not load";
    headless::RunFrames(5);
  }
  void TearDown() override {
    if (headless::Loaded()) headless::Unload();
  }
};

TEST_F(FreezeFile, BlocksInOrderWithTheirLengths) {
  Settings.sound_cpu_enabled = 1;
  std::vector<uint8> f = MrvFreezeToMemory();
  ASSERT_GE(f.size(), 14u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 14), "#!mirvak:0001\n");
  std::vector<Block> blocks = Walk(f);
  EXPECT_EQ(Names(blocks), "NAM CPU REG PPU DMA VRA RAM SRA FIL APU ARE ARA SOU ");
  const int lengths[] = {0, 56, 16, 2774, 176, 65536, 131072, 131072, 32768, 222, 8, 65536, 1500};
  for (size_t i = 1; i < blocks.size() && i < 13; i++) EXPECT_EQ(blocks[i].length, lengths[i]);
  EXPECT_EQ(blocks[0].length, static_cast<int>(std::strlen(Memory.rom_path)) + 1);
  EXPECT_EQ(blocks.back().data + blocks.back().length, f.size()) << "nothing after the last block";
  // Each block: its packed fields, then zeros to its length.
  const struct { const char *name; int packed; } packed[] = {
      {"CPU", 33}, {"REG", 16}, {"PPU", 2625}, {"DMA", 152}, {"APU", 221}, {"ARE", 7}, {"SOU", 984}};
  for (const auto &b : packed) {
    const Block *block = Find(blocks, b.name);
    ASSERT_NE(block, nullptr) << b.name;
    for (int i = b.packed; i < block->length; i++) ASSERT_EQ(f[block->data + i], 0) << b.name << " " << i;
  }

  Settings.sound_cpu_enabled = 0;
  blocks = Walk(MrvFreezeToMemory());
  EXPECT_EQ(blocks.back().name, "FIL") << "no sound blocks with the sound CPU off";
}

TEST_F(FreezeFile, ChipBlocksFollowTheCartridge) {
  Settings.sound_cpu_enabled = 0;
  Settings.has_sa1 = 1;
  Settings.has_spc7110 = 1;
  Settings.has_spc7110_rtc = 1;
  s7r.stream_pos = 0x1234;
  rtc_f9.reg_index = 5;
  std::vector<uint8> f = MrvFreezeToMemory();
  std::vector<Block> blocks = Walk(f);
  EXPECT_EQ(Names(blocks), "NAM CPU REG PPU DMA VRA RAM SRA FIL SA1 SAR SP7 RTC ");
  const int chip_lengths[] = {32849, 16, 65596, 24};
  for (size_t i = 9; i < blocks.size() && i < 13; i++)
    EXPECT_EQ(blocks[i].length, chip_lengths[i - 9]) << blocks[i].name;
  const Block *sa1 = Find(blocks, "SA1");
  for (int i = 24; i < 32849; i++) ASSERT_EQ(f[sa1->data + i], 0) << i;
  Settings.has_sa1 = 0;
  f = MrvFreezeToMemory();
  blocks = Walk(f);

  s7r.stream_pos = 0;
  ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(s7r.stream_pos, 0x1234u);
  EXPECT_EQ(rtc_f9.reg_index, 5);
  // A clock register index outside the nibbles reads as none.
  const size_t rtc = Find(blocks, "RTC")->data;
  f[rtc + 16] = 0x7F;
  ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(rtc_f9.reg_index, -1);

  // Without its chip blocks a file does not load on such a cartridge, and nothing changes.
  Settings.has_spc7110 = 0;
  Settings.has_spc7110_rtc = 0;
  const std::vector<uint8> plain = MrvFreezeToMemory();
  Settings.has_spc7110 = 1;
  Memory.work_ram[3] ^= 0xFF;
  const MachineCrc before = Capture();
  EXPECT_EQ(MrvUnfreezeFromMemory(plain.data(), plain.size()), -1);
  EXPECT_EQ(Capture(), before);
  Settings.has_spc7110 = 0;
}

TEST_F(FreezeFile, EmptyPathGivesAOneByteName) {
  char saved[1024];
  std::memcpy(saved, Memory.rom_path, sizeof saved);
  Memory.rom_path[0] = 0;
  std::vector<uint8> f = MrvFreezeToMemory();
  std::memcpy(Memory.rom_path, saved, sizeof saved);
  EXPECT_EQ(std::string(f.begin() + 14, f.begin() + 26), std::string("NAM:000001:\0", 12));
}

TEST_F(FreezeFile, SaveThenLoadRestoresAndRestartsTheCPU) {
  std::vector<uint8> f = MrvFreezeToMemory();
  const MachineCrc before = Capture();
  headless::RunFrames(3);
  Memory.work_ram[5] ^= 0xFF;
  ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
  const MachineCrc after = Capture();
  EXPECT_EQ(after.wram, before.wram);
  EXPECT_EQ(after.vram, before.vram);
  EXPECT_EQ(after.regs, before.regs);
  EXPECT_EQ(ICPU.opcode_table, MrvOpcodeTableFor(Registers.processor_status));
  EXPECT_EQ(MrvPCOf(CPU.pc_ptr), Registers.program_counter);
}

TEST_F(FreezeFile, OpcodeTableFollowsEAndMX) {
  struct Case {
    uint16 p;
    const CpuOpcode *table;
  } cases[] = {{0x30, MrvOpcodesM1X1}, {0x20, MrvOpcodesM1X0}, {0x10, MrvOpcodesM0X1},
               {0x00, MrvOpcodesM0X0}, {0x100, MrvOpcodesM1X1}};
  for (const Case &c : cases) {
    Registers.processor_status = c.p;
    MrvRestartCPUAfterLoad();
    EXPECT_EQ(ICPU.opcode_table, c.table) << std::hex << c.p;
  }
}

// The loop stores the event still to come: a load keeps it pending, so line 0's H-blank start
// (and its HDMA) after a load between frames still runs.
TEST_F(FreezeFile, TheStoredEventStaysPending) {
  const int32 hb = Settings.hblank_start_cycle, line = Settings.cycles_per_line;
  struct Case {
    uint8 kind;
    bool h_irq;
    uint8 want_kind;
    int32 want_event;
  } cases[] = {
      {EVENT_HBLANK_START, false, EVENT_HBLANK_START, hb},
      {EVENT_HBLANK_START, true, EVENT_HBLANK_START, hb},
      {EVENT_HBLANK_END, true, EVENT_HBLANK_END, line},
      {EVENT_HTIMER_BEFORE_HBLANK, true, EVENT_HTIMER_BEFORE_HBLANK, 400},
      {EVENT_HTIMER_AFTER_HBLANK, true, EVENT_HTIMER_AFTER_HBLANK, 400},
      // The timer is off: the line event it stood before.
      {EVENT_HTIMER_BEFORE_HBLANK, false, EVENT_HBLANK_START, hb},
      {EVENT_HTIMER_AFTER_HBLANK, false, EVENT_HBLANK_END, line},
  };
  for (const Case &c : cases) {
    CPU.next_event_kind = c.kind;
    CPU.next_event = 100;
    CPU.scanline = 50;
    PPU.h_irq_enabled = c.h_irq;
    PPU.v_irq_enabled = 0;
    PPU.h_irq_cycle = 400;
    MrvRestartCPUAfterLoad();
    EXPECT_EQ(CPU.next_event_kind, c.want_kind) << int(c.kind) << " " << c.h_irq;
    EXPECT_EQ(CPU.next_event, c.want_event) << int(c.kind) << " " << c.h_irq;
  }
  // A V-timer on another line keeps the H-timer off this one.
  PPU.h_irq_enabled = PPU.v_irq_enabled = 1;
  PPU.irq_v_position = 51;
  CPU.next_event_kind = EVENT_HTIMER_BEFORE_HBLANK;
  MrvRestartCPUAfterLoad();
  EXPECT_EQ(CPU.next_event_kind, EVENT_HBLANK_START);
}

TEST_F(FreezeFile, PortFixAndSoundFollowTheFile) {
  struct Case {
    uint8 b4201, b4213, want4201, want4213;
  } cases[] = {{0, 0, 0xFF, 0xFF}, {0x80, 0, 0x80, 0x80}, {0x12, 0x34, 0x12, 0x34}};
  for (const Case &c : cases) {
    Settings.sound_cpu_enabled = 0;
    Memory.register_image[0x4201] = c.b4201;
    Memory.register_image[0x4213] = c.b4213;
    std::vector<uint8> f = MrvFreezeToMemory();
    Settings.sound_cpu_enabled = 1;
    ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
    EXPECT_EQ(Memory.register_image[0x4201], c.want4201);
    EXPECT_EQ(Memory.register_image[0x4213], c.want4213);
    EXPECT_EQ(Settings.sound_cpu_enabled, 0) << "a file without sound blocks switches sound off";
    EXPECT_EQ(IAPU.executing, 0);
    EXPECT_EQ(so.muted, 1);
  }
}

// Edits of a good file, each refused with nothing of the machine changed.
TEST_F(FreezeFile, DamagedFilesAreRefusedAndChangeNothing) {
  Settings.sound_cpu_enabled = 1;
  const std::vector<uint8> good = MrvFreezeToMemory();
  const std::vector<Block> blocks = Walk(good);
  const size_t ppu = Find(blocks, "PPU")->data - 11;
  const size_t fil = Find(blocks, "FIL")->data - 11;
  const size_t ara = Find(blocks, "ARA")->data - 11;

  struct Case {
    const char *what;
    int expect;
    std::vector<uint8> bytes;
  };
  std::vector<Case> cases;
  auto edit = [&](const char *what, int expect, auto change) {
    std::vector<uint8> b = good;
    change(b);
    cases.push_back({what, expect, b});
  };
  edit("empty", -1, [](auto &b) { b.clear(); });
  edit("wrong magic", -1, [](auto &b) { b[2] = 'X'; });
  edit("version 2", -2, [](auto &b) { b[12] = '2'; });
  edit("cut in the header", -1, [](auto &b) { b.resize(10); });
  edit("cut inside VRA", -1, [&](auto &b) { b.resize(Find(blocks, "VRA")->data + 100); });
  edit("cut inside ARA", -1, [&](auto &b) { b.resize(ara + 11 + 5); });
  edit("PPU renamed", -1, [&](auto &b) { b[ppu] = 'Q'; });
  edit("FIL length zero", -1, [&](auto &b) { std::memcpy(&b[fil + 4], "000000", 6); });
  edit("FIL length negative", -1, [&](auto &b) { std::memcpy(&b[fil + 4], "-00001", 6); });
  edit("FIL longer than the file", -1, [&](auto &b) {
    std::memcpy(&b[fil + 4], "999999", 6);
    b.resize(fil + 11 + 100);
  });
  edit("no colon after a name", -1, [&](auto &b) { b[ppu + 3] = ';'; });
  // The sound blocks come last: a file cut there, or with a sound block that overruns it, is
  // damaged, not a file saved without sound.
  const size_t apu = Find(blocks, "APU")->data - 11;
  edit("cut inside the APU header", -1, [&](auto &b) { b.resize(apu + 6); });
  edit("cut inside APU", -1, [&](auto &b) { b.resize(apu + 11 + 100); });
  edit("APU longer than the file", -1, [&](auto &b) { std::memcpy(&b[apu + 4], "900000", 6); });
  edit("bytes after the last block", -1, [&](auto &b) { b.insert(b.end(), {'S', 'A', '1'}); });
  edit("APU renamed", -1, [&](auto &b) { b[apu + 2] = 'X'; });

  for (const Case &c : cases) {
    const MachineCrc before = Capture();
    const uint32 flags = CPU.run_flags;
    const uint8 sound = Settings.sound_cpu_enabled;
    EXPECT_EQ(MrvUnfreezeFromMemory(c.bytes.data(), c.bytes.size()), c.expect) << c.what;
    EXPECT_EQ(Capture(), before) << c.what;
    EXPECT_EQ(CPU.run_flags, flags) << c.what;
    EXPECT_EQ(Settings.sound_cpu_enabled, sound) << c.what;
  }
}

// Compressed files that gzip itself rejects: a failed CRC or length check at the end of the
// stream, or a stream cut short. Each is refused with its reason and changes nothing.
TEST_F(FreezeFile, DamagedCompressedFilesAreRefusedWithTheirReason) {
  Settings.sound_cpu_enabled = 1;
  const std::string path = TempDir() + "/good.000";
  ASSERT_TRUE(Snapshot(path.c_str()));
  const std::vector<uint8> good = mrvtest::ReadFile(path);
  ASSERT_GT(good.size(), 20u);
  struct Case {
    const char *what;
    const char *reason;
    std::vector<uint8> bytes;
  };
  std::vector<Case> cases = {{"CRC", "compressed data are damaged", good},
                             {"length", "compressed data are damaged", good},
                             {"trailer cut", "cut short", good}};
  cases[0].bytes[good.size() - 8] ^= 0x01;
  cases[1].bytes[good.size() - 3] ^= 0x01;
  cases[2].bytes.resize(good.size() - 4);
  headless::RunFrames(1);
  for (const Case &c : cases) {
    const std::string name = TempDir() + "/damaged.001";
    mrvtest::WriteFile(name, c.bytes);
    const MachineCrc before = Capture();
    EXPECT_FALSE(MrvLoadSnapshot(name.c_str())) << c.what;
    EXPECT_EQ(Capture(), before) << c.what;
    ASSERT_FALSE(headless::Messages().empty());
    EXPECT_NE(headless::Messages().back().find(c.reason), std::string::npos)
        << c.what << ": " << headless::Messages().back();
  }
  EXPECT_TRUE(MrvLoadSnapshot(path.c_str()));
}

TEST_F(FreezeFile, VersionZeroAndOverlongBlocksLoad) {
  Settings.sound_cpu_enabled = 0;
  std::vector<uint8> f = MrvFreezeToMemory();
  f[12] = '0';
  EXPECT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);

  // The PPU block stored with 3000 bytes: 2774 used, the rest skipped.
  const std::vector<Block> blocks = Walk(f);
  const size_t ppu = Find(blocks, "PPU")->data - 11;
  std::vector<uint8> longer(f.begin(), f.begin() + ppu);
  const char head[] = "PPU:003000:";
  longer.insert(longer.end(), head, head + 11);
  longer.insert(longer.end(), f.begin() + ppu + 11, f.begin() + ppu + 11 + 2774);
  longer.insert(longer.end(), 226, 0xEE);
  longer.insert(longer.end(), f.begin() + ppu + 11 + 2774, f.end());
  const uint16 colour = PPU.cgram[1];
  PPU.cgram[1] = static_cast<uint16>(colour ^ 0x7FFF);
  EXPECT_EQ(MrvUnfreezeFromMemory(longer.data(), longer.size()), 1);
  EXPECT_EQ(PPU.cgram[1], colour);
}

TEST_F(FreezeFile, FileValuesThatSizeLoopsAreKeptInRange) {
  Settings.sound_cpu_enabled = 1;
  std::vector<uint8> f = MrvFreezeToMemory();
  const std::vector<Block> blocks = Walk(f);
  // PPU.screen_height sits after the 13 + 44 + 1 + 512 + 1 + 1408 = 1979 bytes of the first
  // groups and 38 bytes of the fifth.
  const size_t height = Find(blocks, "PPU")->data + 1979 + 38;
  f[height] = 0x10;
  f[height + 1] = 0x00;
  // CPU.cycles (offset 9) as 0x7FFFFFFF.
  const size_t cycles = Find(blocks, "CPU")->data + 9;
  f[cycles] = 0x7F;
  f[cycles + 1] = f[cycles + 2] = f[cycles + 3] = 0xFF;
  // APU.cycles far behind.
  const size_t apu = Find(blocks, "APU")->data;
  f[apu] = 0x80;
  f[apu + 1] = f[apu + 2] = f[apu + 3] = 0;
  ASSERT_EQ(MrvUnfreezeFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(PPU.screen_height, 224);
  EXPECT_LE(CPU.cycles, 1 << 20);
  EXPECT_GE(APU.cycles, CPU.cycles - (1 << 20));
  headless::RunFrames(2);  // and the machine runs on
}

TEST_F(FreezeFile, SlotFilesThroughTheHost) {
  const std::string path = TempDir() + "/slot.000";
  ASSERT_TRUE(Snapshot(path.c_str()));
  const MachineCrc saved = Capture();
  headless::RunFrames(2);
  Memory.work_ram[0] ^= 1;
  EXPECT_TRUE(MrvLoadSnapshot(path.c_str()));
  EXPECT_EQ(Capture().wram, saved.wram);

  // A cut file: the message, FALSE, and the machine as it was.
  std::vector<uint8> bytes;
  {
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    uint8 buf[4096];
    int n;
    while ((n = gzread(in, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    gzclose(in);
  }
  bytes.resize(bytes.size() / 2);
  const std::string cut = TempDir() + "/cut.001";
  WriteGz(cut, bytes);
  headless::RunFrames(1);
  const MachineCrc before = Capture();
  EXPECT_FALSE(MrvLoadSnapshot(cut.c_str()));
  EXPECT_EQ(Capture(), before);
  ASSERT_FALSE(headless::Messages().empty());
  EXPECT_EQ(headless::Messages().back().rfind("Saved state is damaged and was not loaded: block ", 0), 0u)
      << headless::Messages().back();

  // Not gzip at all, and damaged gzip.
  mrvtest::WriteFile(TempDir() + "/junk.002", std::vector<uint8>(5000, 0x42));
  EXPECT_FALSE(MrvLoadSnapshot((TempDir() + "/junk.002").c_str()));
  std::vector<uint8> raw = mrvtest::ReadFile(path);
  for (size_t i = raw.size() / 3; i < raw.size() / 3 + 64 && i < raw.size(); i++) raw[i] ^= 0x5A;
  mrvtest::WriteFile(TempDir() + "/bad.003", raw);
  EXPECT_FALSE(MrvLoadSnapshot((TempDir() + "/bad.003").c_str()));
  EXPECT_EQ(Capture(), before);

  EXPECT_FALSE(MrvLoadSnapshot((TempDir() + "/missing.004").c_str()));
}

TEST_F(FreezeFile, SavesAreRenamedIntoPlaceWhenComplete) {
  const std::string path = TempDir() + "/whole.000";
  ASSERT_TRUE(Snapshot(path.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(path + ".tmp"));
  EXPECT_TRUE(MrvLoadSnapshot(path.c_str()));

  // A name without directory goes to the snapshots directory, one without extension gets ".vtq".
  ASSERT_TRUE(Snapshot("plain_slot"));
  const std::string in_dir = std::string(MrvGetSnapshotDirectory()) + "/plain_slot.vtq";
  EXPECT_TRUE(mrvtest::FileExists(in_dir));
  EXPECT_TRUE(MrvLoadSnapshot("plain_slot"));
  std::remove(in_dir.c_str());

  // A slot that cannot be replaced (here a directory in its place): FALSE, nothing left over.
  const std::string blocked = TempDir() + "/blocked.001";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
  EXPECT_FALSE(Snapshot(blocked.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(blocked + ".tmp"));
  EXPECT_FALSE(Snapshot((TempDir() + "/no/such/dir.002").c_str()));
}

TEST_F(FreezeFile, PathMismatchWarnsOnlyWhenTheFileNameDiffers) {
  std::vector<uint8> f = MrvFreezeToMemory();
  const size_t before = headless::Messages().size();
  // The same file name in another directory, in other case: no warning.
  std::string other = "/elsewhere/" + std::string(MrvBasename(Memory.rom_path));
  for (char &ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::vector<uint8> g(f.begin(), f.begin() + 14);
  char head[16];
  std::snprintf(head, sizeof head, "NAM:%06d:", static_cast<int>(other.size() + 1));
  g.insert(g.end(), head, head + 11);
  g.insert(g.end(), other.begin(), other.end());
  g.push_back(0);
  const Block nam = Walk(f)[0];
  g.insert(g.end(), f.begin() + nam.data + nam.length, f.end());
  ASSERT_EQ(MrvUnfreezeFromMemory(g.data(), g.size()), 1);
  EXPECT_EQ(headless::Messages().size(), before);

  std::memcpy(&g[14 + 11 + other.size() - 3], "XYZ", 3);
  ASSERT_EQ(MrvUnfreezeFromMemory(g.data(), g.size()), 1);
  ASSERT_EQ(headless::Messages().size(), before + 1);
  EXPECT_EQ(headless::Messages().back(),
            "Current loaded ROM image doesn't match that required by freeze-game file.");
}

// ---------------------------------------------------------------------------------------------
// Running cartridges: save after N frames, run M, load, run M again.
// ---------------------------------------------------------------------------------------------

// Small programs that keep a coprocessor busy over many frames.
std::vector<uint8> Patched(const mrvtest::RomSpec &spec,
                           std::initializer_list<std::pair<uint32, std::vector<uint8>>> code) {
  std::vector<uint8> rom = mrvtest::BuildRom(spec);
  for (const auto &[offset, bytes] : code) std::memcpy(&rom[offset], bytes.data(), bytes.size());
  mrvtest::FixChecksum(rom, mrvtest::HeaderOffset(spec));
  return rom;
}

// At every V-blank the main CPU starts a GSU loop of 4096 rounds (R1 += ++R0, stored to game
// RAM) and keeps R0 and R1 in work RAM; each run spans many lines.
std::vector<uint8> SuperFXCart() {
  mrvtest::RomSpec spec;
  spec.cart_type = 0x15;
  spec.sram_size_code = 5;
  spec.size = 0x200000;
  spec.name = "GSU ROUND TRIP";
  return Patched(spec, {{0x0000,
                         {0x78, 0x18, 0xFB,              // sei; clc; xce
                          0xA9, 0x18, 0x8D, 0x3A, 0x30,  // SCMR: RON, RAN
                          0xA9, 0x40, 0x8D, 0x34, 0x30,  // PBR $40
                          0xA9, 0x00, 0x8D, 0x1E, 0x30,  // start: R15 = $1000, go
                          0xA9, 0x10, 0x8D, 0x1F, 0x30,
                          0xAD, 0x30, 0x30, 0x29, 0x20, 0xD0, 0xF9,  // wait while GO
                          0xAD, 0x00, 0x30, 0x8D, 0x00, 0x01,        // R0 low, R1 low
                          0xAD, 0x02, 0x30, 0x8D, 0x02, 0x01,
                          0xEE, 0x04, 0x01,  // rounds
                          0xAD, 0x12, 0x42, 0x10, 0xFB,  // wait for V-blank
                          0x80, 0xD9}},      // bra start
                        {0x1000,
                         {0xFC, 0x00, 0x10,  // IWT R12, $1000
                          0xFD, 0x08, 0x10,  // IWT R13, loop
                          0xA2, 0x20,        // IBT R2, $20
                          0xD0,              // loop: INC R0
                          0x21, 0x50,        // WITH R1; ADD R0
                          0xB1, 0x32,        // FROM R1; STW (R2)
                          0x3C, 0x01,        // LOOP; NOP
                          0x00, 0x01}}});    // STOP; NOP
}

// The SA-1 counts in I-RAM and multiplies; the main CPU copies its results to work RAM.
std::vector<uint8> Sa1Cart() {
  mrvtest::RomSpec spec;
  spec.map_mode = 0x23;
  spec.cart_type = 0x35;
  spec.sram_size_code = 5;
  spec.name = "SA1 ROUND TRIP";
  return Patched(spec, {{0x0000,
                         {0x78, 0x18, 0xFB,              // sei; clc; xce
                          0xA9, 0x00, 0x8D, 0x03, 0x22,  // SA-1 reset vector $9000
                          0xA9, 0x90, 0x8D, 0x04, 0x22,
                          0x9C, 0x00, 0x22,              // release the SA-1
                          0xAD, 0x00, 0x30, 0x8D, 0x00, 0x01,  // loop: copy I-RAM
                          0xAD, 0x01, 0x30, 0x8D, 0x01, 0x01,
                          0xEE, 0x02, 0x01,              // rounds
                          0x80, 0xEF}},                  // bra loop
                        {0x1000,
                         {0x9C, 0x50, 0x22,              // multiply
                          0xEE, 0x00, 0x30,              // loop: inc $3000
                          0xAD, 0x00, 0x30, 0x8D, 0x51, 0x22, 0x9C, 0x52, 0x22,  // A
                          0xA9, 0x03, 0x8D, 0x53, 0x22, 0x9C, 0x54, 0x22,        // B = 3
                          0xAD, 0x06, 0x23, 0x8D, 0x01, 0x30,  // product low to $3001
                          0x80, 0xE4}}});                // bra loop
}

// The main CPU multiplies on the SPC7110 and reads its data port in a loop.
std::vector<uint8> Spc7110Cart() {
  mrvtest::RomSpec spec;
  spec.hirom = true;
  spec.size = 0x200000;
  spec.map_mode = 0x3A;
  spec.cart_type = 0xF5;
  spec.sram_size_code = 3;
  spec.name = "SPC7110 ROUND TRIP";
  return Patched(spec, {{0x8000,
                         {0x78, 0x18, 0xFB,                    // sei; clc; xce
                          0xAD, 0x00, 0x01, 0x8D, 0x20, 0x48,  // loop: multiplicand
                          0xA9, 0x12, 0x8D, 0x21, 0x48,
                          0xA9, 0x34, 0x8D, 0x24, 0x48,        // multiplier: starts it
                          0xA9, 0x00, 0x8D, 0x25, 0x48,
                          0xAD, 0x28, 0x48, 0x8D, 0x10, 0x01,  // product
                          0xAD, 0x29, 0x48, 0x8D, 0x11, 0x01,
                          0xAD, 0x10, 0x48, 0x8D, 0x12, 0x01,  // data port
                          0xEE, 0x00, 0x01,                    // rounds
                          0x80, 0xD4}}});                      // bra loop
}

// What one run leaves: the CRCs of the frames from the second after frame N on, the machine
// at the end, the state file saved at the end, and the samples mixed after frame N.
struct RunResult {
  uint8 fine_envelope = 0;  // voices whose envelope level had a fine part at the save
  std::vector<uLong> frames;
  MachineCrc end{};
  std::vector<uint8> file;
  std::vector<int16> samples;
};

// Voices whose envelope stands between two whole steps. The file holds the level in whole steps
// (the fine part is rebuilt from it, as in every reader of the format), so such a voice's
// loudness steps down at other moments after a load than in the straight run.
uint8 FineEnvelopeVoices() {
  uint8 voices = 0;
  for (int v = 0; v < 8; v++) {
    const Channel &ch = SoundData.voices[v];
    if (ch.env_state != 0 && ch.env_level_fine != int32(uint32(ch.env_level & 0xFF) << 24))
      voices |= uint8(1 << v);
  }
  return voices;
}

struct TripCase {
  const char *name;  // our cartridge, a shared one (with a '/'), or a generated one ("gen:")
  uint32 n;
};

void PrintTo(const TripCase &c, std::ostream *os) { *os << c.name << " at " << c.n; }

class FreezeRoundTrip : public ::testing::TestWithParam<TripCase> {
 protected:
  void TearDown() override {
    if (headless::Loaded()) headless::Unload();
  }

  // The cartridge's file at one path for both runs, each run with a settings directory of its
  // own, so no battery RAM of an earlier run is read.
  bool Start(std::string *skip) {
    const std::string name = GetParam().name;
    const std::string dir = TempDir();
    const std::string config = mrvtest::MakeTempDir();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::vector<uint8> rom;
    if (name == "gen:superfx") rom = SuperFXCart();
    else if (name == "gen:sa1") rom = Sa1Cart();
    else if (name == "gen:spc7110") rom = Spc7110Cart();
    else {
      const std::string from = name.find('/') == std::string::npos ? mrvtest::BuiltPath(name)
                                                                   : mrvtest::TestDataPath(name);
      if (!mrvtest::FileExists(from)) {
        *skip = "cartridge not found: " + name;
        return false;
      }
      rom = mrvtest::ReadFile(from);
    }
    const std::string path = dir + "/cart.sfc";
    mrvtest::WriteFile(path, rom);
    headless::ResetDefaults();
    headless::KeepSamples(true);
    std::string error;
    EXPECT_TRUE(headless::LoadCartridge(path, &error)) << error;
    return headless::Loaded();
  }

  // What the file does not hold takes its reset value at a load, whatever the machine had: the
  // GSU's clock allowance and IRQ-flag counter, the noise generator and the sound CPU's
  // idle-loop detector (with the sound CPU running). The straight run drops them at the same
  // point, so that both runs go on alike: this is the one thing the round trip leaves out.
  static void DropWhatTheFileLacks() {
    if (Settings.has_superfx) {
      ChangeOps = 0;
      SfxCycleAllowance = kSfxFrameCycles;
    }
    so.noise_lfsr = 1;
    IAPU.idle_pc_1 = IAPU.idle_pc_2 = nullptr;
    IAPU.idle_counter = 0;
    IAPU.executing = Settings.sound_cpu_enabled;
  }

  // N frames, then (with a load) save, scramble what the file must bring back, load; then 60
  // frames more.
  RunResult Run(bool with_load) {
    const uint32 n = GetParam().n;
    RunResult r;
    headless::RunFrames(n);
    const size_t mixed = headless::Samples().size();
    if (!with_load) DropWhatTheFileLacks();
    if (with_load) {
      const std::vector<uint8> saved = MrvFreezeToMemory();
      std::memset(Memory.work_ram, 0x5A, CMemory::WORK_RAM_SIZE);
      std::memset(Memory.vram, 0xA5, CMemory::VRAM_SIZE);
      if (IAPU.ram) std::memset(IAPU.ram, 0x3C, 0x10000);
      r.fine_envelope = FineEnvelopeVoices();
      ChangeOps = -5;
      SfxCycleAllowance = 7;
      so.noise_lfsr = 0x1234;
      IAPU.idle_counter = 9;
      EXPECT_EQ(MrvUnfreezeFromMemory(saved.data(), saved.size()), 1);
      if (Settings.has_superfx) {
        EXPECT_EQ(ChangeOps, 0);
        EXPECT_EQ(SfxCycleAllowance, kSfxFrameCycles);
      }
      EXPECT_EQ(so.noise_lfsr, 1);
      EXPECT_EQ(IAPU.idle_counter, 0u);
      EXPECT_EQ(IAPU.executing, Settings.sound_cpu_enabled);
      // Saving straight after the load gives the file that was loaded.
      const std::vector<uint8> resaved = MrvFreezeToMemory();
      EXPECT_EQ(resaved.size(), saved.size());
      if (resaved.size() == saved.size()) {
        for (const Block &b : Walk(saved))
          EXPECT_EQ(std::memcmp(&saved[b.data], &resaved[b.data], b.length), 0)
              << "resaved " << b.name;
      }
    }
    for (uint32 f = 0; f < 60; f++) {
      headless::RunFrames(1);
      if (f >= 1) r.frames.push_back(Capture().frame);
    }
    r.end = Capture();
    r.file = MrvFreezeToMemory();
    r.samples.assign(headless::Samples().begin() + static_cast<std::ptrdiff_t>(mixed),
                     headless::Samples().end());
    return r;
  }
};

TEST_P(FreezeRoundTrip, LoadContinuesLikeTheStraightRun) {
  std::string skip;
  if (!Start(&skip)) GTEST_SKIP() << skip;
  // A reset leaves the block fields of voices that were never keyed on as the cartridge before
  // had them; a first run makes both compared runs start after the same cartridge.
  Run(false);
  ASSERT_TRUE(Start(&skip)) << skip;
  const RunResult straight = Run(false);
  ASSERT_TRUE(Start(&skip)) << skip;
  const RunResult loaded = Run(true);

  ASSERT_EQ(loaded.frames.size(), straight.frames.size());
  for (size_t f = 0; f < straight.frames.size(); f++)
    EXPECT_EQ(loaded.frames[f], straight.frames[f]) << "frame " << GetParam().n + 2 + f;
  EXPECT_EQ(loaded.end, straight.end);
  ASSERT_EQ(loaded.samples.size(), straight.samples.size());
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < straight.samples.size(); i++)
    if (loaded.samples[i] != straight.samples[i] && differ++ == 0) first = i;
  if (loaded.fine_envelope) {
    // Left out, by the rule above: the mixed samples and the voices' state (the sound block)
    // of a load where a voice was saved between two whole envelope steps.
    std::printf("samples not compared: voices %02X were saved between envelope steps (%zu of "
                "%zu differ)\n", loaded.fine_envelope, differ, straight.samples.size());
  } else {
    EXPECT_EQ(differ, 0u) << "samples differ from " << first << " of " << straight.samples.size();
  }

  // Every block of a save at the end: the CPU block, each coprocessor's and the sound's state.
  const std::vector<Block> blocks = Walk(straight.file);
  ASSERT_EQ(Names(Walk(loaded.file)), Names(blocks));
  ASSERT_EQ(loaded.file.size(), straight.file.size());
  for (const Block &b : blocks) {
    if (b.name == "SOU" && loaded.fine_envelope) continue;
    EXPECT_EQ(std::memcmp(&loaded.file[b.data], &straight.file[b.data], b.length), 0) << b.name;
  }
}

// One file gives one machine: loaded after a fresh start, after a fresh start and some frames,
// and into the run that saved it (the sound CPU idling at the same poll), the same file leaves
// every block the same 120 frames later.
TEST_P(FreezeRoundTrip, LoadDoesNotDependOnWhatRanBefore) {
  std::string skip;
  if (!Start(&skip)) GTEST_SKIP() << skip;
  headless::RunFrames(GetParam().n);
  const std::vector<uint8> saved = MrvFreezeToMemory();
  // After the load the test is the host, and pulls the same samples after every frame in each
  // history: how many the host pulls is its own clock's business, not the machine's.
  auto after_load = [&](const char *history) {
    SCOPED_TRACE(history);
    EXPECT_EQ(MrvUnfreezeFromMemory(saved.data(), saved.size()), 1);
    EXPECT_EQ(IAPU.executing, Settings.sound_cpu_enabled) << "a file with sound starts the sound CPU";
    std::vector<int16> mixed(2 * 534);
    for (int f = 0; f < 120; f++) {
      MrvMainLoop();
      MrvSetSoundMute(FALSE);
      std::lock_guard<std::recursive_mutex> hold(sound_locker);
      MrvMixSamples(reinterpret_cast<uint8 *>(mixed.data()), int32(mixed.size()));
    }
    return MrvFreezeToMemory();
  };
  const std::vector<uint8> same_run = after_load("the run that saved it");
  ASSERT_TRUE(Start(&skip)) << skip;
  const std::vector<uint8> fresh = after_load("a fresh start");
  ASSERT_TRUE(Start(&skip)) << skip;
  headless::RunFrames(GetParam().n / 2 + 7);
  const std::vector<uint8> later = after_load("a fresh start and some frames");

  const std::vector<Block> blocks = Walk(same_run);
  for (const auto &[name, file] : {std::pair{"fresh start", &fresh}, std::pair{"some frames", &later}}) {
    ASSERT_EQ(Names(Walk(*file)), Names(blocks)) << name;
    ASSERT_EQ(file->size(), same_run.size()) << name;
    for (const Block &b : blocks)
      EXPECT_EQ(std::memcmp(&(*file)[b.data], &same_run[b.data], b.length), 0)
          << b.name << " after " << name;
  }
}

std::vector<TripCase> TripCases() {
  const char *carts[] = {"demo.sfc",
                         "tone.sfc",
                         "stress.sfc",
                         "apuupload.sfc",
                         "padtest.sfc",
                         "hdmadma.sfc",
                         "workloads/lorom-template/lorom-template.sfc",
                         "workloads/dizworld/dizworld.sfc",
                         "peterlemon/PPU/HDMA/RedSpaceHDMA/RedSpaceHDMA.sfc",
                         "peterlemon/PPU/Window/WindowHDMA/WindowHDMA.sfc",
                         "gen:superfx",
                         "gen:sa1",
                         "gen:spc7110"};
  std::vector<TripCase> cases;
  for (const char *c : carts)
    for (uint32 n : {40u, 73u}) cases.push_back({c, n});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cartridges, FreezeRoundTrip, ::testing::ValuesIn(TripCases()));

}  // namespace
