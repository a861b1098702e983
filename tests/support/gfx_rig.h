// A renderer with its own frame and depth buffers and no cartridge: the tests set VRAM, CGRAM,
// OAM and the registers directly, record lines and compare the frame drawn.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "core/port.h"
#include "tests/support/gfx_reference.h"

namespace mrvtest {

class GfxRig : public ::testing::Test {
 protected:
  static constexpr int kWidth = 512, kRows = 478;

  void SetUp() override;
  void TearDown() override;

  // Points GFX at the rig's buffers (pitch in bytes) and runs MrvGraphicsInit.
  void UseBuffers(uint32 pitch);

  static uint8 &Reg(uint16 address);
  // Rebuilds the output colours from CGRAM at the current brightness.
  static void Colours();

  // One frame of `height` lines with the current state; `per_line` runs before each line is
  // recorded and returns its reference values.
  void DrawFrame(int height = 224);
  // Lines recorded for the last frame, as the reference sees them.
  std::vector<RefLine> lines_;

  uint16 Pixel(int x, int y) const;
  // Expects the drawn 256-wide frame to equal `expected` pixel for pixel.
  void ExpectFrame(const std::vector<uint16> &expected, const char *what);

  // Random VRAM whose plane bytes leave many pixels clear.
  void RandomVram(std::mt19937 &rng);
  void RandomCgram(std::mt19937 &rng);

  std::vector<uint16> frames_;  // main and sub screen, one block
  std::vector<uint8> depths_;   // main and sub depth buffers, one block
  uint32 pitch_ = kWidth * 2;
  // Called before each RenderLine with the line number.
  std::function<void(int)> before_line_;
};

}  // namespace mrvtest
