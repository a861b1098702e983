// A recursive lock: the owning thread may take it again; every Lock needs its Unlock.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "kit/OS.h"

class BLocker {
 public:
  explicit BLocker(const char *name = nullptr) : name_(name) {}
  BLocker(const BLocker &) = delete;
  BLocker &operator=(const BLocker &) = delete;

  bool Lock() {
    m_.lock();
    Acquired();
    return true;
  }
  // B_OK, or B_TIMED_OUT when the lock could not be had within the timeout.
  status_t LockWithTimeout(bigtime_t timeout) {
    if (!m_.try_lock_for(std::chrono::microseconds(timeout > 0 ? timeout : 0))) return B_TIMED_OUT;
    Acquired();
    return B_OK;
  }
  void Unlock() {
    if (--count_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    m_.unlock();
  }
  bool IsLocked() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  int32_t CountLocks() const { return IsLocked() ? count_ : 0; }
  const char *Name() const { return name_; }

 private:
  void Acquired() {
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++count_;
  }
  std::recursive_timed_mutex m_;
  std::atomic<std::thread::id> owner_{};
  int32_t count_ = 0;  // only touched by the owner
  const char *name_;
};

// Holds a lock for a scope.
class BAutolock {
 public:
  explicit BAutolock(BLocker &l) : l_(l) { l_.Lock(); }
  ~BAutolock() { l_.Unlock(); }
  bool IsLocked() const { return true; }

 private:
  BLocker &l_;
};
