/*
 * Turns rows and whole frames of RGB565 pixels into screen formats. The 8-bit and YCbCr paths look
 * pixels up in tables that init_palette must have filled first; the 16- and 32-bit paths compute
 * their output directly. Public 16- and 32-bit converters go to Line16 or Line32 when SSE2 is
 * built in, and those hand leftover pairs to the scalar forms. The overlay scaler keeps its column
 * and row tables between calls in file-level state, while the full-screen scaler works out its
 * positions afresh.
 */
#include "frontend/direct_convert.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MRV_HAVE_SSE2 1
#else
#define MRV_HAVE_SSE2 0
#endif

#include "kit/Window.h"

uint8 palette8[65536];
uint8 y[65536];
uint32 palette_ycbcr[65536];

namespace {
// Source column for each destination column, and source row for each destination row, as filled by
// BuildTable; 512 entries limit the overlay's size.
int32 widths[512], heights[512];
int32 lastwidth = 0, lastheight = 0;
uint32 width_builds = 0, height_builds = 0;

// Going through memcpy keeps the access valid at odd addresses and free of aliasing trouble, which
// a cast to uint16 pointer would not.
inline uint16 Load16(const uint8 *p) {
  uint16 v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8 *p, uint16 v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8 *p, uint32 v) { std::memcpy(p, &v, 4); }
}  // namespace

void init_palette() {
  const color_map *map = system_colors();
  for (uint32 p = 0; p < 65536; p++) {
    // The inversion map is indexed by 15-bit RGB, so green gives up its lowest bit there; luma and
    // chroma below still use all six. Pixel 0xFFFF gives r5 31, g6 63, g5 31, b5 31 and index
    // 32767.
    const uint32 r5 = p >> 11, g6 = (p >> 5) & 63, g5 = g6 >> 1, b5 = p & 31;
    palette8[p] = map->inversion_map[(r5 << 10) | (g5 << 5) | b5];
    const double r = r5 << 3, g = g6 << 2, b = b5 << 3;
    // Fractions are cut off, not rounded. White expands to 248, 252, 248, so Y is 250.3 and stored
    // as 250, with Cb and Cr both 126. The 128 offset keeps chroma positive, so each value fits
    // its byte.
    const uint32 Y = uint32(float(0.299 * r + 0.587 * g + 0.114 * b));
    const uint32 Cb = uint32(float(-0.16874 * r - 0.33126 * g + 0.5 * b + 128));
    const uint32 Cr = uint32(float(0.5 * r - 0.41869 * g - 0.08131 * b + 128));
    y[p] = uint8(Y);
    // Bits 16-23 stay zero as the slot for the second pixel's luma, which draw_16_to_ycbr_multi
    // ORs in.
    palette_ycbcr[p] = Y | (Cb << 8) | (Cr << 24);
  }
}

// ---------------------------------------------------------------------------------------------
// Portable row converters
// ---------------------------------------------------------------------------------------------

void draw_line16to8double(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
  for (int32 i = 0; i < pairs; i++, src += step, dst += 2) {
    if (step == 4) {
      dst[0] = palette8[Load16(src)];
      dst[1] = palette8[Load16(src + 2)];
    } else {
      dst[0] = dst[1] = palette8[Load16(src)];
    }
  }
}

void draw_line16to8lcd(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
  for (int32 i = 0; i < pairs; i++, src += step, dst += 2) {
    dst[0] = palette8[Load16(src)];
    dst[1] = 0;
  }
}

void draw_line16to16double_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
  for (int32 i = 0; i < pairs; i++, src += step, dst += 4) {
    const uint16 p0 = Load16(src);
    Store16(dst, p0);
    Store16(dst + 2, step == 4 ? Load16(src + 2) : p0);
  }
}

void draw_line16to32double_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
  for (int32 i = 0; i < pairs; i++, src += step, dst += 8) {
    const uint32 c0 = rgb565_to_32(Load16(src));
    Store32(dst, c0);
    Store32(dst + 4, step == 4 ? rgb565_to_32(Load16(src + 2)) : c0);
  }
}

