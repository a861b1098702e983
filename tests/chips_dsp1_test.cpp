// DSP-1: the byte protocol and the commands, against values worked out here from the chip's
// formulas (tables, 1.15 products, interpolated sine, seeded inverse).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "chips/dsp1.h"
#include "chips/dsp1_math.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "tests/support/chip_cart.h"

namespace {

constexpr uint16 kData = 0x6000;     // data register
constexpr uint16 kStatus = 0x7000;   // status register (bit 14 set, not $6xxx)

// ---- Reference arithmetic ----

struct RefTables {
  // One turn is 256 steps in 1.15 fixed point, truncated toward zero and held to +/-32767. Entry
  // 64 would be 32768, which does not fit in 16 bits, so it becomes 32767.
  int32 sin[256];
  // The low byte of an angle as a 1.15 radian offset: one unit is 2*pi/65536 of a radian, and
  // times 32768 that is exactly pi.
  int32 mul[256];
  // Seeds for half the reciprocal of a mantissa in 0x4000..0x7FFF, one for each 128 values. Entry
  // 0 would be 32768 and is capped at 32767.
  int32 inv[128];
  RefTables() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 256; i++) {
      double s = std::trunc(32768.0 * std::sin(2 * pi * i / 256));
      sin[i] = static_cast<int32>(std::fmax(-32767.0, std::fmin(32767.0, s)));
      mul[i] = static_cast<int32>(std::trunc(i * pi));
    }
    // These two products fall just short of a whole number (113 * pi is about 354.99997), so
    // truncation alone would give 354 and 709. The table holds the rounded-up values.
    mul[113] = 355;
    mul[226] = 710;
    for (int i = 0; i < 128; i++)
      inv[i] = static_cast<int32>(std::fmin(32767.0, std::round(4194304.0 / (128 + i))));
  }
};
const RefTables T;

// Keeps the low 16 bits and sign-extends them. Expected words pass through it so that they compare
// equal to what Read returns.
int32 s16(int64_t v) { return static_cast<int16>(static_cast<uint16>(v & 0xFFFF)); }
// The arithmetic shift rounds toward minus infinity, so P(-1, 1) is -1, not 0. For this reason
// -P(a, b) and P(-a, b) can differ in the last bit, and the place of each minus sign in the
// formulas below matters.
int32 P(int32 a, int32 b) { return (a * b) >> 15; }
// The limits are not symmetric: -32768 itself passes through, while anything lower becomes -32767.
int32 Lim(int32 v) { return v > 32767 ? 32767 : v < -32768 ? -32767 : v; }

// Table value of the high byte plus the low byte's offset times the cosine, which is the same
// table read a quarter turn further on. RSin(100) takes sin[0] = 0 and adds (314 * 32767) >> 15 =
// 313. Negative angles use odd symmetry.
int32 RSin(int32 a) {
  if (a == -32768) return 0;
  if (a < 0) return -RSin(-a);
  return Lim(T.sin[a >> 8] + ((T.mul[a & 0xFF] * T.sin[(a + 0x4000) >> 8]) >> 15));
}
int32 RCos(int32 a) {
  // Without this return a would become 32768, and (a + 0x8000) >> 8 would be 256, one past the end
  // of the table.
  if (a == -32768) return -32768;
  if (a < 0) a = -a;
  return Lim(T.sin[(a + 0x4000) >> 8] - ((T.mul[a & 0xFF] * -T.sin[(a + 0x8000) >> 8]) >> 15));
}
// Returns mantissa and exponent of 1 / (c * 2^e). The mantissa is first brought into
// 0x4000..0x7FFF, then a table seed is refined. RInv(0x6000, 0) needs no doubling, takes seed 64 =
// 21845, refines it to 21846 and returns exponent 1: 21846 / 32768 * 2 is about 1.3333, the
// inverse of 0.75.
std::pair<int32, int32> RInv(int32 c, int32 e) {
  if (c == 0) return {0x7FFF, 0x2F};
  int32 sign = 1;
  // The magnitude of -32768 does not fit in a signed 16-bit word, so 32767 stands in for it.
  if (c < 0) { c = c == -32768 ? 32767 : -c; sign = -1; }
  while (c < 0x4000) { c *= 2; e--; }
  int32 r;
  if (c == 0x4000) {
    // A mantissa of exactly one half skips the table. The positive case gives 0x7FFF with exponent
    // 1 - e; the negative one gives -0x4000 with an exponent one higher, so both come to about 2
    // in magnitude.
    if (sign > 0) r = 0x7FFF; else { r = -0x4000; e--; }
  } else {
    int32 i = T.inv[(c - 0x4000) >> 7];
    // A Newton step for half the reciprocal, i' = 2i(1 - c*i), done twice. The inner shifts and
    // the 16-bit wrap are part of the expected value, so algebraic simplification would change low
    // bits.
    i = s16(2 * i + 2 * ((-i * ((c * i) >> 15)) >> 15));
    i = s16(2 * i + 2 * ((-i * ((c * i) >> 15)) >> 15));
    r = i * sign;
  }
  return {s16(r), s16(1 - e)};
}
// Nine entries in row order from the angles about Z, Y and X, scaled by half of m. Every product
// is shifted before the next factor comes in, so the order of the factors affects the last bit.
std::vector<int32> RMatrix(int32 m, int32 zr, int32 yr, int32 xr) {
  m >>= 1;
  int32 sz = RSin(zr), cz = RCos(zr), sy = RSin(yr), cy = RCos(yr), sx = RSin(xr), cx = RCos(xr);
  return {s16(P(P(m, cz), cy)), s16(-P(P(m, sz), cy)), s16(P(m, sy)),
          s16(P(P(m, sz), cx) + P(P(P(m, cz), sx), sy)), s16(P(P(m, cz), cx) - P(P(P(m, sz), sx), sy)),
          s16(-P(P(m, sx), cy)),
          s16(P(P(m, sz), sx) - P(P(P(m, cz), cx), sy)), s16(P(P(m, cz), sx) + P(P(P(m, sz), cx), sy)),
          s16(P(P(m, cx), cy))};
}

