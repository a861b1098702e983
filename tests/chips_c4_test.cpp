// C4: the window and $7F4F trigger, the arithmetic commands against their formulas, the
// sprite and bit-plane effects, the wire frames and a C4 cartridge through the loader and bus.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "chips/c4.h"
#include "core/bus_access.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "tests/support/chip_cart.h"

namespace {

// Used for the reference tables only. The angle command and the 3D rotation are checked with
// shorter constants, and swapping this one in could move a truncated result by one.
const double kPi = 3.14159265358979323846;

// Sine with 512 steps to the turn, scaled by 32768 and truncated toward zero. Index 128 would give
// 32768, which does not fit int16, so it is held at 32767.
int16 RefSin(int i) {
  double t = std::trunc(32768.0 * std::sin(2 * kPi * i / 512));
  return static_cast<int16>(t > 32767 ? 32767 : (t < -32767 ? -32767 : t));
}
// The lower limit is -32767, not -32768: index 256 gives -32768 before clamping. Truncation also
// turns the tiny residue at 128 and 384 into an exact 0, which the line array test relies on.
int16 RefCos(int i) {
  double t = std::trunc(32768.0 * std::cos(2 * kPi * i / 512));
  return static_cast<int16>(t > 32767 ? 32767 : (t < -32767 ? -32767 : t));
}
// The x86 conversion the chip's answers follow.
int32 X86Int(double v) {
  // NaN and values outside int32 give INT32_MIN, whose low 16 bits are 0; a plain C++ cast of them
  // would be undefined. The lower bound is exclusive at -2147483649 because -2147483648.5 still
  // truncates to a value that fits.
  if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_MIN;
  return static_cast<int32>(v);
}

// The chip state lives in the global Memory block, so each test allocates it, clears the first 64K
// of the ROM image where most definitions are placed, and resets the chip before touching a
// register.
class C4 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Memory.Init());
    std::memset(Memory.rom_image, 0, 0x10000);
    MrvInitC4();
  }
  void TearDown() override { Memory.Deinit(); }

  // Register cells by their $7Fxx / $6xxx address.
  static void B(uint16 a, uint8 v) { MrvSetC4(v, a); }
  static void W(uint16 a, uint16 v) {
    B(a, static_cast<uint8>(v));
    B(static_cast<uint16>(a + 1), static_cast<uint8>(v >> 8));
  }
  // Writes four bytes although many operands are only three wide, so the top byte spills into the
  // next cell. When two such operands are adjacent, the lower address has to be written first.
  static void D(uint16 a, uint32 v) {
    W(a, static_cast<uint16>(v));
    W(static_cast<uint16>(a + 2), static_cast<uint16>(v >> 16));
  }
  static uint8 Rb(uint16 a) { return MrvGetC4(a); }
  static uint16 Rw(uint16 a) { return static_cast<uint16>(Rb(a) | (Rb(a + 1) << 8)); }
  static uint32 Rd(uint16 a) { return Rw(a) | (static_cast<uint32>(Rw(a + 2)) << 16); }
  // The store to $7F4F runs the command at once, so every operand must already be in place.
  static void Run(uint8 c) { B(0x7F4F, c); }
  // Command 0x00 picks its effect from the selector at $7F4D, which therefore has to be written
  // before the trigger. The selector stays set for later commands.
  static void Sprite(uint8 fn) {
    B(0x7F4D, fn);
    Run(0x00);
  }
  // Canvas pixel colour of the wire frames.
  static int Canvas(int x, int y) {
    // The canvas is 12 tiles wide with 16 bytes a tile, hence 192 bytes per tile row. Pixel (49,
    // 48) is in tile column 6, row 6: $6300 + 1152 + 96 = $67E0, bit 6. The first byte supplies
    // colour bit 0, the next one bit 1.
    const uint16 at = static_cast<uint16>(0x6300 + (y >> 3) * 192 + (x >> 3) * 16 + (y & 7) * 2);
    const int bit = 7 - (x & 7);
    return ((Rb(at) >> bit) & 1) | (((Rb(at + 1) >> bit) & 1) << 1);
  }
  static void Rom(uint32 offset, std::initializer_list<int> bytes) {
    for (int b : bytes) Memory.rom_image[offset++] = static_cast<uint8>(b);
  }
  // High byte first, the order the wire-frame lists and vertices use in ROM, unlike the
  // little-endian register cells. Negative values are stored in two's complement: -120 becomes FF
  // 88.
  static void RomBE(uint32 offset, int v) {
    Rom(offset, {(v >> 8) & 0xFF, v & 0xFF});
  }
};

TEST_F(C4, WindowResetAndTables) {
  B(0x6000, 0x12);
  B(0x7FFF, 0x34);
  EXPECT_EQ(Memory.c4_area[0], 0x12);
  // The window covers $6000 to $7FFF, so its last address maps to index 0x1FFF of the chip RAM.
  EXPECT_EQ(Memory.c4_area[0x1FFF], 0x34);
  EXPECT_EQ(Rb(0x7FFF), 0x34);
  EXPECT_EQ(C4Ram, Memory.c4_area);
  EXPECT_EQ(Memory.c4_area - Memory.rom_image, 0x410000);
  Memory.c4_area[0x7FFF] = 0x77;  // scratch beyond the window
  MrvInitC4();
  for (uint32 i = 0; i < C4_RAM_SIZE; i++) ASSERT_EQ(Memory.c4_area[i], 0) << i;

  // The trigger byte is stored before its command runs.
  Run(0x77);
  EXPECT_EQ(Rb(0x7F4F), 0x77);

  EXPECT_EQ(SinTable[128], 32767);
  EXPECT_EQ(CosTable[256], -32767);
  // Checks every table entry, since the command tests below compute their expected values from
  // these references.
  for (int i = 0; i < 512; i++) {
    ASSERT_EQ(SinTable[i], RefSin(i)) << i;
    ASSERT_EQ(CosTable[i], RefCos(i)) << i;
  }
}

