// Output pixel formats, their channel masks, and the direct-colour maps.
#include "core/ppu.h"
#include "gfx/gfx.h"

// Format 0 until one is chosen; the three masks only the filters use stay 0 until then.
uint32 RED_LOW_BIT_MASK = 0x800;
uint32 GREEN_LOW_BIT_MASK = 0x20;
uint32 BLUE_LOW_BIT_MASK = 0x1;
uint32 RED_HI_BIT_MASK = 0x8000;
uint32 GREEN_HI_BIT_MASK = 0x400;
uint32 BLUE_HI_BIT_MASK = 0x10;
uint32 MAX_RED = 31;
uint32 MAX_GREEN = 63;
uint32 MAX_BLUE = 31;
uint32 SPARE_RGB_BIT_MASK = 0x20;
uint32 GREEN_HI_BIT = 0x20;
// The union of the three lowest channel bits, here 0x800 | 0x20 | 0x1. The colour maths splits
// these off so that halving a packed pixel does not push one channel's last bit into its
// neighbour.
uint32 RGB_LOW_BITS_MASK = 0x0821;
uint32 RGB_HI_BITS_MASK = 0x8410;
// RGB_HI_BITS_MASK shifted left by one, so each bit sits just above its channel. The top one is
// bit 16, outside a 16-bit pixel, so sums using this mask need 32 bits.
uint32 RGB_HI_BITS_MASKx2 = 0x10820;
// The complement of RGB_LOW_BITS_MASK; the two have to change together.
uint32 RGB_REMOVE_LOW_BITS_MASK = 0xFFFFF7DE;
uint32 FIRST_COLOR_MASK = 0xF800;
uint32 SECOND_COLOR_MASK = 0x07E0;
uint32 THIRD_COLOR_MASK = 0x1F;
uint32 ALPHA_BITS_MASK = 0;
uint32 FIRST_THIRD_COLOR_MASK = 0;
uint32 TWO_LOW_BITS_MASK = 0;
uint32 HIGH_BITS_SHIFTED_TWO_MASK = 0;

// Indexed by the tile's three palette bits, then by the 8-bit pixel value. Entries are packed
// pixels with brightness already applied, so they go stale when either the format or the
// brightness changes.
uint16 DirectColourMaps[8][256];