// ---- Protocol helpers ----

void Send(uint8 command, std::initializer_list<int32> words) {
  DSP1SetByte(command, kData);
  // Words go out low byte first, and negative values as their two's complement. The count must
  // match what the command takes, or the next command byte would be read as a parameter.
  for (int32 w : words) {
    DSP1SetByte(static_cast<uint8>(w & 0xFF), kData);
    DSP1SetByte(static_cast<uint8>((w >> 8) & 0xFF), kData);
  }
}
// Takes low byte then high byte of each word and sign-extends it, so 0xC000 comes back as -0x4000.
// The two reads are separate statements because each one advances the chip.
std::vector<int32> Read(int words) {
  std::vector<int32> out;
  for (int i = 0; i < words; i++) {
    int lo = DSP1GetByte(kData);
    int hi = DSP1GetByte(kData);
    out.push_back(static_cast<int16>(lo | (hi << 8)));
  }
  return out;
}

// The chip's state lives in globals, so it is reset before each test. Within a test the commands
// build on one another: matrices and projection settings stay in force for the commands that
// follow.
class Dsp1 : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDSP = DSP1SetByte;
    GetDSP = DSP1GetByte;
    MrvResetDSP1();
  }
};

TEST_F(Dsp1, TablesFollowTheirRules) {
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(DSPSinTable[i], T.sin[i]) << i;
    EXPECT_EQ(MulTable[i], T.mul[i]) << i;
  }
  for (int i = 0; i < 128; i++) EXPECT_EQ(InvTable[i], T.inv[i]) << i;
  EXPECT_EQ(DSPSinTable[64], 32767);
  EXPECT_EQ(DSPSinTable[192], -32767);
  EXPECT_EQ(InvTable[0], 32767);
  // The second sine table has 2048 steps per turn (0.00048828125 is 1/2048), so entry 512 is a
  // quarter turn.
  EXPECT_DOUBLE_EQ(SinTable2[512], std::sin(512 * 6.283185307179586 * 0.00048828125));
  EXPECT_EQ(SinInt(0x4000), 32767);
  EXPECT_EQ(CosInt(0), 32767);
  EXPECT_EQ(CosInt(-32768), -32768);
  EXPECT_EQ(SinInt(-32768), 0);
  for (int32 a : {1, 100, 0x1234, 0x3FFF, 0x4001, 0x7FFF, -1, -0x2345, -32767}) {
    EXPECT_EQ(SinInt(static_cast<int16>(a)), RSin(a)) << a;
    EXPECT_EQ(CosInt(static_cast<int16>(a)), RCos(a)) << a;
  }
}

