// Per-instruction vectors from outside: initial and final registers and RAM of one instruction,
// run on a flat 16 MB memory. Registers and RAM are compared, not cycles (the vectors count the
// real chip's bus cycles; the machine charges master cycles of its own model).
//
// The machine deliberately differs from the chip in a few places, listed in the table below.
// Each rule works out the documented result of the case, and excuses a mismatch only when the
// machine's result equals it; every other mismatch fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <vector>

#include "core/cpu_loop.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/json.h"
#include "tests/support/paths.h"

namespace {

using mrvtest::CpuSnapshot;
using mrvtest::Json;

CpuSnapshot ReadState(const Json &j) {
  CpuSnapshot s;
  s.pc = j.at("pc").get<uint16>();
  s.s = j.at("s").get<uint16>();
  s.p = j.at("p").get<uint16>();
  s.a = j.at("a").get<uint16>();
  s.x = j.at("x").get<uint16>();
  s.y = j.at("y").get<uint16>();
  s.d = j.at("d").get<uint16>();
  s.dbr = j.at("dbr").get<uint8>();
  s.pbr = j.at("pbr").get<uint8>();
  s.e = j.at("e").get<uint8>();
  return s;
}

// The vector's RAM lists as (address, byte) pairs.
using Ram = std::vector<std::pair<uint32, uint8>>;
Ram ReadRam(const Json &list) {
  Ram ram;
  for (const Json &r : list) ram.emplace_back(r.at(0).get<uint32>(), r.at(1).get<uint8>());
  return ram;
}

struct Case {
  uint8 opcode;
  uint8 op8;            // the byte after the opcode
  int operand = -1;     // for decimal ADC/SBC: the memory operand at the operation's width
  CpuSnapshot initial;  // as the vector gives it
  CpuSnapshot expected;
  CpuSnapshot ours;
  Ram initial_ram, final_ram;
  bool ram_match;
};

bool SameExceptPC(const CpuSnapshot &a, const CpuSnapshot &b) {
  return a.s == b.s && a.p == b.p && a.a == b.a && a.x == b.x && a.y == b.y && a.d == b.d &&
         a.dbr == b.dbr && a.pbr == b.pbr && a.e == b.e;
}
bool Same(const CpuSnapshot &a, const CpuSnapshot &b) { return SameExceptPC(a, b) && a.pc == b.pc; }

// Stack opcodes and the bytes each pushes (negative) or pulls in emulation mode.
int StackBytes(uint8 op) {
  switch (op) {
  case 0x08: case 0x48: case 0x4B: case 0x5A: case 0x8B: case 0xDA: return -1;
  case 0x0B: case 0x20: case 0xD4: case 0xF4: case 0x62: case 0xFC: return -2;
  case 0x00: case 0x02: case 0x22: return -3;
  case 0x28: case 0x68: case 0x7A: case 0xAB: case 0xFA: return 1;
  case 0x2B: case 0x60: case 0x6B: return 2;
  case 0x40: return 3;
  default: return 0;
  }
}

// dp,X and dp,Y: the index register the mode adds (0 when the opcode is not one of them).
char DirectIndex(uint8 op) {
  static const uint8 kX[] = {0x15, 0x16, 0x35, 0x36, 0x55, 0x56, 0x75, 0x76, 0x94, 0x95,
                             0x74, 0x34, 0xB4, 0xB5, 0xD5, 0xD6, 0xF5, 0xF6};
  if (op == 0x96 || op == 0xB6) return 'y';
  return std::find(std::begin(kX), std::end(kX), op) != std::end(kX) ? 'x' : 0;
}

// (dp,X) is 1, (dp) 2 and (dp),Y 3 in the eight accumulator families; 0 otherwise.
int DirectPointerMode(uint8 op) {
  switch (op & 0x1F) {
  case 0x01: return 1;
  case 0x12: return 2;
  case 0x11: return 3;
  default: return 0;
  }
}

// ADC ($6x/$7x) and SBC ($Ex/$Fx) in their fifteen modes.
bool IsArith(uint8 op) {
  uint8 low = op & 0x1F;
  bool mode = ((low & 1) && low != 0x0B && low != 0x1B) || low == 0x12;
  return mode && ((op & 0xE0) == 0x60 || (op & 0xE0) == 0xE0);
}
bool IsAdc(uint8 op) { return IsArith(op) && (op & 0xE0) == 0x60; }

// Width of the accumulator before the instruction.
bool WideA(const CpuSnapshot &s) { return !s.e && !(s.p & 0x20); }

// Decimal ADC and SBC as the machine's own rules write them (digit steps for ADC, byte steps
// for SBC; ADC's V from the decimal result): the registers they leave.
CpuSnapshot DecimalResult(const Case &c) {
  const bool wide = WideA(c.initial);
  const uint32 bits = wide ? 16 : 8, top = 1u << (bits - 1);
  const uint32 a = wide ? c.initial.a : (c.initial.a & 0xFF), m = uint32(c.operand);
  uint32 r = 0, carry = c.initial.p & 1;
  bool v;
  if (IsAdc(c.opcode)) {
    for (uint32 i = 0; i < bits; i += 4) {
      uint32 sum = ((a >> i) & 15) + ((m >> i) & 15) + carry;
      carry = sum > 9;
      r |= ((carry ? sum + 6 : sum) & 15) << i;
    }
    v = (~(a ^ m) & (a ^ r) & top) != 0;
  } else {
    uint32 borrow = 1 - carry;
    for (uint32 i = 0; i < bits; i += 8) {
      const uint32 ab = (a >> i) & 0xFF, mb = (m >> i) & 0xFF;
      const uint32 d = (ab - mb - borrow) & 0xFF;
      const bool big_b = ab < mb + borrow, h = (ab & 15) < (mb & 15) + borrow;
      uint32 rb = d, out = 0;
      if ((d & 15) > 9 || h) {
        rb = (rb - 6) & 0xFF;
        out = big_b || d < 6;
      }
      if (d > 0x99 || big_b) {
        rb = (rb - 0x60) & 0xFF;
        out = 1;
      }
      r |= rb << i;
      borrow = out;
    }
    carry = 1 - borrow;
    // V follows the binary difference, as the chip sets it.
    const uint32 binary = (a - m - (1 - (c.initial.p & 1))) & (top * 2 - 1);
    v = ((a ^ m) & (a ^ binary) & top) != 0;
  }
  CpuSnapshot s = c.expected;  // everything else as the chip leaves it
  s.a = wide ? uint16(r) : uint16((c.initial.a & 0xFF00) | r);
  s.p = uint16((c.expected.p & ~0xC3) | (r & top ? 0x80 : 0) | (v ? 0x40 : 0) | (r == 0 ? 0x02 : 0) | carry);
  return s;
}

// A byte the documented rule reads or writes at `documented` where the chip uses `chip`.
struct Remap {
  uint32 documented, chip;
};

// The chip's direct-page byte address in emulation mode: inside the page when DL is 0.
uint32 ChipDirect(const CpuSnapshot &s, uint32 offset) {
  return (s.d & 0xFF) ? (s.d + offset) & 0xFFFF : s.d | (offset & 0xFF);
}

// S as the run starts: with E set the harness puts it in page 1, as the machine keeps it there.
uint32 StartS(const CpuSnapshot &s) { return s.e ? 0x0100 | (s.s & 0xFF) : s.s; }

std::vector<Remap> StackRemaps(const Case &c) {
  std::vector<Remap> r;
  const int n = StackBytes(c.opcode);
  const uint32 s = StartS(c.initial);
  for (int k = 0; k < std::abs(n); k++) {
    const uint32 doc = (n < 0 ? s - k : s + 1 + k) & 0xFFFF;
    r.push_back({doc, 0x0100 | (doc & 0xFF)});
  }
  return r;
}

std::vector<Remap> DirectIndexedRemaps(const Case &c) {
  const uint32 index = DirectIndex(c.opcode) == 'y' ? c.initial.y : c.initial.x;
  const uint32 sum = c.initial.d + c.op8 + (index & 0xFF);
  return {{sum & 0xFF, ChipDirect(c.initial, c.op8 + (index & 0xFF))}};
}

std::vector<Remap> PointerRemaps(const Case &c) {
  const uint32 offset = c.op8 + (DirectPointerMode(c.opcode) == 1 ? (c.initial.x & 0xFF) : 0);
  const uint32 p = (c.initial.d + offset) & 0xFFFF;
  return {{p, ChipDirect(c.initial, offset)}, {(p + 1) & 0xFFFF, ChipDirect(c.initial, offset + 1)}};
}

struct Deviation {
  const char *name;
  const char *reason;
  bool (*applies)(const Case &c);
  // Either the documented registers, computed directly ...
  CpuSnapshot (*result)(const Case &c);
  // ... or the bytes whose addresses the documented rule moves: the case is run again with
  // them where the rule reads them and compared with the vector where the rule writes them.
  std::vector<Remap> (*remaps)(const Case &c);
  bool stack_pointer_unwrapped;  // S itself goes past page 1
};

const Deviation kDeviations[] = {
    {"decimal ADC and SBC follow the written steps",
     "decimal V compares the sign of the decimal result with A and the operand, and digits "
     "above 9 go through the digit steps as written, not the chip's own adjustment",
     [](const Case &c) { return IsArith(c.opcode) && (c.initial.p & 0x08) && c.operand >= 0; },
     DecimalResult, nullptr, false},
    {"one-byte WDM",
     "WDM is one byte long here, so the byte after it runs as the next opcode",
     [](const Case &c) { return c.opcode == 0x42; },
     [](const Case &c) {
       CpuSnapshot s = c.expected;
       s.pc = uint16(c.initial.pc + 1);
       return s;
     },
     nullptr, false},
    {"emulation-mode stack leaves page 1",
     "pushes and pulls keep S at 16 bits in emulation mode ($0100 - 1 = $00FF); only TCS, TXS, "
     "XCE and reset put S back in page 1",
     [](const Case &c) { return c.initial.e && StackBytes(c.opcode) != 0; },
     nullptr, StackRemaps, true},
    {"emulation-mode dp,X and dp,Y cut to 8 bits",
     "with E set the whole sum D + op8 + index is cut to 8 bits, D's high byte included",
     [](const Case &c) { return c.initial.e && DirectIndex(c.opcode) != 0; },
     nullptr, DirectIndexedRemaps, false},
    {"emulation-mode pointer addresses use 16-bit sums",
     "(dp,X), (dp) and (dp),Y read their pointer at D + op8 (+ X) over 16 bits in emulation mode "
     "too; the chip keeps the pointer bytes inside the direct page there",
     [](const Case &c) { return c.initial.e && DirectPointerMode(c.opcode) != 0; },
     nullptr, PointerRemaps, false},
};

std::string Describe(const CpuSnapshot &s) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "pc=%02X:%04X s=%04X p=%02X e=%d a=%04X x=%04X y=%04X d=%04X dbr=%02X", s.pbr, s.pc,
                s.s, s.p, s.e, s.a, s.x, s.y, s.d, s.dbr);
  return buf;
}

