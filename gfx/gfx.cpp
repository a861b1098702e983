// Graphics set-up, the frame and line drivers, and the screen composition.
#include "gfx/gfx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "state/cheats.h"

GfxState GFX;
LineScroll LineData[240];
LineMatrix LineMatrixData[240];
uint8 Mode7Depths[2];

NormalTileRenderer DrawTilePtr = DrawTile16;
ClippedTileRenderer DrawClippedTilePtr = DrawClippedTile16;
LargePixelRenderer DrawLargePixelPtr = DrawLargePixel16;
NormalTileRenderer DrawHiResTilePtr = DrawTile16;
ClippedTileRenderer DrawHiResClippedTilePtr = DrawClippedTile16;

uint32 odd_high[4][16];
uint32 odd_low[4][16];
uint32 even_high[4][16];
uint32 even_low[4][16];

namespace {

inline uint8 Reg(uint32 address) { return Memory.register_image[address]; }

inline bool Mode56() { return PPU.bg_mode == 5 || PPU.bg_mode == 6; }

// $2133 bit 3 outside the true hi-res modes.
inline bool PseudoHires() { return (Reg(0x2133) & 8) && !Mode56(); }

// The picture height; a damaged saved state cannot make the frame taller than its buffers and
// line records.
inline uint32 ScreenHeight() {
  return PPU.screen_height < 1 ? 1 : PPU.screen_height > 239 ? 239 : PPU.screen_height;
}

// Pixels per buffer row at the host's row spacing.
inline uint32 RowPixels() {
  return Settings.sixteen_bit_pixels ? GFX.real_pitch / 2 : GFX.real_pitch;
}

inline uint16 *ScreenRow(uint16 *screen, uint32 y) {
  return reinterpret_cast<uint16 *>(reinterpret_cast<uint8 *>(screen) + size_t(y) * GFX.row_pitch);
}

inline uint8 *DepthRow(uint8 *depth, uint32 y) { return depth + size_t(y) * GFX.depth_pitch; }

// Pixel x (0-255) of a row to pixels 2x and 2x+1.
void WidenRow(uint32 y) {
  if (Settings.sixteen_bit_pixels) {
    uint16 *row = ScreenRow(GFX.main_screen, y);
    uint16 half[256];
    std::memcpy(half, row, sizeof half);
    for (int x = 0; x < 256; x++) row[2 * x] = row[2 * x + 1] = half[x];
  } else {
    uint8 *row = reinterpret_cast<uint8 *>(GFX.main_screen) + size_t(y) * GFX.row_pitch;
    uint8 half[256];
    std::memcpy(half, row, sizeof half);
    for (int x = 0; x < 256; x++) row[2 * x] = row[2 * x + 1] = half[x];
  }
}

void CopyRow(uint32 from, uint32 to) {
  const size_t bytes = size_t(IPPU.rendered_width) * (Settings.sixteen_bit_pixels ? 2 : 1);
  uint8 *base = reinterpret_cast<uint8 *>(GFX.main_screen);
  std::memmove(base + size_t(to) * GFX.row_pitch, base + size_t(from) * GFX.row_pitch, bytes);
}

void FillRow(uint16 *screen, uint32 y, uint32 x0, uint32 x1, uint16 colour) {
  if (x1 <= x0) return;
  std::fill(ScreenRow(screen, y) + x0, ScreenRow(screen, y) + x1, colour);
}

const ClipBands &MainClip() { return IPPU.clip_bands[0]; }
const ClipBands &SubClip() { return IPPU.clip_bands[1]; }

// With half-pixels (pseudo hi-res, and modes 5 and 6 at 512 pixels) the main screen's own
// colour (before colour maths) at each dot and whether colour maths took that dot: the even
// half-pixel blends the sub pixel with the main pixel one dot to the left. Rows are frame-buffer
// rows (interlace doubles them).
constexpr uint32 kPairRows = 2 * 239;
uint16 g_main_colour[kPairRows][256];
uint8 g_main_maths[kPairRows][256];

// Marks the sub-screen depth of row y as path A does before a layer pass: 1 where the colour
// window lets colour maths apply (the fixed colour is the operand), 0 where it does not.
void MarkMathsWindow(uint32 y, uint32 width, uint32 x2) {
  const ClipBands &sub = IPPU.clip_bands[1];
  uint8 *depth = DepthRow(GFX.sub_screen_depth, y);
  if (!sub.band_count[5]) {
    std::memset(depth, 1, width);
    return;
  }
  std::memset(depth, 0, width);
  for (uint32 b = 0; b < sub.band_count[5]; b++) {
    const uint32 l = sub.band_left[b][5], r = sub.band_right[b][5];
    if (r > l) std::memset(depth + x2 * l, 1, x2 * (std::min(r, 256u) - l));
  }
}

// The main screen's own colours and where colour maths takes them, for rows starty-endy whose
// main screen is drawn; `step` buffer pixels make a dot, the main screen's being the last of
// them. With colour maths the main screen is drawn three more times against the fixed colour
// alone: plain, plus white and minus white; the dots that change both times are those colour
// maths takes. The drawn rows are put back after.
void FindMainOperands(uint32 starty, uint32 endy, bool maths, uint32 step) {
  const uint16 backdrop = IPPU.screen_colours[0];
  const uint32 width = 256 * step, at = step - 1;
  if (!maths) {
    for (uint32 y = starty; y <= endy; y++) {
      const uint16 *row = ScreenRow(GFX.main_screen, y);
      for (uint32 x = 0; x < 256; x++) g_main_colour[y][x] = row[step * x + at];
      std::memset(g_main_maths[y], 0, 256);
    }
    return;
  }
  static uint16 drawn[kPairRows][512];
  static uint16 plus[kPairRows][256];
  for (uint32 y = starty; y <= endy; y++)
    std::memcpy(drawn[y], ScreenRow(GFX.main_screen, y), width * sizeof(uint16));
  const uint8 saved_maths = GFX.colour_math, saved_select = GFX.colour_select;
  const uint32 saved_fixed = GFX.fixed_colour;
  const uint32 white = GFX.build_pixel(31, 31, 31);
  const bool backdrop_maths = saved_maths & 0x20;
  // Pass 0 plain, pass 1 adding white, pass 2 subtracting it.
  for (int pass = 0; pass < 3; pass++) {
    for (uint32 y = starty; y <= endy; y++) {
      FillRow(GFX.main_screen, y, 0, width, backdrop);
      std::memset(DepthRow(GFX.main_depth, y), 0, width);
      MarkMathsWindow(y, width, step);
    }
    GFX.colour_math = uint8((saved_maths & 0x3F) | (pass == 2 ? 0x80 : 0x00));
    GFX.colour_select = uint8(saved_select & ~2);
    GFX.fixed_colour = white;
    GFX.target_depth = GFX.main_depth;
    RenderScreen(reinterpret_cast<uint8 *>(GFX.main_screen), FALSE, pass == 0, 32);
    for (uint32 y = starty; y <= endy; y++) {
      const uint16 *row = ScreenRow(GFX.main_screen, y);
      const uint8 *depth = DepthRow(GFX.main_depth, y);
      const uint8 *window = DepthRow(GFX.sub_screen_depth, y);
      for (uint32 x = 0; x < 256; x++) {
        const uint32 i = step * x + at;
        if (pass == 0) {
          g_main_colour[y][x] = row[i];
        } else if (pass == 1) {
          plus[y][x] = row[i];
        } else {
          const uint32 m = g_main_colour[y][x], p = plus[y][x], n = row[i];
          g_main_maths[y][x] = depth[i] ? p == MrvColourAdd(m, white) &&
                                              n == MrvColourSub(m, white) && !(p == m && n == m)
                                        : backdrop_maths && window[i];
        }
      }
    }
  }
  GFX.colour_math = saved_maths;
  GFX.colour_select = saved_select;
  GFX.fixed_colour = saved_fixed;
  for (uint32 y = starty; y <= endy; y++)
    std::memcpy(ScreenRow(GFX.main_screen, y), drawn[y], width * sizeof(uint16));
}

// A row of half-pixels from the drawn main-screen row and the sub-screen row. Pseudo hi-res
// (`step` 1) draws both screens at 256: with a 512-wide frame the sub screen takes the even
// half-pixels and the main screen the odd ones; at 256 wide each pixel is the average of its two
// halves. Modes 5 and 6 (`step` 2) draw both at 512 and keep the main screen's odd half-pixels
// and the sub screen's even ones. The even half is the sub pixel (the fixed colour where no sub
// layer draws) under the colour maths of $2130/$2131, against the main pixel one dot to the left.
void CombineHalfPixelRow(uint32 y, bool wide, uint32 step, const uint8 *black) {
  const uint32 black_colour = GFX.build_pixel(0, 0, 0);
  uint16 *row = ScreenRow(GFX.main_screen, y);
  const uint16 *sub = ScreenRow(GFX.sub_screen, y);
  const uint8 *depth = DepthRow(GFX.sub_screen_depth, y);
  const uint16 *main_colour = g_main_colour[y];
  const uint8 *main_maths = g_main_maths[y];
  const uint8 *bright = MrvBrightnessRow();
  const uint32 fixed = GFX.build_pixel(bright[PPU.fixed_red & 31], bright[PPU.fixed_green & 31],
                                       bright[PPU.fixed_blue & 31]);
  const uint8 maths = GFX.colour_math;
  const bool with_sub = GFX.colour_select & 2;
  uint16 main[256];
  if (step == 1) std::memcpy(main, row, sizeof main);
  // Dot 0 has nothing to its left: its sub pixel shows as it is.
  uint32 left_colour = 0;
  bool left_maths = false;
  for (int x = 0; x < 256; x++) {
    // Forcing the main screen black blackens the whole pixel, both halves; as on the main
    // screen, the black takes part in colour maths unhalved.
    const bool forced = black && black[x];
    uint32 s = forced ? black_colour : depth[step * x] ? sub[step * x] : fixed;
    if (left_maths) {
      const uint32 operand = with_sub ? left_colour : fixed;
      switch ((maths & 0x80) | (forced ? 0 : maths & 0x40)) {
        case 0x00: s = MrvColourAdd(s, operand); break;
        case 0x40: s = MrvColourHalfAdd(s, operand); break;
        case 0x80: s = MrvColourSub(s, operand); break;
        default: s = MrvColourHalfSub(s, operand); break;
      }
    }
    left_colour = forced ? black_colour : main_colour[x];
    left_maths = main_maths[x];
    if (step == 2) {
      row[2 * x] = uint16(s);
    } else if (wide) {
      row[2 * x] = uint16(s);
      row[2 * x + 1] = main[x];
    } else {
      row[x] = uint16(MrvColourHalfAdd(main[x], s));
    }
  }
}

// Pixel-by-pixel form of the colour operations, for the frame's own back-drop maths.
inline uint16 OpAdd(uint32 a, uint32 b) { return uint16(MrvColourAdd(a, b)); }

void DrawMode7Layer(uint8 *screen, bool8 extbg, bool8 plain, uint8 depth_base, bool bg1_shown) {
  if (extbg) {
    GFX.m7_colour_mask = 0x7F;
    GFX.m7_priority_mask = 0x80;
    // Without BG1 the low plane lies behind every sprite; 3, not 1, as a sub-screen depth of 1
    // marks where only the fixed colour is.
    Mode7Depths[0] = uint8(depth_base + (bg1_shown ? 5 : 3));
    Mode7Depths[1] = uint8(depth_base + 9);
  } else {
    GFX.m7_colour_mask = 0xFF;
    GFX.m7_priority_mask = 0;
    Mode7Depths[0] = Mode7Depths[1] = uint8(depth_base + 5);
  }
  const int32 layer = extbg ? 1 : 0;
  if (!Settings.sixteen_bit_pixels) {
    DrawBGMode7Background(screen, layer);
    return;
  }
  const bool interp = Settings.mode7_interpolate;
  // The EXTBG plane is BG2 and blends by BG2's bit.
  if (plain || !(GFX.colour_math & (extbg ? 2 : 1))) {
    (interp ? DrawBGMode7Background16_i : DrawBGMode7Background16)(screen, layer);
    return;
  }
  switch (GFX.colour_math & 0xC0) {
    case 0x00:
      (interp ? DrawBGMode7Background16Add_i : DrawBGMode7Background16Add)(screen, layer);
      break;
    case 0x40:
      (interp ? DrawBGMode7Background16Add1_2_i : DrawBGMode7Background16Add1_2)(screen, layer);
      break;
    case 0x80:
      (interp ? DrawBGMode7Background16Sub_i : DrawBGMode7Background16Sub)(screen, layer);
      break;
    default:
      (interp ? DrawBGMode7Background16Sub1_2_i : DrawBGMode7Background16Sub1_2)(screen, layer);
      break;
  }
}

void SelectPlainWriters() {
  if (Settings.sixteen_bit_pixels) {
    DrawTilePtr = DrawHiResTilePtr = DrawTile16;
    DrawClippedTilePtr = DrawHiResClippedTilePtr = DrawClippedTile16;
    DrawLargePixelPtr = DrawLargePixel16;
  } else {
    DrawTilePtr = DrawHiResTilePtr = DrawTile;
    DrawClippedTilePtr = DrawHiResClippedTilePtr = DrawClippedTile;
    DrawLargePixelPtr = DrawLargePixel;
  }
}


// The layer pass of the paths without colour maths: sub-screen layers are drawn into the main
// screen unblended when colour maths is on for any layer.
void DrawLayersWithoutMaths() {
  GFX.target_depth = GFX.main_depth;
  GFX.draw_target = GFX.main_screen;
  GFX.current_clip = &IPPU.clip_bands[0];
  const bool maths_on = (GFX.colour_math & 0x3F) != 0;
  auto shown = [&](uint8 bit) {
    return ((GFX.main_layers & bit) && !(PPU.layers_hidden & bit)) ||
           ((GFX.sub_layers & bit) && maths_on);
  };
  auto clip_for = [&](uint8 bit) {
    GFX.current_clip = &IPPU.clip_bands[(GFX.main_layers & bit) ? 0 : 1];
  };
  const uint32 mode = PPU.bg_mode & 7;
  if (shown(16)) {
    clip_for(16);
    DrawOBJS(FALSE, 0);
  }
  switch (mode) {
    case 0:
    case 1:
      if (shown(1)) { clip_for(1); DrawBackground(mode, 0, 10, 14); }
      if (shown(2)) { clip_for(2); DrawBackground(mode, 1, 9, 13); }
      if (shown(4)) { clip_for(4); DrawBackground(mode, 2, 3, PPU.bg3_first ? 17 : 6); }
      if (mode == 0 && shown(8)) { clip_for(8); DrawBackground(mode, 3, 2, 5); }
      break;
    case 7: {
      const bool bg1 = shown(1);
      const bool extbg = (Reg(0x2133) & 0x40) && shown(2);
      if (bg1 || extbg) {
        clip_for(1);
        DrawMode7Layer(reinterpret_cast<uint8 *>(GFX.main_screen), extbg, TRUE, 0, bg1);
      }
      break;
    }
    default:
      if (shown(1)) { clip_for(1); DrawBackground(mode, 0, 5, 13); }
      if (mode != 6 && shown(2)) { clip_for(2); DrawBackground(mode, 1, 2, 9); }
      break;
  }
}

// The sub screen as pseudo hi-res shows it: every sub-screen layer, plain, inside its own
// windows only; a sub depth of 0 is left where only the back-drop shows.
void DrawPseudoHiresSubScreen(uint32 starty, uint32 endy, uint32 width) {
  for (uint32 y = starty; y <= endy; y++) std::memset(DepthRow(GFX.sub_screen_depth, y), 0, width);
  const ClipBands colour_bands = IPPU.clip_bands[1];
  const uint8 select = GFX.colour_select;
  IPPU.clip_bands[1] = PseudoHiresSubBands;
  // Every layer of $212D, whatever $2130 says about colour maths; direct colour stays.
  GFX.colour_select = uint8((select & 1) | 2);
  GFX.target_depth = GFX.sub_screen_depth;
  RenderScreen(reinterpret_cast<uint8 *>(GFX.sub_screen), TRUE, TRUE, 0);
  GFX.colour_select = select;
  IPPU.clip_bands[1] = colour_bands;
}

// The dots the colour window forces black on the main screen, or null for none.
const uint8 *ForcedBlackDots() {
  static uint8 black[256];
  const ClipBands &main = MainClip();
  if (!main.band_count[5]) return nullptr;
  std::memset(black, 1, sizeof black);
  for (uint32 b = 0; b < main.band_count[5]; b++)
    for (uint32 x = main.band_left[b][5]; x < main.band_right[b][5] && x < 256; x++) black[x] = 0;
  return black;
}

}  // namespace

