/*
 * The timer loop adds one count to FrameTimer for each elapsed period, and MrvPaceFrame takes one
 * away at a frame end in automatic mode. Counts beyond that one mean emulation is behind, so the
 * next frame runs undrawn. Both sides touch the counter concurrently, hence the atomic operations.
 */
#include "frontend/mrv_pacing.h"

#include <thread>

std::atomic<uint32_t> FrameTimer{0};
thread_id TimerID = -1;
MrvClock mrv_clock = {system_time, snooze};

void MrvRunFrameTimer(const MrvTimerSource &src) {
  bigtime_t base = mrv_clock.now();
  if (src.period() == 0) src.set_period(16667);
  for (;;) {
    bigtime_t deadline = base + bigtime_t(src.period());
    for (bigtime_t remaining = deadline - mrv_clock.now(); remaining >= 1;
         remaining = deadline - mrv_clock.now())
      mrv_clock.sleep(remaining);
    FrameTimer.fetch_add(1);
    base = deadline;
  }
}

void MrvPaceFrame(const MrvPacing &p, void (*process_events)()) {
  if (p.turbo || p.skip_frames != 200) {
    if (++*p.frame_skip_count >= p.skip_frames) {
      *p.frame_skip_count = 0;
      *p.render_this_frame = 1;
      *p.skipped_frames = 0;
    } else {
      ++*p.skipped_frames;
      *p.render_this_frame = 0;
    }
    return;
  }
  // Busy until the timer ticks: input keeps being sampled meanwhile. The yield is not a sleep;
  // it only lets the other threads of a loaded machine run.
  while (FrameTimer.load() == 0) {
    if (process_events) process_events();
    if (thread_should_exit()) return;
    std::this_thread::yield();
  }
  uint32_t pending = FrameTimer.load();
  // A failed exchange reloads pending, so a tick arriving here is seen. A successful one leaves
  // the old value, say 14, in pending, so the local copy is cut to 10 separately.
  while (pending > 10 && !FrameTimer.compare_exchange_weak(pending, 10)) {
  }
  if (pending > 10) pending = 10;
  if (pending > 1 && *p.skipped_frames <= 9) {
    ++*p.skipped_frames;
    *p.render_this_frame = 0;
  } else {
    *p.render_this_frame = 1;
    *p.skipped_frames = 0;
  }
  FrameTimer.fetch_sub(1);
}
