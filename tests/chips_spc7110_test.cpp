// SPC7110: registers, arithmetic, data ports and banks, the stream from a graphics pack built
// in a temporary directory (also damaged ones), the usage and error logs, and the clock with
// its ".rtc" file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chips/spc7110.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "tests/support/chip_cart.h"
#include "tools/headless/headless.h"

namespace {

using mrvtest::ReadFile;
using mrvtest::WriteFile;

void Set(uint16 address, uint8 byte) { MrvSetSPC7110(byte, address); }
uint8 Get(uint16 address) { return MrvGetSPC7110(address); }

bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

bool HasMessage(const std::string &text) {
  const auto &m = headless::Messages();
  return std::find(m.begin(), m.end(), text) != m.end();
}

void PutLE(std::vector<uint8> &out, uint32 v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(uint8(v >> (8 * i)));
}

struct IndexRecord {
  uint8 entry;
  uint32 table, offset, size;
};

std::vector<uint8> IndexBytes(const std::vector<IndexRecord> &records) {
  std::vector<uint8> out;
  for (const IndexRecord &r : records) {
    out.push_back(r.entry);
    PutLE(out, r.table, 3);
    PutLE(out, r.offset, 4);
    PutLE(out, r.size, 4);
  }
  return out;
}

// ---- arithmetic (no cartridge needed) ----

class Spc7110Alu : public ::testing::Test {
 protected:
  void SetUp() override { MrvSpc7110Reset(); }
  static uint32 Result() {
    return uint32(Get(0x4828)) | uint32(Get(0x4829)) << 8 | uint32(Get(0x482A)) << 16 |
           uint32(Get(0x482B)) << 24;
  }
  static uint32 Remainder() { return uint32(Get(0x482C)) | uint32(Get(0x482D)) << 8; }
};

TEST_F(Spc7110Alu, MultiplyTable) {
  struct Case { bool is_signed; uint16 a, b; uint32 product; };
  const Case cases[] = {
      {true, 0xFFFF, 0x0002, 0xFFFFFFFE}, {false, 0xFFFF, 0x0002, 0x0001FFFE},
      {true, 0x8000, 0x8000, 0x40000000}, {false, 0xFFFF, 0xFFFF, 0xFFFE0001},
      {true, 0x7FFF, 0x8000, 0xC0008000}, {false, 0x1234, 0x0000, 0},
  };
  for (const Case &c : cases) {
    Set(0x482E, c.is_signed ? 1 : 0);
    Set(0x4820, uint8(c.a)); Set(0x4821, uint8(c.a >> 8));
    Set(0x4824, uint8(c.b)); Set(0x4825, uint8(c.b >> 8));
    EXPECT_EQ(Result(), c.product) << std::hex << c.a << " * " << c.b << " signed " << c.is_signed;
    EXPECT_EQ(Get(0x482F), 0x80);
    EXPECT_EQ(Get(0x482F), 0x00);
  }
}

TEST_F(Spc7110Alu, DivideTable) {
  struct Case { bool is_signed; uint32 n; uint16 d; uint32 q, r; };
  const Case cases[] = {
      {false, 0x00010000, 0x0003, 0x5555, 1},
      {false, 0x12345678, 0x0000, 0, 0x5678},
      {true, 0x12345678, 0x0000, 0, 0x5678},
      {true, 0xFFFFFFF9, 0x0002, 0xFFFFFFFD, 0xFFFF},          // -7 / 2 = -3 rem -1
      {true, 0x00000007, 0xFFFE, 0xFFFFFFFD, 0x0001},          // 7 / -2 = -3 rem 1
      {true, 0x80000000, 0xFFFF, 0x80000000, 0},               // INT_MIN / -1 must not trap
      {false, 0xFFFFFFFF, 0xFFFF, 0x00010001, 0},
  };
  for (const Case &c : cases) {
    Set(0x482E, c.is_signed ? 1 : 0);
    for (int i = 0; i < 4; i++) Set(uint16(0x4820 + i), uint8(c.n >> (8 * i)));
    Set(0x4826, uint8(c.d));
    Set(0x4827, uint8(c.d >> 8));
    EXPECT_EQ(Result(), c.q) << std::hex << c.n << " / " << c.d;
    EXPECT_EQ(Remainder(), c.r) << std::hex << c.n << " / " << c.d;
    EXPECT_EQ(Get(0x482F), 0x80);
  }
}

TEST_F(Spc7110Alu, ModeWriteClearsOperandsAndResults) {
  Set(0x4820, 9); Set(0x4821, 0); Set(0x4824, 3); Set(0x4825, 0);
  Set(0x4826, 2); Set(0x4827, 0);
  ASSERT_NE(Result(), 0u);
  Set(0x482E, 1);
  for (uint16 a = 0x4820; a <= 0x482D; a++) EXPECT_EQ(Get(a), 0) << std::hex << a;
  EXPECT_EQ(Get(0x482E), 1);
}

TEST_F(Spc7110Alu, StatusAndStreamRegisters) {
  EXPECT_EQ(Get(0x4832), 1);
  EXPECT_EQ(Get(0x4833), 2);
  EXPECT_EQ(s7r.entry_stride, 1);
  // $480C toggles bit 7 after the read; a $4806 write clears it.
  EXPECT_EQ(Get(0x480C), 0x00);
  EXPECT_EQ(Get(0x480C), 0x80);
  Set(0x4806, 0);
  EXPECT_EQ(Get(0x480C), 0x00);
  // $4800 with a zero length counter wraps it to $FFFF.
  s7r.stream_buf[0] = 0xAB;
  s7r.stream_buf[1] = 0xCD;
  EXPECT_EQ(Get(0x4800), 0xAB);
  EXPECT_EQ(Get(0x4809), 0xFF);
  EXPECT_EQ(Get(0x480A), 0xFF);
  EXPECT_EQ(Get(0x4800), 0xCD);
  EXPECT_EQ(Get(0x4809), 0xFE);
  EXPECT_EQ(s7r.stream_pos, 2u);
  // Stride 0: every read gives the byte at the position, whatever the offset.
  s7r.entry_stride = 0;
  s7r.stream_pos = 0;
  Set(0x4805, 0x10);
  EXPECT_EQ(Get(0x4800), 0xAB);
  // Unused addresses read 0 and keep nothing.
  Set(0x4819, 0x55);
  EXPECT_EQ(Get(0x4819), 0);
  EXPECT_EQ(Get(0x4843), 0);
}

// ---- cartridges through the loader ----

mrvtest::RomSpec Spc7110Spec(uint32 size, uint8 type = 0xF5) {
  mrvtest::RomSpec spec;
  spec.hirom = true;
  spec.size = size;
  spec.map_mode = 0x3A;
  spec.cart_type = type;
  spec.sram_size_code = 3;
  spec.name = "SUPER POWER LEAG 4   ";  // its pack directory comes from SPL4PACK
  return spec;
}

// A working directory and a pack directory of the test's own; the logs land in the former.
class Spc7110Cart : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = mrvtest::MakeTempDir();
    pack_ = work_ + "/pack";
    ASSERT_EQ(::mkdir(pack_.c_str(), 0777), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(work_.c_str()), 0);
    setenv("SPL4PACK", pack_.c_str(), 1);
  }
  void TearDown() override {
    if (CleanUp7110) CleanUp7110();
    cart_.reset();
    if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
    unsetenv("SPL4PACK");
    std::string cmd = "rm -rf '" + work_ + "'";
    (void)std::system(cmd.c_str());
  }
  void Load(uint32 size = 0x200000, uint8 type = 0xF5) {
    cart_ = std::make_unique<mrvtest::ChipCart>(Spc7110Spec(size, type));
    ASSERT_TRUE(cart_->loaded());
    ASSERT_TRUE(Settings.has_spc7110);
  }
  // The data ROM filled with a known pattern.
  static void Pattern() {
    for (uint32 i = 0; i < s7r.data_rom_length; i++)
      Memory.rom_image[0x100000 + i] = uint8(i * 7 + (i >> 8));
  }
  static uint8 Data(uint32 a) { return Memory.rom_image[0x100000 + a]; }
  static void Write(uint32 address, uint8 byte) { MrvSetByte(byte, address); }
  static uint8 Read(uint32 address) { return MrvGetByte(address); }
  void WritePack(const std::vector<IndexRecord> &index, uint32 table,
                 const std::vector<uint8> &data) {
    WriteFile(pack_ + "/index.bin", IndexBytes(index));
    char name[16];
    std::snprintf(name, sizeof(name), "/%06X.bin", table);
    WriteFile(pack_ + name, data);
  }
  static void Select(uint32 table, uint8 entry, uint16 offset) {
    Write(0x004801, uint8(table));
    Write(0x004802, uint8(table >> 8));
    Write(0x004803, uint8(table >> 16));
    Write(0x004804, entry);
    Write(0x004805, uint8(offset));
    Write(0x004806, uint8(offset >> 8));
  }
  std::string work_, pack_, old_cwd_;
  std::unique_ptr<mrvtest::ChipCart> cart_;
};