void draw_line16to16lcd_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
  for (int32 i = 0; i < pairs; i++, src += step, dst += 4) {
    Store16(dst, Load16(src));
    Store16(dst + 2, 0);
  }
}

void draw_line16to32lcd_scalar(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
  for (int32 i = 0; i < pairs; i++, src += step, dst += 8) {
    Store32(dst, rgb565_to_32(Load16(src)));
    Store32(dst + 4, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Vector row converters: single pairs until the rest is a multiple of four, then four pairs a
// step.
// ---------------------------------------------------------------------------------------------

#if MRV_HAVE_SSE2
namespace {

// Four source pixels (step 2) widened to eight 16-bit screen pixels, or eight (step 4) as they are.
inline __m128i Pairs16(const uint8 *src, int32 step, bool lcd) {
  // Eight source pixels already fill the register. For the LCD pattern the mask keeps the low half
  // of each 32-bit lane, the first pixel of the pair, and blacks out the second.
  if (step == 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    if (lcd) v = _mm_and_si128(v, _mm_set1_epi32(0x0000FFFF));
    return v;
  }
  // Loads just 8 bytes, the four pixels that four pairs use at step 2. Interleaving with itself
  // doubles each pixel; interleaving with zero leaves the second one black.
  __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src));
  return lcd ? _mm_unpacklo_epi16(v, _mm_setzero_si128()) : _mm_unpacklo_epi16(v, v);
}

// Four 16-bit pixels in the low halves of 32-bit lanes to four 32-bit pixels.
inline __m128i To32(__m128i lanes) {
  // Same masks and shifts as rgb565_to_32, so both paths agree: 0xFFFF becomes 0xF8FCF8.
  const __m128i r = _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0xF800)), 8);
  const __m128i g = _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x07E0)), 5);
  const __m128i b = _mm_slli_epi32(_mm_and_si128(lanes, _mm_set1_epi32(0x001F)), 3);
  return _mm_or_si128(_mm_or_si128(r, g), b);
}

void Line16(const uint8 *src, uint8 *dst, int32 pairs, int32 step, bool lcd) {
  // Of 7 pairs, three go through the scalar form and one vector step does the other four, so no
  // load or store passes the end of the row.
  while (pairs > 0 && (pairs & 3) != 0) {
    (lcd ? draw_line16to16lcd_scalar : draw_line16to16double_scalar)(src, dst, 1, step);
    src += step;
    dst += 4;
    pairs--;
  }
  for (; pairs > 0; pairs -= 4, src += 4 * step, dst += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), Pairs16(src, step, lcd));
}

void Line32(const uint8 *src, uint8 *dst, int32 pairs, int32 step, bool lcd) {
  while (pairs > 0 && (pairs & 3) != 0) {
    (lcd ? draw_line16to32lcd_scalar : draw_line16to32double_scalar)(src, dst, 1, step);
    src += step;
    dst += 8;
    pairs--;
  }
  const __m128i zero = _mm_setzero_si128();
  for (; pairs > 0; pairs -= 4, src += 4 * step, dst += 32) {
    const __m128i px = Pairs16(src, step, lcd);
    // Interleaving with zero gives each 16-bit pixel its own 32-bit lane, as To32 needs. The low
    // half holds the first four screen pixels, the high half the next four; black LCD pixels stay
    // zero.
    __m128i lo = To32(_mm_unpacklo_epi16(px, zero));
    __m128i hi = To32(_mm_unpackhi_epi16(px, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), hi);
  }
}

}  // namespace
#endif

bool direct_convert_has_sse2() { return MRV_HAVE_SSE2 != 0; }

void draw_line16to16double(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
#if MRV_HAVE_SSE2
  Line16(src, dst, pairs, step, false);
#else
  draw_line16to16double_scalar(src, dst, pairs, step);
#endif
}

void draw_line16to32double(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
#if MRV_HAVE_SSE2
  Line32(src, dst, pairs, step, false);
#else
  draw_line16to32double_scalar(src, dst, pairs, step);
#endif
}

void draw_line16to16lcd(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
#if MRV_HAVE_SSE2
  Line16(src, dst, pairs, step, true);
#else
  draw_line16to16lcd_scalar(src, dst, pairs, step);
#endif
}

