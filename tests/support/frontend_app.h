// Driving the real front end in a test: a private settings directory, a stand-in desktop for the
// kit (its screen modes, the frame buffers' format and visible parts, what was shown), and
// running the GUI loop until a condition holds. Header only: the shared support library does
// not link Qt.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/KitHost.h"
#include "tests/support/rom_builder.h"

namespace mrvtest {

// The desktop a test runs on. Host() installs it on first use and it stays for the process;
// Reset() puts back the kit's own modes, 32-bit frame buffers and whole visible windows.
class TestHost : public KitHost {
 public:
  std::vector<display_mode> Modes() override {
    std::lock_guard<std::mutex> hold(mutex_);
    return modes_;
  }
  color_space SurfaceSpace() override {
    std::lock_guard<std::mutex> hold(mutex_);
    return space_;
  }
  std::vector<clipping_rect> VisibleRects(const BDirectWindow *, int32_t, int32_t) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return rects_;
  }
  void Presented(const BDirectWindow *window, const KitPicture &picture) override {
    std::lock_guard<std::mutex> hold(mutex_);
    shown_[window] = picture;
  }
  void SoundPlayersOpen(int open) override {
    std::lock_guard<std::mutex> hold(mutex_);
    open_ = open;
    if (open > max_open_) max_open_ = open;
  }

  // The screen's modes from now on (the current one first); empty: the kit's own.
  void SetModes(const std::vector<display_mode> &modes) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      modes_ = modes;
    }
    kit_set_host(this);
  }
  // The colour space of frame buffers made from now on.
  void SetSurfaceSpace(color_space space) {
    std::lock_guard<std::mutex> hold(mutex_);
    space_ = space;
  }
  // The visible parts of a window (empty: all of it); the window reconnects at once.
  void SetVisibleRects(BDirectWindow *window, const std::vector<clipping_rect> &rects) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      rects_ = rects;
    }
    kit_visible_region_changed(window);
  }
  void Reset() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      modes_.clear();
      rects_.clear();
      space_ = B_RGB32;
      shown_.clear();
    }
    kit_set_host(this);
  }
  // What the window showed last.
  KitPicture Shown(const BDirectWindow *window) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = shown_.find(window);
    return it == shown_.end() ? KitPicture() : it->second;
  }
  int OpenPlayers() {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_;
  }
  int MaxOpenPlayers() {
    std::lock_guard<std::mutex> hold(mutex_);
    return max_open_;
  }

 private:
  std::mutex mutex_;
  std::vector<display_mode> modes_;
  std::vector<clipping_rect> rects_;
  color_space space_ = B_RGB32;
  std::map<const BDirectWindow *, KitPicture> shown_;
  int open_ = 0, max_open_ = 0;
};

inline TestHost &Host() {
  static TestHost *host = [] {
    auto *h = new TestHost;
    kit_set_host(h);
    return h;
  }();
  return *host;
}

// Points the settings directory (XDG_CONFIG_HOME) at a fresh temporary directory and returns it.
inline std::string UseTempSettingsDirectory() {
  std::string dir = MakeTempDir();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  return dir;
}

// Runs the GUI loop until cond holds or timeout_ms passes; the final value of cond. The limit
// only ends a test that went wrong: nothing is asserted about how long anything took.
inline bool RunGuiUntil(const std::function<bool()> &cond, int timeout_ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return cond();
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void RunGuiFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  RunGuiUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

}  // namespace mrvtest
