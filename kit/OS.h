// Kernel services in the BeOS shape the front end is written against: threads, sleeping,
// the microsecond clock and counting semaphores, over the C++ standard library.
#pragma once

#include <cstdint>

typedef int32_t status_t;
typedef int64_t bigtime_t;
typedef int32_t thread_id;
typedef int32_t sem_id;
typedef int32_t (*thread_func)(void *);

enum : status_t {
  B_OK = 0,
  B_ERROR = -1,
  B_NO_MEMORY = -2147483647 - 1,
  B_BAD_VALUE = -2147483647 + 4,
  B_TIMED_OUT = -2147483647 + 8,
  B_INTERRUPTED = -2147483647 + 9,
  B_BAD_THREAD_ID = -2147483647 + 0x1000,
  B_BAD_SEM_ID = -2147483647 + 0x1001,
  B_NAME_NOT_FOUND = -2147483647 + 0x2000,
  B_ENTRY_NOT_FOUND = -2147483647 + 0x6003,
};

enum {
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

enum : uint32_t {
  B_RELATIVE_TIMEOUT = 0x8,
  B_ABSOLUTE_TIMEOUT = 0x10,
};

constexpr uint32_t fourcc(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Monotonic time in microseconds.
bigtime_t system_time();

// Sleeps for the given number of microseconds. In a thread that kill_thread has asked to end,
// it returns at once and unwinds the thread (see kill_thread).
status_t snooze(bigtime_t microseconds);

// A thread starts suspended; resume_thread lets it run. Names are kept for the host's tools.
thread_id spawn_thread(thread_func func, const char *name, int32_t priority, void *data);
status_t resume_thread(thread_id thread);
// Joins the thread and gives its return value; a thread that has already ended (or was
// joined before) answers at once.
status_t wait_for_thread(thread_id thread, status_t *exit_value);
// Ends a thread: a thread that sleeps in snooze (or next calls it) wakes and unwinds out of its
// function; a thread that never sleeps must test thread_should_exit(). Joins it before returning,
// except when a thread kills itself.
status_t kill_thread(thread_id thread);
// True in a thread that kill_thread has asked to end.
bool thread_should_exit();
thread_id find_thread(const char *name);  // nullptr: the calling thread

sem_id create_sem(int32_t count, const char *name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
status_t acquire_sem_etc(sem_id sem, int32_t count, uint32_t flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
