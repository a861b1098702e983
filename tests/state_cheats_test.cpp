// Cheats: the code decoders of the three devices, the list's patches through the read map,
// the ".cht" file both ways, and the cheat search.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/bus_access.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "state/cheats.h"
#include "frontend/host_files.h"
#include "tests/support/paths.h"
#include "tests/support/rom_builder.h"
#include "tools/headless/headless.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Decoders
// ---------------------------------------------------------------------------------------------

const char kGameGenieError[] = "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.";
// Compared as whole strings below, so a reworded message in the decoder must be changed here too.
const char kActionReplayError[] = "Invalid Pro Action Replay code - should be 8 hex digits in length.";

// The all-D and all-E codes pin both ends of the digit translation: D stands for 0 and E for F, so
// they come out as all zero and all one bits whatever the shuffling of the address bits. In
// DF47-0915 the leading DF gives the byte 0x01 and the other six digits the address. Lower case is
// accepted, while a space for the dash, a missing or extra digit and a G are refused. The zeros in
// the refused rows are fillers that no check reads.
TEST(CheatCodes, GameGenie) {
  struct Case {
    const char *code;
    bool ok;
    uint32 address;
    uint8 byte;
  } cases[] = {
      {"DDDD-DDDD", true, 0x000000, 0x00}, {"EEEE-EEEE", true, 0xFFFFFF, 0xFF},
      {"DF47-0915", true, 0x192D35, 0x01}, {"df47-0915", true, 0x192D35, 0x01},
      {"DF47 0915", false, 0, 0},          {"DF47-091", false, 0, 0},
      {"DF47-09G5", false, 0, 0},          {"", false, 0, 0},
      {"DF47-09155", false, 0, 0},
  };
  for (const Case &c : cases) {
    // These start values match no expected result, so a decoder that returned success without
    // writing its outputs would fail even the all-zero case.
    uint32 address = 0xDEAD;
    uint8 byte = 0xEE;
    const char *error = MrvGameGenieToRaw(c.code, address, byte);
    if (c.ok) {
      EXPECT_EQ(error, nullptr) << c.code;
      EXPECT_EQ(address, c.address) << c.code;
      EXPECT_EQ(byte, c.byte) << c.code;
    } else {
      ASSERT_NE(error, nullptr) << c.code;
      EXPECT_STREQ(error, kGameGenieError) << c.code;
    }
  }
}

// Six address digits come first and two byte digits last: 7E0DBE63 splits into 0x7E0DBE and 0x63.
// A wrong length and a digit that is not hex give the same message.
TEST(CheatCodes, ProActionReplay) {
  uint32 address = 0;
  uint8 byte = 0;
  EXPECT_EQ(MrvProActionReplayToRaw("7E0DBE63", address, byte), nullptr);
  EXPECT_EQ(address, 0x7E0DBEu);
  EXPECT_EQ(byte, 0x63);
  for (const char *bad : {"7E0DBE6", "7E0DBE6Z", "7E0DBE633", ""})
    EXPECT_STREQ(MrvProActionReplayToRaw(bad, address, byte), kActionReplayError) << bad;
}

