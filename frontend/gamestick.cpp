/*
 * Opens the joysticks found at construction and updates each from the ticker thread.
 */
#include "frontend/gamestick.h"

#include "frontend/mrv_input.h"
#include "frontend/mrv_key_names.h"

GameStick::GameStick(input_interface *table) : GameStickThread(25), table_(table) {
  BJoystick probe;
  int32_t devices = probe.CountDevices();
  for (int32_t i = 0; i < devices && i < kSticks; i++) {
    Joystick *stick = new Joystick(i, table);
    char name[32];
    // A stick that fails keeps its slot null, so later sticks still sit at their device number and
    // Poll skips the gap.
    if (stick->GetDeviceName(i, name, sizeof name) < B_OK || stick->Open(name, true) < B_OK) {
      delete stick;
      continue;
    }
    stick->InitNames();
    sticks_[i] = stick;
  }
  InitKeyNames();
  // Ticking begins once the slots are filled: the poller never sees them change.
  Start();
}

GameStick::~GameStick() {
  // Poll walks these slots on the ticker thread, so ticking must end before they are deleted.
  Stop();
  for (Joystick *&s : sticks_) {
    delete s;
    s = nullptr;
  }
}

void GameStick::Poll() {
  for (Joystick *s : sticks_)
    if (s) s->Update();
}

void GameStick::InitKeyNames() {
  for (uint32_t i = 0; i < MRV_KEY_ENTRIES; i++) table_[i].name = key_name(i);
}