struct Tally {
  int cases = 0;
  int failures = 0;
  std::vector<int> deviations = std::vector<int>(std::size(kDeviations), 0);
};

uint32 ProgramAddress(const CpuSnapshot &s) { return (uint32(s.pbr) << 16) | s.pc; }

void Place(mrvtest::FlatCpu &cpu, const Ram &ram) {
  for (const auto &[a, v] : ram) cpu.at(a) = v;
}
void Clear(mrvtest::FlatCpu &cpu, const Ram &ram) {
  for (const auto &[a, v] : ram) cpu.at(a) = 0;
}

// Runs the case from its initial state on a clean memory; the RAM is left as the run left it.
CpuSnapshot RunOnce(mrvtest::FlatCpu &cpu, const Case &c, const Ram &ram) {
  Place(cpu, ram);
  cpu.Load(c.initial);
  cpu.Step();
  return cpu.Save();
}

bool RamMatches(mrvtest::FlatCpu &cpu, const Ram &want, const std::vector<Remap> &remaps) {
  for (auto [a, v] : want) {
    for (const Remap &r : remaps)
      if (r.chip == a) a = r.documented;
    if (cpu.at(a) != v) return false;
  }
  return true;
}

// The documented result of the case under the deviation equals what the machine did.
bool Explains(mrvtest::FlatCpu &cpu, const Deviation &d, const Case &c) {
  if (!d.applies(c)) return false;
  if (d.result) return c.ram_match && Same(c.ours, d.result(c));
  // The chip's bytes, moved where the documented rule looks for them.
  const std::vector<Remap> remaps = d.remaps(c);
  Ram moved = c.initial_ram;
  auto initial_byte = [&](uint32 a) {
    for (const auto &[at, v] : c.initial_ram)
      if (at == a) return int(v);
    return -1;
  };
  for (const Remap &r : remaps) {
    if (r.documented == r.chip) continue;
    const int chip = std::max(initial_byte(r.chip), 0), doc = initial_byte(r.documented);
    if (doc >= 0 && doc != chip) return false;  // the documented place holds a byte of its own
    moved.emplace_back(r.documented, uint8(chip));
  }
  CpuSnapshot want = c.expected;
  if (d.stack_pointer_unwrapped) {
    // The chip's S moved inside page 1; the documented S moves as far over 16 bits.
    want.s = uint16(StartS(c.initial) + StackBytes(c.opcode));
    if ((c.expected.s & 0xFF) != (want.s & 0xFF) || (c.expected.s >> 8) != 1) return false;
  }
  const CpuSnapshot got = RunOnce(cpu, c, moved);
  const bool ok = Same(got, want) && RamMatches(cpu, c.final_ram, remaps);
  Clear(cpu, moved);
  Clear(cpu, c.final_ram);
  return ok;
}

