// DSP-2: its intake and read rules on the shared protocol record, and the five commands.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "chips/dsp1.h"
#include "chips/dsp2.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "tests/support/chip_cart.h"

namespace {

constexpr uint16 kData = 0x6000;

void Write(std::initializer_list<int> bytes) {
  for (int b : bytes) DSP2SetByte(static_cast<uint8>(b), kData);
}
std::vector<int> Read(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; i++) out.push_back(DSP2GetByte(kData));
  return out;
}

class Dsp2 : public ::testing::Test {
 protected:
  void SetUp() override {
    MrvResetDSP1();
    DSP2Op05HasLen = DSP2Op06HasLen = DSP2Op0DHasLen = 0;
    DSP2Op05Transparent = 0;
  }
};

TEST_F(Dsp2, AddressesAndEmptyReads) {
  EXPECT_EQ(DSP2GetByte(kData), 0xFF);
  EXPECT_EQ(DSP2GetByte(0x8000), 0xFF);
  EXPECT_EQ(DSP2GetByte(0xC000), 0x80);
  EXPECT_EQ(DSP2GetByte(0x5000), 0x80);
  DSP2SetByte(0x09, 0xC000);  // dropped
  EXPECT_TRUE(DSP1.awaiting_command);
  DSP2SetByte(0x09, 0xBFFF);
  EXPECT_FALSE(DSP1.awaiting_command);
}