TEST_F(C4, CommandEdgeCases) {
  Run(0x89);
  EXPECT_EQ(Rb(0x7F80), 0x36);
  EXPECT_EQ(Rb(0x7F81), 0x43);
  EXPECT_EQ(Rb(0x7F82), 0x05);

  // 2048 bytes of 0xFF add up to 0x7F800, and only the low 16 bits of the sum are returned, giving
  // 0xF800.
  for (uint16 a = 0x6000; a < 0x6800; a++) B(a, 0xFF);
  Run(0x40);
  EXPECT_EQ(Rw(0x7F80), 0xF800);

  // With x = 0 no quotient y / x exists, so the direction is a fixed quarter turn: 0x80 for a
  // positive y and 0x180 otherwise, which includes y = 0.
  W(0x7F80, 0);
  W(0x7F83, 5);
  Run(0x1F);
  EXPECT_EQ(Rw(0x7F86), 0x0080);
  W(0x7F83, 0);
  Run(0x1F);
  EXPECT_EQ(Rw(0x7F86), 0x0180);

  // 0xFFFFFF is -1 as a signed 24-bit number, so the square is 1. Filling the result cells with
  // 0xEE first proves that all six bytes are written, including the zeros.
  D(0x7F80, 0xFFFFFF);
  for (uint16 a = 0x7F83; a <= 0x7F88; a++) B(a, 0xEE);
  Run(0x54);
  EXPECT_EQ(Rb(0x7F83), 1);
  for (uint16 a = 0x7F84; a <= 0x7F88; a++) EXPECT_EQ(Rb(a), 0) << a;

  // Selector 0x0E: commands with (c & 0xC3) = 0 only store c >> 2.
  B(0x7F4D, 0x0E);
  B(0x7F80, 0x99);
  // 0x10 & 0xC3 is 0, so the selector turns this into a plain store of 0x10 >> 2 = 4. In 0x11 bit
  // 0 is set, so it is dispatched as an ordinary command.
  Run(0x10);
  EXPECT_EQ(Rb(0x7F80), 0x04);
  D(0x7F86, 0xA5A5A5A5);
  Run(0x11);  // runs command 0x11, which does nothing
  EXPECT_EQ(Rb(0x7F80), 0x04);
  EXPECT_EQ(Rd(0x7F86), 0xA5A5A5A5u);

  // Selector 0x0E is still set, but 0x5C & 0xC3 is 0x40, so this command runs normally.
  Run(0x5C);
  const uint8 imm[48] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF,
                         0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F,
                         0x00, 0x80, 0x00, 0xFF, 0x7F, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0xFF,
                         0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0xFF, 0xFE, 0x00};
  for (int i = 0; i < 48; i++) EXPECT_EQ(Rb(static_cast<uint16>(0x6000 + i)), imm[i]) << i;
  // The 0xFF is left over from the fill made for command 0x40.
  EXPECT_EQ(Rb(0x6030), 0xFF);  // untouched past the 48 bytes
}

// Each arithmetic command against its formula, for a spread of operands.
TEST_F(C4, ArithmeticCommandsFollowTheirFormulas) {
  struct Operands {
    int32 a, b, c;
  };
  // The rows mix signs, zeros and the int16 extremes. Each check takes what it needs from a, b and
  // c, so a new row must be valid for all of the commands.
  const std::vector<Operands> operands = {
      {0, 0, 0},         {1, 2, 3},          {100, -50, 7},     {-300, 400, -1000},
      {0x1FF, 32767, 5}, {0x345, -32768, 9}, {12345, -6789, 2}, {-1, 1, -32768},
      {32767, 32767, 32767}, {-32768, -32768, 100}, {77, 0, 1234}, {0, -9, 40}};

  // A check has two halves around the trigger: load stores the operands, and verify recomputes the
  // answer from the same row instead of reading the registers back, because some commands
  // overwrite their operands.
  struct Check {
    const char *name;
    uint8 command;
    std::function<void(const Operands &)> load;
    std::function<void(const Operands &)> verify;
  };
  const std::vector<Check> checks = {
      {"propulsion", 0x05,
       [](const Operands &o) { W(0x7F81, static_cast<uint16>(o.b)); W(0x7F83, static_cast<uint16>(o.c)); },
       [](const Operands &o) {
         const int16 div = static_cast<int16>(o.c);
         if (div == 0 || div == 1 || div == 2 || div == -1) return;  // checked below
         // The quotient is truncated before it is multiplied, so the order matters. For b = -50, c
         // = 7: 65536 / 7 = 9362, times -50 is -468100, and >> 8 gives -1829, stored as 0xF8DB.
         const int32 q = 0x10000 / div;
         const int32 p = q * static_cast<int16>(o.b);
         EXPECT_EQ(Rw(0x7F80), static_cast<uint16>((p >> 8) & 0xFFFF));
       }},
      {"equate velocity", 0x0D,
       [](const Operands &o) {
         W(0x7F80, static_cast<uint16>(o.a));
         W(0x7F83, static_cast<uint16>(o.b));
         W(0x7F86, static_cast<uint16>(o.c));
       },
       [](const Operands &o) {
         const double x = static_cast<int16>(o.a), y = static_cast<int16>(o.b),
                      v = static_cast<int16>(o.c);
         const double d = std::sqrt(x * x + y * y);
         // The two axes have different damping factors, 0.98 and 0.99. For the all-zero row v / d
         // is 0 / 0, the NaN converts to INT32_MIN and the stored word is 0.
         EXPECT_EQ(Rw(0x7F89), static_cast<uint16>(X86Int(v / d * x * 0.98)));
         EXPECT_EQ(Rw(0x7F8C), static_cast<uint16>(X86Int(v / d * y * 0.99)));
       }},
      {"direction", 0x10,
       [](const Operands &o) { W(0x7F80, static_cast<uint16>(o.a)); W(0x7F83, static_cast<uint16>(o.b)); },
       [](const Operands &o) {
         const int a = o.a & 0x1FF;
         const int64 r = static_cast<int16>(o.b);
         // The table value has 15 fraction bits, so doubling and shifting by 16 removes them. The
         // peak is 32767, not 32768: radius 100 at angle 0 gives 6553400 >> 16 = 99.
         const int16 x = static_cast<int16>((RefCos(a) * r * 2) >> 16);
         const int16 s = static_cast<int16>((RefSin(a) * r * 2) >> 16);
         // Only the vertical part is reduced by a 64th. The shift rounds down, so a small negative
         // s of -1 becomes 0.
         const int16 y = static_cast<int16>(s - (s >> 6));
         EXPECT_EQ(Rw(0x7F86), static_cast<uint16>(x));
         EXPECT_EQ(Rb(0x7F88), static_cast<uint8>(x < 0 ? 0xFF : 0));
         // y is read as four bytes to check its sign extension as well; the x result has a single
         // sign byte at $7F88 just before it.
         EXPECT_EQ(Rd(0x7F89), static_cast<uint32>(static_cast<int32>(y)));
       }},
      {"polar", 0x13,
       [](const Operands &o) { W(0x7F80, static_cast<uint16>(o.a)); W(0x7F83, static_cast<uint16>(o.b)); },
       [](const Operands &o) {
         const int a = o.a & 0x1FF;
         const double r = 2.0 * static_cast<int16>(o.b);
         // Rounded half up: floor(v / 256 + 1/2).
         const int64 x = static_cast<int64>(std::floor(RefCos(a) * r / 256.0 + 0.5));
         const int64 y = static_cast<int64>(std::floor(RefSin(a) * r / 256.0 + 0.5));
         // The mask drops the fourth byte, which already belongs to the y result at $7F89.
         EXPECT_EQ(Rd(0x7F86) & 0xFFFFFF, static_cast<uint32>(x) & 0xFFFFFF);
         EXPECT_EQ(Rw(0x7F89) | (Rb(0x7F8B) << 16), static_cast<uint32>(y) & 0xFFFFFF);
       }},
      {"distance", 0x15,
       [](const Operands &o) { W(0x7F80, static_cast<uint16>(o.a)); W(0x7F83, static_cast<uint16>(o.b)); },
       [](const Operands &o) {
         const double x = static_cast<int16>(o.a), y = static_cast<int16>(o.b);
         // The result replaces the first operand. The largest row, -32768 on both axes, gives
         // 46340, which fits only as an unsigned word.
         EXPECT_EQ(Rw(0x7F80), static_cast<uint16>(static_cast<int32>(std::sqrt(x * x + y * y))));
       }},
      {"angle", 0x1F,
       [](const Operands &o) { W(0x7F80, static_cast<uint16>(o.a)); W(0x7F83, static_cast<uint16>(o.b)); },
       [](const Operands &o) {
         const int16 x = static_cast<int16>(o.a), y = static_cast<int16>(o.b);
         int32 r;
         if (x == 0) {
           r = y > 0 ? 0x80 : 0x180;
         } else {
           r = static_cast<int32>(std::atan(static_cast<double>(y) / x) / 6.28318535 * 512);
           // The arctangent covers only the right half circle, so a negative x adds half a turn.
           // For (-300, 400) it gives -75, and 256 more makes 181. For (100, -50) the result is
           // -37, which the mask wraps to 475.
           if (x < 0) r += 256;
           r &= 0x1FF;
         }
         EXPECT_EQ(Rw(0x7F86), r);
       }},
      {"multiply", 0x25,
       [](const Operands &o) { D(0x7F80, static_cast<uint32>(o.a * 977)); D(0x7F83, static_cast<uint32>(o.b * 31 + o.c)); },
       [](const Operands &o) {
         // Both factors are taken as unsigned 24-bit numbers, and only the low 32 bits of the
         // product are compared.
         const uint64 a = static_cast<uint32>(o.a * 977) & 0xFFFFFF;
         const uint64 b = static_cast<uint32>(o.b * 31 + o.c) & 0xFFFFFF;
         EXPECT_EQ(Rd(0x7F80), static_cast<uint32>(a * b));
       }},
      {"square", 0x54,
       [](const Operands &o) { D(0x7F80, static_cast<uint32>(o.a * 251 + o.b)); },
       [](const Operands &o) {
         int64 v = static_cast<uint32>(o.a * 251 + o.b) & 0xFFFFFF;
         // Sign-extends bit 23 by hand, since the operand is signed here, unlike in the
         // multiplication. The 48-bit square is then compared as a 32-bit and a 16-bit part.
         if (v & 0x800000) v -= 0x1000000;
         const uint64 sq = static_cast<uint64>(v * v);
         EXPECT_EQ(Rd(0x7F83), static_cast<uint32>(sq));
         EXPECT_EQ(Rw(0x7F87), static_cast<uint16>(sq >> 32));
       }},
  };
  for (const Check &check : checks) {
    for (const Operands &o : operands) {
      SCOPED_TRACE(std::string(check.name) + " " + std::to_string(o.a) + "," + std::to_string(o.b) +
                   "," + std::to_string(o.c));
      // Cells keep what the previous command left behind, so load has to store each operand its
      // command reads on every round.
      check.load(o);
      Run(check.command);
      check.verify(o);
    }
  }
}

