// The full-screen refresh-rate window: a pop-up of the screen's 640-wide 16-bit modes by refresh
// rate. A choice posts 'refr' with the pointer "refr_rate" (to the mode in the screen's mode
// list, which stays valid) to the owner; closing posts the reply code.
#pragma once

#include <cstdint>
#include <string>

#include "kit/Window.h"

class BMenuField;
struct display_mode;

class mrv_refresh_window : public BWindow {
 public:
  mrv_refresh_window(BRect frame, BLooper *owner, uint32_t reply);
  ~mrv_refresh_window() override;
  // Posts the reply to the owner, then quits.
  void Quit();
  bool QuitRequested() override;
  BMenuField *Field() const { return field; }

 private:
  BLooper *owner;
  uint32_t reply;
  BMenuField *field = nullptr;
  bool replied = false;
};

// A mode's menu label: (pixel clock x 1000) / (horizontal total x vertical total) in unsigned
// 32-bit arithmetic, then " Hz"; empty for a mode whose totals are zero.
std::string MrvRefreshLabel(const display_mode &mode);
