/*
 * Draws a small outlined label that turns red and gains a marker while focused; a click takes the
 * focus, and each focus change invalidates the view so that Draw runs again.
 */
#include "frontend/mrv_string_view.h"

mrv_string_view::mrv_string_view(BRect frame, const char *name, const char *text)
    : BStringView(frame, name, text, B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE) {
  BFont font;
  font.SetSize(10);
  SetFont(&font);
  ResizeTo(56, 20);
  // Taken after ResizeTo, so it fits the final size.
  outline = Bounds();
}

void mrv_string_view::Draw(BRect update) {
  BStringView::Draw(update);
  if (IsFocus()) {
    SetHighColor(255, 0, 0);
    StrokeRect(outline);
    FillRect(marker);
    SetHighColor(0, 0, 0);
  } else {
    StrokeRect(outline);
  }
}

void mrv_string_view::MouseDown(BPoint) { MakeFocus(true); }

void mrv_string_view::MakeFocus(bool focus) {
  Invalidate();
  BStringView::MakeFocus(focus);
}
