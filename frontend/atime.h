// Time spans and a fixed-rate ticker thread.
#pragma once

#include <atomic>

#include "frontend/mrv_pacing.h"
#include "kit/OS.h"

// A span of time in seconds.
class ATime {
 public:
  constexpr ATime() = default;
  constexpr explicit ATime(double s) : seconds_(s) {}
  constexpr double Seconds() const { return seconds_; }
  constexpr bigtime_t Microseconds() const { return bigtime_t(seconds_ * 1e6 + 0.5); }

 private:
  double seconds_ = 0;
};

struct seconds : ATime {
  constexpr explicit seconds(double s) : ATime(s) {}
};
struct microseconds : ATime {
  constexpr explicit microseconds(double us) : ATime(us / 1e6) {}
};

// The clock of the input threads (the ticker and the key thread); tests replace it.
extern MrvClock mrv_input_clock;

// Calls Tick(count) once per interval on its own thread "ticker", on an absolute schedule: a late
// tick does not shift the ones after it. The count is 1 at the first tick.
class ATicker {
 public:
  explicit ATicker(double rate);
  virtual ~ATicker();
  ATicker(const ATicker &) = delete;
  ATicker &operator=(const ATicker &) = delete;

  // The thread starts here, not in the constructor, so that it never sees a half-built object;
  // a derived destructor must Stop before its own members go.
  void Start();
  void Stop();
  virtual void Tick(double count) { (void)count; }

  ATime Interval() const { return interval_; }
  thread_id Thread() const { return thread_; }
  // The thread's body (public for tests that run it on a thread of their own).
  void Run();

 private:
  ATime interval_;
  thread_id thread_ = -1;
};
