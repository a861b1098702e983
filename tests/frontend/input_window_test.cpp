// The keyboard into a running game, offscreen: a held arrow key reaches the cartridge through the
// key filter, the key thread, the event pass and MrvReadJoypad, and the character walks; F1 and
// F6 reach the window's saved-state slots once per press.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "frontend/mrv_app.h"
#include "frontend/mrv_input.h"
#include "frontend/mrv_main_window.h"
#include "tests/support/frontend_app.h"
#include "tests/support/paths.h"

namespace {

// Counts the slot commands of the event pass and hands them on to the window.
std::atomic<int> saves{0}, loads{0};
void (*saved_hook)(int32_t, bool) = nullptr;
void CountingStates(int32_t slot, bool save) {
  if (slot == 0) (save ? saves : loads)++;
  saved_hook(slot, save);
}

class InputWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    rom_ = mrvtest::TestDataPath("workloads/lorom-template/lorom-template.sfc");
    if (!mrvtest::FileExists(rom_)) GTEST_SKIP() << "test cartridge absent: " << rom_;
    config_ = mrvtest::UseTempSettingsDirectory();
    app_ = std::make_unique<mrv_app>();
    win_ = app_->main_window;
    ASSERT_NE(win_, nullptr);
  }
  void TearDown() override {
    if (saved_hook) mrv_states_hook = saved_hook;
    if (app_) {
      delete app_->main_window;
      app_.reset();
    }
  }
  void Key(QEvent::Type type, int qt_key, uint32_t scan) {
    QKeyEvent e(type, qt_key, Qt::NoModifier, scan, 0, 0);
    QCoreApplication::sendEvent(win_->Widget(), &e);
  }
  // The picture as last shown: a whole frame, doubled, below the menu bar.
  std::vector<uint8_t> Frame() { return win_->PresentedPicture().bytes; }
  void RunFrames(uint64_t n) {
    const uint64_t end = win_->FramesPresented() + n;
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win_->FramesPresented() >= end; }));
  }
  std::string rom_, config_;
  std::unique_ptr<mrv_app> app_;
  mrv_main_window *win_ = nullptr;
};

}  // namespace

TEST_F(InputWindow, ArrowKeysWalkAndFunctionKeysSaveAndLoad) {
  win_->Show();
  win_->Activate();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win_->IsActive(); }));
  ASSERT_TRUE(win_->start_mrv(entry_ref(rom_)));
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win_->Running(); }));
  // The cartridge's information line stays on the picture for 120 frames.
  RunFrames(150);
  const std::vector<uint8_t> idle = Frame();
  RunFrames(20);
  ASSERT_EQ(Frame(), idle) << "the title stands still without input";

  // Right arrow by its X11 key code (evdev 106 + 8): BeOS key 99, pad 0's Right by default.
  Key(QEvent::KeyPress, Qt::Key_Right, 114);
  ASSERT_TRUE(mrvtest::RunGuiUntil([] { return input_table[99].value.load() != 0; }));
  RunFrames(40);
  Key(QEvent::KeyRelease, Qt::Key_Right, 114);
  ASSERT_TRUE(mrvtest::RunGuiUntil([] { return input_table[99].value.load() == 0; }));
  RunFrames(30);
  const std::vector<uint8_t> walked = Frame();
  ASSERT_NE(walked, idle);
  // Only the character's rows changed: the ground and the sky above it did not.
  const BDirectWindow::Picture pic = win_->PresentedPicture();
  const int top = win_->MenuBarHeight() + 1;
  ASSERT_EQ(walked.size(), idle.size());
  int first = -1, last = -1;
  for (int r = 0; r < pic.height; r++)
    if (std::memcmp(&walked[size_t(r) * pic.bytes_per_row], &idle[size_t(r) * pic.bytes_per_row],
                    size_t(pic.bytes_per_row)) != 0) {
      if (first < 0) first = (r - top) / 2;  // console rows
      last = (r - top) / 2;
    }
  EXPECT_GT(first, 100) << "rows " << first << "-" << last;
  EXPECT_LT(last, 190) << "rows " << first << "-" << last;

  // F1 (evdev 59) held for a while saves slot 0 once, on the emulation thread in its frame loop.
  saved_hook = mrv_states_hook;
  mrv_states_hook = CountingStates;
  const std::string slot0 = config_ + "/mirvak/snapshots/lorom-template.000";
  Key(QEvent::KeyPress, Qt::Key_F1, 67);
  RunFrames(20);
  Key(QEvent::KeyRelease, Qt::Key_F1, 67);
  RunFrames(2);
  EXPECT_EQ(saves.load(), 1);
  EXPECT_EQ(loads.load(), 0);
  const bool saved = mrvtest::FileExists(slot0);
  // Walk on, then F6 (evdev 64) loads the slot: once the message has gone the character stands
  // where it was saved.
  Key(QEvent::KeyPress, Qt::Key_Right, 114);
  RunFrames(30);
  Key(QEvent::KeyRelease, Qt::Key_Right, 114);
  RunFrames(30);
  ASSERT_NE(Frame(), walked);
  Key(QEvent::KeyPress, Qt::Key_F6, 72);
  RunFrames(10);
  Key(QEvent::KeyRelease, Qt::Key_F6, 72);
  EXPECT_EQ(saves.load(), 1);
  EXPECT_EQ(loads.load(), 1);
  if (!saved) {
    std::cout << "note: no saved-state file was written (saved states not linked in); the load is "
                 "not compared\n";
  } else {
    RunFrames(130);
    EXPECT_EQ(Frame(), walked);
  }
  mrv_states_hook = saved_hook;
}
