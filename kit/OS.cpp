/*
 * Runs threads and counting semaphores on top of std::thread, mutexes and condition variables,
 * each kept in a global map from id to shared record. A spawned thread waits in ThreadMain until
 * resume_thread or kill_thread wakes it, then runs its function and stores the result that
 * wait_for_thread reads after the join. Killing is cooperative: kill_thread sets stop, and snooze
 * turns that into a ThreadExit exception that unwinds to ThreadMain. Semaphore waiters hold their
 * own reference to the record, so delete_sem can drop it from the map while they wake and fail.
 */
#include "kit/OS.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Thrown inside a thread that kill_thread ended; caught by the thread's entry wrapper only.
struct ThreadExit {};

struct ThreadRec {
  thread_id id = 0;
  std::string name;
  thread_func func = nullptr;
  void *data = nullptr;
  std::thread th;
  std::mutex m;
  std::condition_variable cv;
  bool resumed = false;
  bool stop = false;
  bool done = false;
  bool joined = false;
  status_t result = B_OK;
  // Guards joined and th. It is separate from m because the ending thread takes m to store its
  // result: a joiner holding m would wait for ever.
  std::mutex join_m;
};

std::mutex g_threads_m;
std::map<thread_id, std::shared_ptr<ThreadRec>> g_threads;
thread_id g_next_thread = 1;
thread_local ThreadRec *t_current = nullptr;

// Returns a shared reference, so the record can be used after the map's lock is released.
std::shared_ptr<ThreadRec> FindThread(thread_id id) {
  std::lock_guard<std::mutex> l(g_threads_m);
  auto it = g_threads.find(id);
  return it == g_threads.end() ? nullptr : it->second;
}

void ThreadMain(ThreadRec *rec) {
  t_current = rec;
  bool killed;
  {
    // kill_thread may set stop at any time: it is read under the lock only.
    std::unique_lock<std::mutex> l(rec->m);
    // The flags are tested before sleeping, so a resume that comes before this wait is not lost. A
    // thread killed while suspended skips its function and ends with B_INTERRUPTED.
    rec->cv.wait(l, [rec] { return rec->resumed || rec->stop; });
    killed = rec->stop;
  }
  status_t result = B_INTERRUPTED;
  if (!killed) {
    try {
      result = rec->func(rec->data);
    } catch (const ThreadExit &) {
      result = B_INTERRUPTED;
    }
  }
  std::lock_guard<std::mutex> l(rec->m);
  rec->result = result;
  rec->done = true;
  rec->cv.notify_all();
}

struct Sem {
  std::mutex m;
  std::condition_variable cv;
  int32_t count = 0;
  bool deleted = false;
  std::string name;
};

std::mutex g_sems_m;
std::map<sem_id, std::shared_ptr<Sem>> g_sems;
sem_id g_next_sem = 1;

std::shared_ptr<Sem> FindSem(sem_id id) {
  std::lock_guard<std::mutex> l(g_sems_m);
  auto it = g_sems.find(id);
  return it == g_sems.end() ? nullptr : it->second;
}

}  // namespace

bigtime_t system_time() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

status_t snooze(bigtime_t microseconds) {
  ThreadRec *rec = t_current;
  if (!rec) {
    if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
  }
  std::unique_lock<std::mutex> l(rec->m);
  if (!rec->stop && microseconds > 0)
    rec->cv.wait_for(l, std::chrono::microseconds(microseconds), [rec] { return rec->stop; });
  // stop stays set, so a later snooze in the same thread throws again even if something swallowed
  // the first exception.
  if (rec->stop) throw ThreadExit{};
  return B_OK;
}

bool thread_should_exit() {
  ThreadRec *rec = t_current;
  if (!rec) return false;
  std::lock_guard<std::mutex> l(rec->m);
  return rec->stop;
}

thread_id spawn_thread(thread_func func, const char *name, int32_t, void *data) {
  if (!func) return B_BAD_VALUE;
  auto rec = std::make_shared<ThreadRec>();
  rec->func = func;
  rec->data = data;
  rec->name = name ? name : "";
  {
    std::lock_guard<std::mutex> l(g_threads_m);
    rec->id = g_next_thread++;
    g_threads[rec->id] = rec;
  }
  // The thread gets a bare pointer: it stays good because records are not removed from g_threads,
  // which also lets an ended thread still be asked for its result.
  rec->th = std::thread(ThreadMain, rec.get());
  // Linux keeps at most 15 characters of a thread name.
  pthread_setname_np(rec->th.native_handle(), rec->name.substr(0, 15).c_str());
  return rec->id;
}

