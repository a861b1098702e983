// The game view: fills the window below the menu bar; the picture is drawn under it.
#pragma once

#include "kit/View.h"

class mrv_view : public BView {
 public:
  mrv_view(BRect frame, const char *name);
  // The host pointer drives the console's mouse, Super Scope and Justifier.
  void MouseDown(BPoint where) override;
  void MouseUp(BPoint where) override;
  void MouseMoved(BPoint where, uint32_t transit, const BMessage *drag) override;
};