TEST_F(C4, PropulsionDivisorsThatDoNotFitSaturate) {
  // 0x10000 / d does not fit 16 bits for d = 0, 1, 2, -1: the quotient saturates, no trap.
  struct Case {
    int16 divisor, factor;
    // 2 is on the list because 0x10000 / 2 is 0x8000, one more than int16 holds. With factor
    // -0x100 the saturated 0x7FFF gives -0x7FFF, stored as 0x8001. Only -1 saturates to the
    // negative limit.
    int32 quotient;
  } cases[] = {{0, 0x100, 0x7FFF}, {1, 0x100, 0x7FFF}, {2, -0x100, 0x7FFF}, {-1, 0x100, -0x8000}};
  for (const Case &c : cases) {
    W(0x7F81, static_cast<uint16>(c.factor));
    W(0x7F83, static_cast<uint16>(c.divisor));
    Run(0x05);
    EXPECT_EQ(Rw(0x7F80), static_cast<uint16>((c.quotient * c.factor) >> 8)) << c.divisor;
  }
}

TEST_F(C4, LineArrayWritesBothPasses) {
  W(0x7F80, 10);   // subtracted
  W(0x7F86, 40);   // added
  W(0x7F83, 20);
  W(0x7F89, 5);    // n starts at 20 - 5 - 1 = 14
  B(0x7F8C, 0x10);
  // The 8-bit angles are widened to 9 bits by repeating bit 7, so 0xF0 acts as -16 and its slope
  // mirrors that of 0x10.
  B(0x7F8F, 0xF0);  // bit 7: index 0x1F0
  Run(0x22);
  uint8 expect[2][225];
  for (int p = 0; p < 2; p++) {
    const int i = p == 0 ? 0x10 : 0x1F0;
    const int32 slope = (RefSin(i) * 65536) / RefCos(i);
    for (int line = 0; line < 225; line++) {
      const int32 n = 14 + line;
      int16 v = static_cast<int16>(((static_cast<int64>(slope) * n) >> 16) - 10 + 40 + 1 + p);
      expect[p][line] = static_cast<uint8>(v < 0 ? 0 : (v >= 255 ? 255 : v));
      if (p == 1 && v < 0) expect[0][line] = 1;  // pass 1 flags its clipped lines
    }
  }
  int flagged = 0;
  for (int line = 0; line < 225; line++) {
    ASSERT_EQ(Rb(static_cast<uint16>(0x6800 + line)), expect[0][line]) << line;
    ASSERT_EQ(Rb(static_cast<uint16>(0x6900 + line)), expect[1][line]) << line;
    flagged += expect[1][line] == 0;
  }
  EXPECT_GT(flagged, 0);
  EXPECT_EQ(expect[0][224], 1);

  // n below 0 gives 1 - p; an angle whose cosine is 0 stops before any output.
  W(0x7F89, 30);  // n starts at -11
  Run(0x22);
  EXPECT_EQ(Rb(0x6800), 1);
  EXPECT_EQ(Rb(0x6900), 0);
  EXPECT_EQ(Rb(0x680A), 1);
  EXPECT_NE(Rb(0x680B), 1);
  // A marker byte: it survives only if the command stops before its first write. Going on would
  // mean dividing by a cosine of 0.
  B(0x6800, 0x5A);
  B(0x7F8C, 0x80);  // index 0x180, cosine 0
  Run(0x22);
  EXPECT_EQ(Rb(0x6800), 0x5A);

  // Pass-1 values below 0 clear to 0 and flag the pass-0 byte.
  W(0x7F89, 5);
  B(0x7F8C, 0x00);
  B(0x7F8F, 0x00);
  // With both slopes 0, every v is 500 below its base: -459 in pass 0 and -458 in pass 1. Pass 0
  // stores 0, then pass 1 replaces that with the flag.
  W(0x7F80, 500);
  Run(0x22);
  EXPECT_EQ(Rb(0x6900), 0);
  EXPECT_EQ(Rb(0x6800), 1);
}