TEST_F(Dsp1, ReadsBeforeAnyCommandAndStatus) {
  EXPECT_EQ(DSP1GetByte(kData), 0xFF);
  EXPECT_EQ(DSP1GetByte(kStatus), 0x80);
  EXPECT_EQ(MrvGetDSP(0xC000), 0x80);   // bit 14 set: status
  Send(0x00, {0x4000, 0x4000});
  EXPECT_EQ(DSP1GetByte(kStatus), 0x80);  // status reads take nothing
  // The product 0x2000 comes out low byte first, 0x00 and then 0x20, although two different
  // addresses are used. After that the data register gives 0xFF again.
  EXPECT_EQ(MrvGetDSP(0x3FFF), 0x00);     // bit 14 clear: data
  EXPECT_EQ(MrvGetDSP(0x0000), 0x20);
  EXPECT_EQ(DSP1GetByte(kData), 0xFF);
  DSP1SetByte(0x00, kStatus);             // dropped: still awaiting a command
  EXPECT_TRUE(DSP1.awaiting_command);
}

// One command with its parameter words and the words it should return, both as signed 16-bit
// values. The name is shown when a check fails.
struct Case {
  const char *name;
  uint8 command;
  std::vector<int32> in;
  std::vector<int32> out;
};

TEST_F(Dsp1, CommandTable) {
  auto inv1 = RInv(0x1234, 3), inv2 = RInv(-0x5678, -2), inv3 = RInv(-32768, 0);
  const int32 a4 = 0x2345, r4 = 20000, a0c = -0x1200, x1 = 12000, y1 = -7000;
  // Gyration and 3D rotation from their step lists.
  const int32 zr = 0x1000, xr = 0x0800, yr = -0x0C00, u = 3000, f = -2000, l = 500;
  auto gyr = [&] {
    auto [csec, esec] = RInv(RCos(xr), 0);
    // The shift that undoes the secant's exponent. Here the cosine is already normalized, so esec
    // is 1 and n is 14: csec holds half the secant, and shifting by 14 instead of 15 restores the
    // factor of two. The mask keeps the count valid for a 32-bit shift.
    int32 n = (15 - esec) & 31;
    int32 sy = RSin(yr), cy = RCos(yr), sx = RSin(xr);
    int32 zrr = s16(zr + Lim((csec * s16(P(u, cy) - P(f, sy))) >> n));
    int32 xrr = s16(xr + P(u, sy) + P(f, cy));
    // The inner product is shifted down by 15 before sx is applied, which keeps the three-factor
    // product within 32 bits.
    int32 yrr = s16(yr + l - Lim((sx * ((csec * s16(P(u, cy) + P(f, sy))) >> 15)) >> n));
    return std::vector<int32>{zrr, xrr, yrr};
  }();
  const int32 rz = 0x2000, ry = -0x1800, rx = 0x0400, xb = 10000, yb = -3000, zb = 7000;
  // Rotates about Z, then Y, then X, wrapping to 16 bits after each stage. Y changes sign in the
  // first stage and Z in the last.
  auto rot = [&] {
    int32 sz = RSin(rz), cz = RCos(rz), sy = RSin(ry), cy = RCos(ry), sx = RSin(rx), cx = RCos(rx);
    int32 X1 = s16(P(xb, cz) + P(yb, sz)), Y1 = s16(-(P(xb, sz) + P(yb, cz))), Z1 = zb;
    int32 X2 = s16(P(X1, cy) - P(Z1, sy)), Y2 = Y1, Z2 = s16(P(X1, sy) + P(Z1, cy));
    // Here -sx goes into the product before the shift, so the result rounds the other way from
    // -P(Y2, sx).
    return std::vector<int32>{X2, s16(P(Y2, cx) + P(Z2, sx)), s16(-(((Y2 * -sx) >> 15) + P(Z2, cx)))};
  }();
  const int32 lx = 20000, ly = -15000, lz = 9000;
  // Summed in 64 bits so that wrapping to 32 bits is an explicit unsigned cast and not signed
  // overflow. For these inputs the sum is 706000000, and the doubled value 1412000000 still fits.
  const int64_t sq = int64_t(lx) * lx + int64_t(ly) * ly + int64_t(lz) * lz;
  const uint32 size = static_cast<uint32>(sq) * 2u;
  const int32 sq32 = static_cast<int32>(static_cast<uint32>(sq));

  const std::vector<Case> cases = {
      {"0.5 x 0.5", 0x00, {0x4000, 0x4000}, {0x2000}},
      {"signed product", 0x00, {-0x3000, 0x5000}, {s16(P(-0x3000, 0x5000))}},
      {"product + 1", 0x20, {0x4000, 0x4000}, {0x2001}},
      {"inverse of 0", 0x10, {0, 5}, {0x7FFF, 0x2F}},
      {"inverse of 0x4000", 0x10, {0x4000, 0}, {0x7FFF, 1}},
      {"inverse of -0x4000", 0x30, {-0x4000, 0}, {s16(0xC000), 2}},
      {"inverse seeded", 0x10, {0x1234, 3}, {inv1.first, inv1.second}},
      {"inverse negative", 0x10, {-0x5678, -2}, {inv2.first, inv2.second}},
      {"inverse of -32768", 0x30, {-32768, 0}, {inv3.first, inv3.second}},
      {"polar", 0x04, {a4, r4}, {s16(P(RSin(a4), r4)), s16(P(RCos(a4), r4))}},
      {"polar alias", 0x24, {-a4, r4}, {s16(P(RSin(-a4), r4)), s16(P(RCos(-a4), r4))}},
      {"2D rotation", 0x0C, {a0c, x1, y1},
       {s16(P(y1, RSin(a0c)) + P(x1, RCos(a0c))), s16(P(y1, RCos(a0c)) - P(x1, RSin(a0c)))}},
      {"squared length", 0x08, {lx, ly, lz}, {s16(size & 0xFFFF), s16(size >> 16)}},
      {"range", 0x18, {100, 200, 300, 50}, {(100 * 100 + 200 * 200 + 300 * 300 - 2500) >> 15}},
      {"range wraps 32 bits", 0x18, {lx, ly, lz, 1000}, {s16(static_cast<int32>(static_cast<uint32>(sq - 1000000)) >> 15)}},
      {"range + 1", 0x38, {3000, 4000, 0, 1000}, {((3000 * 3000 + 4000 * 4000 - 1000000) >> 15) + 1}},
      {"length", 0x28, {3000, 4000, 12000}, {13000}},
      {"length of a large sum", 0x28, {lx, ly, lz}, {s16(static_cast<int32>(std::trunc(std::sqrt(double(sq32)))))}},
      // The sum wraps negative in 32 bits: the root is not a number and converts to -2^31.
      {"length of a wrapped sum", 0x28, {32767, 32767, 32767}, {0}},
      {"squared length wraps", 0x08, {-32768, -32768, 0}, {0, 0}},
      {"gyrate", 0x14, {zr, xr, yr, u, f, l}, gyr},
      {"3D rotation", 0x1C, {rz, ry, rx, xb, yb, zb}, rot},
      {"memory test", 0x07, {0x1234}, {0}},
      {"memory test 0x0F", 0x0F, {-1}, {0}},
      {"size", 0x2F, {0x55}, {0x100}},
      {"size 0x27", 0x27, {0}, {0x100}},
  };
  for (const Case &c : cases) {
    DSP1SetByte(c.command, kData);
    for (size_t i = 0; i < c.in.size(); i++) {
      // Checked before each word: the command must still be collecting parameters. The last byte
      // of the last word runs it, after which the chip awaits a command and holds two bytes per
      // result word.
      EXPECT_FALSE(DSP1.awaiting_command) << c.name;
      DSP1SetByte(static_cast<uint8>(c.in[i] & 0xFF), kData);
      DSP1SetByte(static_cast<uint8>((c.in[i] >> 8) & 0xFF), kData);
    }
    EXPECT_TRUE(DSP1.awaiting_command) << c.name;
    EXPECT_EQ(DSP1.results_left, 2 * c.out.size()) << c.name;
    EXPECT_EQ(Read(static_cast<int>(c.out.size())), c.out) << c.name;
    // One read past the results shows that nothing is left over to disturb the next case, which
    // runs without a reset.
    EXPECT_EQ(DSP1GetByte(kData), 0xFF) << c.name;
  }
}

