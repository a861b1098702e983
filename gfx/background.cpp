// Background layers of modes 0 to 6, and the sprites.
#include <algorithm>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

// Draws the tile layers and the sprites for lines GFX.first_line to GFX.last_line, inside the
// bands of the current clip record. DrawBackground loads the tile format of a layer into BG and
// then hands over to one of four loops; each finds map words in VRAM, turns them into tile
// numbers, sets the depths and calls a tile writer through a pointer. Sprites take two steps:
// MrvSetupOBJ lists those on screen, and DrawOBJS later walks that list with its own BG settings.
// BG and GFX are shared state, so the settings must be in place before a loop runs.
const uint8 BitShifts[8][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
                               {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}};
// Log2 of the bytes in one 8x8 tile, which ties this table to BitShifts: 2 bits per pixel take 16
// bytes (4), 4 bits take 32 (5) and 8 bits take 64 (6). An entry of 0 marks a layer that the mode
// does not have.
const uint8 TileShifts[8][4] = {{4, 4, 4, 4}, {5, 5, 4, 0}, {5, 5, 0, 0}, {6, 5, 0, 0},
                                {6, 4, 0, 0}, {5, 4, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}};
// Log2 of the colours in one palette, so palette 3 of a 4-bit layer begins at 3 << 4 = 48. 8-bit
// tiles have 0 here and in PaletteMasks, because their pixels already reach 256 colours.
const uint8 PaletteShifts[8][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {0, 4, 0, 0},
                                   {0, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}};
const uint8 PaletteMasks[8][4] = {{7, 7, 7, 7}, {7, 7, 7, 0}, {7, 7, 0, 0}, {0, 7, 0, 0},
                                  {0, 7, 0, 0}, {7, 7, 0, 0}, {7, 0, 0, 0}, {0, 0, 0, 0}};