// Writers for a main-screen layer taking part in colour maths.
void MrvSelectMathsWriters() {
  const bool sub = GFX.colour_select & 2;
  switch (GFX.colour_math & 0xC0) {
    case 0x00:
      DrawTilePtr = DrawTile16Add;
      DrawClippedTilePtr = DrawClippedTile16Add;
      DrawLargePixelPtr = DrawLargePixel16Add;
      break;
    case 0x40:
      DrawTilePtr = sub ? DrawTile16Add1_2 : DrawTile16FixedAdd1_2;
      DrawClippedTilePtr = sub ? DrawClippedTile16Add1_2 : DrawClippedTile16FixedAdd1_2;
      DrawLargePixelPtr = sub ? DrawLargePixel16Add1_2 : DrawLargePixel16FixedAdd1_2;
      break;
    case 0x80:
      DrawTilePtr = DrawTile16Sub;
      DrawClippedTilePtr = DrawClippedTile16Sub;
      DrawLargePixelPtr = DrawLargePixel16Sub;
      break;
    default:
      DrawTilePtr = sub ? DrawTile16Sub1_2 : DrawTile16FixedSub1_2;
      DrawClippedTilePtr = sub ? DrawClippedTile16Sub1_2 : DrawClippedTile16FixedSub1_2;
      DrawLargePixelPtr = sub ? DrawLargePixel16Sub1_2 : DrawLargePixel16FixedSub1_2;
      break;
  }
  // The mode 5 and 6 backgrounds blend through the same writers.
  DrawHiResTilePtr = DrawTilePtr;
  DrawHiResClippedTilePtr = DrawClippedTilePtr;
}

