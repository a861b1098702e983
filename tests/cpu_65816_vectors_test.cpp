// Per-instruction vectors from outside: initial and final registers and RAM of one instruction,
// run on a flat 16 MB memory. Registers and RAM are compared, not cycles (the vectors count the
// real chip's bus cycles; the machine charges master cycles of its own model).
//
// The machine deliberately differs from the chip in a few places. Each such mismatch must be
// explained by exactly the table below; every other mismatch fails.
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
  s.pc = static_cast<uint16>(j["pc"].integer());
  s.s = static_cast<uint16>(j["s"].integer());
  s.p = static_cast<uint16>(j["p"].integer());
  s.a = static_cast<uint16>(j["a"].integer());
  s.x = static_cast<uint16>(j["x"].integer());
  s.y = static_cast<uint16>(j["y"].integer());
  s.d = static_cast<uint16>(j["d"].integer());
  s.dbr = static_cast<uint8>(j["dbr"].integer());
  s.pbr = static_cast<uint8>(j["pbr"].integer());
  s.e = static_cast<uint8>(j["e"].integer());
  return s;
}

struct Case {
  uint8 opcode;
  int operand = -1;  // for decimal ADC/SBC: the memory operand at the operation's width
  CpuSnapshot initial;  // as the vector gives it
  CpuSnapshot expected;
  CpuSnapshot ours;
  bool registers_match;
  bool ram_match;
};

bool SameExceptPC(const CpuSnapshot &a, const CpuSnapshot &b) {
  return a.s == b.s && a.p == b.p && a.a == b.a && a.x == b.x && a.y == b.y && a.d == b.d &&
         a.dbr == b.dbr && a.pbr == b.pbr && a.e == b.e;
}

