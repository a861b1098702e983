// The 2xSaI, Super2xSaI and SuperEagle magnifiers: hand-made neighbourhoods per rule branch, the
// vector kernels against the scalar path, 32-bit output and the change log.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "frontend/2xsai.h"

namespace {

enum Which { kSaI, kSuper, kEagle };
typedef void (*FrameFn)(uint8 *, uint32, uint8 *, uint8 *, uint32, int, int);
const FrameFn kFrames[3] = {_2xSaI, Super2xSaI, SuperEagle};

// The blends, written out from their definitions for RGB565.
uint16 Interp(uint16 x, uint16 y) {
  return uint16(((x & 0xF7DE) >> 1) + ((y & 0xF7DE) >> 1) + (x & y & 0x0821));
}
uint16 QInterp(uint16 w, uint16 x, uint16 y, uint16 z) {
  const uint16 m = 0xE79C, l = 0x1863;
  return uint16(((w & m) >> 2) + ((x & m) >> 2) + ((y & m) >> 2) + ((z & m) >> 2) +
                ((((w & l) + (x & l) + (y & l) + (z & l)) >> 2) & l));
}
uint32 C32(uint16 p) { return ((p & 0xF800u) << 8) | ((p & 0x07E0u) << 5) | ((p & 0x001Fu) << 3); }

// A source picture with a readable margin on every side, its change log and a destination.
struct Rig {
  static constexpr uint32 kPitch = 1024;  // 512 pixels, as the display's bitmap
  static constexpr int kMargin = 2;       // rows above the picture
  int width, height;
  std::vector<uint8> src, log, dst;
  uint32 dst_pitch;

  Rig(int w, int h, uint32 dst_bytes_per_pixel = 2)
      : width(w), height(h), src(kPitch * (h + 6)), log(kPitch * (h + 4), 0xA5),
        dst(size_t(2 * w * dst_bytes_per_pixel + 64) * (2 * h)), dst_pitch(2 * w * dst_bytes_per_pixel + 64) {}
  uint8 *Origin() { return src.data() + kMargin * kPitch + 16; }
  void Set(int x, int y, uint16 v) { std::memcpy(Origin() + ptrdiff_t(y) * kPitch + x * 2, &v, 2); }
  uint16 Get(int x, int y) {
    uint16 v;
    std::memcpy(&v, Origin() + ptrdiff_t(y) * kPitch + x * 2, 2);
    return v;
  }
  uint16 Out16(int x, int y) const {
    uint16 v;
    std::memcpy(&v, dst.data() + size_t(y) * dst_pitch + size_t(x) * 2, 2);
    return v;
  }
  uint32 Out32(int x, int y) const {
    uint32 v;
    std::memcpy(&v, dst.data() + size_t(y) * dst_pitch + size_t(x) * 4, 4);
    return v;
  }
  void Run(Which f) { kFrames[f](Origin(), kPitch, log.data(), dst.data(), dst_pitch, width, height); }
};

// The neighbourhood rows I E F J / G A B K / H C D L / M N O P, as letters mapped to colours.
struct Hood {
  const char *rows[4];
};

const uint16 X = 0xF800, Y = 0x001F, Z = 0x07E0, W = 0x4208;

uint16 Colour(char c) {
  switch (c) {
    case 'X': return X;
    case 'Y': return Y;
    case 'Z': return Z;
    default: return W;
  }
}

// The 2 x 2 block of the source pixel A of the neighbourhood, computed without the change log.
std::array<uint16, 4> BlockOf(Which f, const Hood &h, bool vector) {
  MrvSaIUseVector(vector);
  mirvak_is_32 = 16;
  mirvak_clear_change_log = true;
  Rig rig(4, 1);
  for (int y = -1; y <= 2; y++)
    for (int x = -1; x <= 5; x++) rig.Set(x, y, W);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) rig.Set(c - 1, r - 1, Colour(h.rows[r][c]));
  rig.Run(f);
  mirvak_clear_change_log = false;
  MrvSaIUseVector(true);
  return {rig.Out16(0, 0), rig.Out16(1, 0), rig.Out16(0, 1), rig.Out16(1, 1)};
}

struct Case {
  const char *what;
  Which filter;
  Hood hood;
  std::array<uint16, 4> expected;  // upper left, upper right, lower left, lower right
};

