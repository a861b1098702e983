// The front end's stored choices: graphics and draw mode, option flags and the key assignments
// of the five controllers, kept in "_mrv_settings" in the user settings directory.
#pragma once

#include <cstdint>

enum { MRV_KEYS_PER_PAD = 12, MRV_PADS = 5 };
// Order of a controller's twelve assignments.
enum { K_UP, K_DOWN, K_LEFT, K_RIGHT, K_A, K_B, K_X, K_Y, K_L, K_R, K_START, K_SELECT };

struct mrv_settings {
  int8_t mode;        // graphics mode 0-6
  int8_t mute;
  int8_t snooze;
  int8_t inactive;    // Pause On InActive
  int8_t allow;       // Joysticks Enabled
  int8_t menuactive;  // stored; nothing acts on it
  int8_t vsync;
  int8_t extended;    // Extended Height
  int8_t drawmode;    // 0 DirectWindow, 1 Overlay, 2 Bitmap
  int32_t keys[MRV_PADS][MRV_KEYS_PER_PAD];
};

extern mrv_settings settings;

void SetDefault(mrv_settings *s);
// Fills the record from the file; the defaults when there is none, or when it cannot be read or
// is damaged (both reported).
void GetSettings(mrv_settings *s);
// Writes the record to the file, keeping the old file when that fails. False when it failed
// (reported).
bool SetSettings(const mrv_settings *s);
// The settings file's path ("" when no settings folder can be had).
const char *MrvSettingsPath();
// What went wrong in the last GetSettings or SetSettings, as reported on standard error; ""
// when nothing did.
const char *MrvSettingsProblem();