// The 14 characters split into five address digits, three byte pairs, two characters that no check
// here looks at, and a last digit that selects SRAM: 12345 AA BB CC 00 1. Bytes count up to the
// first pair that does not convert, so in 01000 12 ZZ 34 00 0 the 34 after ZZ is not counted.
TEST(CheatCodes, GoldFinger) {
  uint32 address = 0;
  // Neither TRUE nor FALSE, so the check below proves that the decoder wrote the flag; the count
  // of 9 does the same for the number of bytes.
  bool8 sram = 2;
  uint8 count = 9;
  uint8 bytes[3] = {};
  EXPECT_EQ(MrvGoldFingerToRaw("12345AABBCC001", address, sram, count, bytes), nullptr);
  EXPECT_EQ(address, 0x12345u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0xBB);
  EXPECT_EQ(bytes[2], 0xCC);
  EXPECT_EQ(sram, TRUE);
  // Positions 7 and 8 do not convert: one byte.
  EXPECT_EQ(MrvGoldFingerToRaw("0100012ZZ34000", address, sram, count, bytes), nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(sram, FALSE);
  // Too short a code gets the message about length. The next code has its 14 characters but an
  // address that does not convert, and gets the other message.
  EXPECT_STREQ(MrvGoldFingerToRaw("0100012", address, sram, count, bytes),
               "Invalid Gold Finger code should be 14 hex digits in length.");
  EXPECT_STREQ(MrvGoldFingerToRaw("ZZZZZ12345678A", address, sram, count, bytes),
               "Invalid Gold Finger code.");
}

// ---------------------------------------------------------------------------------------------
// The list on a running LoROM cartridge
// ---------------------------------------------------------------------------------------------

class CheatList : public ::testing::Test {
 protected:
  // Cheat and Settings are globals shared by the whole test program, so each test starts by
  // switching patches on and emptying the list. Setting the count to 0 writes no prior bytes back,
  // unlike MrvDeleteCheats.
  void SetUp() override {
    dir_ = mrvtest::MakeTempDir();
    const std::string path = dir_ + "/cheat.sfc";
    mrvtest::WriteFile(path, mrvtest::BuildRom(mrvtest::RomSpec{}));
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(path, &error)) << error;
    Settings.apply_cheats = TRUE;
    Cheat.count = 0;
  }
  void TearDown() override {
    Cheat.count = 0;
    // GoogleTest calls TearDown even when an assertion in SetUp failed, so there may be no
    // cartridge to unload.
    if (headless::Loaded()) headless::Unload();
  }
  // The byte a bus read sees, without charging cycles.
  static uint8 Peek(uint32 address) {
    // The cycle counter is the one thing put back; any other effect of a bus read stays.
    const int32 cycles = CPU.cycles;
    const uint8 b = MrvGetByte(address);
    CPU.cycles = cycles;
    return b;
  }
  std::string dir_;
};

TEST_F(CheatList, RomPatchChangesTheImageAndDisablingRestoresIt) {
  const uint8 original = Peek(0x008000);
  // On this LoROM cartridge $00:8000 is the first byte of the ROM image, which is why rom_image[0]
  // is checked as well. The XOR with 0xFF makes the patch differ from whatever byte the builder
  // put there.
  MrvAddCheat(FALSE, FALSE, 0x008000, static_cast<uint8>(original ^ 0xFF));
  EXPECT_TRUE(Cheat.entries[0].enabled) << "an added patch is always enabled";
  MrvApplyCheats();
  EXPECT_EQ(Peek(0x008000), static_cast<uint8>(original ^ 0xFF));
  EXPECT_EQ(Memory.rom_image[0], static_cast<uint8>(original ^ 0xFF));
  EXPECT_TRUE(Cheat.entries[0].prior_valid);
  MrvDisableCheat(0);
  EXPECT_EQ(Peek(0x008000), original);
  EXPECT_FALSE(Cheat.entries[0].enabled);
  // Enabling writes the patch at once, with no further MrvApplyCheats.
  MrvEnableCheat(0);
  EXPECT_EQ(Peek(0x008000), static_cast<uint8>(original ^ 0xFF));
}

TEST_F(CheatList, ApplyOffWritesAndCapturesNothing) {
  Memory.work_ram[0x100] = 0x11;
  MrvAddCheat(TRUE, FALSE, 0x7E0100, 0x99);
  Settings.apply_cheats = FALSE;
  MrvApplyCheats();
  EXPECT_EQ(Memory.work_ram[0x100], 0x11);
  EXPECT_FALSE(Cheat.entries[0].prior_valid);
  Settings.apply_cheats = TRUE;
  // The order inside matters: the old byte 0x11 is captured before 0x99 is written. Captured
  // afterwards, the prior value would be 0x99 and the original byte lost.
  MrvApplyCheats();
  EXPECT_EQ(Memory.work_ram[0x100], 0x99);
  EXPECT_EQ(Cheat.entries[0].prior_value, 0x11);
}

