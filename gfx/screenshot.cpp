// The screenshot hook of the frame end: no image writer is built in.
#include <cstdio>

#include "gfx/gfx.h"

bool8 MrvDoScreenshot(int32, int32) {
  std::perror("Screenshot support not available (libpng was not found at build time)");
  return FALSE;
}
