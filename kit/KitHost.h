// What the kit takes from the desktop it runs on, in one place: the screen's display modes, the
// pixel format and the visible parts of a window's frame buffer, and word of what reaches the
// screen and the sound output. A program runs on the desktop as it is; a test installs a host of
// its own to stand in for a screen and to watch what is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/GraphicsDefs.h"

class BDirectWindow;

// A window's frame buffer as it was shown: its size, bytes per row, colour space and pixels.
struct KitPicture {
  int32_t width = 0, height = 0, bytes_per_row = 0;
  color_space space = B_NO_COLOR_SPACE;
  std::vector<uint8_t> bytes;
};

class KitHost {
 public:
  virtual ~KitHost() = default;
  // The screen's display modes, the current one first; empty: the kit's own list.
  virtual std::vector<display_mode> Modes() { return {}; }
  // The colour space of window frame buffers (a full screen has its mode's own).
  virtual color_space SurfaceSpace() { return B_RGB32; }
  // The visible rectangles of a window's content of w x h pixels; empty: all of it.
  virtual std::vector<clipping_rect> VisibleRects(const BDirectWindow *window, int32_t w, int32_t h) {
    (void)window;
    (void)w;
    (void)h;
    return {};
  }
  // A window's frame buffer was shown (any thread).
  virtual void Presented(const BDirectWindow *window, const KitPicture &picture) {
    (void)window;
    (void)picture;
  }
  // A sound player opened or closed; open: how many are open now (any thread).
  virtual void SoundPlayersOpen(int open) { (void)open; }
};

// Installs host (null: the desktop as it is). The screen takes the host's modes at once (the
// earlier list stays valid), and windows take its visible rectangles when they next connect.
void kit_set_host(KitHost *host);
KitHost *kit_host();
// The desktop covered or uncovered part of a window: its frame buffer reconnects at once.
void kit_visible_region_changed(BDirectWindow *window);