TEST_F(Spc7110Cart, InitAndBankMap) {
  Load();
  EXPECT_EQ(s7r.data_rom_start, 0x100000u);
  EXPECT_EQ(s7r.data_rom_length, 0x100000u);
  Pattern();
  // $D0-$DF: bank register 0; $E0-$EF: 1, which wraps in a 1 MB data ROM; $F0: 2.
  EXPECT_EQ(Read(0xD01234), Data(0x01234));
  EXPECT_EQ(Read(0xDF0001), Data(0xF0001));
  EXPECT_EQ(Read(0xE45678), Data(0x45678));
  Write(0x004831, 0xFF);  // far past the image: wraps, never reads outside it
  EXPECT_EQ(Read(0xD00010), Data(0x00010));
  // The block base the DMA engine and PC fetch use agrees with the byte read.
  for (uint32 a : {0xD00000u, 0xD3ABCDu, 0xEFFFFFu, 0xF81234u})
    EXPECT_EQ(GetBasePointer(a)[a & 0xFFFF], Read(a)) << std::hex << a;
  // $4830 bit 7 switches battery RAM writes on at $6000 of banks $00 and $30.
  Write(0x004830, 0x80);
  Write(0x306000, 0x5A);
  EXPECT_EQ(Read(0x306000), 0x5A);
  EXPECT_EQ(s7r.reg_4830, 0x80);
}

