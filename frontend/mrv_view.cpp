#include "frontend/mrv_view.h"

mrv_view::mrv_view(BRect frame, const char *name)
    : BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS) {}
