// Mode 7: the 1024 x 1024 plane of 8-bit pixels, rotated and scaled per line.
#include <algorithm>
#include <cstring>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

namespace {

enum Op { kPlain, kAdd, kAdd1_2, kSub, kSub1_2 };

inline int32 Signed13(uint32 v) { return int32(v << 19) >> 19; }

inline int32 Clip10(int32 d) { return (d & 0x2000) ? (d & 0x3FF) - 1024 : (d & 0x3FF); }

inline int32 Cut64(int32 product) { return product & ~63; }

// Pixel (x, y) of the plane, both already inside 0..1023.
inline uint8 PlanePixel(const uint8 *vram, uint32 x, uint32 y) {
  const uint32 tile = vram[2 * (((y >> 3) & 127) * 128 + ((x >> 3) & 127))];
  return vram[1 + 128 * tile + 16 * (y & 7) + 2 * (x & 7)];
}

inline uint8 CharPixel(const uint8 *vram, uint32 tile, uint32 x, uint32 y) {
  return vram[1 + 128 * (tile & 0xFF) + 16 * (y & 7) + 2 * (x & 7)];
}

// What the pixel loop reads from the globals, copied once per batch: its stores go through
// byte pointers, which would otherwise make the compiler reload every field per pixel.
struct Mode7Context {
  const uint8 *vram;
  const uint8 *sub_depth;
  ptrdiff_t sub_delta;
  uint32 fixed;
  bool fixed_half;  // the fixed colour is the chosen operand ($2130 bit 1 clear): halving applies
};

// The colour operation of O between c and the fixed colour.
template <int O>
inline uint32 WithFixed(uint32 c, uint32 fixed, bool half) {
  if (O == kAdd1_2 && half) return MrvColourHalfAdd(c, fixed);
  if (O == kSub1_2 && half) return MrvColourHalfSub(c, fixed);
  return (O == kAdd || O == kAdd1_2) ? MrvColourAdd(c, fixed) : MrvColourSub(c, fixed);
}

// Plane colours with the fixed colour applied, each worked out on its first use in a batch: the
// colours and the fixed colour hold for the whole batch, and most pixels repeat a few colours.
struct FixedSums {
  uint32 value[256];
  uint8 known[256];
};

template <int O>
inline uint32 Combine(const Mode7Context &k, uint32 c, ptrdiff_t q, const uint16 *screen) {
  if (O == kPlain) return c;
  const uint8 s = k.sub_depth[q];
  if (s == 0) return c;
  if (s == 1) return WithFixed<O>(c, k.fixed, k.fixed_half);
  const uint32 S = screen[q + k.sub_delta];
  switch (O) {
    case kAdd: return MrvColourAdd(c, S);
    case kAdd1_2: return MrvColourHalfAdd(c, S);
    case kSub: return MrvColourSub(c, S);
    default: return MrvColourHalfSub(c, S);
  }
}

inline uint32 Spread(uint32 c) { return (c & FIRST_THIRD_COLOR_MASK) | ((c & SECOND_COLOR_MASK) << 16); }
inline uint32 Fold(uint32 sum) {
  return (sum & FIRST_THIRD_COLOR_MASK) | ((sum >> 16) & SECOND_COLOR_MASK);
}

inline uint32 Bilinear(uint32 c00, uint32 c10, uint32 c01, uint32 c11, uint32 w00, uint32 w10,
                       uint32 w01, uint32 w11) {
  return Fold((Spread(c00) * w00 + Spread(c10) * w10 + Spread(c01) * w01 + Spread(c11) * w11) >> 5);
}

template <typename Pixel, int O, bool Filter>
void DrawMode7(uint8 *screen_bytes, int32 layer) {
  const uint16 *colours = IPPU.screen_colours;
  if (GFX.colour_select & 1) {
    if (IPPU.direct_colours_dirty) MrvBuildDirectColourMaps();
    colours = DirectColourMaps[0];
  }
  GFX.tile_colours = colours;
  Pixel *screen = reinterpret_cast<Pixel *>(screen_bytes);
  uint8 *depth = GFX.target_depth;
  const uint32 cmask = GFX.m7_colour_mask, pmask = GFX.m7_priority_mask;
  const bool hflip = PPU.m7_h_flip, vflip = PPU.m7_v_flip;
  const uint32 repeat = PPU.m7_repeat;
  const ClipBands &clip = *GFX.current_clip;
  const uint32 nbands = clip.band_count[layer] ? std::min<uint32>(clip.band_count[layer], 6) : 1;
  const Mode7Context k{Memory.vram, GFX.sub_screen_depth, GFX.sub_screen_delta, GFX.fixed_colour,
                      !(GFX.colour_select & 2)};
  const uint8 *vram = k.vram;
  const bool repeat2_wrap = Settings.mode7_repeat2_wrap;
  const ptrdiff_t line_pixels = GFX.line_pixels;
  // GFX.depth_test ends as the depth of the last pixel looked at, as if set per pixel.
  uint8 last_depth = GFX.depth_test;
  FixedSums sums;
  if (O != kPlain && !Filter) std::memset(sums.known, 0, sizeof(sums.known));

  auto identity = [](const LineMatrix &m) {
    return m.matrix_a == 0x100 && m.matrix_d == 0x100 && m.matrix_b == 0 && m.matrix_c == 0;
  };
  const bool batch_identity = Filter && identity(LineMatrixData[GFX.first_line]) &&
                              identity(LineMatrixData[GFX.last_line]);

  for (uint32 line = GFX.first_line; line <= GFX.last_line; line++) {
    const LineMatrix &m = LineMatrixData[line];
    const int32 A = m.matrix_a, B = m.matrix_b, C = m.matrix_c, D = m.matrix_d;
    const int32 X0 = Signed13(uint16(m.centre_x)), Y0 = Signed13(uint16(m.centre_y));
    const int32 H = Signed13(LineData[line].bg[0].h_offset);
    // The record holds the scroll plus 1; the chip adds that 1 to the line number instead.
    const int32 V = Signed13(uint16(LineData[line].bg[0].v_offset - 1));
    const int32 screen_y = vflip ? 254 - int32(line) : int32(line) + 1;
    const int32 yy = screen_y + Clip10(V - Y0);
    // The chip cuts each product to a multiple of 64 before adding them up.
    const int32 BB = Cut64(B * Clip10(V - Y0)) + Cut64(B * screen_y) + X0 * 256;
    const int32 DD = Cut64(D * Clip10(V - Y0)) + Cut64(D * screen_y) + Y0 * 256;
    const bool fast = !Filter || (batch_identity && identity(m));
    const uint32 outside_char = (Filter && batch_identity) ? vram[0] : 0;
    const ptrdiff_t row = ptrdiff_t(line) * line_pixels;

    for (uint32 b = 0; b < nbands; b++) {
      int32 left = 0, right = 256;
      if (clip.band_count[layer]) {
        left = int32(clip.band_left[b][layer]);
        right = std::min<int32>(int32(clip.band_right[b][layer]), 256);
      }
      if (left >= right) continue;
      // The flip mirrors the whole line, so a band shows what the mirrored screen has there.
      const int32 startx = hflip ? 255 - left : left;
      const int32 aa = hflip ? -A : A, cc = hflip ? -C : C;
      int32 AA = Cut64(A * Clip10(H - X0)) + A * startx;
      int32 CC = Cut64(C * Clip10(H - X0)) + C * startx;
      int32 x = startx;
      for (int32 p = left; p < right; p++, AA += aa, CC += cc, x += hflip ? -1 : 1) {
        int32 X = (AA + BB) >> 8, Y = (CC + DD) >> 8;
        bool inside = true;
        uint8 pixel;
        if (repeat == 0) {
          X &= 1023;
          Y &= 1023;
          pixel = PlanePixel(vram, uint32(X), uint32(Y));
        } else {
          if (repeat2_wrap && repeat == 2) {
            X &= 0x7FF;
            Y &= 0x7FF;
          }
          if (X >= 0 && X < 1024 && Y >= 0 && Y < 1024) {
            pixel = PlanePixel(vram, uint32(X), uint32(Y));
          } else if (repeat == 3) {
            inside = false;
            pixel = CharPixel(vram, fast ? outside_char : 0, uint32(x + H), uint32(yy + Y0));
          } else {
            continue;
          }
        }
        const bool small_steps = aa >= -459 && aa <= 459 && cc >= -459 && cc <= 459;
        if (Filter && !fast && inside && repeat == 0 && !small_steps) {
          // Shrunk: the first of the four samples decides depth and transparency.
          pixel = PlanePixel(vram, uint32((AA - (aa >> 2) + BB - (B >> 2)) >> 8) & 1023,
                             uint32((CC - (cc >> 2) + DD - (D >> 2)) >> 8) & 1023);
        }
        const uint8 Z = Mode7Depths[(pixel & pmask) >> 7];
        last_depth = Z;
        const ptrdiff_t q = row + p;
        if (depth[q] >= Z || !(pixel & cmask)) continue;

        uint32 c = colours[pixel & cmask];
        if (sizeof(Pixel) == 1) {
          screen[q] = Pixel(pixel & cmask);
          depth[q] = Z;
          continue;
        }
        if (Filter && !fast && inside) {
          if (repeat == 0) {
            const uint32 FX = uint32(AA + BB), FY = uint32(CC + DD);
            const uint32 x0 = (FX >> 8) & 1023, y0 = (FY >> 8) & 1023;
            if (small_steps) {
              const uint32 x1 = (hflip ? x0 - 1 : x0 + 1) & 1023;
              const uint32 y1 = (vflip ? y0 - 1 : y0 + 1) & 1023;
              const uint32 fx = (FX >> 3) & 31, fy = (FY >> 3) & 31;
              uint32 w11 = (fx * fy) >> 5, w10 = fx - w11, w01 = fy - w11,
                     w00 = 32 - fx - fy + w11;
              if (hflip) {
                std::swap(w00, w10);
                std::swap(w01, w11);
              }
              if (vflip) {
                std::swap(w00, w01);
                std::swap(w10, w11);
              }
              c = Bilinear(colours[PlanePixel(vram, x0, y0) & cmask],
                           colours[PlanePixel(vram, x1, y0) & cmask],
                           colours[PlanePixel(vram, x0, y1) & cmask],
                           colours[PlanePixel(vram, x1, y1) & cmask], w00, w10, w01, w11);
            } else {
              // Shrunk: average four samples at the quarter points of the pixel's footprint.
              const int32 bb = BB - (B >> 2), dd = DD - (D >> 2);
              const int32 a4 = AA - (aa >> 2), c4 = CC - (cc >> 2);
              const int32 ha = aa >> 1, hc = cc >> 1, hb = B >> 1, hd = D >> 1;
              auto sample = [&](int32 px, int32 py) {
                const uint8 v = PlanePixel(vram, uint32(px >> 8) & 1023, uint32(py >> 8) & 1023);
                return uint32(colours[v & cmask]);
              };
              const uint32 s0 = sample(a4 + bb, c4 + dd);
              const uint32 s1 = sample(a4 + ha + bb, c4 + hc + dd);
              const uint32 s2 = sample(a4 + bb + hb, c4 + dd + hd);
              const uint32 s3 = sample(a4 + ha + bb + hb, c4 + hc + dd + hd);
              const uint32 high = ((s0 >> 2) & HIGH_BITS_SHIFTED_TWO_MASK) +
                                  ((s1 >> 2) & HIGH_BITS_SHIFTED_TWO_MASK) +
                                  ((s2 >> 2) & HIGH_BITS_SHIFTED_TWO_MASK) +
                                  ((s3 >> 2) & HIGH_BITS_SHIFTED_TWO_MASK);
              const uint32 low = (s0 & TWO_LOW_BITS_MASK) + (s1 & TWO_LOW_BITS_MASK) +
                                 (s2 & TWO_LOW_BITS_MASK) + (s3 & TWO_LOW_BITS_MASK);
              c = high + ((low >> 2) & TWO_LOW_BITS_MASK);
            }
          } else {
            const int32 d = hflip ? -1 : 1;
            const uint32 x0 = uint32(X) & 1023, y0 = uint32(Y) & 1023;
            const uint32 x1 = uint32(X + d) & 1023, y1 = uint32(Y + d) & 1023;
            const uint32 FX = uint32(AA + BB), FY = uint32(CC + DD);
            const uint32 fx = (FX >> 3) & 31, fy = (FY >> 3) & 31;
            const uint32 w11 = (fx * fy) >> 5, w10 = fx - w11, w01 = fy - w11,
                         w00 = 32 - fx - fy + w11;
            c = Bilinear(colours[PlanePixel(vram, x0, y0) & cmask],
                         colours[PlanePixel(vram, x1, y0) & cmask],
                         colours[PlanePixel(vram, x0, y1) & cmask],
                         colours[PlanePixel(vram, x1, y1) & cmask], w00, w10, w01, w11);
          }
        }
        if (O != kPlain && !Filter && k.sub_depth[q] == 1) {
          const uint32 i = pixel & cmask;
          if (!sums.known[i]) {
            sums.value[i] = WithFixed<O>(c, k.fixed, k.fixed_half);
            sums.known[i] = 1;
          }
          c = sums.value[i];
        } else {
          c = Combine<O>(k, c, q, reinterpret_cast<const uint16 *>(screen));
        }
        if (Filter) c |= ALPHA_BITS_MASK;
        screen[q] = Pixel(c);
        depth[q] = Z;
      }
    }
  }
  GFX.depth_test = last_depth;
}

}  // namespace