// Runs every case of a vector document; unexplained mismatches are counted, and reported
// when `report` is set.
void RunCases(mrvtest::FlatCpu &cpu, const Json &doc, const std::string &path, Tally &tally,
              bool report = true) {
  ASSERT_TRUE(doc.is_array()) << path;
  for (const Json &v : doc) {
    const Json &init = v.at("initial");
    const Json &fin = v.at("final");
    Case c;
    c.initial = ReadState(init);
    c.expected = ReadState(fin);
    c.initial_ram = ReadRam(init.at("ram"));
    c.final_ram = ReadRam(fin.at("ram"));
    Place(cpu, c.initial_ram);
    c.opcode = cpu.at(ProgramAddress(c.initial));
    c.op8 = cpu.at(ProgramAddress(c.initial) + 1);
    c.ours = RunOnce(cpu, c, {});
    const bool registers_match = Same(c.ours, c.expected);
    c.ram_match = RamMatches(cpu, c.final_ram, {});
    std::ostringstream ram_diff;
    for (const auto &[a, want] : c.final_ram) {
      if (cpu.at(a) != want) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " [%06X]=%02X want %02X", a, cpu.at(a), want);
        ram_diff << buf;
      }
    }
    Clear(cpu, c.initial_ram);
    Clear(cpu, c.final_ram);
    tally.cases++;
    if (registers_match && c.ram_match) continue;
    if (IsArith(c.opcode) && (c.initial.p & 0x08)) {
      // Find the operand by running the LDA of the same mode from the same state.
      Ram probe_ram = c.initial_ram;
      probe_ram.emplace_back(ProgramAddress(c.initial), uint8((c.opcode & 0x1F) | 0xA0));
      Case probe = c;
      probe.initial.a = 0;
      RunOnce(cpu, probe, probe_ram);
      c.operand = WideA(c.initial) ? Registers.accumulator : (Registers.accumulator & 0xFF);
      Clear(cpu, probe_ram);
    }
    bool explained = false;
    for (size_t d = 0; d < std::size(kDeviations) && !explained; d++) {
      if (Explains(cpu, kDeviations[d], c)) {
        tally.deviations[d]++;
        explained = true;
      }
    }
    // Writes the machine made where the chip would not have: gone before the next case.
    for (const Deviation &d : kDeviations)
      if (d.remaps && d.applies(c))
        for (const Remap &r : d.remaps(c)) cpu.at(r.documented) = 0;
    if (!explained) {
      tally.failures++;
      if (report && tally.failures <= 40)
        ADD_FAILURE() << v.value("name", std::string()) << " (" << path << ")\n  ours "
                      << Describe(c.ours) << "\n  want " << Describe(c.expected) << ram_diff.str();
    }
  }
}