TEST_F(Dsp1, AttitudeMatricesAndTransforms) {
  const int32 m = 0x7000, z = 0x1800, y = -0x0900, x = 0x2200;
  auto A = RMatrix(m, z, y, x);
  auto B = RMatrix(0x4000, -0x3000, 0x1000, 0);
  auto C = RMatrix(-0x6000, 0x0100, 0x7F00, -0x4000);
  Send(0x01, {m, z, y, x});
  EXPECT_EQ(DSP1GetByte(kData), 0xFF);  // no results
  Send(0x11, {0x4000, -0x3000, 0x1000, 0});
  Send(0x21, {-0x6000, 0x0100, 0x7F00, -0x4000});
  // Compared only after all three commands have run, so a command that wrote into another's matrix
  // would show up here.
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(matrixA[i], A[i]) << i;
    EXPECT_EQ(matrixB[i], B[i]) << i;
    EXPECT_EQ(matrixC[i], C[i]) << i;
  }
  // The halved operand is re-read from the parameters: the same attitude, the same matrix.
  Send(0x05, {m, z, y, x});
  for (int i = 0; i < 9; i++) EXPECT_EQ(matrixA[i], A[i]) << i;

  const int32 vx = 12000, vy = -8000, vz = 3000;
  // Multiplies by the rows of the matrix, shifting each product before adding.
  auto g2o = [&](const std::vector<int32> &M) {
    return std::vector<int32>{s16(P(vx, M[0]) + P(vy, M[1]) + P(vz, M[2])),
                              s16(P(vx, M[3]) + P(vy, M[4]) + P(vz, M[5])),
                              s16(P(vx, M[6]) + P(vy, M[7]) + P(vz, M[8]))};
  };
  // The same sums over the columns, that is, with the transposed matrix.
  auto o2g = [&](const std::vector<int32> &M) {
    return std::vector<int32>{s16(P(vx, M[0]) + P(vy, M[3]) + P(vz, M[6])),
                              s16(P(vx, M[1]) + P(vy, M[4]) + P(vz, M[7])),
                              s16(P(vx, M[2]) + P(vy, M[5]) + P(vz, M[8]))};
  };
  // Adds the full products and shifts once, unlike the two above. Three products of 16384 would
  // give 1 here but 0 when shifted one by one.
  auto dot = [&](const std::vector<int32> &M) {
    return std::vector<int32>{s16((vx * M[0] + vy * M[1] + vz * M[2]) >> 15)};
  };
  struct T3 { uint8 cmd; std::vector<int32> expect; };
  // Several command bytes share one operation and matrix. The loop depends on A, B and C still
  // being loaded from above, and on the transforms leaving them unchanged.
  const std::vector<T3> transforms = {
      {0x0D, g2o(A)}, {0x09, g2o(A)}, {0x39, g2o(A)}, {0x3D, g2o(A)}, {0x1D, g2o(B)},
      {0x19, g2o(B)}, {0x2D, g2o(C)}, {0x29, g2o(C)}, {0x03, o2g(A)}, {0x33, o2g(A)},
      {0x13, o2g(B)}, {0x23, o2g(C)}, {0x0B, dot(A)}, {0x3B, dot(A)}, {0x1B, dot(B)},
      {0x2B, dot(C)}};
  for (const T3 &t : transforms) {
    Send(t.cmd, {vx, vy, vz});
    EXPECT_EQ(Read(static_cast<int>(t.expect.size())), t.expect) << std::hex << int(t.cmd);
  }
}

