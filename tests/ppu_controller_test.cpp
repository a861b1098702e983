// Controller ports: serial and automatic joypad reads, the multitap, mouse, Super Scope,
// Justifier and the controller cycle.
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "tests/support/ppu_rig.h"
#include "tools/headless/headless.h"

namespace {

class Controllers : public mrvtest::PpuRig {
 protected:
  void SetUp() override {
    PpuRig::SetUp();
    headless::ClearPadScripts();
  }
  void TearDown() override {
    headless::ClearPadScripts();
    PpuRig::TearDown();
  }

  static void Script(int pad, const std::string &text) {
    headless::PadScript script;
    std::string error;
    ASSERT_TRUE(headless::ParsePadScript(text, &script, &error)) << error;
    headless::SetPadScript(pad, script);
  }

  static void Strobe() {
    MrvSetCPU(1, 0x4016);
    MrvSetCPU(0, 0x4016);
  }

  static std::string Serial(uint16 port, int count) {
    std::string bits;
    for (int i = 0; i < count; i++) bits += static_cast<char>('0' + MrvGetCPU(port));
    return bits;
  }
};

TEST_F(Controllers, SerialReadOfOnePad) {
  IPPU.controller_mode = 1;
  Script(0, "0:B");
  MrvUpdateJoypads();
  EXPECT_EQ(IPPU.pad_words[0], 0xFFFF8000u | 0x80000000u);
  Strobe();
  const std::string bits = Serial(0x4016, 33);
  EXPECT_EQ(bits, "1" + std::string(15, '0') + std::string(16, '1') + "1");
}

TEST_F(Controllers, OppositeDirectionsAndSignature) {
  IPPU.controller_mode = 1;
  Script(0, "0:LEFT+RIGHT+UP+DOWN");
  Script(1, "0:none");
  MrvUpdateJoypads();
  EXPECT_EQ(IPPU.pad_words[0] & 0xFFFF, 0x0A00u);
  EXPECT_EQ(IPPU.pad_words[0] >> 16, 0xFFFFu);
  // A connected pad with no buttons still carries the signature; an absent one reads 0.
  EXPECT_EQ(IPPU.pad_words[1], 0xFFFF0000u);
  EXPECT_EQ(IPPU.pad_words[2], 0u);

  IPPU.controller_mode = 4;
  MrvUpdateJoypads();
  EXPECT_EQ(IPPU.pad_words[0], 0x80000A00u);  // no signature outside modes 0 and 1
}

TEST_F(Controllers, MultitapReadsTwoPadsPerPort) {
  IPPU.controller_mode = 0;
  IPPU.pad_words[1] = 0xFFFF8000;  // pad 2: B
  IPPU.pad_words[2] = 0xFFFF4000;  // pad 3: Y
  IPPU.pad_words[3] = 0xFFFF0080;  // pad 4: A
  IPPU.pad_words[4] = 0xFFFF0000;  // pad 5: nothing
  // Strobe held high: the adapter answers 2.
  MrvSetCPU(1, 0x4016);
  EXPECT_EQ(MrvGetCPU(0x4017), 2);
  EXPECT_EQ(MrvGetCPU(0x4016), 0);
  MrvSetCPU(0, 0x4016);

  MrvSetCPU(0x80, 0x4201);
  EXPECT_EQ(MrvGetCPU(0x4017), 1);  // pad 2 B in bit 0
  EXPECT_EQ(MrvGetCPU(0x4017), 2);  // pad 3 Y in bit 1
  MrvSetCPU(0x00, 0x4201);
  std::string clear;
  for (int i = 0; i < 9; i++) clear += static_cast<char>('0' + MrvGetCPU(0x4017));
  EXPECT_EQ(clear, "000000001");  // pad 4 A at bit 7; pad 5 empty
  EXPECT_EQ(PPU.serial_pos_port2, 2);
  EXPECT_EQ(PPU.serial_pos_multitap, 9);
  for (int i = 0; i < 7; i++) MrvGetCPU(0x4017);
  EXPECT_EQ(MrvGetCPU(0x4017), 3);  // signature of pads 4 and 5
}

TEST_F(Controllers, AutomaticReadFillsTheRegisters) {
  IPPU.controller_mode = 1;
  Settings.swap_joypads = 1;
  Script(0, "0:A");
  Script(1, "0:START");
  Script(2, "0:X");
  Script(3, "0:L");
  Script(4, "0:R");
  MrvSetCPU(0x01, 0x4200);
  MrvSetCPU(0x00, 0x4201);
  MrvUpdateJoypads();
  EXPECT_EQ(Reg(0x4218), 0x00);
  EXPECT_EQ(Reg(0x4219), 0x10);  // pad 2's Start: the pads are swapped
  EXPECT_EQ(Reg(0x421A), 0x80);
  EXPECT_EQ(Reg(0x421C), 0x20);  // pad 4 while $4201 bit 7 is clear
  EXPECT_EQ(Reg(0x421E), 0x10);  // pad 5
  EXPECT_EQ(PPU.serial_pos_port1, 16);
  EXPECT_EQ(PPU.serial_pos_port2, 0);
  EXPECT_EQ(PPU.serial_pos_multitap, 16);
  EXPECT_EQ(Serial(0x4016, 2), "11");  // the signature comes next

  MrvSetCPU(0x80, 0x4201);
  MrvUpdateJoypads();
  EXPECT_EQ(Reg(0x421C), Reg(0x4218));  // pad of port 1 again
  EXPECT_EQ(Reg(0x421D), Reg(0x4219));
  EXPECT_EQ(Reg(0x421E), 0x40);  // pad 3
  EXPECT_EQ(PPU.serial_pos_port2, 16);
  EXPECT_EQ(PPU.serial_pos_multitap, 0);

  MrvSetCPU(0x00, 0x4200);
  Reg(0x4218) = 0x5A;
  MrvUpdateJoypads();
  EXPECT_EQ(Reg(0x4218), 0x5A);  // no automatic read
}

TEST_F(Controllers, MouseMotionIsClampedAndCarried) {
  Settings.mouse_enabled = 1;
  IPPU.controller_mode = 2;
  MrvMouseMoved(0, 228, 112, 1);  // 100 right of the reset position
  EXPECT_EQ((IPPU.pad_words[0] >> 16) & 0xFF, 63u);
  EXPECT_EQ(IPPU.pad_words[0] & 0xFFFF, 0x41u);  // first button, the fixed bit 0
  MrvMouseMoved(0, 228, 112, 2);
  EXPECT_EQ((IPPU.pad_words[0] >> 16) & 0xFF, 37u);
  EXPECT_EQ(IPPU.pad_words[0] & 0xFFFF, 0x81u);
  MrvMouseMoved(0, 223, 100, 0);  // 5 left, 12 up
  EXPECT_EQ((IPPU.pad_words[0] >> 16) & 0xFF, 0x85u);
  EXPECT_EQ(IPPU.pad_words[0] >> 24, 0x8Cu);
  EXPECT_EQ(IPPU.mouse_report[0], IPPU.pad_words[0]);

  // The speed steps only on strobed reads of the port holding the mouse.
  MrvSetCPU(1, 0x4016);
  MrvGetCPU(0x4017);
  EXPECT_EQ(PPU.mouse_speed[0], 0);
  MrvGetCPU(0x4016);
  MrvGetCPU(0x4016);
  MrvGetCPU(0x4016);
  EXPECT_EQ(PPU.mouse_speed[0], 0);  // 0 -> 1 -> 2 -> 0
  MrvGetCPU(0x4016);
  EXPECT_EQ(PPU.mouse_speed[0], 1);
  MrvMouseMoved(0, 223, 100, 0);
  EXPECT_EQ(IPPU.pad_words[0] & 0x30, 0x10u);

  IPPU.controller_mode = 3;  // mouse in port 2: its reads step element 0
  MrvGetCPU(0x4017);
  EXPECT_EQ(PPU.mouse_speed[0], 2);
  MrvMouseMoved(1, 128, 112, 0);
  EXPECT_EQ(IPPU.pad_words[1], IPPU.mouse_report[1]);

  IPPU.controller_mode = 1;
  IPPU.pad_words[0] = 0;
  MrvMouseMoved(0, 0, 0, 0);
  EXPECT_EQ(IPPU.pad_words[0], 0u);
}

TEST_F(Controllers, SuperScopeLatchesTheCounters) {
  IPPU.controller_mode = 4;
  MrvSetCPU(0x80, 0x4201);
  Reg(0x213F) = 0;
  MrvSuperScopeAimed(300, 250, 0x9);  // fire and pause
  EXPECT_EQ(PPU.h_counter_latch, 295);
  EXPECT_EQ(PPU.v_counter_latch, 224);
  EXPECT_EQ(PPU.counters_latched, 1);
  EXPECT_EQ(Reg(0x213F), 0x43);
  EXPECT_EQ(IPPU.pad_words[1], 0x90FFu);

  MrvSuperScopeAimed(-100, -5, 0x6);
  EXPECT_EQ(PPU.h_counter_latch, 40);
  EXPECT_EQ(PPU.v_counter_latch, 1);
  EXPECT_EQ(IPPU.pad_words[1], 0x60FFu);

  MrvSetCPU(0x00, 0x4201);  // the game does not let the gun latch
  PPU.counters_latched = 0;
  const uint16 h = PPU.h_counter_latch;
  MrvSuperScopeAimed(10, 10, 0);
  EXPECT_EQ(PPU.counters_latched, 0);
  EXPECT_EQ(PPU.h_counter_latch, h);
  EXPECT_EQ(IPPU.pad_words[1], 0xFFu);
}

TEST_F(Controllers, JustifierStream) {
  IPPU.controller_mode = 5;
  Settings.justifier_plugged = 1;
  last_p1 = 1;
  MrvSetCPU(0x80, 0x4201);
  MrvUpdateJoypads();  // last_p1 -> 0: bit 12 set; the gun is off screen here
  EXPECT_EQ(Reg(0x421A), 0x0E);
  EXPECT_EQ(Reg(0x421B), 0x00);
  EXPECT_EQ(justifiers, 0xFFFF10AAu);
  EXPECT_EQ(PPU.counters_latched, 0);
  EXPECT_EQ(Reg(0x213F), 0x03);
  Strobe();
  EXPECT_EQ(Serial(0x4017, 8), "01010101");  // $AA from bit 0 up
  for (int i = 0; i < 24; i++) MrvGetCPU(0x4017);
  EXPECT_EQ(in_bit, 0);
  MrvUpdateJoypads();
  EXPECT_EQ(justifiers, 0xFFFF00AAu);
}

TEST_F(Controllers, SoftResetDoesNotRestartTheSerialRead) {
  IPPU.controller_mode = 1;
  IPPU.pad_words[0] = 0xFFFF8000;
  Strobe();
  EXPECT_EQ(MrvGetCPU(0x4016), 1);
  MrvSoftResetPPU();
  IPPU.controller_mode = 1;
  EXPECT_EQ(MrvGetCPU(0x4016), 0);
  EXPECT_EQ(PPU.serial_pos_port1, 2);
  MrvResetPPU();
  IPPU.controller_mode = 1;
  IPPU.pad_words[0] = 0xFFFF8000;
  EXPECT_EQ(MrvGetCPU(0x4016), 1);
}

TEST_F(Controllers, NextControllerCycle) {
  struct Case {
    bool8 multitap, mouse, scope, justifier;
    const char *cycle;
  };
  const Case cases[] = {
      {1, 0, 0, 0, "0101"},   {0, 0, 0, 0, "1111"},    {0, 1, 0, 0, "12312"},
      {1, 1, 1, 1, "0123456"}, {0, 0, 1, 0, "14141"}, {0, 0, 0, 1, "1561"},
  };
  for (const Case &c : cases) {
    Settings.multiplayer5_enabled = c.multitap;
    Settings.mouse_enabled = c.mouse;
    Settings.superscope_enabled = c.scope;
    Settings.allow_justifier = c.justifier;
    std::string cycle;
    IPPU.controller_mode = c.cycle[0] - '0';
    for (size_t i = 0; c.cycle[i]; i++) {
      cycle += static_cast<char>('0' + IPPU.controller_mode);
      MrvNextController();
    }
    EXPECT_EQ(cycle, c.cycle);
  }
  IPPU.controller_mode = 42;
  MrvNextController();
  EXPECT_EQ(IPPU.controller_mode, 1);
  IPPU.controller_mode = -3;
  MrvNextController();
  EXPECT_EQ(IPPU.controller_mode, 1);
}

}  // namespace
