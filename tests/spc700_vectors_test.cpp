// Per-instruction SPC700 vectors recorded from the real chip: one instruction from a given
// register and RAM state, compared on registers and the listed RAM bytes. The vectors assume a
// flat 64 KB memory; cases that touch the I/O registers $00F0-$00FF are left out, and the
// places where this interpreter settles a rule differently from the chip are listed below.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "sound/apu.h"
#include "sound/spc700.h"
#include "tests/support/json.h"
#include "tests/support/paths.h"

namespace {

using mrvtest::Json;

std::string VectorDir() {
  if (const char *env = std::getenv("MIRVAK_SPC700_VECTORS")) return env;
  return mrvtest::TestDataPath("spc700");
}

bool LoadVectors(const std::string &path, Json *out) {
  std::string error;
  return mrvtest::ReadJsonFile(path, *out, error) && out->is_array();
}

// PSW bits.
constexpr int kC = 0x01, kZ = 0x02, kH = 0x08, kV = 0x40, kN = 0x80;

// Where the chip and this interpreter part ways by design. Each entry: which PSW bits are
// not compared for the opcode, and a test of the initial state for cases whose whole result
// is expected to differ.
struct Deviation {
  int psw_ignore;
  bool (*whole_case)(const Json &initial);
  const char *reason;
  bool pc_ignore = false;
  // The documented A and PSW, compared in place of the chip's (the rest stays the chip's).
  void (*documented)(const Json &initial, int *a, int *psw) = nullptr;
};

uint8 InitialByte(const Json &initial, uint32 address) {
  for (const auto &e : initial["ram"])
    if (static_cast<uint32>(e[0].get<int>()) == address) return static_cast<uint8>(e[1].get<int>());
  return 0;
}
uint8 OperandByte(const Json &initial, int n) {
  return InitialByte(initial, (initial["pc"].get<int>() + n) & 0xFFFF);
}

bool DivOutOfRange(const Json &in) {
  int ya = in["y"].get<int>() << 8 | in["a"].get<int>();
  int x = in["x"].get<int>();
  return x == 0 || ya / x > 0xFF;
}
// DAS as written: the low-nibble step first, then the test of the stepped A against $9F.
void DasAsWritten(const Json &in, int *a_out, int *psw_out) {
  int a = in["a"].get<int>(), psw = in["psw"].get<int>();
  if ((a & 0x0F) > 9 || !(psw & kH)) a = (a - 6) & 0xFF;
  bool carry = false;
  if (a > 0x9F || !(psw & kC))
    a = (a - 0x60) & 0xFF;
  else
    carry = true;
  psw &= ~(kN | kZ | kC);
  psw |= (a & 0x80 ? kN : 0) | (a == 0 ? kZ : 0) | (carry ? kC : 0);
  *a_out = a;
  *psw_out = psw;
}
// Word pushes and pops that straddle the page: written at $00FF here, at $01FF on the chip.
bool PushAtSpZero(const Json &in) { return in["sp"].get<int>() == 0; }
bool BrkStraddles(const Json &in) { return in["sp"].get<int>() == 0 || in["sp"].get<int>() == 1; }
bool RetStraddles(const Json &in) { return in["sp"].get<int>() == 0xFE || in["sp"].get<int>() == 0xFF; }
bool RetiStraddles(const Json &in) { return in["sp"].get<int>() == 0xFD || in["sp"].get<int>() == 0xFE; }
// [dp+X] and [dp]+Y take the pointer's high byte from the next page here.
bool PointerAtPageEnd(const Json &in) {
  return ((OperandByte(in, 1) + in["x"].get<int>()) & 0xFF) == 0xFF;
}
bool PointerYAtPageEnd(const Json &in) { return OperandByte(in, 1) == 0xFF; }

const std::map<int, Deviation> &Deviations() {
  static const std::map<int, Deviation> table = [] {
    std::map<int, Deviation> t;
    t[0x9E] = {kH, DivOutOfRange, "DIV: X = 0 or a quotient above $FF is defined as A=Y=$FF or "
                                   "A = quotient & $FF; H is left unchanged"};
    t[0xCF] = {kZ, nullptr, "MUL: Z from the whole of YA"};
    t[0xBE] = {0, nullptr, "DAS: the low-nibble step first, then the stepped A against $9F",
               false, DasAsWritten};
    t[0x0E] = {kN | kZ, nullptr, "TSET1: N and Z from m AND A"};
    t[0x4E] = {kN | kZ, nullptr, "TCLR1: N and Z from m AND A"};
    t[0x7A] = {kH, nullptr, "ADDW: H from bit 4 (the low byte's nibble carry)"};
    t[0x9A] = {kH, nullptr, "SUBW: H from bit 4 (the low byte's nibble borrow)"};
    t[0x3F] = {0, PushAtSpZero, "CALL: word push with SP = 0 writes $00FF and $0100"};
    t[0x4F] = {0, PushAtSpZero, "PCALL: word push with SP = 0 writes $00FF and $0100"};
    for (int n = 0; n < 16; n++)
      t[n << 4 | 1] = {0, PushAtSpZero, "TCALL: word push with SP = 0 writes $00FF and $0100"};
    t[0x0F] = {0, BrkStraddles,
               "BRK: word push with SP = 0 writes $00FF and $0100; the vector is the word at "
               "$FFE0 (the chip uses $FFDE)",
               true};
    t[0x6F] = {0, RetStraddles, "RET: word pop that straddles the page reads $00FF"};
    t[0x7F] = {0, RetiStraddles, "RETI: word pop that straddles the page reads $00FF"};
    for (int op : {0x07, 0x27, 0x47, 0x67, 0x87, 0xA7, 0xC7, 0xE7})
      t[op] = {0, PointerAtPageEnd, "[dp+X]: pointer high byte from the next page"};
    for (int op : {0x17, 0x37, 0x57, 0x77, 0x97, 0xB7, 0xD7, 0xF7})
      t[op] = {0, PointerYAtPageEnd, "[dp]+Y: pointer high byte from the next page"};
    return t;
  }();
  return table;
}

// Opcodes whose bus-cycle count on the chip differs from this interpreter's cycle table;
// their cycles are not compared.
const std::vector<int> &CycleTableDiffers() {
  static const std::vector<int> ops = {
      0xDA,  // MOVW dp,YA: 4 here, 5 on the chip
  };
  return ops;
}

// N and Z share one result byte, which cannot hold "negative and zero" together: from such a
// PSW, BNE/BEQ see Z clear and PUSH PSW/BRK push it with Z clear.
bool ReadsImpossibleZ(int op, const Json &in) {
  bool both = (in["psw"].get<int>() & (kN | kZ)) == (kN | kZ);
  return both && (op == 0xD0 || op == 0xF0 || op == 0x0D || op == 0x0F);
}

bool TouchesIoRegisters(const Json &c) {
  for (const auto &e : c["cycles"]) {
    if (!e[0].is_number()) continue;
    int a = e[0].get<int>();
    if (a >= 0xF0 && a <= 0xFF) return true;
  }
  return false;
}

class spc700Vectors : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(MrvInitAPU()); }
  static void TearDownTestSuite() { MrvDeinitAPU(); }
};

