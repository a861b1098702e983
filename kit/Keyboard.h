// The keyboard in the BeOS shape: a 128-key state map in BeOS raw key numbers (the numbers the
// settings file stores), kept from the application's Qt key events, and pointer warping.
#pragma once

#include <cstdint>

#include "kit/OS.h"

struct key_info {
  uint32_t modifiers;
  // Key k is held when key_states[k >> 3] & (1 << (7 - (k & 7))).
  uint8_t key_states[16];
};

// Copies the current key map. B_ERROR while no application exists to feed it.
status_t get_key_info(key_info *info);

// BeOS raw key number (1-127) of a Linux input-event code; 0 for a key it does not have.
int32_t be_key_from_evdev(uint32_t evdev_code);
// The same from a Qt::Key value, for events without a scan code (synthetic ones); 0 when none.
int32_t be_key_from_qt_key(int qt_key);
// What the key filter records for an event: the scan code when the platform gives one (X11 and
// Wayland key codes are evdev codes + 8), else the Qt key.
int32_t be_key_for_event(uint32_t native_scan_code, int qt_key);

// The filter's own operations, open to tests.
void set_key_state(int32_t be_key, bool down);
void clear_key_states();
// True while one of the application's windows is active (kept from Qt's application state).
bool keyboard_application_active();

// Installs the application-wide key filter on the running QApplication (done by itself when the
// application is built; calling again does nothing). KeyPress and ShortcutOverride set a key,
// KeyRelease clears it, auto-repeat is ignored, and the map is cleared when the application
// loses or gains activation.
void install_key_filter();

// Moves the host pointer to a screen position.
void set_mouse_position(int32_t x, int32_t y);