TEST_F(Spc7110Cart, DataPortsTable) {
  Load(0x300000);  // 2 MB of data ROM
  Pattern();
  const uint32 len = s7r.data_rom_length;
  ASSERT_EQ(len, 0x200000u);

  // Port 1 needs the three pointer bytes.
  EXPECT_EQ(Read(0x004810), 0);

  struct Case {
    const char *what;
    uint32 p;
    uint16 o, s;
    uint8 mode;
    uint32 read_at;      // data ROM offset of the byte
    uint32 p_after;
    uint16 o_after;
  };
  const Case cases[] = {
      {"plain: P + 1", 0x000100, 0, 0, 0x00, 0x000100, 0x000101, 0},
      {"step by S", 0x000100, 0, 0x0010, 0x01, 0x000100, 0x000110, 0},
      {"signed step", 0x000100, 0, 0xFFF0, 0x05, 0x000100, 0x0000F0, 0},
      {"signed step wraps below 0", 0x000005, 0, 0xFFF0, 0x05, 0x000005, len - 11, 0},
      {"step O by S", 0x000100, 0x0004, 0x0010, 0x11, 0x000100, 0x000100, 0x0014},
      {"step O by 1", 0x000100, 0xFFFF, 0, 0x10, 0x000100, 0x000100, 0x0000},
      {"offset mode", 0x000100, 0x0020, 0, 0x02, 0x000120, 0x000100, 0x0021},
      {"signed offset", 0x000100, 0xFFF0, 0, 0x0A, 0x0000F0, 0x000100, 0xFFF1},
      {"pointer past the end", 0x200010, 0, 0, 0x00, 0x000010, 0x000011, 0},
      {"offset past the end wraps", 0x1FFFFF, 0x0002, 0, 0x02, 0x000001, 0x1FFFFF, 0x0003},
  };
  for (const Case &c : cases) {
    Write(0x004811, uint8(c.p)); Write(0x004812, uint8(c.p >> 8)); Write(0x004813, uint8(c.p >> 16));
    Write(0x004818, 0x00);  // adjusts only in offset mode: none here
    Write(0x004814, uint8(c.o)); Write(0x004815, uint8(c.o >> 8));
    Write(0x004816, uint8(c.s)); Write(0x004817, uint8(c.s >> 8));
    Write(0x004818, c.mode);
    ASSERT_EQ(s7r.reg_4818, c.mode) << c.what;
    EXPECT_EQ(Read(0x004810), Data(c.read_at)) << c.what;
    const uint32 p = uint32(s7r.reg_4813) << 16 | s7r.reg_4812 << 8 | s7r.reg_4811;
    EXPECT_EQ(p, c.p_after) << c.what;
    EXPECT_EQ(uint16(s7r.reg_4815 << 8 | s7r.reg_4814), c.o_after) << c.what;
  }

  // Port 2: P + O; with mode $60 P moves to P + O, with $70 O doubles.
  Write(0x004818, 0x60);
  Write(0x004811, 0x00); Write(0x004812, 0x10); Write(0x004813, 0x00);
  Write(0x004814, 0x08); Write(0x004815, 0x00);
  ASSERT_EQ(s7r.ptr_regs_written, 0x1F);
  EXPECT_EQ(Read(0x00481A), Data(0x1008));
  EXPECT_EQ(s7r.reg_4812, 0x10);
  EXPECT_EQ(s7r.reg_4811, 0x08);
  Write(0x004818, 0x70);
  EXPECT_EQ(Read(0x00481A), Data(0x1010));
  EXPECT_EQ(s7r.reg_4814, 0x10);
  EXPECT_EQ(s7r.reg_4811, 0x08);
}

