// OBC1: the object registers at $7FF0-$7FF7 and the sprite table they edit.
#include <gtest/gtest.h>

#include "chips/obc1.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "tests/support/chip_cart.h"

namespace {

class Obc1 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Memory.Init());
    ResetOBC1();
  }
  void TearDown() override { Memory.Deinit(); }
  uint8 R(uint32 offset) const { return obc1ram[offset]; }
  uint32 B() const { return Memory.register_image[8] | (Memory.register_image[9] << 8); }
};

TEST_F(Obc1, ResetState) {
  SetOBC1(0x55, 0x6123);
  ResetOBC1();
  EXPECT_EQ(obc1ram, Memory.register_image + 0x6000);
  EXPECT_EQ(R(0x0123), 0);
  EXPECT_EQ(R(0x1FF6), 0);
  EXPECT_EQ(B(), 0x1800u);
  for (int k = 0; k < 8; k++) EXPECT_EQ(Memory.register_image[k], 0) << k;
}

TEST_F(Obc1, PlainRamAndPointers) {
  SetOBC1(0xA5, 0x6010);
  EXPECT_EQ(GetOBC1(0x6010), 0xA5);
  EXPECT_EQ(GetOBC1(0x7FEF), 0);
  SetOBC1(0x5A, 0x7FEF);
  EXPECT_EQ(R(0x1FEF), 0x5A);
  EXPECT_EQ(GetBasePointerOBC1(0x006010)[0x6010], 0xA5);
  EXPECT_EQ(*GetMemPointerOBC1(0x126010), 0xA5);
}

TEST_F(Obc1, SelectObjectRebuildsItsEntry) {
  // Scratch record of object 5 filled by hand first.
  for (int i = 0; i < 16; i++) obc1ram[16 * 5 + i] = static_cast<uint8>(0x30 + i);
  SetOBC1(0x85, 0x7FF6);
  EXPECT_EQ(R(0x1FF6), 0x05);
  EXPECT_EQ(B(), 0x1814u);
  EXPECT_EQ(R(0x1814), 0x33);
  EXPECT_EQ(R(0x1815), 0x39);
  EXPECT_EQ(R(0x1816), 0x3A);
  EXPECT_EQ(R(0x1817), 0x3B);
  EXPECT_EQ(R(0x1A01) & 0x0C, (0x34 & 3) << 2);  // object 5: bits 2-3 of $1A01
  EXPECT_EQ(R(16 * 5 + 6), 0x05);
}

TEST_F(Obc1, RegisterWritesAndToggles) {
  SetOBC1(0x02, 0x7FF6);  // object 2, B = 0x1808
  const uint32 s = 16 * 2;
  SetOBC1(0x11, 0x7FF0);
  SetOBC1(0x22, 0x7FF0);
  EXPECT_EQ(R(0x1808), 0x22);          // R[B] both times
  EXPECT_EQ(R(s + 0), 0x11);           // scratch byte 0, then 8
  EXPECT_EQ(R(s + 8), 0x22);
  EXPECT_EQ(GetOBC1(0x7FF0), 0x22);    // the register reads back its last byte

  SetOBC1(0x44, 0x7FF2);
  EXPECT_EQ(R(0x180A), 0x44);
  EXPECT_EQ(R(s + 2), 0x44);

  SetOBC1(0x66, 0x7FF3);               // T3 = 0: R[B]
  SetOBC1(0x77, 0x7FF3);               // T3 = 8: R[B + 3]
  EXPECT_EQ(R(0x1808), 0x66);
  EXPECT_EQ(R(0x180B), 0x77);
  EXPECT_EQ(R(s + 3), 0x66);
  EXPECT_EQ(R(s + 11), 0x77);

  SetOBC1(0xFF, 0x1A00 + 0x6000);      // all attribute bits set
  SetOBC1(0x02, 0x7FF4);
  EXPECT_EQ(R(0x1A00), 0xEF);          // object 2: bits 4-5 = 2
  EXPECT_EQ(R(s + 4), 0x02);

  SetOBC1(0x99, 0x7FF5);
  SetOBC1(0x98, 0x7FF7);
  SetOBC1(0x97, 0x7FF7);
  EXPECT_EQ(R(s + 5), 0x99);
  EXPECT_EQ(R(s + 7), 0x98);
  EXPECT_EQ(R(s + 15), 0x97);

  // Selecting again clears the toggles.
  SetOBC1(0x02, 0x7FF6);
  SetOBC1(0x01, 0x7FF0);
  EXPECT_EQ(R(s + 0), 0x01);
}

// A table address restored from a saved state that names no entry is not used as given.
TEST_F(Obc1, ForeignTableAddressStaysInTheTable) {
  SetOBC1(0x03, 0x7FF6);
  Memory.register_image[8] = 0xFF;
  Memory.register_image[9] = 0xFF;
  SetOBC1(0x5C, 0x7FF0);
  EXPECT_EQ(R(0x180C), 0x5C);
}

TEST(Obc1Cartridge, WindowThroughTheBus) {
  mrvtest::RomSpec spec;
  spec.cart_type = 0x25;
  mrvtest::ChipCart cart(spec);
  ASSERT_TRUE(cart.loaded());
  ASSERT_TRUE(Settings.has_obc1);
  EXPECT_EQ(Memory.register_image[8] | (Memory.register_image[9] << 8), 0x1800);
  MrvSetByte(uint8(0x07), uint32(0x007FF6));
  MrvSetByte(uint8(0xAB), uint32(0x807FF0));
  EXPECT_EQ(obc1ram[0x181C], 0xAB);
  EXPECT_EQ(MrvGetByte(0x007FF0), 0xAB);
  MrvSetByte(uint8(0x12), uint32(0x006000));
  EXPECT_EQ(MrvGetByte(0x3F6000), 0x12);
}

}  // namespace
