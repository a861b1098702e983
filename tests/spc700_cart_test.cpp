// Our upload cartridge through the whole machine: the main CPU sends a sound program with the
// boot program's protocol, the sound CPU runs it and answers on the ports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/memmap.h"
#include "sound/apu.h"
#include "tests/support/paths.h"
#include "tests/support/process.h"
#include "tools/headless/headless.h"

namespace {

// Sixteen characters; the comparisons pass 16 to leave out the terminating null.
const char kText[] = "MIRVAK SOUND CPU";

std::string Cart() { return mrvtest::BuiltPath("apuupload.sfc"); }

TEST(spc700UploadCartridge, SoundProgramRunsAndAnswers) {
  if (!mrvtest::FileExists(Cart())) GTEST_SKIP() << "apuupload.sfc not built (cc65 missing?)";
  headless::ResetDefaults();  // the sound CPU on, as the front end starts it
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(Cart(), &error)) << error;
  headless::RunFrames(10);
  // The length of 4 is explicit because the next byte is data (0x5A), not a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Memory.work_ram), 4), "SPOK");
  EXPECT_EQ(Memory.work_ram[4], 0x5A);
  EXPECT_EQ(Memory.work_ram[5], 0xA5);
  // Stops the test here on null, since the checks below read through the pointer.
  ASSERT_NE(IAPU.ram, nullptr);
  EXPECT_EQ(std::memcmp(IAPU.ram + 0x0400, kText, 16), 0);
  EXPECT_EQ(IAPU.ram[0x0410], 0x2A);
  // A reset maps the boot ROM, so 0 here means the uploaded program has run far enough to switch
  // it off.
  EXPECT_EQ(APU.boot_rom_mapped, 0);
  // The sound CPU's side of port 0, holding the same 0x5A that work RAM byte 4 has.
  EXPECT_EQ(APU.out_ports[0], 0x5A);
  headless::Unload();
}

TEST(spc700UploadCartridge, RunnerDumpShowsTheBytesAndRepeats) {
  const std::string runner = mrvtest::BuiltPath("mirvak-run");
  if (!mrvtest::FileExists(runner) || !mrvtest::FileExists(Cart()))
    GTEST_SKIP() << "mirvak-run or apuupload.sfc not built";
  // A writable array, because mkdtemp replaces the six X characters in place.
  char pattern[] = "/tmp/mirvak-spc700-test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::string crc[2];
  // Each pass starts a fresh process with its own dump file, so no emulator state carries over
  // from the first run to the second.
  for (int run = 0; run < 2; run++) {
    const std::string dump = dir + "/apu" + std::to_string(run) + ".bin";
    auto r = mrvtest::RunProcess(runner, {"--frames", "20", "--dump-apu", dump, Cart()},
                                 {"TMPDIR=" + dir});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream f(dump, std::ios::binary);
    std::vector<char> ram((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The whole 64 KB must be there before the fixed offsets below are read.
    ASSERT_EQ(ram.size(), 65536u);
    EXPECT_EQ(std::memcmp(ram.data() + 0x0400, kText, 16), 0);
    EXPECT_EQ(static_cast<uint8>(ram[0x0410]), 0x2A);
    size_t at = r.out.find("\"apu_ram_crc32\":\"");
    ASSERT_NE(at, std::string::npos) << r.out;
    // The search text is 17 characters long, counting its quotes and colon, so at + 17 is the
    // first of the eight CRC digits.
    crc[run] = r.out.substr(at + 17, 8);
  }
  // Equal checksums show that the same cartridge and frame count give the same sound RAM.
  EXPECT_EQ(crc[0], crc[1]);
  std::string cmd = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