TEST_F(Dsp1, CommandsWithoutResultsKeepPendingOnes) {
  Send(0x04, {0x1000, 1000});
  EXPECT_EQ(DSP1GetByte(kData), static_cast<uint8>(P(RSin(0x1000), 1000) & 0xFF));
  // The polar command left two words, four bytes, of which one has been read. This command has no
  // results of its own.
  Send(0x21, {0x4000, 0, 0, 0});
  // Three bytes were left; they are read from the start of the results again.
  EXPECT_EQ(DSP1.results_left, 3u);
  EXPECT_EQ(DSP1.result_pos, 0u);
}

TEST_F(Dsp1, IgnoredCommandBytes) {
  for (int b : {0x40, 0x80, 0xFF}) {
    DSP1SetByte(static_cast<uint8>(b), kData);
    EXPECT_TRUE(DSP1.awaiting_command) << b;
    EXPECT_EQ(DSP1.params_left, 0u);
  }
  // Had one of those bytes started a command, these bytes would be taken as its parameters.
  // Instead 0x4000 x 0x2000 gives 0x1000.
  Send(0x00, {0x4000, 0x2000});
  EXPECT_EQ(Read(1), std::vector<int32>{0x1000});
}

TEST_F(Dsp1, DataRomReadOut) {
  DSP1SetByte(0x37, kData);  // stored as 0x1F
  EXPECT_EQ(DSP1.command, 0x1F);
  // The command takes one parameter word, and its second byte starts the read-out of 1024 words.
  DSP1SetByte(0x00, kData);
  DSP1SetByte(0x00, kData);
  // Kept as unsigned values in int, unlike the results of Read, so that 0x8000 and above compare
  // as written in the table below.
  std::vector<int> rom(1024);
  for (int w = 0; w < 1024; w++) {
    const int lo = DSP1GetByte(kData), hi = DSP1GetByte(kData);
    rom[w] = lo | (hi << 8);
  }
  EXPECT_EQ(DSP1GetByte(kData), 0xFF);
  // Known rows, and the inverse seeds 2^22 / (128 + i) worked out by hand from word 101 on.
  const std::pair<int, int> known[] = {
      {0, 0x0000},   {33, 0x0000},  {34, 0x0001},  {48, 0x4000},  {49, 0x7FFF},  {98, 0x8000},
      {99, 0xFFE5},  {100, 0x0100}, {101, 0x7FFF}, {102, 0x7F02}, {103, 0x7E08}, {104, 0x7D12},
      {105, 0x7C1F}, {106, 0x7B30}, {116, 0x7293}, {127, 0x6A64}, {128, 0x69B4}, {129, 0x6907},
      {130, 0x685B}, {131, 0x67B2}, {228, 0x4040}, {229, 0x0000}, {815, 0xFFFF}, {1023, 0xFFFF},
  };
  for (const auto &[word, value] : known) EXPECT_EQ(rom[word], value) << word;
  // The curve falls at every step, by less each time, with no hole.
  for (int w = 102; w <= 228; w++) {
    ASSERT_LT(rom[w], rom[w - 1]) << w;
    // Word 100 is not part of the curve, so the first step has no earlier step to compare with.
    // The allowance of 1 covers rounding of the seeds; the first steps are 253, 250 and 246.
    if (w > 102) {
      EXPECT_LE(rom[w - 1] - rom[w], rom[w - 2] - rom[w - 1] + 1) << w;
    }
  }
}

