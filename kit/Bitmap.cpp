/*
 * Sizes and allocates a bitmap's pixel memory once, in the constructor. ok_ is set last, so each
 * early return leaves a bitmap that fails InitCheck and gives null Bits.
 */
#include "kit/Bitmap.h"

#include <cstdlib>
#include <cstring>

BBitmap::BBitmap(BRect bounds, uint32_t flags, color_space space)
    : bounds_(bounds), flags_(flags), space_(space) {
  width_ = int32_t(bounds.Width()) + 1;
  height_ = int32_t(bounds.Height()) + 1;
  if (width_ <= 0 || height_ <= 0 || width_ > 8192 || height_ > 8192) return;
  int32_t bytes_per_pixel = space == B_RGB32 ? 4 : (space == B_RGB16 || space == B_YCbCr422) ? 2 : 1;
  // Rounds a row up to a multiple of 4 bytes: 5 pixels of B_RGB16 take 10 bytes, and (10 + 3) & ~3
  // makes the row 12.
  bpr_ = (width_ * bytes_per_pixel + 3) & ~3;
  if (IsOverlay()) {
    const char *no = std::getenv("MIRVAK_NO_OVERLAY");
    if (space != B_YCbCr422 || (no && *no && std::strcmp(no, "0") != 0)) return;
  }
  // A guard row (and 16 bytes) of zeros before the pixels and after them.
  offset_ = size_t(bpr_) + 16;
  storage_.assign(offset_ + size_t(bpr_) * size_t(height_) + offset_, 0);
  ok_ = true;
}

status_t BBitmap::GetOverlayRestrictions(overlay_restrictions *r) const {
  if (!ok_ || !IsOverlay() || !r) return B_BAD_VALUE;
  *r = overlay_restrictions{};
  r->source = overlay_limits{1, 2048, 1, 2048};
  r->destination = overlay_limits{1, 8192, 1, 8192};
  r->min_width_scale = r->min_height_scale = 0.25f;
  r->max_width_scale = r->max_height_scale = 8.0f;
  return B_OK;
}