TEST_F(C4, EquateVelocityAtTheOriginGivesZero) {
  W(0x7F80, 0);
  W(0x7F83, 0);
  // The distance is 0, so 1000 / 0 is infinite and infinity times 0 is NaN, whose conversion has a
  // zero low word. The value put in $7F89 beforehand shows that the result is really written.
  W(0x7F86, 1000);
  W(0x7F89, 0x1234);
  Run(0x0D);
  EXPECT_EQ(Rw(0x7F89), 0);
  EXPECT_EQ(Rw(0x7F8C), 0);
}

// --- Sprite list to OAM ------------------------------------------------------------------

class C4Oam : public C4 {
 protected:
  // Object o at (x, y) using the definition at ROM offset def (bank 0, LoROM $8000 + def).
  static void Object(int o, int x, int y, uint8 attr, uint8 tile, uint8 attr_or, uint32 def) {
    // Object records are 16 bytes apart from $6220: x and y as words, then attribute, tile,
    // attribute bits to OR in, and a 24-bit pointer to the part list.
    const uint16 rec = static_cast<uint16>(0x6220 + o * 16);
    W(rec, static_cast<uint16>(x));
    W(rec + 2, static_cast<uint16>(y));
    B(rec + 4, attr);
    B(rec + 5, tile);
    B(rec + 6, attr_or);
    // Turns a ROM offset into a LoROM address: the low 15 bits move to the upper half of a bank
    // and the rest is the bank number. Offset 0x100 becomes $8100 in bank 0.
    const uint32 a = 0x8000 | (def & 0x7FFF);
    B(rec + 7, static_cast<uint8>(a));
    B(rec + 8, static_cast<uint8>(a >> 8));
    B(rec + 9, static_cast<uint8>(def >> 15));
  }
  // Four entries share a byte, two bits each with the lowest entry in the low bits. Bit 0 is bit 8
  // of X and bit 1 selects the large size, so 3 means large and X of 256 or more.
  static int High(int entry) { return (Rb(static_cast<uint16>(0x6200 + entry / 4)) >> (2 * (entry & 3))) & 3; }
  static uint8 Oam(int entry, int field) { return Rb(static_cast<uint16>(0x6000 + entry * 4 + field)); }
};

TEST_F(C4Oam, CountZeroOnlyHidesFromTheReservedEntries) {
  for (uint16 a = 0x6000; a < 0x6220; a++) B(a, 0x11);
  B(0x6626, 3);
  B(0x6620, 0);
  Sprite(0x00);
  EXPECT_EQ(Oam(2, 1), 0x11);
  // Hiding writes only Y, 0xE0, which is below the visible lines. X and the packed high bits keep
  // their old contents, as the next two checks show.
  for (int e = 3; e < 128; e++) ASSERT_EQ(Oam(e, 1), 0xE0) << e;
  EXPECT_EQ(Oam(3, 0), 0x11);
  EXPECT_EQ(Rb(0x6200), 0x11);
}

TEST_F(C4Oam, PartsFlipsAndClipping) {
  // Definition 1 at ROM 0x100: parts at x offsets placing them at the clip edges.
  Rom(0x100, {4,
              0x00, 0xF0, 0x00, 1,    // x = -16: kept, X bit 8 set
              0x00, 0xEF, 0x00, 2,    // x = -17: dropped
              0x20, 0x10, 0x04, 3,    // 16x16 at +16, +4
              0xC0, 0x00, 0x00, 4});  // flips XORed into the attribute
  // Definition 0 at ROM 0x000: a single 16x16 sprite.
  Rom(0x000, {0});
  Rom(0x200, {1, 0x20, 0x05, 0x06, 0x00});  // for the flipped object

  B(0x6626, 0);
  W(0x6621, 100);   // camera
  W(0x6623, 50);
  B(0x6620, 3);
  Object(0, 100, 50, 0x30, 0x40, 0x02, 0x100);
  Object(1, 100 + 300, 50 + 20, 0x31, 0x50, 0x00, 0x000);
  Object(2, 100 + 64, 50 + 64, 0x30, 0x60, 0xC0, 0x200);  // both flips
  Sprite(0x00);

  // Object 0: parts 0, 2, 3 placed (part 1 dropped).
  EXPECT_EQ(Oam(0, 0), 0xF0);
  EXPECT_EQ(Oam(0, 1), 0x00);
  // The part's tile is added to the object's, 0x40 + 1, and the attribute is 0x30 with 0x02 ORed
  // in.
  EXPECT_EQ(Oam(0, 2), 0x41);
  EXPECT_EQ(Oam(0, 3), 0x32);
  EXPECT_EQ(High(0), 1);
  EXPECT_EQ(Oam(1, 0), 16);
  EXPECT_EQ(Oam(1, 1), 4);
  EXPECT_EQ(Oam(1, 2), 0x43);
  EXPECT_EQ(High(1), 2);
  EXPECT_EQ(Oam(2, 2), 0x44);
  EXPECT_EQ(Oam(2, 3), 0x32 ^ 0xC0);
  // Object 1, count 0: one large sprite at X = 300 (bit 8 set), no clip test.
  EXPECT_EQ(Oam(3, 0), 300 & 0xFF);
  EXPECT_EQ(Oam(3, 1), 20);
  EXPECT_EQ(Oam(3, 2), 0x50);
  EXPECT_EQ(Oam(3, 3), 0x31);
  EXPECT_EQ(High(3), 3);
  // Object 2: flipped 16x16 part: x = -5 - 8 - 8 + 64, y = -6 - 8 - 8 + 64.
  EXPECT_EQ(Oam(4, 0), 43);
  EXPECT_EQ(Oam(4, 1), 42);
  EXPECT_EQ(Oam(4, 3), 0xF0);
  EXPECT_EQ(High(4), 2);
  // Three parts, one single sprite and one flipped part fill entries 0 to 4, so entry 5 is the
  // first hidden one.
  EXPECT_EQ(Oam(5, 1), 0xE0);
}

