// The picture: frame and line drivers, screen composition, backgrounds, sprites, mode 7, clip
// windows, the tile cache and tile writers, the output pixel formats and the text overlay.
//
// Buffers the host supplies (MrvInitDisplay, before MrvGraphicsInit):
//   GFX.main_screen, GFX.sub_screen  two 16-bit frame buffers of the same size and row spacing
//                                    GFX.pitch (bytes), at least 512 pixels by 478 rows.
//   GFX.main_depth, GFX.sub_screen_depth
//                                    one byte per frame-buffer pixel: at least
//                                    (GFX.pitch / 2) x 478 bytes each. They are addressed with
//                                    the same element offset as the frame buffers (rows of
//                                    GFX.pitch / 2 bytes), so whatever pitch the host picks, a
//                                    depth access stays inside its buffer exactly when the
//                                    matching frame-buffer access does.
// With 8-bit output (never chosen by the hosts) the depth rows are GFX.pitch bytes and each depth
// buffer needs GFX.pitch x 478 bytes.
#pragma once

#include <atomic>
#include <cstddef>

#include "core/port.h"
#include "core/ppu.h"  // ClipBands

// ---------------------------------------------------------------------------------------------
// Graphics state
// ---------------------------------------------------------------------------------------------

struct GfxState {
  uint16 *main_screen;
  uint16 *sub_screen;
  uint8 *main_depth;
  uint8 *sub_screen_depth;
  uint32 pitch;                 // bytes from one emulated line to the next
  ptrdiff_t sub_screen_delta;   // (sub_screen - main_screen) in pixels
  uint16 *add_table;            // 65536 entries each, null without 16-bit output
  uint16 *sub_table;
  uint16 *sub_half_table;
  uint32 real_pitch;            // bytes per buffer row as the host set it
  uint32 row_pitch;             // bytes per buffer row
  uint32 depth_pitch;           // bytes per depth-buffer row
  uint32 line_pixels;           // pixels from one emulated line to the next
  uint32 line_pixels_x2;
  uint32 pixel_size;            // 1; 2 while sprites are drawn in modes 5 and 6
  uint16 *draw_target;
  uint8 *target_depth;
  const uint16 *tile_colours;
  ptrdiff_t depth_buffer_gap;   // sub_screen_depth - main_depth in bytes
  uint8 depth_test;
  uint8 depth_set;
  uint32 fixed_colour;
  // Stored from other threads too (the host's controller command), hence atomic.
  std::atomic<const char *> info_text;
  std::atomic<uint32> info_text_frames;
  uint32 first_line;
  uint32 last_line;
  ClipBands *current_clip;
  uint32 m7_colour_mask;
  uint32 m7_priority_mask;
  // The sprites to draw in order, ended by -1; a sprite that wraps past line 255 is listed twice.
  int32 obj_list[2 * 128 + 1];
  int32 obj_size[128];          // sprite width
  int32 obj_height[128];
  int32 obj_y[2 * 128];         // top line of each list entry
  uint8 main_layers;
  uint8 sub_layers;
  uint8 colour_select;
  uint8 colour_math;
  uint8 pseudo_hires;           // the batch shows the sub screen in the even half-pixels
  uint32 (*build_pixel)(uint32 r, uint32 g, uint32 b);
  uint32 (*build_pixel2)(uint32 r, uint32 g, uint32 b);
  void (*decompose_pixel)(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
};

extern GfxState GFX;

bool8 MrvGraphicsInit();
void MrvGraphicsDeinit();

// ---------------------------------------------------------------------------------------------
// Pixel formats and direct colour
// ---------------------------------------------------------------------------------------------

// 0 RGB565, 1 RGB555, 2 BGR565, 3 BGR555, 4 GBR565, 5 GBR555, 6 RGB5551. FALSE for any other
// number, which changes nothing.
bool8 MrvSetRenderPixelFormat(int format);

uint32 BuildPixelRGB565(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2RGB565(uint32 r, uint32 g, uint32 b);
void DecomposePixelRGB565(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
uint32 BuildPixelRGB555(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2RGB555(uint32 r, uint32 g, uint32 b);
void DecomposePixelRGB555(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
uint32 BuildPixelBGR565(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2BGR565(uint32 r, uint32 g, uint32 b);
void DecomposePixelBGR565(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
uint32 BuildPixelBGR555(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2BGR555(uint32 r, uint32 g, uint32 b);
void DecomposePixelBGR555(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
uint32 BuildPixelGBR565(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2GBR565(uint32 r, uint32 g, uint32 b);
void DecomposePixelGBR565(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
uint32 BuildPixelGBR555(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2GBR555(uint32 r, uint32 g, uint32 b);
void DecomposePixelGBR555(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);
uint32 BuildPixelRGB5551(uint32 r, uint32 g, uint32 b);
uint32 BuildPixel2RGB5551(uint32 r, uint32 g, uint32 b);
void DecomposePixelRGB5551(uint32 pixel, uint32 &r, uint32 &g, uint32 &b);

extern uint32 RED_LOW_BIT_MASK;
extern uint32 GREEN_LOW_BIT_MASK;
extern uint32 BLUE_LOW_BIT_MASK;
extern uint32 RED_HI_BIT_MASK;
extern uint32 GREEN_HI_BIT_MASK;
extern uint32 BLUE_HI_BIT_MASK;
extern uint32 MAX_RED;
extern uint32 MAX_GREEN;
extern uint32 MAX_BLUE;
extern uint32 SPARE_RGB_BIT_MASK;
extern uint32 GREEN_HI_BIT;
extern uint32 RGB_LOW_BITS_MASK;
extern uint32 RGB_HI_BITS_MASK;
extern uint32 RGB_HI_BITS_MASKx2;
extern uint32 RGB_REMOVE_LOW_BITS_MASK;
extern uint32 FIRST_COLOR_MASK;
extern uint32 SECOND_COLOR_MASK;
extern uint32 THIRD_COLOR_MASK;
extern uint32 ALPHA_BITS_MASK;
extern uint32 FIRST_THIRD_COLOR_MASK;
extern uint32 TWO_LOW_BITS_MASK;
extern uint32 HIGH_BITS_SHIFTED_TWO_MASK;

// [palette 0-7][pixel value bbgggrrr] -> output pixel at the current master brightness.
extern uint16 DirectColourMaps[8][256];
void MrvBuildDirectColourMaps();
// The mul_brightness row of the current master brightness.
inline const uint8 *MrvBrightnessRow() {
  return IPPU.brightness_row ? IPPU.brightness_row : mul_brightness[PPU.brightness & 15];
}

// ---------------------------------------------------------------------------------------------
// Frame and line drivers
// ---------------------------------------------------------------------------------------------

struct LineScroll {
  struct {
    uint16 v_offset;  // vertical scroll + 1
    uint16 h_offset;
  } bg[4];
};

struct LineMatrix {
  int16 matrix_a;
  int16 matrix_b;
  int16 matrix_c;
  int16 matrix_d;
  int16 centre_x;
  int16 centre_y;
};

extern LineScroll LineData[240];
extern LineMatrix LineMatrixData[240];

void MrvStartScreenRefresh();
void RenderLine(uint8 line);
void MrvUpdateScreen();
void MrvEndScreenRefresh();
bool8 MrvDoScreenshot(int32 width, int32 height);

// ---------------------------------------------------------------------------------------------
// Composition, layers, sprites, mode 7, windows
// ---------------------------------------------------------------------------------------------

extern uint8 Mode7Depths[2];

void RenderScreen(uint8 *screen, bool8 sub, bool8 no_maths, uint8 depth_base);
void DrawBackground(uint32 bg_mode, uint32 layer, uint8 z1, uint8 z2);
void DrawBackgroundMosaic(uint32 bg_mode, uint32 layer, uint8 z1, uint8 z2);
void DrawBackgroundOffset(uint32 bg_mode, uint32 layer, uint8 z1, uint8 z2);
void DrawBackgroundMode5(uint32 bg_mode, uint32 layer, uint8 z1, uint8 z2);

void MrvSetupOBJ();
void DrawOBJS(bool8 maths, uint8 depth_base);

void DrawBGMode7Background(uint8 *screen, int32 layer);
void DrawBGMode7Background16(uint8 *screen, int32 layer);
void DrawBGMode7Background16Add(uint8 *screen, int32 layer);
void DrawBGMode7Background16Add1_2(uint8 *screen, int32 layer);
void DrawBGMode7Background16Sub(uint8 *screen, int32 layer);
void DrawBGMode7Background16Sub1_2(uint8 *screen, int32 layer);
void DrawBGMode7Background16_i(uint8 *screen, int32 layer);
void DrawBGMode7Background16Add_i(uint8 *screen, int32 layer);
void DrawBGMode7Background16Add1_2_i(uint8 *screen, int32 layer);
void DrawBGMode7Background16Sub_i(uint8 *screen, int32 layer);
void DrawBGMode7Background16Sub1_2_i(uint8 *screen, int32 layer);

void ComputeClipWindows();
// The sub screen's bands without the colour window, for pseudo hi-res; built only while $2133
// bit 3 is set.
extern ClipBands PseudoHiresSubBands;
int IntCompare(const void *a, const void *b);
int BandCompare(const void *a, const void *b);

// Per-mode layer tables [BG mode][layer].
extern const uint8 BitShifts[8][4];
extern const uint8 TileShifts[8][4];
extern const uint8 PaletteShifts[8][4];
extern const uint8 PaletteMasks[8][4];
extern const uint8 Depths[8][4];
extern const uint8 BGSizes[2];

// ---------------------------------------------------------------------------------------------
// Tile cache and tile writers
// ---------------------------------------------------------------------------------------------

struct TileSource {
  uint32 tile_size;
  uint32 bits_per_pixel;
  uint32 tile_shift;
  uint32 tile_address;
  uint32 name_select;
  uint32 start_palette;
  uint32 palette_shift;
  uint32 palette_mask;
  uint8 *cache;
  uint8 *cache_flags;
  bool8 direct_colour;
};

extern TileSource BG;

// Bit-plane conversion tables [plane pair][nibble]: four pixel bytes, pixel 0 lowest.
extern uint32 odd_high[4][16];
extern uint32 odd_low[4][16];
extern uint32 even_high[4][16];
extern uint32 even_low[4][16];

extern const uint32 HeadMask[4];
extern const uint32 TailMask[5];

// Converts the tile at VRAM byte `address` into the 64-byte cache entry; 1, or 2 when blank.
uint8 ConvertTile(uint8 *entry, uint32 address);

// Pixel offsets are signed: a tile clipped at the left edge of line 0 starts before the buffer.
typedef void (*NormalTileRenderer)(uint32 tile, int32 offset, uint32 start_line,
                                   uint32 line_count);
typedef void (*ClippedTileRenderer)(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                                    uint32 start_line, uint32 line_count);
typedef void (*LargePixelRenderer)(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                                   uint32 start_line, uint32 line_count);

extern NormalTileRenderer DrawTilePtr;
extern ClippedTileRenderer DrawClippedTilePtr;
extern LargePixelRenderer DrawLargePixelPtr;
extern NormalTileRenderer DrawHiResTilePtr;
extern ClippedTileRenderer DrawHiResClippedTilePtr;
// Points the three writers at the colour-maths forms that $2131 and $2130 select.
void MrvSelectMathsWriters();

void DrawTile(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                     uint32 start_line, uint32 line_count);
void DrawTilex2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTilex2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                       uint32 start_line, uint32 line_count);
void DrawTilex2x2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTilex2x2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                         uint32 start_line, uint32 line_count);
void DrawLargePixel(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                    uint32 start_line, uint32 line_count);

void DrawTile16(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                       uint32 start_line, uint32 line_count);
void DrawTile16x2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16x2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                         uint32 start_line, uint32 line_count);
void DrawTile16x2x2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16x2x2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                           uint32 start_line, uint32 line_count);
void DrawLargePixel16(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                      uint32 start_line, uint32 line_count);

// Colour-maths writers (16-bit output only).
void DrawTile16Add(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16Add(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                          uint32 start_line, uint32 line_count);
void DrawLargePixel16Add(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                         uint32 start_line, uint32 line_count);
void DrawTile16Add1_2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16Add1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                             uint32 start_line, uint32 line_count);
void DrawLargePixel16Add1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                            uint32 start_line, uint32 line_count);
void DrawTile16Sub(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16Sub(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                          uint32 start_line, uint32 line_count);
void DrawLargePixel16Sub(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                         uint32 start_line, uint32 line_count);
void DrawTile16Sub1_2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16Sub1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                             uint32 start_line, uint32 line_count);
void DrawLargePixel16Sub1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                            uint32 start_line, uint32 line_count);
void DrawTile16FixedAdd1_2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16FixedAdd1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                                  uint32 start_line, uint32 line_count);
void DrawTile16FixedSub1_2(uint32 tile, int32 offset, uint32 start_line, uint32 line_count);
void DrawClippedTile16FixedSub1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 width,
                                  uint32 start_line, uint32 line_count);
void DrawLargePixel16FixedAdd1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                                 uint32 start_line, uint32 line_count);
void DrawLargePixel16FixedSub1_2(uint32 tile, int32 offset, uint32 start_pixel, uint32 pixels,
                                 uint32 start_line, uint32 line_count);

// Every colour of the current table under one colour operation with GFX.fixed_colour
// (0 add, 1 half add, 2 sub, 3 half sub), made on first use; MrvUpdateScreen forgets them at
// each batch, as the colours may have changed.
const uint16 *MrvFixedSums(uint32 op);
// The same table if it is made already for the current fixed colour, else null.
const uint16 *MrvReadyFixedSums(uint32 op);
void MrvForgetFixedSums();

// The four colour operations on two 16-bit pixels of the current format.
uint32 MrvColourAdd(uint32 a, uint32 b);
uint32 MrvColourHalfAdd(uint32 a, uint32 b);
uint32 MrvColourSub(uint32 a, uint32 b);
uint32 MrvColourHalfSub(uint32 a, uint32 b);

// ---------------------------------------------------------------------------------------------
// Text overlay
// ---------------------------------------------------------------------------------------------

extern const char *const font[54];
extern const int font_width;
extern const int font_height;

// Shows text on the picture for 120 frames. Only the pointer is kept.
void MrvSetInfoString(const char *text);
void MrvDisplayString(const char *text);
void MrvDisplayFrameRate();
// Draws one character cell with its top-left pixel at `position` of the main screen.
void DisplayChar(uint8 *position, uint8 c);
