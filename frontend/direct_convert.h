// Pixel conversion of the core's RGB565 frames for the screen: 8-, 16- and 32-bit rows with
// doubling or the LCD pattern, YCbCr 4:2:2 for the overlay, and the 640 x 480 scaler.
#pragma once

#include <cstdint>

#include "core/port.h"

extern uint8 palette8[65536];        // screen palette index of each RGB565 pixel
extern uint8 y[65536];               // luma of each pixel
extern uint32 palette_ycbcr[65536];  // Y | Cb << 8 | Cr << 24

// Builds the three tables (once, when the main window is built).
void init_palette();

// The 32-bit form of an RGB565 pixel: 0x00RRGGBB with the low bits of each byte zero.
inline uint32 rgb565_to_32(uint16 p) {
  return (uint32(p & 0xF800) << 8) | (uint32(p & 0x07E0) << 5) | (uint32(p & 0x001F) << 3);
}

typedef void (*MrvRowConverter)(const uint8 *src, uint8 *dst, int32 pairs, int32 step);

// Row converters: pairs pairs of destination pixels; step 2 takes one source pixel per pair,
// step 4 two. "double" writes both pixels of a pair, "lcd" leaves the second black.
void draw_line16to8double(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to16double(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to32double(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to8lcd(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to16lcd(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to32lcd(const uint8 *src, uint8 *dst, int32 pairs, int32 step);

// The portable forms of the 16- and 32-bit converters (the vector forms must equal them).
void draw_line16to16double_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to32double_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to16lcd_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
void draw_line16to32lcd_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step);
// True when the vector forms are built in (x86-64).
bool direct_convert_has_sse2();

// Fills rows of a YCbCr 4:2:2 buffer with black (Y 16, Cb and Cr 128).
void clear_ycbr(uint8 *buffer, int32 rows, int32 bytes_per_row);

// Scales sw x sh source pixels to dw x dh YCbCr 4:2:2 (Y0 Cb0 Y1 Cr0 per pair, chroma of the
// first pixel). The column and row tables are rebuilt only when the source size changes.
void draw_16_to_ycbr_multi(const uint8 *src, uint8 *dst, int32 sw, int32 sh, int32 dw, int32 dh,
                           int32 spitch, int32 dpitch);
// How often each table was built (tests).
uint32 ycbr_width_table_builds();
uint32 ycbr_height_table_builds();

// The full-screen scaler: sw x sh to dw x dh 16-bit pixels, even destination rows only; factor 8
// (512-pixel frames) doubles the column step.
void draw_16_to_16_multi(const uint8 *src, uint8 *dst, int32 factor, int32 unused, int32 sw,
                         int32 sh, int32 dw, int32 dh, int32 spitch, int32 dpitch);