TEST_F(C4Oam, FullTableDropsFurtherParts) {
  Rom(0x000, {0});
  // Only entries 126 and 127 are free for four objects, so objects 0 and 1 get them and the other
  // two are dropped without wrapping onto entry 0.
  B(0x6626, 126);
  B(0x6620, 4);
  for (int o = 0; o < 4; o++) Object(o, 10 * o, 5, 0, static_cast<uint8>(o), 0, 0);
  for (uint16 a = 0x6000; a < 0x6000 + 126 * 4; a++) B(a, 0x22);
  Sprite(0x00);
  EXPECT_EQ(Oam(126, 2), 0);
  EXPECT_EQ(Oam(127, 2), 1);
  EXPECT_EQ(Oam(125, 2), 0x22);     // reserved entries untouched
  EXPECT_EQ(Rb(0x6200 + 31), 0xA0);  // entries 126 and 127 large

  // 200 reserved entries: nothing hidden, nothing added.
  B(0x6626, 200);
  Object(0, 0, 0, 0, 0x77, 0, 0);
  Sprite(0x00);
  EXPECT_EQ(Oam(127, 2), 1);
  EXPECT_EQ(Oam(127, 1), 5);
  EXPECT_EQ(Oam(0, 2), 0x22);
}

// --- Scale, rotate, disintegrate, wave ---------------------------------------------------

// Source pixel (x, y) of a packed test image w pixels wide.
uint8 TestPixel(int x, int y) { return static_cast<uint8>((x * 3 + y * 5 + (x * y >> 2)) & 15); }

// Two pixels to a byte, the left one in the low nibble. The width must be even, since pixels are
// taken in pairs; 16 by 16 gives 128 bytes.
std::vector<uint8> Pack(int w, int h) {
  std::vector<uint8> out(static_cast<size_t>(w * h / 2));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 2)
      out[static_cast<size_t>((y * w + x) / 2)] =
          static_cast<uint8>(TestPixel(x, y) | (TestPixel(x + 1, y) << 4));
  return out;
}

// Colour of pixel (x, y) in 4-bit-plane tiles at $6000, w tiles a row, advance extra bytes per tile row.
int PlanarPixel(int x, int y, int tiles_wide, int advance) {
  // A 4-bit tile takes 32 bytes. With two tiles a row and 0x40 extra, rows are 128 bytes apart;
  // without the extra they are 64 apart.
  const int tile = (y / 8) * (tiles_wide * 32 + advance) + (x / 8) * 32;
  const int r = y & 7, bit = 7 - (x & 7);
  const uint8 *ram = Memory.c4_area;
  // The first 16 bytes of a tile interleave planes 0 and 1 line by line, and the next 16 do the
  // same for planes 2 and 3.
  return ((ram[tile + 2 * r] >> bit) & 1) | (((ram[tile + 2 * r + 1] >> bit) & 1) << 1) |
         (((ram[tile + 16 + 2 * r] >> bit) & 1) << 2) | (((ram[tile + 17 + 2 * r] >> bit) & 1) << 3);
}

TEST_F(C4, ScaleAndRotateFollowTheSamplingModel) {
  struct Case {
    const char *name;
    bool rotate;
    // Scales have 12 fraction bits, 0x1000 being 1.0. They are source steps per output pixel, so
    // 0x2000 shrinks the picture and 0x0800 enlarges it.
    uint16 angle, sx, sy;
  } cases[] = {{"scale 1:1", false, 0, 0x1000, 0x1000},
               {"scale half", false, 0, 0x2000, 0x0800},
               {"scale bit 15", false, 0, 0x9000, 0x1000},
               {"rotate 90", true, 128, 0x1000, 0x1000},
               {"rotate 30", true, 0x1D5, 0x1400, 0x0C00}};
  const int tiles = 2, wpx = 16, hpx = 16;
  const std::vector<uint8> src = Pack(wpx, hpx);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MrvInitC4();
    if (c.rotate)
      for (size_t i = 0; i < src.size(); i++) Memory.c4_area[0x600 + i] = src[i];
    else {
      std::memcpy(Memory.rom_image + 0x18000 + 0x1234, src.data(), src.size());
      // The scale effect reads its picture from ROM through this pointer, while the rotation reads
      // it from chip RAM at $6600. That is why the two branches store the source in different
      // places.
      W(0x7F40, 0x9234);  // bank 3, $9234: offset 0x19234
      B(0x7F42, 3);
    }
    B(0x7F89, wpx);
    B(0x7F8C, hpx);
    W(0x7F80, c.angle);
    W(0x7F8F, c.sx);
    W(0x7F92, c.sy);
    Sprite(c.rotate ? 0x07 : 0x03);

    const int a = c.angle & 0x1FF;
    // A scale with bit 15 set is not taken as negative but as the largest positive step, 0x7FFF.
    const int32 sx = (c.sx & 0x8000) ? 0x7FFF : c.sx, sy = (c.sy & 0x8000) ? 0x7FFF : c.sy;
    const int32 xx = static_cast<int16>((RefCos(a) * sx * 2) >> 16);
    const int32 xy = static_cast<int16>((RefSin(a) * sx * 2) >> 16);
    int32 yx = static_cast<int16>(-((RefSin(a) * sy * 2) >> 16));
    // This term is doubled after the shift, the others before it, and that loses a bit: at angle 0
    // and scale 0x1000 it gives 4094, where doubling first gives 4095. The special case below
    // replaces it with exactly 0x1000.
    int32 yy = static_cast<int16>(2 * ((RefCos(a) * sy) >> 16));
    if (c.angle == 0 && c.sy == 0x1000) {
      yy = 0x1000;
      yx = 0;
    }
    EXPECT_EQ(C4YYScale, yy);
    // Starts half the output size before the source centre, so the centres coincide. At 1:1 xx is
    // 4095 and px is 32768 - 8 * 4095 = 8. Column 9 then reads 36863 >> 12 = 8, so even this case
    // is not an exact copy.
    int32 px = (wpx << 11) - (wpx / 2) * xx - (hpx / 2) * yx;
    int32 py = (hpx << 11) - (wpx / 2) * xy - (hpx / 2) * yy;
    for (int row = 0; row < hpx; row++, px += yx, py += yy) {
      int32 x = px, y = py;
      for (int col = 0; col < wpx; col++, x += xx, y += xy) {
        const int sxp = x >> 12, syp = y >> 12;
        // The right shift rounds down, so a slightly negative coordinate becomes -1 and counts as
        // outside instead of reading column 0. Outside samples are colour 0.
        const int expect = (sxp >= 0 && sxp < wpx && syp >= 0 && syp < hpx) ? TestPixel(sxp, syp) : 0;
        ASSERT_EQ(PlanarPixel(col, row, tiles, c.rotate ? 0x40 : 0), expect) << col << "," << row;
      }
    }
  }
}

