// The list of the ROM information window: rows 20 pixels high, alternately white and light
// grey, each framed in black, in the plain font at size 10.
#pragma once

#include <cstdint>

#include "kit/Controls.h"

class mrv_list_view : public BListView {
 public:
  explicit mrv_list_view(BRect frame);
  // Deletes its mrv_list_item items.
  ~mrv_list_view() override;
  void Draw(BRect update) override;
};

class mrv_list_item : public BStringItem {
 public:
  mrv_list_item(const char *text, int32_t index);
  void DrawItem(KitDrawView *owner, BRect frame, bool complete = false) override;
  void Update(KitDrawView *owner, const BFont *font) override;
  int32_t Index() const { return index; }

 private:
  int32_t index;
};
