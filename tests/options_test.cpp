// The command-line option parser, the usage text and the ".pat" cheat-code list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/host.h"
#include "core/mirvak.h"
#include "state/cheats.h"
#include "tools/headless/headless.h"

namespace {

int g_exit_calls = 0;
// Starts at -1 because 0 and 1 are both statuses the tests expect, so a hook that never ran cannot
// be mistaken for one that did.
int g_exit_status = -1;
// Unlike a real exit hook this one returns, so the parser goes on running and has to stop by
// itself; the tests see that as a null result.
void RecordExit(int status) {
  g_exit_calls++;
  g_exit_status = status;
}

std::vector<std::string> g_handed;  // what reached the host's option hook
// The index is passed by pointer so that a host can consume the value after its option by
// advancing it. The bound check keeps it inside argv when the option comes last.
void RecordParseArg(char **argv, int *index, int argc) {
  g_handed.emplace_back(argv[*index]);
  // Plays a host option with a value, as "-buffersize 512" would be.
  if (std::strcmp(argv[*index], "-buffersize") == 0 && *index + 1 < argc) ++*index;
}

void ExtraUsage() { MrvMessage(3, 6, "host line\n"); }

// Owns the strings behind an argv built from a list.
struct Argv {
  // The strings are all in place before their addresses are taken, since growing the vector
  // afterwards could move them. The program name goes to index 0, so the first argument of a test
  // is argv()[1]. An Argv should not be copied: the copy's pointers would still lead into the
  // source's strings.
  explicit Argv(std::vector<std::string> args) : text(std::move(args)) {
    text.insert(text.begin(), "mirvak");
    for (std::string &s : text) ptrs.push_back(s.data());
    // The closing null pointer follows the convention for argv and is not counted by argc().
    ptrs.push_back(nullptr);
  }
  char **argv() { return ptrs.data(); }
  int argc() const { return static_cast<int>(text.size()); }
  const char *Parse() { return MrvParseArgs(argv(), argc()); }
  std::vector<std::string> text;
  std::vector<char *> ptrs;
};

// The newest `n` messages, oldest first.
std::vector<std::string> LastMessages(size_t n) {
  const std::vector<std::string> &all = headless::Messages();
  // Clamped so that the subtraction below cannot step in front of the first message; a short
  // result then fails the caller's comparison.
  if (n > all.size()) n = all.size();
  return std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(n), all.end());
}

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    MrvDefaultSettings();
    // Copied with memcpy and not by assignment, because FirstDifference compares raw bytes and an
    // assignment need not copy the padding between fields.
    std::memcpy(&defaults_, &Settings, sizeof(Settings));
    Cheat.count = 0;
    // The previous hooks are kept for TearDown and for the death test, which needs an exit hook
    // that really ends the process.
    saved_ = OptionHooks;
    OptionHooks = {RecordExit, RecordParseArg, ExtraUsage};
    g_exit_calls = 0;
    g_exit_status = -1;
    g_handed.clear();
  }
  void TearDown() override {
    OptionHooks = saved_;
    Cheat.count = 0;
  }
  // Offset of the first byte where Settings differs from `want`, or -1.
  static long FirstDifference(const EmulationSettings &want) {
    // Comparing every byte also catches an option that changes a field it should leave alone,
    // without a list of fields to maintain. The offset returned identifies the field.
    const unsigned char *a = reinterpret_cast<const unsigned char *>(&want);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&Settings);
    for (size_t i = 0; i < sizeof(Settings); i++)
      if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
  }
  EmulationSettings defaults_;
  MrvOptionHooks saved_;
};

struct SettingsCase {
  // These go after the program name that Argv adds, so the lists hold arguments only.
  std::vector<std::string> args;
  std::function<void(EmulationSettings &)> expect;  // applied to the defaults
};