status_t resume_thread(thread_id thread) {
  auto rec = FindThread(thread);
  if (!rec) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> l(rec->m);
  rec->resumed = true;
  rec->cv.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t *exit_value) {
  auto rec = FindThread(thread);
  if (!rec) return B_BAD_THREAD_ID;
  if (rec.get() == t_current) return B_BAD_THREAD_ID;
  // A thread still suspended would never end, so waiting also resumes it.
  resume_thread(thread);
  // A std::thread can be joined once only. A second waiter blocks here until the first join is
  // over, then finds joined set.
  std::lock_guard<std::mutex> jl(rec->join_m);
  if (!rec->joined) {
    rec->th.join();
    rec->joined = true;
  }
  if (exit_value) *exit_value = rec->result;
  return B_OK;
}

status_t kill_thread(thread_id thread) {
  auto rec = FindThread(thread);
  if (!rec) return B_BAD_THREAD_ID;
  {
    std::lock_guard<std::mutex> l(rec->m);
    rec->stop = true;
    rec->cv.notify_all();
  }
  // A thread cannot join itself, so it unwinds from here instead of returning.
  if (rec.get() == t_current) throw ThreadExit{};
  std::lock_guard<std::mutex> jl(rec->join_m);
  if (!rec->joined) {
    rec->th.join();
    rec->joined = true;
  }
  return B_OK;
}

thread_id find_thread(const char *name) {
  if (!name) return t_current ? t_current->id : 0;
  std::lock_guard<std::mutex> l(g_threads_m);
  // Ids rise and the map is ordered, so among running threads of one name the oldest is found.
  for (auto &[id, rec] : g_threads) {
    if (rec->name != name) continue;
    std::lock_guard<std::mutex> rl(rec->m);  // done is set by the ending thread
    if (!rec->done) return id;
  }
  return B_NAME_NOT_FOUND;
}

sem_id create_sem(int32_t count, const char *name) {
  if (count < 0) return B_BAD_VALUE;
  auto s = std::make_shared<Sem>();
  s->count = count;
  s->name = name ? name : "";
  std::lock_guard<std::mutex> l(g_sems_m);
  sem_id id = g_next_sem++;
  g_sems[id] = s;
  return id;
}

status_t delete_sem(sem_id sem) {
  std::shared_ptr<Sem> s;
  {
    std::lock_guard<std::mutex> l(g_sems_m);
    auto it = g_sems.find(sem);
    if (it == g_sems.end()) return B_BAD_SEM_ID;
    s = it->second;
    // Out of the map first, so new calls fail at once; s keeps the record alive for those already
    // waiting.
    g_sems.erase(it);
  }
  std::lock_guard<std::mutex> l(s->m);
  s->deleted = true;
  s->cv.notify_all();
  return B_OK;
}

status_t acquire_sem_etc(sem_id sem, int32_t count, uint32_t flags, bigtime_t timeout) {
  auto s = FindSem(sem);
  if (!s) return B_BAD_SEM_ID;
  if (count < 1) return B_BAD_VALUE;
  std::unique_lock<std::mutex> l(s->m);
  auto ready = [&] { return s->deleted || s->count >= count; };
  if (flags & B_RELATIVE_TIMEOUT) {
    if (!s->cv.wait_for(l, std::chrono::microseconds(timeout > 0 ? timeout : 0), ready))
      return B_TIMED_OUT;
  } else if (flags & B_ABSOLUTE_TIMEOUT) {
    // With the clock at 4980000, a deadline of 5000000 waits 20000 microseconds; one already past
    // becomes 0, a single test without sleeping.
    bigtime_t rel = timeout - system_time();
    if (!s->cv.wait_for(l, std::chrono::microseconds(rel > 0 ? rel : 0), ready)) return B_TIMED_OUT;
  } else {
    s->cv.wait(l, ready);
  }
  if (s->deleted) return B_BAD_SEM_ID;
  s->count -= count;
  return B_OK;
}

status_t acquire_sem(sem_id sem) { return acquire_sem_etc(sem, 1, 0, 0); }

status_t release_sem(sem_id sem) {
  auto s = FindSem(sem);
  if (!s) return B_BAD_SEM_ID;
  std::lock_guard<std::mutex> l(s->m);
  s->count++;
  // Wakes all waiters since they may want different counts: waking just one that needs 3 would
  // leave another that needs 1 asleep.
  s->cv.notify_all();
  return B_OK;
}