TEST_F(CheatList, AddStopsAtSeventyFiveAndMasksTheAddress) {
  for (int i = 0; i < 80; i++) MrvAddCheat(TRUE, FALSE, 0x7E0000 + i, 1);
  EXPECT_EQ(Cheat.count, 75u);
  // Entry 74 still holds the 75th address, 0x7E004A, so the five surplus adds are dropped and do
  // not overwrite the last entry.
  EXPECT_EQ(Cheat.entries[74].address, 0x7E0000u + 74);
  Cheat.count = 0;
  // A signed Gold Finger address: the patch stays on the bus.
  uint32 address;
  bool8 sram;
  uint8 n, bytes[3];
  // Read as signed hex, -0001 is -1, or 0xFFFFFFFF as a uint32. The list must cut it to the 24
  // bits of the bus, 0xFFFFFF.
  ASSERT_EQ(MrvGoldFingerToRaw("-0001AA0000000", address, sram, n, bytes), nullptr);
  MrvAddCheat(TRUE, FALSE, address, bytes[0]);
  EXPECT_EQ(Cheat.entries[0].address, address & 0xFFFFFF);
  MrvApplyCheats();
}

TEST_F(CheatList, DeleteTakesBackAndCloses) {
  Memory.work_ram[0x10] = 1;
  Memory.work_ram[0x11] = 2;
  Memory.work_ram[0x12] = 3;
  MrvAddCheat(TRUE, FALSE, 0x7E0010, 0xA0);
  MrvAddCheat(TRUE, FALSE, 0x7E0011, 0xA1);
  MrvAddCheat(TRUE, FALSE, 0x7E0012, 0xA2);
  MrvApplyCheats();
  // The middle entry goes, so the third moves down to index 1. It must bring its prior byte along,
  // or MrvDeleteCheats could not put the 3 back at 0x12.
  MrvDeleteCheat(1);
  EXPECT_EQ(Cheat.count, 2u);
  EXPECT_EQ(Memory.work_ram[0x11], 2) << "the deleted patch's prior byte is written back";
  EXPECT_EQ(Cheat.entries[0].address, 0x7E0010u);
  EXPECT_EQ(Cheat.entries[1].address, 0x7E0012u);
  MrvDeleteCheat(7);  // out of range: ignored
  EXPECT_EQ(Cheat.count, 2u);
  MrvDeleteCheats();
  EXPECT_EQ(Cheat.count, 0u);
  EXPECT_EQ(Memory.work_ram[0x10], 1);
  EXPECT_EQ(Memory.work_ram[0x12], 3);
}

// Builds one 28-byte record: flags, value, address with the low byte first (0x7E0200 is stored as
// 00 02 7E), prior byte, two marker bytes left at zero, then 20 name bytes. Flag 0x04 means
// disabled and 0x08 means that the prior byte is valid, so 0x00 is an enabled patch with nothing
// captured yet.
std::vector<uint8> Record(uint8 flags, uint8 value, uint32 address, uint8 prior, const char *name) {
  std::vector<uint8> r(28, 0);
  r[0] = flags;
  r[1] = value;
  r[2] = static_cast<uint8>(address);
  r[3] = static_cast<uint8>(address >> 8);
  r[4] = static_cast<uint8>(address >> 16);
  r[5] = prior;
  // A name of 20 characters fills the field to its end and leaves no terminating zero, so the
  // loader has to supply one.
  std::memcpy(&r[8], name, std::min<size_t>(std::strlen(name), 20));
  return r;
}