TEST_F(Options, ArgumentVectorsSetTheirFields) {
  using S = EmulationSettings;
  // An empty expectation means the defaults survive, either because a later option undoes an
  // earlier one or because the value is refused. Cycle percentages of 1 and 199 are taken, 0 and
  // 200 ignored. The frame skip is stored plus one, so "199" gives 200, "12xyz" gives 13 and
  // "abc", read as 0, gives 1. The skip method keeps the low byte: 259 - 256 = 3. Frame times lose
  // their fraction and are clamped: -5 becomes 0 and 1e30 becomes 0xFFFFFFFF, while "fast" and
  // "nan" change nothing.
  const SettingsCase cases[] = {
      {{}, [](S &) {}},
      {{"-nosound"}, [](S &s) { s.sound_cpu_at_reset = 0; }},
      {{"-NS", "-sound"}, [](S &) {}},
      {{"-sk", "259"}, [](S &s) { s.sound_skip_method = 3; }},
      {{"-cycles", "1"}, [](S &s) { s.cycles_percent = 1; }},
      {{"-H", "199"}, [](S &s) { s.cycles_percent = 199; }},
      {{"-cycles", "200"}, [](S &) {}},
      {{"-h", "0"}, [](S &) {}},
      {{"-nohdma"}, [](S &s) { s.no_hdma = 1; }},
      {{"-NH", "-ha"}, [](S &) {}},
      {{"-N"}, [](S &s) { s.speed_hacks = 0; }},
      {{"-n", "-SH"}, [](S &) {}},
      {{"-NTSC"}, [](S &s) { s.force_ntsc = 1; }},
      {{"-PAL"}, [](S &s) { s.force_pal = 1; }},
      {{"-frameskip", "0"}, [](S &s) { s.skip_frames = 1; }},
      {{"-F", "199"}, [](S &s) { s.skip_frames = 200; }},
      {{"-f", "-1"}, [](S &s) { s.skip_frames = 0; }},
      {{"-f", "abc"}, [](S &s) { s.skip_frames = 1; }},
      {{"-f", "12xyz"}, [](S &s) { s.skip_frames = 13; }},
      {{"-hr"}, [](S &s) { s.force_hirom = 1; }},
      {{"-LoRom"}, [](S &s) { s.force_lorom = 1; }},
      {{"-he"}, [](S &s) { s.force_header = 1; }},
      {{"-nhd"}, [](S &s) { s.force_no_header = 1; }},
      {{"-bs"}, [](S &s) { s.bsx_cart = 1; }},
      {{"-l"}, [](S &s) { s.layering = 1; }},
      {{"-L", "-nl"}, [](S &) {}},
      {{"-O", "-tileredraw", "-no", "-lineredraw", "-o"}, [](S &) {}},
      {{"-nt"}, [](S &s) { s.force_no_transparency = 1, s.force_transparency = 0; }},
      {{"-nt", "-tr"}, [](S &) {}},
      {{"-16", "-hires", "-dfr"}, [](S &s) { s.display_frame_rate = 1; }},
      {{"-S"}, [](S &s) { s.swap_joypads = 1; }},
      {{"-i"}, [](S &s) { s.force_interleaved = 1; }},
      {{"-I2"}, [](S &s) { s.force_interleaved2 = 1; }},
      {{"-nointerleave"}, [](S &s) { s.force_not_interleaved = 1; }},
      {{"-noirq"}, [](S &s) { s.no_irq = 1; }},
      {{"-nw"}, [](S &s) { s.no_windows = 1; }},
      {{"-nowindows", "-windows"}, [](S &) {}},
      {{"-keshshm", "42"}, [](S &s) { s.kesh_shm_id = 42; }},
      {{"-im7"}, [](S &s) { s.mode7_interpolate = 1; }},
      {{"-ft", "1234.9"}, [](S &s) { s.frame_time_pal = s.frame_time_ntsc = 1234; }},
      {{"-frametime", "fast"}, [](S &) {}},
      {{"-ft", "-5"}, [](S &s) { s.frame_time_pal = s.frame_time_ntsc = 0; }},
      {{"-ft", "1e30"}, [](S &s) { s.frame_time_pal = s.frame_time_ntsc = 0xFFFFFFFFu; }},
      {{"-ft", "nan"}, [](S &) {}},
      {{"-ne"}, [](S &s) { s.no_echo = 1; }},
      {{"-ne", "-echo"}, [](S &) {}},
      {{"-soundquality", "9"}, [](S &s) { s.sound_quality = 1; }},
      {{"-sq", "-1"}, [](S &) {}},
      {{"-mono"}, [](S &s) { s.stereo = 0; }},
      {{"-ns", "-mono"}, [](S &s) { s.stereo = 0; }},
      {{"-ns", "-st"}, [](S &) {}},
      {{"-envx", "-nc", "-nmv"}, [](S &s) { s.no_sample_caching = s.no_master_volume = 1; }},
      {{"-sy"}, [](S &s) { s.sound_sync = 1; }},
      {{"-soundsync2"}, [](S &s) { s.sound_sync = 2; }},
      {{"-ts", "-alt", "-fix"},
       [](S &s) { s.thread_sound = s.alt_sample_decode = s.fix_frequency = 1; }},
      {{"-nosfx", "-superfx"}, [](S &s) { s.force_no_superfx = s.force_superfx = 1; }},
      {{"-dsp1", "-nodsp1"}, [](S &s) { s.force_dsp1 = s.force_no_dsp1 = 1; }},
      {{"-nmp"}, [](S &s) { s.allow_multiplayer5 = 0; }},
      {{"-mo"}, [](S &s) { s.start_controller = 2; }},
      {{"-mo", "-mp"}, [](S &) {}},
      {{"-nm", "-nss"}, [](S &s) { s.allow_mouse = s.allow_superscope = 0; }},
      {{"-nss", "-ss"}, [](S &s) { s.start_controller = 4; }},
  };
  for (const SettingsCase &c : cases) {
    std::string joined;
    for (const std::string &a : c.args) joined += a + " ";
    // Every case starts from the defaults again, so the rows are independent and can be reordered.
    std::memcpy(&Settings, &defaults_, sizeof(Settings));
    EmulationSettings want;
    std::memcpy(&want, &defaults_, sizeof(want));
    c.expect(want);
    Argv args(c.args);
    EXPECT_EQ(args.Parse(), nullptr) << joined;
    EXPECT_EQ(FirstDifference(want), -1) << joined;
    // The exit count and the list of handed-over options are not reset between cases, because no
    // case may add to either.
    EXPECT_EQ(g_exit_calls, 0) << joined;
    EXPECT_TRUE(g_handed.empty()) << joined;
  }
}