// Takes 5-bit channels. Green is shifted by 6, leaving bit 5 clear, so (31, 31, 31) gives 0xFFDF.
// Nothing is clamped: a larger value spills into the next channel.
uint32 BuildPixelRGB565(uint32 r, uint32 g, uint32 b) { return (r << 11) | (g << 6) | b; }
// Takes green as 6 bits, 0 to 63, filling the whole middle field: (31, 63, 31) gives 0xFFFF.
uint32 BuildPixel2RGB565(uint32 r, uint32 g, uint32 b) { return (r << 11) | (g << 5) | b; }
// Undoes BuildPixelRGB565, giving green as 5 bits and dropping bit 5. The top channel is not
// masked, so p must fit in 16 bits.
void DecomposePixelRGB565(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  r = p >> 11;
  g = (p >> 6) & 31;
  b = p & 31;
}
uint32 BuildPixelRGB555(uint32 r, uint32 g, uint32 b) { return (r << 10) | (g << 5) | b; }
uint32 BuildPixel2RGB555(uint32 r, uint32 g, uint32 b) { return (r << 10) | (g << 5) | b; }
// Bit 15 must be clear, because the top channel is taken by shift alone: 0x7C00 gives r = 31, but
// 0x8000 would give 32.
void DecomposePixelRGB555(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  r = p >> 10;
  g = (p >> 5) & 31;
  b = p & 31;
}
uint32 BuildPixelBGR565(uint32 r, uint32 g, uint32 b) { return (b << 11) | (g << 6) | r; }
uint32 BuildPixel2BGR565(uint32 r, uint32 g, uint32 b) { return (b << 11) | (g << 5) | r; }
void DecomposePixelBGR565(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  b = p >> 11;
  g = (p >> 6) & 31;
  r = p & 31;
}
uint32 BuildPixelBGR555(uint32 r, uint32 g, uint32 b) { return (b << 10) | (g << 5) | r; }
uint32 BuildPixel2BGR555(uint32 r, uint32 g, uint32 b) { return (b << 10) | (g << 5) | r; }
void DecomposePixelBGR555(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  b = p >> 10;
  g = (p >> 5) & 31;
  r = p & 31;
}
// Blue holds the middle field in this order, so it is blue, not green, that has the 6-bit range in
// BuildPixel2GBR565 and a maximum of 63 in the table.
uint32 BuildPixelGBR565(uint32 r, uint32 g, uint32 b) { return (g << 11) | (b << 6) | r; }
uint32 BuildPixel2GBR565(uint32 r, uint32 g, uint32 b) { return (g << 11) | (b << 5) | r; }
void DecomposePixelGBR565(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  g = p >> 11;
  b = (p >> 6) & 31;
  r = p & 31;
}
uint32 BuildPixelGBR555(uint32 r, uint32 g, uint32 b) { return (g << 10) | (b << 5) | r; }
uint32 BuildPixel2GBR555(uint32 r, uint32 g, uint32 b) { return (g << 10) | (b << 5) | r; }
void DecomposePixelGBR555(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  g = p >> 10;
  b = (p >> 5) & 31;
  r = p & 31;
}
// Bit 0 is set in each pixel, so black packs to 1, not 0. ALPHA_BITS_MASK is 1 for this format to
// match.
uint32 BuildPixelRGB5551(uint32 r, uint32 g, uint32 b) {
  return (r << 11) | (g << 6) | (b << 1) | 1;
}
uint32 BuildPixel2RGB5551(uint32 r, uint32 g, uint32 b) {
  return (r << 11) | (g << 6) | (b << 1) | 1;
}
void DecomposePixelRGB5551(uint32 p, uint32 &r, uint32 &g, uint32 &b) {
  r = p >> 11;
  g = (p >> 6) & 31;
  b = (p >> 1) & 31;
}