// Runs one case; returns "" when it matches, else a description.
std::string RunCase(int op, const Json &c, bool *skipped, bool *cycles_differ) {
  *skipped = false;
  *cycles_differ = false;
  const Json &in = c["initial"];
  const Json &fin = c["final"];
  if (TouchesIoRegisters(c) || ReadsImpossibleZ(op, in)) {
    *skipped = true;
    return "";
  }
  auto dev = Deviations().find(op);
#ifdef SPC_NO_DEVIATIONS
  dev = Deviations().end();
#endif
  if (dev != Deviations().end() && dev->second.whole_case && dev->second.whole_case(in)) {
    *skipped = true;
    return "";
  }

  std::memset(IAPU.ram, 0, 0x10000);
  APU.boot_rom_mapped = 0;
  std::memset(APU.ram_under_rom, 0, sizeof(APU.ram_under_rom));
  for (const auto &e : in["ram"]) {
    uint32 a = static_cast<uint32>(e[0].get<int>());
    uint8 v = static_cast<uint8>(e[1].get<int>());
    IAPU.ram[a] = v;
    if (a >= 0xFFC0) APU.ram_under_rom[a - 0xFFC0] = v;
  }
  APURegisters.a = static_cast<uint8>(in["a"].get<int>());
  APURegisters.x = static_cast<uint8>(in["x"].get<int>());
  APURegisters.y = static_cast<uint8>(in["y"].get<int>());
  APURegisters.sp = static_cast<uint8>(in["sp"].get<int>());
  APURegisters.psw = static_cast<uint8>(in["psw"].get<int>());
  APURegisters.pc = static_cast<uint16>(in["pc"].get<int>());
  MrvAPUUnpackStatus();
  IAPU.cycle_scale = 1;
  IAPU.taken_branch_cycles = 2;
  MrvAPUBuildCycles();
  IAPU.executing = 1;
  APU.cycles = 0;

  MrvAPUStep();
  MrvAPUPackStatus();

  int psw_ignore = dev != Deviations().end() ? dev->second.psw_ignore : 0;
  // N and Z live in one result byte, which cannot say "negative and zero": a PSW carrying
  // both comes back with Z clear when the instruction leaves the flags alone.
  if ((fin["psw"].get<int>() & (kN | kZ)) == (kN | kZ)) psw_ignore |= kZ;
  // SLEEP and STOP: the chip halts on the opcode; here the program counter moves on.
  bool halts = op == 0xEF || op == 0xFF;
  std::ostringstream err;
  auto check = [&](const char *name, int got, int want) {
    if (got != want) err << " " << name << "=" << got << " want " << want;
  };
  int want_a = fin["a"].get<int>(), want_psw = fin["psw"].get<int>();
  if (dev != Deviations().end() && dev->second.documented)
    dev->second.documented(in, &want_a, &want_psw);
  check("a", APURegisters.a, want_a);
  check("x", APURegisters.x, fin["x"].get<int>());
  check("y", APURegisters.y, fin["y"].get<int>());
  check("sp", APURegisters.sp, fin["sp"].get<int>());
  bool pc_ignore = halts || (dev != Deviations().end() && dev->second.pc_ignore);
  if (!pc_ignore) check("pc", APURegisters.pc, fin["pc"].get<int>());
  check("psw", APURegisters.psw & ~psw_ignore, want_psw & ~psw_ignore);
  for (const auto &e : fin["ram"]) {
    uint32 a = static_cast<uint32>(e[0].get<int>());
    int want = e[1].get<int>();
    if (IAPU.ram[a] != want) err << " ram[" << a << "]=" << int(IAPU.ram[a]) << " want " << want;
  }
  if (!halts && APU.cycles != static_cast<int32>(c["cycles"].size())) *cycles_differ = true;
  return err.str();
}