TEST_F(C4, DisintegrateAtUnitScaleCopiesTheImage) {
  const int wpx = 16, hpx = 8;
  const std::vector<uint8> src = Pack(wpx, hpx);
  std::memcpy(Memory.rom_image + 0x300, src.data(), src.size());
  W(0x7F40, 0x8300);
  B(0x7F42, 0);
  B(0x7F89, wpx);
  B(0x7F8C, hpx);
  // Here 1.0 is 0x100, with 8 fraction bits, unlike the 12 used by scale and rotate.
  W(0x7F86, 0x100);
  W(0x7F8F, 0x100);
  Sprite(0x0B);
  for (int y = 0; y < hpx; y++)
    for (int x = 0; x < wpx; x++) ASSERT_EQ(PlanarPixel(x, y, 2, 0), TestPixel(x, y)) << x << "," << y;

  // Half scale: pixel (x, y) lands at index wpx * (y0 + y/2) + (x0 + x/2) with the
  // starts at a quarter of the size; later pixels overwrite earlier ones.
  MrvInitC4();
  W(0x7F40, 0x8300);
  B(0x7F89, wpx);
  B(0x7F8C, hpx);
  W(0x7F86, 0x80);
  W(0x7F8F, 0x80);
  Sprite(0x0B);
  std::vector<int> placed(static_cast<size_t>(wpx * hpx), 0);
  for (int y = 0; y < hpx; y++)
    for (int x = 0; x < wpx; x++) {
      // Source columns 0 and 1 both land in target column 4: 1024 >> 8 and 1152 >> 8. Column 1
      // comes later and wins, so this loop must visit pixels in the same order as the effect.
      const int tx = (wpx / 2 * 128 + x * 128) >> 8, ty = (hpx / 2 * 128 + y * 128) >> 8;
      // Each target ends up holding an odd source pixel, a clean nibble.
      placed[static_cast<size_t>(ty * wpx + tx)] = TestPixel(x, y);
    }
  for (int y = 0; y < hpx; y++)
    for (int x = 0; x < wpx; x++)
      ASSERT_EQ(PlanarPixel(x, y, 2, 0), placed[static_cast<size_t>(y * wpx + x)]) << x << "," << y;
}

TEST_F(C4, EffectsWithHugeSizesStayInsideTheC4Ram) {
  uint8 *after = Memory.c4_area + C4_RAM_SIZE;
  // A guard area right behind the chip RAM. A write up to 64K past the end would disturb the
  // pattern.
  std::memset(after, 0x5A, 0x10000);
  for (uint8 fn : {0x03, 0x07, 0x0B}) {
    B(0x7F89, 0xFF);
    B(0x7F8C, 0xFF);
    W(0x7F86, 0x100);
    W(0x7F8F, 0x1000);
    W(0x7F92, 0x1000);
    B(0x7F42, 0xFF);   // source near the end of the image area
    W(0x7F40, 0xFFFF);
    Sprite(fn);
  }
  for (int i = 0; i < 0x10000; i++) ASSERT_EQ(after[i], 0x5A) << i;
}

TEST_F(C4, BitPlaneWaveShiftsColumns) {
  for (int i = 0; i < 16; i++) {
    // Source bytes carry their own index, so a line fetched from the wrong place is recognisable
    // in the result.
    B(static_cast<uint16>(0x6A00 + i), static_cast<uint8>(0x10 + i));
    B(static_cast<uint16>(0x6A10 + i), static_cast<uint8>(0x80 + i));
  }
  for (int i = 0; i < 0x80; i++) B(static_cast<uint16>(0x6B00 + i), 0);
  B(0x6B00 + 4, 0xFC);  // -4: the first pass of tile column 1 starts 4 lines lower in the source
  for (uint16 a = 0x6000; a < 0x6A00; a++) B(a, 0xAA);
  B(0x7F83, 0);
  Sprite(0x0C);

  // All passes of tile column 0 read wave bytes 0-3 (0): v starts at -16.
  for (int k = 0; k < 40; k++) {
    const uint16 at = static_cast<uint16>(0x6000 + (k / 8) * 0x200 + (k % 8) * 2);
    // The first 16 lines are above the source and blank, the next 8 copy its words, and everything
    // after that is the fill 0xFF00.
    const uint16 expect = k < 16 ? 0 : (k < 24 ? Rw(static_cast<uint16>(0x6A00 + 2 * (k - 16))) : 0xFF00);
    EXPECT_EQ(Rw(at), expect) << k;
  }
  // Tile column 1 (source $6A10): pass 0 uses wave byte 4 (-4): v starts at -12 for the
  // two leftmost pixels (mask 0xC0C0); the other passes start at -16.
  for (int k = 0; k < 40; k++) {
    const uint16 at = static_cast<uint16>(0x6010 + (k / 8) * 0x200 + (k % 8) * 2);
    auto d = [](int v) -> uint16 {
      return v < 0 ? 0 : (v < 8 ? static_cast<uint16>((0x80 + 2 * v) | ((0x81 + 2 * v) << 8)) : 0xFF00);
    };
    const uint16 expect = static_cast<uint16>((d(k - 12) & 0xC0C0) | (d(k - 16) & 0x3F3F));
    EXPECT_EQ(Rw(at), expect) << k;
  }
}

// --- 3D transforms and wire frames -------------------------------------------------------

double Angle(int v) { return -static_cast<double>(v) * 3.14159265 * 2 * 0.0078125; }

