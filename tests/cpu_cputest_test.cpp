// The 65c816 test cartridge: a table of instruction tests that stops at the first failure and
// writes "Success" or "Failed" into the BG1 map (the characters are the low bytes at VRAM byte
// offsets $64, $66, ...); while it runs, the word at $7E:0010 holds the current test number.
#include <gtest/gtest.h>

#include <string>

#include "core/memmap.h"
#include "tests/support/paths.h"
#include "tools/headless/headless.h"

namespace {

std::string ScreenWord() {
  std::string s;
  for (int i = 0; i < 7; i++) s += static_cast<char>(Memory.vram[0x64 + 2 * i]);
  return s;
}

// Runs until the verdict is on screen (at most ten seconds of emulated time).
std::string RunToVerdict(const std::string &cart, int *test_number) {
  std::string error;
  headless::ResetDefaults();
  if (!headless::LoadCartridge(cart, &error)) return "load failed: " + error;
  std::string word;
  for (int frames = 0; frames < 600; frames += 10) {
    headless::RunFrames(10);
    word = ScreenWord();
    if (word == "Success" || word.compare(0, 6, "Failed") == 0) break;
  }
  *test_number = Memory.work_ram[0x10] | (Memory.work_ram[0x11] << 8);
  headless::Unload();
  return word;
}

// Test 0000 runs a NOP at $7E:FFFF and expects the next opcode from $7E:0000.
const char *Hint(int test) {
  return test == 0 ? " (test 0000: the code pointer must wrap inside the bank after $FFFF; the "
                     "main loop re-bases it when MrvCodeLeftBank holds)"
                   : "";
}

TEST(CpuCartridge65816, BasicTableWithoutWdmSucceeds) {
  std::string cart = mrvtest::TestDataPath("cputest-basic/cputest-basic-nowdm.sfc");
  MRV_REQUIRE_TESTDATA(cart);
  int test = -1;
  EXPECT_EQ(RunToVerdict(cart, &test), "Success") << "stopped at test " << std::hex << test << Hint(test);
}

// Test $0297 runs "wdm $AB". WDM is one byte here, so $AB runs next as PLB: it pulls one byte,
// which the check of $0297 does not look at (S and DB are not compared), and the stack left one
// byte higher makes the PEA of test $0298 fail. With a two-byte WDM the whole table passes.
TEST(CpuCartridge65816, BasicTableStopsAfterTheWdmTest) {
  std::string cart = mrvtest::TestDataPath("cputest-basic/cputest-basic.sfc");
  MRV_REQUIRE_TESTDATA(cart);
  int test = -1;
  std::string word = RunToVerdict(cart, &test);
  EXPECT_EQ(word.substr(0, 6), "Failed");
  EXPECT_EQ(test, 0x0298) << std::hex << test << Hint(test);
}

}  // namespace