TEST_F(Dsp2, Multiply) {
  Write({0x09, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Read(4), (std::vector<int>{0x01, 0x00, 0xFE, 0xFF}));
  EXPECT_EQ(DSP2GetByte(kData), 0xFF);
  Write({0x09, 0x34, 0x12, 0x02, 0x00});
  EXPECT_EQ(Read(4), (std::vector<int>{0x68, 0x24, 0x00, 0x00}));
  EXPECT_EQ(DSP2Op09Word1, 0x1234);
}

TEST_F(Dsp2, BitPlanes) {
  // Row r: pixel p has value (r + p) & 15, two pixels a byte, high nibble first.
  std::vector<int> in;
  for (int r = 0; r < 8; r++)
    for (int p = 0; p < 8; p += 2) in.push_back((((r + p) & 15) << 4) | ((r + p + 1) & 15));
  DSP2SetByte(0x01, kData);
  for (int b : in) DSP2SetByte(static_cast<uint8>(b), kData);
  std::vector<int> expect(32, 0);
  for (int r = 0; r < 8; r++)
    for (int p = 0; p < 8; p++) {
      int v = (r + p) & 15;
      for (int bit = 0; bit < 4; bit++)
        if (v & (1 << bit)) expect[(bit < 2 ? 2 * r + bit : 16 + 2 * r + bit - 2)] |= 0x80 >> p;
    }
  EXPECT_EQ(Read(32), expect);
}

TEST_F(Dsp2, MirrorMergeAndScale) {
  Write({0x06, 0x02, 0x12, 0x34});
  EXPECT_EQ(Read(2), (std::vector<int>{0x43, 0x21}));
  EXPECT_FALSE(DSP2Op06HasLen);

  Write({0x03, 0x00});                  // transparent colour 0
  Write({0x05, 0x01, 0xAB, 0x0C});
  EXPECT_EQ(Read(1), std::vector<int>{0xAC});
  Write({0x03, 0x05});
  Write({0x05, 0x02, 0x12, 0x34, 0x55, 0x56});
  EXPECT_EQ(Read(2), (std::vector<int>{0x12, 0x36}));

  Write({0x0D, 0x01, 0x01, 0x12});
  EXPECT_EQ(Read(1), std::vector<int>{0x12});
  // Pixel i comes from input pixel i * InLen / OutLen: with 2 pixels in and 1 byte out the
  // second pixel is input pixel 2, the high nibble of the byte after the data (here the
  // OutLen byte of the length phase, still in the buffer).
  Write({0x0D, 0x02, 0x01, 0x12});
  EXPECT_EQ(Read(1), std::vector<int>{0x10});
}

TEST_F(Dsp2, ZeroLengthKeepsTheDataPhaseArmed) {
  Write({0x06, 0x00});
  EXPECT_TRUE(DSP1.awaiting_command);
  EXPECT_TRUE(DSP2Op06HasLen);
  // The next 0x06 takes its one parameter as data of a 0-byte mirror.
  Write({0x06, 0x77});
  EXPECT_FALSE(DSP2Op06HasLen);
  EXPECT_TRUE(DSP1.awaiting_command);
  EXPECT_EQ(DSP2GetByte(kData), 0xFF);
}

TEST_F(Dsp2, CommandsWithoutParameters) {
  testing::internal::CaptureStdout();
  Write({0x0F});
  EXPECT_TRUE(DSP1.awaiting_command);
  Write({0x42});
  EXPECT_TRUE(DSP1.awaiting_command);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Op42\n");
  Write({0x09, 1, 0, 3, 0});
  EXPECT_EQ(Read(4), (std::vector<int>{3, 0, 0, 0}));
}

// Scaling from 0 input pixels expects no data byte: the command completes at once instead of
// collecting bytes past the parameter buffer.
TEST_F(Dsp2, ScaleFromNothingDoesNotOverrun) {
  Write({0x0D, 0x00, 0x03});
  EXPECT_TRUE(DSP1.awaiting_command);
  EXPECT_FALSE(DSP2Op0DHasLen);
  EXPECT_EQ(DSP1.results_left, 3u);
  Read(3);
  for (int i = 0; i < 2000; i++) DSP2SetByte(0x09, kData);
  EXPECT_LE(DSP1.param_pos, sizeof(DSP1.params));
}

TEST(Dsp2Cartridge, SelectedByTitle) {
  {
    mrvtest::RomSpec spec;
    spec.cart_type = 0x03;
    spec.name = "DUNGEON MASTER";
    mrvtest::ChipCart cart(spec);
    ASSERT_TRUE(cart.loaded());
    EXPECT_EQ(GetDSP, &DSP2GetByte);
    for (uint8 b : {0x09, 0x10, 0x00, 0x10, 0x00}) MrvSetByte(b, 0x308000);
    EXPECT_EQ(MrvGetByte(0x308000), 0x00);
    EXPECT_EQ(MrvGetByte(0x308000), 0x01);
    EXPECT_EQ(MrvGetByte(0x308000), 0x00);
    EXPECT_EQ(MrvGetByte(0x308000), 0x00);
    EXPECT_EQ(MrvGetByte(0x308000), 0xFF);
  }
  mrvtest::RomSpec other;
  other.cart_type = 0x03;
  mrvtest::ChipCart plain(other);
  ASSERT_TRUE(plain.loaded());
  EXPECT_EQ(GetDSP, &DSP1GetByte);
}

}  // namespace

namespace {

// Arbitrary game traffic on either chip's port never takes the counters past the buffers.
TEST(DspPorts, RandomTrafficStaysInTheBuffers) {
  uint32 seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  std::string failure;
  testing::internal::CaptureStdout();  // the DSP-2 traces its unknown commands
  for (int chip = 0; chip < 2 && failure.empty(); chip++) {
    MrvResetDSP1();
    for (int i = 0; i < 200000; i++) {
      const uint32 r = next();
      const uint16 address = (r & 0x100) ? 0x6000 : 0x8000;
      const uint8 byte = static_cast<uint8>(next() & ((r & 0x200) ? 0x3F : 0xFF));
      if (r & 1) {
        chip ? DSP2GetByte(address) : DSP1GetByte(address);
      } else {
        chip ? DSP2SetByte(byte, address) : DSP1SetByte(byte, address);
      }
      const bool rom = chip == 0 && DSP1.command == 0x1F;
      if (DSP1.param_pos > sizeof(DSP1.params) ||
          (DSP1.results_left != 0 && !rom && DSP1.result_pos > sizeof(DSP1.results))) {
        failure = "chip " + std::to_string(chip) + " step " + std::to_string(i);
        break;
      }
    }
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(failure, "");
}

}  // namespace
