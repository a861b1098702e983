// The pixel converters against references written out here from their definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "frontend/direct_convert.h"

namespace {

// Places each field at the top of its 8-bit channel and leaves the low bits zero rather than
// repeating the high ones, so 0xFFFF gives (31 << 19) | (63 << 10) | (31 << 3) = 0xF8FCF8, not
// 0xFFFFFF.
uint32 Ref32(uint16 p) {
  const uint32 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  return (r << 19) | (g << 10) | (b << 3);
}

class ConvertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_palette(); }
};

TEST_F(ConvertTest, ThirtyTwoBitPixelOfEveryInput) {
  // The counter is 32 bits wide because a uint16 would wrap from 65535 to 0 and the loop would not
  // end.
  for (uint32 p = 0; p < 65536; p++) ASSERT_EQ(rgb565_to_32(uint16(p)), Ref32(uint16(p))) << p;
  EXPECT_EQ(rgb565_to_32(0xFFFF), 0x00F8FCF8u);
}

TEST_F(ConvertTest, LumaAndChromaOfEveryInput) {
  // Worked out by hand from the 8-bit channels (r = R << 3, g = G << 2, b = B << 3), each
  // value truncated: white, red, green, blue, black and a mid grey.
  struct Case { uint16 p; uint32 Y, Cb, Cr; };
  for (const Case &c : {Case{0xFFFF, 250, 126, 126}, Case{0xF800, 74, 86, 252},
                        Case{0x07E0, 147, 44, 22}, Case{0x001F, 28, 252, 107},
                        Case{0x0000, 0, 128, 128}, Case{0x7BEF, 122, 126, 126}}) {
    EXPECT_EQ(y[c.p], c.Y) << c.p;
    // Luma sits in bits 0 to 7, Cb in 8 to 15 and Cr in 24 to 31, so red packs to 0xFC00564A. Bits
    // 16 to 23 stay zero so that the scaler's pair can take a second pixel's luma there.
    EXPECT_EQ(palette_ycbcr[c.p], c.Y | (c.Cb << 8) | (c.Cr << 24)) << c.p;
  }
  // Every input: the third byte is free, and luma grows with each channel.
  for (uint32 p = 0; p < 65536; p++) {
    ASSERT_EQ(palette_ycbcr[p] & 0x00FF0000u, 0u) << p;
    ASSERT_EQ(palette_ycbcr[p] & 0xFF, y[p]) << p;
    ASSERT_LE(y[p], 250u) << p;
    for (uint32 step : {0x0800u, 0x0020u, 0x0001u}) {
      const uint32 mask = step == 0x0800 ? 0xF800 : step == 0x0020 ? 0x07E0 : 0x001F;
      // A channel already at its maximum is left out: adding the step would carry into the next
      // channel, as 0x07E0 + 0x0020 = 0x0800 turns full green into dark red, and for red it would
      // index past the table.
      if ((p & mask) != mask) {
        ASSERT_LE(y[p], y[p + step]) << p << " + " << step;
      }
    }
  }
}