TEST_F(Spc7110Cart, OffsetAdjustAndModeGate) {
  Load(0x300000);
  // Before both offset halves are written, a mode write is ignored.
  Write(0x004814, 0x00);
  Write(0x004818, 0x02);
  EXPECT_EQ(s7r.reg_4818, 0x00);
  Write(0x004815, 0x00);
  Write(0x004818, 0x22);  // offset mode, adjust by the low byte
  ASSERT_EQ(s7r.reg_4818, 0x22);
  Write(0x004811, 0x00); Write(0x004812, 0x01); Write(0x004813, 0x00);
  Write(0x004814, 0x30);
  EXPECT_EQ(s7r.reg_4812 << 8 | s7r.reg_4811, 0x0100);  // one half only
  Write(0x004815, 0x00);
  EXPECT_EQ(s7r.reg_4812 << 8 | s7r.reg_4811, 0x0130);
  // Signed low byte with mode $2A after a new $4818 write.
  Write(0x004818, 0x2A);
  Write(0x004814, 0xF0);
  Write(0x004815, 0x00);
  EXPECT_EQ(s7r.reg_4812 << 8 | s7r.reg_4811, 0x0120);
  // Mode $42: P + O.
  Write(0x004818, 0x42);
  Write(0x004814, 0x00);
  Write(0x004815, 0x02);
  EXPECT_EQ(s7r.reg_4812 << 8 | s7r.reg_4811, 0x0320);
}

TEST_F(Spc7110Cart, SmallImageDoesNotDivideByZero) {
  Load(0x100000);
  EXPECT_EQ(s7r.data_rom_length, 0u);
  for (uint16 a = 0x4811; a <= 0x4815; a++) Write(a, 0x12);
  Write(0x004818, 0x63);
  (void)Read(0x004810);
  (void)Read(0x00481A);
  (void)Read(0xD01234);
  Write(0x00480B, 1);  // table lookup past the image
  SUCCEED();
}

TEST_F(Spc7110Cart, StreamFromPack) {
  std::vector<uint8> table_data(0x300);
  for (size_t i = 0; i < table_data.size(); i++) table_data[i] = uint8(i ^ 0x5A);
  const uint32 table = 0x012340;
  WritePack({{0, table, 0x000, 0x100}, {3, table, 0x100, 0x200}}, table, table_data);
  Load();

  // Entry 3 at offset 0, stride from the mode byte of the table in the data ROM.
  Memory.rom_image[0x100000 + table + 0 * 4] = 2;  // stride 4 for entries 0 and 3
  Memory.rom_image[0x100000 + table + 3 * 4] = 2;
  Write(0x00480B, 0);
  Select(table, 3, 0x0000);
  for (int i = 0; i < 0x20; i++) EXPECT_EQ(Read(0x004800), table_data[0x100 + i]) << i;
  // Bank $50 is the same stream.
  EXPECT_EQ(Read(0x500000), table_data[0x120]);

  // A non-zero $480B takes the stride from the table: offset 2 x 4 = 8.
  Write(0x00480B, 1);
  EXPECT_EQ(s7r.entry_stride, 4);
  Select(table, 0, 0x0002);
  EXPECT_EQ(s7r.stream_pos, 0u);
  EXPECT_EQ(Read(0x004800), table_data[8]);
  EXPECT_EQ(decompack->current_offset, 8);

  // The usage of the previous stream is counted at the next copy: entry 3 read 0x21 bytes.
  EXPECT_EQ(decompack->pack_tables[0].table_entries[3].read_length, 0x21);

  // Release writes the usage log and turns the chip off.
  Del7110Gfx();
  EXPECT_FALSE(Settings.has_spc7110);
  EXPECT_EQ(decompack, nullptr);
  EXPECT_EQ(Copy7110, nullptr);
  const std::vector<uint8> log = ReadFile(work_ + "/spl4-sp7.dat");
  ASSERT_EQ(log.size(), 35u + 2 * 8 + 8);
  EXPECT_EQ(log[0], 2);
  EXPECT_TRUE(std::all_of(log.begin() + 1, log.begin() + 35, [](uint8 b) { return b == 0; }));
  // Entry 0 (read from offset 8, 1 byte), then entry 3 (0x21 bytes from 0).
  const std::vector<uint8> want = {0x40, 0x23, 0x01, 0x00, 0x01, 0x00, 0x08, 0x00,
                                   0x40, 0x23, 0x01, 0x03, 0x21, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8>(log.begin() + 35, log.begin() + 51), want);
  EXPECT_TRUE(std::all_of(log.end() - 8, log.end(), [](uint8 b) { return b == 0; }));
}