void RunFile(mrvtest::FlatCpu &cpu, const std::string &path, Tally &tally) {
  Json doc;
  std::string error;
  ASSERT_TRUE(mrvtest::ReadJsonFile(path, doc, error)) << path << ": " << error;
  RunCases(cpu, doc, path, tally);
}

std::vector<std::string> VectorFiles(const std::string &dir) {
  std::vector<std::string> files;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) files.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  return files;
}

void RunDirectory(const std::string &dir) {
  std::vector<std::string> files = VectorFiles(dir);
  if (files.empty()) GTEST_SKIP() << "no vector files in " << dir;
  mrvtest::FlatCpu cpu;
  Tally tally;
  for (const std::string &f : files) RunFile(cpu, f, tally);
  std::printf("%d cases in %zu files, %d unexplained\n", tally.cases, files.size(), tally.failures);
  for (size_t d = 0; d < std::size(kDeviations); d++)
    if (tally.deviations[d])
      std::printf("  expected deviation \"%s\": %d cases (%s)\n", kDeviations[d].name,
                  tally.deviations[d], kDeviations[d].reason);
  EXPECT_EQ(tally.failures, 0);
}

TEST(Cpu65816Vectors, SharedSet) {
  std::string dir = mrvtest::TestDataPath("65816");
  MRV_REQUIRE_TESTDATA(dir);
  RunDirectory(dir);
}