TEST_F(CheatList, CheatFileLoads) {
  std::vector<uint8> file;
  auto add = [&](const std::vector<uint8> &r) { file.insert(file.end(), r.begin(), r.end()); };
  add(Record(0x00, 0x42, 0x7E0200, 0, "lives"));
  add(Record(0x04, 0x43, 0x7E0201, 0, "disabled"));
  add(Record(0x08, 0x44, 0x7E0202, 0x12, "ABCDEFGHIJKLMNOPQRST"));
  file.insert(file.end(), 10, 0x77);  // a cut record
  const std::string path = dir_ + "/list.cht";
  mrvtest::WriteFile(path, file);

  ASSERT_TRUE(MrvLoadCheatFile(path.c_str()));
  // The file has 3 * 28 + 10 = 94 bytes; the incomplete fourth record is ignored and does not make
  // the load fail.
  ASSERT_EQ(Cheat.count, 3u);
  EXPECT_TRUE(Cheat.entries[0].enabled);
  EXPECT_FALSE(Cheat.entries[1].enabled);
  EXPECT_TRUE(Cheat.entries[2].prior_valid);
  EXPECT_EQ(Cheat.entries[2].address, 0x7E0202u);
  EXPECT_STREQ(Cheat.entries[2].name, "ABCDEFGHIJKLMNOPQRST");

  // These bytes differ from the patch values 0x43 and 0x44 and from the stored prior 0x12, so each
  // check below can tell which source a byte came from.
  Memory.work_ram[0x201] = 0x55;
  Memory.work_ram[0x202] = 0x66;
  MrvApplyCheats();
  EXPECT_EQ(Memory.work_ram[0x200], 0x42);
  EXPECT_EQ(Memory.work_ram[0x201], 0x55) << "a disabled patch is never written";
  EXPECT_EQ(Memory.work_ram[0x202], 0x44);
  EXPECT_EQ(Cheat.entries[2].prior_value, 0x12) << "a stored prior byte is not read again";
  MrvRemoveCheat(2);
  EXPECT_EQ(Memory.work_ram[0x202], 0x12);

  // 80 records: 75 load.
  std::vector<uint8> many;
  for (int i = 0; i < 80; i++) {
    std::vector<uint8> r = Record(0, 1, 0x7E0000 + i, 0, "");
    many.insert(many.end(), r.begin(), r.end());
  }
  mrvtest::WriteFile(path, many);
  ASSERT_TRUE(MrvLoadCheatFile(path.c_str()));
  EXPECT_EQ(Cheat.count, 75u);

  EXPECT_FALSE(MrvLoadCheatFile((dir_ + "/none.cht").c_str()));
  // A failed load still empties the list: the 75 entries from before are gone.
  EXPECT_EQ(Cheat.count, 0u);
}

