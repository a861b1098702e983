// Frame pacing: a free-running timer counts frame periods; at each frame end the emulation
// thread waits for one and decides whether the next frame is drawn.
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/OS.h"

// Frame periods elapsed and not yet used by the emulation thread.
extern std::atomic<uint32_t> FrameTimer;
extern thread_id TimerID;

// The clock the timer runs on; tests replace it.
struct MrvClock {
  bigtime_t (*now)();
  status_t (*sleep)(bigtime_t);
};
extern MrvClock mrv_clock;

// The timer's schedule: period() is read at every period (0 is taken as 16667 and stored back
// through set_period once). Runs until its thread is killed; a late thread catches up with
// back-to-back counts, so the schedule never drifts.
struct MrvTimerSource {
  uint32_t (*period)();
  void (*set_period)(uint32_t);
};
void MrvRunFrameTimer(const MrvTimerSource &src);

// The pacing state the decision reads and writes.
struct MrvPacing {
  uint8_t *render_this_frame;
  uint32_t *skipped_frames;
  uint32_t *frame_skip_count;
  uint32_t skip_frames;  // 200: automatic pacing; N: draw one frame in N
  bool turbo;
};
// One frame end: in automatic mode waits (running process_events meanwhile) until a period has
// elapsed, then skips drawing while behind (at most nine frames in a row); in fixed-ratio mode
// (turbo, or skip_frames other than 200) never waits.
void MrvPaceFrame(const MrvPacing &p, void (*process_events)());
