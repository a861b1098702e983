/*
 * Draws a striped list without any background erase by the system: the view whitens the exposed
 * area, then the base class has the rows paint over it. Each row picks its shade from the index
 * given at construction, not from its place in the list.
 */
#include "frontend/mrv_list_view.h"

mrv_list_view::mrv_list_view(BRect frame)
    : BListView(frame, "mrv_list_view", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL,
                B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE) {
  // The items paint everything.
  SetViewColor(B_TRANSPARENT_COLOR);
}

mrv_list_view::~mrv_list_view() {
  for (int32_t i = 0; i < CountItems(); i++) {
    auto *item = dynamic_cast<mrv_list_item *>(ItemAt(i));
    if (!item) break;
    delete item;
  }
}

void mrv_list_view::Draw(BRect update) {
  BRect area = KitIntersect(Bounds(), update);
  if (area.IsValid()) {
    SetHighColor(255, 255, 255);
    FillRect(area);
  }
  BListView::Draw(update);
}

mrv_list_item::mrv_list_item(const char *text, int32_t i) : BStringItem(text, 0, true), index(i) {
  SetHeight(20);
}

void mrv_list_item::Update(KitDrawView *owner, const BFont *font) {
  BStringItem::Update(owner, font);
  // Set again because the base update derives the height from the font.
  SetHeight(20);
}

void mrv_list_item::DrawItem(KitDrawView *owner, BRect frame, bool) {
  const uint8_t shade = (index % 2 == 0) ? 255 : 245;
  owner->SetHighColor(shade, shade, shade);
  // Text edges blend into the low colour, so it matches the stripe.
  owner->SetLowColor(shade, shade, shade);
  owner->FillRect(frame);
  frame = BRect(frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1);
  owner->SetHighColor(0, 0, 0);
  owner->StrokeRect(frame);
  BFont font(*be_plain_font);
  font.SetSize(10);
  owner->SetFont(&font);
  font_height h;
  font.GetHeight(&h);
  // With frame top -1, bottom 20, ascent 9, descent 2 and leading 1: -1 + 4.5 + 9 + 2 - 2 = 12.5.
  const float y = frame.top + ((frame.bottom - frame.top) - (h.ascent + h.descent + h.leading)) / 2 + h.ascent +
                  h.descent - 2;
  owner->MovePenTo(10, y);
  owner->DrawString(Text());
}