// A read-out cut short by another command must not read the 2048-byte count out of the
// results buffer.
TEST_F(Dsp1, AbandonedReadOutStaysInTheBuffer) {
  Send(0x1F, {0});
  // Leaves 2038 bytes of the read-out pending, far more than a normal command returns.
  for (int i = 0; i < 10; i++) DSP1GetByte(kData);
  Send(0x01, {0x4000, 0, 0, 0});
  EXPECT_LE(DSP1.results_left, sizeof(DSP1.results));
  // More reads than the whole read-out has bytes, so any pending count is used up before the final
  // check.
  for (int i = 0; i < 4000; i++) DSP1GetByte(kData);
  EXPECT_EQ(DSP1GetByte(kData), 0xFF);

  Send(0x1F, {0});
  DSP1GetByte(kData);
  DSP1SetByte(0x80, kData);  // command byte 0x80 while 2047 bytes are pending
  for (int i = 0; i < 4000; i++) DSP1GetByte(kData);
  EXPECT_EQ(DSP1GetByte(kData), 0xFF);
}

TEST_F(Dsp1, ProjectionSetUpFollowsTheModel) {
  const int32 fx = 1000, fy = -2000, fz = 300, lfe = 200, aas = 0x2345, azs = 0x3000;
  // A rounded 2*pi. The exact comparison of NAzsB below holds only with this same constant.
  const double turn = 6.2832;
  // Inside the VOF window, reversed (and in the window after the reversal), below it, negative.
  for (int32 les : {0x4000, 31000, 1000, -5}) {
    Send(0x02, {fx, fy, fz, lfe, les, aas, azs});
    int32 lesb = les;
    bool reversed = false;
    // Mirrors the value about 30848, since 0xF100 is twice that: 31000 becomes 30696, which lies
    // in the window tested below.
    if (les >= 30848) { reversed = true; lesb = (0xF100 - les) & 0xFFFF; }
    int64_t vva = int64_t(std::trunc(std::tan((azs - 16384) * turn / 65536) * lesb));
    int64_t vof = 0;
    // The window test is unsigned, so -5 counts as 65531 and falls outside, while the tangent
    // product above still uses -5.
    const uint16 ul = static_cast<uint16>(lesb);
    if (ul >= 14464 && ul <= 30848) {
      vof = int64_t(std::trunc(std::tan((azs - 30848) * turn / 65536) * lesb));
      // Both terms wrap to 16 bits before the subtraction, not only the final difference.
      vva = s16(vva) - s16(vof);
    }
    if (reversed) vof = -s16(vof);
    double nazs = (azs - 16384) * turn / 65536, naas = aas * turn / 65536;
    // Angles at or above -0.15 would meet the clamp, which the last part of this test covers. Here
    // azs - 16384 is -4096, about -0.39 radians.
    ASSERT_LT(nazs, -0.15);
    const double cxd = 1 / std::tan(nazs);
    const int32 cx = static_cast<int32>(std::trunc(fx - std::sin(naas) * fz * cxd));
    const int32 cy = static_cast<int32>(std::trunc(fy + std::cos(naas) * fz * cxd));
    EXPECT_EQ(Read(4), (std::vector<int32>{s16(vof), s16(vva), s16(cx), s16(cy)})) << les;
    EXPECT_DOUBLE_EQ(NAzsB, nazs);
    EXPECT_EQ(ScrDispl, 0);
  }
  // A 16-bit angle shifted right by 5 indexes the 2048-step tables.
  const double sz = SinTable2[azs >> 5], sa = SinTable2[aas >> 5], cz = CosTable2[azs >> 5];
  EXPECT_DOUBLE_EQ(ViewerXc, fx - sz * sa * lfe);
  EXPECT_DOUBLE_EQ(ViewerZc, fz + cz * lfe);

  // A view above the horizon clamps the angle and moves the screen.
  Send(0x02, {0, 0, 100, 0, 0x100, 0, 0x4000});
  Read(4);
  // An azs of 0x4000 gives angle 0, which is above the limit and is therefore pulled down to
  // -0.15.
  EXPECT_DOUBLE_EQ(NAzsB, -0.15);
  EXPECT_EQ(ScrDispl, Op02VVA + 38);
}

