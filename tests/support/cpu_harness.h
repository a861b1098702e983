// Runs single 65c816 instructions on a flat 16 MB memory: every block of both maps points into
// one buffer, so address $BB:AAAA is byte $BBAAAA of it. The register image is bank 0 of the
// same buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/port.h"

namespace mrvtest {

struct CpuSnapshot {
  uint16 pc = 0;
  uint16 s = 0;
  uint16 p = 0;  // P in bits 0-7
  uint16 a = 0, x = 0, y = 0, d = 0;
  uint8 dbr = 0, pbr = 0;
  uint8 e = 0;
};

class FlatCpu {
 public:
  // Builds the maps (speed `cycles` everywhere) and clears the CPU records.
  explicit FlatCpu(int cycles = 8);
  ~FlatCpu();

  uint8 *mem() { return mem_.data(); }
  uint8 &at(uint32 address) { return mem_[address & 0xFFFFFF]; }
  void Poke(uint32 address, std::initializer_list<uint8> bytes);
  uint16 Word(uint32 address) { return static_cast<uint16>(at(address) | (at(address + 1) << 8)); }

  // Puts a register state in place: live P, unpacked flags, table, banks, code pointer. With
  // E set, S is put in page 1 and M and X are set; with X set the index high bytes are cleared,
  // as the machine itself keeps them.
  void Load(const CpuSnapshot &s);
  // The current registers, with P packed.
  CpuSnapshot Save() const;

  // One pass of the main loop's fetch and dispatch; returns the cycles it took.
  int32 Step();
  // Marks every block as RAM (for the idle-poll candidate) or not.
  void SetRamFlags(bool ram);

 private:
  std::vector<uint8> mem_;
};

}  // namespace mrvtest
