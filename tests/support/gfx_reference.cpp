/*
 * Works out a whole frame one pixel at a time from the register image, video memory and the PPU
 * record. ReferenceFrame takes one RefLine of scroll and matrix values per screen line, turns each
 * shown layer into a row of Pix, lets Resolve pick the front visible pixel for the main and sub
 * screens, and then applies colour maths. Everything outside the RefLine is read from the globals
 * during the call, so they must hold the state meant for the entire frame. CurrentLine captures
 * the per-line values from that same state.
 */
#include "tests/support/gfx_reference.h"

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"

namespace mrvtest {
namespace {

// Bit planes by mode and layer. Zero marks a layer the mode lacks, which ReferenceFrame skips;
// mode 7 pixels come from Mode7Value instead of this table.
const int kBpp[8][4] = {{2, 2, 2, 2}, {4, 4, 2, 0}, {4, 4, 0, 0}, {8, 4, 0, 0},
                        {8, 2, 0, 0}, {4, 2, 0, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}};
// [size select][small, large][width, height]
const int kSpriteSizes[8][2][2] = {
    {{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},   {{16, 16}, {32, 32}},
    {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}}, {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};

uint8 Reg(int a) { return Memory.register_image[a]; }
// Wraps at 64 KB, so callers may add offsets that run past the end of video memory.
uint8 Vram(uint32 a) { return Memory.vram[a & 0xFFFF]; }

// Packs 5-6-5 bits; green is expected in six bits, the others in five, and nothing is masked here.
uint16 Rgb(int r, int g6, int b) { return uint16((r << 11) | (g6 << 5) | b); }
void Split(uint16 p, int &r, int &g, int &b) {
  r = p >> 11;
  g = (p >> 5) & 63;
  b = p & 31;
}

// Palette entry -> output pixel at the current brightness.
uint16 Colour(int bgr15) {
  // Rounds c * br / 15 to the nearest whole number: 31 at brightness 7 is 14.47 and gives 14,
  // while 1 at brightness 8 gives 1.
  const int br = PPU.brightness & 15;
  auto m = [br](int c) { return (2 * c * br + 15) / 30; };
  // Green is faded as five bits and then doubled, so its lowest bit is always 0 and full white is
  // 31, 62, 31.
  return Rgb(m(bgr15 & 31), m((bgr15 >> 5) & 31) << 1, m((bgr15 >> 10) & 31));
}

// Direct colour: the pixel value and palette give the 15-bit colour, which then fades like any.
uint16 DirectColour(int palette, int v) {
  // The value holds red in bits 0-2, green in 3-5 and blue in 6-7; each palette bit adds one lower
  // bit to its channel. Value 0xFF with palette 7 gives 30, 30, 28.
  const int r = ((v & 7) << 2) | ((palette & 1) << 1);
  const int g = ((v & 0x38) >> 1) | (palette & 2);
  const int b = ((v & 0xC0) >> 3) | (palette & 4);
  return Colour(r | (g << 5) | (b << 10));
}

// Colour index of a pixel of a tile stored at `address` with `bpp` bit planes.
int TilePixel(uint32 address, int bpp, int col, int row) {
  int v = 0;
  for (int p = 0; p < bpp; p++) {
    // Planes are stored in pairs of 16 bytes, with the two bytes of a row side by side. Plane 3 of
    // row 2 is at 16 + 4 + 1 = 21.
    const uint8 byte = Vram(address + (p / 2) * 16 + 2 * row + (p & 1));
    // Bit 7 is the leftmost pixel.
    if (byte & (0x80 >> col)) v |= 1 << p;
  }
  return v;
}

// Map word at map column `col` and row `row` (tile units, any size) of a layer's map.
uint32 MapWordAt(const BgLayer &bg, uint32 col, uint32 row) {
  col &= 63;
  row &= 63;
  uint32 block = 0;
  if (col >= 32 && (bg.map_size & 1)) block += 1;
  // The lower half follows the upper one directly when the map is one block wide, but comes after
  // two blocks when it is two wide.
  if (row >= 32 && (bg.map_size & 2)) block += (bg.map_size & 1) ? 2 : 1;
  // map_base counts words, and a block of 32 by 32 entries takes 2048 bytes. In a map of size 3,
  // column 33 of row 34 is in block 3 at 6144 + 130 = 6274.
  const uint32 a = 2u * bg.map_base + block * 2048 + 2 * ((row & 31) * 32 + (col & 31));
  return Vram(a) | (Vram(a + 1) << 8);
}

// One layer's pixel before the layers are compared. The palette is filled in for sprites alone,
// where colour maths needs it.
struct Pix {
  bool opaque = false;
  int prio = 0;
  uint16 colour = 0;
  int palette = 0;
};

// Pixel of BG layer n at screen (x, y) with the scroll (V holds the scroll, not +1).
Pix BgPixelAt(int mode, int n, int x, int y, uint32 V, uint32 H) {
  const BgLayer &bg = PPU.bg_layers[n];
  const int ts = bg.big_tiles ? 16 : 8;
  // Wraps at 64 tiles, which is 512 or 1024 pixels; MapWordAt then folds this onto narrower maps.
  const uint32 px = (uint32(x) + H) & (ts == 16 ? 1023 : 511);
  const uint32 py = (uint32(y) + V + 1) & 0xFFFF;
  const uint32 w0 = MapWordAt(bg, px / ts, py / ts);
  uint32 tx = px % ts, ty = py % ts;
  const bool hf = w0 & 0x4000, vf = w0 & 0x8000;
  uint32 w = w0;
  if (ts == 16) {
    // A big tile is four small ones: the right half adds 1 and the lower half adds 16. The flip
    // picks the quarter here and is applied again inside the 8x8 tile below. With a horizontal
    // flip, column 3 becomes 12, so the right tile is read at its column 4.
    const uint32 fx = hf ? 15 - tx : tx, fy = vf ? 15 - ty : ty;
    // The tile number wraps inside its 10 bits.
    w = (w0 & ~0x3FFu) | ((w0 + (fx >= 8 ? 1 : 0) + (fy >= 8 ? 16 : 0)) & 0x3FF);
  }
  const int bpp = kBpp[mode][n];
  const uint32 tile = w & 0x3FF;
  // tile_base counts words, and a tile takes 8 bytes per bit plane.
  const uint32 address = (2u * bg.tile_base + tile * 8 * bpp) & 0xFFFF;
  int col = int(tx & 7), row = int(ty & 7);
  if (w & 0x4000) col = 7 - col;
  if (w & 0x8000) row = 7 - row;
  const int v = TilePixel(address, bpp, col, row);
  Pix p;
  // Value 0 is transparent in every palette.
  if (!v) return p;
  p.opaque = true;
  p.prio = (w >> 13) & 1;
  const int pal = (w >> 10) & 7;
  if (bpp == 8) {
    // Eight-bit tiles index the whole palette and ignore the map word's palette bits, except in
    // direct colour, where those bits refine the colour.
    p.colour = ((mode == 3 || mode == 4) && n == 0 && (Reg(0x2130) & 1)) ? DirectColour(pal, v)
                                                                        : Colour(PPU.cgram[v]);
  } else {
    // Mode 0 gives each layer its own 32 entries: layer 2, palette 3, value 1 is entry 64 + 12 + 1
    // = 77.
    const int base = mode == 0 ? 32 * n : 0;
    p.colour = Colour(PPU.cgram[(base + pal * (1 << bpp) + v) & 0xFF]);
  }
  return p;
}

bool LayerVisibleAt(int c, int layer, int x);

// The scroll of each pixel of a line in the offset-per-tile modes on screen c. The tile segments
// start afresh at the left edge of every visible run of the layer.
void OffsetScroll(int c, int mode, int n, const RefLine &line, uint32 V[256], uint32 H[256]) {
  const BgLayer &bg3 = PPU.bg_layers[2];
  const int ts = PPU.bg_layers[n].big_tiles ? 16 : 8;
  const uint32 mask = ts == 16 ? 0x3FF : 0x1FF;
  // The table row depends on BG3's vertical scroll but not on the screen line.
  const uint32 R = line.v_scroll[2] >> 3;
  // Bit 13 of a table word enables the offset for layer 0 and bit 14 for layer 1.
  const uint32 bit = 1u << (13 + n);
  int x = 0, run_left = 0, run_end = 256;
  bool first = true;
  while (x < 256) {
    if (x == 0 || x >= run_end) {
      // Next visible run.
      while (x < 256 && !LayerVisibleAt(c, n, x)) {
        // The value is of no consequence, as Resolve rejects hidden pixels.
        V[x] = H[x] = 0;
        x++;
      }
      if (x >= 256) break;
      run_left = x;
      run_end = x;
      while (run_end < 256 && LayerVisibleAt(c, n, run_end)) run_end++;
      first = true;
    }
    // The vertical value includes the extra line from here on; BgRow takes it off again.
    uint32 v = uint32(line.v_scroll[n]) + 1, h = line.h_scroll[n];
    // The segment at the left edge of the screen keeps the layer's own scroll. A run that starts
    // further right takes offsets from its first segment.
    if (!(first && x == 0)) {
      // The lookup is one pixel behind: with BG3 unscrolled, x = 8 gives 7 >> 3 = 0, so the second
      // screen column uses the first table entry.
      const uint32 J = ((uint32(x) + line.h_scroll[2] - 1) & mask) >> 3;
      // Every column from 32 on reads the right half of the offset table.
      const uint32 col = J >= 32 ? 32 + (J & 31) : J;
      const uint32 hc = MapWordAt(bg3, col, R);
      if (mode == 4) {
        // Mode 4 has one word per column, and bit 15 chooses whether it replaces the vertical or
        // the horizontal scroll. The flag bits left in the value fall away when the map position
        // wraps.
        if (hc & bit) {
          if (hc & 0x8000) v = hc + 1;
          else h = hc;
        }
      } else {
        const uint32 vc = MapWordAt(bg3, col, R + 1);
        if (vc & bit) v = vc + 1;
        // Mode 2 replaces the horizontal scroll in whole tiles and keeps the layer's fine scroll:
        // word 0x201B with fine scroll 5 gives 0x201D, which wraps to 29.
        if (hc & bit) h = (hc & ~7u) | (line.h_scroll[n] & 7);
      }
    }
    v &= 0xFFFF;
    h &= 0xFFFF;
    // The first segment of a run stops at the next multiple of 8: a run from x = 13 starts with 3
    // pixels.
    int seg = first ? 8 - (run_left & 7) : 8;
    if (seg > run_end - x) seg = run_end - x;
    first = false;
    // A segment also ends at the tile edge under its own scroll, so with a fine scroll of 3 the
    // first covers x 0-4 and the next 5-12.
    int count = 8 - int((uint32(x) + h) & 7);
    if (count > seg) count = seg;
    for (int i = 0; i < count; i++) {
      V[x + i] = v;
      H[x + i] = h;
    }
    x += count;
  }
}

struct LayerRow {
  Pix pix[256];
};

void BgRow(int c, int mode, int n, int y, const RefLine &line, LayerRow &out) {
  const int msize = PPU.mosaic_size;
  const bool mosaic = PPU.bg_mosaic[n] && msize > 1;
  uint32 V[256], H[256];
  // Mosaic takes precedence: such a layer uses the line's plain scroll even in modes 2 and 4.
  if (!mosaic && (mode == 2 || mode == 4)) {
    OffsetScroll(c, mode, n, line, V, H);
    // BgPixelAt adds the extra line itself, so it must not be counted twice.
    for (int x = 0; x < 256; x++) V[x] -= 1;
  } else {
    for (int x = 0; x < 256; x++) {
      V[x] = line.v_scroll[n];
      H[x] = line.h_scroll[n];
    }
  }
  for (int x = 0; x < 256; x++) {
    if (mosaic) {
      // Each block repeats its top left pixel: at size 4, (10, 7) samples (8, 4). The scroll is
      // still the one of the current line.
      out.pix[x] = BgPixelAt(mode, n, x - x % msize, y - y % msize, V[x], H[x]);
    } else {
      out.pix[x] = BgPixelAt(mode, n, x, y, V[x], H[x]);
    }
  }
}

void SpriteRow(int y, LayerRow &out) {
  // The row is reused from line to line, so old pixels must go first.
  for (auto &p : out.pix) p = Pix();
  const int height = PPU.screen_height;
  // Drawing order starts at first_sprite and wraps after 127.
  const int start = PPU.first_sprite & 0x7F;
  // The sprites on this line, in drawing order, with the sprite row each shows.
  int on_line[128], rows[128], count = 0;
  for (int i = 0; i < 128; i++) {
    const int n = (start + i) & 0x7F;
    const SpriteEntry &e = PPU.sprite_table[n];
    const int *size = kSpriteSizes[PPU.obj_size_select & 7][e.large ? 1 : 0];
    int sy = e.y_pos;
    // Positions from the screen height on count as negative, which lets a sprite hang in from the
    // top.
    if (sy >= height) sy -= 256;
    if (!(e.x_pos <= 255 && e.x_pos > -size[0] && sy < height && sy > -size[1])) continue;
    // Rows past line 255 show at the top of the screen.
    const int row = (y - e.y_pos) & 255;
    if (row < size[1]) {
      rows[count] = row;
      on_line[count++] = n;
    }
  }
  for (int x = 0; x < 256; x++) {
    // The first opaque sprite in drawing order wins whatever its priority; the priority matters
    // later, when Resolve compares it with the backgrounds. A low-priority sprite can therefore
    // hide a higher one.
    for (int i = 0; i < count; i++) {
      const SpriteEntry &e = PPU.sprite_table[on_line[i]];
      const int *size = kSpriteSizes[PPU.obj_size_select & 7][e.large ? 1 : 0];
      if (x < e.x_pos || x >= e.x_pos + size[0]) continue;
      int cx = x - e.x_pos, cy = rows[i];
      if (e.h_flip) cx = size[0] - 1 - cx;
      if (e.v_flip) cy = size[1] - 1 - cy;
      // The column wraps inside the 16-tile row, the row inside the table.
      const uint32 t = e.tile_number;
      // For example, tile 0x0F one column to the right is tile 0x00, not 0x10.
      const uint32 tile = (t & 0x100) | ((t + 16u * uint32(cy / 8)) & 0xF0) |
                          ((t + uint32(cx / 8)) & 0x0F);
      uint32 address = (tile << 5) + PPU.obj_tile_base;
      if (tile & 0x100) address += PPU.obj_table2_gap;
      const int v = TilePixel(address & 0xFFFF, 4, cx & 7, cy & 7);
      if (!v) continue;
      Pix &p = out.pix[x];
      p.opaque = true;
      p.prio = e.priority_level & 3;
      p.palette = e.palette & 7;
      // Sprites use the upper 128 palette entries.
      p.colour = Colour(PPU.cgram[128 + 16 * (e.palette & 7) + v]);
      break;
    }
  }
}

// Takes the sign from bit 13 and the size from the low ten bits, so 1025 becomes 1 and -1025
// becomes -1.
int Clip10(int d) { return (d & 0x2000) ? (d & 0x3FF) - 1024 : (d & 0x3FF); }
// Extends the sign from bit 12: 0x1FFF becomes -1.
int Signed13(uint32 v) { return int32(v << 19) >> 19; }

// Mode 7 plane pixel value shown at screen (x, y), or -1 for none.
int Mode7Value(int x, int y, const RefLine &line) {
  const int A = line.m7[0], B = line.m7[1], C = line.m7[2], D = line.m7[3];
  const int X0 = Signed13(uint16(line.m7[4])), Y0 = Signed13(uint16(line.m7[5]));
  const int H = Signed13(line.h_scroll[0]);
  const int V = Signed13(line.v_scroll[0]);
  const int sx = PPU.m7_h_flip ? 255 - x : x;
  // The chip counts lines from 1 and cuts each product to a multiple of 64 before the sums.
  const int sy = PPU.m7_v_flip ? 255 - (y + 1) : y + 1;
  const int yy = sy + Clip10(V - Y0);
  // Rounds down for negative products too: 70 becomes 64 and -1 becomes -64.
  auto cut = [](int p) { return p - (((p % 64) + 64) % 64); };
  // The sums have 8 fraction bits. The product with the screen column is the one left uncut. With
  // A = 256 and all other terms zero, X is simply the screen column.
  int X = (cut(A * Clip10(H - X0)) + A * sx + cut(B * Clip10(V - Y0)) + cut(B * sy) + X0 * 256) >> 8;
  int Y = (cut(C * Clip10(H - X0)) + C * sx + cut(D * Clip10(V - Y0)) + cut(D * sy) + Y0 * 256) >> 8;
  auto plane = [](int px, int py) {
    // The map is 128 tiles wide in the even bytes, and the tile pixels are in the odd bytes. Row
    // 3, column 5 of tile 2 is at 1 + 256 + 48 + 10 = 315.
    const int tile = Vram(2 * ((py >> 3) * 128 + (px >> 3)));
    return int(Vram(1 + 128 * tile + 16 * (py & 7) + 2 * (px & 7)));
  };
  if (PPU.m7_repeat == 0) return plane(X & 1023, Y & 1023);
  if (Settings.mode7_repeat2_wrap && PPU.m7_repeat == 2) {
    X &= 0x7FF;
    Y &= 0x7FF;
  }
  if (X >= 0 && X < 1024 && Y >= 0 && Y < 1024) return plane(X, Y);
  // Outside the plane, repeat mode 3 fills with tile 0, positioned by screen place and scroll
  // without going through the matrix.
  if (PPU.m7_repeat == 3) return Vram(1 + 16 * ((yy + Y0) & 7) + 2 * ((sx + H) & 7));
  return -1;
}

// Resolve decodes these by arithmetic: a background is value / 2 with its priority in bit 0, and
// sprites are counted from kS0. The order must therefore stay as it is.
enum Src { kBG1L, kBG1H, kBG2L, kBG2H, kBG3L, kBG3H, kBG4L, kBG4H, kS0, kS1, kS2, kS3, kEnd };

// Front-to-back order of one mode.
std::vector<Src> MakeOrder(int mode, bool extbg, bool bg1_shown) {
  switch (mode) {
    case 0:
    case 1: {
      std::vector<Src> o;
      if (PPU.bg3_first) o.push_back(kBG3H);
      o.insert(o.end(), {kS3, kBG1H, kBG2H, kS2, kBG1L, kBG2L, kS1});
      if (!PPU.bg3_first) o.push_back(kBG3H);
      o.insert(o.end(), {kBG4H, kS0, kBG3L, kBG4L});
      return o;
    }
    case 7:
      if (extbg) {
        // BG1's enable bit decides only whether the lowest sprites are behind or in front of
        // low-priority BG2.
        if (bg1_shown) return {kS3, kS2, kBG2H, kS1, kBG2L, kS0};
        return {kS3, kS2, kBG2H, kS1, kS0, kBG2L};
      }
      return {kS3, kS2, kS1, kBG1L, kS0};
    default:
      // Modes 2 to 6 share this order; Resolve drops BG2 in mode 6.
      return {kS3, kBG1H, kS2, kBG2H, kS1, kBG1L, kS0, kBG2L};
  }
}

const std::vector<Src> &Order(int mode, bool extbg, bool bg1_shown) {
  static std::vector<Src> cache[8][2][2][2];
  static bool made[8][2][2][2];
  const int m = mode & 7, e = extbg, b = bg1_shown, f = PPU.bg3_first ? 1 : 0;
  // The key covers everything MakeOrder reads. Another input there would need another dimension
  // here, or stale orders would be returned.
  if (!made[m][e][b][f]) {
    cache[m][e][b][f] = MakeOrder(m, e, b);
    made[m][e][b][f] = true;
  }
  return cache[m][e][b][f];
}

// Result of one screen at a pixel: which layer bit won (0 = back-drop) and its colour.
struct Hit {
  int layer = -1;  // 0-3 BG, 4 sprites, -1 back-drop
  uint16 colour = 0;
  int palette = 0;
};

bool LayerVisibleAt(int c, int layer, int x) {
  // Register $212E holds the main screen's mask bits and $212F the sub screen's. Without its bit a
  // layer ignores the windows.
  const bool masked = (Reg(0x212E + c) >> layer) & 1;
  return !(masked && !Settings.no_windows && RefWindowMask(layer, x));
}

Hit Resolve(int c, uint8 layers, int mode, const Pix *const rows[5], int x, bool extbg,
            bool bg1_shown) {
  for (Src s : Order(mode, extbg, bg1_shown)) {
    int layer, prio;
    if (s >= kS0) {
      layer = 4;
      prio = s - kS0;
    } else {
      layer = s / 2;
      prio = s & 1;
    }
    if (!((layers >> layer) & 1) || !rows[layer]) continue;
    if (mode == 1 && layer == 3) continue;
    if (mode >= 2 && mode <= 6 && (layer == 2 || layer == 3)) continue;
    if (mode == 6 && layer == 1) continue;
    const Pix &p = rows[layer][x];
    // A layer is listed once per priority, so a pixel counts only at the entry matching its own.
    if (!p.opaque || p.prio != prio || !LayerVisibleAt(c, layer, x)) continue;
    Hit h;
    h.layer = layer;
    h.colour = p.colour;
    h.palette = p.palette;
    return h;
  }
  return Hit();
}

}  // namespace

uint16 RefAdd(uint16 a, uint16 b) {
  int ar, ag, ab, br, bg, bb;
  Split(a, ar, ag, ab);
  Split(b, br, bg, bb);
  // Each channel stops at its own maximum, so a full red does not spill into green.
  auto f = [](int p, int q, int max) { return p + q > max ? max : p + q; };
  return Rgb(f(ar, br, 31), f(ag, bg, 63), f(ab, bb, 31));
}
uint16 RefHalfAdd(uint16 a, uint16 b) {
  int ar, ag, ab, br, bg, bb;
  Split(a, ar, ag, ab);
  Split(b, br, bg, bb);
  // Halves round down: 31 and 30 give 30.
  return Rgb((ar + br) / 2, (ag + bg) / 2, (ab + bb) / 2);
}
uint16 RefSub(uint16 a, uint16 b) {
  int ar, ag, ab, br, bg, bb;
  Split(a, ar, ag, ab);
  Split(b, br, bg, bb);
  // A difference at or below zero keeps the quirk of the table form: 1 + a0 - b0.
  auto f = [](int p, int q) { return (p >> 1) > (q >> 1) ? p - q : 1 + (p & 1) - (q & 1); };
  // The comparison ignores the lowest bits, so 4 - 4 gives 1, 5 - 4 gives 2 and 4 - 5 gives 0.
  return Rgb(f(ar, br), f(ag, bg), f(ab, bb));
}
uint16 RefHalfSub(uint16 a, uint16 b) {
  int ar, ag, ab, br, bg, bb;
  Split(a, ar, ag, ab);
  Split(b, br, bg, bb);
  // Both sides are halved before subtracting, so 7 - 2 gives 3 - 1 = 2, and a negative result
  // becomes 0.
  auto f = [](int p, int q) { return (p >> 1) >= (q >> 1) ? (p >> 1) - (q >> 1) : 0; };
  return Rgb(f(ar, br), f(ag, bg), f(ab, bb));
}

// True where window slot w masks pixel x. Slots 0-3 are backgrounds, 4 is sprites and 5 is the
// colour window.
bool RefWindowMask(int w, int x) {
  auto one = [x](bool enabled, bool inside, int l, int r) {
    // A left edge beyond the right one makes an empty range: inside then masks nothing and outside
    // masks the whole line.
    const bool in = l <= x && x <= r;
    return enabled && (inside ? in : !in);
  };
  const bool e1 = PPU.window1_enabled[w], e2 = PPU.window2_enabled[w];
  const bool m1 = one(e1, PPU.window1_inside[w], PPU.window1_left, PPU.window1_right);
  const bool m2 = one(e2, PPU.window2_inside[w], PPU.window2_left, PPU.window2_right);
  if (e1 && e2) {
    switch (PPU.window_logic[w] & 3) {
      case 0: return m1 || m2;
      case 1: return m1 && m2;
      case 2: return m1 != m2;
      default: return m1 == m2;
    }
  }
  // The logic setting counts only with both windows on; with neither, nothing is masked.
  return e1 ? m1 : e2 ? m2 : false;
}

RefLine CurrentLine() {
  RefLine l;
  for (int n = 0; n < 4; n++) {
    l.v_scroll[n] = PPU.bg_layers[n].v_offset;
    l.h_scroll[n] = PPU.bg_layers[n].h_offset;
  }
  l.m7[0] = PPU.m7_a;
  l.m7[1] = PPU.m7_b;
  l.m7[2] = PPU.m7_c;
  l.m7[3] = PPU.m7_d;
  l.m7[4] = PPU.m7_centre_x;
  l.m7[5] = PPU.m7_centre_y;
  return l;
}

std::vector<uint16> ReferenceFrame(const std::vector<RefLine> &lines) {
  std::vector<uint16> out(256 * lines.size(), 0);
  if (PPU.forced_blank) return out;
  const int mode = PPU.bg_mode & 7;
  const uint8 main = Reg(0x212C), sub = Reg(0x212D), cs = Reg(0x2130), cm = Reg(0x2131);
  // The sub screen matters only if maths is not switched off everywhere and bit 1 selects it over
  // the fixed colour.
  const bool sub_used = (cs & 0x30) != 0x30 && (cs & 2);
  const uint16 backdrop = Colour(PPU.cgram[0]);
  // The fixed colour fades with the brightness like a palette entry.
  const uint16 F = Rgb(0, 0, 0) | Colour(PPU.fixed_red | (PPU.fixed_green << 5) |
                                         (PPU.fixed_blue << 10));
  const bool any_colour_window =
      !Settings.no_windows && (PPU.window1_enabled[5] || PPU.window2_enabled[5]);
  // Black outside the colour window needs no window: without one, everything is outside.
  const bool outside_black = (cs >> 6) == 1 && !Settings.no_windows;
  // Maths limited to the inside of the colour window can never apply when there is no such window.
  const bool maths_on = (cm & 0x3F) && (cs & 0x30) != 0x30 &&
                        ((cs & 0x30) != 0x10 || any_colour_window);

  std::vector<LayerRow> rows(5), srows(2);
  for (size_t y = 0; y < lines.size(); y++) {
    const RefLine &line = lines[y];
    const uint8 both = main | (sub_used ? sub : 0);
    // EXTBG is decided per screen: a screen that shows BG2 shows the 7-bit plane with its
    // priority bit in place of BG1; the other shows BG1's 8-bit plane.
    const bool ext_on = mode == 7 && (Reg(0x2133) & 0x40);
    const bool main_ext = ext_on && (main & 2), sub_ext = ext_on && sub_used && (sub & 2);
    const Pix *ptr[5] = {};
    const Pix *m7_sub[2] = {};
    if (mode == 7) {
      for (int ext = 0; ext < 2; ext++) {
        const bool wanted = ext ? main_ext || sub_ext
                                : ((main & 1) && !main_ext) || (sub_used && (sub & 1) && !sub_ext);
        if (!wanted) continue;
        for (int x = 0; x < 256; x++) {
          const int v = Mode7Value(x, int(y), line);
          Pix p;
          const int cmask = ext ? 0x7F : 0xFF;
          // In the 7-bit plane bit 7 is only the priority, so 0x80 is transparent there.
          if (v >= 0 && (v & cmask)) {
            p.opaque = true;
            p.prio = ext ? (v >> 7) & 1 : 0;
            p.colour = (cs & 1) ? DirectColour(0, v & cmask) : Colour(PPU.cgram[v & cmask]);
          }
          rows[ext].pix[x] = p;
        }
      }
      // This row may be unfilled for this line when the screen does not show the layer; the layer
      // bits checked in Resolve keep it from being read.
      ptr[main_ext ? 1 : 0] = rows[main_ext ? 1 : 0].pix;
      m7_sub[sub_ext ? 1 : 0] = rows[sub_ext ? 1 : 0].pix;
    } else {
      for (int n = 0; n < 4; n++) {
        if (!kBpp[mode][n] || !((both >> n) & 1)) continue;
        BgRow(0, mode, n, int(y), line, rows[n]);
        ptr[n] = rows[n].pix;
      }
    }
    // The offset-per-tile segments follow each screen's own window runs.
    const Pix *sptr[5] = {ptr[0], ptr[1], ptr[2], ptr[3], nullptr};
    if (mode == 7) sptr[0] = m7_sub[0], sptr[1] = m7_sub[1];
    if (mode == 2 || mode == 4)
      for (int n = 0; n < 2; n++)
        if (ptr[n]) {
          // The main screen's row cannot be shared, because different window runs give different
          // scroll segments.
          BgRow(1, mode, n, int(y), line, srows[n]);
          sptr[n] = srows[n].pix;
        }
    if (both & 16) {
      SpriteRow(int(y), rows[4]);
      ptr[4] = rows[4].pix;
    }
    sptr[4] = ptr[4];

    for (int x = 0; x < 256; x++) {
      uint8 mlayers = main & ~PPU.layers_hidden;
      uint8 slayers = sub & ~PPU.layers_hidden;
      // The EXTBG plane stands in for BG1 and is shown when BG2 is.
      if (main_ext) mlayers &= ~1;
      if (sub_ext) slayers &= ~1;
      // The enable bit is passed as the register has it, since it selects the order even when BG1
      // itself has been taken out.
      const Hit m = Resolve(0, mlayers, mode, ptr, x, main_ext, main & 1);
      uint16 &o = out[y * 256 + x];
      // Colour window: where the main screen is black, and where maths applies.
      const bool cw = !Settings.no_windows && RefWindowMask(5, x);
      bool black = false;
      switch (cs >> 6) {
        case 1: black = outside_black && !cw; break;
        case 2: black = cw; break;
        case 3: black = true; break;
      }
      if (!maths_on) {
        o = black ? 0 : m.layer >= 0 ? m.colour : backdrop;
        continue;
      }
      bool maths_here = true;
      switch ((cs >> 4) & 3) {
        case 1: maths_here = cw; break;
        case 2: maths_here = !cw; break;
      }
      // The operand: 0 for none, 1 for the fixed colour, 2 for a sub screen pixel. A sub screen
      // showing only its back-drop stays at 1.
      int s = 0;
      uint16 S = 0;
      if (maths_here) {
        s = 1;
        if (sub_used) {
          const Hit h = Resolve(1, slayers, mode, sptr, x, sub_ext, sub & 1);
          if (h.layer >= 0) {
            s = 2;
            S = h.colour;
          }
        }
      }
      const bool subtract = cm & 0x80, half = cm & 0x40;
      // Forced black takes part unhalved: black plus the operand, black minus anything.
      if (black) {
        o = subtract || s == 0 ? 0 : s == 1 ? F : S;
        continue;
      }
      // The fixed colour is halved when it is the chosen operand, not when it stands in for a
      // sub screen that shows only its back-drop.
      const bool fixed_half = half && !(cs & 2);
      if (m.layer >= 0) {
        bool blend = (cm >> m.layer) & 1;
        // Sprites with palettes 0-3 never take part in maths.
        if (m.layer == 4 && m.palette < 4) blend = false;
        uint16 c = m.colour;
        if (blend && s == 1) {
          if (subtract) c = fixed_half ? RefHalfSub(c, F) : RefSub(c, F);
          else c = fixed_half ? RefHalfAdd(c, F) : RefAdd(c, F);
        } else if (blend && s >= 2) {
          if (subtract) c = half ? RefHalfSub(c, S) : RefSub(c, S);
          else c = half ? RefHalfAdd(c, S) : RefAdd(c, S);
        }
        o = c;
        continue;
      }
      const uint16 B = backdrop;
      // Bit 5 enables maths for the back-drop.
      if (!(cm & 0x20) || s == 0) {
        o = B;
      } else if (subtract) {
        o = s == 1 ? (fixed_half ? RefHalfSub(B, F) : RefSub(B, F))
                   : half ? RefHalfSub(B, S) : RefSub(B, S);
      } else if (half) {
        o = s == 1 ? (fixed_half ? RefHalfAdd(B, F) : RefAdd(B, F)) : RefHalfAdd(B, S);
      } else if (B) {
        o = s == 1 ? RefAdd(B, F) : RefAdd(B, S);
      } else {
        // Adding to a black back-drop leaves the operand itself.
        o = s == 1 ? F : S;
      }
    }
  }
  return out;
}

}  // namespace mrvtest