TEST_F(Dsp1, ObjectProjection) {
  Send(0x02, {0, 0, 100, 0, 0x100, 0, 0x2000});
  Read(4);
  // Behind the viewer.
  Send(0x06, {0, 0, 5000});
  EXPECT_EQ(Read(3), (std::vector<int32>{0, 224, -1}));
  // In front: the steps of the projection.
  const int32 X = 300, Y = -900, Z = 0;
  Send(0x06, {X, Y, Z});
  const double px = X, py = Y, pz = Z - 100;
  // Half a turn less the azimuth, which is 0 here, so the index is 1024 and X and Y both change
  // sign.
  int32 t = ((32768 - 0) / 32) & 2047;
  double px1 = px * CosTable2[t] - py * SinTable2[t];
  double py1 = px * SinTable2[t] + py * CosTable2[t];
  t = ((-0x2000) / 32) & 2047;
  double py2 = py1 * CosTable2[t] - pz * SinTable2[t];
  double pz2 = py1 * SinTable2[t] + pz * CosTable2[t];
  // Negative depth means in front of the viewer. The point turns into depth of about -707.1, which
  // gives 108 across, -204 down and a scale of 92.
  ASSERT_LT(pz2, 0);
  const double s = std::fmin(65535.0, std::fmax(0.0, 256.0 * 256 / -pz2));
  EXPECT_EQ(Read(3), (std::vector<int32>{s16(int64_t(std::trunc(-px1 * 256 / -pz2))),
                                         s16(int64_t(std::trunc(-py2 * 256 / -pz2))),
                                         s16(int64_t(std::trunc(s)))}));
}

TEST_F(Dsp1, RasterLinesRepeat) {
  Send(0x02, {0, 0, 0x200, 0, 0x100, 0x1000, 0x2000});
  Read(4);
  // Line 0 delivers the previous values and continues with line 1.
  Op0AA = 11; Op0AB = 22; Op0AC = 33; Op0AD = 44;
  Send(0x3A, {0});  // stored as 0x1A
  EXPECT_EQ(DSP1.command, 0x1A);
  EXPECT_EQ(Read(4), (std::vector<int32>{11, 22, 33, 44}));
  // The read that emptied the results computed line 1 at once.
  const std::vector<int32> line1 = {Op0AA, Op0AB, Op0AC, Op0AD};
  EXPECT_EQ(Op0AVS, 2);
  EXPECT_EQ(Read(4), line1);
  const std::vector<int32> line2 = {Op0AA, Op0AB, Op0AC, Op0AD};
  EXPECT_NE(line1, line2);

  // A write in the middle of a group discards one result byte instead of starting a command.
  DSP1GetByte(kData);
  DSP1SetByte(0x00, kData);
  EXPECT_EQ(DSP1.results_left, 6u);
  EXPECT_EQ(DSP1.command, 0x1A);
  // Draining with writes leaves raster mode; the next write is a command.
  for (int i = 0; i < 6; i++) DSP1SetByte(0x00, kData);
  EXPECT_EQ(DSP1.results_left, 0u);
  Send(0x00, {0x4000, 0x4000});
  EXPECT_EQ(Read(1), std::vector<int32>{0x2000});
}

