// The keyboard into a running game, offscreen: a held arrow key reaches our demo cartridge
// through the key filter, the key thread, the event pass and MrvReadJoypad, and the star moves;
// F1 and F6 reach the window's saved-state slots once per press.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <cstring>
#include <memory>

#include "core/memmap.h"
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
    rom_ = mrvtest::BuiltPath("demo.sfc");
    ASSERT_TRUE(mrvtest::FileExists(rom_)) << "the demo cartridge is built with the tests: " << rom_;
    config_ = mrvtest::UseTempSettingsDirectory();
    mrvtest::Host().Reset();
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
  // The demo keeps the star's x at $7E:0004, between frames.
  int StarX() {
    main_locker.Lock();
    const int x = Memory.work_ram[4] | Memory.work_ram[5] << 8;
    main_locker.Unlock();
    return x;
  }
  void RunFrames(uint64_t n) {
    const uint64_t end = win_->FramesPresented() + n;
    ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win_->FramesPresented() >= end; }));
  }
  std::string rom_, config_;
  std::unique_ptr<mrv_app> app_;
  mrv_main_window *win_ = nullptr;
};

}  // namespace

TEST_F(InputWindow, ArrowKeysMoveTheStarAndFunctionKeysSaveAndLoad) {
  win_->Show();
  win_->Activate();
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win_->IsActive(); }));
  ASSERT_TRUE(win_->start_mrv(entry_ref(rom_)));
  ASSERT_TRUE(mrvtest::RunGuiUntil([&] { return win_->Running(); }));
  RunFrames(30);
  const int idle = StarX();
  RunFrames(20);
  ASSERT_EQ(StarX(), idle) << "the star stands still without input";

  // Right arrow by its X11 key code (evdev 106 + 8): BeOS key 99, pad 0's Right by default.
  Key(QEvent::KeyPress, Qt::Key_Right, 114);
  ASSERT_TRUE(mrvtest::RunGuiUntil([] { return input_table[99].value.load() != 0; }));
  RunFrames(20);
  Key(QEvent::KeyRelease, Qt::Key_Right, 114);
  ASSERT_TRUE(mrvtest::RunGuiUntil([] { return input_table[99].value.load() == 0; }));
  RunFrames(5);
  const int walked = StarX();
  ASSERT_GT(walked, idle);
  RunFrames(10);
  ASSERT_EQ(StarX(), walked) << "released: the star stops";

  // F1 (evdev 59) held for a while saves slot 0 once, on the emulation thread in its frame loop.
  // The event pass reads the hook under the main lock.
  main_locker.Lock();
  saved_hook = mrv_states_hook;
  mrv_states_hook = CountingStates;
  main_locker.Unlock();
  const std::string slot0 = config_ + "/mirvak/snapshots/demo.000";
  Key(QEvent::KeyPress, Qt::Key_F1, 67);
  RunFrames(20);
  Key(QEvent::KeyRelease, Qt::Key_F1, 67);
  RunFrames(2);
  EXPECT_EQ(saves.load(), 1);
  EXPECT_EQ(loads.load(), 0);
  EXPECT_TRUE(mrvtest::FileExists(slot0));
  // Back left (evdev 105 + 8, BeOS key 97), then F6 (evdev 64) loads the slot: the star is back
  // where it was saved. Left, because a loaded machine skips drawing frames and the star may
  // already stand at its right end.
  Key(QEvent::KeyPress, Qt::Key_Left, 113);
  ASSERT_TRUE(mrvtest::RunGuiUntil([] { return input_table[97].value.load() != 0; }));
  RunFrames(20);
  Key(QEvent::KeyRelease, Qt::Key_Left, 113);
  ASSERT_TRUE(mrvtest::RunGuiUntil([] { return input_table[97].value.load() == 0; }));
  RunFrames(5);
  ASSERT_NE(StarX(), walked);
  Key(QEvent::KeyPress, Qt::Key_F6, 72);
  RunFrames(10);
  Key(QEvent::KeyRelease, Qt::Key_F6, 72);
  RunFrames(5);
  EXPECT_EQ(saves.load(), 1);
  EXPECT_EQ(loads.load(), 1);
  EXPECT_EQ(StarX(), walked);
  main_locker.Lock();
  mrv_states_hook = saved_hook;
  main_locker.Unlock();
}