// Rotates about x, then y, then z, each step using the previous result, so the order cannot be
// changed. A full turn is 128 angle units and the angles are negated: 64 is half a turn.
void RefRotate(double x, double y, double z, int ax, int ay, int az, double &x3, double &y3, double &z3) {
  double a = Angle(ax);
  const double y2 = y * std::cos(a) - z * std::sin(a);
  const double z2 = y * std::sin(a) + z * std::cos(a);
  a = Angle(ay);
  const double x2 = x * std::cos(a) + z2 * std::sin(a);
  z3 = -x * std::sin(a) + z2 * std::cos(a);
  a = Angle(az);
  x3 = x2 * std::cos(a) - y2 * std::sin(a);
  y3 = x2 * std::sin(a) + y2 * std::cos(a);
}

TEST_F(C4, TransformPointCommand) {
  W(0x7F81, 10);
  W(0x7F84, 20);
  W(0x7F87, 30);
  B(0x7F89, 0);
  B(0x7F8A, 0);
  B(0x7F8B, 0);
  // The scale is a fraction of 256, so 128 halves the point: (10, 20) becomes (5, 10).
  B(0x7F90, 128);
  Run(0x2D);
  EXPECT_EQ(Rw(0x7F80), 5);
  EXPECT_EQ(Rw(0x7F83), 10);

  struct Case {
    int x, y, z, ax, ay, az, scale;
  } cases[] = {{100, -50, 25, 16, 0, 0, 200}, {-300, 40, 7, 0, 40, 0, 255},
               {1000, 2000, -500, 5, 77, 120, 90}, {-7, -8, -9, 200, 13, 64, 1}};
  for (const Case &c : cases) {
    W(0x7F81, static_cast<uint16>(c.x));
    W(0x7F84, static_cast<uint16>(c.y));
    W(0x7F87, static_cast<uint16>(c.z));
    B(0x7F89, static_cast<uint8>(c.ax));
    B(0x7F8A, static_cast<uint8>(c.ay));
    B(0x7F8B, static_cast<uint8>(c.az));
    B(0x7F90, static_cast<uint8>(c.scale));
    Run(0x2D);
    double x3, y3, z3;
    RefRotate(c.x, c.y, c.z, c.ax, c.ay, c.az, x3, y3, z3);
    // The scaled value is truncated toward zero. In the last case, scale 1, the point is less than
    // 14 units from the origin, so both coordinates become 0 and not -1.
    EXPECT_EQ(Rw(0x7F80), static_cast<uint16>(X86Int(c.scale * x3 / 256))) << c.x;
    EXPECT_EQ(Rw(0x7F83), static_cast<uint16>(X86Int(c.scale * y3 / 256))) << c.x;
  }
}

TEST_F(C4, LineStepSetUp) {
  struct Case {
    int16 x1, y1, x2, y2;
    int16 dist, xs, ys;
  } cases[] = {
      {0, 0, 10, 3, 11, 0x100, 3 * 256 / 10},
      {0, 0, -10, 3, 11, static_cast<int16>(0xFF00), 3 * 256 / 10},
      {5, 5, 2, -20, 26, -3 * 256 / 25, static_cast<int16>(0xFF00)},
      {5, 5, 9, 9, 5, 0x100, 0x100},
      {7, 7, 7, 7, 0, 7, 7},  // no steps: the point stays in the step cells
  };
  for (const Case &c : cases) {
    // The start point and the resulting steps share the same globals, so both ends must be set
    // again before each call.
    C4WFXVal = c.x1;
    C4WFYVal = c.y1;
    C4WFX2Val = c.x2;
    C4WFY2Val = c.y2;
    C4CalcWireFrame();
    EXPECT_EQ(C4WFDist, c.dist) << c.x2 << "," << c.y2;
    EXPECT_EQ(C4WFXVal, c.xs) << c.x2 << "," << c.y2;
    EXPECT_EQ(C4WFYVal, c.ys) << c.x2 << "," << c.y2;
  }
}

TEST_F(C4, VertexProjectionAndLineRecords) {
  // Vertex 0 at the origin, vertex 1 at (200, 100, 300); angles 0, scale 60.
  W(0x7F80, 2);
  B(0x7F83, 0);
  B(0x7F86, 0);
  B(0x7F89, 0);
  B(0x7F8C, 60);
  // Vertex records are 16 bytes apart from $6000, with x, y and z at offsets 1, 5 and 9. The
  // projected x and y replace the originals there.
  W(0x6001, 0);
  W(0x6005, 0);
  W(0x6009, 0);
  W(0x6011, 200);
  W(0x6015, 100);
  W(0x6019, 300);
  W(0x6B00, 1);
  B(0x6B02, 0);
  B(0x6B03, 1);
  Sprite(0x05);

  auto project = [](double v, double z) {
    // For (200, 100, 300) this gives 41.39 and 20.69, truncated to 41 and 20. Adding the screen
    // centre 0x80, 0x50 places the point at (169, 100).
    return X86Int(60 * v / ((z - 149 + 149) * 144) * 149);
  };
  EXPECT_EQ(Rw(0x6001), 0x80);  // z = 0 divides 0 by 0: the conversion gives low bits 0
  EXPECT_EQ(Rw(0x6005), 0x50);
  const int16 x1 = static_cast<int16>(project(200, 300) + 0x80);
  const int16 y1 = static_cast<int16>(project(100, 300) + 0x50);
  EXPECT_EQ(Rw(0x6011), static_cast<uint16>(x1));
  EXPECT_EQ(Rw(0x6015), static_cast<uint16>(y1));

  // The expected record comes from the same step routine, called on the projected end points. Here
  // dx = 41 and dy = 20, so it holds 42 pixels, an x step of 0x100 and a y step of 124.
  C4WFXVal = 0x80;
  C4WFYVal = 0x50;
  C4WFX2Val = x1;
  C4WFY2Val = y1;
  C4CalcWireFrame();
  // A count of 0, for coinciding points, is stored as 1.
  EXPECT_EQ(Rw(0x6600), static_cast<uint16>(C4WFDist ? C4WFDist : 1));
  EXPECT_EQ(Rw(0x6602), static_cast<uint16>(C4WFXVal));
  EXPECT_EQ(Rw(0x6605), static_cast<uint16>(C4WFYVal));
  // The second fixed record stays.
  EXPECT_EQ(Rw(0x6608), 0x17);
  EXPECT_EQ(Rw(0x660A), 0x60);
  EXPECT_EQ(Rw(0x660D), 0x40);
}

