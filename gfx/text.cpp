// The text overlay: messages and the frame-rate counter, drawn into the finished frame.
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

namespace {

inline size_t PixelBytes() { return Settings.sixteen_bit_pixels ? 2 : 1; }

}  // namespace

// Stores the pointer, not the characters, so the text must stay valid for as long as it may be
// shown. A new message restarts the count at 120.
void MrvSetInfoString(const char *text) {
  GFX.info_text.store(text, std::memory_order_relaxed);
  GFX.info_text_frames.store(120, std::memory_order_relaxed);
}

// Bit 7 is ignored and codes below 32 draw nothing. The font sheet has 16 glyphs to a row: 'A' is
// 65 - 32 = 33, so row 2, column 1.
void DisplayChar(uint8 *position, uint8 c) {
  const int i = (c & 0x7F) - 32;
  if (i < 0) return;
  const int glyph_row = i >> 4, glyph_col = i & 15;
  const bool sixteen = Settings.sixteen_bit_pixels;
  const uint32 text = sixteen ? Settings.message_colour : 255;
  // Before a pixel format is chosen there is no packer to call, and 0 stands in for black.
  const uint32 black = GFX.build_pixel ? GFX.build_pixel(0, 0, 0) : 0;
  const size_t row_bytes = size_t(GFX.line_pixels) * PixelBytes();
  for (int h = 0; h < font_height; h++, position += row_bytes) {
    const char *line = font[glyph_row * font_height + h] + glyph_col * font_width;
    for (int w = 0; w < font_width; w++) {
      const char g = line[w];
      // Other characters in the glyph are transparent and leave the picture as it was.
      if (g != '#' && g != '.') continue;
      const uint32 colour = g == '#' ? text : black;
      if (sixteen) {
        const uint16 v = uint16(colour);
        std::memcpy(position + 2 * w, &v, 2);
      } else {
        position[w] = uint8(colour);
      }
    }
  }
}

void MrvDisplayString(const char *text) {
  if (!text || !GFX.main_screen) return;
  const int32 top = int32(IPPU.rendered_height) - 5 * font_height;
  if (top < 0) return;
  uint8 *const base = reinterpret_cast<uint8 *>(GFX.main_screen);
  uint8 *const end = base + size_t(GFX.pitch) * IPPU.rendered_height;
  // One column less than the glyph width, so neighbouring glyphs share a column.
  const size_t step = size_t(font_width - 1) * PixelBytes();
  uint8 *position = base + size_t(top) * GFX.row_pitch + 2;
  const uint32 max = IPPU.rendered_width / uint32(font_width - 1);
  uint32 count = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    const uint8 c = *p;
    const bool control = c < 32 || c > 127;
    // A full line wraps and still draws the current character; a control character or a code above
    // 127 breaks the line and is dropped. If both happen at once, there is a single break.
    if (count == max || control) {
      position -= count * step;
      position += size_t(font_height) * GFX.pitch;
      if (position >= end) return;
      count = 0;
      if (control) continue;
    }
    DisplayChar(position, c);
    position += step;
    count++;
  }
}

void MrvDisplayFrameRate() {
  if (!GFX.main_screen) return;
  const int32 top = int32(IPPU.rendered_height) - font_height - 1;
  if (top < 0) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%02d/%02d", int(IPPU.rendered_rate),
                int(Memory.frames_per_second));
  uint8 *position = reinterpret_cast<uint8 *>(GFX.main_screen) + size_t(top) * GFX.row_pitch + 2;
  // Five characters hold two two-digit numbers and the slash, as in "60/60"; longer text is cut.
  for (int i = 0; i < 5 && text[i]; i++) {
    DisplayChar(position, uint8(text[i]));
    position += size_t(font_width - 1) * PixelBytes();
  }
}