void draw_line16to32lcd(const uint8 *src, uint8 *dst, int32 pairs, int32 step) {
#if MRV_HAVE_SSE2
  Line32(src, dst, pairs, step, true);
#else
  draw_line16to32lcd_scalar(src, dst, pairs, step);
#endif
}

// ---------------------------------------------------------------------------------------------
// Overlay and full-screen scaling
// ---------------------------------------------------------------------------------------------

void clear_ycbr(uint8 *buffer, int32 rows, int32 bytes_per_row) {
  for (int32 r = 0; r < rows; r++) {
    uint8 *row = buffer + ptrdiff_t(r) * bytes_per_row;
    for (int32 i = 0; i < bytes_per_row; i++) row[i] = (i & 1) ? 128 : 16;
  }
}

static void BuildTable(int32 *table, int32 source, int32 destination) {
  // Step in 16.16 fixed point, widened to 64 bits for the shift. From 256 to 512 it is 32768,
  // giving entries 0, 0, 1, 1 and so on. Rounding down keeps every entry below the source size.
  const int32 step = int32((int64(source) << 16) / destination);
  int32 acc = 0;
  for (int32 k = 0; k < destination && k < 512; k++, acc += step) table[k] = acc >> 16;
}

void draw_16_to_ycbr_multi(const uint8 *src, uint8 *dst, int32 sw, int32 sh, int32 dw, int32 dh,
                           int32 spitch, int32 dpitch) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  // Clamped before the tables are built or read, since both hold 512 entries.
  if (dw > 512) dw = 512;
  if (dh > 512) dh = 512;
  if (sw != lastwidth) {
    BuildTable(widths, sw, dw);
    width_builds++;
  }
  if (sh != lastheight) {
    BuildTable(heights, sh, dh);
    height_builds++;
  }
  for (int32 r = 0; r < dh; r++) {
    const uint8 *srow = src + ptrdiff_t(heights[r]) * spitch;
    uint8 *drow = dst + ptrdiff_t(r) * dpitch;
    // Two destination pixels share one 32-bit store, so an odd last column is left unwritten.
    for (int32 k = 0; k < dw / 2; k++) {
      const uint16 p0 = Load16(srow + ptrdiff_t(widths[2 * k]) * 2);
      const uint16 p1 = Load16(srow + ptrdiff_t(widths[2 * k + 1]) * 2);
      Store32(drow + ptrdiff_t(k) * 4, palette_ycbcr[p0] | (uint32(y[p1]) << 16));
    }
  }
  lastwidth = sw;
  lastheight = sh;
}

uint32 ycbr_width_table_builds() { return width_builds; }
uint32 ycbr_height_table_builds() { return height_builds; }

void draw_16_to_16_multi(const uint8 *src, uint8 *dst, int32 factor, int32, int32 sw, int32 sh,
                         int32 dw, int32 dh, int32 spitch, int32 dpitch) {
  if (dw <= 0 || dh <= 0) return;
  int32 xstep = int32((int64(sw) << 16) / dw);
  const int32 ystep = int32((int64(sh) << 16) / dh);
  // With sw 256 and dw 640 the step goes from 26214 to 52428, so column 639 reads source pixel 511
  // instead of 255.
  if (factor == 8) xstep *= 2;
  // Halved here and doubled again below, which rounds an odd pitch down to whole pixels.
  const int32 sp = spitch / 2, dp = dpitch / 2;
  // Rows advance by two but are still scaled by their full index: from 240 to 480, destination row
  // 2 reads source row 1. Odd rows keep their former contents.
  for (int32 i = 0; i < dh; i += 2) {
    const uint8 *srow = src + ptrdiff_t((int64(i) * ystep) >> 16) * sp * 2;
    uint8 *drow = dst + ptrdiff_t(i) * dp * 2;
    for (int32 j = 0; j < dw; j++)
      Store16(drow + ptrdiff_t(j) * 2, Load16(srow + ptrdiff_t((int64(j) * xstep) >> 16) * 2));
  }
}
