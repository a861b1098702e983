// mirvak-run's command line, exit codes, error lines and JSON.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/json.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tests/support/process.h"

namespace {

std::string Runner() { return mrvtest::BuiltPath("mirvak-run"); }

// Gives each test its own temporary directory and runs the built mirvak-run as a separate process,
// so the tests judge it by exit code, output and files alone. The whole test is skipped when the
// program isn't there.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mrvtest::FileExists(Runner())) GTEST_SKIP() << "mirvak-run not built";
    // Must be a writable array: mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/mirvak-runner-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp. dir_ is then still empty, and there is
    // nothing to remove.
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  mrvtest::ProcessResult Run(const std::vector<std::string> &args) {
    // The default per-game directory is a fresh temporary one: keep it inside the test's.
    return mrvtest::RunProcess(Runner(), args, {"TMPDIR=" + dir_});
  }
  // Exit code `code`, no JSON, and the stderr line "mirvak-run: <what>: reason": the only
  // line, or, once the machine ran and may have reported, the last one.
  void ExpectOneLineFailure(const mrvtest::ProcessResult &r, int code, const std::string &what,
                            bool only_line = true) {
    // A crash shows up as a signal, and is kept apart from a wrong exit code.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, code) << r.err;
    EXPECT_EQ(r.out.find('{'), std::string::npos) << r.out;
    if (only_line) {
      EXPECT_EQ(r.out, "");
    }
    auto lines = mrvtest::Lines(r.err);
    // Must stop here when there is no line, since back() on an empty vector is undefined. The
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_FALSE(lines.empty());
    if (only_line) {
      EXPECT_EQ(lines.size(), 1u) << r.err;
    }
    const std::string &line = lines.back();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("mirvak-run: " + what + ": ", 0), 0u) << line;
    EXPECT_GT(line.size(), ("mirvak-run: " + what + ": ").size()) << "no reason given";
  }
  std::string dir_;
};

struct UsageCase {
  std::vector<std::string> args;
  std::string what;  // the name in the error line
};

// The cartridge path names no file, so exit code 2 and not 1 also shows that arguments are checked
// before anything is loaded. Numbers are tried just outside their limits, such as rate 7999 and
// 48001. Pad scripts need strictly rising frames, so both "5:A,3:B" and "5:A,5:B" are refused. In
// the "--png" row the option takes the path as its value, which leaves the cartridge missing.
TEST_F(RunnerTest, BadUsageExitsTwoWithOneLine) {
  const std::string cart = dir_ + "/none.sfc";
  const UsageCase cases[] = {
      {{}, "CARTRIDGE"},
      {{"--frames", "60"}, "CARTRIDGE"},
      {{"--bogus", cart}, "--bogus"},
      {{"-x", cart}, "-x"},
      {{"--frames"}, "--frames"},
      {{cart, "--frames"}, "--frames"},
      {{"--frames", "abc", cart}, "--frames"},
      {{"--frames", "-1", cart}, "--frames"},
      {{"--frames", "10000001", cart}, "--frames"},
      {{"--frames", "", cart}, "--frames"},
      {{"--rate", "7999", cart}, "--rate"},
      {{"--rate", "48001", cart}, "--rate"},
      {{"--rate", "32k", cart}, "--rate"},
      {{"--mono=1", cart}, "--mono"},
      {{"--info=yes", cart}, "--info"},
      {{"--pad", "0:Q", cart}, "--pad"},
      {{"--pad", "A", cart}, "--pad"},
      {{"--pad", "x:A", cart}, "--pad"},
      {{"--pad", "0:A+", cart}, "--pad"},
      {{"--pad", "5:A,3:B", cart}, "--pad"},
      {{"--pad", "5:A,5:B", cart}, "--pad"},
      {{"--pad", "0:A,,9:B", cart}, "--pad"},
      {{"--pad3", "0:START+SELCT", cart}, "--pad3"},
      {{"--pad6", "0:A", cart}, "--pad6"},
      {{"--png", cart}, "CARTRIDGE"},
      {{cart, cart}, cart},
  };
  for (const UsageCase &c : cases) {
    // The checks sit in a shared helper, so the trace is what tells which row failed.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ExpectOneLineFailure(Run(c.args), 2, c.what);
  }
}