TEST(SaIFilters, RuleBranchesGiveTheHandComputedBlocks) {
  const Case cases[] = {
      // Uniform areas stay uniform.
      {"2xSaI uniform", kSaI, {{"XXXX", "XXXX", "XXXX", "XXXX"}}, {X, X, X, X}},
      {"Super2xSaI uniform", kSuper, {{"XXXX", "XXXX", "XXXX", "XXXX"}}, {X, X, X, X}},
      {"SuperEagle uniform", kEagle, {{"XXXX", "XXXX", "XXXX", "XXXX"}}, {X, X, X, X}},
      // 2xSaI case 1 (A = D, B != C), no edge continues: blends on the open sides.
      {"2xSaI diagonal A", kSaI, {{"WWWW", "WXYW", "WZXW", "WWWW"}}, {X, Interp(X, Y), Interp(X, Z), X}},
      // ... and with A = E, B = L the right pixel stays A.
      {"2xSaI diagonal A with edge", kSaI, {{"WXWW", "WXYW", "WZXY", "WWWW"}}, {X, X, Interp(X, Z), X}},
      // Case 2 (B = C, A != D).
      {"2xSaI diagonal B", kSaI, {{"WWWW", "WXYW", "WYZW", "WWWW"}}, {X, Interp(X, Y), Interp(X, Y), Y}},
      // Case 3, both diagonals equal: the votes decide the lower right pixel.
      {"2xSaI checkerboard r = 0", kSaI, {{"XYXY", "YXYX", "XYXY", "YXYX"}},
       {X, Interp(X, Y), Interp(X, Y), QInterp(X, Y, Y, X)}},
      {"2xSaI votes r > 0", kSaI, {{"WYWW", "YXYW", "WYXW", "WWWW"}}, {X, Interp(X, Y), Interp(X, Y), X}},
      {"2xSaI votes r < 0", kSaI, {{"WWXW", "WXYX", "WYXW", "WWWW"}}, {X, Interp(X, Y), Interp(X, Y), Y}},
      // Case 4: nothing equal.
      {"2xSaI no match", kSaI, {{"WWWW", "WXYW", "WZWW", "WWWW"}},
       {X, Interp(X, Y), Interp(X, Z), QInterp(X, Y, Z, W)}},
      // Super2xSaI, checkerboard whose votes cancel: both right pixels are INTERPOLATE(A, B).
      {"Super2xSaI checkerboard s = 0", kSuper, {{"XYXY", "YXYX", "XYXY", "YXYX"}},
       {X, Interp(X, Y), Y, Interp(X, Y)}},
      // Right column takes C when B = C and A != D.
      {"Super2xSaI right = C", kSuper, {{"WWWW", "WXYW", "WYZW", "WWWW"}}, {X, Y, Y, Y}},
      // SuperEagle passes one-pixel vertical stripes through.
      {"SuperEagle stripes", kEagle, {{"YXYX", "YXYX", "YXYX", "YXYX"}}, {X, Y, X, Y}},
      // ... and turns a cancelling checkerboard into quarter blends.
      {"SuperEagle checkerboard s = 0", kEagle, {{"XYXY", "YXYX", "XYXY", "YXYX"}},
       {QInterp(X, X, X, Y), QInterp(Y, Y, Y, X), QInterp(Y, Y, Y, X), QInterp(X, X, X, Y)}},
      // Case 2 (A = D, C != B) without continuing edges.
      {"SuperEagle diagonal A", kEagle, {{"WWWW", "WXYW", "WZXW", "WWWW"}}, {X, Interp(X, Y), Interp(X, Z), X}},
      // Case 4 with nothing equal: quarter blends towards each corner.
      {"SuperEagle no match", kEagle, {{"WWWW", "WXYW", "WZWW", "WWWW"}},
       {QInterp(X, X, X, Y), QInterp(Y, Y, Y, X), QInterp(Z, Z, Z, W), QInterp(W, W, W, Z)}},
  };
  for (const Case &c : cases) {
    for (bool vector : {false, true}) {
      auto got = BlockOf(c.filter, c.hood, vector);
      EXPECT_EQ(got, c.expected) << c.what << (vector ? " (vector)" : " (scalar)");
    }
  }
}

void RandomFrame(Rig &rig, std::mt19937 &rng, int colours) {
  std::vector<uint16> palette(colours);
  for (auto &p : palette) p = uint16(rng());
  for (int y = -2; y < rig.height + 3; y++)
    for (int x = -2; x < rig.width + 6; x++) rig.Set(x, y, palette[rng() % colours]);
}

