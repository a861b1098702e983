// Joysticks in the BeOS shape (enhanced mode only), over SDL2's joystick service: devices are
// named and opened by name; Update samples the stick, after which the axis values and the
// button mask read the sample.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/OS.h"

struct _SDL_Joystick;

class BJoystick {
 public:
  BJoystick();
  virtual ~BJoystick();
  BJoystick(const BJoystick &) = delete;
  BJoystick &operator=(const BJoystick &) = delete;

  // Devices present now; 0 when the joystick service cannot start.
  int32_t CountDevices();
  // Name of device n, cut to fit size (terminator included). B_BAD_VALUE for no such device.
  status_t GetDeviceName(int32_t n, char *name, size_t size = 32);
  // Opens the device of that name (enhanced mode is the only one). A value >= 0 on success.
  status_t Open(const char *name, bool enhanced = true);
  void Close();
  bool IsOpen() const { return stick_ != nullptr; }

  // Samples the stick: B_ERROR when it is not open or has gone.
  status_t Update();
  int32_t CountAxes() const;
  // Fills CountAxes() values of the last sample, -32768..32767.
  status_t GetAxisValues(int16_t *values, int32_t stick = 0) const;
  int32_t CountButtons() const;
  // Buttons 0-31 of the last sample, button b in bit b.
  uint32_t ButtonValues(int32_t stick = 0) const;

 private:
  _SDL_Joystick *stick_ = nullptr;
  bool service_ = false;
  int32_t axes_ = 0, buttons_ = 0;
  int16_t axis_values_[32] = {};
  uint32_t button_mask_ = 0;
};
