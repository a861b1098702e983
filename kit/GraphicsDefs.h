// Geometry, colours, colour spaces and screen modes in the BeOS shape. Rectangles are inclusive:
// BRect(0, 0, 511, 447) covers 512 x 448 pixels and Width() is 511.
#pragma once

#include <cstdint>

enum color_space : int32_t {
  B_NO_COLOR_SPACE = 0,
  B_CMAP8 = 4,
  B_RGB16 = 5,
  B_RGB32 = 8,
  B_YCbCr422 = 0x4000,
};

struct rgb_color {
  uint8_t red, green, blue, alpha;
};

// A colour no view paints: the window's frame buffer shows through.
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};

struct BPoint {
  float x = 0, y = 0;
  BPoint() = default;
  BPoint(float px, float py) : x(px), y(py) {}
};

struct BRect {
  float left = 0, top = 0, right = -1, bottom = -1;
  BRect() = default;
  BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
  int32_t IntegerWidth() const { return int32_t(right - left); }
  int32_t IntegerHeight() const { return int32_t(bottom - top); }
  bool IsValid() const { return left <= right && top <= bottom; }
  void OffsetTo(float x, float y) {
    right += x - left;
    bottom += y - top;
    left = x;
    top = y;
  }
};

// Whole-pixel rectangles of the direct frame buffer, inclusive.
struct clipping_rect {
  int32_t left, top, right, bottom;
};

struct display_timing {
  uint32_t pixel_clock;  // kHz
  uint16_t h_display, h_sync_start, h_sync_end, h_total;
  uint16_t v_display, v_sync_start, v_sync_end, v_total;
  uint32_t flags;
};

struct display_mode {
  display_timing timing;
  uint32_t space;  // color_space
  uint16_t virtual_width, virtual_height;
  uint16_t h_display_start, v_display_start;
  uint32_t flags;
};

// Frames per second of a mode; 0 for a mode whose timing totals are 0 (nothing to divide by).
double display_mode_rate(const display_mode &mode);

// Window looks and flags used here.
enum window_look { B_TITLED_WINDOW_LOOK = 1, B_FLOATING_WINDOW_LOOK = 7 };
enum : uint32_t {
  B_NOT_MOVABLE = 0x1,
  B_NOT_CLOSABLE = 0x20,
  B_NOT_ZOOMABLE = 0x40,
  B_NOT_H_RESIZABLE = 0x200,
  B_NOT_V_RESIZABLE = 0x400,
  B_NOT_RESIZABLE = B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE,
};
constexpr uint32_t B_CURRENT_WORKSPACE = 0;

// Modifier for shortcuts: the Command key (Alt here, which no controller key uses by default).
enum : uint32_t { B_COMMAND_KEY = 0x1 };
