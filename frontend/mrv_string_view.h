// A label of the key-assignment window: takes the focus when clicked and shows it with a red
// marker in its corner.
#pragma once

#include "kit/Controls.h"

class mrv_string_view : public BStringView {
 public:
  mrv_string_view(BRect frame, const char *name, const char *text);
  void Draw(BRect update) override;
  void MouseDown(BPoint where) override;
  void MakeFocus(bool focus = true) override;

 private:
  BRect outline;
  BRect marker{1, 1, 6, 6};
};
