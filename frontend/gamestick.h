// The joystick poller: up to five sticks sampled 25 times a second into the input table.
#pragma once

#include "frontend/atime.h"
#include "frontend/joystick.h"

struct input_interface;

class GameStickThread : public ATicker {
 public:
  explicit GameStickThread(double rate) : ATicker(rate) {}
  void Tick(double count) override {
    (void)count;
    Poll();
  }
  virtual void Poll() {}
};

class GameStick : public GameStickThread {
 public:
  enum { kSticks = 5 };
  // Opens the sticks present now, names the table's entries and starts ticking.
  explicit GameStick(input_interface *table);
  // Stops the ticker, then closes the sticks.
  ~GameStick() override;

  void Poll() override;
  // Entry i (0-127) gets the name of key code i.
  virtual void InitKeyNames();

  Joystick *Stick(int i) const { return i >= 0 && i < kSticks ? sticks_[i] : nullptr; }

 private:
  Joystick *sticks_[kSticks] = {};
  input_interface *table_;
};