// DMA from bank $50 reads the same stream and moves the position and the length counter.
TEST_F(Spc7110Cart, StreamByDma) {
  std::vector<uint8> table_data(0x200);
  for (size_t i = 0; i < table_data.size(); i++) table_data[i] = uint8(i * 3 + 1);
  const uint32 table = 0x000400;
  WritePack({{7, table, 0x40, 0x100}}, table, table_data);
  Load();
  Select(table, 7, 0);
  (void)Read(0x004800);  // one byte by the port first
  Write(0x004809, 0x00);
  Write(0x00480A, 0x01);  // 256 bytes to go
  // Channel 0: A-bus $50:0000 to the work RAM port, 0x40 bytes.
  Write(0x002181, 0x00); Write(0x002182, 0x20); Write(0x002183, 0x00);
  Write(0x004300, 0x00);
  Write(0x004301, 0x80);
  Write(0x004302, 0x00); Write(0x004303, 0x00); Write(0x004304, 0x50);
  Write(0x004305, 0x40); Write(0x004306, 0x00);
  Write(0x00420B, 0x01);
  for (int i = 0; i < 0x40; i++) ASSERT_EQ(Memory.work_ram[0x2000 + i], table_data[0x41 + i]) << i;
  EXPECT_EQ(s7r.stream_pos, 0x41u);
  EXPECT_EQ(s7r.reg_4809 | s7r.reg_480A << 8, 0xC0);
  EXPECT_EQ(Read(0x004800), table_data[0x81]);
}

TEST_F(Spc7110Cart, UsageLogMerge) {
  const uint32 table = 0x000100;
  WritePack({{1, table, 0, 0x40}}, table, std::vector<uint8>(0x40, 0x11));
  // An old log: entry 1 read 0x30 bytes from 0x10 (wider than this run), and a table not in
  // the pack, which is dropped.
  const uint8 recs[] = {0x00, 0x01, 0x00, 0x01, 0x30, 0x00, 0x10, 0x00,
                        0x00, 0x00, 0x07, 0x05, 0x10, 0x00, 0x00, 0x00};
  std::vector<uint8> old(35 + sizeof(recs) + 8, 0);
  old[0] = 2;
  std::copy(std::begin(recs), std::end(recs), old.begin() + 35);
  WriteFile(work_ + "/spl4-sp7.dat", old);
  Load();
  Select(table, 1, 0);
  for (int i = 0; i < 4; i++) (void)Read(0x004800);
  Del7110Gfx();
  const std::vector<uint8> log = ReadFile(work_ + "/spl4-sp7.dat");
  ASSERT_EQ(log.size(), 35u + 8 + 8);
  EXPECT_EQ(log[0], 1);
  const std::vector<uint8> want = {0x00, 0x01, 0x00, 0x01, 0x30, 0x00, 0x10, 0x00};
  EXPECT_EQ(std::vector<uint8>(log.begin() + 35, log.begin() + 43), want);
}

TEST_F(Spc7110Cart, MissingEntriesAreLoggedEachTime) {
  WritePack({}, 0x000100, {});
  Load();
  s7r.stream_buf[0] = 0x77;
  Select(0x0ABCDE, 0x12, 0);
  Select(0x0ABCDE, 0x12, 0);
  EXPECT_EQ(s7r.stream_buf[0], 0x77);  // the buffer keeps its contents
  const std::vector<uint8> err = ReadFile(work_ + "/sp7err.out");
  const std::string line = "Table Entry 0ABCDE:12 not found\n";
  EXPECT_EQ(std::string(err.begin(), err.end()), line + line);
}