TEST_F(Options, StereoStartsTheSoundCpuAtOnceAndMonoOnlyAtReset) {
  // Both flags are cleared first, so that a value of 1 afterwards must come from the option
  // parsed.
  Settings.sound_cpu_enabled = 0;
  Settings.sound_cpu_at_reset = 0;
  Argv mono({"-mono"});
  mono.Parse();
  EXPECT_EQ(Settings.sound_cpu_enabled, 0);
  EXPECT_EQ(Settings.sound_cpu_at_reset, 1);
  // Parses on top of the state "-mono" left behind, where sound_cpu_enabled is still 0, so the
  // change to 1 is due to "-stereo".
  Argv stereo({"-stereo"});
  stereo.Parse();
  EXPECT_EQ(Settings.sound_cpu_enabled, 1);
  EXPECT_EQ(Settings.stereo, 1);
}

TEST_F(Options, ReturnsTheLastNameThatIsNoOption) {
  Argv two({"first.sfc", "-pal", "second.sfc"});
  // Both sides are char pointers, so this compares addresses: the parser must return the argv
  // element itself, not a copy of its text. Index 3 is "second.sfc", counting the program name as
  // 0.
  EXPECT_EQ(two.Parse(), two.argv()[3]);
  EXPECT_EQ(Settings.force_pal, 1);

  // A value is no name, and "-ratio" leaves its follower to be parsed as a name.
  Argv values({"-f", "3", "-ratio", "game.smc"});
  // Index 2, the "3", is used up by "-f". "-ratio" does not consume index 4, so "game.smc" is
  // still seen as a name.
  EXPECT_EQ(values.Parse(), values.argv()[4]);
  Argv value_only({"game.sfc", "-cycles", "50"});
  EXPECT_EQ(value_only.Parse(), value_only.argv()[1]);
  EXPECT_EQ(g_exit_calls, 0);
}