TEST_F(Dsp1, NoLensDistanceKeepsTheGroundPoint) {
  Send(0x02, {0, 0, 0x200, 0, 0x100, 0x1000, 0x2000});
  Read(4);
  Send(0x0E, {10, 20});
  const std::vector<int32> point = Read(2);
  EXPECT_EQ(point, (std::vector<int32>{s16(DSP1Truncate(RXRes)), s16(DSP1Truncate(RYRes))}));
  Send(0x02, {0, 0, 0x200, 0, 0, 0x1000, 0x2000});  // LES 0
  Read(4);
  // Different screen coordinates from the first query, so an equal answer shows that the earlier
  // point was kept and not computed again.
  Send(0x0E, {-50, 70});
  EXPECT_EQ(Read(2), point);
}

TEST(Dsp1Truncate, OutOfRangeGivesMinimum) {
  EXPECT_EQ(DSP1Truncate(-2.9), -2);
  // The fraction is dropped before the range matters, so this value still fits. Beyond the range,
  // and for NaN and infinity, a plain C++ cast would be undefined, so the tests pin the result to
  // INT32_MIN.
  EXPECT_EQ(DSP1Truncate(2147483647.5), 2147483647);
  EXPECT_EQ(DSP1Truncate(3e9), INT32_MIN);
  EXPECT_EQ(DSP1Truncate(-3e9), INT32_MIN);
  EXPECT_EQ(DSP1Truncate(std::nan("")), INT32_MIN);
  EXPECT_EQ(DSP1Truncate(INFINITY), INT32_MIN);
}

// Through the loader and the bus: a LoROM cartridge of type $03 carries the chip at
// $30-$3F:$8000-$FFFF (data below $C000, status above).
TEST(Dsp1Cartridge, ReachedThroughTheBus) {
  mrvtest::RomSpec spec;
  spec.cart_type = 0x03;
  mrvtest::ChipCart cart(spec);
  ASSERT_TRUE(cart.loaded());
  ASSERT_TRUE(Settings.has_dsp1);
  EXPECT_EQ(MrvGetByte(0x30C000), 0x80);
  EXPECT_EQ(MrvGetByte(0x308000), 0xFF);
  // The command byte and then two words, low byte first. Writing goes through bank $B0 and reading
  // through $3F and $30, so the banks must all reach the same chip.
  for (uint8 b : {0x00, 0x00, 0x40, 0x00, 0x40})  // 0x4000 x 0x4000
    MrvSetByte(b, 0xB08000);
  EXPECT_EQ(MrvGetByte(0x3F8000), 0x00);
  EXPECT_EQ(MrvGetByte(0x308000), 0x20);
  EXPECT_EQ(MrvGetByte(0x308000), 0xFF);
}

// A HiROM cartridge carries it at $6000-$7FFF of the system banks: $6xxx data, $7xxx status.
TEST(Dsp1Cartridge, HiRomWindow) {
  mrvtest::RomSpec spec;
  spec.hirom = true;
  spec.map_mode = 0x21;
  spec.cart_type = 0x03;
  mrvtest::ChipCart cart(spec);
  ASSERT_TRUE(cart.loaded());
  ASSERT_TRUE(Settings.has_dsp1);
  EXPECT_EQ(MrvGetByte(0x007000), 0x80);
  for (uint8 b : {0x20, 0x00, 0x40, 0x00, 0x40})  // 0x4000 x 0x4000 + 1
    MrvSetByte(b, 0x006000);
  // The result 0x2001 is read low byte first, through bank $80 and then near the top of the data
  // range in bank $1F, although it was written through bank $00.
  EXPECT_EQ(MrvGetByte(0x806000), 0x01);
  EXPECT_EQ(MrvGetByte(0x1F6FFF), 0x20);
}

}  // namespace
