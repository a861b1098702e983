// A machine for the timing tests: memories, picture and sound set up, a hand-built map (work
// RAM at $00:0000-$1FFF and $7E-$7F, the register areas, a 32 KB code buffer at $00:8000), and
// a stand-in instruction set that logs every instruction it executes.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/port.h"

namespace mrvtest {

// One instruction as the stand-in instruction set saw it.
struct LoggedInstruction {
  uint16 pc;          // address of its opcode
  uint8 opcode;
  uint16 s;           // stack pointer when it started
  uint16 p;           // live P when it started
  uint32 scanline;
  int32 cycles;       // live cycle count after its fetch
};

class TimingRig : public ::testing::Test {
 public:
  struct Event {
    uint32 scanline;
    int32 position;
    uint8 kind;
  };

  // Vectors of the code buffer (emulation and native NMI, IRQ/BRK).
  static constexpr uint16 kResetVector = 0x8000;
  static constexpr uint16 kNmiHandler = 0x9000;
  static constexpr uint16 kIrqHandler = 0xA000;

 protected:

  void SetUp() override;
  void TearDown() override;

  // The code buffer: $00:8000-$FFFF, NOPs ($EA) with the vectors at the top.
  static uint8 *Code();
  static void Poke(uint16 address, uint8 byte) { Code()[address - 0x8000] = byte; }

  // Switches the interpreter to the stand-in instruction set. Its opcodes: $58 CLI, $78 SEI,
  // $CB WAI (stays on the opcode until an interrupt ends the wait), every other opcode a
  // 6-cycle no-op. After `limit` instructions it ends the frame, so MrvMainLoop returns.
  static void UseLoggingInstructions(size_t limit);
  static const std::vector<LoggedInstruction> &Log();
  // Called inside instruction n (0-based) of the log, before it returns; null for none.
  static void OnInstruction(void (*hook)(size_t n));

  // Keeps scan-line events away from the loop unless a test places one.
  static void NoEvents();

  // Runs events one after another, each at its own position, until the frame wraps.
  // Records (scanline at the event, position, kind) of every event.
  static std::vector<Event> StepEventsToFrameEnd(size_t max_events = 4000);
};

}  // namespace mrvtest