TEST_F(CheatList, CheatFileRoundTrip) {
  MrvAddCheat(TRUE, FALSE, 0x7E1234, 0x56);
  MrvAddCheat(TRUE, FALSE, 0x808000, 0x78);
  std::strcpy(Cheat.entries[1].name, "ABCDEFGHIJKLMNOPQRST");
  Cheat.entries[1].enabled = FALSE;
  // The prior byte is set by hand, so the record's contents do not depend on what a bus read at
  // $80:8000 would give.
  Cheat.entries[1].prior_valid = TRUE;
  Cheat.entries[1].prior_value = 0x9A;
  const std::string path = dir_ + "/trip.cht";
  ASSERT_TRUE(MrvSaveCheatFile(path.c_str()));
  const std::vector<uint8> bytes = mrvtest::ReadFile(path);
  ASSERT_EQ(bytes.size(), 56u);
  // The marker bytes FE FC stand in the first record only; the second has zero there.
  EXPECT_EQ(bytes[6], 0xFE);
  EXPECT_EQ(bytes[7], 0xFC);
  EXPECT_EQ(bytes[28 + 6], 0);
  // 0x0C is 0x04 for disabled plus 0x08 for a valid prior byte.
  EXPECT_EQ(bytes[28 + 0], 0x0C);
  EXPECT_EQ(bytes[28 + 2], 0x00);
  EXPECT_EQ(bytes[28 + 3], 0x80);
  EXPECT_EQ(bytes[28 + 4], 0x80);
  EXPECT_EQ(bytes[28 + 5], 0x9A);
  // Saving keeps 19 characters, so the S is the last one and the T is lost, although the loader
  // accepts a full 20 as CheatFileLoads shows.
  EXPECT_EQ(bytes[28 + 8 + 18], 'S');
  EXPECT_EQ(bytes[28 + 27], 0) << "19 name characters and a zero";

  Cheat.count = 0;
  ASSERT_TRUE(MrvLoadCheatFile(path.c_str()));
  ASSERT_EQ(Cheat.count, 2u);
  EXPECT_EQ(Cheat.entries[0].address, 0x7E1234u);
  EXPECT_EQ(Cheat.entries[0].value, 0x56);
  EXPECT_TRUE(Cheat.entries[0].enabled);
  EXPECT_FALSE(Cheat.entries[1].enabled);
  EXPECT_EQ(Cheat.entries[1].prior_value, 0x9A);
  EXPECT_STREQ(Cheat.entries[1].name, "ABCDEFGHIJKLMNOPQRS");

  // A file without the marker bytes reads the same.
  std::vector<uint8> plain = bytes;
  plain[6] = plain[7] = 0;
  mrvtest::WriteFile(path, plain);
  // The list still holds two entries at this point, so a count of 2 afterwards also shows that a
  // load replaces the list and does not append to it.
  ASSERT_TRUE(MrvLoadCheatFile(path.c_str()));
  EXPECT_EQ(Cheat.count, 2u);

  // An empty list deletes the file.
  Cheat.count = 0;
  EXPECT_TRUE(MrvSaveCheatFile(path.c_str()));
  EXPECT_FALSE(mrvtest::FileExists(path));
  // A file that cannot be written: FALSE.
  MrvAddCheat(TRUE, FALSE, 0x7E0000, 1);
  EXPECT_FALSE(MrvSaveCheatFile((dir_ + "/no/such/dir.cht").c_str()));
}

TEST(CheatFileAtLoad, TheCartridgesListIsLoadedAndAppliedEveryFrame) {
  const std::string dir = mrvtest::MakeTempDir();
  // The override must be in place before the cartridge loads, because the load looks for game.cht
  // by itself. It is global, so the test clears it at the end.
  MrvSetSnapshotDirectoryOverride(dir.c_str());
  mrvtest::WriteFile(dir + "/game.sfc", mrvtest::BuildRom(mrvtest::RomSpec{}));
  mrvtest::WriteFile(dir + "/game.cht", Record(0x00, 0x5E, 0x7E0345, 0, "forced"));
  headless::ResetDefaults();
  Settings.apply_cheats = TRUE;
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(dir + "/game.sfc", &error)) << error;
  ASSERT_EQ(Cheat.count, 1u);
  EXPECT_STREQ(Cheat.entries[0].name, "forced");
  // Clearing the byte after the load means that the 0x5E can only come from the frames run next;
  // the test itself never calls MrvApplyCheats.
  Memory.work_ram[0x345] = 0;
  headless::RunFrames(2);
  EXPECT_EQ(Memory.work_ram[0x345], 0x5E);
  headless::Unload();
  Cheat.count = 0;
  MrvSetSnapshotDirectoryOverride(nullptr);
}