TEST_F(Options, UnknownOptionsGoToTheHostWhichMayTakeValues) {
  Argv args({"-buffersize", "512", "-old", "-j", "-Z", "game.sfc", "-nojoy"});
  EXPECT_EQ(args.Parse(), args.argv()[6]);
  // The "512" is missing from the list because the hook advances the index past it. "-nojoy" comes
  // after the file name and is still handed over, so a name does not end the parsing.
  EXPECT_EQ(g_handed, (std::vector<std::string>{"-buffersize", "-old", "-j", "-Z", "-nojoy"}));
  EXPECT_EQ(FirstDifference(defaults_), -1);
}

TEST_F(Options, MissingValueRunsUsage) {
  // "-ratio" belongs here too: it insists on an argument after it, even though it leaves that
  // argument to be parsed as a name.
  for (const char *option : {"-ratio", "-cycles", "-f", "-sk", "-gg", "-ar", "-gf", "-ft", "-sq",
                             "-keshshm"}) {
    g_exit_calls = 0;
    Argv args({"game.sfc", option});
    // The result is null although "game.sfc" was read before the faulty option, so a name already
    // found is dropped once the usage text has been printed.
    EXPECT_EQ(args.Parse(), nullptr) << option;
    EXPECT_EQ(g_exit_calls, 1) << option;
    EXPECT_EQ(g_exit_status, 1) << option;
  }
}

TEST_F(Options, UsageTextInOrderWithTheHostLinesAfterTheFourth) {
  Argv args({"-frameskip"});
  args.Parse();
  ASSERT_EQ(g_exit_calls, 1);
  EXPECT_EQ(g_exit_status, 1);
  // The whole text is 35 messages, a message of several lines counting as one. Since got[0] must
  // be the heading, a message added or removed anywhere shifts the indexes below and fails the
  // test.
  std::vector<std::string> got = LastMessages(35);
  ASSERT_EQ(got.size(), 35u);
  EXPECT_EQ(got[0], "mirvak: MrvUsage: mirvak <options> <rom image filename>\n\n");
  EXPECT_EQ(got[1], "Where <options> can be:\n");
  // The texts are compared character for character, spelling and column spacing included, so any
  // edit to the usage text has to be repeated here.
  EXPECT_EQ(got[3], "-frameskip or -f <num>    Screen update frame skip rate (default 2)\n");
  EXPECT_EQ(got[4], "host line\n");
  EXPECT_EQ(got[5],
            "-forcehirom or -F or -FH  Force Hi-ROM memory map, useful for hacked ROM imagess.\n");
  EXPECT_EQ(got[8], "-noold or -no             Disbale old-style SNES joypad emulation\n");
  EXPECT_EQ(got[14],
            "                          0 - off, 1 - 8192, 2 - 11025, 3 - 16500,\n"
            "                          4 - 22050 (default), 5 - 29300, 6 - 36600,\n"
            "                          7 - 44000\n");
  EXPECT_EQ(got[20],
            "-loadsnapshot or -l <filename>\n"
            "                          Load saved game position snapshot file & required ROM\n"
            "                          image.\n");
  EXPECT_EQ(got[23],
            "-ntsc or -n               Fool ROM into thinking that this is a NTCS SNES system\n");
  EXPECT_EQ(got[33], "-nojoy or -j              Disable joystick support\n");
  EXPECT_EQ(got[34],
            "\nROM image needs to be in Super MagiCom (*.smc), Super FamiCom (*.sfc),\n"
            "*.fig, or split (*.1, *.2, or sf32527a, sf32527b, etc) format and can be\n"
            "compressed with gzip or compress.\n");
  for (const std::string &text : got) EXPECT_EQ(text.back(), '\n') << text;
}