TEST_F(C4, WireFrameDrawsClipsAndFollowsBackReferences) {
  // Vertices at bank 0 $8100 on; scale 128 halves them, then +0x30 centres them:
  // A (48,48), B (58,48), C (-12,48), D (48,68), E (148,148).
  const int verts[][3] = {{0, 0, 0}, {20, 0, 0}, {-120, 0, 0}, {0, 40, 0}, {200, 200, 0}};
  for (int v = 0; v < 5; v++)
    for (int k = 0; k < 3; k++) RomBE(0x100 + v * 6 + k * 2, verts[v][k]);
  auto vaddr = [](int v) { return 0x8100 + v * 6; };
  // Writes a line list at ROM offset 0, five bytes a line: two vertex addresses and a colour,
  // followed by the registers that point to it. Vertices begin at 0x100, so a list has room for 51
  // lines.
  auto list = [&](const std::vector<std::array<int, 3>> &lines) {
    for (size_t l = 0; l < lines.size(); l++) {
      RomBE(static_cast<uint32>(l * 5), lines[l][0]);
      RomBE(static_cast<uint32>(l * 5 + 2), lines[l][1]);
      Rom(static_cast<uint32>(l * 5 + 4), {lines[l][2]});
    }
    W(0x7F80, 0x8000);
    B(0x7F82, 0);
    B(0x6295, static_cast<uint8>(lines.size()));
    B(0x7F86, 0);
    B(0x7F87, 0);
    B(0x7F88, 0);
    B(0x7F90, 128);
  };
  auto count = [] {
    int set = 0;
    for (int y = 0; y < 96; y++)
      for (int x = 0; x < 96; x++) set += Canvas(x, y) != 0;
    return set;
  };

  // Fills the canvas with colour 3 first, so the pixel counts below hold only if command 0x01
  // clears it before drawing.
  for (int i = 0; i < C4_CANVAS_SIZE; i++) B(static_cast<uint16>(0x6300 + i), 0xFF);
  list({{vaddr(0), vaddr(1), 3},     // A-B
        {vaddr(0), vaddr(0), 1},     // coinciding points: one pixel
        {vaddr(2), vaddr(0), 2},     // C-A, clipped at the left edge
        {0xFFFF, vaddr(3), 1},       // vertex 1 = the previous line's vertex 2 (A)
        {vaddr(4), vaddr(4), 3}});   // outside the canvas
  Run(0x01);
  EXPECT_EQ(Canvas(0, 48), 2);
  EXPECT_EQ(Canvas(47, 48), 2);
  // Three of the earlier lines meet at this point; the last one, A-D in colour 1, decides its
  // colour.
  EXPECT_EQ(Canvas(48, 48), 1);
  EXPECT_EQ(Canvas(49, 48), 3);
  EXPECT_EQ(Canvas(58, 48), 3);
  EXPECT_EQ(Canvas(59, 48), 0);
  EXPECT_EQ(Canvas(48, 68), 1);
  EXPECT_EQ(Canvas(48, 69), 0);
  EXPECT_EQ(Canvas(95, 95), 0);
  // 49 pixels from the left edge to A, 10 more to B and 20 below A down to D. Shared pixels are
  // counted once.
  EXPECT_EQ(count(), 49 + 10 + 20);

  // Sprite function 0x08 keeps the canvas. A list that starts with a back reference has
  // nothing to refer to: that line is skipped.
  list({{0xFFFF, vaddr(1), 3}, {vaddr(3), vaddr(3), 3}});
  Sprite(0x08);
  EXPECT_EQ(Canvas(48, 68), 3);
  EXPECT_EQ(Canvas(58, 48), 3);
  // The total stays 79: the skipped line adds nothing and the second only recolours D, which was
  // already set.
  EXPECT_EQ(count(), 79);
}

// --- A C4 cartridge through the loader and the bus --------------------------------------

TEST(C4Cartridge, LoadedCartridgeReachesTheChipThroughTheBus) {
  mrvtest::RomSpec spec;
  spec.name = "MEGAMAN X3 C4TEST";
  spec.cart_type = 0xF3;
  spec.map_mode = 0x20;
  mrvtest::ChipCart cart(spec);
  ASSERT_TRUE(cart.loaded());
  ASSERT_TRUE(Settings.has_c4);
  for (uint32 i = 0; i < C4_RAM_SIZE; i++) ASSERT_EQ(Memory.c4_area[i], 0) << i;

  EXPECT_EQ(MrvGetMemPointer(0x006000), Memory.c4_area);
  MrvSetByte(uint8(0x89), uint32(0x007F4F));
  // The answers are read through banks $80 and $3F to show that the chip window is mirrored there,
  // with one shared set of registers behind it.
  EXPECT_EQ(MrvGetByte(0x807F80), 0x36);
  EXPECT_EQ(MrvGetByte(0x3F7F81), 0x43);
  EXPECT_EQ(MrvGetByte(0x007F4F), 0x89);

  MrvSetWord(uint16(3), uint32(0x007F80));
  MrvSetWord(uint16(4), uint32(0x007F83));
  // The trigger works from a mirror as well: the operands went in through bank 0 and the command
  // goes through bank 1. 3 and 4 give the distance 5.
  MrvSetByte(uint8(0x15), uint32(0x017F4F));
  EXPECT_EQ(MrvGetWord(0x007F80), 5);

  // The sprite list reads its definitions from the cartridge image (LoROM bank 2, $9000).
  const uint32 def = (2u << 15) | 0x1000;
  Memory.rom_image[def] = 1;
  const uint8 part[4] = {0x20, 0x08, 0x04, 0x02};
  std::memcpy(Memory.rom_image + def + 1, part, 4);
  MrvSetByte(uint8(1), uint32(0x006620));
  MrvSetWord(uint16(100), uint32(0x006220));
  MrvSetWord(uint16(60), uint32(0x006222));
  MrvSetByte(uint8(0x20), uint32(0x006225));
  MrvSetWord(uint16(0x9000), uint32(0x006227));
  MrvSetByte(uint8(2), uint32(0x006229));
  MrvSetByte(uint8(0x00), uint32(0x007F4D));
  // The selector and the whole object record have to be stored before this write, which builds the
  // sprite table at once.
  MrvSetByte(uint8(0x00), uint32(0x007F4F));
  // The camera cells are still 0 from the reset, so the part is at 100 + 8 and 60 + 4. Its tile is
  // 0x20 + 2, its size bit is set, and the unused second entry is hidden.
  EXPECT_EQ(MrvGetByte(0x006000), 108);
  EXPECT_EQ(MrvGetByte(0x006001), 64);
  EXPECT_EQ(MrvGetByte(0x006002), 0x22);
  EXPECT_EQ(MrvGetByte(0x006200) & 3, 2);
  EXPECT_EQ(MrvGetByte(0x006005), 0xE0);
}

}  // namespace
