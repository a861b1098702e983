/*
 * Drives the renderer one frame at a time for a test and checks the result against reference
 * pixels. SetUp brings up settings, memory and PPU state, then UseBuffers points GFX at vectors
 * the rig owns. A test then fills VRAM, CGRAM and registers, calls DrawFrame, and hands
 * ExpectFrame a frame computed from the lines_ recorded on the way.
 */
#include "tests/support/gfx_rig.h"

#include <cstring>
#include <functional>

#include "core/cpu_loop.h"
#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

namespace mrvtest {

void GfxRig::SetUp() {
  MrvDefaultSettings();
  Settings.sixteen_bit_pixels = TRUE;
  Settings.transparency = TRUE;
  Settings.hires = FALSE;
  Settings.mode7_interpolate = FALSE;
  CPU = CpuState{};
  ASSERT_TRUE(Memory.Init());
  ASSERT_TRUE(MrvSetRenderPixelFormat(0));
  MrvResetPPU();
  UseBuffers(kWidth * 2);
  PPU.forced_blank = 0;
  PPU.brightness = 15;
  Memory.frames_per_second = 60;
  Colours();
}

void GfxRig::TearDown() {
  MrvGraphicsDeinit();
  // The buffers belong to the rig's vectors, so GFX must not keep pointers to them once the rig is
  // gone.
  GFX.main_screen = GFX.sub_screen = nullptr;
  GFX.main_depth = GFX.sub_screen_depth = nullptr;
  Memory.Deinit();
}

void GfxRig::UseBuffers(uint32 pitch) {
  pitch_ = pitch;
  // Pitch is in bytes and a pixel takes two, so a pitch of 1024 gives 512 x 478 = 244736 pixels
  // per screen. The assign calls can move the storage, so the GFX pointers are taken after them.
  const size_t pixels = size_t(pitch / 2) * kRows;
  frames_.assign(2 * pixels, 0x1234);
  depths_.assign(2 * pixels, 0xEE);
  GFX.main_screen = frames_.data();
  GFX.sub_screen = frames_.data() + pixels;
  GFX.main_depth = depths_.data();
  GFX.sub_screen_depth = depths_.data() + pixels;
  GFX.pitch = pitch;
  ASSERT_TRUE(MrvGraphicsInit());
}

uint8 &GfxRig::Reg(uint16 address) { return Memory.register_image[address]; }

void GfxRig::Colours() {
  IPPU.brightness_row = nullptr;
  MrvFixColourBrightness();
}

void GfxRig::DrawFrame(int height) {
  PPU.screen_height = uint16(height);
  IPPU.render_this_frame = TRUE;
  lines_.clear();
  MrvStartScreenRefresh();
  for (int y = 0; y < height; y++) {
    // The hook runs before both the recording and the drawing, so a scroll it changes reaches the
    // reference and the renderer on the same line.
    if (before_line_) before_line_(y);
    lines_.push_back(CurrentLine());
    RenderLine(uint8(y));
  }
  MrvEndScreenRefresh();
}

uint16 GfxRig::Pixel(int x, int y) const {
  return frames_[size_t(y) * (pitch_ / 2) + size_t(x)];
}

void GfxRig::ExpectFrame(const std::vector<uint16> &expected, const char *what) {
  int bad = 0;
  for (size_t i = 0; i < expected.size() && bad < 5; i++) {
    // Expected rows are 256 wide whatever the pitch: i = 300 is x = 44, y = 1.
    const int x = int(i % 256), y = int(i / 256);
    if (Pixel(x, y) != expected[i]) {
      ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is 0x" << std::hex
                    << Pixel(x, y) << ", expected 0x" << expected[i];
      bad++;
    }
  }
}

void GfxRig::RandomVram(std::mt19937 &rng) {
  // Each bit is set with a chance of 1 in 8.
  for (int i = 0; i < 0x10000; i++) Memory.vram[i] = uint8(rng() & rng() & rng());
  // VRAM was written directly, so tiles marked as cached would be stale. The counts are 64 KB
  // divided by 16, 32 and 64 bytes per tile.
  std::memset(IPPU.tile_cached[0], 0, 4096);
  std::memset(IPPU.tile_cached[1], 0, 2048);
  std::memset(IPPU.tile_cached[2], 0, 1024);
}

void GfxRig::RandomCgram(std::mt19937 &rng) {
  for (int i = 0; i < 256; i++) PPU.cgram[i] = uint16(rng() & 0x7FFF);
  Colours();
}

}  // namespace mrvtest