void DrawBGMode7Background(uint8 *s, int32 l) { DrawMode7<uint8, kPlain, false>(s, l); }
void DrawBGMode7Background16(uint8 *s, int32 l) { DrawMode7<uint16, kPlain, false>(s, l); }
void DrawBGMode7Background16Add(uint8 *s, int32 l) { DrawMode7<uint16, kAdd, false>(s, l); }
void DrawBGMode7Background16Add1_2(uint8 *s, int32 l) { DrawMode7<uint16, kAdd1_2, false>(s, l); }
void DrawBGMode7Background16Sub(uint8 *s, int32 l) { DrawMode7<uint16, kSub, false>(s, l); }
void DrawBGMode7Background16Sub1_2(uint8 *s, int32 l) { DrawMode7<uint16, kSub1_2, false>(s, l); }
void DrawBGMode7Background16_i(uint8 *s, int32 l) { DrawMode7<uint16, kPlain, true>(s, l); }
void DrawBGMode7Background16Add_i(uint8 *s, int32 l) { DrawMode7<uint16, kAdd, true>(s, l); }
void DrawBGMode7Background16Add1_2_i(uint8 *s, int32 l) { DrawMode7<uint16, kAdd1_2, true>(s, l); }
void DrawBGMode7Background16Sub_i(uint8 *s, int32 l) { DrawMode7<uint16, kSub, true>(s, l); }
void DrawBGMode7Background16Sub1_2_i(uint8 *s, int32 l) { DrawMode7<uint16, kSub1_2, true>(s, l); }
