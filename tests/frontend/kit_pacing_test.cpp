#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "frontend/mrv_pacing.h"

namespace {

struct Frame {
  uint8_t render = 0;
  uint32_t skipped = 0, count = 0;
};

MrvPacing Pacing(Frame &f, uint32_t skip, bool turbo) {
  return MrvPacing{&f.render, &f.skipped, &f.count, skip, turbo};
}

}  // namespace

TEST(FramePacing, BacklogIsCutToTenThenNineSkipsThenADraw) {
  Frame f;
  FrameTimer = 25;
  std::vector<int> drawn;
  for (int i = 0; i < 10; i++) {
    MrvPaceFrame(Pacing(f, 200, false), nullptr);
    drawn.push_back(f.render);
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(FrameTimer.load(), 0u);
}

TEST(FramePacing, OnePendingPeriodDrawsAndEmptiesTheTimer) {
  Frame f;
  f.skipped = 4;
  FrameTimer = 1;
  MrvPaceFrame(Pacing(f, 200, false), nullptr);
  EXPECT_EQ(f.render, 1);
  EXPECT_EQ(f.skipped, 0u);
  EXPECT_EQ(FrameTimer.load(), 0u);
}

TEST(FramePacing, WaitsForTheTimerWhileSamplingInput) {
  Frame f;
  FrameTimer = 0;
  static std::atomic<int> passes;
  passes = 0;
  MrvPaceFrame(Pacing(f, 200, false), [] {
    // The timer ticks only after the loop has sampled the input many times.
    if (++passes == 1000) FrameTimer = 1;
  });
  EXPECT_GE(passes.load(), 1000);
  EXPECT_EQ(f.render, 1);
}

TEST(FramePacing, FixedRatioNeverWaits) {
  struct Case {
    uint32_t skip;
    bool turbo;
    std::vector<int> drawn;
  } cases[] = {
      {1, false, {1, 1, 1, 1, 1, 1}},
      {3, false, {0, 0, 1, 0, 0, 1}},
      {3, true, {0, 0, 1, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    Frame f;
    FrameTimer = 0;
    std::vector<int> drawn;
    for (size_t i = 0; i < c.drawn.size(); i++) {
      MrvPaceFrame(Pacing(f, c.skip, c.turbo), nullptr);
      drawn.push_back(f.render);
    }
    EXPECT_EQ(drawn, c.drawn) << c.skip << " " << c.turbo;
  }
  // Turbo at the default 200 draws one frame in 200.
  Frame f;
  int draws = 0;
  for (int i = 0; i < 400; i++) {
    MrvPaceFrame(Pacing(f, 200, true), nullptr);
    draws += f.render;
  }
  EXPECT_EQ(draws, 2);
}

namespace {
// A fake clock: time moves only when the timer sleeps, and the first look is late.
std::atomic<bigtime_t> g_now;
std::atomic<int> g_sleeps;
bigtime_t FakeNow() { return g_now.load(); }
status_t FakeSleep(bigtime_t us) {
  if (++g_sleeps > 20) snooze(1'000'000);  // park the thread until the test kills it
  g_now += us;
  return B_OK;
}
uint32_t g_period = 0;
uint32_t Period() { return g_period; }
void SetPeriod(uint32_t p) { g_period = p; }
int32_t TimerThread(void *) {
  MrvRunFrameTimer(MrvTimerSource{Period, SetPeriod});
  return 0;
}
}  // namespace

TEST(FramePacing, TimerKeepsAnAbsoluteSchedule) {
  g_now = 1'000'000;
  g_sleeps = 0;
  g_period = 0;
  FrameTimer = 0;
  mrv_clock = MrvClock{FakeNow, FakeSleep};
  thread_id t = spawn_thread(TimerThread, "FrameTimer", B_NORMAL_PRIORITY, nullptr);
  resume_thread(t);
  while (g_sleeps.load() <= 20) snooze(1000);
  kill_thread(t);
  mrv_clock = MrvClock{system_time, snooze};
  EXPECT_EQ(g_period, 16667u) << "a zero period is taken as NTSC";
  // Each sleep covers exactly one period, so twenty sleeps give twenty ticks and no drift.
  EXPECT_EQ(FrameTimer.load(), 20u);
  EXPECT_EQ(g_now.load(), 1'000'000 + 20 * 16667);
}

TEST(FramePacing, LateTimerCatchesUpBackToBack) {
  static std::atomic<int> looks;
  looks = 0;
  g_sleeps = 0;
  g_period = 1000;
  FrameTimer = 0;
  // The clock jumps five periods after the first look, then stands still until a sleep.
  mrv_clock = MrvClock{[]() -> bigtime_t { return ++looks == 1 ? 0 : 5000 + g_now.load(); },
                       [](bigtime_t us) -> status_t {
                         if (++g_sleeps > 1) snooze(1'000'000);
                         g_now += us;
                         return B_OK;
                       }};
  g_now = 0;
  thread_id t = spawn_thread(TimerThread, "FrameTimer", B_NORMAL_PRIORITY, nullptr);
  resume_thread(t);
  while (g_sleeps.load() <= 1) snooze(1000);
  kill_thread(t);
  mrv_clock = MrvClock{system_time, snooze};
  // Five periods passed without sleeping, then one sleep for the sixth.
  EXPECT_EQ(FrameTimer.load(), 6u);
}
