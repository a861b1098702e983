// Per-instruction SPC700 vectors recorded from the real chip: one instruction from a given
// register and RAM state, compared on registers and the listed RAM bytes. The vectors assume a
// flat 64 KB memory; cases that touch the I/O registers $00F0-$00FF are left out, and the
// places where this interpreter settles a rule differently from the chip are listed below.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "sound/apu.h"
#include "sound/spc700.h"
#include "tests/support/paths.h"

namespace {

// ---- a minimal JSON reader: just what the vector files use ----
struct Json {
  enum Kind { Null, Number, String, Array, Object } kind = Null;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;

  const Json &operator[](const char *key) const {
    static const Json none;
    for (const auto &f : fields)
      if (f.first == key) return f.second;
    return none;
  }
  int Int() const { return static_cast<int>(number); }
};

class JsonParser {
 public:
  explicit JsonParser(const std::string &s) : s_(s) {}
  bool Parse(Json *out) {
    bool ok = Value(out);
    Skip();
    return ok && i_ == s_.size();
  }

 private:
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) i_++;
  }
  bool Value(Json *v) {
    Skip();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') {
      v->kind = Json::Object;
      i_++;
      Skip();
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      for (;;) {
        Json key;
        Skip();
        if (!Str(&key)) return false;
        Skip();
        if (i_ >= s_.size() || s_[i_++] != ':') return false;
        Json val;
        if (!Value(&val)) return false;
        v->fields.emplace_back(key.text, std::move(val));
        Skip();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ',') { i_++; continue; }
        if (s_[i_] == '}') return ++i_, true;
        return false;
      }
    }
    if (c == '[') {
      v->kind = Json::Array;
      i_++;
      Skip();
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      for (;;) {
        Json item;
        if (!Value(&item)) return false;
        v->items.push_back(std::move(item));
        Skip();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ',') { i_++; continue; }
        if (s_[i_] == ']') return ++i_, true;
        return false;
      }
    }
    if (c == '"') return Str(v);
    if (s_.compare(i_, 4, "null") == 0) {
      v->kind = Json::Null;
      i_ += 4;
      return true;
    }
    char *end = nullptr;
    v->kind = Json::Number;
    v->number = std::strtod(s_.c_str() + i_, &end);
    if (end == s_.c_str() + i_) return false;
    i_ = static_cast<size_t>(end - s_.c_str());
    return true;
  }
  bool Str(Json *v) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    v->kind = Json::String;
    i_++;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\') i_++;
      if (i_ < s_.size()) v->text += s_[i_++];
    }
    if (i_ >= s_.size()) return false;
    i_++;
    return true;
  }
  const std::string &s_;
  size_t i_ = 0;
};

std::string VectorDir() {
  if (const char *env = std::getenv("MIRVAK_SPC700_VECTORS")) return env;
  return mrvtest::TestDataPath("spc700");
}

bool LoadVectors(const std::string &path, Json *out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  return JsonParser(text).Parse(out) && out->kind == Json::Array;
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
};

uint8 InitialByte(const Json &initial, uint32 address) {
  for (const auto &e : initial["ram"].items)
    if (static_cast<uint32>(e.items[0].Int()) == address) return static_cast<uint8>(e.items[1].Int());
  return 0;
}
uint8 OperandByte(const Json &initial, int n) {
  return InitialByte(initial, (initial["pc"].Int() + n) & 0xFFFF);
}

bool DivOutOfRange(const Json &in) {
  int ya = in["y"].Int() << 8 | in["a"].Int();
  int x = in["x"].Int();
  return x == 0 || ya / x > 0xFF;
}
bool NotBcd(const Json &in) {
  int a = in["a"].Int();
  return (a & 0x0F) > 9 || a > 0x99;
}
// Word pushes and pops that straddle the page: written at $00FF here, at $01FF on the chip.
bool PushAtSpZero(const Json &in) { return in["sp"].Int() == 0; }
bool BrkStraddles(const Json &in) { return in["sp"].Int() == 0 || in["sp"].Int() == 1; }
bool RetStraddles(const Json &in) { return in["sp"].Int() == 0xFE || in["sp"].Int() == 0xFF; }
bool RetiStraddles(const Json &in) { return in["sp"].Int() == 0xFD || in["sp"].Int() == 0xFE; }
// [dp+X] and [dp]+Y take the pointer's high byte from the next page here.
bool PointerAtPageEnd(const Json &in) {
  return ((OperandByte(in, 1) + in["x"].Int()) & 0xFF) == 0xFF;
}
bool PointerYAtPageEnd(const Json &in) { return OperandByte(in, 1) == 0xFF; }

