// Mode 7: the 1024 x 1024 plane of 8-bit pixels, rotated and scaled per line.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How a line samples the plane outside 0..1023: wrapped, transparent, or character 0.
enum Outside { kWrap, kClear, kChar0 };

// One band of a line without smoothing, one plane sample per pixel: the common case, kept free
// of the smoothing and 8-bit branches.
struct Mode7Span {
  int32 left, right;  // screen pixels [left, right)
  int32 xx, yy;       // plane position of pixel `left`, 8 fraction bits
  int32 dx, dy;       // per pixel
  int32 x, step;      // screen x of the sample (the flip mirrors it) and its step
  int32 char_x, char_y;  // added to x and the line for the character-0 fill
  int32 wrap_mask;    // -1, or 0x7FF for the wrapped second repeat mode
  ptrdiff_t row;
};

// The plane pixels of a span, left to right; the index of the last one looked at (pixels outside
// the plane in the transparent repeat mode are not), or -1.
template <int R>
int32 SampleMode7Span(const uint8 *vram, const Mode7Span &sp, uint8 *out) {
  const int32 n = sp.right - sp.left;
  int32 last = -1;
  if (R == kWrap) {
    // Only the low 18 bits of each position count (10 whole, 8 fraction): the map word is
    // bits 11-17 of X and Y, the pixel within the character bits 8-10.
    int32 i = 0;
#if defined(__SSE2__)
    // Eight pixels at a time, four to a vector: the map byte offsets and the pixels' byte
    // offsets within their characters, packed to 16 bits (both stay below $8000).
    alignas(16) uint16 maps[8], texels[8];
    __m128i x0 = _mm_setr_epi32(sp.xx, sp.xx + sp.dx, sp.xx + 2 * sp.dx, sp.xx + 3 * sp.dx);
    __m128i y0 = _mm_setr_epi32(sp.yy, sp.yy + sp.dy, sp.yy + 2 * sp.dy, sp.yy + 3 * sp.dy);
    const __m128i x4 = _mm_set1_epi32(4 * sp.dx), y4 = _mm_set1_epi32(4 * sp.dy);
    const __m128i x8 = _mm_set1_epi32(8 * sp.dx), y8 = _mm_set1_epi32(8 * sp.dy);
    const __m128i map_x = _mm_set1_epi32(0xFE), map_y = _mm_set1_epi32(0x7F00);
    const __m128i texel_y = _mm_set1_epi32(0x70), texel_x = _mm_set1_epi32(0x0E);
    const __m128i one = _mm_set1_epi16(1);
    auto map_of = [&](__m128i x, __m128i y) {
      return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(x, 10), map_x),
                          _mm_and_si128(_mm_srli_epi32(y, 3), map_y));
    };
    auto texel_of = [&](__m128i x, __m128i y) {
      return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(y, 4), texel_y),
                          _mm_and_si128(_mm_srli_epi32(x, 7), texel_x));
    };
    for (; i + 8 <= n; i += 8) {
      const __m128i x1 = _mm_add_epi32(x0, x4), y1 = _mm_add_epi32(y0, y4);
      _mm_store_si128(reinterpret_cast<__m128i *>(maps),
                      _mm_packs_epi32(map_of(x0, y0), map_of(x1, y1)));
      _mm_store_si128(reinterpret_cast<__m128i *>(texels),
                      _mm_or_si128(_mm_packs_epi32(texel_of(x0, y0), texel_of(x1, y1)), one));
      x0 = _mm_add_epi32(x0, x8);
      y0 = _mm_add_epi32(y0, y8);
      uint8 *o = out + i;
      for (int j = 0; j < 8; j++) o[j] = vram[(uint32(vram[maps[j]]) << 7) + texels[j]];
    }
#endif
    for (; i < n; i++) {
      const uint32 X = uint32(sp.xx + i * sp.dx), Y = uint32(sp.yy + i * sp.dy);
      const uint32 map = ((X >> 10) & 0xFE) | ((Y >> 3) & 0x7F00);
      const uint32 texel = ((Y >> 4) & 0x70) | ((X >> 7) & 0x0E) | 1;
      out[i] = vram[(uint32(vram[map]) << 7) + texel];
    }
    return n - 1;
  }
  int32 xx = sp.xx, yy = sp.yy, x = sp.x;
  for (int32 i = 0; i < n; i++, xx += sp.dx, yy += sp.dy, x += sp.step) {
    const int32 X = (xx >> 8) & sp.wrap_mask, Y = (yy >> 8) & sp.wrap_mask;
    if (!((X | Y) & ~1023)) {
      out[i] = PlanePixel(vram, uint32(X), uint32(Y));
    } else if (R == kChar0) {
      out[i] = CharPixel(vram, 0, uint32(x + sp.char_x), uint32(sp.char_y));
    } else {
      out[i] = 0;
      continue;
    }
    last = i;
  }
  return R == kChar0 ? n - 1 : last;
}

