// The game view: fills the window below the menu bar; the picture is drawn under it.
#pragma once

#include "kit/View.h"

class mrv_view : public BView {
 public:
  mrv_view(BRect frame, const char *name);
};