// Every converter, both steps, pair counts that are and are not multiples of four.
TEST_F(ConvertTest, RowConvertersMatchTheirDefinition) {
  std::mt19937 rng(7);
  std::vector<uint16> src(1024);
  for (uint16 &p : src) p = uint16(rng());
  for (int step : {2, 4}) {
    for (int pairs : {0, 1, 3, 4, 5, 7, 8, 13, 256}) {
      for (int kind = 0; kind < 6; kind++) {
        const int bpp = kind % 3 == 0 ? 1 : kind % 3 == 1 ? 2 : 4;
        const bool lcd = kind >= 3;
        // The 16 extra bytes of 0xAA catch a converter that stores a whole vector past the last
        // pair, and they keep the buffer non-empty when pairs is 0.
        std::vector<uint8> dst(size_t(pairs) * 2 * bpp + 16, 0xAA);
        const auto *s = reinterpret_cast<const uint8 *>(src.data());
        switch (kind) {
          case 0: draw_line16to8double(s, dst.data(), pairs, step); break;
          case 1: draw_line16to16double(s, dst.data(), pairs, step); break;
          case 2: draw_line16to32double(s, dst.data(), pairs, step); break;
          case 3: draw_line16to8lcd(s, dst.data(), pairs, step); break;
          case 4: draw_line16to16lcd(s, dst.data(), pairs, step); break;
          case 5: draw_line16to32lcd(s, dst.data(), pairs, step); break;
        }
        for (int i = 0; i < pairs; i++) {
          // step is the number of source bytes used per output pair. With 2, pair i doubles pixel
          // i; with 4, it takes pixels 2i and 2i + 1, so pair 3 reads src[6] and src[7].
          const uint16 p0 = src[size_t(i) * step / 2];
          const uint16 p1 = step == 4 ? src[size_t(i) * 2 + 1] : p0;
          uint32 want[2];
          auto conv = [&](uint16 p) -> uint32 { return bpp == 1 ? palette8[p] : bpp == 2 ? p : Ref32(p); };
          want[0] = conv(p0);
          want[1] = lcd ? 0 : conv(p1);
          for (int k = 0; k < 2; k++) {
            uint32 got = 0;
            // Copies 1, 2 or 4 bytes into the low end of a zeroed word, which relies on a
            // little-endian host.
            std::memcpy(&got, &dst[(size_t(i) * 2 + k) * bpp], size_t(bpp));
            ASSERT_EQ(got, want[k]) << "kind " << kind << " step " << step << " pairs " << pairs << " i " << i;
          }
        }
        // Nothing past the last pair.
        for (size_t i = size_t(pairs) * 2 * bpp; i < dst.size(); i++) ASSERT_EQ(dst[i], 0xAA);
      }
    }
  }
}

TEST_F(ConvertTest, VectorAndScalarKernelsAgreeOnRandomRows) {
  std::mt19937 rng(99);
  std::vector<uint16> src(1024);
  for (int round = 0; round < 50; round++) {
    for (uint16 &p : src) p = uint16(rng());
    const int pairs = int(rng() % 257);
    const int step = (rng() & 1) ? 4 : 2;
    const auto *s = reinterpret_cast<const uint8 *>(src.data());
    std::vector<uint8> a(2048 + 64), b(2048 + 64);
    using Fn = void (*)(const uint8 *, uint8 *, int32, int32);
    const Fn fast[4] = {draw_line16to16double, draw_line16to32double, draw_line16to16lcd, draw_line16to32lcd};
    const Fn slow[4] = {draw_line16to16double_scalar, draw_line16to32double_scalar,
                        draw_line16to16lcd_scalar, draw_line16to32lcd_scalar};
    for (int k = 0; k < 4; k++) {
      // Both buffers start with the same filler, so comparing them whole also shows one kernel
      // writing further than the other.
      std::fill(a.begin(), a.end(), 0x55);
      std::fill(b.begin(), b.end(), 0x55);
      fast[k](s, a.data(), pairs, step);
      slow[k](s, b.data(), pairs, step);
      ASSERT_EQ(a, b) << "kernel " << k << " pairs " << pairs << " step " << step;
    }
  }
}

TEST_F(ConvertTest, ClearYcbrWritesBlackOverEveryRow) {
  std::vector<uint8> buf(3 * 20, 0);
  clear_ycbr(buf.data(), 3, 20);
  for (size_t i = 0; i < buf.size(); i++) EXPECT_EQ(buf[i], (i % 20) % 2 ? 128 : 16) << i;
}