TEST_F(Options, SelfTestReportsAndEndsWithSuccess) {
  Argv args({"--SelfTest", "-pal"});
  EXPECT_EQ(args.Parse(), nullptr);
  EXPECT_EQ(g_exit_calls, 1);
  EXPECT_EQ(g_exit_status, 0);
  EXPECT_EQ(LastMessages(3), (std::vector<std::string>{"Running selftest ...",
                                                       "mirvak started:\t[OK]", "All tests ok."}));
  // "-pal" follows the self-test option and must have no effect, as parsing ends when the
  // self-test has reported.
  EXPECT_EQ(Settings.force_pal, 0);
}

using OptionsDeathTest = Options;

// EXPECT_EXIT runs its statement in a child process and checks both the exit status and the text
// on standard error. GoogleTest runs suites whose names end in DeathTest before the others.
TEST_F(OptionsDeathTest, UsageAndSelfTestEndTheProcess) {
  // Puts the original hooks back, because RecordExit returns and the child process would not end
  // with the expected status.
  OptionHooks = saved_;
  EXPECT_EXIT(MrvUsage(), ::testing::ExitedWithCode(1), "Where <options> can be:");
  // The parser takes char ** arguments, so the strings are writable arrays and not literals.
  char name[] = "mirvak", self[] = "--selftest";
  char *argv[] = {name, self, nullptr};
  EXPECT_EXIT(MrvParseArgs(argv, 2), ::testing::ExitedWithCode(0), "All tests ok.");
}

TEST_F(Options, CommandLineCheatCodes) {
  // An Action Replay code is six address digits and two value digits: 7E0DBE63 writes 0x63 to
  // 0x7E0DBE. A Gold Finger code is a five-digit address and up to three bytes for consecutive
  // addresses: 12345AABBCC001 fills 0x12345 to 0x12347. In 12345AAZZCC000 the unreadable pair ZZ
  // ends the list, so AA alone is added. That makes 1 + 1 + 3 + 1 = 6 entries.
  Argv args({"-gg", "DF47-0915", "-ar", "7E0DBE63", "-gf", "12345AABBCC001", "-gamegenie",
             "DF47 0915", "-actionreplay", "7E0DBE6Z", "-goldfinger", "12345", "-gf",
             "12345AAZZCC000"});
  EXPECT_EQ(args.Parse(), nullptr);
  ASSERT_EQ(Cheat.count, 6u);
  const struct {
    uint32 address;
    uint8 value;
  } want[] = {{0x192D35, 0x01}, {0x7E0DBE, 0x63}, {0x12345, 0xAA},
              {0x12346, 0xBB},  {0x12347, 0xCC},  {0x12345, 0xAA}};
  for (uint32 k = 0; k < 6; k++) {
    EXPECT_EQ(Cheat.entries[k].address, want[k].address) << k;
    EXPECT_EQ(Cheat.entries[k].value, want[k].value) << k;
    EXPECT_TRUE(Cheat.entries[k].enabled) << k;
  }
  // The three malformed codes give one message each and do not stop the parsing. The shortened
  // Gold Finger code comes after them and prints nothing, or it would appear at the end of this
  // list.
  EXPECT_EQ(LastMessages(3),
            (std::vector<std::string>{
                "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.",
                "Invalid Pro Action Replay code - should be 8 hex digits in length.",
                "Invalid Gold Finger code should be 14 hex digits in length."}));
}

