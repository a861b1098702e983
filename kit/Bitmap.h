// Bitmaps: contiguous pixel memory of a colour space. B_RGB16 bitmaps start one row and 16 bytes
// into a zeroed allocation, so a filter's reads one pixel above or left of the picture stay in
// bounds. A B_YCbCr422 bitmap made with B_BITMAP_WILL_OVERLAY is an overlay bitmap: shown over a
// view through the kit's own conversion. MIRVAK_NO_OVERLAY=1 makes overlay bitmaps fail their
// check, as on hardware without overlay support.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/GraphicsDefs.h"
#include "kit/OS.h"

enum : uint32_t {
  B_BITMAP_ACCEPTS_VIEWS = 0x1,
  B_BITMAP_IS_CONTIGUOUS = 0x8,
  B_BITMAP_WILL_OVERLAY = 0x40000,
  B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x80000,
};

struct overlay_limits {
  uint16_t min_width, max_width, min_height, max_height;
};
struct overlay_restrictions {
  overlay_limits source, destination;
  float min_width_scale, max_width_scale, min_height_scale, max_height_scale;
};

class BBitmap {
 public:
  BBitmap(BRect bounds, uint32_t flags, color_space space);
  BBitmap(BRect bounds, color_space space) : BBitmap(bounds, 0, space) {}
  ~BBitmap() = default;
  BBitmap(const BBitmap &) = delete;
  BBitmap &operator=(const BBitmap &) = delete;

  status_t InitCheck() const { return ok_ ? B_OK : B_ERROR; }
  void *Bits() const { return ok_ ? const_cast<uint8_t *>(storage_.data() + offset_) : nullptr; }
  int32_t BytesPerRow() const { return bpr_; }
  int32_t BitsLength() const { return ok_ ? bpr_ * height_ : 0; }
  BRect Bounds() const { return bounds_; }
  color_space ColorSpace() const { return space_; }
  bool IsOverlay() const { return (flags_ & B_BITMAP_WILL_OVERLAY) != 0; }
  status_t GetOverlayRestrictions(overlay_restrictions *r) const;

 private:
  BRect bounds_;
  uint32_t flags_;
  color_space space_;
  int32_t width_ = 0, height_ = 0, bpr_ = 0;
  size_t offset_ = 0;
  std::vector<uint8_t> storage_;
  bool ok_ = false;
};
