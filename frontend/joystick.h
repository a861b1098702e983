// One joystick in the input table: its four directions and 32 buttons, from entry 128 + 36 j.
#pragma once

#include <cstdint>

#include "kit/Joystick.h"

struct input_interface;

class Joystick : public BJoystick {
 public:
  // j: the stick's number (0-4); table: the whole input table.
  Joystick(int32_t j, input_interface *table);
  ~Joystick() override;

  // Entries +0 to +3 from the first two axes (a missing axis reads as centred).
  virtual void UpdateAxes();
  // Entries +4 to +35 from the button mask, all 32 bits whatever the stick's button count.
  virtual void UpdateButtons();
  // Samples the device: its error leaves the entries as they were; else the axes and buttons.
  virtual status_t Update();
  // "J(j) A(Up)" ... "J(j) B(b)" for the stick's buttons; the rest keep their names.
  virtual void InitNames();

  int32_t Number() const { return number_; }

 private:
  input_interface *entries_;
  int32_t number_;
};