class CheatList : public Options {
 protected:
  void SetUp() override {
    Options::SetUp();
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = ::testing::TempDir() + "mrv_options_" + std::to_string(::getpid());
    ::mkdir(dir_.c_str(), 0700);
    // No ROM is written here. The name is what MrvParseCheatsFile is given, and it reads the file
    // of the same name ending in ".pat".
    rom_ = dir_ + "/game.sfc";
    pat_ = dir_ + "/game.pat";
  }
  void TearDown() override {
    // The file goes first, as a directory can be removed only when it is empty. A test that wrote
    // no file makes this call fail, which is ignored.
    std::remove(pat_.c_str());
    std::remove(dir_.c_str());
    Options::TearDown();
  }
  void Write(const std::string &text) {
    // Binary mode and the explicit length keep carriage returns and zero bytes exactly as the test
    // wrote them.
    FILE *f = std::fopen(pat_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string dir_, rom_, pat_;
};

TEST_F(CheatList, ReadsEachLineAsTheFirstCodeThatFits) {
  // Lines are read in pieces of at most 79 characters. The 79 Z's form a piece of their own, which
  // fits no code, and the rest, "7E000102", is then read as a valid code for address 0x7E0001 with
  // value 0x02.
  const std::string long_line = std::string(79, 'Z') + "7E000102";
  Write("DF47-0915\n"
        "7E0DBE63\n"
        "\n"
        "7E0DBE64\r\n"
        "12345AABBCC001\n" +
        long_line +
        "\n"
        "7E111122");  // no line feed at the end
  MrvParseCheatsFile(rom_.c_str());
  const struct {
    uint32 address;
    uint8 value;
  } want[] = {{0x192D35, 0x01}, {0x7E0DBE, 0x63}, {0x12345, 0xAA}, {0x12346, 0xBB},
              {0x12347, 0xCC},  {0x7E0001, 0x02}, {0x7E1111, 0x22}};
  // The valid lines add 1 + 1 + 3 + 1 + 1 = 7 entries. The count is asserted because the loop
  // below indexes that many.
  ASSERT_EQ(Cheat.count, 7u);
  for (uint32 k = 0; k < 7; k++) {
    EXPECT_EQ(Cheat.entries[k].address, want[k].address) << k;
    EXPECT_EQ(Cheat.entries[k].value, want[k].value) << k;
  }
  // The empty line, the one with a carriage return and the 79-character piece.
  const char *length = "Invalid Gold Finger code should be 14 hex digits in length.";
  // A line that fits no format is reported with the Gold Finger message, whichever kind of code it
  // was meant to be.
  EXPECT_EQ(LastMessages(3), (std::vector<std::string>{length, length, length}));
}

TEST_F(CheatList, MissingFileOrNameDoesNothing) {
  // The count is taken beforehand, so the check holds whatever messages are already in the list.
  size_t before = headless::Messages().size();
  MrvParseCheatsFile(rom_.c_str());
  MrvParseCheatsFile(nullptr);
  EXPECT_EQ(Cheat.count, 0u);
  EXPECT_EQ(headless::Messages().size(), before);
}

TEST_F(CheatList, BinaryJunkIsReportedLineByLine) {
  // The string keeps its length of 300 with a zero byte inside, and Write passes on all of it. The
  // data covers a zero within a line, lines longer than one 79-character piece and an end without
  // a line feed.
  std::string junk(300, '\xFF');
  junk[10] = '\0';
  junk[150] = '\n';
  Write(junk);
  MrvParseCheatsFile(rom_.c_str());
  EXPECT_EQ(Cheat.count, 0u);
  // Just the newest message is checked, so the test does not depend on how many pieces the junk is
  // split into.
  EXPECT_EQ(LastMessages(1)[0], "Invalid Gold Finger code should be 14 hex digits in length.");
}

}  // namespace
