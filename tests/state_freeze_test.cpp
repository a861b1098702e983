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

// Our own cartridges by file name; shared test cartridges by their path under the test data.
bool LoadBuilt(const std::string &name) {
  const std::string path = name.find('/') == std::string::npos ? mrvtest::BuiltPath(name)
                                                                : mrvtest::TestDataPath(name);
  if (!mrvtest::FileExists(path)) return false;
  headless::ResetDefaults();
  std::string error;
  EXPECT_TRUE(headless::LoadCartridge(path, &error)) << error;
  return headless::Loaded();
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

TEST_F(FreezeFile, NextEventTakesAnHTimerBetweenTheLoadedEventAndHBlank) {
  CPU.next_event_kind = EVENT_HBLANK_END;
  CPU.next_event = 100;
  CPU.scanline = 50;
  PPU.h_irq_enabled = 1;
  PPU.v_irq_enabled = 0;
  PPU.h_irq_cycle = 400;
  MrvRestartCPUAfterLoad();
  EXPECT_EQ(CPU.next_event, 400);
  EXPECT_EQ(CPU.next_event_kind, EVENT_HTIMER_BEFORE_HBLANK);

  CPU.next_event_kind = EVENT_HBLANK_START;
  CPU.next_event = 1100;
  PPU.h_irq_cycle = 1200;
  MrvRestartCPUAfterLoad();
  EXPECT_EQ(CPU.next_event, 1200);
  EXPECT_EQ(CPU.next_event_kind, EVENT_HTIMER_AFTER_HBLANK);

  PPU.h_irq_enabled = 0;
  CPU.next_event_kind = EVENT_HBLANK_END;
  MrvRestartCPUAfterLoad();
  EXPECT_EQ(CPU.next_event, Settings.hblank_start_cycle);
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
  EXPECT_EQ(headless::Messages().back(), "File not in Mirvak freeze format");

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

// Voice v's needs_decode byte lies at 104 in its 117 bytes, after the 48-byte head.
void MaskDecodeFlags(std::vector<uint8> &f) {
  const std::vector<Block> blocks = Walk(f);
  const Block *sou = Find(blocks, "SOU");
  if (!sou) return;
  for (int v = 0; v < 8; v++) f[sou->data + 48 + v * 117 + 104] = 0;
}

class FreezeRoundTrip : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    if (headless::Loaded()) headless::Unload();
  }
};

TEST_P(FreezeRoundTrip, LoadContinuesLikeTheUninterruptedRun) {
  if (!LoadBuilt(GetParam())) GTEST_SKIP() << "cartridge not built: " << GetParam();
  headless::RunFrames(40);
  std::vector<uint8> saved = MrvFreezeToMemory();
  const uint8 hdma = IPPU.hdma_channels;
  headless::RunFrames(30);
  const MachineCrc straight = Capture();
  std::vector<uint8> later = MrvFreezeToMemory();

  ASSERT_EQ(MrvUnfreezeFromMemory(saved.data(), saved.size()), 1);
  EXPECT_EQ(IPPU.hdma_channels, hdma) << "the frame's HDMA channels are rebuilt";
  headless::RunFrames(30);
  EXPECT_EQ(Capture(), straight);
  // Everything the file carries matches too.
  std::vector<uint8> again = MrvFreezeToMemory();
  ASSERT_EQ(again.size(), later.size());
  for (const Block &b : Walk(later)) {
    // The mixer's place in its samples follows how many the host pulled, and the headless host
    // pulls by the frame count since the cartridge was loaded, which the load does not rewind.
    // And a load schedules the event after the pending one (the H-blank start of line 0 is
    // passed over), which can leave the clock a few cycles apart while the game waits.
    if (b.name == "SOU" || b.name == "CPU") continue;
    EXPECT_EQ(std::memcmp(&later[b.data], &again[b.data], b.length), 0) << b.name;
  }

  // Saving straight after a load gives the file that was loaded (the CPU block apart: the
  // load schedules the next scan-line event anew; and the mixer decodes each voice's block
  // afresh after a load, so the voices' needs_decode bytes are left out).
  ASSERT_EQ(MrvUnfreezeFromMemory(saved.data(), saved.size()), 1);
  std::vector<uint8> resaved = MrvFreezeToMemory();
  MaskDecodeFlags(saved);
  MaskDecodeFlags(resaved);
  ASSERT_EQ(resaved.size(), saved.size());
  for (const Block &b : Walk(saved)) {
    if (b.name == "CPU") continue;
    EXPECT_EQ(std::memcmp(&saved[b.data], &resaved[b.data], b.length), 0) << b.name;
  }
}

INSTANTIATE_TEST_SUITE_P(OwnCartridges, FreezeRoundTrip,
                         ::testing::Values("demo.sfc", "tone.sfc", "stress.sfc",
                                           "peterlemon/PPU/HDMA/RedSpaceHDMA/RedSpaceHDMA.sfc",
                                           "peterlemon/PPU/Window/WindowHDMA/WindowHDMA.sfc"));

}  // namespace