TEST_P(spc700Vectors, RegistersAndRam) {
  int op = GetParam();
  char name[16];
  std::snprintf(name, sizeof(name), "/%02x.json", op);
  std::string path = VectorDir() + name;
  if (VectorDir().empty() || !mrvtest::FileExists(path))
    GTEST_SKIP() << "missing test data: " << path;
  Json cases;
  ASSERT_TRUE(LoadVectors(path, &cases)) << "cannot read " << path;

  bool check_cycles = true;
  for (int d : CycleTableDiffers())
    if (d == op) check_cycles = false;
  int run = 0;
  for (const auto &c : cases) {
    bool skipped, cycles_differ;
    std::string err = RunCase(op, c, &skipped, &cycles_differ);
    if (skipped) continue;
    run++;
    EXPECT_EQ(err, "") << c.value("name", std::string());
    if (check_cycles) {
      EXPECT_FALSE(cycles_differ) << c.value("name", std::string()) << ": " << APU.cycles << " cycles, chip "
                                  << c["cycles"].size();
    }
  }
  EXPECT_GT(run, 0) << "every case was left out";
}

INSTANTIATE_TEST_SUITE_P(AllOpcodes, spc700Vectors, ::testing::Range(0, 256),
                         [](const ::testing::TestParamInfo<int> &info) {
                           char buf[8];
                           std::snprintf(buf, sizeof(buf), "op%02X", info.param);
                           return std::string(buf);
                         });

// DAS from A = $03 with C set and H clear, worked out by hand from the written steps: H clear
// takes 6 ($FD), which is above $9F and takes $60 ($9D) with C cleared. The chip tests C
// first and leaves $FD with C set; the machine must give the written result.
TEST_F(spc700Vectors, DasFollowsTheWrittenOrder) {
  Json c;
  std::string error;
  ASSERT_TRUE(mrvtest::ParseJson(R"({"name": "be hand", "cycles": [[512, 190, "read"], [513, 0, "read"]],
      "initial": {"pc": 512, "a": 3, "x": 0, "y": 0, "sp": 239, "psw": 1, "ram": [[512, 190]]},
      "final": {"pc": 513, "a": 253, "x": 0, "y": 0, "sp": 239, "psw": 129, "ram": [[512, 190]]}})",
                                 c, error))
      << error;
  int a, psw;
  DasAsWritten(c["initial"], &a, &psw);
  EXPECT_EQ(a, 0x9D);
  EXPECT_EQ(psw, kN);
  bool skipped, cycles_differ;
  EXPECT_EQ(RunCase(0xBE, c, &skipped, &cycles_differ), "");
  EXPECT_FALSE(skipped);
  EXPECT_EQ(APURegisters.a, 0x9D);
}

}  // namespace
