/*
 * Turns one stick's readings into flags in its own block of the shared input table. Update samples
 * the device first, because the axis and button passes only translate what was last sampled.
 */
#include "frontend/joystick.h"

#include <string>

#include "frontend/mrv_input.h"

Joystick::Joystick(int32_t j, input_interface *table)
    : entries_(table + MRV_JOY_BASE + MRV_JOY_STRIDE * j), number_(j) {}

Joystick::~Joystick() = default;

void Joystick::UpdateAxes() {
  int16_t axes[32] = {};
  if (CountAxes() > 0) GetAxisValues(axes);
  // Axis 1 is vertical, axis 0 horizontal. The limit is strict: -16384 still reads as centred,
  // -16385 as up, and opposite directions are never set together.
  entries_[0].value = axes[1] < -16384;
  entries_[1].value = axes[1] > 16384;
  entries_[2].value = axes[0] < -16384;
  entries_[3].value = axes[0] > 16384;
}

void Joystick::UpdateButtons() {
  uint32_t mask = ButtonValues();
  for (int b = 0; b < 32; b++) entries_[4 + b].value = (mask >> b) & 1;
}

status_t Joystick::Update() {
  status_t err = BJoystick::Update();
  if (err < B_OK) return err;
  UpdateAxes();
  UpdateButtons();
  return B_OK;
}

void Joystick::InitNames() {
  const std::string j = "J(" + std::to_string(number_) + ")";
  entries_[0].name = j + " A(Up)";
  entries_[1].name = j + " A(Down)";
  entries_[2].name = j + " A(Left)";
  entries_[3].name = j + " A(Right)";
  int32_t buttons = CountButtons();
  for (int32_t b = 0; b < buttons && b < 32; b++)
    entries_[4 + b].name = j + " B(" + std::to_string(b) + ")";
}
