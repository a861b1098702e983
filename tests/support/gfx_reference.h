// A deliberately naive picture reference for the renderer tests: every output pixel is worked
// out on its own, straight from VRAM, CGRAM, OAM and the registers, with per-pixel window masks
// and per-channel colour maths. No bands, depth buffers, tile cache or batching.
#pragma once

#include <vector>

#include "core/port.h"

namespace mrvtest {

// Per-line scroll and matrix values as the console showed them (scroll registers, not +1).
struct RefLine {
  uint16 v_scroll[4];
  uint16 h_scroll[4];
  int16 m7[6];  // a, b, c, d, centre x, centre y
};

// The 256-pixel-wide frame of the current PPU state: lines 0 .. lines.size()-1, RGB565.
// Uses Memory.vram, PPU, the register image ($212C-$2133) and Settings.mode7_repeat2_wrap.
std::vector<uint16> ReferenceFrame(const std::vector<RefLine> &lines);

// The current per-line values of PPU, for a frame whose scroll does not change.
RefLine CurrentLine();

// Per-channel colour operations on RGB565 pixels.
uint16 RefAdd(uint16 a, uint16 b);
uint16 RefHalfAdd(uint16 a, uint16 b);
uint16 RefSub(uint16 a, uint16 b);
uint16 RefHalfSub(uint16 a, uint16 b);

// Window mask of layer w (0-5) at pixel x: true where the windows hide the layer.
bool RefWindowMask(int w, int x);

}  // namespace mrvtest
