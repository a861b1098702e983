// The tile cache and the tile writers, plain and with colour maths.
#include <cstring>

#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

// The layer settings that LookupTile and ConvertTile read. They must describe the current layer
// before a writer is called.
TileSource BG;

// HeadMask[n] clears the n lowest bytes of a word and TailMask[n] keeps the n lowest, so
// HeadMask[1] is 0xFFFFFF00 and TailMask[1] is 0xFF.
const uint32 HeadMask[4] = {0xFFFFFFFF, 0xFFFFFF00, 0xFFFF0000, 0xFF000000};
const uint32 TailMask[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

// Unpacks a bitplane tile into 64 bytes, one per pixel. The result becomes the cache flag: 1 for a
// tile with some pixel set, 2 for a blank one. An unknown depth also gives 2 and leaves the entry
// unwritten. 0 is never returned, since LookupTile takes it to mean not yet converted.
uint8 ConvertTile(uint8 *entry, uint32 address) {
  const uint8 *src = Memory.vram + (address & 0xFFFF);
  int pairs;
  switch (BG.bits_per_pixel) {
    case 2: pairs = 1; break;
    case 4: pairs = 2; break;
    case 8: pairs = 4; break;
    default: return 2;
  }
  // The tile's address is a multiple of its size, so every plane byte lies inside VRAM.
  uint32 all = 0;
  for (int r = 0; r < 8; r++) {
    uint32 p1 = 0, p2 = 0;
    for (int k = 0; k < pairs; k++) {
      // Each pair of planes takes 16 bytes, two per row: for k = 1 and r = 3 these are bytes 22
      // and 23. The high nibbles make the left four pixels in p1, the low nibbles the right four
      // in p2.
      const uint8 lo = src[16 * k + 2 * r], hi = src[16 * k + 2 * r + 1];
      if (lo) {
        p1 |= odd_high[k][lo >> 4];
        p2 |= odd_low[k][lo & 15];
      }
      if (hi) {
        p1 |= even_high[k][hi >> 4];
        p2 |= even_low[k][hi & 15];
      }
    }
    std::memcpy(entry + 8 * r, &p1, 4);
    std::memcpy(entry + 8 * r + 4, &p2, 4);
    all |= p1 | p2;
  }
  return all ? 1 : 2;
}

// Indexes add_table with the per-channel average, since a full sum could overflow a channel. Low
// bits are removed before the shift, and a & b restores the carry where both are set. With format
// 0, blue 3 and 2 give index 2; a ^ b then supplies the lost low bit, as 3 + 2 = 2 * 2 + 1.
uint32 MrvColourAdd(uint32 a, uint32 b) {
  const uint32 index = ((((a & RGB_REMOVE_LOW_BITS_MASK) + (b & RGB_REMOVE_LOW_BITS_MASK)) >> 1) +
                        (a & b & RGB_LOW_BITS_MASK)) & 0xFFFF;
  return (GFX.add_table[index] | ((a ^ b) & RGB_LOW_BITS_MASK)) & 0xFFFF;
}

// The average from MrvColourAdd is already the answer, so no table is needed: blue 31 and 1 give
// 15 + 1 = 16. ALPHA_BITS_MASK keeps the constant bit of RGB5551 set.
uint32 MrvColourHalfAdd(uint32 a, uint32 b) {
  return (((((a & RGB_REMOVE_LOW_BITS_MASK) + (b & RGB_REMOVE_LOW_BITS_MASK)) >> 1) +
           (a & b & RGB_LOW_BITS_MASK)) | ALPHA_BITS_MASK) & 0xFFFF;
}

uint32 MrvColourSub(uint32 a, uint32 b) {
  // Guard bits above each channel absorb its borrow, then shift down into the channel's top bit to
  // tell the table the sign. With format 0, blue 5 - 3 gives 0x10823 >> 1 = 0x8411, guard set;
  // blue 2 - 4 gives 0x840F, guard clear.
  const uint32 index = (((a | RGB_HI_BITS_MASKx2) - (b & RGB_REMOVE_LOW_BITS_MASK)) >> 1) & 0xFFFF;
  return (GFX.sub_table[index] + (a & RGB_LOW_BITS_MASK) - (b & RGB_LOW_BITS_MASK)) & 0xFFFF;
}

// Uses the same index as MrvColourSub, but the table entry is the finished colour and no low bits
// are added afterwards.
uint32 MrvColourHalfSub(uint32 a, uint32 b) {
  const uint32 index = (((a | RGB_HI_BITS_MASKx2) - (b & RGB_REMOVE_LOW_BITS_MASK)) >> 1) & 0xFFFF;
  return GFX.sub_half_table[index];
}

namespace {

// One table for each operation: 0 add, 1 half add, 2 subtract, 3 half subtract. Entry i is screen
// colour i combined with the fixed colour.
uint16 g_fixed_sums[4][256];
uint32 g_fixed_sums_of[4];  // the fixed colour each table was made with
bool g_fixed_sums_ready[4];

}  // namespace

// Validity is checked against the fixed colour alone. After a change to the screen colours, the
// pixel format or the add and subtract tables, this has to be called, or old sums will be used.
void MrvForgetFixedSums() {
  for (bool &ready : g_fixed_sums_ready) ready = false;
}

// Rebuilds all 256 entries when the table is missing or was made for another fixed colour. The
// returned pointer is to shared storage, which a later rebuild of the same operation overwrites.
const uint16 *MrvFixedSums(uint32 op) {
  op &= 3;
  const uint32 f = GFX.fixed_colour;
  if (!g_fixed_sums_ready[op] || g_fixed_sums_of[op] != f) {
    uint16 *out = g_fixed_sums[op];
    const uint16 *colours = IPPU.screen_colours;
    for (int i = 0; i < 256; i++) {
      const uint32 c = colours[i];
      out[i] = uint16(op == 0 ? MrvColourAdd(c, f)
                      : op == 1 ? MrvColourHalfAdd(c, f)
                      : op == 2 ? MrvColourSub(c, f)
                                : MrvColourHalfSub(c, f));
    }
    g_fixed_sums_of[op] = f;
    g_fixed_sums_ready[op] = true;
  }
  return g_fixed_sums[op];
}

// Never builds, so a tile with few affected pixels does not pay for 256 blends; null tells the
// caller to work out its colours singly.
const uint16 *MrvReadyFixedSums(uint32 op) {
  op &= 3;
  return g_fixed_sums_ready[op] && g_fixed_sums_of[op] == GFX.fixed_colour ? g_fixed_sums[op]
                                                                             : nullptr;
}

namespace {

// How many screen pixels one tile pixel covers: one, two side by side, or a block of two by two.
enum Shape { kSingle, kDouble, kDoubleTall };
enum Op { kPlain, kAdd, kAdd1_2, kSub, kSub1_2, kFixedAdd1_2, kFixedSub1_2 };

// The tile's cache entry with GFX.tile_colours set for it, or null for a blank tile.
inline const uint8 *LookupTile(uint32 tile) {
  // Bits 0 to 9 are the tile number. With a tile_shift of 5, tile 0x21 lies 0x420 bytes after
  // tile_address. The sum wraps at 64K, which also bounds the cache index.
  uint32 address = ((tile & 0x3FF) << BG.tile_shift) + BG.tile_address;
  if (tile & 0x100) address += BG.name_select;
  address &= 0xFFFF;
  const uint32 n = address >> BG.tile_shift;
  uint8 *entry = BG.cache + (size_t(n) << 6);
  uint8 &state = BG.cache_flags[n];
  // Conversion happens on first use. A tile whose video memory has changed is decoded again only
  // if its flag has been put back to 0.
  if (!state) state = ConvertTile(entry, address);
  // A blank tile returns before GFX.tile_colours is set, so callers must stop on null.
  if (state == 2) return nullptr;
  const uint32 palette = (tile >> 10) & BG.palette_mask;
  if (BG.direct_colour) {
    // Direct colour takes its low channel bits from the tile's palette field, which the
    // 8-bit layers' palette mask would clear.
    if (IPPU.direct_colours_dirty) MrvBuildDirectColourMaps();
    GFX.tile_colours = DirectColourMaps[(tile >> 10) & 7];
  } else {
    GFX.tile_colours = &IPPU.screen_colours[((palette << BG.palette_shift) + BG.start_palette) & 0xFF];
  }
  return entry;
}

// What a tile writer reads for every pixel, copied out of GFX once per tile: the writers store
// through byte pointers, which would otherwise make the compiler reload each field per pixel.
struct PixelContext {
  uint16 *target;
  const uint8 *sub_depth;
  // Distance from a pixel of the target to the same pixel of the sub screen, counted in 16-bit
  // pixels.
  ptrdiff_t sub_delta;
  const uint16 *colours;
  const uint16 *fixed_sums;  // colours with the fixed colour applied, or null to work them out
  ptrdiff_t palette;         // where colours start in the colour table, or -1 outside it
  uint32 fixed;
  // A pixel is drawn where the stored depth is below test, and set is then stored there.
  uint8 test;
  uint8 set;
};

// The operation each writer applies where the fixed colour is the operand: the sub screen's
// back-drop stands in unhalved; the fixed-colour forms halve.
constexpr uint32 FixedOp(int O) {
  return O == kFixedAdd1_2 ? 1 : O == kFixedSub1_2 ? 3 : (O == kSub || O == kSub1_2) ? 2 : 0;
}

// Must run after LookupTile, which picks GFX.tile_colours for this tile.
template <int O>
inline PixelContext CurrentContext() {
  const uint16 *sums = nullptr;
  ptrdiff_t palette = -1;
  if (O != kPlain) {
    palette = GFX.tile_colours - IPPU.screen_colours;
    // Direct-colour rows lie outside the screen colours, so the fixed-colour tables have no
    // entries for them; -1 leaves those tiles to the per-pixel maths.
    if (palette < 0 || palette >= 256) {
      palette = -1;
    } else if (const uint16 *ready = MrvReadyFixedSums(FixedOp(O))) {
      sums = ready + palette;
    }
  }
  return {GFX.draw_target, GFX.sub_screen_depth, GFX.sub_screen_delta, GFX.tile_colours, sums,
          palette, GFX.fixed_colour, GFX.depth_test, GFX.depth_set};
}

// The colour stored for tile colour v at pixel q under colour operation O.
template <int O>
inline uint32 Combine(const PixelContext &k, uint32 v, ptrdiff_t q) {
  const uint32 c = k.colours[v];
  if (O == kPlain) return c;
  // The sub screen's depth selects the operand: 0 leaves the colour alone, 1 uses the fixed
  // colour, and anything higher uses the sub screen's own pixel.
  const uint8 s = k.sub_depth[q];
  if (s == 0) return c;
  if (s == 1) {
    if (k.fixed_sums) return k.fixed_sums[v];
    const uint32 f = k.fixed;
    switch (FixedOp(O)) {
      case 0: return MrvColourAdd(c, f);
      case 1: return MrvColourHalfAdd(c, f);
      case 2: return MrvColourSub(c, f);
      default: return MrvColourHalfSub(c, f);
    }
  }
  const uint32 S = k.target[q + k.sub_delta];
  switch (O) {
    case kAdd: return MrvColourAdd(c, S);
    case kAdd1_2: return MrvColourHalfAdd(c, S);
    case kSub: return MrvColourSub(c, S);
    case kSub1_2: return MrvColourHalfSub(c, S);
    // The fixed-colour forms reach this point over a real sub-screen pixel and leave the tile's
    // colour unchanged.
    default: return c;
  }
}

template <typename Pixel, int O>
inline uint8 *DepthBuffer() {
  // Colour maths tests and updates the main screen's depth, while plain writers use whichever
  // buffer is the current target.
  return O == kPlain ? GFX.target_depth : GFX.main_depth;
}

template <typename Pixel>
inline void Store(const PixelContext &k, ptrdiff_t q, uint32 colour) {
  // q counts pixels, not bytes, so the pointer is cast to the pixel type before indexing.
  reinterpret_cast<Pixel *>(k.target)[q] = Pixel(colour);
}

// Writes screen column x of a tile row whose left column is at `base`.
template <typename Pixel, int S, int O>
inline void PutPixel(const PixelContext &k, uint8 *depth, ptrdiff_t base, uint32 x, uint8 v) {
  const ptrdiff_t q = S == kSingle ? base + x : base + 2 * ptrdiff_t(x);
  // In the doubled shapes this one test of the top left pixel decides for the whole block.
  if (depth[q] >= k.test) return;
  const uint32 c = Combine<O>(k, v, q);
  Store<Pixel>(k, q, c);
  depth[q] = k.set;
  if (S != kSingle) {
    Store<Pixel>(k, q + 1, c);
    depth[q + 1] = k.set;
  }
  if (S == kDoubleTall) {
    // The pitch is in bytes but the index in pixels: a real_pitch of 1024 is 512 pixels at 16
    // bits. The depth buffer has one byte per pixel and shares the index.
    const ptrdiff_t down = sizeof(Pixel) == 2 ? GFX.real_pitch / 2 : GFX.real_pitch;
    Store<Pixel>(k, q + down, c);
    Store<Pixel>(k, q + down + 1, c);
    depth[q + down] = depth[q + down + 1] = k.set;
  }
}

template <typename Pixel, int S, int O>
void WriteTile(uint32 tile, int32 offset, uint32 first, uint32 end, uint32 start_line,
               uint32 line_count) {
  // Columns are counted in tile pixels before doubling. Clipped callers pass start plus width,
  // which may exceed 8; an empty range stops before the tile is looked up.
  if (end > 8) end = 8;
  if (first >= end) return;
  const uint8 *entry = LookupTile(tile);
  if (!entry) return;
  uint8 *depth = DepthBuffer<Pixel, O>();
  PixelContext k = CurrentContext<O>();
  const ptrdiff_t line_pixels = GFX.line_pixels;
  const bool hflip = tile & 0x4000, vflip = tile & 0x8000;
  ptrdiff_t base = offset;
  for (uint32 i = 0; i < line_count; i++, base += line_pixels) {
    // start_line is a row number times 8, a byte offset into the entry. With start_line 16 the
    // first row is 2, or 40 / 8 = 5 when flipped. The starting row plus line_count must not pass
    // 8.
    const uint8 *row = vflip ? entry + 56 - start_line - 8 * i : entry + start_line + 8 * i;
    uint64 all;
    std::memcpy(&all, row, 8);
    // Colour 0 is transparent, so eight zero bytes mean there is nothing to draw.
    if (!all) continue;
    if (O != kPlain && S == kSingle && k.palette >= 0 && first == 0 && end == 8) {
      // A whole row whose pixels all lie in front and over a sub screen that shows only the
      // fixed colour takes its colours straight from the fixed-colour table. (A clipped row may
      // start before the buffer: it takes the path below.)
      const uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      uint64 d, sd;
      std::memcpy(&d, depth + base, 8);
      std::memcpy(&sd, k.sub_depth + base, 8);
      // Tests eight depths at once. Adding 0x80 - test sets a byte's high bit when depth >= test:
      // for test 5, depth 4 gives 0x7F and depth 5 gives 0x80. Including d itself rejects depths
      // of 0x80 and up, whose sums could carry into the next byte. A test above 0x80 would make
      // the addend negative, hence the last condition.
      if (sd == ones && !((d | (d + (0x80 - uint64(k.test)) * ones)) & highs) &&
          k.test <= 0x80) {
        // The table is made on the first row that needs it.
        if (!k.fixed_sums) k.fixed_sums = MrvFixedSums(FixedOp(O)) + k.palette;
        for (uint32 x = 0; x < 8; x++)
          if (const uint8 v = row[hflip ? 7 - x : x]) {
            k.target[base + x] = k.fixed_sums[v];
            depth[base + x] = k.set;
          }
        continue;
      }
    }
    if (hflip) {
      // Mirroring affects the source column alone; clipping still applies to screen columns.
      for (uint32 x = first; x < end; x++)
        if (const uint8 v = row[7 - x]) PutPixel<Pixel, S, O>(k, depth, base, x, v);
    } else {
      for (uint32 x = first; x < end; x++)
        if (const uint8 v = row[x]) PutPixel<Pixel, S, O>(k, depth, base, x, v);
    }
  }
}

// Spreads one tile pixel over a block of pixels by line_count. The source pixel is chosen once,
// but depth and colour maths are worked out separately at each position.
template <typename Pixel, int O>
void WriteLargePixel(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                     uint32 start_line, uint32 line_count) {
  const uint8 *entry = LookupTile(tile);
  if (!entry) return;
  // start_line is again a row times 8. A value of 24 selects row 3, or row 4 when flipped
  // vertically.
  const uint32 r = (start_line >> 3) & 7, x = start_pixel & 7;
  const uint8 v = entry[8 * ((tile & 0x8000) ? 7 - r : r) + ((tile & 0x4000) ? 7 - x : x)];
  if (!v) return;
  uint8 *depth = DepthBuffer<Pixel, O>();
  const PixelContext k = CurrentContext<O>();
  const ptrdiff_t line_pixels = GFX.line_pixels;
  ptrdiff_t base = offset;
  for (uint32 i = 0; i < line_count; i++, base += line_pixels)
    for (uint32 p = 0; p < pixels; p++) {
      const ptrdiff_t q = base + p;
      if (depth[q] >= k.test) continue;
      Store<Pixel>(k, q, Combine<O>(k, v, q));
      depth[q] = k.set;
    }
}

}  // namespace

// Makes the whole-tile, clipped and large-pixel writers for one pixel type and operation. The
// operation is a template argument, so its tests are settled at compile time rather than per
// pixel.
#define MRV_TILE_WRITERS(SUFFIX, PIXEL, OP)                                                    \
  void DrawTile##SUFFIX(uint32 tile, int32 offset, uint32 start_line, uint32 line_count) {     \
    WriteTile<PIXEL, kSingle, OP>(tile, offset, 0, 8, start_line, line_count);                 \
  }                                                                                            \
  void DrawClippedTile##SUFFIX(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,    \
                               uint32 start_line, uint32 line_count) {                         \
    WriteTile<PIXEL, kSingle, OP>(tile, offset, start_pixel, start_pixel + width, start_line,  \
                                  line_count);                                                 \
  }                                                                                            \
  void DrawLargePixel##SUFFIX(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,    \
                              uint32 start_line, uint32 line_count) {                          \
    WriteLargePixel<PIXEL, OP>(tile, offset, start_pixel, pixels, start_line, line_count);     \
  }

