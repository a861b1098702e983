// The screen: a mode list, the current mode, mode changes and the vertical retrace. A desktop
// cannot list or switch modes here, so the list is our own: the desktop as it is (B_RGB32) and
// 640 x 480 B_RGB16 at the standard 60, 72, 75 and 85 Hz timings (or the installed host's,
// kit/KitHost.h). Setting a mode records it; a full-screen window then gets a surface of that
// mode's size.
#pragma once

#include <vector>

#include "kit/GraphicsDefs.h"
#include "kit/OS.h"

class BWindow;

class BScreen {
 public:
  explicit BScreen(BWindow *window = nullptr) { (void)window; }
  bool IsValid() const { return true; }
  // The list stays valid for the life of the program.
  status_t GetModeList(display_mode **list, uint32_t *count);
  status_t GetMode(display_mode *mode);
  status_t SetMode(display_mode *mode);
  // Sleeps to the next retrace of the current mode (60 Hz when its timing gives no rate).
  status_t WaitForRetrace();
  BRect Frame();
  color_space ColorSpace();
};

// The standard 640 x 480 B_RGB16 mode at about 60 Hz.
display_mode standard_640x480_mode();