// Patches on registers in a cartridge's list: the load must not run the machine before its
// reset (a DMA start there would never end), and the patches take effect once the game runs. The
// load runs in a child so that a hang fails the test instead of stopping the suite.
TEST(CheatFileAtLoad, RegisterPatchesWaitForTheGameToRun) {
  const std::string dir = mrvtest::MakeTempDir();
  MrvSetSnapshotDirectoryOverride(dir.c_str());
  mrvtest::WriteFile(dir + "/game.sfc", mrvtest::BuildRom(mrvtest::RomSpec{}));
  std::vector<uint8> cht = Record(0x00, 0x01, 0x00420B, 0, "dma start");
  for (const auto &r : {Record(0x00, 0xFF, 0x00420C, 0, "hdma start"),
                        Record(0x00, 0x5A, 0x004202, 0, "multiplicand"),
                        Record(0x00, 0x77, 0x7E0345, 0, "work ram")})
    cht.insert(cht.end(), r.begin(), r.end());
  mrvtest::WriteFile(dir + "/game.cht", cht);
  // The files and the directory override are set up before the fork, so the child inherits them.
  // What the child does to the emulator's globals stays in its own copy.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    headless::ResetDefaults();
    headless::QuietMessages(true);
    Settings.apply_cheats = TRUE;
    std::string error;
    // The child reports through its exit code, as a failed expectation there would not reach the
    // parent. _exit skips the exit handlers and the flushing of stdio buffers copied from the
    // parent.
    if (!headless::LoadCartridge(dir + "/game.sfc", &error)) _exit(3);
    headless::RunFrames(2);
    const bool applied = Cheat.count == 4 && Memory.register_image[0x4202] == 0x5A &&
                         Memory.work_ram[0x345] == 0x77;
    _exit(applied ? 0 : 4);
  }
  int status = 0;
  pid_t done = 0;
  // waitpid with WNOHANG returns 0 while the child runs, so this polls 300 times at 100 ms, about
  // 30 s in all.
  for (int waited = 0; waited < 300 && done == 0; waited++) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) usleep(100000);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    // The killed child still has to be collected, or it would stay behind as a zombie. The
    // override is cleared before FAIL because FAIL returns from the test.
    waitpid(child, &status, 0);
    MrvSetSnapshotDirectoryOverride(nullptr);
    FAIL() << "loading a cartridge whose cheat list writes $420B did not finish in 30 s";
  }
  MrvSetSnapshotDirectoryOverride(nullptr);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the load failed, 4: the patches were not in place";
}

// ---------------------------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------------------------

bool Hit(const uint32 *hits, uint32 o) { return (hits[o >> 5] >> (o & 31)) & 1; }

TEST_F(CheatList, SearchNarrowsTheCandidates) {
  MrvInitCheatData();
  MrvStartCheatSearch(&Cheat);
  // Starting a search copies the memories and marks every offset as a candidate. Nothing has
  // changed since, so comparing for equality keeps them all; the checks look at the last offset of
  // each region.
  MrvSearchForChange(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_8BIT, FALSE, FALSE);
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0));
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x1FFFF));
  EXPECT_TRUE(Hit(Cheat.sram_hits, 0xFFFF));
  EXPECT_TRUE(Hit(Cheat.iram_hits, 0x1FFF));

  // 0x7F -> 0x80 is larger unsigned, smaller signed.
  Memory.work_ram[0x40] = 0x7F;
  Memory.work_ram[0x41] = 0x7F;
  MrvStartCheatSearch(&Cheat);
  Memory.work_ram[0x40] = 0x80;
  Memory.work_ram[0x41] = 0x80;
  MrvSearchForChange(&Cheat, CHEAT_CMP_GT, CHEAT_SIZE_8BIT, FALSE, FALSE);
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x40));
  EXPECT_FALSE(Hit(Cheat.wram_hits, 0x42)) << "unchanged bytes are not greater";
  // The search before did not update the copy, so this one compares with 0x7F again: 128 > 127
  // kept the bit, but as signed values -128 > 127 is false.
  MrvSearchForChange(&Cheat, CHEAT_CMP_GT, CHEAT_SIZE_8BIT, TRUE, FALSE);
  EXPECT_FALSE(Hit(Cheat.wram_hits, 0x40));

  // Signed 0xFF never equals the value 0xFF; unsigned it does.
  Memory.work_ram[0x50] = 0xFF;
  MrvStartCheatSearch(&Cheat);
  // A signed byte 0xFF is -1, while the value searched for stays 255.
  MrvSearchForValue(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_8BIT, 0xFF, TRUE, FALSE);
  EXPECT_FALSE(Hit(Cheat.wram_hits, 0x50));
  MrvStartCheatSearch(&Cheat);
  MrvSearchForValue(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_8BIT, 0xFF, FALSE, FALSE);
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x50));

  // 16-bit: the last offset is never examined and keeps its bit.
  MrvStartCheatSearch(&Cheat);
  // No 16-bit value equals 0x12345, so every offset that is examined drops out. At 0x1FFFF the
  // second byte would lie beyond the 0x20000 bytes of work RAM.
  MrvSearchForValue(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_16BIT, 0x12345, FALSE, FALSE);
  EXPECT_FALSE(Hit(Cheat.wram_hits, 0x1FFFE));
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x1FFFF));

  // 16-bit little-endian values.
  Memory.work_ram[0x60] = 0x34;
  Memory.work_ram[0x61] = 0x12;
  MrvStartCheatSearch(&Cheat);
  MrvSearchForValue(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_16BIT, 0x1234, FALSE, FALSE);
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x60));
  EXPECT_FALSE(Hit(Cheat.wram_hits, 0x61));
}

