// The cheat calls the core makes: the list, the per-frame application and the code decoders.
#include <gtest/gtest.h>

#include <cstring>

#include "chips/dsp1.h"
#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "state/cheats.h"
#include "tests/support/cpu_harness.h"

namespace {

// Checks the cheat list and the code decoders by their results and their effect on flat CPU
// memory. The fixture empties the global Cheat list and swaps the DSP port functions for a write
// log and a fixed read of 0x77, so an access through the bus can be told from a direct patch.
// TearDown restores those functions, which are globals too. The decoder tests need no fixture, as
// they look only at return values and output arguments.
std::vector<std::pair<uint16, uint8>> g_writes;
void LogSet(uint8 byte, uint16 address) { g_writes.push_back({address, byte}); }
uint8 ReadNothing(uint16) { return 0x77; }

class CheatSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    Cheat.count = 0;
    Settings.apply_cheats = 1;
    g_writes.clear();
    set_ = SetDSP;
    get_ = GetDSP;
    SetDSP = LogSet;
    GetDSP = ReadNothing;
  }
  void TearDown() override {
    SetDSP = set_;
    GetDSP = get_;
    Cheat.count = 0;
  }
  mrvtest::FlatCpu cpu;
  void (*set_)(uint8, uint16) = nullptr;
  uint8 (*get_)(uint16) = nullptr;
};

TEST_F(CheatSeam, AddAppendsEnabledEntriesUpToTheLimit) {
  cpu.at(0x7E0100) = 0x42;
  CPU.cycles = 0;
  // The second argument asks for the current byte to be captured at once; without it, prior_valid
  // stays false until the cheat is applied.
  MrvAddCheat(FALSE, TRUE, 0x7E0100, 0x99);
  ASSERT_EQ(Cheat.count, 1u);
  EXPECT_TRUE(Cheat.entries[0].enabled) << "the first argument is not used";
  EXPECT_TRUE(Cheat.entries[0].prior_valid);
  EXPECT_EQ(Cheat.entries[0].prior_value, 0x42);
  EXPECT_EQ(CPU.cycles, 8) << "the capture goes through the bus";
  MrvAddCheat(TRUE, FALSE, 0x7E0101, 0x01);
  EXPECT_FALSE(Cheat.entries[1].prior_valid);
  // The list holds 75 entries, so indices 2 to 74 are stored and the last five calls are dropped.
  for (int i = 2; i < 80; i++) MrvAddCheat(TRUE, FALSE, 0x7E0000 + i, 0);
  EXPECT_EQ(Cheat.count, 75u);
  EXPECT_EQ(Cheat.entries[74].address, 0x7E0000u + 74);
}

TEST_F(CheatSeam, ApplyPatchesThroughTheReadMap) {
  cpu.at(0x008000) = 0x11;
  // The maps are indexed by 4 KB block: $008000 >> 12 is $008, and $306123 >> 12 is $306.
  Memory.write_map[0x008] = MAPCODE_NONE;  // write-protected ROM: the patch still lands
  Memory.read_map[0x306] = MAPCODE_DSP;
  Memory.write_map[0x306] = MAPCODE_DSP;
  MrvAddCheat(TRUE, FALSE, 0x008000, 0xAA);
  MrvAddCheat(TRUE, FALSE, 0x306123, 0xBB);
  MrvAddCheat(TRUE, FALSE, 0x7E0200, 0xCC);
  Cheat.entries[2].enabled = FALSE;

  Settings.apply_cheats = 0;
  MrvApplyCheats();
  EXPECT_EQ(cpu.at(0x008000), 0x11);
  EXPECT_FALSE(Cheat.entries[0].prior_valid);

  Settings.apply_cheats = 1;
  MrvApplyCheats();
  EXPECT_EQ(cpu.at(0x008000), 0xAA);
  EXPECT_TRUE(Cheat.entries[0].prior_valid);
  EXPECT_EQ(Cheat.entries[0].prior_value, 0x11);
  ASSERT_EQ(g_writes.size(), 1u) << "a register block goes through the bus";
  EXPECT_EQ(g_writes[0].first, 0x6123);
  EXPECT_EQ(g_writes[0].second, 0xBB);
  // The prior value of a register block is read through the bus as well, here from ReadNothing.
  EXPECT_EQ(Cheat.entries[1].prior_value, 0x77);
  EXPECT_EQ(cpu.at(0x7E0200), 0x00) << "disabled entries are not written";

  cpu.at(0x008000) = 0x22;  // the game changes it; the next frame forces it again
  MrvApplyCheats();
  EXPECT_EQ(cpu.at(0x008000), 0xAA);
  EXPECT_EQ(Cheat.entries[0].prior_value, 0x11) << "captured once";
}

