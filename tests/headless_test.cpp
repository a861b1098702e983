// The headless host: pad scripts, the joypad port, frame buffers and the sample count.
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/host.h"
#include "frontend/host_files.h"
#include "gfx/gfx.h"
#include "tests/support/paths.h"
#include "tools/headless/headless.h"

namespace {

// An entry is a decimal frame number, a colon and button names joined by plus signs in any letter
// case. It holds until the next entry's frame, so frame 19 still reads what frame 10 set.
TEST(PadScriptTest, ParsesAndHolds) {
  headless::PadScript s;
  std::string error;
  ASSERT_TRUE(headless::ParsePadScript("0:none,10:a+Left,20:START+select,4294967295:R", &s, &error))
      << error;
  EXPECT_EQ(s.ButtonsAt(0), 0);
  EXPECT_EQ(s.ButtonsAt(9), 0);
  // A is 0x0080 and Left is 0x0200, which combine to 0x0280.
  EXPECT_EQ(s.ButtonsAt(10), 0x0280);
  EXPECT_EQ(s.ButtonsAt(19), 0x0280);
  EXPECT_EQ(s.ButtonsAt(20), 0x3000);
  // The largest 32-bit frame number is a valid start, and the frame just before it still holds the
  // entry from 20.
  EXPECT_EQ(s.ButtonsAt(4294967294u), 0x3000);
  EXPECT_EQ(s.ButtonsAt(4294967295u), 0x0010);

  ASSERT_TRUE(
      headless::ParsePadScript("5:B+Y+SELECT+START+UP+DOWN+LEFT+RIGHT+A+X+L+R", &s, &error));
  EXPECT_EQ(s.ButtonsAt(4), 0) << "nothing held before the first entry";
  // The twelve buttons fill bits 4 to 15, and the low four bits stay clear.
  EXPECT_EQ(s.ButtonsAt(5), 0xFFF0);

  // Frame numbers must rise strictly, so a repeated or a smaller one is refused. 4294967296 is one
  // past 32 bits, and "none" cannot be joined with a button.
  for (const char *bad : {"", "5", ":A", "1:", "1:A,", "-1:A", "1:A,1:B", "2:A,1:B", "1:AB",
                          "1:A++B", "1:none+A", "4294967296:A", "1 :A", "0x1:A"}) {
    SCOPED_TRACE(bad);
    // Cleared on each pass, so a message left by the previous bad script cannot satisfy the check
    // below.
    error.clear();
    EXPECT_FALSE(headless::ParsePadScript(bad, &s, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(HeadlessPortTest, JoypadsFollowTheirScripts) {
  // Scripts outlive a test, so it clears them at the start and again at the end.
  headless::ClearPadScripts();
  EXPECT_EQ(MrvReadJoypad(0), 0x80000000u) << "pad 1 is always connected";
  for (int pad = 1; pad < 5; pad++) EXPECT_EQ(MrvReadJoypad(pad), 0u);
  headless::PadScript s;
  std::string error;
  ASSERT_TRUE(headless::ParsePadScript("0:X", &s, &error));
  headless::SetPadScript(3, s);
  // The top bit marks a connected pad and X adds 0x40. The script starts at frame 0, so the result
  // does not depend on how many frames have run.
  EXPECT_EQ(MrvReadJoypad(3), 0x80000040u);
  EXPECT_EQ(MrvReadJoypad(2), 0u);
  EXPECT_EQ(MrvReadJoypad(5), 0u);
  EXPECT_EQ(MrvReadJoypad(-1), 0u);
  headless::ClearPadScripts();
  EXPECT_EQ(MrvReadJoypad(3), 0u);
}

TEST(HeadlessPortTest, DisplayBuffers) {
  MrvInitDisplay();
  ASSERT_NE(GFX.main_screen, nullptr);
  ASSERT_NE(GFX.sub_screen, nullptr);
  ASSERT_NE(GFX.main_depth, nullptr);
  ASSERT_NE(GFX.sub_screen_depth, nullptr);
  // The pitch counts bytes: 1024 bytes are 512 pixels of 16 bits, so row 1 starts at index 512.
  EXPECT_EQ(GFX.pitch, 1024u);
  EXPECT_EQ(GFX.main_screen[512 * 478 - 1], 0);
  // The whole depth buffer at a full row spacing per line is addressable (checked by ASan).
  GFX.main_depth[1024 * 480 - 1] = 1;
  GFX.sub_screen_depth[1024 * 480 - 1] = 1;

  // A frame handed over is copied out at its own size, clamped to the buffer.
  GFX.real_pitch = GFX.pitch;
  GFX.main_screen[0] = 0x1234;
  GFX.main_screen[512 + 255] = 0xBEEF;
  // The counter may already hold frames from earlier tests, so the check compares the difference.
  uint32 drawn = headless::FramesDrawn();
  MrvDeinitUpdate(256, 224, TRUE);
  EXPECT_EQ(headless::FramesDrawn(), drawn + 1);
  const headless::Frame &f = headless::LastFrame();
  EXPECT_EQ(f.width, 256);
  EXPECT_EQ(f.height, 224);
  ASSERT_EQ(f.pixels.size(), 256u * 224u);
  EXPECT_EQ(f.pixels[0], 0x1234);
  // Row 1, column 255 moves from index 767 in the 512-pixel rows to 511 in the copy, whose rows
  // are packed at the frame's own width.
  EXPECT_EQ(f.pixels[256 + 255], 0xBEEF);
  MrvDeinitUpdate(4096, 4096, TRUE);
  EXPECT_EQ(headless::LastFrame().width, 512);
  EXPECT_EQ(headless::LastFrame().height, 478);

  MrvExit();
  EXPECT_EQ(GFX.main_depth, nullptr);
  EXPECT_EQ(GFX.sub_screen_depth, nullptr);
}

TEST(HeadlessPortTest, MessagesAreKept) {
  testing::internal::CaptureStderr();
  MrvMessage(3, 0, "hello");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "hello\n");
  // Calling back() on an empty container is undefined, so this has to stop the test.
  ASSERT_FALSE(headless::Messages().empty());
  EXPECT_EQ(headless::Messages().back(), "hello");
}

class HeadlessRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cart_ = mrvtest::BuiltPath("demo.sfc");
    if (!mrvtest::FileExists(cart_)) GTEST_SKIP() << "demo.sfc not built (cc65 missing)";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/mirvak-headless-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    MrvSetSnapshotDirectoryOverride(dir_.c_str());
  }
  void TearDown() override {
    // Unloading comes first, while the override still points at the temporary directory, so
    // anything saved then stays out of the user's own directory.
    headless::Unload();
    MrvSetSnapshotDirectoryOverride(nullptr);
    // TearDown also runs after a skipped SetUp, when no directory was made.
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
  }
  std::string cart_, dir_;
};

TEST_F(HeadlessRunTest, FramesAndSampleCount) {
  struct Case {
    int32 rate;
    bool stereo;
    uint32 frames;
    uint64 expected;  // floor(frames x rate x 16667 / 10^6)
  };
  // Seven frames at 8000 Hz give 933.352, so 933. Rounding each frame down to 133 would give 931,
  // so the fraction must carry over between frames.
  const Case cases[] = {
      {32000, true, 3, 1600}, {44100, true, 1, 735}, {8000, false, 7, 933}, {48000, true, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    headless::SetSoundOutput(c.rate, c.stereo);
    headless::KeepSamples(true);
    headless::ResetDefaults();
    std::string error;
    ASSERT_TRUE(headless::LoadCartridge(cart_, &error)) << error;
    EXPECT_TRUE(headless::Loaded());
    headless::RunFrames(c.frames);
    // The count is compared exactly, so it has to restart for each case.
    EXPECT_EQ(headless::FramesRun(), c.frames);
    EXPECT_EQ(Settings.frame_time, 16667u);
    EXPECT_EQ(headless::SampleFramesMixed(), c.expected);
    // Stereo stores two values per sample frame: 1600 frames give 3200 values.
    EXPECT_EQ(headless::Samples().size(), c.expected * (c.stereo ? 2 : 1));
    EXPECT_EQ(headless::FramesDrawn(), c.frames) << "every frame is drawn";
    if (c.frames > 0) {
      EXPECT_EQ(headless::LastFrame().width, 256);
      EXPECT_EQ(headless::LastFrame().height, 224);
    }
  }
  headless::KeepSamples(false);
  headless::Unload();
  EXPECT_FALSE(headless::Loaded());
}

TEST_F(HeadlessRunTest, FailedLoadLeavesNothingLoaded) {
  std::string error;
  ASSERT_TRUE(headless::LoadCartridge(cart_, &error)) << error;
  // A cartridge is still loaded here, so the failed load must also release that one and its
  // display buffers.
  EXPECT_FALSE(headless::LoadCartridge(dir_ + "/missing.sfc", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(headless::Loaded());
  EXPECT_EQ(GFX.main_depth, nullptr);
  headless::RunFrames(5);  // nothing to run
  EXPECT_EQ(headless::FramesRun(), 0u);
  // A later start works as the first did.
  ASSERT_TRUE(headless::LoadCartridge(cart_, &error)) << error;
  headless::RunFrames(2);
  EXPECT_EQ(headless::FramesDrawn(), 2u);
}

}  // namespace