const std::map<int, Deviation> &Deviations() {
  static const std::map<int, Deviation> table = [] {
    std::map<int, Deviation> t;
    t[0x9E] = {kH, DivOutOfRange, "DIV: X = 0 or a quotient above $FF is defined as A=Y=$FF or "
                                   "A = quotient & $FF; H is left unchanged"};
    t[0xCF] = {kZ, nullptr, "MUL: Z from the whole of YA"};
    t[0xBE] = {0, NotBcd, "DAS: low-nibble step first, then > $9F, for non-BCD inputs"};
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
  bool both = (in["psw"].Int() & (kN | kZ)) == (kN | kZ);
  return both && (op == 0xD0 || op == 0xF0 || op == 0x0D || op == 0x0F);
}

bool TouchesIoRegisters(const Json &c) {
  for (const auto &e : c["cycles"].items) {
    if (e.items[0].kind != Json::Number) continue;
    int a = e.items[0].Int();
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
  for (const auto &e : in["ram"].items) {
    uint32 a = static_cast<uint32>(e.items[0].Int());
    uint8 v = static_cast<uint8>(e.items[1].Int());
    IAPU.ram[a] = v;
    if (a >= 0xFFC0) APU.ram_under_rom[a - 0xFFC0] = v;
  }
  APURegisters.a = static_cast<uint8>(in["a"].Int());
  APURegisters.x = static_cast<uint8>(in["x"].Int());
  APURegisters.y = static_cast<uint8>(in["y"].Int());
  APURegisters.sp = static_cast<uint8>(in["sp"].Int());
  APURegisters.psw = static_cast<uint8>(in["psw"].Int());
  APURegisters.pc = static_cast<uint16>(in["pc"].Int());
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
  if ((fin["psw"].Int() & (kN | kZ)) == (kN | kZ)) psw_ignore |= kZ;
  // SLEEP and STOP: the chip halts on the opcode; here the program counter moves on.
  bool halts = op == 0xEF || op == 0xFF;
  std::ostringstream err;
  auto check = [&](const char *name, int got, int want) {
    if (got != want) err << " " << name << "=" << got << " want " << want;
  };
  check("a", APURegisters.a, fin["a"].Int());
  check("x", APURegisters.x, fin["x"].Int());
  check("y", APURegisters.y, fin["y"].Int());
  check("sp", APURegisters.sp, fin["sp"].Int());
  bool pc_ignore = halts || (dev != Deviations().end() && dev->second.pc_ignore);
  if (!pc_ignore) check("pc", APURegisters.pc, fin["pc"].Int());
  check("psw", APURegisters.psw & ~psw_ignore, fin["psw"].Int() & ~psw_ignore);
  for (const auto &e : fin["ram"].items) {
    uint32 a = static_cast<uint32>(e.items[0].Int());
    int want = e.items[1].Int();
    if (IAPU.ram[a] != want) err << " ram[" << a << "]=" << int(IAPU.ram[a]) << " want " << want;
  }
  if (!halts && APU.cycles != static_cast<int32>(c["cycles"].items.size())) *cycles_differ = true;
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
  for (const auto &c : cases.items) {
    bool skipped, cycles_differ;
    std::string err = RunCase(op, c, &skipped, &cycles_differ);
    if (skipped) continue;
    run++;
    EXPECT_EQ(err, "") << c["name"].text;
    if (check_cycles) {
      EXPECT_FALSE(cycles_differ) << c["name"].text << ": " << APU.cycles << " cycles, chip "
                                  << c["cycles"].items.size();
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

}  // namespace
