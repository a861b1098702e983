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
    waiters_.fetch_add(1);
    m_.lock();
    waiters_.fetch_sub(1);
    Acquired();
    return true;
  }
  // B_OK, or B_TIMED_OUT when the lock could not be had within the timeout.
  status_t LockWithTimeout(bigtime_t timeout) {
    waiters_.fetch_add(1);
    // Timed by polling try_lock: the timed pthread call of a timed mutex is not seen by GCC 12's
    // thread sanitizer, which then reports the unlock.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(timeout > 0 ? timeout : 0);
    bool got = m_.try_lock();
    while (!got && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      got = m_.try_lock();
    }
    waiters_.fetch_sub(1);
    if (!got) return B_TIMED_OUT;
    Acquired();
    return B_OK;
  }
  // A thread that lets go of the lock while others wait gives them a turn before it can take it
  // again: the emulation thread releases and retakes it once a frame, and the mutex alone is
  // not fair, so the window thread could wait for seconds.
  void Unlock() {
    if (--count_ != 0) {
      m_.unlock();
      return;
    }
    const std::thread::id self = std::this_thread::get_id();
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    last_owner_.store(self);
    m_.unlock();
    // Bounded: a waiter that is slow to wake costs this thread at most a millisecond.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (waiters_.load() > 0 && last_owner_.load() == self && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
  bool IsLocked() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
  int32_t CountLocks() const { return IsLocked() ? count_ : 0; }
  const char *Name() const { return name_; }

 private:
  void Acquired() {
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    last_owner_.store(std::this_thread::get_id());
    ++count_;
  }
  std::recursive_mutex m_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<std::thread::id> last_owner_{};
  std::atomic<int32_t> waiters_{0};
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