TEST_F(CheatSeam, LoadFileEmptiesTheList) {
  MrvAddCheat(TRUE, FALSE, 0, 0);
  // The list is emptied even when the file cannot be opened.
  EXPECT_FALSE(MrvLoadCheatFile("/nonexistent/x.cht"));
  EXPECT_EQ(Cheat.count, 0u);
  MrvInitCheatData();
  EXPECT_EQ(Cheat.io_ram, Memory.register_image);
}

TEST(CheatDecoders, GameGenie) {
  // Both start at 1, so the zeros expected from the all-D code must have been written.
  uint32 a = 1;
  uint8 b = 1;
  EXPECT_EQ(MrvGameGenieToRaw("DDDD-DDDD", a, b), nullptr);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(MrvGameGenieToRaw("EEEE-EEEE", a, b), nullptr);
  EXPECT_EQ(a, 0xFFFFFFu);
  EXPECT_EQ(b, 0xFF);
  EXPECT_EQ(MrvGameGenieToRaw("DF47-0915", a, b), nullptr);
  EXPECT_EQ(a, 0x192D35u);
  EXPECT_EQ(b, 0x01);
  // Cleared so that the earlier result cannot pass for the lower-case one.
  a = 0;
  EXPECT_EQ(MrvGameGenieToRaw("df47-0915", a, b), nullptr);
  EXPECT_EQ(a, 0x192D35u);
  for (const char *bad : {"DF47 0915", "DF47-091", "DF47-09G5", ""})
    EXPECT_STREQ(MrvGameGenieToRaw(bad, a, b),
                 "Invalid Game Genie(tm) code - should be 'xxxx-xxxx'.")
        << bad;
}

TEST(CheatDecoders, ProActionReplayAndGoldFinger) {
  uint32 a = 0;
  uint8 b = 0;
  // Six address digits come first, then two for the byte.
  EXPECT_EQ(MrvProActionReplayToRaw("7E0DBE63", a, b), nullptr);
  EXPECT_EQ(a, 0x7E0DBEu);
  EXPECT_EQ(b, 0x63);
  for (const char *bad : {"7E0DBE6", "7E0DBE6Z"})
    EXPECT_STREQ(MrvProActionReplayToRaw(bad, a, b),
                 "Invalid Pro Action Replay code - should be 8 hex digits in length.")
        << bad;

  bool8 sram = 0;
  uint8 n = 0, bytes[3] = {};
  // Five address digits, then up to three bytes; a final digit of 1 selects SRAM.
  EXPECT_EQ(MrvGoldFingerToRaw("12345AABBCC001", a, sram, n, bytes), nullptr);
  EXPECT_EQ(a, 0x12345u);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(bytes[2], 0xCC);
  EXPECT_TRUE(sram);
  // ZZ ends the byte list, so n is 1 although CC follows.
  EXPECT_EQ(MrvGoldFingerToRaw("12345AAZZCC000", a, sram, n, bytes), nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(sram);
  EXPECT_STREQ(MrvGoldFingerToRaw("12345", a, sram, n, bytes),
               "Invalid Gold Finger code should be 14 hex digits in length.");
  // The length is right but the address is not hex, which gets the shorter message.
  EXPECT_STREQ(MrvGoldFingerToRaw("ZZZZZAABBCC000", a, sram, n, bytes),
               "Invalid Gold Finger code.");
}

}  // namespace
