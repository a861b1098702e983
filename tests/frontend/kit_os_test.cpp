/*
 * Exercises the kit's threads, semaphores and BLocker with real concurrency and short waits. A
 * thread is spawned at rest, started by resume_thread and collected by wait_for_thread;
 * kill_thread wakes one that sleeps but has to wait for one that does not. Atomic flags tell a
 * test when its thread has reached the point of interest. Times are in microseconds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "kit/Locker.h"
#include "kit/OS.h"

namespace {
std::atomic<int> g_runs{0};
// Reads its argument through the pointer, so the caller's variable has to live until the thread
// has been waited for.
int32_t Adder(void *data) {
  g_runs++;
  return *static_cast<int32_t *>(data) + 1;
}
std::atomic<bool> g_slept_in{false};
// Never returns by itself; a kill has to end it from within snooze. The flag is set first, so the
// test knows the thread has started.
int32_t Sleeper(void *) {
  g_slept_in = true;
  for (;;) snooze(10'000'000);
}
}  // namespace

TEST(KitThreads, StartOnResumeAndJoinWithResult) {
  int32_t arg = 41;
  g_runs = 0;
  thread_id t = spawn_thread(Adder, "adder", B_NORMAL_PRIORITY, &arg);
  ASSERT_GT(t, 0);
  // Gives a thread that started too early 20 ms to give itself away.
  snooze(20'000);
  EXPECT_EQ(g_runs.load(), 0) << "a spawned thread waits for resume_thread";
  ASSERT_EQ(resume_thread(t), B_OK);
  status_t result = 0;
  ASSERT_EQ(wait_for_thread(t, &result), B_OK);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(wait_for_thread(t, &result), B_OK) << "a finished thread answers at once";
  EXPECT_EQ(result, 42);
  EXPECT_EQ(wait_for_thread(9999, &result), B_BAD_THREAD_ID);
}

TEST(KitThreads, KilledSleeperWakesAndEnds) {
  g_slept_in = false;
  thread_id t = spawn_thread(Sleeper, "FrameTimer", B_NORMAL_PRIORITY, nullptr);
  resume_thread(t);
  while (!g_slept_in) snooze(1000);
  bigtime_t start = system_time();
  ASSERT_EQ(kill_thread(t), B_OK);
  // Half of the ten-second sleep: enough room for a slow machine, yet too short for a sleep that
  // ran to its end.
  EXPECT_LT(system_time() - start, 5'000'000) << "kill must not wait out the ten-second sleep";
  status_t r;
  EXPECT_EQ(wait_for_thread(t, &r), B_OK);
  EXPECT_EQ(r, B_INTERRUPTED);
}

// Relaxed, so that the flags order nothing between the threads: what the sanitizer then sees
// ordered is the kit's own doing.
std::atomic<bool> g_spinning{false}, g_go{false};
int32_t Spinner(void *) {
  g_spinning.store(true, std::memory_order_relaxed);
  while (!g_go.load(std::memory_order_relaxed)) {
  }
  return 7;
}

TEST(KitThreads, KilledByAnotherThreadWhileItRuns) {
  g_spinning = false;
  g_go = false;
  thread_id t = spawn_thread(Spinner, "spinner", B_NORMAL_PRIORITY, nullptr);
  ASSERT_EQ(resume_thread(t), B_OK);
  while (!g_spinning.load(std::memory_order_relaxed)) std::this_thread::yield();
  // The kill waits for the thread, which only a third thread can let go.
  std::atomic<status_t> killed{B_ERROR};
  std::thread killer([&] { killed = kill_thread(t); });
  // Gives the kill time to get under way while the thread still spins. The result does not depend
  // on it, only how likely the overlap is.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  g_go.store(true, std::memory_order_relaxed);
  killer.join();
  EXPECT_EQ(killed.load(), B_OK);
  status_t r = 0;
  EXPECT_EQ(wait_for_thread(t, &r), B_OK);
  EXPECT_EQ(r, 7) << "a thread that never sleeps or asks runs to its own end";
}

// Ends at once, so its name disappears soon after it is resumed.
int32_t Quick(void *) { return 0; }

TEST(KitThreads, AThreadIsFoundByNameUntilItEnds) {
  thread_id t = spawn_thread(Quick, "found by name", B_NORMAL_PRIORITY, nullptr);
  EXPECT_EQ(find_thread("found by name"), t);
  resume_thread(t);
  // Asked again and again while it ends: no wait_for_thread orders the two threads.
  const bigtime_t end = system_time() + 30'000'000;
  // The limit of 30 seconds turns a name that never goes away into a failed check instead of a
  // hang.
  while (find_thread("found by name") == t && system_time() < end) {
  }
  EXPECT_EQ(find_thread("found by name"), B_NAME_NOT_FOUND);
  // The id still works after the name has gone, and a null result pointer is accepted.
  EXPECT_EQ(wait_for_thread(t, nullptr), B_OK);
}

TEST(KitThreads, SemaphoreCountsAndTimesOut) {
  sem_id s = create_sem(1, "wait");
  EXPECT_EQ(acquire_sem(s), B_OK);
  // The first acquire took the count from 1 to 0, so this one gives up after 2 ms. The release
  // below brings it back to 1 and the same call succeeds.
  EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 2000), B_TIMED_OUT);
  EXPECT_EQ(release_sem(s), B_OK);
  EXPECT_EQ(acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 2000), B_OK);
  EXPECT_EQ(delete_sem(s), B_OK);
  EXPECT_EQ(acquire_sem(s), B_BAD_SEM_ID);
}

TEST(KitLocker, RecursiveForItsOwnerOnly) {
  BLocker lock("main_locker");
  ASSERT_TRUE(lock.Lock());
  ASSERT_TRUE(lock.Lock());
  EXPECT_EQ(lock.CountLocks(), 2);
  std::atomic<status_t> other{B_OK};
  std::thread t([&] { other = lock.LockWithTimeout(1000); });
  t.join();
  EXPECT_EQ(other.load(), B_TIMED_OUT);
  // Two locks need two unlocks: the first lowers the count to 1 and the lock stays held.
  lock.Unlock();
  EXPECT_TRUE(lock.IsLocked());
  lock.Unlock();
  EXPECT_FALSE(lock.IsLocked());
  // Must be another thread, since the owner could always take the lock again. It unlocks only if
  // it got the lock.
  std::thread t2([&] {
    other = lock.LockWithTimeout(100000);
    if (other == B_OK) lock.Unlock();
  });
  t2.join();
  EXPECT_EQ(other.load(), B_OK);
}

TEST(KitLocker, AWaiterGetsTheLockBeforeTheHolderRetakesItMuchLater) {
  BLocker lock("main_locker");
  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::thread busy([&] {
    // Like the emulation loop: hold the lock for a whole pass, let go, take it again at once.
    while (!stop) {
      lock.Lock();
      passes++;
      // Spins for 300 microseconds without sleeping, so the lock is free only for the instant
      // between Unlock and the next Lock.
      for (bigtime_t end = system_time() + 300; system_time() < end;) {
      }
      lock.Unlock();
    }
  });
  while (passes == 0) snooze(100);
  int worst = 0;
  for (int i = 0; i < 10; i++) {
    const int before = passes;
    lock.Lock();
    // passes rises only under the lock, so it stands still while it is read here. The difference
    // is how often the busy thread got in first.
    worst = std::max(worst, passes - before);
    lock.Unlock();
  }
  stop = true;
  busy.join();
  // 100 passes of 300 microseconds are about 30 ms of waiting, a loose bound that still catches a
  // waiter being starved.
  EXPECT_LE(worst, 100) << "passes the holder made while another thread waited";
}