TEST_F(CheatList, SearchUpdateRefreshesOnlySurvivors) {
  MrvInitCheatData();
  Memory.work_ram[0x70] = 10;
  Memory.work_ram[0x71] = 10;
  MrvStartCheatSearch(&Cheat);
  Memory.work_ram[0x70] = 11;  // grows: stays, copy refreshed
  Memory.work_ram[0x71] = 9;   // shrinks: drops, copy kept
  // The last argument asks for the update. With it 0x70 is now compared with 11, so the equality
  // search below keeps it; against the old 10 it would drop.
  MrvSearchForChange(&Cheat, CHEAT_CMP_GT, CHEAT_SIZE_8BIT, FALSE, TRUE);
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x70));
  EXPECT_FALSE(Hit(Cheat.wram_hits, 0x71));
  EXPECT_EQ(Cheat.wram_copy[0x70], 11);
  EXPECT_EQ(Cheat.wram_copy[0x71], 10);
  MrvSearchForChange(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_8BIT, FALSE, FALSE);
  EXPECT_TRUE(Hit(Cheat.wram_hits, 0x70)) << "compared with the refreshed copy";
}

TEST_F(CheatList, SearchResultsArePrintedInOrder) {
  MrvInitCheatData();
  Memory.work_ram[0x123] = 0xAB;
  MrvStartCheatSearch(&Cheat);
  MrvSearchForValue(&Cheat, CHEAT_CMP_EQ, CHEAT_SIZE_8BIT, 0xAB, FALSE, FALSE);
  // Keep only the one candidate in work RAM; drop battery RAM and I-RAM.
  std::memset(Cheat.wram_hits, 0, sizeof Cheat.wram_hits);
  // Offset 0x123 is 291, which is word 9, bit 3 (9 * 32 + 3), the same layout that Hit reads.
  Cheat.wram_hits[0x123 >> 5] = 1u << (0x123 & 31);
  std::memset(Cheat.sram_hits, 0, sizeof Cheat.sram_hits);
  std::memset(Cheat.iram_hits, 0, sizeof Cheat.iram_hits);
  Cheat.iram_hits[0] = 1;
  // I-RAM is seen at 0x3000 of the register image. The byte is set after the search started, so
  // the 5c in the output is the current memory and not the search's copy.
  Memory.register_image[0x3000] = 0x5C;
  testing::internal::CaptureStdout();
  MrvOutputCheatSearchResults(&Cheat);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WRAM: 00123: ab\nIRAM: 00000: 5c\n");
}

}  // namespace