TEST_F(RunnerTest, EveryOptionParses) {
  // All options well formed: parsing passes and the run stops at the missing cartridge (1).
  const std::string cart = dir_ + "/missing.sfc";
  // Includes the accepted ends of the ranges: 0 and 10000000 frames, rates 8000 and 48000. Button
  // names may be in either case, and "--" is followed by the cartridge alone.
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "0"},
      {"--frames", "10000000"},
      {"--frames=5"},
      {"--png", dir_ + "/a.png", "--wav", dir_ + "/a.wav", "--rate", "8000", "--mono"},
      {"--rate", "48000"},
      {"--dump-wram", dir_ + "/w", "--dump-vram", dir_ + "/v", "--dump-sram", dir_ + "/s",
       "--dump-apu", dir_ + "/a"},
      {"--pad", "0:none"},
      {"--pad", "0:b+y+select+start+up+down+left+right+a+x+l+r,10:NONE,20:Start"},
      {"--pad1", "3:A"},
      {"--pad2", "0:A", "--pad3", "1:B", "--pad4", "2:X", "--pad5", "3:Y"},
      {"--dir", dir_ + "/games"},
      {"--info", "--bench"},
      {"--"},
  };
  // Taken by value, because the cartridge is appended and the table is const.
  for (auto args : cases) {
    args.push_back(cart);
    SCOPED_TRACE(::testing::PrintToString(args));
    ExpectOneLineFailure(Run(args), 1, cart);
  }
}

TEST_F(RunnerTest, UnloadableCartridgeExitsOneWithOneLine) {
  const std::string missing = dir_ + "/missing.sfc";
  ExpectOneLineFailure(Run({missing}), 1, missing);
  // A directory can't be loaded either. The error line must repeat the path as it was typed, with
  // the trailing slash in the next case.
  ExpectOneLineFailure(Run({dir_}), 1, dir_);
  ExpectOneLineFailure(Run({"--frames", "1", dir_ + "/"}), 1, dir_ + "/");
  // Files that are not cartridges: the loader's own reason is the one line.
  const std::string empty = dir_ + "/empty.sfc", text = dir_ + "/notes.txt";
  // Opening for writing and closing at once leaves a file of zero bytes.
  std::fclose(std::fopen(empty.c_str(), "wb"));
  FILE *f = std::fopen(text.c_str(), "w");
  std::fputs("Not a cartridge, just a few words of text.\n", f);
  std::fclose(f);
  ExpectOneLineFailure(Run({empty}), 1, empty);
  ExpectOneLineFailure(Run({text}), 1, text);
}

