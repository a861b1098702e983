/*
 * Hands mouse events on the game view to the pointer code; press and release alike send the whole
 * current button state.
 */
#include "frontend/mrv_view.h"

#include "frontend/mrv_pointer.h"

mrv_view::mrv_view(BRect frame, const char *name)
    : BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS) {}

void mrv_view::MouseDown(BPoint) { MrvViewMouseButtons(CurrentButtons()); }
void mrv_view::MouseUp(BPoint) { MrvViewMouseButtons(CurrentButtons()); }
void mrv_view::MouseMoved(BPoint where, uint32_t, const BMessage *) { MrvViewMouseMoved(where); }
