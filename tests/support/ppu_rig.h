// A machine with its memories and picture set up but no cartridge: enough to drive the PPU and
// CPU-side register handlers directly.
#pragma once

#include <gtest/gtest.h>

#include "core/port.h"

namespace mrvtest {

class PpuRig : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Marks one recorded line as not yet drawn, so the next state change must draw it first.
  static void PendLine();
  // True once the pending line has been drawn.
  static bool Flushed();

  static uint8 &Reg(uint16 address);
};

}  // namespace mrvtest
