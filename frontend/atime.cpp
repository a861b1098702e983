/*
 * Runs a periodic callback on a thread of its own: Start spawns it, Run sleeps to each deadline
 * and calls Tick, Stop kills it.
 */
#include "frontend/atime.h"

MrvClock mrv_input_clock = {system_time, snooze};

ATicker::ATicker(double rate) : interval_(rate > 0 ? 1.0 / rate : 1.0) {}

ATicker::~ATicker() { Stop(); }

void ATicker::Start() {
  if (thread_ >= 0) return;
  thread_ = spawn_thread(
      [](void *self) -> int32_t {
        static_cast<ATicker *>(self)->Run();
        return 0;
      },
      "ticker", B_NORMAL_PRIORITY, this);
  if (thread_ >= 0) resume_thread(thread_);
}

void ATicker::Stop() {
  if (thread_ < 0) return;
  kill_thread(thread_);
  thread_ = -1;
}

void ATicker::Run() {
  bigtime_t base = mrv_input_clock.now();
  double count = 0;
  while (!thread_should_exit()) {
    bigtime_t deadline = base + interval_.Microseconds();
    // Sleeps again after waking early; a deadline already past skips the wait, so overdue ticks
    // follow back to back.
    for (bigtime_t remaining = deadline - mrv_input_clock.now(); remaining >= 1;
         remaining = deadline - mrv_input_clock.now())
      mrv_input_clock.sleep(remaining);
    Tick(++count);
    base = deadline;
  }
}