// The empty suffix gives the plain 8-bit names, DrawTile and so on. Colour maths is made for
// 16-bit pixels alone, because it works on packed channels.
MRV_TILE_WRITERS(, uint8, kPlain)
MRV_TILE_WRITERS(16, uint16, kPlain)
MRV_TILE_WRITERS(16Add, uint16, kAdd)
MRV_TILE_WRITERS(16Add1_2, uint16, kAdd1_2)
MRV_TILE_WRITERS(16Sub, uint16, kSub)
MRV_TILE_WRITERS(16Sub1_2, uint16, kSub1_2)
MRV_TILE_WRITERS(16FixedAdd1_2, uint16, kFixedAdd1_2)
MRV_TILE_WRITERS(16FixedSub1_2, uint16, kFixedSub1_2)
#undef MRV_TILE_WRITERS

void DrawTilex2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count) {
  WriteTile<uint8, kDouble, kPlain>(tile, offset, 0, 8, start_line, line_count);
}
void DrawClippedTilex2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                       uint32 start_line, uint32 line_count) {
  // The offset is still the tile's unclipped left edge: start_pixel 3 first writes at offset + 6.
  WriteTile<uint8, kDouble, kPlain>(tile, offset, start_pixel, start_pixel + width, start_line,
                                    line_count);
}
void DrawTilex2x2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count) {
  // Each tile row also writes the line real_pitch below it, so both the target and the depth
  // buffer need room for that extra line.
  WriteTile<uint8, kDoubleTall, kPlain>(tile, offset, 0, 8, start_line, line_count);
}
void DrawClippedTilex2x2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                         uint32 start_line, uint32 line_count) {
  WriteTile<uint8, kDoubleTall, kPlain>(tile, offset, start_pixel, start_pixel + width,
                                        start_line, line_count);
}
void DrawTile16x2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count) {
  WriteTile<uint16, kDouble, kPlain>(tile, offset, 0, 8, start_line, line_count);
}
void DrawClippedTile16x2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                         uint32 start_line, uint32 line_count) {
  WriteTile<uint16, kDouble, kPlain>(tile, offset, start_pixel, start_pixel + width, start_line,
                                     line_count);
}
void DrawTile16x2x2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count) {
  WriteTile<uint16, kDoubleTall, kPlain>(tile, offset, 0, 8, start_line, line_count);
}
void DrawClippedTile16x2x2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                           uint32 start_line, uint32 line_count) {
  WriteTile<uint16, kDoubleTall, kPlain>(tile, offset, start_pixel, start_pixel + width,
                                         start_line, line_count);
}