TEST_F(ConvertTest, OverlayScalerPairsAndTables) {
  // A 256 x 224 source, each pixel its own value, to the 512 x 224 overlay.
  std::vector<uint16> src(512 * 478);
  // The cast wraps every 128 rows, since 128 * 512 = 65536; neighbouring rows and columns still
  // differ.
  for (int r = 0; r < 478; r++)
    for (int c = 0; c < 512; c++) src[size_t(r) * 512 + c] = uint16(r * 512 + c);
  std::vector<uint8> dst(1024 * 224);
  const auto *s = reinterpret_cast<const uint8 *>(src.data());
  const uint32 wb = ycbr_width_table_builds(), hb = ycbr_height_table_builds();
  draw_16_to_ycbr_multi(s, dst.data(), 256, 224, 512, 224, 1024, 1024);
  for (int r : {0, 100, 223}) {
    for (int k : {0, 1, 127, 255}) {
      const uint16 p0 = src[size_t(r) * 512 + k], p1 = p0;  // 256 -> 512: both halves of a pair read one pixel
      uint32 got;
      std::memcpy(&got, &dst[size_t(r) * 1024 + size_t(k) * 4], 4);
      // An output pair shares one chroma: Cb and Cr come from the first pixel, and the second adds
      // only its luma, in bits 16 to 23.
      EXPECT_EQ(got, palette_ycbcr[p0] | (uint32(y[p1]) << 16)) << r << "," << k;
    }
  }
  // The same size again builds nothing; a new width builds only the column table.
  draw_16_to_ycbr_multi(s, dst.data(), 256, 224, 512, 224, 1024, 1024);
  EXPECT_EQ(ycbr_width_table_builds(), wb + 1);
  EXPECT_EQ(ycbr_height_table_builds(), hb + 1);
  // Source width 512 changes the horizontal ratio to 1:1 while both heights stay 224, so the row
  // table is reused.
  draw_16_to_ycbr_multi(s, dst.data(), 512, 224, 512, 224, 1024, 1024);
  EXPECT_EQ(ycbr_width_table_builds(), wb + 2);
  EXPECT_EQ(ycbr_height_table_builds(), hb + 1);
  uint32 got;
  std::memcpy(&got, &dst[4 * 10], 4);  // pair 10 of row 0: source pixels 20 and 21
  EXPECT_EQ(got, palette_ycbcr[src[20]] | (uint32(y[src[21]]) << 16));
}

TEST_F(ConvertTest, FullScreenScalerEvenRowsAndEdges) {
  std::vector<uint16> src(512 * 478);
  for (int r = 0; r < 478; r++)
    for (int c = 0; c < 512; c++) src[size_t(r) * 512 + c] = uint16(r * 512 + c);
  for (int factor : {4, 8}) {
    for (int sh : {224, 239}) {
      std::vector<uint16> dst(640 * 480, 0x1234);
      draw_16_to_16_multi(reinterpret_cast<const uint8 *>(src.data()), reinterpret_cast<uint8 *>(dst.data()),
                          factor, 0, 256, sh, 640, 480, 1024, 1280);
      // At factor 8 the row is read as 512 pixels, at 4 as 256. The last output column then maps
      // to (639 * 52428) >> 16 = 511 or (639 * 26214) >> 16 = 255.
      const int last_col = factor == 8 ? 511 : 255;
      EXPECT_EQ(dst[0], src[0]);
      EXPECT_EQ(dst[639], src[size_t(last_col)]);
      // Row 478 is the last one written. With 239 source rows the step is 32631, and 478 * 32631 =
      // 15597618 is only 50 above 238 << 16, so a slightly smaller step would miss the last source
      // row.
      EXPECT_EQ(dst[size_t(478) * 640], src[size_t(sh - 1) * 512]);
      for (int row = 1; row < 480; row += 2)
        for (int c = 0; c < 640; c += 97) ASSERT_EQ(dst[size_t(row) * 640 + c], 0x1234);
      const int32 xstep = int32((int64(256) << 16) / 640) * (factor == 8 ? 2 : 1);
      const int32 ystep = int32((int64(sh) << 16) / 480);
      for (int row = 0; row < 480; row += 34)
        for (int c = 0; c < 640; c += 13)
          ASSERT_EQ(dst[size_t(row & ~1) * 640 + c],
                    src[size_t(((row & ~1) * int64(ystep)) >> 16) * 512 + size_t((c * int64(xstep)) >> 16)]);
    }
  }
}

}  // namespace