TEST(SaIFilters, VectorKernelsMatchTheScalarPathOnRandomFrames) {
  if (!MrvSaIUseVector(true)) GTEST_SKIP() << "no vector kernels on this processor";
  std::mt19937 rng(1234);
  mirvak_clear_change_log = true;
  for (int f = 0; f < 3; f++) {
    for (int32 depth : {16, 32}) {
      for (int colours : {2, 3, 5, 65536}) {
        mirvak_is_32 = depth;
        Rig a(64, 12, depth / 8), b(64, 12, depth / 8);
        RandomFrame(a, rng, colours);
        b.src = a.src;
        MrvSaIUseVector(false);
        a.Run(Which(f));
        MrvSaIUseVector(true);
        b.Run(Which(f));
        EXPECT_EQ(a.dst, b.dst) << "filter " << f << " depth " << depth << " colours " << colours;
      }
    }
  }
  mirvak_clear_change_log = false;
  mirvak_is_32 = 16;
}

TEST(SaIFilters, ThirtyTwoBitOutputIsTheConvertedSixteenBitOutput) {
  std::mt19937 rng(99);
  mirvak_clear_change_log = true;
  for (bool vector : {false, true}) {
    MrvSaIUseVector(vector);
    for (int f = 0; f < 3; f++) {
      Rig a(32, 8, 2), b(32, 8, 4);
      RandomFrame(a, rng, 3);
      b.src = a.src;
      mirvak_is_32 = 16;
      a.Run(Which(f));
      mirvak_is_32 = 32;
      b.Run(Which(f));
      for (int y = 0; y < 16; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(b.Out32(x, y), C32(a.Out16(x, y))) << f << " " << x << "," << y;
    }
  }
  MrvSaIUseVector(true);
  mirvak_clear_change_log = false;
  mirvak_is_32 = 16;
}

TEST(SaIFilters, ChangeLogSkipsUnchangedGroupsUntilInverted) {
  mirvak_is_32 = 16;
  mirvak_clear_change_log = false;
  std::mt19937 rng(7);
  for (int f = 0; f < 3; f++) {
    Rig rig(256, 20);
    RandomFrame(rig, rng, 4);
    rig.Run(Which(f));
    const std::vector<uint8> first = rig.dst;
    // The same frame again over a marked destination: only each row's last group is written
    // (its test reads log columns the kernels never write). The last three rows compare against
    // log rows that no row writes, so they are left out.
    std::fill(rig.dst.begin(), rig.dst.end(), 0x5A);
    rig.Run(Which(f));
    for (int y = 0; y < rig.height - 3; y++) {
      for (int g = 0; g < 64; g++) {
        bool written = rig.Out16(8 * g, 2 * y) != 0x5A5A || rig.Out16(8 * g + 7, 2 * y + 1) != 0x5A5A;
        ASSERT_EQ(written, g == 63) << "filter " << f << " row " << y << " group " << g;
      }
    }
    // A changed pixel recomputes the groups whose neighbourhood holds it.
    std::fill(rig.dst.begin(), rig.dst.end(), 0x5A);
    rig.Set(100, 5, uint16(~rig.Get(100, 5)));
    rig.Run(Which(f));
    EXPECT_NE(rig.Out16(2 * 100, 2 * 5), 0x5A5A);
    EXPECT_EQ(rig.Out16(2 * 40, 2 * 5), 0x5A5A);
    // Inverting the log (as the display does after an overdraw) makes every group compute.
    for (uint8 &b : rig.log) b = uint8(~b);
    std::fill(rig.dst.begin(), rig.dst.end(), 0x5A);
    rig.Run(Which(f));
    for (int y = 0; y < rig.height; y++)
      for (int g = 0; g < 64; g++)
        ASSERT_NE(rig.Out16(8 * g, 2 * y), 0x5A5A) << "filter " << f << " row " << y << " group " << g;
  }
}

TEST(SaIFilters, InitSelectsMasksByFormat) {
  // 555 masks: INTERPOLATE of 0x7C00 and 0x0000 keeps the 5-bit red channel's half.
  EXPECT_TRUE(Init_2xSaI(555));
  Hood h{{"WWWW", "WXYW", "WZWW", "WWWW"}};
  auto b555 = BlockOf(kSaI, h, false);
  EXPECT_FALSE(Init_2xSaI(888));  // changes nothing: still the 555 masks
  EXPECT_EQ(BlockOf(kSaI, h, false), b555);
  EXPECT_TRUE(Init_2xSaI(565));
  auto b565 = BlockOf(kSaI, h, false);
  EXPECT_EQ(b565[1], Interp(X, Y));
  // 555: ((0xF800 & 0x7BDE) >> 1) + ((0x001F & 0x7BDE) >> 1) + (0xF800 & 0x001F & 0x0421)
  EXPECT_EQ(b555[1], uint16(((X & 0x7BDE) >> 1) + ((Y & 0x7BDE) >> 1)));
  EXPECT_NE(b555[1], b565[1]);
}

}  // namespace