template <int O, int R, bool Prio>
void DrawMode7Span(const Mode7Context &k, const Mode7Span &sp, uint16 *screen, uint8 *depth,
                   const uint16 *colours, const uint16 *&fixed_sums, int32 fixed_op, uint32 cmask,
                   FixedSums &sums, uint8 &last_depth) {
  uint8 pixels[256];
  const int32 n = sp.right - sp.left;
  const int32 last = SampleMode7Span<R>(k.vram, sp, pixels);
  if (last < 0) return;
  last_depth = Mode7Depths[Prio ? pixels[last] >> 7 : 0];
  const uint8 z0 = Mode7Depths[0];
  const uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  // Eight depths below z0 ($80 or more in no byte, and none reaching $80 once raised by
  // $80 - z0) and eight sub-screen depths of 1.
  const uint64 below = (0x80 - uint64(z0 & 0x7F)) * ones;
  for (int32 i = 0; i < n;) {
    const ptrdiff_t q = sp.row + sp.left + i;
    if (!Prio && (O == kPlain || fixed_op >= 0) && i + 8 <= n) {
      // Eight pixels at once where each is opaque, in front, and (with colour maths) over a sub
      // screen that shows only the fixed colour.
      uint64 d, v, sd = ones;
      std::memcpy(&d, depth + q, 8);
      std::memcpy(&v, pixels + i, 8);
      if (O != kPlain) std::memcpy(&sd, k.sub_depth + q, 8);
      if (sd == ones && !((d | (d + below)) & highs) && !((v - ones) & ~v & highs) &&
          z0 < 0x80) {
        // The fixed-colour table is made on the first run that needs it.
        if (O != kPlain && !fixed_sums) fixed_sums = MrvFixedSums(uint32(fixed_op));
        const uint16 *fast_colours = O == kPlain ? colours : fixed_sums;
        uint16 *o = screen + q;
        const uint8 *in = pixels + i;
        for (int j = 0; j < 8; j++) o[j] = fast_colours[in[j]];
        const uint64 z = uint64(z0) * ones;
        std::memcpy(depth + q, &z, 8);
        i += 8;
        continue;
      }
    }
    const uint8 pixel = pixels[i++];
    const uint8 Z = Prio ? Mode7Depths[pixel >> 7] : z0;
    const uint32 v = pixel & cmask;
    if (!v || depth[q] >= Z) continue;
    uint32 c;
    if (O == kPlain) {
      c = colours[v];
    } else {
      const uint8 s = k.sub_depth[q];
      if (s == 1) {
        if (fixed_sums) {
          c = fixed_sums[v];
        } else {
          if (!sums.known[v]) {
            sums.value[v] = WithFixed<O>(colours[v], k.fixed, k.fixed_half);
            sums.known[v] = 1;
          }
          c = sums.value[v];
        }
      } else {
        c = colours[v];
        if (s) {
          const uint32 S = screen[q + k.sub_delta];
          switch (O) {
            case kAdd: c = MrvColourAdd(c, S); break;
            case kAdd1_2: c = MrvColourHalfAdd(c, S); break;
            case kSub: c = MrvColourSub(c, S); break;
            default: c = MrvColourHalfSub(c, S); break;
          }
        }
      }
    }
    screen[q] = uint16(c);
    depth[q] = Z;
  }
}

template <int O, int R>
void DrawMode7SpanOf(bool prio, const Mode7Context &k, const Mode7Span &sp, uint16 *screen,
                     uint8 *depth, const uint16 *colours, const uint16 *&fixed_sums,
                     int32 fixed_op, uint32 cmask, FixedSums &sums, uint8 &last_depth) {
  if (prio)
    DrawMode7Span<O, R, true>(k, sp, screen, depth, colours, fixed_sums, fixed_op, cmask, sums,
                              last_depth);
  else
    DrawMode7Span<O, R, false>(k, sp, screen, depth, colours, fixed_sums, fixed_op, cmask, sums,
                               last_depth);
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
  // The colour table's own colours with the fixed colour applied; direct colour works them out.
  const uint16 *fixed_sums = nullptr;
  int32 fixed_op = -1;
  if (O != kPlain && colours == IPPU.screen_colours) {
    const bool half = k.fixed_half && (O == kAdd1_2 || O == kSub1_2);
    fixed_op = (O == kSub || O == kSub1_2 ? 2 : 0) | (half ? 1 : 0);
    fixed_sums = MrvReadyFixedSums(uint32(fixed_op));
  }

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
      if (sizeof(Pixel) == 2 && !Filter) {
        const Mode7Span sp{left, right, AA + BB, CC + DD, aa, cc, startx, hflip ? -1 : 1, H,
                           yy + Y0, (repeat2_wrap && repeat == 2) ? 0x7FF : -1, row};
        uint16 *screen16 = reinterpret_cast<uint16 *>(screen);
        if (repeat == 0)
          DrawMode7SpanOf<O, kWrap>(pmask != 0, k, sp, screen16, depth, colours, fixed_sums,
                                    fixed_op, cmask, sums, last_depth);
        else if (repeat == 3)
          DrawMode7SpanOf<O, kChar0>(pmask != 0, k, sp, screen16, depth, colours, fixed_sums,
                                     fixed_op, cmask, sums, last_depth);
        else
          DrawMode7SpanOf<O, kClear>(pmask != 0, k, sp, screen16, depth, colours, fixed_sums,
                                     fixed_op, cmask, sums, last_depth);
        continue;
      }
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
