#include "frontend/mrv_input.h"

#include "core/globals.h"
#include "core/host.h"
#include "frontend/atime.h"
#include "frontend/gamestick.h"
#include "frontend/mrv_main_window.h"
#include "frontend/mrv_settings.h"

input_interface input_table[MRV_INPUT_ENTRIES];
uint32_t joypads[5];
int32_t lastpressed = 0;

// Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
const uint32_t kPadButtonBits[12] = {0x0800, 0x0400, 0x0200, 0x0100, 0x0080, 0x8000,
                                     0x0040, 0x4000, 0x0020, 0x0010, 0x1000, 0x2000};

namespace {

mrv_main_window *g_window = nullptr;
GameStick *g_game_stick = nullptr;

void WindowStates(int32_t slot, bool save) {
  if (g_window) g_window->mrv_states(slot, save);
}

bool Held(int32_t entry) {
  // Assignments come from the settings file unchecked: one outside the table is never held.
  return entry >= 0 && entry < MRV_INPUT_ENTRIES && input_table[entry].value.load() != 0;
}

bool WindowActive(void *ctx) {
  auto *window = static_cast<BWindow *>(ctx);
  // The key-assignment window floats over the main window and takes the activation: keys
  // pressed in any window of ours are read, or it could never capture one.
  return (window && window->IsActive()) || keyboard_application_active();
}

}  // namespace

void (*mrv_states_hook)(int32_t slot, bool save) = WindowStates;

bool check_key(int32_t key) {
  if (Held(key)) {
    if (lastpressed == key) return false;
    lastpressed = key;
    return true;
  }
  if (lastpressed == key) lastpressed = 0;
  return false;
}

void ProcessEvents() {
  for (uint32_t &w : joypads) w = 0;
  for (int p = 0; p < 5; p++)
    for (int b = 0; b < 12; b++)
      // The key-assignment window stores them on the window thread.
      if (Held(std::atomic_ref<int32_t>(settings.keys[p][b]).load())) joypads[p] |= kPadButtonBits[b];

  Settings.turbo = bool8(input_table[MRV_TURBO_KEY].value.load() & 0xFF);

  for (int32_t slot = 0; slot < 5; slot++) {
    if (check_key(2 + slot)) {
      if (mrv_states_hook) mrv_states_hook(slot, true);
      break;
    }
  }
  for (int32_t slot = 0; slot < 5; slot++) {
    if (check_key(7 + slot)) {
      if (mrv_states_hook) mrv_states_hook(slot, false);
      break;
    }
  }
}

void MrvProcessEvents(bool8) { ProcessEvents(); }

uint32 MrvReadJoypad(int32 which) {
  if (which < 0 || which > 4) return 0;
  return joypads[which] | 0x80000000u;
}

void MrvKeyPass(const MrvKeySource &source) {
  key_info info;
  if (source.active && source.active(source.ctx) && source.read && source.read(&info) == B_OK) {
    for (int k = 0; k < MRV_KEY_ENTRIES; k++)
      input_table[k].value = info.key_states[k >> 3] & (1 << (7 - (k & 7)));
  }
  // Their state bits tell the lock state, not a held key.
  for (int k : {15, 16, 34, 59}) input_table[k].value = 0;
}

void MrvRunKeyThread(const MrvKeySource &source) {
  while (!thread_should_exit()) {
    MrvKeyPass(source);
    mrv_input_clock.sleep(3333);
  }
}

int32_t key_thread(void *window) {
  MrvRunKeyThread(MrvKeySource{WindowActive, get_key_info, window});
  return 0;
}

// The main window's side (frontend/mrv_main_window.h).

void MrvInputCreate(mrv_main_window *window) {
  MrvInputDestroy();
  for (input_interface &e : input_table) {
    e.value = 0;
    e.name = "unknown";
  }
  for (uint32_t &w : joypads) w = 0;
  lastpressed = 0;
  g_window = window;
  // Normally in place since the application was built; again in case it was built anew.
  install_key_filter();
  g_game_stick = new GameStick(input_table);
}

void MrvInputDestroy() {
  delete g_game_stick;
  g_game_stick = nullptr;
  g_window = nullptr;
}

thread_id MrvSpawnKeyThread(mrv_main_window *window) {
  thread_id id = spawn_thread(key_thread, "let's get keys", B_NORMAL_PRIORITY,
                              static_cast<BWindow *>(window));
  if (id >= 0) resume_thread(id);
  return id;
}

void MrvClearKeyboardInput() {
  for (int k = 0; k < MRV_KEY_ENTRIES; k++) input_table[k].value = 0;
}
