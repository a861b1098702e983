// Driving the real front end in a test: a private settings directory, and running the GUI loop
// until a condition holds. Header only: the shared support library does not link Qt.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/rom_builder.h"

namespace mrvtest {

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