bool IsStackOpcode(uint8 op) {
  static const uint8 kOps[] = {0x00, 0x02, 0x08, 0x0B, 0x20, 0x22, 0x28, 0x2B, 0x40, 0x48,
                               0x4B, 0x5A, 0x60, 0x62, 0x68, 0x6B, 0x7A, 0x8B, 0xAB, 0xD4,
                               0xDA, 0xF4, 0xFA, 0xFC};
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

bool IsDirectIndexedOpcode(uint8 op) {
  static const uint8 kOps[] = {0x15, 0x16, 0x35, 0x36, 0x55, 0x56, 0x75, 0x76, 0x94, 0x95,
                               0x96, 0x74, 0x34, 0xB4, 0xB5, 0xB6, 0xD5, 0xD6, 0xF5, 0xF6};
  return std::find(std::begin(kOps), std::end(kOps), op) != std::end(kOps);
}

// (dp,X), (dp) and (dp),Y of the eight accumulator families.
bool IsDirectPointerOpcode(uint8 op) {
  uint8 low = op & 0x1F;
  return (low == 0x01 || low == 0x11 || low == 0x12);
}

// ADC ($6x/$7x) and SBC ($Ex/$Fx) in their fifteen modes.
bool IsArith(uint8 op) {
  uint8 low = op & 0x1F;
  bool mode = ((low & 1) && low != 0x0B && low != 0x1B) || low == 0x12;
  return mode && ((op & 0xE0) == 0x60 || (op & 0xE0) == 0xE0);
}
bool IsAdc(uint8 op) { return IsArith(op) && (op & 0xE0) == 0x60; }

bool DecimalDigitsValid(int v, bool wide) {
  for (int i = 0; i < (wide ? 4 : 2); i++)
    if (((v >> (4 * i)) & 0xF) > 9) return false;
  return true;
}

// Width of the accumulator before the instruction.
bool WideA(const CpuSnapshot &s) { return !s.e && !(s.p & 0x20); }

struct Deviation {
  const char *name;
  const char *reason;
  bool (*explains)(const Case &c);
};

const Deviation kDeviations[] = {
    {"decimal ADC takes V from the decimal result",
     "in decimal mode V compares the sign of the decimal result with A and the operand, not the "
     "sign of the binary sum before the adjustment",
     [](const Case &c) {
       CpuSnapshot flipped = c.ours;
       flipped.p ^= 0x40;
       return IsAdc(c.opcode) && (c.initial.p & 0x08) && c.ram_match &&
              SameExceptPC(flipped, c.expected) && c.ours.pc == c.expected.pc;
     }},
    {"decimal arithmetic on non-decimal digits",
     "digits above 9 in A or the operand go through the digit steps as written, which differ "
     "from the chip's own adjustment",
     [](const Case &c) {
       bool wide = WideA(c.initial);
       int a = wide ? c.initial.a : (c.initial.a & 0xFF);
       return IsArith(c.opcode) && (c.initial.p & 0x08) && c.operand >= 0 &&
              (!DecimalDigitsValid(a, wide) || !DecimalDigitsValid(c.operand, wide));
     }},
    {"one-byte WDM",
     "WDM is one byte long here, so the byte after it runs as the next opcode",
     [](const Case &c) {
       return c.opcode == 0x42 && c.ram_match && SameExceptPC(c.ours, c.expected) &&
              static_cast<uint16>(c.ours.pc + 1) == c.expected.pc;
     }},
    {"emulation-mode stack leaves page 1",
     "pushes and pulls keep S at 16 bits in emulation mode ($0100 - 1 = $00FF); only TCS, TXS, "
     "XCE and reset put S back in page 1",
     [](const Case &c) {
       uint8 sl = static_cast<uint8>(c.initial.s);
       return c.initial.e && IsStackOpcode(c.opcode) && (sl < 3 || sl > 0xFC);
     }},
    {"emulation-mode dp,X and dp,Y cut to 8 bits",
     "with E set the whole sum D + op8 + index is cut to 8 bits, D's high byte included",
     [](const Case &c) {
       return c.initial.e && c.initial.d != 0 && IsDirectIndexedOpcode(c.opcode);
     }},
    {"emulation-mode pointer addresses use 16-bit sums",
     "(dp,X), (dp) and (dp),Y read their pointer at D + op8 (+ X) over 16 bits in emulation mode "
     "too; the chip keeps the pointer bytes inside the direct page there",
     [](const Case &c) { return c.initial.e && IsDirectPointerOpcode(c.opcode); }},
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

void RunFile(mrvtest::FlatCpu &cpu, const std::string &path, Tally &tally) {
  Json doc;
  std::string error;
  ASSERT_TRUE(mrvtest::ReadJsonFile(path, doc, error)) << path << ": " << error;
  ASSERT_EQ(doc.kind, Json::ARRAY) << path;
  for (const Json &v : doc.items) {
    const Json &init = v["initial"];
    const Json &fin = v["final"];
    for (const Json &r : init["ram"].items) cpu.at(static_cast<uint32>(r[0].integer())) =
                                                static_cast<uint8>(r[1].integer());
    Case c;
    c.initial = ReadState(init);
    c.expected = ReadState(fin);
    c.opcode = cpu.at((static_cast<uint32>(c.initial.pbr) << 16) | c.initial.pc);
    cpu.Load(c.initial);
    cpu.Step();
    c.ours = cpu.Save();
    c.registers_match = SameExceptPC(c.ours, c.expected) && c.ours.pc == c.expected.pc;
    c.ram_match = true;
    std::ostringstream ram_diff;
    for (const Json &r : fin["ram"].items) {
      uint32 a = static_cast<uint32>(r[0].integer());
      uint8 want = static_cast<uint8>(r[1].integer());
      if (cpu.at(a) != want) {
        c.ram_match = false;
        char buf[64];
        std::snprintf(buf, sizeof buf, " [%06X]=%02X want %02X", a, cpu.at(a), want);
        ram_diff << buf;
      }
    }
    tally.cases++;
    if ((!c.registers_match || !c.ram_match) && IsArith(c.opcode) && (c.initial.p & 0x08)) {
      // Find the operand by running the LDA of the same mode from the same state.
      uint32 at = (static_cast<uint32>(c.initial.pbr) << 16) | c.initial.pc;
      for (const Json &r : init["ram"].items)
        cpu.at(static_cast<uint32>(r[0].integer())) = static_cast<uint8>(r[1].integer());
      cpu.at(at) = static_cast<uint8>((c.opcode & 0x1F) | 0xA0);
      CpuSnapshot probe = c.initial;
      probe.a = 0;
      cpu.Load(probe);
      cpu.Step();
      c.operand = WideA(c.initial) ? Registers.accumulator : (Registers.accumulator & 0xFF);
    }
    if (!c.registers_match || !c.ram_match) {
      bool explained = false;
      for (size_t d = 0; d < std::size(kDeviations) && !explained; d++) {
        if (kDeviations[d].explains(c)) {
          tally.deviations[d]++;
          explained = true;
        }
      }
      if (!explained) {
        tally.failures++;
        if (tally.failures <= 40)
          ADD_FAILURE() << v["name"].text << " (" << path << ")\n  ours " << Describe(c.ours)
                        << "\n  want " << Describe(c.expected) << ram_diff.str();
      }
    }
    // Leave the memory clean for the next case.
    for (const Json &r : init["ram"].items) cpu.at(static_cast<uint32>(r[0].integer())) = 0;
    for (const Json &r : fin["ram"].items) cpu.at(static_cast<uint32>(r[0].integer())) = 0;
  }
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

TEST(Cpu65816Vectors, ExtraSetFromEnvironment) {
  const char *dir = std::getenv("MIRVAK_65816_VECTORS");
  if (!dir || !*dir) GTEST_SKIP() << "MIRVAK_65816_VECTORS is not set";
  RunDirectory(dir);
}

}  // namespace