TEST_F(Spc7110Cart, MissingPackDirectory) {
  ASSERT_EQ(::rmdir(pack_.c_str()), 0);
  Load();
  EXPECT_TRUE(HasMessage("Graphics Pack not found!"));
  ASSERT_NE(decompack, nullptr);
  Select(0x000100, 0, 0);  // an empty pack: logged, nothing copied
  EXPECT_TRUE(FileExists(work_ + "/sp7err.out"));
}

TEST_F(Spc7110Cart, DamagedPacksStayInsideTheirBuffers) {
  const uint32 table = 0x000200;
  std::vector<uint8> index = IndexBytes({
      {0, table, 0x0000, 0x20000},      // larger than the stream buffer
      {1, table, 0x0F00, 0x1000},       // runs past the end of the file
      {2, table, 0xFFFFFFF0, 0x100},    // starts past it
      {3, 0x000300, 0, 0x10},           // its table file is missing
  });
  index.insert(index.end(), {0x04, 0x00, 0x02});  // a truncated record
  WriteFile(pack_ + "/index.bin", index);
  std::vector<uint8> data(0x1000);
  for (size_t i = 0; i < data.size(); i++) data[i] = uint8(i + 1);
  WriteFile(pack_ + "/000200.bin", data);
  Load();
  EXPECT_TRUE(HasMessage("Graphics pack index truncated: last record ignored"));

  std::memset(s7r.stream_buf, 0xEE, sizeof(s7r.stream_buf));
  Select(table, 0, 0);
  EXPECT_EQ(s7r.stream_buf[0xFFF], data[0xFFF]);
  EXPECT_EQ(s7r.stream_buf[0x1000], 0xEE);
  Select(table, 1, 0);
  EXPECT_EQ(s7r.stream_buf[0xFF], data[0xFFF]);
  EXPECT_EQ(s7r.stream_buf[0x100], data[0x100]);  // left from the first copy
  std::memset(s7r.stream_buf, 0xEE, sizeof(s7r.stream_buf));
  Select(table, 2, 0);
  EXPECT_EQ(s7r.stream_buf[0], 0xEE);
  Select(0x000300, 3, 0);
  EXPECT_EQ(s7r.stream_buf[0], 0xEE);
  EXPECT_FALSE(FileExists(work_ + "/sp7err.out"));  // table 300 is known, only its file is gone
}

TEST(Spc7110Index, FortyEightTablesAtMost) {
  std::vector<IndexRecord> records;
  for (uint32 t = 1; t <= 50; t++) records.push_back({uint8(t), t << 8, t, t * 2});
  records.push_back({9, 1 << 8, 0x99, 0x98});  // a known table after the slots ran out
  const std::vector<uint8> bytes = IndexBytes(records);
  auto pack = std::make_unique<Spc7110Pack>();
  EXPECT_EQ(MrvParse7110Index(bytes.data(), bytes.size(), pack.get()), 48u);
  EXPECT_EQ(pack->pack_tables[47].table_address, 48 << 8);
  EXPECT_EQ(pack->pack_tables[0].table_entries[1].byte_count, 2u);
  EXPECT_EQ(pack->pack_tables[0].table_entries[9].byte_count, 0u);  // reading stopped
}

// ---- clock ----

uint32 fake_now = 500000000;
uint32 FakeNow() { return fake_now; }

class Spc7110Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_now_ = MrvSpc7110Now;
    MrvSpc7110Now = FakeNow;
    fake_now = 500000000;
    saved_rtc_ = Settings.has_spc7110_rtc;
    Settings.has_spc7110_rtc = TRUE;
    std::memset(&rtc_f9, 0, sizeof(rtc_f9));
    rtc_f9.reg_index = -1;
    MrvSpc7110Reset();
  }
  void TearDown() override {
    MrvSpc7110Now = saved_now_;
    Settings.has_spc7110_rtc = saved_rtc_;
  }
  static void SetTime(int year, int month, int day, int h, int m, int s, int weekday) {
    const int v[13] = {s % 10, s / 10, m % 10, m / 10, h % 10, h / 10, day % 10, day / 10,
                       month % 10, month / 10, year % 10, year / 10, weekday};
    for (int i = 0; i < 13; i++) rtc_f9.nibbles[i] = uint8(v[i]);
    rtc_f9.active = 1;
    rtc_f9.mode = 12;
    rtc_f9.last_update = fake_now;
  }
  static std::vector<int> Digits() { return std::vector<int>(rtc_f9.nibbles, rtc_f9.nibbles + 13); }
  static std::vector<int> Expect(int year, int month, int day, int h, int m, int s, int weekday) {
    return {s % 10, s / 10, m % 10, m / 10, h % 10, h / 10, day % 10, day / 10,
            month % 10, month / 10, year % 10, year / 10, weekday};
  }
  uint32 (*saved_now_)() = nullptr;
  bool8 saved_rtc_ = FALSE;
};