// ---------------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------------

bool8 MrvGraphicsInit() {
  if (!GFX.build_pixel) MrvSetRenderPixelFormat(0);

  for (int k = 0; k < 4; k++) {
    const uint32 odd = 1u << (2 * k), even = 2u << (2 * k);
    for (int n = 0; n < 16; n++) {
      uint32 o = 0, e = 0;
      if (n & 8) { o |= odd; e |= even; }
      if (n & 4) { o |= odd << 8; e |= even << 8; }
      if (n & 2) { o |= odd << 16; e |= even << 16; }
      if (n & 1) { o |= odd << 24; e |= even << 24; }
      odd_high[k][n] = odd_low[k][n] = o;
      even_high[k][n] = even_low[k][n] = e;
    }
  }

  // Colour maths needs 16-bit output; force it before the depth spacing is derived from it, so
  // the depth rows are never spaced for 8-bit pixels while 16-bit pixels are drawn.
  if (Settings.transparency) Settings.sixteen_bit_pixels = TRUE;

  GFX.row_pitch = GFX.real_pitch = GFX.depth_pitch = GFX.pitch;
  if (Settings.sixteen_bit_pixels) GFX.depth_pitch = GFX.pitch / 2;
  GFX.sub_screen_delta = GFX.sub_screen - GFX.main_screen;
  GFX.depth_buffer_gap = GFX.sub_screen_depth - GFX.main_depth;

  PPU.layers_hidden = 0;
  IPPU.obj_changed = TRUE;
  GFX.obj_list[0] = -1;
  IPPU.direct_colours_dirty = TRUE;
  GFX.pixel_size = 1;

  SelectPlainWriters();
  if (Settings.sixteen_bit_pixels) {
    GFX.line_pixels = GFX.pitch / 2;
    GFX.line_pixels_x2 = GFX.pitch;
  } else {
    GFX.line_pixels = GFX.pitch;
    GFX.line_pixels_x2 = 2 * GFX.pitch;
  }

  MrvFixColourBrightness();

  MrvGraphicsDeinit();
  // Without the host's buffers there is nothing to draw into.
  if (!GFX.main_screen || !GFX.sub_screen || !GFX.main_depth || !GFX.sub_screen_depth)
    return FALSE;
  if (!Settings.sixteen_bit_pixels) return TRUE;

  GFX.add_table = static_cast<uint16 *>(std::calloc(0x10000, sizeof(uint16)));
  GFX.sub_table = GFX.add_table ? static_cast<uint16 *>(std::calloc(0x10000, sizeof(uint16)))
                                : nullptr;
  GFX.sub_half_table =
      GFX.sub_table ? static_cast<uint16 *>(std::calloc(0x10000, sizeof(uint16))) : nullptr;
  if (!GFX.sub_half_table) {
    MrvGraphicsDeinit();
    return FALSE;
  }

  // The tables follow from the pixel format alone: built once per format, copied for every
  // later cartridge.
  static struct {
    uintptr_t key[6] = {};
    std::vector<uint16> add, sub, half;
  } built;
  const uintptr_t key[6] = {reinterpret_cast<uintptr_t>(GFX.build_pixel2), MAX_RED, MAX_GREEN,
                            MAX_BLUE, GREEN_HI_BIT, ALPHA_BITS_MASK};
  if (!built.add.empty() && std::equal(key, key + 6, built.key)) {
    std::memcpy(GFX.add_table, built.add.data(), 0x10000 * sizeof(uint16));
    std::memcpy(GFX.sub_table, built.sub.data(), 0x10000 * sizeof(uint16));
    std::memcpy(GFX.sub_half_table, built.half.data(), 0x10000 * sizeof(uint16));
    return TRUE;
  }

  const uint32 alpha_off = ~ALPHA_BITS_MASK & 0xFFFF;
  for (uint32 r = 0; r <= MAX_RED; r++)
    for (uint32 g = 0; g <= MAX_GREEN; g++)
      for (uint32 b = 0; b <= MAX_BLUE; b++) {
        const uint32 index = GFX.build_pixel2(r, g, b) & 0xFFFF;
        const uint32 add = GFX.build_pixel2(std::min(2 * r, MAX_RED), std::min(2 * g, MAX_GREEN),
                                            std::min(2 * b, MAX_BLUE));
        GFX.add_table[index] = uint16(add);
        GFX.add_table[index & alpha_off] = uint16(add);
      }
  for (uint32 r = 0; r <= MAX_RED; r++)
    for (uint32 g = 0; g <= MAX_GREEN; g++)
      for (uint32 b = 0; b <= MAX_BLUE; b++) {
        const uint32 index = GFX.build_pixel2(r, g, b) & 0xFFFF;
        uint32 sr = (r & 0x10) ? (2 * r) & MAX_RED : 0;
        uint32 sg = (g & GREEN_HI_BIT) ? (2 * g) & MAX_GREEN : 0;
        uint32 sb = (b & 0x10) ? (2 * b) & MAX_BLUE : 0;
        if (!sr) sr = 1;
        if (!sg) sg = 1;
        if (!sb) sb = 1;
        const uint32 sub = GFX.build_pixel2(sr, sg, sb);
        GFX.sub_table[index] = uint16(sub);
        GFX.sub_table[index & alpha_off] = uint16(sub);
        const uint32 hr = (r & 0x10) ? r & ~0x10u : 0;
        const uint32 hg = (g & GREEN_HI_BIT) ? g & ~GREEN_HI_BIT : 0;
        const uint32 hb = (b & 0x10) ? b & ~0x10u : 0;
        const uint32 half = GFX.build_pixel2(hr, hg, hb);
        GFX.sub_half_table[index] = uint16(half);
        GFX.sub_half_table[index & alpha_off] = uint16(half);
      }
  built.add.assign(GFX.add_table, GFX.add_table + 0x10000);
  built.sub.assign(GFX.sub_table, GFX.sub_table + 0x10000);
  built.half.assign(GFX.sub_half_table, GFX.sub_half_table + 0x10000);
  std::copy(key, key + 6, built.key);
  return TRUE;
}

