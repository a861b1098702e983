/*
 * Exercises the input path in stages: keyboard and joystick state is stored in a table of entries,
 * ProcessEvents turns that table into pad words, save-state calls and the turbo flag, and the
 * frame pacing obeys turbo. The event tests write input_table directly and call ProcessEvents
 * themselves, so a pass runs exactly when the test asks. The key thread, ticker and joystick tests
 * run the producers instead, with a fake keyboard, a fake clock or SDL virtual sticks. Much of the
 * state is global, so a test must set what it depends on, and a fake must outlive the thread that
 * reads it.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/host.h"
#include "frontend/atime.h"
#include "frontend/gamestick.h"
#include "frontend/mrv_input.h"
#include "frontend/mrv_key_names.h"
#include "frontend/mrv_pacing.h"
#include "frontend/mrv_settings.h"
#include "tests/support/rom_builder.h"

namespace {

std::vector<std::pair<int32_t, bool>> g_states_calls;
void StatesSpy(int32_t slot, bool save) { g_states_calls.push_back({slot, save}); }

// Starts with no key held, no button assigned and lastpressed at 0, with the save and load hook
// pointed at the spy so that calls are recorded instead of carried out.
class EventPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (input_interface &e : input_table) e.value = 0;
    for (auto &pad : settings.keys)
      for (int32_t &k : pad) k = 0;
    lastpressed = 0;
    saved_hook_ = mrv_states_hook;
    mrv_states_hook = StatesSpy;
    g_states_calls.clear();
  }
  void TearDown() override { mrv_states_hook = saved_hook_; }
  void (*saved_hook_)(int32_t, bool) = nullptr;
};

// One pass of the event loop with exactly these entries held.
void PassWith(std::initializer_list<int> held) {
  for (input_interface &e : input_table) e.value = 0;
  for (int k : held) input_table[k].value = 1;
  ProcessEvents();
}

using Calls = std::vector<std::pair<int32_t, bool>>;

}  // namespace

TEST_F(EventPassTest, FunctionKeysSaveAndLoadOncePerPress) {
  const int F1 = 2, F2 = 3, F5 = 6, F6 = 7, F10 = 11;
  struct Case {
    const char *what;
    // One inner list per pass, naming the entries held in it. An empty list is a pass with all
    // keys up, which is what lets a second press of F1 save again.
    std::vector<std::vector<int>> passes;
    Calls calls;
  } cases[] = {
      {"held F1 saves once; a new press saves again",
       {{F1}, {F1}, {F1}, {}, {F1}},
       {{0, true}, {0, true}}},
      {"F1 held, F2 pressed: the two alternate, one save per pass",
       {{F1}, {F1, F2}, {F1, F2}, {F1, F2}},
       {{0, true}, {1, true}, {0, true}, {1, true}}},
      {"F1 and F6 in one pass: save, then load",
       {{F1, F6}},
       {{0, true}, {0, false}}},
      {"at most one save per pass: the lowest slot",
       {{F1, F2, F5}},
       {{0, true}}},
      {"F10 loads slot 4 once",
       {{F10}, {F10}},
       {{4, false}}},
      {"F11, F12 and Escape do nothing",
       {{12}, {13}, {1}},
       {}},
  };
  for (const Case &c : cases) {
    SetUp();
    for (const auto &held : c.passes) {
      for (input_interface &e : input_table) e.value = 0;
      for (int k : held) input_table[k].value = 1;
      ProcessEvents();
    }
    EXPECT_EQ(g_states_calls, c.calls) << c.what;
  }
}

TEST_F(EventPassTest, PadWordsFollowTheAssignments) {
  // Pad 0: A and B both on Z (76); Up on the arrow (87).
  settings.keys[0][K_A] = 76;
  // One key may drive two buttons: entry 76 sets 0x0080 and 0x8000 together, hence 0x8080, and Up
  // adds 0x0800 to make 0x8880.
  settings.keys[0][K_B] = 76;
  settings.keys[0][K_UP] = 87;
  // Pad 1: assignments outside the table are never held, whatever is held.
  settings.keys[1][K_UP] = 9999;
  settings.keys[1][K_DOWN] = -5;
  settings.keys[1][K_LEFT] = 512;
  // Pad 4: Start on joystick 1 button 3, Select on joystick 0 pushed left.
  settings.keys[4][K_START] = 128 + 36 * 1 + 4 + 3;
  // Joystick entries start at 128 with 36 per stick: up, down, left, right, then the buttons.
  // Stick 0 pushed left is 130, and button 3 of stick 1 is 128 + 36 + 4 + 3 = 171.
  settings.keys[4][K_SELECT] = 128 + 2;

  struct Case {
    std::vector<int> held;
    uint32_t pad[5];
  } cases[] = {
      {{}, {0, 0, 0, 0, 0}},
      {{76}, {0x8080, 0, 0, 0, 0}},
      {{76, 87}, {0x8880, 0, 0, 0, 0}},
      {{511, 308, 307}, {0, 0, 0, 0, 0}},
      {{128 + 36 + 7}, {0, 0, 0, 0, 0x1000}},
      {{130, 128 + 36 + 7, 87}, {0x0800, 0, 0, 0, 0x3000}},
  };
  for (const Case &c : cases) {
    for (input_interface &e : input_table) e.value = 0;
    for (int k : c.held) input_table[k].value = 1;
    ProcessEvents();
    for (int p = 0; p < 5; p++) {
      EXPECT_EQ(joypads[p], c.pad[p]) << "pad " << p;
      // The top bit marks a pad that exists, so one with nothing held reads 0x80000000 while a
      // number outside 0 to 4 reads 0.
      EXPECT_EQ(MrvReadJoypad(p), 0x80000000u | c.pad[p]) << "pad " << p;
    }
  }
  // Every button bit, one assignment at a time.
  const uint32_t bits[12] = {0x0800, 0x0400, 0x0200, 0x0100, 0x0080, 0x8000,
                             0x0040, 0x4000, 0x0020, 0x0010, 0x1000, 0x2000};
  for (int b = 0; b < 12; b++) {
    for (int32_t &k : settings.keys[3]) k = 0;
    settings.keys[3][b] = 60;
    PassWith({60});
    EXPECT_EQ(MrvReadJoypad(3), 0x80000000u | bits[b]) << "assignment " << b;
  }
  EXPECT_EQ(MrvReadJoypad(5), 0u);
  EXPECT_EQ(MrvReadJoypad(-1), 0u);
}

// The assignments a first start gets (no settings file): each key that plays moves one button
// of one controller, so two players never share a key.
TEST_F(EventPassTest, EveryDefaultKeyPressesOneButton) {
  // An empty directory leaves GetSettings no file to read, so the defaults are what gets tested.
  setenv("XDG_CONFIG_HOME", mrvtest::MakeTempDir().c_str(), 1);
  GetSettings(&settings);
  int playing = 0;
  // Entry 0 is left out because it is the value of an unassigned button; joystick entries begin at
  // 128.
  for (int k = 1; k < 128; k++) {
    PassWith({k});
    int pressed = 0;
    for (int p = 0; p < 5; p++) pressed += __builtin_popcount(joypads[p]);
    EXPECT_LE(pressed, 1) << "key " << k << " (" << key_name(uint32_t(k)) << ")";
    playing += pressed > 0;
  }
  EXPECT_EQ(playing, 24) << "controllers 1 and 2 have twelve keys each";
}

TEST_F(EventPassTest, TabHeldLiftsFramePacing) {
  // The key thread stores the masked bit: Tab (38) is bit 1 of byte 4.
  Settings.skip_frames = 200;
  Settings.frame_time = 16667;
  FrameTimer = 0;
  input_table[MRV_TURBO_KEY].value = 0x02;
  ProcessEvents();
  EXPECT_EQ(Settings.turbo, 2);
  // No period has elapsed, yet the frame end does not wait.
  MrvSyncSpeed();
  // With turbo on, the call above returns with the timer still at 0; a call that waited would hang
  // the test there.
  EXPECT_EQ(FrameTimer.load(), 0u);

  input_table[MRV_TURBO_KEY].value = 0;
  ProcessEvents();
  EXPECT_EQ(Settings.turbo, 0);
  // Now the frame end waits for the timer: it returns only after the period is counted, and
  // uses it up.
  std::atomic<bool> returned{false};
  std::thread t([&] {
    MrvSyncSpeed();
    returned = true;
  });
  // Gives a call that does not wait time to return. A slow machine can only hide such a failure
  // here, not cause one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  FrameTimer = 1;
  t.join();
  EXPECT_EQ(FrameTimer.load(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The key thread
// ---------------------------------------------------------------------------------------------

namespace {

struct FakeKeys {
  bool active = true;
  status_t result = B_OK;
  key_info info{};
  int reads = 0;
};
bool FakeActive(void *ctx) { return static_cast<FakeKeys *>(ctx)->active; }
// The read callback gets no context pointer, unlike the active one, so it finds the fake through
// this global, which must be set before a pass runs.
FakeKeys *g_fake_keys = nullptr;
status_t FakeRead(key_info *info) {
  g_fake_keys->reads++;
  *info = g_fake_keys->info;
  return g_fake_keys->result;
}
// Key k is bit 7 - (k & 7) of byte k >> 3, highest bit first: key 38 is byte 4, 0x80 >> 6 = 0x02.
void Press(key_info &info, int k) { info.key_states[k >> 3] |= uint8_t(0x80 >> (k & 7)); }

}  // namespace

TEST(KeyThread, PassStoresMaskedBitsAndForcesTheLockKeys) {
  FakeKeys fake;
  g_fake_keys = &fake;
  for (input_interface &e : input_table) e.value = 0;
  for (int k : {1, 38, 87, 127, 15, 16, 34, 59}) Press(fake.info, k);
  MrvKeySource src{FakeActive, FakeRead, &fake};
  MrvKeyPass(src);
  EXPECT_EQ(input_table[1].value.load(), 0x40);
  EXPECT_EQ(input_table[38].value.load(), 0x02);
  EXPECT_EQ(input_table[87].value.load(), 0x01);
  EXPECT_EQ(input_table[127].value.load(), 0x01);
  for (int k : {15, 16, 34, 59}) EXPECT_EQ(input_table[k].value.load(), 0) << k;
  EXPECT_EQ(input_table[76].value.load(), 0);

  // Inactive, or the map unreadable: the keys keep their values, the lock keys still read 0.
  fake.info = key_info{};
  for (int k : {15, 59}) input_table[k].value = 1;
  fake.active = false;
  MrvKeyPass(src);
  EXPECT_EQ(input_table[1].value.load(), 0x40);
  EXPECT_EQ(input_table[59].value.load(), 0);
  fake.active = true;
  fake.result = B_ERROR;
  input_table[15].value = 1;
  MrvKeyPass(src);
  // fake.info is blank by now, so the kept 0x02 shows that a map from a failed read is not
  // applied.
  EXPECT_EQ(input_table[38].value.load(), 0x02);
  EXPECT_EQ(input_table[15].value.load(), 0);
  // Readable again: released keys clear.
  fake.result = B_OK;
  MrvKeyPass(src);
  EXPECT_EQ(input_table[1].value.load(), 0);
  EXPECT_EQ(input_table[38].value.load(), 0);
  g_fake_keys = nullptr;
}

namespace {

// A clock that only moves when slept on; the sleeps stay killable.
std::mutex g_clock_m;
bigtime_t g_fake_now = 1000000;
bigtime_t g_overshoot = 0;
std::vector<bigtime_t> g_sleeps;
bigtime_t FakeNow() {
  std::lock_guard<std::mutex> l(g_clock_m);
  return g_fake_now;
}
status_t FakeSleep(bigtime_t us) {
  {
    std::lock_guard<std::mutex> l(g_clock_m);
    g_sleeps.push_back(us);
    g_fake_now += us + g_overshoot;
  }
  // Called after the lock's scope has closed, so a thread killed in this sleep does not leave
  // g_clock_m locked.
  return snooze(0);
}

// Swaps the global clock for its lifetime. Declare it before any object whose thread reads the
// clock, so that it is destroyed after that thread has stopped.
class FakeClock {
 public:
  explicit FakeClock(bigtime_t overshoot) : saved_(mrv_input_clock) {
    std::lock_guard<std::mutex> l(g_clock_m);
    g_fake_now = 1000000;
    g_overshoot = overshoot;
    g_sleeps.clear();
    mrv_input_clock = {FakeNow, FakeSleep};
  }
  ~FakeClock() { mrv_input_clock = saved_; }
  size_t Sleeps() {
    std::lock_guard<std::mutex> l(g_clock_m);
    return g_sleeps.size();
  }
  std::vector<bigtime_t> SleepsCopy() {
    std::lock_guard<std::mutex> l(g_clock_m);
    return g_sleeps;
  }

 private:
  MrvClock saved_;
};

void WaitFor(const std::function<bool()> &done) {
  // Gives up after about five seconds without reporting it, so the caller has to check the result
  // itself.
  for (int i = 0; i < 5000 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(KeyThread, SamplesEvery3333Microseconds) {
  FakeClock clock(0);
  static FakeKeys fake;
  fake = FakeKeys{};
  g_fake_keys = &fake;
  // Static, so the thread function can use it without a capture: a lambda that captures does not
  // convert to a plain function pointer.
  static MrvKeySource src{FakeActive, FakeRead, &fake};
  thread_id t = spawn_thread(
      [](void *) -> int32_t {
        MrvRunKeyThread(src);
        return 0;
      },
      "let's get keys", B_NORMAL_PRIORITY, nullptr);
  resume_thread(t);
  WaitFor([&] { return clock.Sleeps() >= 20; });
  kill_thread(t);
  std::vector<bigtime_t> sleeps = clock.SleepsCopy();
  ASSERT_GE(sleeps.size(), 20u);
  for (bigtime_t s : sleeps) EXPECT_EQ(s, 3333);
  // One pass before every sleep.
  EXPECT_GE(fake.reads, int(sleeps.size()));
  // The kill can land between a pass and the sleep after it, which leaves one read more than
  // sleeps.
  EXPECT_LE(fake.reads, int(sleeps.size()) + 1);
  g_fake_keys = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The ticker and the joystick poller
// ---------------------------------------------------------------------------------------------

namespace {

class RecordingTicker : public ATicker {
 public:
  RecordingTicker() : ATicker(25) {}
  // Stops the thread here, while the mutex and vectors that Tick uses still exist; the base
  // destructor runs after they are gone.
  ~RecordingTicker() override { Stop(); }
  void Tick(double count) override {
    std::lock_guard<std::mutex> l(m);
    // Later ticks are dropped, so the size is exactly 10 however long the thread runs on before
    // Stop.
    if (times.size() < 10) {
      times.push_back(mrv_input_clock.now());
      counts.push_back(count);
    }
  }
  size_t Ticks() {
    std::lock_guard<std::mutex> l(m);
    return times.size();
  }
  std::mutex m;
  std::vector<bigtime_t> times;
  std::vector<double> counts;
};

}  // namespace

TEST(Ticker, TicksEvery40MillisecondsOnAnAbsoluteSchedule) {
  // Every sleep overruns by 1 ms; the ticks still keep to base + 40000 k.
  FakeClock clock(1000);
  RecordingTicker ticker;
  EXPECT_EQ(ticker.Interval().Microseconds(), 40000);
  ticker.Start();
  WaitFor([&] { return ticker.Ticks() >= 10; });
  ticker.Stop();
  ASSERT_EQ(ticker.times.size(), 10u);
  for (size_t k = 0; k < 10; k++) {
    EXPECT_EQ(ticker.counts[k], double(k + 1));
    // Tick 3 is due at 1120000 and seen at 1121000. If each wait were counted from the previous
    // tick, the overruns would add up to 1123000.
    EXPECT_EQ(ticker.times[k], 1000000 + 40000 * bigtime_t(k + 1) + 1000) << "tick " << k + 1;
  }
}

TEST(Ticker, StopsWithoutATick) {
  RecordingTicker ticker;
  ticker.Start();
  ticker.Stop();
  EXPECT_LT(ticker.Thread(), 0);
}

TEST(KeyNames, TableAndFallback) {
  struct {
    uint32_t code;
    const char *name;
  } cases[] = {{0, "Nothing"},      {1, "Escape"},       {2, "F1"},        {13, "F12"},
               {17, "Tilde"},       {34, "Numlock"},     {38, "Tab"},      {51, "#"},
               {59, "Caps Lock"},   {76, "Z"},           {87, "Up"},       {97, "Left"},
               {104, "Right Menu"}, {105, "\\"},         {106, "unknown key"},
               {127, "unknown key"}, {0xFFFFFFFFu, "unknown key"}};
  // 0xFFFFFFFF is -1 when read as signed, so it also covers a bounds check that tests only the
  // upper limit.
  for (const auto &c : cases) EXPECT_STREQ(key_name(c.code), c.name) << c.code;
}

namespace {

class VirtualStick {
 public:
  VirtualStick(int axes, int buttons) {
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
  }
  // Undoes the constructor in reverse: the handle is closed before its device is detached, and the
  // subsystem goes last.
  ~VirtualStick() {
    if (handle_) SDL_JoystickClose(handle_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  bool ok() const { return handle_ != nullptr; }
  int index() const { return index_; }
  void Axis(int a, int16_t v) { SDL_JoystickSetVirtualAxis(handle_, a, v); }
  void Button(int b, bool down) { SDL_JoystickSetVirtualButton(handle_, b, down ? 1 : 0); }

 private:
  int index_ = -1;
  SDL_Joystick *handle_ = nullptr;
};

}  // namespace

TEST(GameStickTest, VirtualSticksArriveInTheTableWithTheirNames) {
  auto first = std::make_unique<VirtualStick>(2, 12);
  auto second = std::make_unique<VirtualStick>(1, 4);
  if (!first->ok() || !second->ok()) GTEST_SKIP() << "SDL virtual joysticks unavailable";
  // Entries and names depend on the device index, so the expected values hold only if the two
  // virtual sticks are 0 and 1.
  if (first->index() != 0 || second->index() != 1) GTEST_SKIP() << "a real joystick is present";

  static input_interface table[MRV_INPUT_ENTRIES];
  for (input_interface &e : table) e.value = 0;
  auto poller = std::make_unique<GameStick>(table);
  ASSERT_NE(poller->Stick(0), nullptr);
  ASSERT_NE(poller->Stick(1), nullptr);
  EXPECT_EQ(poller->Stick(2), nullptr);

  struct {
    int entry;
    const char *name;
  } names[] = {
      {0, "Nothing"},       {2, "F1"},           {76, "Z"},           {106, "unknown key"},
      {127, "unknown key"}, {128, "J(0) A(Up)"}, {129, "J(0) A(Down)"}, {130, "J(0) A(Left)"},
      {131, "J(0) A(Right)"}, {132, "J(0) B(0)"}, {135, "J(0) B(3)"}, {143, "J(0) B(11)"},
      {144, "unknown"},     {163, "unknown"},    {164, "J(1) A(Up)"}, {167, "J(1) A(Right)"},
      {171, "J(1) B(3)"},   {172, "unknown"},    {200, "unknown"},    {308, "unknown"},
      {511, "unknown"},
  };
  // Stick 0 has 12 buttons, at 132 to 143, so 144 is unnamed; stick 1 has 4, at 168 to 171. Stick
  // 1 gets all four direction names though it has one axis. 308 is 128 + 5 * 36, just after five
  // sticks.
  for (const auto &n : names) EXPECT_EQ(table[n.entry].name, n.name) << n.entry;

  first->Axis(1, -30000);  // up
  first->Axis(0, 16384);   // not past the threshold
  first->Button(3, true);
  first->Button(11, true);
  second->Axis(0, 30000);  // right; its missing second axis reads as centred
  second->Button(0, true);
  WaitFor([&] { return table[128].value && table[135].value && table[167].value && table[168].value; });
  struct {
    int entry, value;
  } values[] = {{128, 1}, {129, 0}, {130, 0}, {131, 0}, {132, 0}, {135, 1}, {143, 1},
                {144, 0}, {163, 0}, {164, 0}, {165, 0}, {166, 0}, {167, 1}, {168, 1},
                {169, 0}, {171, 0}, {200, 0}};
  for (const auto &v : values) EXPECT_EQ(table[v.entry].value.load(), v.value) << v.entry;

  first->Axis(1, 30000);  // down
  // One step past the limit: 16384 above left entry 131 at 0, while -16385 is enough to set entry
  // 130.
  first->Axis(0, -16385);  // left
  first->Button(3, false);
  WaitFor([&] { return table[129].value && !table[135].value; });
  EXPECT_EQ(table[128].value.load(), 0);
  EXPECT_EQ(table[129].value.load(), 1);
  EXPECT_EQ(table[130].value.load(), 1);
  EXPECT_EQ(table[135].value.load(), 0);

  // The poller stops before the sticks go; they are then closed.
  poller.reset();
}

TEST(GameStickTest, NoSticksLeavesTheJoystickEntriesAlone) {
  static input_interface table[MRV_INPUT_ENTRIES];
  GameStick poller(table);
  for (int i = 0; i < 5; i++) {
    if (poller.Stick(i)) GTEST_SKIP() << "a real joystick is present";
  }
  // Keyboard names are filled in even with no stick, while the joystick entries get the
  // placeholder name.
  EXPECT_EQ(table[128].name, "unknown");
  EXPECT_EQ(table[38].name, "Tab");
  EXPECT_EQ(table[128].value.load(), 0);
}
