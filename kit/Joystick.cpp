/*
 * Reads joysticks through SDL by polling. A device is found by a name that starts with its index,
 * Open records its axis and button counts, and each Update stores a sample that the value getters
 * then return without calling SDL. Close drops the device together with its sample, and Open calls
 * it first.
 */
#include "kit/Joystick.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

// A device's name: its index first, so two sticks of one model stay apart.
void DeviceName(int index, char *out, size_t size) {
  const char *sdl = SDL_JoystickNameForIndex(index);
  std::snprintf(out, size, "%d %s", index, sdl ? sdl : "joystick");
}

}  // namespace

BJoystick::BJoystick() {
  // No window of SDL's own takes the focus, so the sticks must be read in the background.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  service_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  // The state is read by Update; nobody drains SDL's event queue.
  if (service_) SDL_JoystickEventState(SDL_IGNORE);
}

BJoystick::~BJoystick() {
  Close();
  // SDL counts subsystem starts, so only a successful start is paired with a quit, after the stick
  // is closed.
  if (service_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

int32_t BJoystick::CountDevices() {
  if (!service_) return 0;
  // Lets SDL notice sticks plugged in or removed since the last call, as its event queue is not
  // pumped here.
  SDL_JoystickUpdate();
  int n = SDL_NumJoysticks();
  return n > 0 ? n : 0;
}

status_t BJoystick::GetDeviceName(int32_t n, char *name, size_t size) {
  if (!service_ || !name || size == 0 || n < 0 || n >= SDL_NumJoysticks()) return B_BAD_VALUE;
  DeviceName(n, name, size);
  return B_OK;
}

status_t BJoystick::Open(const char *name, bool enhanced) {
  (void)enhanced;
  Close();
  if (!service_ || !name) return B_ERROR;
  for (int i = 0, n = SDL_NumJoysticks(); i < n; i++) {
    char candidate[32];
    DeviceName(i, candidate, sizeof candidate);
    // Compares at most 31 characters, the most candidate can hold, so a name cut by
    // GetDeviceName's default size still matches. The index is part of the name: "0 Pad" does not
    // open the same model at index 1.
    if (std::strncmp(candidate, name, sizeof candidate - 1) != 0) continue;
    stick_ = SDL_JoystickOpen(i);
    if (!stick_) return B_ERROR;
    axes_ = SDL_JoystickNumAxes(stick_);
    buttons_ = SDL_JoystickNumButtons(stick_);
    if (axes_ < 0) axes_ = 0;
    // axis_values_ has 32 slots, and both Update and GetAxisValues trust axes_ as their bound.
    if (axes_ > 32) axes_ = 32;
    if (buttons_ < 0) buttons_ = 0;
    return i;
  }
  return B_ENTRY_NOT_FOUND;
}

void BJoystick::Close() {
  if (stick_) SDL_JoystickClose(stick_);
  stick_ = nullptr;
  axes_ = buttons_ = 0;
  button_mask_ = 0;
  std::memset(axis_values_, 0, sizeof axis_values_);
}

status_t BJoystick::Update() {
  if (!stick_) return B_ERROR;
  SDL_JoystickUpdate();
  // A stick that has gone leaves the previous sample in place; only Close zeroes it.
  if (!SDL_JoystickGetAttached(stick_)) return B_ERROR;
  for (int32_t a = 0; a < axes_; a++) axis_values_[a] = SDL_JoystickGetAxis(stick_, a);
  uint32_t mask = 0;
  for (int32_t b = 0; b < buttons_ && b < 32; b++)
    if (SDL_JoystickGetButton(stick_, b)) mask |= 1u << b;
  button_mask_ = mask;
  return B_OK;
}

int32_t BJoystick::CountAxes() const { return axes_; }

status_t BJoystick::GetAxisValues(int16_t *values, int32_t stick) const {
  (void)stick;
  if (!values) return B_BAD_VALUE;
  // The caller's array needs room for CountAxes() values; with no stick open nothing is copied.
  std::memcpy(values, axis_values_, size_t(axes_) * sizeof(int16_t));
  return B_OK;
}

int32_t BJoystick::CountButtons() const { return buttons_; }

uint32_t BJoystick::ButtonValues(int32_t stick) const {
  (void)stick;
  return button_mask_;
}