// Hand-made cases in the vectors' form, with what the chip does: each deviation rule excuses
// the case whose result is the documented one, and not the same case with any other result.
TEST(Cpu65816Vectors, DeviationRulesExcuseOnlyTheDocumentedResult) {
  struct Regs {
    uint32 pc, s, p, a, x, d;
    uint32 y = 0, pbr = 0, e = 1;
  };
  auto state = [](const Regs &r, const char *ram) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  R"({"pc":%u,"s":%u,"p":%u,"a":%u,"x":%u,"y":%u,"dbr":0,"d":%u,"pbr":%u,"e":%u,"ram":%s})",
                  r.pc, r.s, r.p, r.a, r.x, r.y, r.d, r.pbr, r.e, ram);
    return std::string(buf);
  };
  // Each case: the initial registers and RAM, what the chip leaves (RAM as listed, unless a
  // final list of its own is given), and another result that the documented rule does not give.
  struct HandCase {
    const char *what;
    Regs initial;
    const char *ram;
    Regs chip, other;
    const char *chip_ram, *other_ram;
    size_t rule;  // kNoRule: the machine gives the chip's result, no rule is needed
  };
  constexpr size_t kNoRule = std::size(kDeviations);
  const char *kDpX = "[[32768,181],[32769,16],[277,119]]";
  const char *kDpPointer = "[[32768,178],[32769,255],[767,0],[512,144],[36864,5]]";
  const HandCase cases[] = {
      // PHA at S = $0100: the chip wraps S to $01FF, the documented S is $00FF.
      {"PHA", {0x8000, 0x100, 0x34, 0x42, 0, 0}, "[[32768,72]]", {0x8001, 0x1FF, 0x34, 0x42, 0, 0},
       {0x8001, 0x1FF, 0x34, 0x42, 0, 0}, "[[32768,72],[256,66]]", "[[32768,72],[256,67]]", 2},
      // PLA at S = $01FF: the chip pulls $0100, the documented pull reads $0200.
      {"PLA", {0x8000, 0x1FF, 0x34, 0, 0, 0}, "[[32768,104],[256,153]]", {0x8001, 0x100, 0xB4, 0x99, 0, 0},
       {0x8001, 0x100, 0x34, 0x99, 0, 0}, nullptr, nullptr, 2},
      // LDA $10,X with D = $0100, X = 5: the chip reads $0115, the documented sum $0015.
      {"LDA dp,X", {0x8000, 0x1FF, 0x34, 0, 5, 0x100}, kDpX, {0x8002, 0x1FF, 0x34, 0x77, 5, 0x100},
       {0x8002, 0x1FF, 0x34, 0x78, 5, 0x100}, nullptr, nullptr, 3},
      // LDA ($FF) with D = $0200: the chip takes the pointer from $02FF and $0200, the
      // documented 16-bit sum from $02FF and $0300.
      {"LDA (dp)", {0x8000, 0x1FF, 0x34, 0, 0, 0x200}, kDpPointer, {0x8002, 0x1FF, 0x34, 5, 0, 0x200},
       {0x8002, 0x1FF, 0x34, 6, 0, 0x200}, nullptr, nullptr, 4},
      // The vector's S outside page 1 with E set: the run starts from S = $0100. PHP at
      // S = $0E00: the chip writes $0100 and leaves $01FF, the documented S is $00FF.
      {"PHP, S off page 1", {0x8000, 0xE00, 0x34, 0, 0, 0}, "[[32768,8]]", {0x8001, 0x1FF, 0x34, 0, 0, 0},
       {0x8001, 0x1FF, 0x34, 0, 0, 0}, "[[32768,8],[256,52]]", "[[32768,8],[256,53]]", 2},
      // PLA at S = $0DFF: the chip pulls $0100 and leaves $0100, the documented pull reads
      // $0200 and leaves $0200.
      {"PLA, S off page 1", {0x8000, 0xDFF, 0x34, 0, 0, 0}, "[[32768,104],[256,153]]",
       {0x8001, 0x100, 0xB4, 0x99, 0, 0}, {0x8001, 0x100, 0x34, 0x99, 0, 0}, nullptr, nullptr, 2},
      // LDY # (16-bit) at $EB:FFFF: the operand comes from $EB:0000 and $EB:0001, as on the chip.
      {"LDY # at the bank end", {0xFFFF, 0x1FF, 0x04, 0, 0, 0, 0, 0xEB, 0},
       "[[15466495,160],[15400960,52],[15400961,18]]", {0x0002, 0x1FF, 0x04, 0, 0, 0, 0x1234, 0xEB, 0},
       {0x0002, 0x1FF, 0x04, 0, 0, 0, 0x1235, 0xEB, 0}, nullptr, nullptr, kNoRule},
  };
  mrvtest::FlatCpu cpu;
  for (const HandCase &h : cases) {
    for (bool documented : {true, false}) {
      const char *final_ram = documented ? h.chip_ram : h.other_ram;
      const std::string text = "[{\"name\":\"" + std::string(h.what) + "\",\"initial\":" +
                               state(h.initial, h.ram) + ",\"final\":" +
                               state(documented ? h.chip : h.other, final_ram ? final_ram : h.ram) + "}]";
      Json doc;
      std::string error;
      ASSERT_TRUE(mrvtest::ParseJson(text, doc, error)) << error;
      Tally tally;
      RunCases(cpu, doc, h.what, tally, false);
      EXPECT_EQ(tally.failures, documented ? 0 : 1) << h.what << (documented ? "" : ", other result");
      for (size_t d = 0; d < std::size(kDeviations); d++)
        EXPECT_EQ(tally.deviations[d], documented && d == h.rule ? 1 : 0) << h.what << ", rule " << d;
    }
  }
}

TEST(Cpu65816Vectors, ExtraSetFromEnvironment) {
  const char *dir = std::getenv("MIRVAK_65816_VECTORS");
  if (!dir || !*dir) GTEST_SKIP() << "MIRVAK_65816_VECTORS is not set";
  RunDirectory(dir);
}

}  // namespace
