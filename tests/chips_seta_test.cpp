// Seta chips: the ST-010 commands on operands in battery RAM, the ST-011 and ST-018 stubs,
// and the trace lines of every window access.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "chips/seta.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "tests/support/chip_cart.h"

namespace {

uint8 *S() { return Memory.sram_data; }
void Operand(uint32 offset, int32 v) {
  S()[offset] = static_cast<uint8>(v & 0xFF);
  S()[offset + 1] = static_cast<uint8>((v >> 8) & 0xFF);
}
uint32 Result32(uint32 offset) {
  return S()[offset] | (S()[offset + 1] << 8) | (S()[offset + 2] << 16) |
         (uint32(S()[offset + 3]) << 24);
}
int32 Result16(uint32 offset) { return static_cast<int16>(S()[offset] | (S()[offset + 1] << 8)); }

class St010 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Memory.Init());
    std::memset(S(), 0, 0x100);
    SetSETA = MrvSetST010;
    GetSETA = MrvGetST010;
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    trace_ = testing::internal::GetCapturedStdout();
    Memory.Deinit();
  }
  // Runs a command through the window: command byte, then the execute bit.
  void Run(uint8 command, int32 x0, int32 x1, int32 x2) {
    Operand(0, x0);
    Operand(2, x1);
    Operand(4, x2);
    MrvSetSetaDSP(0x680020, command);
    MrvSetSetaDSP(0x680021, 0x80);
  }
  std::string Trace() { return testing::internal::GetCapturedStdout(); }
  std::string trace_;
};

TEST_F(St010, Commands) {
  Run(6, 3, -4, 0);
  EXPECT_EQ(Result32(0x10), 0xFFFFFFE8u);
  EXPECT_EQ(S()[0x20], 0);
  EXPECT_EQ(S()[0x21], 0);

  Run(4, 3, 4, 0);
  EXPECT_EQ(Result32(0x10), 5u);
  // A root above 32767 wraps as a signed 16-bit value and is sign-extended.
  Run(4, -32768, -32768, 0);
  const int32 root = static_cast<int32>(std::sqrt(2.0 * 32768 * 32768));
  EXPECT_EQ(Result32(0x10), static_cast<uint32>(int32(int16(root & 0xFFFF))));

  Run(3, 1000, -2000, 300);
  EXPECT_EQ(Result32(0x10), 600000u);
  EXPECT_EQ(Result32(0x14), static_cast<uint32>(-1200000));
  // 2 * x0 * x2 at the extremes: the low 32 bits of the product.
  Run(3, -32768, -32768, -32768);
  EXPECT_EQ(Result32(0x10), static_cast<uint32>(2ull * 32768 * 32768));

  Run(8, 1000, -500, 0);
  EXPECT_EQ(Result16(0x10), 2000);
  EXPECT_EQ(Result16(0x12), -1000);
  Run(8, 1000, 0, 16384);  // a quarter turn
  const double a = 16384 * 0.0000958738;
  EXPECT_EQ(Result16(0x10), static_cast<int32>(2 * 1000 * std::cos(a)));
  EXPECT_EQ(Result16(0x12), static_cast<int32>(2 * 1000 * std::sin(a)));

  // Commands that do nothing leave the results alone but still clear the command bytes.
  Operand(0x10, 0x7777);
  Run(1, 5, 5, 5);
  Run(7, 5, 5, 5);
  EXPECT_EQ(Result16(0x10), 0x7777);
  EXPECT_EQ(S()[0x21], 0);
}

TEST_F(St010, ExecuteBitAndTrace) {
  Trace();
  testing::internal::CaptureStdout();
  Operand(0, 2);
  Operand(2, 3);
  Operand(4, 4);
  MrvSetSetaDSP(0x600020, 0x03);
  MrvSetSetaDSP(0x600021, 0x00);  // no execute bit: nothing runs
  EXPECT_EQ(Result32(0x10), 0u);
  EXPECT_EQ(S()[0x20], 3);
  MrvSetSetaDSP(0x600021, 0x80);
  EXPECT_EQ(Result32(0x10), 16u);
  EXPECT_EQ(Result32(0x14), 24u);
  EXPECT_EQ(MrvGetSetaDSP(0x600010), 16);
  MrvSetSetaDSP(0x600000, 0x99);  // the control byte is not stored
  EXPECT_EQ(S()[0], 2);
  MrvSetSetaDSP(0x680020, 0x05);
  MrvSetSetaDSP(0x680021, 0x81);
  EXPECT_EQ(Trace(),
            "Write 600020:03\nWrite 600021:00\nWrite 600021:80\nRead 600010\n"
            "Write 680020:05\nWrite 680021:81\nUnknown Op\n");
  testing::internal::CaptureStdout();
}

TEST_F(St010, St011AndSt018Stubs) {
  Trace();
  testing::internal::CaptureStdout();
  SetSETA = MrvSetST011;
  GetSETA = MrvGetST011;
  MrvSetSetaDSP(0x680101, 0x12);
  MrvSetSetaDSP(0x680102, 0x34);  // even: not stored
  EXPECT_EQ(S()[0x101], 0x12);
  EXPECT_EQ(S()[0x102], 0x00);
  EXPECT_EQ(MrvGetSetaDSP(0x680021), 0x40);
  EXPECT_EQ(MrvGetSetaDSP(0x681010), 0x40);  // address & 0xFFF <= 0x21
  EXPECT_EQ(MrvGetSetaDSP(0x680101), 0x12);
  EXPECT_EQ(MrvGetST018(0x003000), 0x81);
  MrvSetST018(0x003001, 0x5A);
  EXPECT_EQ(Trace(),
            "Write 680101:12\nWrite 680102:34\nRead 680021\nRead 681010\nRead 680101\n"
            "Write 003001:5A\n");
  testing::internal::CaptureStdout();
}

TEST(St010Cartridge, WindowThroughTheBus) {
  mrvtest::RomSpec spec;
  spec.cart_type = 0xF6;
  spec.name = "SETA TEST CART";
  testing::internal::CaptureStdout();
  {
    mrvtest::ChipCart cart(spec);
    ASSERT_TRUE(cart.loaded());
    EXPECT_EQ(Settings.seta_chip, 1);
    MrvSetByte(uint8(0x06), uint32(0x680000));     // x0 = 6
    MrvSetByte(uint8(0x07), uint32(0x680002));     // x1 = 7
    MrvSetByte(uint8(0x06), uint32(0x680020));
    MrvSetByte(uint8(0x80), uint32(0x680021));
    EXPECT_EQ(MrvGetByte(0x680010), 84);
    EXPECT_EQ(Memory.sram_data[0x21], 0);
  }
  testing::internal::GetCapturedStdout();
}

}  // namespace