namespace {

// One row per format: the two packers, the unpacker and the mask values that must agree with their
// bit layout.
struct PixelFormat {
  uint32 (*build)(uint32, uint32, uint32);
  uint32 (*build2)(uint32, uint32, uint32);
  void (*decompose)(uint32, uint32 &, uint32 &, uint32 &);
  uint32 masks[22];
};

// Mask order: the declaration order of the globals above.
const PixelFormat kFormats[7] = {
    {BuildPixelRGB565, BuildPixel2RGB565, DecomposePixelRGB565,
     {0x800, 0x20, 0x1, 0x8000, 0x400, 0x10, 31, 63, 31, 0x20, 0x20, 0x0821, 0x8410, 0x10820,
      0xFFFFF7DE, 0xF800, 0x07E0, 0x1F, 0, 0xF81F, 0x1863, 0x39E7}},
    {BuildPixelRGB555, BuildPixel2RGB555, DecomposePixelRGB555,
     {0x400, 0x20, 0x1, 0x4000, 0x200, 0x10, 31, 31, 31, 0x8000, 0x10, 0x0421, 0x4210, 0x8420,
      0xFFFFFBDE, 0x7C00, 0x03E0, 0x1F, 0, 0x7C1F, 0x0C63, 0x1CE7}},
    {BuildPixelBGR565, BuildPixel2BGR565, DecomposePixelBGR565,
     {0x1, 0x40, 0x800, 0x10, 0x400, 0x8000, 31, 63, 31, 0x20, 0x20, 0x0841, 0x8410, 0x10820,
      0xFFFFF7BE, 0xF800, 0x07E0, 0x1F, 0, 0xF81F, 0x18C3, 0x39CF}},
    {BuildPixelBGR555, BuildPixel2BGR555, DecomposePixelBGR555,
     {0x1, 0x20, 0x400, 0x10, 0x200, 0x4000, 31, 31, 31, 0x8000, 0x10, 0x0421, 0x4210, 0x8420,
      0xFFFFFBDE, 0x7C00, 0x03E0, 0x1F, 0, 0x7C1F, 0x0C63, 0x1CE7}},
    {BuildPixelGBR565, BuildPixel2GBR565, DecomposePixelGBR565,
     {0x1, 0x800, 0x40, 0x10, 0x8000, 0x400, 31, 31, 63, 0x20, 0x10, 0x0841, 0x8410, 0x10820,
      0xFFFFF7BE, 0xF800, 0x07E0, 0x1F, 0, 0xF81F, 0x18C3, 0x39CF}},
    {BuildPixelGBR555, BuildPixel2GBR555, DecomposePixelGBR555,
     {0x1, 0x400, 0x20, 0x10, 0x4000, 0x200, 31, 31, 31, 0x8000, 0x10, 0x0421, 0x4210, 0x8420,
      0xFFFFFBDE, 0x7C00, 0x03E0, 0x1F, 0, 0x7C1F, 0x0C63, 0x1CE7}},
    {BuildPixelRGB5551, BuildPixel2RGB5551, DecomposePixelRGB5551,
     {0x800, 0x40, 0x2, 0x8000, 0x400, 0x20, 31, 31, 31, 0x1, 0x10, 0x0842, 0x8420, 0x10840,
      0xFFFFF7BD, 0xF800, 0x07C0, 0x3E, 1, 0xF83E, 0x18C6, 0x39CE}},
};

// Entry i is the destination of masks[i]. Adding or moving a mask means changing this list, all
// seven rows of kFormats, both array sizes and the copy loop together.
uint32 *const kMaskGlobals[22] = {
    &RED_LOW_BIT_MASK,   &GREEN_LOW_BIT_MASK,       &BLUE_LOW_BIT_MASK,
    &RED_HI_BIT_MASK,    &GREEN_HI_BIT_MASK,        &BLUE_HI_BIT_MASK,
    &MAX_RED,            &MAX_GREEN,                &MAX_BLUE,
    &SPARE_RGB_BIT_MASK, &GREEN_HI_BIT,             &RGB_LOW_BITS_MASK,
    &RGB_HI_BITS_MASK,   &RGB_HI_BITS_MASKx2,       &RGB_REMOVE_LOW_BITS_MASK,
    &FIRST_COLOR_MASK,   &SECOND_COLOR_MASK,        &THIRD_COLOR_MASK,
    &ALPHA_BITS_MASK,    &FIRST_THIRD_COLOR_MASK,   &TWO_LOW_BITS_MASK,
    &HIGH_BITS_SHIFTED_TWO_MASK,
};

}  // namespace

// An index outside 0 to 6 returns FALSE before anything is written, so the previous format stays
// whole. Colours packed earlier, such as DirectColourMaps, keep the old layout until they are
// rebuilt.
bool8 MrvSetRenderPixelFormat(int format) {
  if (format < 0 || format > 6) return FALSE;
  const PixelFormat &f = kFormats[format];
  GFX.build_pixel = f.build;
  GFX.build_pixel2 = f.build2;
  GFX.decompose_pixel = f.decompose;
  for (int i = 0; i < 22; i++) *kMaskGlobals[i] = f.masks[i];
  return TRUE;
}

// Calls GFX.build_pixel without a null test, so a format must have been set first. LookupTile
// calls this when the dirty flag is set.
void MrvBuildDirectColourMaps() {
  // Direct colours fade with the master brightness like the palette colours.
  const uint8 *row = MrvBrightnessRow();
  for (uint32 p = 0; p < 8; p++)
    for (uint32 c = 0; c < 256; c++) {
      // The pixel value supplies the upper bits of each channel (three red, three green, two blue)
      // and p adds one bit below them. For p = 7 and c = 0xFF the row indexes are r = 30, g = 30
      // and b = 28; bit 0 is always clear.
      uint32 r = ((c & 7) << 2) | ((p & 1) << 1);
      uint32 g = ((c & 0x38) >> 1) | (p & 2);
      uint32 b = ((c & 0xC0) >> 3) | (p & 4);
      DirectColourMaps[p][c] = uint16(GFX.build_pixel(row[r], row[g], row[b]));
    }
  IPPU.direct_colours_dirty = FALSE;
}