TEST_F(RunnerTest, HelpGoesToStandardOutput) {
  auto r = Run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("usage: mirvak-run"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// The rest needs a cartridge the machine can load.
class RunnerCartTest : public RunnerTest {
 protected:
  // Needs demo.sfc on top of what the base needs, and skips without it.
  void SetUp() override {
    RunnerTest::SetUp();
    // GTEST_SKIP in the base returns from the base's SetUp alone, so the skip has to be checked
    // here before going on.
    if (IsSkipped()) return;
    cart_ = mrvtest::BuiltPath("demo.sfc");
    if (!mrvtest::FileExists(cart_)) GTEST_SKIP() << "demo.sfc not built (cc65 missing)";
  }
  // Runs to success and parses the JSON, the last line of stdout.
  mrvtest::Json RunJson(std::vector<std::string> args,
                        std::vector<std::string> *out_lines = nullptr) {
    // The options are a copy, so a caller can pass the same vector to several runs.
    args.push_back(cart_);
    auto r = Run(args);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = mrvtest::Lines(r.out);
    if (out_lines) *out_lines = lines;
    mrvtest::Json json;
    std::string error;
    if (lines.empty()) {
      // ASSERT macros return without a value and can't be used in a function that returns one. The
      // failure is recorded and an empty result handed back, so callers must allow for missing
      // keys.
      ADD_FAILURE() << "no output";
      return json;
    }
    EXPECT_TRUE(mrvtest::ParseJson(lines.back(), json, error)) << error << ": " << lines.back();
    return json;
  }
  std::string cart_;
};

TEST_F(RunnerCartTest, JsonHasEveryKey) {
  std::vector<std::string> lines;
  mrvtest::Json json = RunJson({"--frames", "3", "--bench", "--info"}, &lines);
  // Fatal on a wrong count, as lines[0] is read next.
  ASSERT_EQ(lines.size(), 2u) << "the --info line, then the JSON";
  EXPECT_FALSE(lines[0].empty());
  for (const char *key : {"frames", "seconds", "fps", "width", "height", "frame_crc32",
                          "wram_crc32", "vram_crc32", "apu_ram_crc32", "sram_crc32", "rate",
                          "samples", "host_instructions"}) {
    EXPECT_TRUE(json.contains(key)) << key;
  }
  // The default of -1 makes a missing key fail the comparison as well.
  EXPECT_EQ(json.value("frames", -1), 3);
  // The rate when --rate is not given.
  EXPECT_EQ(json.value("rate", -1), 32000);
  EXPECT_TRUE(json.contains("sram_crc32") && json["sram_crc32"].is_null()) << "the demo has no battery RAM";
  for (const char *key : {"wram_crc32", "vram_crc32"}) {
    ASSERT_TRUE(json.contains(key) && json[key].is_string()) << key;
    const std::string text = json[key].get<std::string>();
    // Eight lower-case hex digits, so a small checksum must keep its leading zeros.
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  if (json.contains("samples") && json["samples"].is_number()) {
    // floor(3 x 32000 x 16667 / 10^6)
    EXPECT_EQ(json["samples"].get<long long>(), 1600);
  }

  // With no frames run, fps must still be a number, 0.0, and the JSON must still be written.
  mrvtest::Json plain = RunJson({"--frames", "0"});
  EXPECT_FALSE(plain.contains("host_instructions")) << "only --bench adds it";
  EXPECT_EQ(plain.value("frames", -1), 0);
  EXPECT_EQ(plain.value("fps", -1.0), 0.0);
}

TEST_F(RunnerCartTest, SameCommandSameJson) {
  // The two timing values depend on the host's speed and change from run to run. Everything else
  // must repeat exactly, checksums included.
  auto strip = [](mrvtest::Json j) {
    j.erase("seconds");
    j.erase("fps");
    return j;
  };
  std::vector<std::string> args = {"--frames", "20", "--pad", "0:RIGHT,10:A+DOWN"};
  mrvtest::Json a = strip(RunJson(args)), b = strip(RunJson(args));
  // Two empty results would compare equal, so emptiness is ruled out first.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
}

TEST_F(RunnerCartTest, DumpsHaveTheirSizes) {
  const std::string wram = dir_ + "/wram", vram = dir_ + "/vram", apu = dir_ + "/apu",
                    sram = dir_ + "/sram";
  RunJson({"--frames", "1", "--dump-wram", wram, "--dump-vram", vram, "--dump-apu", apu,
           "--dump-sram", sram});
  // Returns -1 for a missing file, which keeps it apart from an empty one: the SRAM dump must
  // exist even though it holds 0 bytes.
  auto size = [](const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1L;
  };
  // 128 KB of work RAM; video and sound RAM are 64 KB each.
  EXPECT_EQ(size(wram), 131072);
  EXPECT_EQ(size(vram), 65536);
  EXPECT_EQ(size(apu), 65536);
  EXPECT_EQ(size(sram), 0) << "no battery RAM in use";
}

TEST_F(RunnerCartTest, PngAndWavAreWellFormed) {
  const std::string png = dir_ + "/f.png", wav = dir_ + "/s.wav";
  mrvtest::Json json = RunJson({"--frames", "2", "--png", png, "--wav", wav, "--rate", "8000",
                                "--mono"});
  std::ifstream p(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(p)), std::istreambuf_iterator<char>());
  // The 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data and 4 CRC bytes.
  // Fatal when shorter, because fixed offsets are read below.
  ASSERT_GE(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG numbers are big-endian. Each char goes through uint8_t first, since a signed char of $80
  // or more would otherwise spread its sign over the upper bytes.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  if (json.contains("width") && json["width"].is_number()) {
    // The IHDR data starts at 8 + 4 + 4 = 16: width, height, then one byte each for bit depth and
    // colour type.
    EXPECT_EQ(be32(16), json["width"].get<uint32_t>());
    EXPECT_EQ(be32(20), json.value("height", 0u));
  }
  EXPECT_EQ(bytes[24], 8) << "8-bit";
  EXPECT_EQ(bytes[25], 2) << "RGB";

  std::ifstream w(wav, std::ios::binary);
  std::string riff((std::istreambuf_iterator<char>(w)), std::istreambuf_iterator<char>());
  // 44 bytes is the RIFF header, a 16-byte fmt chunk and the head of the data chunk, which puts
  // the fields below at fixed offsets.
  ASSERT_GE(riff.size(), 44u);
  EXPECT_EQ(riff.substr(0, 4), "RIFF");
  EXPECT_EQ(riff.substr(8, 8), "WAVEfmt ");
  // WAV numbers are little-endian, so the loop starts at the last byte: 40 1F 00 00 gives $1F40 =
  // 8000.
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = v << 8 | uint8_t(riff[at + i]);
    return v;
  };
  EXPECT_EQ(le(20, 2), 1u) << "PCM";
  EXPECT_EQ(le(22, 2), 1u) << "mono";
  EXPECT_EQ(le(24, 4), 8000u);
  EXPECT_EQ(le(34, 2), 16u);
  EXPECT_EQ(riff.substr(36, 4), "data");
  // floor(2 x 8000 x 16667 / 10^6) = 266 frames of one 16-bit sample.
  EXPECT_EQ(le(40, 4), 266u * 2);
  // Nothing may follow the samples: 44 + 532 = 576 bytes.
  EXPECT_EQ(riff.size(), 44u + 266u * 2);
}

// Output errors have their own code, 3, since the cartridge did load and run. The relaxed form of
// the helper is used because other output may come before the error line.
TEST_F(RunnerCartTest, UnwritableOutputExitsThree) {
  const std::string bad = dir_ + "/no/such/dir/f.png";
  ExpectOneLineFailure(Run({"--frames", "1", "--png", bad, cart_}), 3, bad, false);
  // Without a drawn frame there is no picture to write.
  const std::string png = dir_ + "/none.png";
  ExpectOneLineFailure(Run({"--frames", "0", "--png", png, cart_}), 3, png, false);
  // The refused picture must not leave an empty file behind.
  EXPECT_FALSE(mrvtest::FileExists(png));
  const std::string bad_dump = dir_ + "/missing-dir/wram";
  // --info prints to standard output before the dump fails, so stdout isn't empty here, but it
  // must hold no JSON.
  ExpectOneLineFailure(Run({"--frames", "0", "--info", "--dump-wram", bad_dump, cart_}), 3,
                       bad_dump, false);
}

TEST_F(RunnerTest, FailedFinalBatteryRamSaveExitsThree) {
  // A cartridge with 8 KB of battery RAM, whose save cannot be written: its temporary file's
  // name is taken by a directory.
  const std::string cart = dir_ + "/battery.sfc", games = dir_ + "/games";
  // A default RomSpec already has the 8 KB of battery RAM this test needs, so it runs without
  // demo.sfc.
  mrvtest::WriteFile(cart, mrvtest::BuildRom(mrvtest::RomSpec{}));
  ASSERT_EQ(0, ::mkdir(games.c_str(), 0777));
  // Opening a directory for writing fails even for a privileged user, which removing write
  // permission would not ensure.
  ASSERT_EQ(0, ::mkdir((games + "/battery.srm.tmp").c_str(), 0777));
  auto r = Run({"--frames", "1", "--dir", games, cart});
  ExpectOneLineFailure(r, 3, games + "/battery.srm", false);
  EXPECT_NE(r.err.find("battery RAM not saved: Is a directory"), std::string::npos) << r.err;
  // With the way clear, the same run saves and succeeds.
  ASSERT_EQ(0, ::rmdir((games + "/battery.srm.tmp").c_str()));
  auto ok = Run({"--frames", "1", "--dir", games, cart});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_TRUE(mrvtest::FileExists(games + "/battery.srm"));
}

TEST_F(RunnerTest, ABatteryFileThatDoesNotFitIsKeptAndTheRunExitsThree) {
  const std::string cart = dir_ + "/battery.sfc", games = dir_ + "/games";
  mrvtest::WriteFile(cart, mrvtest::BuildRom(mrvtest::RomSpec{}));
  ASSERT_EQ(0, ::mkdir(games.c_str(), 0777));
  // One byte where 8192 are expected. Saving at the end of the run would replace the user's file,
  // so it must stay byte for byte the same and the run must report failure.
  mrvtest::WriteFile(games + "/battery.srm", {0x42});
  auto r = Run({"--frames", "1", "--dir", games, cart});
  ExpectOneLineFailure(r, 3, games + "/battery.srm", false);
  EXPECT_NE(r.err.find("Battery RAM file '" + games + "/battery.srm' holds 1 byte, not the 8192"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(mrvtest::ReadFile(games + "/battery.srm"), std::vector<uint8>({0x42}));
}

TEST_F(RunnerCartTest, PadScriptsReachTheCartridge) {
  // padtest keeps "PADT", a frame count and the pad words of the last frame at $7E:0000.
  const std::string padtest = mrvtest::BuiltPath("padtest.sfc");
  // The fixture has checked for demo.sfc alone. When that was built, padtest.sfc must be there
  // too, so its absence is a failure and not a skip.
  ASSERT_TRUE(mrvtest::FileExists(padtest));
  const std::string wram = dir_ + "/wram";
  struct Case {
    std::string frames;
    uint16_t pad1, pad2, serial;
  };
  // A run of N frames ends with frame N - 1, and a script entry holds until the next one. In the
  // words B is $8000, START $1000, LEFT $0200, A $0080 and R $0010, so A+LEFT is $0280 and B+R is
  // $8010. The serial word must agree with pad 1.
  const Case cases[] = {
      {"5", 0x0000, 0x8010, 0x0000},   // before pad 1's first change
      {"15", 0x0280, 0x8010, 0x0280},  // frame 14: A+LEFT
      {"30", 0x1000, 0x8010, 0x1000},  // frame 29: START
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frames);
    auto r = Run({"--frames", c.frames, "--pad", "0:none,10:a+Left,20:START", "--pad2", "0:B+R",
                  "--dump-wram", wram, padtest});
    // Fatal, because the dump path is shared by all the cases: after a failed run the file could
    // still be the one from the case before.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream f(wram, std::ios::binary);
    std::vector<uint8_t> w((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(w.size(), 131072u);
    // Words are stored low byte first.
    auto word = [&](size_t at) { return uint16_t(w[at] | w[at + 1] << 8); };
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "PADT");
    EXPECT_EQ(word(4), std::stoi(c.frames));
    EXPECT_EQ(word(6), c.pad1);
    EXPECT_EQ(word(8), c.pad2);
    EXPECT_EQ(word(14), c.serial);
  }
  // Pad 2 unscripted: disconnected, reads 0.
  auto r = Run({"--frames", "3", "--pad", "0:X", "--dump-wram", wram, padtest});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ifstream f(wram, std::ios::binary);
  std::vector<uint8_t> w((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(w.size(), 16u);
  // X is $0040 in pad 1's word at byte 6; pad 2's word is at byte 8.
  EXPECT_EQ(w[6] | w[7] << 8, 0x0040);
  EXPECT_EQ(w[8] | w[9] << 8, 0);
}

TEST_F(RunnerCartTest, DirMustBeADirectory) {
  const std::string file = dir_ + "/plain-file";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // runner starts.
  std::ofstream(file) << "x";
  // The path exists but is unusable as a directory, which counts as a usage error, code 2. The
  // error line names the path and not the option.
  ExpectOneLineFailure(Run({"--dir", file, cart_}), 2, file);
}

TEST_F(RunnerCartTest, DefaultDirectoryIsRemoved) {
  RunJson({"--frames", "1"});
  // Only the test's own files remain in TMPDIR: the runner's fresh directory is gone.
  std::string cmd = "test -z \"$(ls -A '" + dir_ + "')\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // With --dir the directory is kept (and made when missing).
  RunJson({"--frames", "1", "--dir", dir_ + "/games"});
  EXPECT_TRUE(mrvtest::FileExists(dir_ + "/games"));
}

}  // namespace