TEST_F(Spc7110Clock, AdvanceTable) {
  struct Case {
    const char *what;
    int from[7];
    uint32 elapsed;
    int to[7];
  };
  const Case cases[] = {
      {"59 s", {4, 1, 1, 0, 0, 30, 3}, 59, {4, 1, 1, 0, 1, 29, 3}},
      {"leap day", {4, 2, 28, 12, 0, 0, 0}, 86400, {4, 2, 29, 12, 0, 0, 1}},
      {"no leap day", {3, 2, 28, 12, 0, 0, 6}, 86400, {3, 3, 1, 12, 0, 0, 0}},
      {"hour carry", {99, 12, 31, 23, 59, 59, 2}, 1, {0, 1, 1, 0, 0, 0, 3}},
      {"one hour and a bit", {10, 6, 30, 23, 30, 0, 1}, 3600 + 61, {10, 7, 1, 0, 31, 1, 2}},
      {"two days, exactly", {10, 4, 29, 0, 0, 0, 5}, 2 * 86400, {10, 5, 1, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    const int *f = c.from, *t = c.to;
    SetTime(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    fake_now += c.elapsed;
    MrvUpdateRTC();
    EXPECT_EQ(Digits(), Expect(t[0], t[1], t[2], t[3], t[4], t[5], t[6])) << c.what;
    EXPECT_EQ(rtc_f9.last_update, fake_now) << c.what;
  }
  // A clock going backwards adds nothing.
  SetTime(10, 1, 1, 0, 0, 0, 0);
  fake_now -= 100;
  MrvUpdateRTC();
  EXPECT_EQ(Digits(), Expect(10, 1, 1, 0, 0, 0, 0));
}

TEST_F(Spc7110Clock, HoldAndRelease) {
  SetTime(10, 1, 1, 0, 0, 0, 0);
  rtc_f9.mode = 3;
  rtc_f9.nibbles[13] = 0x01;  // hold
  fake_now += 100;
  MrvUpdateRTC();
  EXPECT_EQ(Digits(), Expect(10, 1, 1, 0, 0, 0, 0));
  rtc_f9.reg_index = 13;
  Set(0x4841, 0x00);  // release: exactly one second
  EXPECT_EQ(Digits(), Expect(10, 1, 1, 0, 0, 1, 0));
  EXPECT_EQ(rtc_f9.nibbles[13], 0);
  EXPECT_EQ(rtc_f9.reg_index, 14);
  EXPECT_EQ(s7r.reg_4842, 0x80);
}

TEST_F(Spc7110Clock, ThirtySecondAdjust) {
  SetTime(10, 1, 1, 0, 5, 45, 0);
  rtc_f9.mode = 3;
  rtc_f9.reg_index = 13;
  Set(0x4841, 0x08);
  EXPECT_EQ(Digits(), Expect(10, 1, 1, 0, 6, 0, 0));
  EXPECT_EQ(rtc_f9.nibbles[13], 0);  // bit 3 is not kept
  SetTime(10, 1, 1, 0, 5, 25, 0);
  rtc_f9.mode = 3;
  rtc_f9.reg_index = 13;
  Set(0x4841, 0x08);
  EXPECT_EQ(Digits(), Expect(10, 1, 1, 0, 5, 0, 0));
}

TEST_F(Spc7110Clock, RegisterProtocol) {
  SetTime(10, 1, 1, 0, 0, 0, 0);
  rtc_f9.active = 0;
  // Only 3 and 12 start the protocol.
  Set(0x4841, 0x05);
  EXPECT_EQ(rtc_f9.active, 0);
  EXPECT_EQ(Get(0x4841), 0);
  Set(0x4841, 12);
  EXPECT_EQ(rtc_f9.active, 1);
  EXPECT_EQ(rtc_f9.reg_index, -1);
  // A read before any register is chosen reads nothing outside the registers; index goes to 0.
  EXPECT_EQ(Get(0x4841), 0);
  EXPECT_EQ(rtc_f9.reg_index, 0);
  Set(0x4841, 0x0F);
  rtc_f9.nibbles[15] = 0x0;
  EXPECT_EQ(Get(0x4841), 0x0);   // register 15
  EXPECT_EQ(Get(0x4841), 0x0);   // wraps to register 0
  EXPECT_EQ(rtc_f9.reg_index, 1);
  // In mode 12 an index write drops the time passed since the last look.
  fake_now += 30;
  Set(0x4841, 0x00);
  EXPECT_EQ(rtc_f9.last_update, fake_now);
  EXPECT_EQ(Get(0x4841), 0);
  // $4842 toggles; $4840 bit 0 stops the protocol.
  EXPECT_EQ(Get(0x4842), 0x80);
  EXPECT_EQ(Get(0x4842), 0x00);
  Set(0x4840, 0x01);
  EXPECT_EQ(rtc_f9.active, 0);
  EXPECT_EQ(rtc_f9.reg_index, -1);
  EXPECT_EQ(Get(0x4840), 0x01);
  // Mode 3 writes registers in turn.
  Set(0x4841, 3);
  Set(0x4841, 0x02);
  Set(0x4841, 0x07);
  Set(0x4841, 0x04);
  EXPECT_EQ(rtc_f9.nibbles[2], 7);
  EXPECT_EQ(rtc_f9.nibbles[3], 4);
  // A damaged index from a state is kept inside the registers.
  rtc_f9.reg_index = 0x7FF3;
  EXPECT_EQ(Get(0x4841), rtc_f9.nibbles[3]);
  // Without the clock, the three addresses read $48.
  Settings.has_spc7110_rtc = FALSE;
  EXPECT_EQ(Get(0x4840), 0x48);
  EXPECT_EQ(Get(0x4842), 0x48);
}

TEST_F(Spc7110Clock, RtcFile) {
  const std::string dir = mrvtest::MakeTempDir();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  headless::ResetDefaults();
  SetTime(12, 3, 4, 5, 6, 7, 1);
  rtc_f9.nibbles[13] = 0x9;
  rtc_f9.reg_index = 7;
  rtc_f9.last_update = 0x01020304;
  ASSERT_TRUE(MrvSaveSPC7110RTC(&rtc_f9));
  const std::string path = MrvGetFilename(".rtc");
  const std::vector<uint8> file = ReadFile(path);
  ASSERT_EQ(file.size(), 24u);
  EXPECT_EQ(std::vector<uint8>(file.begin(), file.begin() + 16),
            std::vector<uint8>(rtc_f9.nibbles, rtc_f9.nibbles + 16));
  const std::vector<uint8> tail = {7, 0, 12, 1, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::vector<uint8>(file.begin() + 16, file.end()), tail);

  SPC7110RTC loaded{};
  ASSERT_TRUE(MrvLoadSPC7110RTC(&loaded));
  EXPECT_EQ(std::memcmp(&loaded, &rtc_f9, sizeof(loaded)), 0);

  // Damaged files (short, long, index out of range) leave the clock as it was.
  const SPC7110RTC before = loaded;
  std::vector<std::vector<uint8>> bad = {std::vector<uint8>(file.begin(), file.begin() + 10), file,
                                         file};
  bad[1].push_back(0);
  bad[2][16] = 0x20;
  for (const auto &b : bad) {
    WriteFile(path, b);
    EXPECT_FALSE(MrvLoadSPC7110RTC(&loaded));
    EXPECT_EQ(std::memcmp(&loaded, &before, sizeof(loaded)), 0);
  }
  ::unlink(path.c_str());
  EXPECT_FALSE(MrvLoadSPC7110RTC(&loaded));
  std::string cmd = "rm -rf '" + dir + "'";
  (void)std::system(cmd.c_str());
}

TEST_F(Spc7110Cart, ClockCartridgeKeepsItsClockFile) {
  Load(0x200000, 0xF9);
  EXPECT_TRUE(Settings.has_spc7110_rtc);
  EXPECT_FALSE(Settings.turbo);
  rtc_f9.nibbles[0] = 5;
  rtc_f9.reg_index = 3;
  ASSERT_TRUE(Memory.SaveSRAM(MrvGetFilename(".srm")));
  EXPECT_TRUE(FileExists(MrvGetFilename(".rtc")));
  std::memset(&rtc_f9, 0, sizeof(rtc_f9));
  Memory.LoadSRAM(MrvGetFilename(".srm"));
  EXPECT_EQ(rtc_f9.nibbles[0], 5);
  EXPECT_EQ(rtc_f9.reg_index, 3);
}

}  // namespace