void MrvGraphicsDeinit() {
  std::free(GFX.add_table);
  std::free(GFX.sub_table);
  std::free(GFX.sub_half_table);
  GFX.add_table = GFX.sub_table = GFX.sub_half_table = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Frame and line drivers
// ---------------------------------------------------------------------------------------------

void MrvStartScreenRefresh() {
  uint32 frames = GFX.info_text_frames.load(std::memory_order_relaxed);
  if (frames) {
    GFX.info_text_frames.store(--frames, std::memory_order_relaxed);
    if (!frames) GFX.info_text.store(nullptr, std::memory_order_relaxed);
  }

  if (IPPU.render_this_frame) {
    if (!MrvInitUpdate()) {
      IPPU.render_this_frame = FALSE;
      return;
    }
    IPPU.rendered_count++;
    IPPU.current_line = IPPU.previous_line = 0;
    IPPU.max_brightness = PPU.brightness;
    IPPU.frame_blank = PPU.forced_blank;
    // Interlace makes a 448-row frame only in the hi-res modes.
    IPPU.interlace = Mode56() && (Reg(0x2133) & 1);

    const uint32 row_pixels = RowPixels();
    GFX.row_pitch = GFX.pitch = GFX.real_pitch;
    GFX.depth_pitch = row_pixels;  // one depth byte per frame-buffer pixel
    if (Settings.hires && (Mode56() || IPPU.interlace || PseudoHires())) {
      IPPU.rendered_width = 512;
      IPPU.double_width = 1;
      if (IPPU.interlace) {
        IPPU.rendered_height = 2 * ScreenHeight();
        IPPU.double_height = 1;
        GFX.pitch = 2 * GFX.real_pitch;
        GFX.line_pixels = GFX.line_pixels_x2 = 2 * row_pixels;
      } else {
        IPPU.rendered_height = ScreenHeight();
        IPPU.double_height = 0;
        GFX.line_pixels = row_pixels;
        GFX.line_pixels_x2 = 2 * row_pixels;
      }
    } else {
      IPPU.rendered_height = ScreenHeight();
      IPPU.rendered_width = 256;
      IPPU.double_width = 0;
      IPPU.double_height = 0;
      GFX.line_pixels = row_pixels;
      GFX.line_pixels_x2 = 2 * row_pixels;
    }
    GFX.depth_buffer_gap = GFX.sub_screen_depth - GFX.main_depth;
    PPU.clip_dirty = TRUE;
    GFX.sub_screen_delta = GFX.sub_screen - GFX.main_screen;
  }

  IPPU.frame_count++;
  if (Memory.frames_per_second > 0 &&
      IPPU.frame_count % uint32(Memory.frames_per_second) == 0) {
    IPPU.rendered_rate = IPPU.rendered_count;
    IPPU.rendered_count = 0;
    IPPU.frame_count = 0;
  }
}

void RenderLine(uint8 line) {
  if (!IPPU.render_this_frame) return;
  if (line >= 240) return;  // past the tallest frame: nothing to record
  LineScroll &l = LineData[line];
  for (int n = 0; n < 2; n++) {
    l.bg[n].v_offset = uint16(PPU.bg_layers[n].v_offset + 1);
    l.bg[n].h_offset = PPU.bg_layers[n].h_offset;
  }
  if (PPU.bg_mode == 7) {
    LineMatrix &m = LineMatrixData[line];
    m.matrix_a = PPU.m7_a;
    m.matrix_b = PPU.m7_b;
    m.matrix_c = PPU.m7_c;
    m.matrix_d = PPU.m7_d;
    m.centre_x = PPU.m7_centre_x;
    m.centre_y = PPU.m7_centre_y;
  } else if (Settings.star_fox_scroll_fix && PPU.bg_layers[2].v_offset == 0 &&
             PPU.bg_layers[2].h_offset == 0xE000) {
    l.bg[2].v_offset = 0xE1;
    l.bg[2].h_offset = 0;
  } else {
    for (int n = 2; n < 4; n++) {
      l.bg[n].v_offset = uint16(PPU.bg_layers[n].v_offset + 1);
      l.bg[n].h_offset = PPU.bg_layers[n].h_offset;
    }
  }
  IPPU.current_line = line + 1;
}

void RenderScreen(uint8 *screen, bool8 sub, bool8 no_maths, uint8 D) {
  GFX.draw_target = reinterpret_cast<uint16 *>(screen);
  bool show[5];
  uint8 layers;
  if (!sub) {
    GFX.current_clip = &IPPU.clip_bands[0];
    layers = GFX.main_layers;
  } else {
    GFX.current_clip = &IPPU.clip_bands[1];
    layers = ((GFX.colour_select & 0x30) != 0x30 && (GFX.colour_select & 2)) ? GFX.sub_layers : 0;
  }
  for (int i = 0; i < 5; i++) show[i] = (layers & (1 << i)) && !(PPU.layers_hidden & (1 << i));
  const bool plain = sub || no_maths;

  auto choose = [&](uint8 bit) {
    if (plain || !(GFX.colour_math & bit))
      SelectPlainWriters();
    else
      MrvSelectMathsWriters();
  };

  if (show[4]) {
    choose(16);
    DrawOBJS(!plain, D);
  }
  const uint32 mode = PPU.bg_mode & 7;
  switch (mode) {
    case 0:
    case 1:
      if (show[0]) { choose(1); DrawBackground(mode, 0, uint8(D + 10), uint8(D + 14)); }
      if (show[1]) { choose(2); DrawBackground(mode, 1, uint8(D + 9), uint8(D + 13)); }
      if (show[2]) {
        choose(4);
        DrawBackground(mode, 2, uint8(D + 3), uint8(D + (PPU.bg3_first ? 17 : 6)));
      }
      if (mode == 0 && show[3]) { choose(8); DrawBackground(mode, 3, uint8(D + 2), uint8(D + 5)); }
      break;
    case 7: {
      const bool extbg = (Reg(0x2133) & 0x40) && show[1];
      if (show[0] || extbg) DrawMode7Layer(screen, extbg, plain, D, show[0]);
      break;
    }
    default:
      if (show[0]) { choose(1); DrawBackground(mode, 0, uint8(D + 5), uint8(D + 13)); }
      if (mode != 6 && show[1]) { choose(2); DrawBackground(mode, 1, uint8(D + 2), uint8(D + 9)); }
      break;
  }
}

void MrvUpdateScreen() {
  if (!GFX.main_screen || !GFX.sub_screen || !GFX.main_depth || !GFX.sub_screen_depth) {
    IPPU.previous_line = IPPU.current_line;  // nowhere to draw
    return;
  }
  MrvRefreshColours();
  MrvForgetFixedSums();
  GFX.draw_target = GFX.main_screen;
  GFX.colour_math = Reg(0x2131);
  GFX.main_layers = Reg(0x212C);
  GFX.sub_layers = Reg(0x212D);
  GFX.colour_select = Reg(0x2130);
  // Both screens are drawn in full and then shown side by side (or averaged without hi-res
  // output); the 16-bit output holds what that needs.
  GFX.pseudo_hires = PseudoHires() && Settings.sixteen_bit_pixels &&
                     (Settings.hires || Settings.transparency);

  if (IPPU.obj_changed) MrvSetupOBJ();
  if (PPU.clip_dirty) {
    ComputeClipWindows();
    PPU.clip_dirty = FALSE;
  }

  // The batch, in emulated lines; never past the frame or the line records.
  const uint32 height = ScreenHeight();
  GFX.first_line = uint32(IPPU.previous_line);
  GFX.last_line = uint32(IPPU.current_line - 1);
  if (GFX.last_line >= height) GFX.last_line = height - 1;
  if (GFX.first_line > GFX.last_line) {
    IPPU.previous_line = IPPU.current_line;
    return;
  }
  uint32 starty = GFX.first_line, endy = GFX.last_line;
  uint32 x2 = 1;

  if (Settings.hires && (Mode56() || IPPU.double_height || IPPU.interlace || GFX.pseudo_hires)) {
    if (Mode56() || IPPU.interlace) {
      IPPU.rendered_width = 512;
      x2 = 2;
    }
    // Pseudo hi-res draws at 256 and spreads the line afterwards.
    if (GFX.pseudo_hires) IPPU.rendered_width = 512;
    if (IPPU.double_height) {
      starty = 2 * GFX.first_line;
      endy = 2 * GFX.last_line + 1;
    }
    if ((Mode56() || GFX.pseudo_hires) && !IPPU.double_width) {
      for (uint32 y = 0; y < starty; y++) WidenRow(y);
      IPPU.double_width = 1;
    }
    if (IPPU.interlace && !IPPU.double_height) {
      starty = 2 * GFX.first_line;
      endy = 2 * GFX.last_line + 1;
      IPPU.rendered_height = 2 * ScreenHeight();
      IPPU.double_height = 1;
      GFX.row_pitch = GFX.real_pitch;
      GFX.pitch = 2 * GFX.real_pitch;
      GFX.line_pixels = GFX.line_pixels_x2 = 2 * RowPixels();
      for (int32 y = int32(GFX.first_line) - 1; y >= 0; y--) {
        CopyRow(uint32(y), uint32(2 * y));
        CopyRow(uint32(y), uint32(2 * y + 1));
      }
    }
  }

  const uint32 width = IPPU.rendered_width;
  const uint16 black = uint16(GFX.build_pixel(0, 0, 0));
  const uint16 backdrop = IPPU.screen_colours[0];

  bool path_a_maths = false;
  // Half-pixels of their own for each screen: pseudo hi-res, and modes 5 and 6 drawn at 512.
  // Interlace rows are the frame buffer's, two per line.
  const bool half_pixels = !PPU.forced_blank && Settings.sixteen_bit_pixels &&
                           (GFX.pseudo_hires || (Mode56() && x2 == 2)) && endy < kPairRows;
  if (Settings.transparency && Settings.sixteen_bit_pixels) {
    // Path A: colour maths.
    const uint32 main_bands = MainClip().band_count[5];
    const uint32 sub_bands = SubClip().band_count[5];
    const bool maths = !PPU.forced_blank && (GFX.colour_math & 0x3F) &&
                       (GFX.colour_select & 0x30) != 0x30 &&
                       ((GFX.colour_select & 0x30) != 0x10 || sub_bands);
    path_a_maths = maths;
    if (maths) {
      const uint8 *row = MrvBrightnessRow();
      GFX.fixed_colour = GFX.build_pixel(row[PPU.fixed_red & 31], row[PPU.fixed_green & 31],
                                         row[PPU.fixed_blue & 31]);
      const uint16 fixed = uint16(GFX.fixed_colour);
      for (uint32 y = starty; y <= endy; y++) {
        if (sub_bands) {
          std::memset(DepthRow(GFX.sub_screen_depth, y), 0, width);
          std::memset(DepthRow(GFX.main_depth, y), 0, width);
          if (main_bands) FillRow(GFX.sub_screen, y, 0, width, black);
          for (uint32 b = 0; b < sub_bands; b++) {
            const uint32 l = SubClip().band_left[b][5], r = SubClip().band_right[b][5];
            if (r <= l) continue;
            std::memset(DepthRow(GFX.sub_screen_depth, y) + x2 * l, 1, x2 * (r - l));
            if (main_bands) FillRow(GFX.sub_screen, y, x2 * l, x2 * r, fixed);
          }
        } else {
          std::memset(DepthRow(GFX.main_depth, y), 0, width);
          std::memset(DepthRow(GFX.sub_screen_depth, y), 1, width);
          if (main_bands) FillRow(GFX.sub_screen, y, 0, width, fixed);
        }
      }

      if ((GFX.colour_select & 0x30) != 0x30 && (GFX.colour_select & 2) &&
          (GFX.sub_layers & 0x1F)) {
        GFX.target_depth = GFX.sub_screen_depth;
        RenderScreen(reinterpret_cast<uint8 *>(GFX.sub_screen), TRUE, TRUE, 0);
        // At 512 pixels the main screen's half-pixel of a dot blends with the sub screen's
        // half-pixel of the same dot, the even one.
        if (half_pixels && x2 == 2)
          for (uint32 y = starty; y <= endy; y++) {
            uint16 *sub = ScreenRow(GFX.sub_screen, y);
            uint8 *depth = DepthRow(GFX.sub_screen_depth, y);
            for (uint32 x = 0; x < 512; x += 2) {
              sub[x + 1] = sub[x];
              depth[x + 1] = depth[x];
            }
          }
      }
      // Where the main screen is forced black, black takes part in the maths unhalved: an
      // addition shows the operand (the sub screen filled with the fixed colour and black
      // above), a subtraction stays black.
      if (main_bands) {
        for (uint32 y = starty; y <= endy; y++) {
          if (GFX.colour_math & 0x80)
            FillRow(GFX.main_screen, y, 0, width, black);
          else
            std::memcpy(ScreenRow(GFX.main_screen, y), ScreenRow(GFX.sub_screen, y),
                        width * sizeof(uint16));
        }
      }
      GFX.target_depth = GFX.main_depth;
      RenderScreen(reinterpret_cast<uint8 *>(GFX.main_screen), FALSE, FALSE, 32);

      // The back-drop where no layer drew.
      const uint32 F = GFX.fixed_colour, B = backdrop;
      // Over the fixed colour the result is the same at every pixel. Halving applies to the
      // fixed colour when it is the chosen operand, not when it stands in for a sub screen that
      // shows only its back-drop.
      const bool fixed_half = !(GFX.colour_select & 2);
      uint32 BF = B;
      if (GFX.colour_math & 0x20) {
        switch (GFX.colour_math & 0xC0) {
          case 0xC0: BF = fixed_half ? MrvColourHalfSub(B, F) : MrvColourSub(B, F); break;
          case 0x80: BF = MrvColourSub(B, F); break;
          case 0x40: BF = fixed_half ? MrvColourHalfAdd(B, F) : MrvColourAdd(B, F); break;
          default: BF = B ? OpAdd(B, F) : F; break;
        }
      }
      // Read once: the stores below could otherwise make the compiler read it per pixel.
      const uint8 cm = GFX.colour_math;
      for (uint32 y = starty; y <= endy; y++) {
        uint16 *m = ScreenRow(GFX.main_screen, y);
        const uint16 *s = ScreenRow(GFX.sub_screen, y);
        const uint8 *md = DepthRow(GFX.main_depth, y);
        const uint8 *sd = DepthRow(GFX.sub_screen_depth, y);
        const uint32 bands = main_bands ? main_bands : 1;
        for (uint32 b = 0; b < bands; b++) {
          uint32 l = 0, r = 256;
          if (main_bands) {
            l = MainClip().band_left[b][5];
            r = MainClip().band_right[b][5];
          }
          if (r <= l) continue;
          l *= x2;
          r *= x2;
          const uint32 end = std::min(r, width);
          for (uint32 x = l; x < end; x++) {
            if (md[x]) {
              // A covered pixel: step over the rest of its run eight at a time.
              uint64 eight;
              while (x + 9 <= end) {
                std::memcpy(&eight, md + x + 1, sizeof eight);
                if ((eight - 0x0101010101010101ull) & ~eight & 0x8080808080808080ull) break;
                x += 8;
              }
              continue;
            }
            const uint8 sv = sd[x];
            const uint32 S = s[x];
            if (!(cm & 0x20)) {
              m[x] = uint16(B);
              continue;
            }
            switch (cm & 0xC0) {
              case 0xC0:
                m[x] = uint16(sv == 0 ? B : sv == 1 ? BF : MrvColourHalfSub(B, S));
                break;
              case 0x80:
                m[x] = uint16(sv == 0 ? B : sv == 1 ? BF : MrvColourSub(B, S));
                break;
              case 0x40:
                m[x] = uint16(sv == 0 ? B : sv == 1 ? BF : MrvColourHalfAdd(B, S));
                break;
              default:
                if (B) {
                  m[x] = uint16(sv == 0 ? B : sv == 1 ? BF : OpAdd(B, S));
                } else if (!main_bands) {
                  m[x] = uint16(sv == 0 ? B : sv == 1 ? BF : S);
                }
                break;
            }
          }
        }
      }
    } else {
      const uint16 fill = PPU.forced_blank ? black : backdrop;
      for (uint32 y = starty; y <= endy; y++) {
        if (main_bands) {
          FillRow(GFX.main_screen, y, 0, width, black);
          for (uint32 b = 0; b < main_bands; b++) {
            const uint32 l = MainClip().band_left[b][5], r = MainClip().band_right[b][5];
            if (r > l) FillRow(GFX.main_screen, y, x2 * l, std::min(x2 * r, width), fill);
          }
        } else {
          FillRow(GFX.main_screen, y, 0, width, fill);
        }
      }
      if (!PPU.forced_blank) {
        for (uint32 y = starty; y <= endy; y++) std::memset(DepthRow(GFX.main_depth, y), 0, width);
        GFX.target_depth = GFX.main_depth;
        RenderScreen(reinterpret_cast<uint8 *>(GFX.main_screen), FALSE, TRUE, 0);
      }
    }
  } else if (Settings.sixteen_bit_pixels) {
    // Path B: 16-bit output without colour maths.
    const uint16 fill = PPU.forced_blank ? black : backdrop;
    if (!PPU.forced_blank) SelectPlainWriters();
    for (uint32 y = starty; y <= endy; y++) FillRow(GFX.main_screen, y, 0, width, fill);
    if (!PPU.forced_blank) {
      for (uint32 y = starty; y <= endy; y++) std::memset(DepthRow(GFX.main_depth, y), 0, width);
      DrawLayersWithoutMaths();
    }
  } else {
    // Path C: 8-bit output. The writers start plain: a hi-res batch's sprites leave the
    // double-width ones behind.
    for (uint32 y = starty; y <= endy; y++)
      std::memset(reinterpret_cast<uint8 *>(GFX.main_screen) + size_t(y) * GFX.row_pitch, 0, width);
    if (!PPU.forced_blank) {
      SelectPlainWriters();
      for (uint32 y = starty; y <= endy; y++) std::memset(DepthRow(GFX.main_depth, y), 0, width);
      DrawLayersWithoutMaths();
    }
  }

  const uint8 *black_dots = nullptr;
  const bool pseudo = half_pixels && GFX.pseudo_hires;
  if (half_pixels) {
    FindMainOperands(starty, endy, path_a_maths, x2);
    DrawPseudoHiresSubScreen(starty, endy, width);
    black_dots = ForcedBlackDots();
  }
  if (half_pixels && x2 == 2)
    for (uint32 y = starty; y <= endy; y++) CombineHalfPixelRow(y, true, 2, black_dots);
  if (Settings.hires) {
    if (!Mode56() && IPPU.double_width)
      for (uint32 y = starty; y <= endy; y++)
        pseudo ? CombineHalfPixelRow(y, true, 1, black_dots) : WidenRow(y);
    if (IPPU.double_height && !(Mode56() && IPPU.interlace))
      for (uint32 y = GFX.first_line; y <= GFX.last_line; y++) CopyRow(2 * y, 2 * y + 1);
  } else if (pseudo) {
    for (uint32 y = starty; y <= endy; y++) CombineHalfPixelRow(y, false, 1, black_dots);
  }
  IPPU.previous_line = IPPU.current_line;
}

void MrvEndScreenRefresh() {
  IPPU.hdma_started = FALSE;
  if (IPPU.render_this_frame) {
    if (IPPU.previous_line != IPPU.current_line) MrvUpdateScreen();
    MrvRefreshColours();
    if (IPPU.colours_changed) {
      const uint16 saved = PPU.cgram[0];
      if (!Settings.sixteen_bit_pixels && (Reg(0x2131) & 0xA0) == 0x20 &&
          (PPU.fixed_red | PPU.fixed_green | PPU.fixed_blue))
        PPU.cgram[0] = uint16(PPU.fixed_red | (PPU.fixed_green << 5) | (PPU.fixed_blue << 10));
      IPPU.colours_changed = FALSE;
      MrvSetPalette();
      PPU.cgram[0] = saved;
    }
    GFX.row_pitch = GFX.pitch = GFX.real_pitch;
    GFX.line_pixels = RowPixels();
    if (Settings.take_screenshot) MrvDoScreenshot(int32(IPPU.rendered_width), int32(IPPU.rendered_height));
    if (Settings.display_frame_rate) MrvDisplayFrameRate();
    if (const char *text = GFX.info_text.load(std::memory_order_relaxed)) MrvDisplayString(text);
    MrvDeinitUpdate(int32(IPPU.rendered_width), int32(IPPU.rendered_height),
                    Settings.sixteen_bit_pixels);
  }
  MrvApplyCheats();

  if (CPU.sram_dirty) {
    if (CPU.sram_save_countdown == 0) {
      CPU.sram_save_countdown = Settings.auto_save_delay * Memory.frames_per_second;
      if (CPU.sram_save_countdown == 0) CPU.sram_dirty = FALSE;
    } else if (--CPU.sram_save_countdown == 0) {
      // A failed save keeps the data dirty: the countdown starts again, and the exit saves too.
      if (MrvAutoSaveSRAM()) CPU.sram_dirty = FALSE;
    }
  }
}
