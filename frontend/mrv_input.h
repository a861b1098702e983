// The input table and what turns it into the console's pads: 512 digital inputs (keyboard key
// codes 0-127, joystick j at 128 + 36 j: up, down, left, right, then 32 buttons), the key thread
// "let's get keys" that samples the keyboard, and the event pass that builds the five pad words
// from the key assignments of `settings`, reads the turbo key (Tab) and the saved-state keys
// (F1-F5 save slots 0-4, F6-F10 load them).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/port.h"
#include "kit/Keyboard.h"
#include "kit/OS.h"

enum {
  MRV_INPUT_ENTRIES = 512,
  MRV_KEY_ENTRIES = 128,
  MRV_JOY_BASE = 128,
  MRV_JOY_STRIDE = 36,
  MRV_JOYSTICKS = 5,
  MRV_TURBO_KEY = 38,  // Tab
};

struct input_interface {
  std::atomic<int32_t> value{0};  // non-zero while held; written by one sampling thread
  std::string name{"unknown"};    // set when the window is built, then only read
};

extern input_interface input_table[MRV_INPUT_ENTRIES];
// The five pad words of the last event pass (emulation thread only).
extern uint32_t joypads[5];
// The function key that fired last and has not been released since (0: none).
extern int32_t lastpressed;

// Console button bits of a pad word, in the order of a controller's twelve assignments.
extern const uint32_t kPadButtonBits[12];

// Where the event pass saves (save) or loads a slot: the window's mrv_states once the input side
// is created for a window; tests put a spy here.
extern void (*mrv_states_hook)(int32_t slot, bool save);

// The event pass (emulation thread).
void ProcessEvents();
// True once per press of the key (one key is remembered).
bool check_key(int32_t key);

// One pass of the key thread: while active() and the key map can be read, entries 0-127 take the
// key's bit (the masked bit, not 1); the lock keys (15, 16, 34, 59) are always forced to 0.
struct MrvKeySource {
  bool (*active)(void *ctx);
  status_t (*read)(key_info *info);
  void *ctx;
};
void MrvKeyPass(const MrvKeySource &source);
// Passes forever, 3333 microseconds apart on mrv_input_clock (ends when its thread is killed).
void MrvRunKeyThread(const MrvKeySource &source);
// The thread function of "let's get keys"; window: the main window (a BWindow).
int32_t key_thread(void *window);