// Mode 6's BG1 has 4-bit tiles and so takes the 4 bpp cache: the 8 bpp cache has state bytes
// for only 1024 tiles of 64 bytes, and its stale marks would miss the 32-byte tiles.
const uint8 Depths[8][4] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 0},
                            {2, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
const uint8 BGSizes[2] = {8, 16};

namespace {

// A layer's four map blocks as VRAM byte offsets, each kept inside VRAM.
struct MapBlocks {
  uint32 sc[4];

  explicit MapBlocks(const BgLayer &bg) {
    // map_base counts 16-bit words, hence the doubling. Bit 0 of map_size adds a block to the
    // right and bit 1 a block below; a missing block repeats its neighbour, so lookups need no
    // size test. With base 0x7C00 and size 3 the blocks are 0xF800, 0, 0x800 and 0x1000.
    sc[0] = (2u * bg.map_base) & 0xFFFF;
    sc[1] = (bg.map_size & 1) ? (sc[0] + 2048) & 0xFFFF : sc[0];
    sc[2] = (bg.map_size & 2) ? (sc[1] + 2048) & 0xFFFF : sc[0];
    sc[3] = (bg.map_size & 1) ? (sc[2] + 2048) & 0xFFFF : sc[2];
  }
  // Left (b1) and right (b2) row starts of map row r.
  uint32 Left(uint32 r) const { return ((r & 0x20) ? sc[2] : sc[0]) + 64 * (r & 31); }
  // Just the low six bits of r count, so rows wrap after 63 and callers may pass an unmasked
  // scroll sum. A row is 32 words, or 64 bytes.
  uint32 Right(uint32 r) const { return ((r & 0x20) ? sc[3] : sc[1]) + 64 * (r & 31); }
};

// Reads a little-endian word. Each byte offset is wrapped by itself, so a word at 0xFFFF takes its
// high byte from offset 0 instead of reading past VRAM.
inline uint32 MapWord(uint32 byte_offset) {
  const uint8 *v = Memory.vram;
  return v[byte_offset & 0xFFFF] | (uint32(v[(byte_offset + 1) & 0xFFFF]) << 8);
}

// Bit 13 of a map word is its priority. This must run before each tile is drawn, since
// neighbouring tiles may differ in that bit.
inline void SetTileDepth(uint32 word, uint8 z1, uint8 z2) {
  GFX.depth_test = GFX.depth_set = (word & 0x2000) ? z2 : z1;
}

// The bands of a layer in the current clip record; a count of 0 is one band [0, 256).
inline uint32 BandCount(uint32 layer) {
  // The clip record holds at most six bands per layer, so a larger count is cut before it can
  // index past them.
  const uint32 n = GFX.current_clip->band_count[layer];
  return n ? std::min<uint32>(n, 6) : 1;
}
inline void Band(uint32 layer, uint32 b, uint32 &left, uint32 &right) {
  if (!GFX.current_clip->band_count[layer]) {
    left = 0;
    right = 256;
  } else {
    left = GFX.current_clip->band_left[b][layer];
    right = std::min<uint32>(GFX.current_clip->band_right[b][layer], 256);
  }
}

// Map word `word` with its tile number moved on by n: the number wraps inside its 10 bits and
// never carries into the flip, priority and palette bits.
inline uint32 TileStep(uint32 word, uint32 n) { return (word & ~0x3FFu) | ((word + n) & 0x3FF); }

// A band in the 512-pixel rows of the hi-res modes.
inline void HiResBand(uint32 layer, uint32 b, uint32 &left, uint32 &right) {
  Band(layer, b, left, right);
  left *= 2;
  right *= 2;
}

// 16x16 tiles: the sub-tile of map word `word` for tile column parity q1.
inline uint32 AdjustBig(uint32 word, uint32 t1, uint32 t2, uint32 q1) {
  // Bit 14 flips horizontally and bit 15 vertically. t1 is the row step of the wanted half without
  // a vertical flip and t2 the step with one. In the lower half (t1 = 16, t2 = 0), word 0x4005 at
  // even q1 gives tile 5 + 16 + 1 = 22.
  switch (word & 0xC000) {
    case 0x0000: return TileStep(word, t1 + q1);
    case 0xC000: return TileStep(word, t2 + 1 - q1);
    case 0x4000: return TileStep(word, t1 + 1 - q1);
    default: return TileStep(word, t2 + q1);
  }
}

// Map word of column `quot` (8-pixel units) in row (b1, b2).
inline uint32 LookupWord(uint32 b1, uint32 b2, uint32 quot, bool big) {
  // With wide words two 8-pixel columns share one map word, so the right block starts at column 64
  // instead of 32. Column 70 is word 3 of the right block: (70 >> 1) & 31.
  if (big) return quot > 63 ? MapWord(b2 + 2 * ((quot >> 1) & 31)) : MapWord(b1 + 2 * (quot >> 1));
  return quot > 31 ? MapWord(b2 + 2 * (quot & 31)) : MapWord(b1 + 2 * quot);
}

// Sets up BG for one layer. The tables are indexed directly, so mode must be 0 to 7 and layer 0 to
// 3. The drawing loops read BG.tile_size, so this comes before them.
void FillTileSource(uint32 mode, uint32 layer) {
  const BgLayer &bg = PPU.bg_layers[layer];
  const uint32 depth = Depths[mode][layer];
  BG.tile_size = BGSizes[bg.big_tiles ? 1 : 0];
  BG.bits_per_pixel = BitShifts[mode][layer];
  BG.tile_shift = TileShifts[mode][layer];
  BG.tile_address = (2u * bg.tile_base) & 0xFFFF;
  BG.name_select = 0;
  BG.cache = IPPU.tile_cache[depth];
  BG.cache_flags = IPPU.tile_cached[depth];
  BG.palette_shift = PaletteShifts[mode][layer];
  BG.palette_mask = PaletteMasks[mode][layer];
  BG.direct_colour = (mode == 3 || mode == 4) && layer == 0 && (GFX.colour_select & 1);
  // In mode 0 each layer has 32 colours of its own, eight palettes of four, so layer 3 starts at
  // colour 96.
  BG.start_palette = mode == 0 ? 32 * layer : 0;
  // DrawOBJS can leave 2 here after a hi-res frame, so the value is set again for each layer.
  GFX.pixel_size = 1;
}

inline bool SameScroll(uint32 a, uint32 b, uint32 layer) {
  return LineData[a].bg[layer].v_offset == LineData[b].bg[layer].v_offset &&
         LineData[a].bg[layer].h_offset == LineData[b].bg[layer].h_offset;
}

// Cuts the line range into runs that share one tile row and one scroll position, then walks each
// band as a clipped first tile, whole tiles and a clipped last tile. This way a single map word
// serves up to eight lines.
void DrawBackgroundPlain(uint32 layer, uint8 z1, uint8 z2) {
  const MapBlocks blocks(PPU.bg_layers[layer]);
  const bool big = BG.tile_size == 16;
  // The map is 64 tiles wide before it wraps: 1024 pixels with 16-pixel tiles, 512 with 8-pixel
  // ones.
  const uint32 offset_mask = big ? 0x3FF : 0x1FF;
  const uint32 offset_shift = big ? 4 : 3;
  const int32 pixel_size = int32(GFX.pixel_size);

  for (uint32 Y = GFX.first_line; Y <= GFX.last_line;) {
    const uint32 V = LineData[Y].bg[layer].v_offset, H = LineData[Y].bg[layer].h_offset;
    const uint32 virt_align = (Y + V) & 7;
    uint32 lines = 1;
    // A run ends at the tile's last row, at the last line or where the scroll changes. If Y + V is
    // 13, virt_align is 5 and the run has at most 3 lines.
    while (lines < 8 - virt_align && Y + lines <= GFX.last_line && SameScroll(Y, Y + lines, layer))
      lines++;
    const uint32 screen_line = (V + Y) >> offset_shift;
    uint32 t1 = 0, t2 = 16;
    if (((V + Y) & 15) > 7) {
      t1 = 16;
      t2 = 0;
    }
    const uint32 b1 = blocks.Left(screen_line), b2 = blocks.Right(screen_line);

    for (uint32 b = 0, n = BandCount(layer); b < n; b++) {
      uint32 left, right;
      Band(layer, b, left, right);
      // An empty band such as {1, 0} still counts as a band, which is how a layer is hidden: a
      // count of 0 would show it across the full width.
      if (right <= left) continue;
      int32 s = int32(left) * pixel_size + int32(Y * GFX.line_pixels);
      const uint32 hpos = (H + left) & offset_mask;
      uint32 quot = hpos >> 3;
      const uint32 width = right - left;
      uint32 t;
      if (big)
        t = quot > 63 ? b2 + 2 * ((quot >> 1) & 31) : b1 + 2 * (hpos >> 4);
      else
        t = quot > 31 ? b2 + 2 * (quot & 31) : b1 + 2 * quot;

      auto word_at = [&]() {
        const uint32 w = MapWord(t);
        return big ? AdjustBig(w, t1, t2, quot & 1) : w;
      };
      // Moves t to the next map word; with 16-pixel tiles that happens after the odd column.
      // Passing the last column of a block jumps to the other one. A band spans at most 33
      // columns, so quot may run past the map's end without needing a second wrap.
      auto advance = [&]() {
        if (big) {
          t += 2 * (quot & 1);
          if (quot == 63) t = b2;
          else if (quot == 127) t = b1;
        } else {
          t += 2;
          if (quot == 31) t = b2;
          else if (quot == 63) t = b1;
        }
        quot++;
      };

      uint32 count = 0;
      const uint32 offset = hpos & 7;
      // The writer takes the position of the tile's left edge and the columns to skip, so s is
      // moved back by offset. The min covers a band that ends inside this tile. With hpos 5 and
      // width 256, this draws 3 pixels, the loop 31 tiles and the tail 5 pixels.
      if (offset) {
        count = std::min(8 - offset, width);
        s -= int32(offset) * pixel_size;
        const uint32 w = word_at();
        SetTileDepth(w, z1, z2);
        DrawClippedTilePtr(w, s, offset, count, 8 * virt_align, lines);
        advance();
        s += 8 * pixel_size;
      }
      for (uint32 i = (width - count) >> 3; i > 0; i--) {
        const uint32 w = word_at();
        SetTileDepth(w, z1, z2);
        // 8 * virt_align is the index of the first pixel to show, at eight pixels per tile row.
        DrawTilePtr(w, s, 8 * virt_align, lines);
        advance();
        s += 8 * pixel_size;
      }
      if (const uint32 rest = (width - count) & 7) {
        const uint32 w = word_at();
        SetTileDepth(w, z1, z2);
        DrawClippedTilePtr(w, s, 0, rest, 8 * virt_align, lines);
      }
    }
    Y += lines;
  }
}

}  // namespace

void DrawBackground(uint32 mode, uint32 layer, uint8 z1, uint8 z2) {
  mode &= 7;
  layer &= 3;
  FillTileSource(mode, layer);
  // Mosaic is tested first and so takes precedence over the offset and hi-res loops; the mosaic
  // loop handles hi-res rows itself. A block size of 1 changes nothing and goes to the normal
  // loops.
  if (PPU.bg_mosaic[layer] && PPU.mosaic_size > 1) {
    DrawBackgroundMosaic(mode, layer, z1, z2);
  } else if (mode == 2 || mode == 4) {
    DrawBackgroundOffset(mode, layer, z1, z2);
  } else if ((mode == 5 || mode == 6) && Settings.hires) {
    DrawBackgroundMode5(mode, layer, z1, z2);
  } else {
    // Modes 5 and 6 also end up here when Settings.hires is off, and are then drawn 256 pixels
    // wide.
    DrawBackgroundPlain(layer, z1, z2);
  }
}

// Mosaic blocks of `size` pixels and lines. In the hi-res modes the rows are 512 pixels wide:
// every map word covers 16 pixels (tile n, then n + 1), and in interlace each field keeps its
// own rows, so a block shows its first line's even and odd rows alternately.
void DrawBackgroundMosaic(uint32 mode, uint32 layer, uint8 z1, uint8 z2) {
  const MapBlocks blocks(PPU.bg_layers[layer]);
  const bool hires = (mode == 5 || mode == 6) && Settings.hires;
  const bool tall = BG.tile_size == 16;
  const bool wide_words = tall || hires;
  const uint32 offset_mask = wide_words ? 0x3FF : 0x1FF;
  const uint32 size = PPU.mosaic_size;
  const uint32 fields = hires && IPPU.interlace ? 2 : 1;
  const int32 row_pixels = int32(GFX.line_pixels_x2 / 2);

  for (uint32 Y = GFX.first_line; Y <= GFX.last_line;) {
    const uint32 V = LineData[Y].bg[layer].v_offset;
    const uint32 H = (hires ? 2u : 1u) * LineData[Y].bg[layer].h_offset;
    const uint32 mosaic_offset = Y % size;
    uint32 lines = 1;
    while (lines < size - mosaic_offset && Y + lines <= GFX.last_line &&
           SameScroll(Y, Y + lines, layer))
      lines++;
    for (uint32 field = 0; field < fields; field++) {
      // Rows of an interlaced frame: the record's 1 is one line, two rows.
      const uint32 vy =
          fields == 2 ? 2 * (Y - mosaic_offset) + field + V + 1 : Y + V - mosaic_offset;
      const uint32 screen_line = vy >> (tall ? 4 : 3);
      const uint32 b1 = blocks.Left(screen_line), b2 = blocks.Right(screen_line);
      const int32 row = fields == 2 ? int32(2 * Y + field) * row_pixels
                                    : int32(Y * GFX.line_pixels);

      for (uint32 b = 0, n = BandCount(layer); b < n; b++) {
        uint32 left, right;
        if (hires) HiResBand(layer, b, left, right);
        else Band(layer, b, left, right);
        if (right <= left) continue;
        uint32 x = left;
        // The first block may be cut by the band's left edge. With left 10 and size 4, block is 2,
        // and hpos below is taken from pixel 10 + 2 - 4 = 8.
        uint32 block = size - (left % size);
        while (x < right) {
          const uint32 w_pixels = std::min(block, right - x);
          // A block cut by a band edge still shows the pixel at the block's own left edge.
          const uint32 hpos = (H + x + block - size) & offset_mask;
          uint32 w = LookupWord(b1, b2, hpos >> 3, wide_words);
          // A flip swaps the halves, so the second tile is used when exactly one of the two holds:
          // the position is in the right half, or the word is flipped. lower_half does the same
          // vertically, with 16 tiles to the next row.
          const uint32 right_half = wide_words && (((hpos & 8) != 0) != ((w & 0x4000) != 0));
          const uint32 lower_half = tall && (((vy & 15) > 7) != ((w & 0x8000) != 0));
          w = TileStep(w, right_half + 16 * lower_half);
          SetTileDepth(w, z1, z2);
          DrawLargePixelPtr(w, int32(x) + row, hpos & 7, w_pixels, 8 * (vy & 7), lines);
          x += w_pixels;
          block = size;
        }
      }
    }
    Y += lines;
  }
}

// Draws layers whose scroll can change from column to column, with the replacement offsets read
// from the map of BG3. Neighbouring columns may need different tile rows, so it goes line by line
// instead of in runs.
void DrawBackgroundOffset(uint32 mode, uint32 layer, uint8 z1, uint8 z2) {
  BG.start_palette = 0;
  const MapBlocks blocks(PPU.bg_layers[layer]);
  const MapBlocks offsets(PPU.bg_layers[2]);
  const bool big = BG.tile_size == 16;
  const uint32 offset_mask = big ? 0x3FF : 0x1FF;
  const uint32 offset_shift = big ? 4 : 3;
  // Bit 13 of an offset word enables it for BG1 and bit 14 for BG2.
  const uint32 bit = 1u << (13 + layer);

  for (uint32 Y = GFX.first_line; Y <= GFX.last_line; Y++) {
    // The recorded vertical offset is one line ahead, so 1 is taken off before dividing: a record
    // of 1 gives row 0, and 9 gives row 1. The + 1 on V further down puts that line back for
    // replaced offsets.
    const uint32 R = uint16(LineData[Y].bg[2].v_offset - 1) >> 3;
    const uint32 bg3_h = LineData[Y].bg[2].h_offset;
    // Both halves of the offset row, each wrapped inside VRAM.
    const uint32 s0 = offsets.Left(R), s1 = offsets.Right(R);
    // Mode 2: the vertical offsets are the next map row; after row 31 that is row 0 of the other
    // vertical block pair, on the same side.
    uint32 v0, v1;
    if ((R & 31) == 31) {
      v0 = (R & 0x20) ? offsets.sc[0] : offsets.sc[2];
      v1 = (R & 0x20) ? offsets.sc[1] : offsets.sc[3];
    } else {
      v0 = s0 + 64;
      v1 = s1 + 64;
    }
    const uint32 ownV = LineData[Y].bg[layer].v_offset, ownH = LineData[Y].bg[layer].h_offset;

    for (uint32 b = 0, n = BandCount(layer); b < n; b++) {
      uint32 left, right;
      Band(layer, b, left, right);
      if (right <= left) continue;
      uint32 x = left;
      int32 s = int32(left + Y * GFX.line_pixels);
      bool first = true;
      while (x < right) {
        uint32 seg = first ? 8 - (left & 7) : 8;
        seg = std::min(seg, right - x);
        uint32 V = ownV, H = ownH;
        // The column at the screen's left edge keeps the layer's own scroll. A band that starts
        // further right looks up its offset at once.
        if (!(first && x == 0)) {
          // The - 1 makes the first offset word apply to the second column: with bg3_h at 0,
          // pieces starting at x 1 to 8 use word 0 and those at 9 to 16 use word 1.
          const uint32 J = ((x + bg3_h - 1) & offset_mask) >> 3;
          const uint32 HC = J >= 32 ? MapWord(s1 + 2 * (J & 31)) : MapWord(s0 + 2 * J);
          if (mode == 4) {
            // Mode 4 has one offset word per column, and its bit 15 says whether it replaces the
            // vertical or the horizontal scroll, so a column can't change both. Mode 2 reads two
            // words and can.
            if (HC & bit) {
              if (HC & 0x8000) V = HC + 1;
              else H = HC;
            }
          } else {
            const uint32 VC = J >= 32 ? MapWord(v1 + 2 * (J & 31)) : MapWord(v0 + 2 * J);
            if (VC & bit) V = VC + 1;
            // The column offset replaces the scroll in steps of 8 pixels, and the fine scroll
            // stays the layer's own. HC 0x2013 with ownH 5 gives 0x2015; the enable bit then drops
            // out through offset_mask.
            if (HC & bit) H = (HC & ~7u) | (ownH & 7);
          }
        }
        first = false;
        V &= 0xFFFF;
        H &= 0xFFFF;
        const uint32 map_x = ((x + H) & offset_mask) >> 3;
        const uint32 screen_line = ((Y + V) & 0xFFFF) >> offset_shift;
        uint32 w = LookupWord(blocks.Left(screen_line), blocks.Right(screen_line), map_x, big);
        if (big) {
          const uint32 lower = ((Y + V) & 8) ? 16 : 0;
          w = AdjustBig(w, lower, 16 - lower, map_x & 1);
        }
        const uint32 offset = (x + H) & 7;
        // A piece stops at the tile edge or at the segment's end, whichever is nearer, and x moves
        // on by what was drawn. At x 8 with H 5, three pixels are drawn first and the next piece
        // starts on a tile edge.
        const uint32 count = std::min(8 - offset, seg);
        SetTileDepth(w, z1, z2);
        DrawClippedTilePtr(w, s - int32(offset), offset, count, 8 * ((Y + V) & 7), 1);
        x += count;
        s += int32(count);
      }
    }
  }
}

void DrawBackgroundMode5(uint32, uint32 layer, uint8 z1, uint8 z2) {
  GFX.pixel_size = 1;
  BG.start_palette = 0;
  const MapBlocks blocks(PPU.bg_layers[layer]);
  const bool tall = BG.tile_size == 16;
  const uint32 offset_shift = tall ? 4 : 3;
  const bool interlace = IPPU.interlace;
  uint32 first_row = GFX.first_line, last_row = GFX.last_line;
  if (interlace) {
    GFX.pitch = GFX.real_pitch;
    GFX.line_pixels = GFX.line_pixels_x2 / 2;
    first_row = 2 * GFX.first_line;
    last_row = 2 * GFX.last_line + 1;
  }

  for (uint32 Y = first_row; Y <= last_row;) {
    const uint32 L = interlace ? Y / 2 : Y;
    // The record's 1 is one line: two rows of an interlaced frame.
    const uint32 V = LineData[L].bg[layer].v_offset + (interlace ? 1 : 0);
    // The scroll is recorded in 256-pixel units and the rows here have 512 pixels, so it is
    // doubled.
    const uint32 H = 2u * LineData[L].bg[layer].h_offset;
    const uint32 virt_align = (Y + V) & 7;
    uint32 lines = 1;
    // When interlaced, a run of n rows is checked against n lines, although those rows span fewer.
    // A run cut short by this is simply followed by another.
    while (lines < 8 - virt_align && Y + lines <= last_row && L + lines <= GFX.last_line &&
           SameScroll(L, L + lines, layer))
      lines++;
    const uint32 screen_line = (V + Y) >> offset_shift;
    uint32 t1 = 0, t2 = 16;
    if (((V + Y) & 15) > 7) {
      t1 = 16;
      t2 = 0;
    }
    const uint32 b1 = blocks.Left(screen_line), b2 = blocks.Right(screen_line);

    for (uint32 b = 0, n = BandCount(layer); b < n; b++) {
      uint32 left, right;
      HiResBand(layer, b, left, right);
      if (right <= left) continue;
      int32 s = int32(left + Y * GFX.line_pixels);
      const uint32 hpos = (H + left) & 0x3FF;
      uint32 quot = hpos >> 3;
      const uint32 width = right - left;
      uint32 t = quot > 63 ? b2 + 2 * ((quot >> 1) & 31) : b1 + 2 * (hpos >> 4);

      auto word_at = [&]() {
        const uint32 w = MapWord(t);
        if (tall) return AdjustBig(w, t1, t2, quot & 1);
        // Without tall tiles a word still covers two 8-pixel tiles side by side, and a horizontal
        // flip swaps them: tile n + 1 comes first, then n.
        return TileStep(w, (w & 0x4000) ? 1 - (quot & 1) : quot & 1);
      };
      auto advance = [&]() {
        t += 2 * (quot & 1);
        if (quot == 63) t = b2;
        else if (quot == 127) t = b1;
        quot++;
      };

      uint32 count = 0;
      const uint32 offset = hpos & 7;
      if (offset) {
        count = std::min(8 - offset, width);
        s -= int32(offset);
        const uint32 w = word_at();
        SetTileDepth(w, z1, z2);
        DrawHiResClippedTilePtr(w, s, offset, count, 8 * virt_align, lines);
        advance();
        s += 8;
      }
      for (uint32 i = (width - count) >> 3; i > 0; i--) {
        const uint32 w = word_at();
        SetTileDepth(w, z1, z2);
        DrawHiResTilePtr(w, s, 8 * virt_align, lines);
        advance();
        s += 8;
      }
      if (const uint32 rest = (width - count) & 7) {
        const uint32 w = word_at();
        SetTileDepth(w, z1, z2);
        DrawHiResClippedTilePtr(w, s, 0, rest, 8 * virt_align, lines);
      }
    }
    Y += lines;
  }

  // Sets the pitch and line width that suit the frame's height again, since later layers and
  // sprites compute their positions from them.
  GFX.pitch = GFX.real_pitch * (IPPU.double_height ? 2 : 1);
  GFX.line_pixels = IPPU.double_height ? GFX.line_pixels_x2 : GFX.line_pixels_x2 / 2;
}

// ---------------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------------

namespace {
// Sprite width and height [size select][small, large][width, height]: sizes 6 and 7 pair a
// 16 x 32 small sprite with 32 x 64 and 32 x 32.
const int32 kObjSizes[8][2][2] = {
    {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
    {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};
}

// Lists the sprites that touch the screen, in drawing order from first_sprite and wrapping after
// 127. Sizes are stored by sprite number, but obj_list and obj_y by list position, because one
// sprite can be listed twice. The list can thus need 256 entries plus the end mark.
void MrvSetupOBJ() {
  const int32(*sizes)[2] = kObjSizes[PPU.obj_size_select & 7];
  const int32 height = PPU.screen_height;
  int n = 0;
  const int start = PPU.first_sprite & 0x7F;
  for (int i = 0; i < 128; i++) {
    const int S = (start + i) & 0x7F;
    const SpriteEntry &e = PPU.sprite_table[S];
    const int32 w = sizes[e.large ? 1 : 0][0], h = sizes[e.large ? 1 : 0][1];
    int32 y = e.y_pos;
    // Positions below the screen stand for ones above its top: with 224 lines, y 250 becomes -6,
    // and a 16-line sprite shows its last 10 lines.
    if (y >= height) y -= 256;
    if (e.x_pos <= 255 && e.x_pos > -w && y < height && y > -h) {
      GFX.obj_size[S] = w;
      GFX.obj_height[S] = h;
      GFX.obj_list[n] = S;
      GFX.obj_y[n++] = y;
      // A sprite that runs past line 255 shows its lower rows at the top of the screen too:
      // listed once more, 256 lines higher, right after itself.
      if (y + h > 256) {
        GFX.obj_list[n] = S;
        GFX.obj_y[n++] = y - 256;
      }
    }
  }
  GFX.obj_list[n] = -1;
  IPPU.obj_changed = FALSE;
}

namespace {

// The listed sprites, in lines (RowShift 0) or in the rows of an interlaced frame (1).
template <int RowShift>
void DrawSpriteList(bool8 maths, uint8 D) {
  const int32 ps = int32(GFX.pixel_size);
  const int32 first_line = int32(GFX.first_line) << RowShift;
  const int32 last_line = ((int32(GFX.last_line) + 1) << RowShift) - 1;
  const int32 line_pixels = int32(GFX.line_pixels);

  for (int i = 0; GFX.obj_list[i] >= 0; i++) {  // the list always ends with -1
    const int S = GFX.obj_list[i];
    const SpriteEntry &e = PPU.sprite_table[S];
    const int32 size = GFX.obj_size[S], height = GFX.obj_height[S];
    const int32 Y0 = GFX.obj_y[i] << RowShift;
    if (Y0 + height <= first_line || Y0 > last_line) continue;

    // Sprites with palettes 0 to 3 take no part in colour maths. The list mixes both kinds, so the
    // writers are chosen again for each sprite.
    if (maths && (GFX.colour_math & 0x10)) {
      if (e.palette <= 3) {
        DrawTilePtr = DrawTile16;
        DrawClippedTilePtr = DrawClippedTile16;
        DrawLargePixelPtr = DrawLargePixel16;
      } else {
        MrvSelectMathsWriters();
      }
    }

    // The tile of each 8 x 8 cell: the column wraps inside the 16-tile row and the row inside
    // the 256-tile table, neither carrying into the table bit or the attributes.
    const uint32 row0 = e.tile_number & 0xF0;
    // The leftmost cell's tile column; stepping by 15 inside 4 bits is stepping back by one.
    const uint32 first_col = e.tile_number + (e.h_flip ? uint32(size / 8 - 1) : 0);
    const uint32 col_step = e.h_flip ? 15 : 1;
    const bool v_flip = e.v_flip;
    // Builds the same layout as a map word, with the palette in bits 10 to 12 and the flips in 14
    // and 15, so the same writers serve sprites and layers.
    uint32 attributes = (uint32(e.tile_number) & 0x100) | (uint32(e.palette & 7) << 10);
    if (e.h_flip) attributes |= 0x4000;
    if (e.v_flip) attributes |= 0x8000;
    GFX.depth_set = uint8(D + 4 + 4 * (e.priority_level & 3));

    const int32 x_pos = e.x_pos;
    // Entry 4 of the clip record belongs to the sprites, after the four layers.
    for (uint32 b = 0, n = BandCount(4); b < n; b++) {
      uint32 uleft, uright;
      Band(4, b, uleft, uright);
      const int32 left = int32(uleft), right = int32(uright);
      if (right <= left || x_pos + size <= left || x_pos >= right) continue;

      for (int32 R = 0; R < height; R += 8) {
        const int32 y = Y0 + R;
        if (y + 7 < first_line || y > last_line) continue;
        const int32 start_line = y < first_line ? first_line - y : 0;
        int32 line_count = 8 - start_line;
        if (y - (last_line - 7) > 0) line_count -= y - (last_line - 7);
        // One cell down is 16 tiles further, and R counts in eights, so it is doubled. A vertical
        // flip starts from the bottom cell: row 48 for a height of 32.
        const uint32 row = uint32(v_flip ? height - 8 - R : R) * 2;
        const uint32 row_word = attributes | ((row0 + row) & 0xF0);
        int32 O = (y + start_line) * line_pixels;
        int32 columns = size / 8;
        uint32 col = first_col;  // the low 4 bits are the next cell's tile column

        // Skips the cells wholly left of the band, then draws the cut one. With x_pos -13 and left
        // 0, one cell is skipped and the next shows its last 3 pixels.
        if (x_pos < left) {
          const int32 skip = (left - x_pos) >> 3;
          col += col_step * uint32(skip);
          columns -= skip;
          O += left * ps;
          const int32 offset = (left - x_pos) & 7;
          if (offset) {
            O -= offset * ps;
            const int32 width = std::min(8 - offset, right - left);
            DrawClippedTilePtr(row_word | (col & 0x0F), O, uint32(offset), uint32(width),
                               uint32(8 * start_line), uint32(line_count));
            // The band ended inside this cell, so the rest of the row must not be drawn.
            if (width >= right - left) continue;
            col += col_step;
            columns--;
            O += 8 * ps;
          }
        } else {
          O += x_pos * ps;
        }
        int32 last_width = 0;
        // Takes off each cell that crosses or lies beyond the right edge and keeps the visible
        // part of the crossing one. For x_pos 250, size 16 and right 256, both columns go and
        // last_width is 6.
        if (x_pos + size >= right) {
          columns -= (x_pos + size - right + 7) >> 3;
          last_width = (right - (x_pos + size)) & 7;
        }
        for (; columns > 0; columns--) {
          DrawTilePtr(row_word | (col & 0x0F), O, uint32(8 * start_line), uint32(line_count));
          O += 8 * ps;
          col += col_step;
        }
        if (last_width)
          DrawClippedTilePtr(row_word | (col & 0x0F), O, 0, uint32(last_width),
                             uint32(8 * start_line), uint32(line_count));
      }
    }
  }
}

}  // namespace

void DrawOBJS(bool8 maths, uint8 D) {
  BG.bits_per_pixel = 4;
  BG.tile_shift = 5;
  BG.tile_address = PPU.obj_tile_base;
  BG.name_select = PPU.obj_table2_gap;
  BG.start_palette = 128;
  BG.palette_shift = 4;
  BG.palette_mask = 7;
  BG.direct_colour = FALSE;
  BG.cache = IPPU.tile_cache[1];
  BG.cache_flags = IPPU.tile_cached[1];
  GFX.pixel_size = 1;

  // OBJ interlace in an interlaced hi-res frame: each sprite line is one row of the 448-row
  // frame, so sprites are drawn at half height in rows rather than lines.
  const bool hires = Settings.hires && (PPU.bg_mode == 5 || PPU.bg_mode == 6);
  const bool obj_rows = hires && IPPU.interlace && IPPU.double_height &&
                        (Memory.register_image[0x2133] & 2);
  // With Settings.hires off, the writers already selected stay in use.
  if (Settings.hires) {
    const bool sixteen = Settings.sixteen_bit_pixels;
    if (hires) {
      // Otherwise DrawSpriteList would replace the double-width writers chosen below with
      // single-width ones.
      maths = FALSE;
      GFX.pixel_size = 2;
      if (IPPU.double_height && !obj_rows) {
        DrawTilePtr = sixteen ? DrawTile16x2x2 : DrawTilex2x2;
        DrawClippedTilePtr = sixteen ? DrawClippedTile16x2x2 : DrawClippedTilex2x2;
      } else {
        DrawTilePtr = sixteen ? DrawTile16x2 : DrawTilex2;
        DrawClippedTilePtr = sixteen ? DrawClippedTile16x2 : DrawClippedTilex2;
      }
    } else {
      DrawTilePtr = sixteen ? DrawTile16 : DrawTile;
      DrawClippedTilePtr = sixteen ? DrawClippedTile16 : DrawClippedTile;
    }
  }
  GFX.depth_test = uint8(D + 2);
  if (obj_rows) {
    const uint32 saved_line_pixels = GFX.line_pixels;
    // DrawSpriteList copies line_pixels on entry, so the one-row width must be set before the
    // call; the old value is put back for whatever is drawn next.
    GFX.line_pixels = GFX.line_pixels_x2 / 2;
    DrawSpriteList<1>(maths, D);
    GFX.line_pixels = saved_line_pixels;
  } else {
    DrawSpriteList<0>(maths, D);
  }
}

